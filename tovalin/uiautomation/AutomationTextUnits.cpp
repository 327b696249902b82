/*
 * Maps UI Automation text units onto a document view and answers in code points. Lines come from
 * the view as UTF-8, so word and caret boundaries are found as byte offsets within one line, then
 * converted back and added to the line's start. StepToUnitBoundary does a single step; MoveByUnits
 * repeats it and, for characters and words, lets a cursor over the current line take over after
 * the first step. The search works in a third unit, UTF-16, one window at a time. No state
 * outlives a call.
 */
#include "tovalin/uiautomation/AutomationTextUnits.h"

#include "tovalin/uiautomation/AutomationText.h"
#include "tovalin/platform/win32/compat/StringOrdinal.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/TextOffset.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin::Platform::Win32 {

namespace {

// Case-insensitive search fetches and converts the text one window of this
// many code points (plus the needle's overlap) at a time.
constexpr std::int64_t TextUnitsSearchChunk = 65536;

std::int32_t TextUnitsToCodePoints(const ITextDocumentView& view, std::int32_t value, TextOffsetUnit unit)
{
    if (unit == TextOffsetUnit::CodePoints)
        return value;
    return view.ConvertOffset(TextOffset { value, unit }, TextOffsetUnit::CodePoints).value;
}

std::int32_t TextUnitsLength(const ITextDocumentView& view)
{
    // A negative length counts as an empty text, since std::clamp needs an upper bound that is not
    // below 0.
    return std::max(view.GetTextLength(TextOffsetUnit::CodePoints), 0);
}

std::int32_t TextUnitsClamp(std::int32_t position, std::int32_t length) noexcept
{
    return std::clamp(position, 0, length);
}

void TextUnitsRequireUnit(TextUnit unit)
{
    // Relies on TextUnit_Character and TextUnit_Document being the lowest and highest values. The
    // switches below depend on this check, because their default branch takes whatever unit is
    // left.
    if (unit < TextUnit_Character || unit > TextUnit_Document)
        throw std::invalid_argument("The text unit is not one of the known units.");
}

TextRange TextUnitsVisibleRange(const ITextDocumentView& view)
{
    const TextRange visible = view.GetVisibleRange();
    // The ends are converted one by one and are neither sorted nor clamped here.
    return TextRange { TextUnitsToCodePoints(view, visible.start, visible.unit),
        TextUnitsToCodePoints(view, visible.end, visible.unit), TextOffsetUnit::CodePoints };
}

// One line in code points of the document. The end lies before the line feed, so a caller that
// wants the line feed adds 1.
struct TextUnitsLine {
    std::int32_t index = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

TextUnitsLine TextUnitsLineAt(const ITextDocumentView& view, std::int32_t position)
{
    TextUnitsLine line;
    line.index = view.GetLineIndex(TextOffset { position, TextOffsetUnit::CodePoints });
    const TextRange range = view.GetLineRange(line.index, TextOffsetUnit::CodePoints);
    line.start = TextUnitsToCodePoints(view, range.start, range.unit);
    line.end = TextUnitsToCodePoints(view, range.end, range.unit);
    return line;
}

std::string TextUnitsLineText(const ITextDocumentView& view, const TextUnitsLine& line)
{
    return view.GetTextInRange(TextRange { line.start, line.end, TextOffsetUnit::CodePoints });
}

// The line that holds a position, analysed once, for moves of many
// character or word steps. Each step gives what StepToUnitBoundary gives;
// steps that leave the line are left to it.
class TextUnitsLineCursor {
public:
    // Members are initialised in the order they are declared: the analysis needs the line, and the
    // offset needs both. Reordering the fields would read them before they are set.
    TextUnitsLineCursor(const ITextDocumentView& view, std::int32_t position)
        : m_line(TextUnitsLineAt(view, position))
        , m_analysis(TextUnitsLineText(view, m_line), 0, {})
        , m_position(position)
        , m_offset(Utf8OffsetFromCodePointIndex(m_analysis.GetText(), position - m_line.start))
    {
    }

