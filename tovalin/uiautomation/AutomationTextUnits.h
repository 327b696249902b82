#pragma once

#include "tovalin/platform/win32/compat/UIAutomationCore.h"
#include "tovalin/text/ITextDocumentView.h"

#include <cstdint>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// Text units, unit steps and search of UI Automation text ranges over a text
// control's document view. Positions are code points; views that answer in
// another unit are converted through ConvertOffset. Run on the UI thread.
// A unit outside TextUnit_Character to TextUnit_Document throws
// std::invalid_argument.

// Where a position moved by one unit boundary lands; direction +1 moves
// forward, -1 backward, 0 only clamps the position to the text.
std::int32_t StepToUnitBoundary(const ITextDocumentView& view, std::int32_t position, TextUnit unit, int direction);

// The unit around a position, in code points. A page is the visible range as
// the view gives it; either end may be the larger.
TextRange EnclosingUnitRange(const ITextDocumentView& view, std::int32_t position, TextUnit unit);

struct TextUnitMoveResult {
    std::int32_t position = 0;
    // Steps made, signed like the count asked for.
    std::int32_t moved = 0;
};

// Steps up to |count| unit boundaries, stopping where a step makes no progress.
TextUnitMoveResult MoveByUnits(const ITextDocumentView& view, std::int32_t position, TextUnit unit, std::int32_t count);

// The first (or, backward, the last) case-insensitive match of the UTF-8
// needle between start and end, in code points: the match is [start, end)
// of the result. Throws std::invalid_argument for an ill-formed needle and
// std::logic_error when the ordinal search answers a match outside the text.
TextFindResult FindTextIgnoringCase(
    const ITextDocumentView& view, std::int32_t start, std::int32_t end, std::string_view needle, bool backward);

} // namespace Tovalin::Platform::Win32
