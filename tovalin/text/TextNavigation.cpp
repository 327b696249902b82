/*
 * Turns caret and word moves over UTF-8 byte offsets into questions to a UnicodeTextAnalysis. The
 * forms that take an analysis clamp the offset, and word moves also snap it to a caret stop before
 * they ask for word boundaries; the InString forms build a temporary analysis and pass it to the
 * same code. No state is kept between calls, so they may come in any order. Offsets are signed
 * 32-bit values at the interface and unsigned 64-bit values inside.
 */
#include "tovalin/text/TextNavigation.h"

#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/text/Utf8View.h"

#include <algorithm>

namespace Tovalin {
namespace {

// The sign is tested before the cast, since a negative offset made unsigned would be huge and
// clamp to the length instead of 0. With a length of 10, -3 gives 0, 7 gives 7 and 25 gives 10.
std::uint64_t ClampNavigationOffset(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    return offset <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), analysis.Length());
}

// Offsets fit: an analysed text is shorter than 2^31 bytes.
std::int32_t NavigationResult(std::uint64_t offset) noexcept
{
    return static_cast<std::int32_t>(offset);
}

// Decodes the code point that starts at offset, so offset must be a sequence start before the end
// of the text.
bool IsWhiteSpaceAt(const UnicodeTextAnalysis& analysis, std::uint64_t offset) noexcept
{
    std::size_t count = 0;
    return IsWhiteSpace(Utf8View(analysis.GetText()).DecodeAt(static_cast<std::size_t>(offset), count));
}

UnicodeTextAnalysis AnalyseForNavigation(std::string_view text)
{
    return UnicodeTextAnalysis(text, 0, {});
}

} // namespace

std::int32_t TextNavigation::NextCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    return NavigationResult(analysis.NextCaretStop(ClampNavigationOffset(analysis, offset)));
}

std::int32_t TextNavigation::PreviousCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    return NavigationResult(analysis.PreviousCaretStop(ClampNavigationOffset(analysis, offset)));
}

std::int32_t TextNavigation::SnapToCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    const std::uint64_t clamped = ClampNavigationOffset(analysis, offset);
    return NavigationResult(analysis.IsCaretStop(clamped) ? clamped : analysis.PreviousCaretStop(clamped));
}

std::int32_t TextNavigation::NextWordStart(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    const std::uint64_t length = analysis.Length();
    const auto start = static_cast<std::uint64_t>(SnapToCaretStop(analysis, offset));
    if (start >= length)
        return NavigationResult(length);
    std::uint64_t result = analysis.NextWordBoundary(start);
    // White space has boundaries of its own, so the walk goes on until a boundary begins something
    // else. In "ab cd" from 0 the first boundary is 2, a space, and the next is 3, the result.
    while (result < length && IsWhiteSpaceAt(analysis, result)) {
        const std::uint64_t next = analysis.NextWordBoundary(result);
        // A boundary that does not advance ends the walk, which could otherwise loop forever.
        if (next <= result)
            break;
        result = next;
    }
    return NavigationResult(result);
}

std::int32_t TextNavigation::PreviousWordStart(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept
{
    const auto start = static_cast<std::uint64_t>(SnapToCaretStop(analysis, offset));
    if (start == 0)
        return 0;
    std::uint64_t result = analysis.PreviousWordBoundary(start);
    // The mirror walk: in "ab cd" from 3 it passes the space at 2 and ends at 0. Offset 0 ends it
    // even when the text begins with white space.
    while (result > 0 && IsWhiteSpaceAt(analysis, result)) {
        const std::uint64_t previous = analysis.PreviousWordBoundary(result);
        if (previous >= result)
            break;
        result = previous;
    }
    return NavigationResult(result);
}

std::int32_t TextNavigation::NextCaretStopInString(std::string_view text, std::int32_t offset)
{
    return NextCaretStop(AnalyseForNavigation(text), offset);
}

std::int32_t TextNavigation::PreviousCaretStopInString(std::string_view text, std::int32_t offset)
{
    return PreviousCaretStop(AnalyseForNavigation(text), offset);
}

std::int32_t TextNavigation::SnapToCaretStopInString(std::string_view text, std::int32_t offset)
{
    return SnapToCaretStop(AnalyseForNavigation(text), offset);
}

std::int32_t TextNavigation::NextWordStartInString(std::string_view text, std::int32_t offset)
{
    return NextWordStart(AnalyseForNavigation(text), offset);
}

std::int32_t TextNavigation::PreviousWordStartInString(std::string_view text, std::int32_t offset)
{
    return PreviousWordStart(AnalyseForNavigation(text), offset);
}

// Unlike the word moves, this does not skip white space: in "ab cd" offset 4 gives (3, 5) and
// offset 2 gives the space itself, (2, 3).
std::pair<std::int32_t, std::int32_t> TextNavigation::WordRangeAt(std::string_view text, std::int32_t offset)
{
    const UnicodeTextAnalysis analysis = AnalyseForNavigation(text);
    const std::uint64_t length = analysis.Length();
    const std::uint64_t clamped = ClampNavigationOffset(analysis, offset);
    if (clamped >= length)
        return { NavigationResult(length), NavigationResult(length) };
    const auto snapped = static_cast<std::uint64_t>(SnapToCaretStop(analysis, offset));
    const std::uint64_t start = analysis.IsWordBoundary(snapped) ? snapped : analysis.PreviousWordBoundary(snapped);
    // The maximum keeps end from falling before start.
    const std::uint64_t end = std::max(start, analysis.NextWordBoundary(snapped));
    return { NavigationResult(start), NavigationResult(end) };
}

const TextBreakHelpers& TextBreakHelpers::Instance() noexcept
{
    static const TextBreakHelpers instance;
    return instance;
}

bool TextBreakHelpers::IsSpaceOrTabAt(std::string_view text, std::size_t offset) const noexcept
{
    return Tovalin::IsSpaceOrTabAt(text, offset);
}

// The free function reports no opportunity as a negative number, which is mapped to None before
// the cast to unsigned.
std::size_t TextBreakHelpers::FindLastLineBreakOpportunity(std::string_view text) const
{
    const std::int64_t found = Tovalin::FindLastLineBreakOpportunity(text);
    return found < 0 ? None : static_cast<std::size_t>(found);
}

} // namespace Tovalin