    // False when the step leaves the line (or the cursor's position): the
    // caller steps through the view then.
    bool Step(TextUnit unit, int direction, std::int32_t& next)
    {
        const bool forward = direction > 0;
        // The line feed is not part of the analysed text, so a step forward from the line's end,
        // or backward from its start, is refused with the cursor unchanged.
        if (m_position < m_line.start || m_position > m_line.end || (forward && m_position >= m_line.end)
            || (!forward && m_position <= m_line.start))
            return false;
        std::int32_t moved = m_offset;
        if (unit == TextUnit_Word)
            moved = forward ? TextNavigation::NextWordStart(m_analysis, m_offset)
                            : TextNavigation::PreviousWordStart(m_analysis, m_offset);
        else
            moved = forward ? TextNavigation::NextCaretStop(m_analysis, m_offset)
                            : TextNavigation::PreviousCaretStop(m_analysis, m_offset);
        if (moved == m_offset) {
            // No boundary that way: one code point, which stays inside the line.
            moved = forward ? TextUnitsNextCodePoint(m_offset) : TextUnitsPreviousCodePoint(m_offset);
        }
        // Has to run before m_offset is overwritten, as it counts the code points between the old
        // and the new offset.
        m_position += TextUnitsCodePointsBetween(m_offset, moved);
        m_offset = moved;
        next = m_position;
        return true;
    }

private:
    std::int32_t TextUnitsNextCodePoint(std::int32_t offset) const noexcept
    {
        const std::string& text = m_analysis.GetText();
        // Moves past the lead byte, then past continuation bytes (10xxxxxx). From offset 0 of a
        // three-byte character the index goes 1, 2, 3 and stops there.
        std::size_t index = static_cast<std::size_t>(offset) + 1;
        while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80)
            ++index;
        return static_cast<std::int32_t>(std::min(index, text.size()));
    }

    std::int32_t TextUnitsPreviousCodePoint(std::int32_t offset) const noexcept
    {
        const std::string& text = m_analysis.GetText();
        std::size_t index = static_cast<std::size_t>(offset);
        // Walks back over continuation bytes to the lead byte before the offset; at offset 0 it
        // stays at 0.
        while (index > 0) {
            --index;
            if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80)
                break;
        }
        return static_cast<std::int32_t>(index);
    }

    // Signed code points from one offset of the line to another.
    std::int32_t TextUnitsCodePointsBetween(std::int32_t from, std::int32_t to) const noexcept
    {
        const std::string& text = m_analysis.GetText();
        const std::size_t low = static_cast<std::size_t>(std::min(from, to));
        const std::size_t high = static_cast<std::size_t>(std::max(from, to));
        // Counts the bytes that begin a code point in [low, high). Moving from byte 0 to byte 2
        // over "é" gives 1, and moving back gives -1.
        std::int32_t count = 0;
        for (std::size_t index = low; index < high; ++index)
            count += (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80 ? 1 : 0;
        return to >= from ? count : -count;
    }

    TextUnitsLine m_line;
    UnicodeTextAnalysis m_analysis;
    // The same place in two units: m_position is a code point of the document, m_offset a UTF-8
    // byte of the line's text. Step moves both together.
    std::int32_t m_position;
    std::int32_t m_offset;
};

// Code points in UTF-16 text; a surrogate pair counts once.
std::int32_t TextUnitsCodePointsIn(std::u16string_view text) noexcept
{
    std::int32_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        // A high surrogate without a low one after it counts as one by itself. A pair followed by
        // "a" is three UTF-16 units but counts 2.
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00
            && text[index + 1] <= 0xDFFF)
            ++index;
        ++count;
    }
    return count;
}

// One FindStringOrdinal call over the text of [windowStart, windowEnd).
TextFindResult TextUnitsSearchWindow(const ITextDocumentView& view, std::int32_t windowStart, std::int32_t windowEnd,
    const std::u16string& needle, bool backward)
{
    TextFindResult result;
    result.unit = TextOffsetUnit::CodePoints;
    const std::u16string text
        = Utf8ToUtf16(view.GetTextInRange(TextRange { windowStart, windowEnd, TextOffsetUnit::CodePoints }));
    // TRUE asks for a comparison that ignores case. The index that comes back is in UTF-16 units
    // from the start of the window, not in code points.
    const int found = FindStringOrdinal(backward ? FIND_FROMEND : FIND_FROMSTART, text.data(),
        static_cast<int>(text.size()), needle.data(), static_cast<int>(needle.size()), TRUE);
    if (found < 0)
        return result;
    const std::size_t index = static_cast<std::size_t>(found);
    // Checked before the substr calls below, which would otherwise cut the match short or throw
    // std::out_of_range.
    if (index + needle.size() > text.size())
        throw std::logic_error("FindStringOrdinal returned an invalid match range.");
    const std::u16string_view source(text);
    // With windowStart 100, a window of "a", one surrogate pair and "bc", and the needle "BC", the
    // index is 3. The two code points before it make the match [102, 104).
    result.start = windowStart + TextUnitsCodePointsIn(source.substr(0, index));
    result.end = result.start + TextUnitsCodePointsIn(source.substr(index, needle.size()));
    result.found = true;
    return result;
}

} // namespace

