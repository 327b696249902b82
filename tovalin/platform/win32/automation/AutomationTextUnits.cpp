/*
 * Answers text unit queries without reading the document: positions come back unchanged, enclosing
 * ranges are empty, moves count zero units and searches find nothing.
 */
#include "tovalin/platform/win32/automation/AutomationTextUnits.h"

#include <stdexcept>

namespace Tovalin::Platform::Win32 {

std::int32_t StepToUnitBoundary(const ITextDocumentView&, std::int32_t position, TextUnit, int)
{
    return position;
}

TextRange EnclosingUnitRange(const ITextDocumentView&, std::int32_t position, TextUnit)
{
    // Start and end are both the given position, so 7 gives the empty range 7 to 7.
    return TextRange { position, position, TextOffsetUnit::CodePoints };
}

TextUnitMoveResult MoveByUnits(const ITextDocumentView&, std::int32_t position, TextUnit, std::int32_t)
{
    return TextUnitMoveResult { position, 0 };
}

TextFindResult FindTextIgnoringCase(const ITextDocumentView&, std::int32_t, std::int32_t, std::string_view, bool)
{
    return TextFindResult { 0, 0, TextOffsetUnit::CodePoints, false };
}

} // namespace Tovalin::Platform::Win32