std::int32_t StepToUnitBoundary(const ITextDocumentView& view, std::int32_t position, TextUnit unit, int direction)
{
    TextUnitsRequireUnit(unit);
    const std::int32_t length = TextUnitsLength(view);
    // Ranges do not follow edits, so a position may lie past the end: 12 in a text of 10 code
    // points steps from 10.
    const std::int32_t p = TextUnitsClamp(position, length);
    if (direction == 0)
        return p;
    const bool forward = direction > 0;

    switch (unit) {
    case TextUnit_Document:
    // Formatting runs are not told apart: the format unit spans the whole text, as the document
    // unit does.
    case TextUnit_Format:
        return forward ? length : 0;
    case TextUnit_Page: {
        // The edges do not depend on p, so while the view stays put a second step the same way
        // lands on the same place and MoveByUnits stops.
        const TextRange visible = TextUnitsVisibleRange(view);
        return forward ? visible.end : visible.start;
    }
    default:
        break;
    }

    const TextUnitsLine line = TextUnitsLineAt(view, p);
    // A paragraph is treated as a line. In "ab\ncd", forward from 1 gives 3, backward from 4 gives
    // 0, and forward from 4 gives the length, 5.
    if (unit == TextUnit_Line || unit == TextUnit_Paragraph) {
        // Backward goes to the start of the previous line even from inside a line.
        if (forward) {
            if (line.index + 1 < view.GetLineCount()) {
                const TextRange next = view.GetLineRange(line.index + 1, TextOffsetUnit::CodePoints);
                return TextUnitsToCodePoints(view, next.start, next.unit);
            }
            return length;
        }
        if (line.index > 0) {
            const TextRange previous = view.GetLineRange(line.index - 1, TextOffsetUnit::CodePoints);
            return TextUnitsToCodePoints(view, previous.start, previous.unit);
        }
        return 0;
    }

    // Characters and words: a line feed is one step of its own.
    if (forward && p >= line.end)
        return std::min(p + 1, length);
    // One code point back from a line's start is the end of the previous line: in "ab\ncd", 3 goes
    // to 2. At the start of the text it stays at 0.
    if (!forward && p <= line.start)
        return std::max(p - 1, 0);

    const std::string text = TextUnitsLineText(view, line);
    // The navigation helpers take and return byte offsets within the line, so the position is
    // converted on the way in and again on the way out.
    const std::int32_t offset = Utf8OffsetFromCodePointIndex(text, p - line.start);
    std::int32_t moved = offset;
    if (unit == TextUnit_Word)
        moved = forward ? TextNavigation::NextWordStartInString(text, offset)
                        : TextNavigation::PreviousWordStartInString(text, offset);
    else
        moved = forward ? TextNavigation::NextCaretStopInString(text, offset)
                        : TextNavigation::PreviousCaretStopInString(text, offset);
    // In "é b", a word start at byte 3 becomes code point 2, because "é" takes two bytes.
    const std::int32_t result = line.start + CodePointIndexFromUtf8Offset(text, moved);
    // A helper that finds no boundary returns the offset it was given. Moving one code point
    // instead keeps MoveByUnits from taking this for the end of the text.
    if (result == p)
        return TextUnitsClamp(forward ? p + 1 : p - 1, length);
    return result;
}

TextRange EnclosingUnitRange(const ITextDocumentView& view, std::int32_t position, TextUnit unit)
{
    TextUnitsRequireUnit(unit);
    const std::int32_t length = TextUnitsLength(view);
    const std::int32_t p = TextUnitsClamp(position, length);

    switch (unit) {
    case TextUnit_Document:
    case TextUnit_Format:
        return TextRange { 0, length, TextOffsetUnit::CodePoints };
    case TextUnit_Page:
        // The position plays no part here: the page is whatever the view shows now.
        return TextUnitsVisibleRange(view);
    case TextUnit_Line:
    case TextUnit_Paragraph: {
        // In "ab\ncd", position 1 gives [0, 3) with the line feed, and position 4 gives [3, 5).
        const TextUnitsLine line = TextUnitsLineAt(view, p);
        // A line that is not the last one takes its line feed.
        const std::int32_t end = line.index + 1 < view.GetLineCount() ? line.end + 1 : line.end;
        return TextRange { line.start, end, TextOffsetUnit::CodePoints };
    }
    case TextUnit_Word: {
        const TextUnitsLine line = TextUnitsLineAt(view, p);
        const std::string text = TextUnitsLineText(view, line);
        // In "one two", position 7 is the end of the text, so relative drops from 7 to 6 and falls
        // on the last letter of "two". An empty last line keeps 0.
        std::int32_t relative = p - line.start;
        // At the end of the text the word that ends there is the one taken.
        if (p == length && relative > 0)
            --relative;
        const auto [wordStart, wordEnd] = TextNavigation::WordRangeAt(text, Utf8OffsetFromCodePointIndex(text, relative));
        return TextRange { line.start + CodePointIndexFromUtf8Offset(text, wordStart),
            line.start + CodePointIndexFromUtf8Offset(text, wordEnd), TextOffsetUnit::CodePoints };
    }
    default: // TextUnit_Character
        // Nothing follows the end of the text, so the character before it is taken. An empty text
        // goes on to the second return and gives an empty range.
        if (p == length && length > 0)
            return TextRange { StepToUnitBoundary(view, p, unit, -1), p, TextOffsetUnit::CodePoints };
        return TextRange { p, StepToUnitBoundary(view, p, unit, +1), TextOffsetUnit::CodePoints };
    }
}

TextUnitMoveResult MoveByUnits(const ITextDocumentView& view, std::int32_t position, TextUnit unit, std::int32_t count)
{
    TextUnitsRequireUnit(unit);
    const int direction = count < 0 ? -1 : 1;
    // Widened: the magnitude of the most negative count does not fit 32 bits.
    std::int64_t steps = count < 0 ? -static_cast<std::int64_t>(count) : count;
    // A count of 0 skips the loop and returns the position as given, without clamping it.
    TextUnitMoveResult result { position, 0 };
    // Only these two units need the text of a line; the others take each step through the view.
    const bool withinLines = unit == TextUnit_Character || unit == TextUnit_Word;
    std::optional<TextUnitsLineCursor> cursor;
    while (steps > 0) {
        std::int32_t next = 0;
        // The first step clamps the position; later ones inside one line
        // reuse its text and analysis instead of reading and analysing the
        // line again for every step.
        if (withinLines && result.moved != 0) {
            // Built at the position reached so far, both after the first step and after a line was
            // left.
            if (!cursor)
                cursor.emplace(view, result.position);
            // In "ab\ncd", four characters from 0 go to 1 through the view, to 2 by the cursor,
            // over the line feed to 3 through the view, and to 4 by a new cursor on the second
            // line.
            if (!cursor->Step(unit, direction, next)) {
                cursor.reset();
                next = StepToUnitBoundary(view, result.position, unit, direction);
            }
        } else {
            next = StepToUnitBoundary(view, result.position, unit, direction);
        }
        // Ten characters forward from 3 in a text of 5 reach 4 and 5, then make no progress, so
        // moved is 2.
        if (next == result.position)
            break;
        result.position = next;
        result.moved += direction;
        --steps;
    }
    return result;
}

TextFindResult FindTextIgnoringCase(
    const ITextDocumentView& view, std::int32_t start, std::int32_t end, std::string_view needle, bool backward)
{
    TextFindResult none;
    none.unit = TextOffsetUnit::CodePoints;
    const std::u16string wideNeedle = Utf8ToUtf16(needle);
    // An empty needle matches nowhere, and no text is read for it.
    if (wideNeedle.empty())
        return none;

    // Offsets wider than 32 bits so chunk arithmetic near the limit cannot overflow.
    const std::int64_t length = TextUnitsLength(view);
    // The two ends may come in either order and may lie outside the text.
    std::int64_t low = std::clamp<std::int64_t>(std::min(start, end), 0, length);
    std::int64_t high = std::clamp<std::int64_t>(std::max(start, end), 0, length);
    const std::int64_t needleCodePoints = CodePointIndexFromUtf8Offset(needle, static_cast<std::int32_t>(needle.size()));
    // A match can begin on the last code point of a chunk, and its remaining code points then lie
    // in the next one. A needle of 5 needs 4 more.
    const std::int64_t overlap = std::max<std::int64_t>(0, needleCodePoints - 1);

    if (!backward) {
        while (low < high) {
            // With 100000 code points and a needle of 5, the windows are [0, 65540) and [65536,
            // 100000). Going upwards, the first hit is the earliest match.
            const std::int64_t chunkEnd = std::min(low + TextUnitsSearchChunk, high);
            const TextFindResult hit = TextUnitsSearchWindow(view, static_cast<std::int32_t>(low),
                static_cast<std::int32_t>(std::min(chunkEnd + overlap, high)), wideNeedle, false);
            if (hit.found)
                return hit;
            if (chunkEnd == high)
                break;
            low = chunkEnd;
        }
        return none;
    }
    while (high > low) {
        // The mirror image, with the overlap before the chunk: the same text gives [34460,
        // 100000), then [0, 34464), so the first hit is the last match.
        const std::int64_t chunkStart = std::max(low, high - TextUnitsSearchChunk);
        const TextFindResult hit = TextUnitsSearchWindow(view,
            static_cast<std::int32_t>(std::max(low, chunkStart - overlap)), static_cast<std::int32_t>(high), wideNeedle,
            true);
        if (hit.found)
            return hit;
        if (chunkStart == low)
            break;
        high = chunkStart;
    }
    return none;
}

} // namespace Tovalin::Platform::Win32
