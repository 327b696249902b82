/*
 * Serves a control's text to bus clients by driving UI Automation text ranges, and edits it by
 * giving the value pattern a whole new string. A handler reads its arguments, then WithText or
 * WithWholeText finds the node, holds its text pattern in an AtspiTextCall and runs the handler's
 * body with an AtspiTextReader. The reader fetches the document range and the text once per call
 * and turns ranges into code point offsets and back. It also remembers whether the element
 * vanished, which WithText turns into one common error. Apart from calls, RememberText and the two
 * Emit methods keep the node's last known text and caret, and signal the differences.
 */
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

// The Text and EditableText interfaces, read from a node's text pattern as a
// UI Automation client reads it: the document range, ranges moved by units
// from it, and the text of ranges. Offsets on the bus count code points, as
// the pattern's do.

namespace Win32Compat::Internal {

namespace {

constexpr char AtspiTextUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char AtspiTextInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char AtspiTextFailed[] = "org.freedesktop.DBus.Error.Failed";
constexpr std::uint32_t AtspiTextCoordinatesScreen = 0;
// A range placed on an offset inside a cluster steps back this many caret
// stops at most to reach one at or before it.
constexpr int AtspiTextMostStepsBack = 64;
// A client reads at most this many UTF-16 units of a text: what lies past
// them is not served, so that no request copies and converts an unbounded
// text on the window's thread and here.
constexpr int AtspiTextMostRead = 1 << 20;
// A client edits a text of at most this many code points and hands in at
// most this many bytes at once. An edit reaches the control as its whole new
// value, which the control lays out again, so a larger one is refused before
// anything is read or converted.
constexpr std::size_t AtspiTextMostEdited = 64 * 1024;
// A text call's result when the element answered that it is gone; the call
// is then answered as one on an object that is gone.
constexpr int AtspiTextElementGone = -ENXIO;

// These numbers arrive from the client as they are. OnGetTextAround rejects whatever is above the
// last one before casting, so a new value has to stay within that check.
enum AtspiTextBoundary : std::uint32_t {
    AtspiTextBoundaryChar = 0,
    AtspiTextBoundaryWordStart = 1,
    AtspiTextBoundaryWordEnd = 2,
    AtspiTextBoundarySentenceStart = 3,
    AtspiTextBoundarySentenceEnd = 4,
    AtspiTextBoundaryLineStart = 5,
    AtspiTextBoundaryLineEnd = 6,
};

// A separate numbering from the boundaries above: 2 is a sentence here but a word end there.
// OnGetStringAtOffset checks against the last value, then lets its default case stand for
// paragraph.
enum AtspiTextGranularity : std::uint32_t {
    AtspiTextGranularityChar = 0,
    AtspiTextGranularityWord = 1,
    AtspiTextGranularitySentence = 2,
    AtspiTextGranularityLine = 3,
    AtspiTextGranularityParagraph = 4,
};

// Lets unique_ptr give up a COM reference instead of deleting the object, so a range is released
// on each early return of the reader.
struct AtspiTextRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
using AtspiTextRange = std::unique_ptr<ITextRangeProvider, AtspiTextRelease>;

// Offsets in code points; start is included and end is not, so equal values mean an empty span or
// a bare caret.
struct AtspiTextSpan {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// Joins surrogate pairs so that one element is one offset on the bus. D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A length of 0 never touches the pointer, so it may then be null.
std::u32string AtspiTextCodePoints(const char16_t* units, std::size_t length)
{
    std::u32string text;
    text.reserve(length);
    for (std::size_t at = 0; at < length; ++at) {
        const char16_t unit = units[at];
        // The test on the length comes before the look at the next unit, so a high half at the
        // very end is not read past and is handled as a lone one.
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < length && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
            text.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[at + 1] - 0xDC00));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone half stands for one character the reader cannot show.
            text.push_back(0xFFFD);
        } else {
            text.push_back(unit);
        }
    }
    return text;
}

// Encodes by size of the code point: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. U+20AC becomes E2 82 AC. Surrogates and values past 0x10FFFF are replaced first,
// since sd-bus accepts only valid UTF-8 in strings.
std::string AtspiTextUtf8(std::u32string_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (char32_t point : text) {
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            point = 0xFFFD;
        if (point < 0x80) {
            utf8.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (point >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (point >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (point >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return utf8;
}

// UTF-8 from a client, as UTF-16 for the value pattern; a malformed byte
// becomes one replacement character rather than ending the text.
std::u16string AtspiTextUtf16(std::string_view utf8)
{
    std::u16string text;
    text.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte's high bits tell how many bytes follow. A stray continuation byte such as
        // 0x82, or a lead of 0xF8 and above, matches no pattern and gets -1, which makes it
        // invalid below.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        char32_t point = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // The last byte of the sequence must lie inside the text; checking it here lets the loop
        // index without a test of its own.
        bool valid = extra >= 0 && at + static_cast<std::size_t>(extra) < utf8.size();
        for (int follow = 1; valid && follow <= extra; ++follow) {
            const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(follow)]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Refuses well-formed sequences with forbidden values: a longer form than needed (C0 80
        // decodes to 0, which fits in one byte), values past 0x10FFFF, and surrogate halves.
        if (valid && ((extra == 1 && point < 0x80) || (extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000)
                || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)))
            valid = false;
        if (!valid) {
            text.push_back(0xFFFD);
            // Only the lead byte is skipped, so what follows is examined afresh. E2 82 41 yields
            // two replacement characters and then the letter A, which is not swallowed by the
            // broken sequence.
            ++at;
            continue;
        }
        at += static_cast<std::size_t>(extra) + 1;
        if (point >= 0x10000) {
            // Splits the 20 bits above 0x10000 into two halves. For 0x1F600 the rest is 0xF600,
            // whose upper part 0x3D gives D83D and lower part 0x200 gives DE00.
            text.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(point));
        }
    }
    return text;
}

// Goes by way of UTF-8 so that both directions share the same replacement rules; a code point that
// is not a valid character comes out as U+FFFD.
std::u16string AtspiTextUnits(std::u32string_view text)
{
    return AtspiTextUtf16(AtspiTextUtf8(text));
}

bool AtspiTextIsSpace(char32_t point)
{
    return point == U' ' || point == U'\t' || point == U'\n' || point == U'\r' || point == 0xA0 || point == 0x2028
        || point == 0x2029 || point == 0x3000;
}

// Where sentences start: at the text's start, after a run of terminal marks
// (with the closing quotes and brackets after them) and the spaces that
// follow, and after a line feed, which ends a paragraph.
std::vector<std::int32_t> AtspiTextSentenceStarts(const std::u32string& text)
{
    auto terminal = [](char32_t point) {
        return point == U'.' || point == U'!' || point == U'?' || point == 0x2026 || point == 0x3002;
    };
    auto closing = [](char32_t point) {
        return point == U'"' || point == U'\'' || point == U')' || point == U']' || point == 0x2019 || point == 0x201D;
    };
    // The list begins with 0 even for an empty text and grows strictly, which AtspiTextSentenceAt
    // needs for its binary search and for the step back from its result.
    std::vector<std::int32_t> starts { 0 };
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const char32_t point = text[static_cast<std::size_t>(at)];
        if (point == U'\n') {
            // A run of line feeds gives one start, after the last of them, and none if the text
            // ends there. For two letters with two line feeds between them the starts are 0 and 3.
            while (at < length && text[static_cast<std::size_t>(at)] == U'\n')
                ++at;
            if (at < length)
                starts.push_back(at);
            continue;
        }
        if (!terminal(point)) {
            ++at;
            continue;
        }
        std::int32_t next = at + 1;
        while (next < length && (terminal(text[static_cast<std::size_t>(next)]) || closing(text[static_cast<std::size_t>(next)])))
            ++next;
        // A terminal mark ends a sentence only when a space follows, so 3.14 stays whole. "Hi.
        // Go" has its mark at 2 and spaces at 3 and 4, and gets a start at 5.
        if (next < length && AtspiTextIsSpace(text[static_cast<std::size_t>(next)])) {
            while (next < length && AtspiTextIsSpace(text[static_cast<std::size_t>(next)])
                && text[static_cast<std::size_t>(next)] != U'\n')
                ++next;
            // If the spaces run into a line feed, nothing is added here: the loop comes to that
            // line feed next and adds the start after it. Adding one here too would make the line
            // feed a sentence by itself.
            if (next < length && text[static_cast<std::size_t>(next)] != U'\n')
                starts.push_back(next);
        }
        at = next;
    }
    return starts;
}

// Needs an offset of at least 0, so that the search lands past the first start. In "Hi.  Go"
// offset 3 finds 5 as the next start and gives 0 to 5; offset 7, the end of the text, gives the
// last sentence, 5 to 7.
AtspiTextSpan AtspiTextSentenceAt(const std::u32string& text, std::int32_t offset)
{
    const std::vector<std::int32_t> starts = AtspiTextSentenceStarts(text);
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const std::int32_t start = *(after - 1);
    return { start, after == starts.end() ? static_cast<std::int32_t>(text.size()) : *after };
}

// The line feed belongs to the paragraph it ends. With a feed at 2 in a text of five, offsets 0 to
// 2 give 0 to 3, and offsets 3 to 5 give 3 to 5. An offset past the end is treated as the end.
AtspiTextSpan AtspiTextParagraphAt(const std::u32string& text, std::int32_t offset)
{
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = std::min(offset, length);
    while (start > 0 && text[static_cast<std::size_t>(start - 1)] != U'\n')
        --start;
    std::int32_t end = std::min(offset, length);
    while (end < length && text[static_cast<std::size_t>(end)] != U'\n')
        ++end;
    return { start, end < length ? end + 1 : end };
}

// The end of a span without the spaces and line feed that trail it.
std::int32_t AtspiTextTrimmedEnd(const std::u32string& text, AtspiTextSpan span)
{
    // Never goes below the start: a span made only of spaces comes back with its start as the end,
    // which the caller has to allow for.
    std::int32_t end = span.end;
    while (end > span.start && AtspiTextIsSpace(text[static_cast<std::size_t>(end - 1)]))
        --end;
    return end;
}

// One node's text pattern read by a client: the document range once, ranges
// made from it, offsets measured by the text before them.
class AtspiTextReader {
public:
    // The provider is borrowed, with no reference added, so whoever makes the reader must hold one
    // for as long as the reader is used.
    explicit AtspiTextReader(ITextProvider* text) : m_text(text) {}

    // Whether a call failed because the element is gone.
    bool Gone() const { return m_gone; }

    // Fetches the document range on first need and keeps it. A failed fetch is not remembered, so
    // a later call tries again.
    bool Valid()
    {
        if (!m_document) {
            ITextRangeProvider* range = nullptr;
            if (!Failed(m_text->get_DocumentRange(&range)) && range != nullptr)
                m_document.reset(range);
        }
        return m_document != nullptr;
    }

    // Hands out a clone because callers move the endpoints of what they get; moving the kept range
    // itself would shift the origin from which OffsetOf and RangeAt measure.
    AtspiTextRange Document()
    {
        ITextRangeProvider* clone = nullptr;
        if (!Valid() || Failed(m_document->Clone(&clone)))
            return nullptr;
        return AtspiTextRange(clone);
    }

    // No value means the read failed or there was no range. A null string from a successful call
    // counts as empty text, and SysFreeString accepts null.
    std::optional<std::u32string> TextOf(ITextRangeProvider* range)
    {
        BSTR text = nullptr;
        if (range == nullptr || Failed(range->GetText(AtspiTextMostRead, &text)))
            return std::nullopt;
        std::u32string points = AtspiTextCodePoints(text, text == nullptr ? 0 : SysStringLen(text));
        SysFreeString(text);
        return points;
    }

    // The text is read once and kept for the reader's life, so the steps of one call see the same
    // text. A failed read leaves nothing kept and is tried again at the next call.
    std::optional<std::u32string> Text()
    {
        if (!m_whole) {
            AtspiTextRange document = Document();
            m_whole = TextOf(document.get());
        }
        return m_whole;
    }

    // Gives 0 for a text that could not be read as well as for an empty one; a caller that must
    // tell them apart uses Text.
    std::int32_t Length()
    {
        const std::optional<std::u32string> text = Text();
        return text ? static_cast<std::int32_t>(text->size()) : 0;
    }

    // Where an endpoint of a range is: how many code points come before it.
    std::optional<std::int32_t> OffsetOf(ITextRangeProvider* range, TextPatternRangeEndpoint endpoint)
    {
        // Stretches a copy of the document range from the start to the endpoint and counts its
        // text. This reads the text anew each time, so it costs more the further in the endpoint
        // lies, and the count cannot exceed AtspiTextMostRead.
        AtspiTextRange before = Document();
        if (!before || Failed(before->MoveEndpointByRange(TextPatternRangeEndpoint_End, range, endpoint)))
            return std::nullopt;
        const std::optional<std::u32string> text = TextOf(before.get());
        if (!text)
            return std::nullopt;
        return static_cast<std::int32_t>(text->size());
    }

    // An empty range at the caret stop at or before an offset.
    AtspiTextRange RangeAt(std::int32_t offset)
    {
        AtspiTextRange range = Document();
        // Pulls the end onto the start, leaving an empty range at offset 0. The moves below then
        // carry a caret along instead of a span.
        if (!range || Failed(range->MoveEndpointByRange(TextPatternRangeEndpoint_End, range.get(), TextPatternRangeEndpoint_Start)))
            return nullptr;
        if (offset <= 0)
            return range;
        int moved = 0;
        // Moves by as many stops as there are code points asked for, which can overshoot but is a
        // near first guess. If a letter and its combining accent form one stop, asking for offset
        // 1 lands at 2, and the loop steps back to 0.
        if (Failed(range->Move(TextUnit_Character, offset, &moved)))
            return nullptr;
        // A character of several code points is one stop: step back to the
        // stop at or before the offset.
        for (int step = 0; step < AtspiTextMostStepsBack; ++step) {
            const std::optional<std::int32_t> at = OffsetOf(range.get(), TextPatternRangeEndpoint_Start);
            if (!at)
                return nullptr;
            // Also ends when the range cannot move further back. The range is then returned where
            // it stands, as it is when the step limit runs out.
            if (*at <= offset || Failed(range->Move(TextUnit_Character, -1, &moved)) || moved == 0)
                break;
        }
        return range;
    }

    // A range from one offset to another.
    AtspiTextRange RangeOf(std::int32_t start, std::int32_t end)
    {
        // Expects start to be no greater than end. Both ends settle on the stop at or before their
        // offset, so an end inside a cluster leaves that cluster out.
        AtspiTextRange range = RangeAt(start);
        AtspiTextRange last = RangeAt(end);
        if (!range || !last
            || Failed(range->MoveEndpointByRange(TextPatternRangeEndpoint_End, last.get(), TextPatternRangeEndpoint_Start)))
            return nullptr;
        return range;
    }

    // Measures both ends separately, each with its own read of the text; if either fails there is
    // no span at all.
    std::optional<AtspiTextSpan> SpanOf(ITextRangeProvider* range)
    {
        const std::optional<std::int32_t> start = OffsetOf(range, TextPatternRangeEndpoint_Start);
        const std::optional<std::int32_t> end = OffsetOf(range, TextPatternRangeEndpoint_End);
        if (!start || !end)
            return std::nullopt;
        return AtspiTextSpan { *start, *end };
    }

    // The first selected range; an empty one at the caret when nothing is.
    std::optional<AtspiTextSpan> Selection()
    {
        SAFEARRAY* ranges = nullptr;
        if (Failed(m_text->GetSelection(&ranges)) || ranges == nullptr)
            return std::nullopt;
        std::optional<AtspiTextSpan> span;
        LONG lower = 0;
        LONG upper = -1;
        IUnknown* first = nullptr;
        // The selection may come back as an array without elements, so the bounds are compared
        // before the first element is fetched. The fetched element carries its own reference and
        // is released apart from the array.
        if (SUCCEEDED(SafeArrayGetLBound(ranges, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(ranges, 1, &upper))
            && upper >= lower && SUCCEEDED(SafeArrayGetElement(ranges, &lower, &first)) && first != nullptr) {
            ITextRangeProvider* range = nullptr;
            if (SUCCEEDED(first->QueryInterface(IID_ITextRangeProvider, reinterpret_cast<void**>(&range)))
                && range != nullptr) {
                span = SpanOf(range);
                range->Release();
            }
            first->Release();
        }
        SafeArrayDestroy(ranges);
        return span;
    }

    // The word, line or sentence that holds an offset, from its start to the
    // start of the next one; an offset beyond the text was turned away before.
    std::optional<AtspiTextSpan> SpanAround(std::int32_t offset, AtspiTextBoundary boundary)
    {
        const std::optional<std::u32string> text = Text();
        if (!text)
            return std::nullopt;
        const auto length = static_cast<std::int32_t>(text->size());
        switch (boundary) {
        case AtspiTextBoundaryChar:
            // At the end of the text this gives an empty span, because the end cannot go past the
            // length.
            return AtspiTextSpan { offset, std::min(offset + 1, length) };
        case AtspiTextBoundarySentenceStart:
        case AtspiTextBoundarySentenceEnd:
            return AtspiTextSentenceAt(*text, offset);
        case AtspiTextBoundaryLineStart:
        case AtspiTextBoundaryLineEnd: {
            // Lines depend on how the control lays the text out, so the control's own range finds
            // them; sentences above are found in the text alone.
            AtspiTextRange range = RangeAt(offset);
            if (!range || Failed(range->ExpandToEnclosingUnit(TextUnit_Line)))
                return std::nullopt;
            return SpanOf(range.get());
        }
        default: {
            // The next word's start, then back to the start of this one.
            AtspiTextRange range = RangeAt(offset);
            int moved = 0;
            if (!range || Failed(range->Move(TextUnit_Word, 1, &moved)))
                return std::nullopt;
            // The offset must be taken before the range is moved back, since the same range then
            // serves to find the start. In "one two" from offset 1, a move to the next word gives
            // 4 and the move back gives 0, so the span is 0 to 4.
            const std::optional<std::int32_t> next = OffsetOf(range.get(), TextPatternRangeEndpoint_Start);
            if (!next || Failed(range->Move(TextUnit_Word, -1, &moved)))
                return std::nullopt;
            const std::optional<std::int32_t> start = OffsetOf(range.get(), TextPatternRangeEndpoint_Start);
            if (!start)
                return std::nullopt;
            // Keeps the offset within the span even if the control's word stops fall on the wrong
            // side of it, for instance when there is no further word to move to.
            return AtspiTextSpan { std::min(*start, offset), std::max(*next, offset) };
        }
        }
    }

    // The control answers with a flat array of doubles, four to a rectangle: left, top, width,
    // height. An array of 8 gives two rectangles, and numbers left over after the last full four
    // are ignored. Any failure gives an empty list.
    std::vector<UiaRect> BoundsOf(ITextRangeProvider* range)
    {
        std::vector<UiaRect> rectangles;
        SAFEARRAY* numbers = nullptr;
        if (range == nullptr || Failed(range->GetBoundingRectangles(&numbers)) || numbers == nullptr)
            return rectangles;
        LONG lower = 0;
        LONG upper = -1;
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayGetLBound(numbers, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(numbers, 1, &upper))
            && upper >= lower && SUCCEEDED(SafeArrayAccessData(numbers, &data))) {
            const auto* values = static_cast<const double*>(data);
            const auto count = static_cast<std::size_t>(upper - lower + 1) / 4;
            for (std::size_t index = 0; index < count; ++index)
                rectangles.push_back(
                    { values[index * 4], values[index * 4 + 1], values[index * 4 + 2], values[index * 4 + 3] });
            // An array still being accessed is locked and cannot be destroyed, so access ends
            // before the destroy below.
            SafeArrayUnaccessData(numbers);
        }
        SafeArrayDestroy(numbers);
        return rectangles;
    }

    ITextProvider* Provider() const { return m_text; }

    // FAILED, remembering a failure that says the element is gone.
    bool Failed(HRESULT result)
    {
        // Once set, the flag stays set: a later call that succeeds does not clear it. Calls to the
        // element have to pass through here, or WithText will not learn that the element went
        // away.
        m_gone = m_gone || result == UIA_E_ELEMENTNOTAVAILABLE;
        return FAILED(result);
    }

private:
    ITextProvider* m_text;
    // Never moved after it is fetched; it serves as the fixed origin that Document copies.
    AtspiTextRange m_document;
    std::optional<std::u32string> m_whole;
    bool m_gone = false;
};

// Works with right and bottom edges, then turns them back into sizes. Boxes 10,10,20,5 and
// 0,15,15,5 reach from 0 to 30 and from 10 to 20, giving 0,10,30,10. An empty list gives a
// rectangle of zeros.
UiaRect AtspiTextUnion(const std::vector<UiaRect>& rectangles)
{
    if (rectangles.empty())
        return {};
    double left = rectangles.front().left;
    double top = rectangles.front().top;
    double right = left + rectangles.front().width;
    double bottom = top + rectangles.front().height;
    for (const UiaRect& piece : rectangles) {
        left = std::min(left, piece.left);
        top = std::min(top, piece.top);
        right = std::max(right, piece.left + piece.width);
        bottom = std::max(bottom, piece.top + piece.height);
    }
    return { left, top, right - left, bottom - top };
}

std::int32_t AtspiTextRound(double value)
{
    // Infinity and NaN are dealt with first, because clamp lets NaN through and rounding it has no
    // defined result. The clamp then keeps the value well inside 32 bits.
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::int32_t>(std::lround(std::clamp(value, -1'000'000.0, 1'000'000.0)));
}

int AtspiTextReplyExtents(sd_bus_message* message, HWND window, UiaRect bounds, std::uint32_t coordinates)
{
    // Bounds arrive in screen coordinates. Any other coordinate type is answered relative to the
    // window's corner: a left of 1000 in a window at 200 becomes 800. If the window's frame cannot
    // be read, the screen values are sent unchanged.
    if (coordinates != AtspiTextCoordinatesScreen) {
        RECT frame {};
        if (GetWindowRect(window, &frame)) {
            bounds.left -= frame.left;
            bounds.top -= frame.top;
        }
    }
    return sd_bus_reply_method_return(message, "iiii", AtspiTextRound(bounds.left), AtspiTextRound(bounds.top),
        AtspiTextRound(bounds.width), AtspiTextRound(bounds.height));
}

int AtspiTextReplySpan(sd_bus_message* message, const std::u32string& text, AtspiTextSpan span)
{
    const auto length = static_cast<std::int32_t>(text.size());
    // The span may have been measured on ranges after the text was read, so it is fitted to this
    // text before cutting. Start goes first because it is the lower bound for end; that keeps the
    // length from going negative.
    span.start = std::clamp(span.start, 0, length);
    span.end = std::clamp(span.end, span.start, length);
    const std::string piece = AtspiTextUtf8(
        std::u32string_view(text).substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start)));
    return sd_bus_reply_method_return(message, "sii", piece.c_str(), span.start, span.end);
}

// Builds the reply by hand because it holds an empty dictionary, which still has to be opened and
// closed to match the signature. With a span, the run from 0 to the length follows it.
int AtspiTextEmptyAttributes(sd_bus_message* message, bool withSpan, std::int32_t length)
{
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "{ss}");
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0 && withSpan)
        result = sd_bus_message_append(reply, "ii", 0, length);
    // With no bus given, sd-bus sends on the one the message belongs to. Each step runs only if
    // the one before succeeded, and the reference is dropped either way; unref accepts null when
    // creation failed.
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

} // namespace

// The caller owns the reference it gets and must release it. On null, node.gone tells whether the
// node has vanished or merely has no text.
ITextProvider* X11Accessibility::TextOf(Node& node)
{
    return Pattern<ITextProvider>(node, UIA_TextPatternId, IID_ITextProvider);
}

IValueProvider* X11Accessibility::EditableValueOf(Node& node)
{
    IValueProvider* value = Pattern<IValueProvider>(node, UIA_ValuePatternId, IID_IValueProvider);
    // Starts as true so that a control counts as editable only after it has said so.
    BOOL readOnly = TRUE;
    const HRESULT result = value == nullptr ? E_FAIL : value->get_IsReadOnly(&readOnly);
    // The timeout is recorded separately because the null returned below looks the same as the one
    // for a control that is read-only.
    if (result == UIA_E_TIMEOUT)
        m_patternTimedOut = true;
    // Only a writable value leaves this method, with a reference the caller must release; a
    // read-only one is let go here.
    if (value != nullptr && (FAILED(result) || readOnly)) {
        value->Release();
        value = nullptr;
    }
    return value;
}

// Stores what the two Emit methods later compare against. If the text or the selection cannot be
// read, the node keeps what it had. The caret is taken to be the end of the selection.
void X11Accessibility::RememberText(Node& node)
{
    ITextProvider* provider = TextOf(node);
    if (provider == nullptr)
        return;
    AtspiTextReader reader(provider);
    if (std::optional<std::u32string> text = reader.Text())
        node.text = std::move(*text);
    if (const std::optional<AtspiTextSpan> selection = reader.Selection()) {
        node.caret = selection->end;
        node.selected = selection->end > selection->start;
    }
    provider->Release();
}

void X11Accessibility::EmitTextChanged(Node& node)
{
    // Only the text is read again: the caret's move is told by the
    // selection's own event, which follows.
    ITextProvider* provider = TextOf(node);
    if (provider == nullptr)
        return;
    // The old text is moved out, so a failed read leaves the node with none. The next change then
    // has nothing to compare with, sends no signal and only stores a new starting point.
    std::optional<std::u32string> before = std::move(node.text);
    node.text = AtspiTextReader(provider).Text();
    provider->Release();
    if (!before || !node.text || *before == *node.text)
        return;
    // What changed is told as the text between the common start and end,
    // deleted and then inserted.
    const std::u32string& after = *node.text;
    std::size_t prefix = 0;
    while (prefix < before->size() && prefix < after.size() && (*before)[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may use only what the prefix left over. From "aa" to "aaa" the prefix takes 2,
    // the suffix gets 0, and one character is added at 2. Without this bound the two would overlap
    // and the unsigned subtractions below would wrap round.
    while (suffix < before->size() - prefix && suffix < after.size() - prefix
        && (*before)[before->size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::size_t removed = before->size() - prefix - suffix;
    const std::size_t added = after.size() - prefix - suffix;
    // From "abcd" to "abXd" the prefix is 2 and the suffix 1, so one character is deleted at 2 and
    // one inserted at 2. The deletion must go first: the insertion's offset is right only once the
    // old piece is out.
    if (removed > 0) {
        const std::string text = AtspiTextUtf8(std::u32string_view(*before).substr(prefix, removed));
        sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "TextChanged", "siiva{sv}", "delete",
            static_cast<std::int32_t>(prefix), static_cast<std::int32_t>(removed), "s", text.c_str(), 0);
    }
    if (added > 0) {
        const std::string text = AtspiTextUtf8(std::u32string_view(after).substr(prefix, added));
        sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "TextChanged", "siiva{sv}", "insert",
            static_cast<std::int32_t>(prefix), static_cast<std::int32_t>(added), "s", text.c_str(), 0);
    }
}

void X11Accessibility::EmitTextSelectionChanged(Node& node)
{
    const std::int32_t caret = node.caret;
    const bool selected = node.selected;
    // This also renews node.text, which EmitTextChanged compares with. A text change therefore has
    // to go through that method first, or its difference is lost here.
    RememberText(node);
    if (node.caret != caret)
        sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "TextCaretMoved", "siiva{sv}", "",
            node.caret, 0, "i", 0, 0);
    // The earlier state counts as well, so that listeners hear of a selection that has just
    // collapsed to a caret.
    if (node.selected || selected)
        sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "TextSelectionChanged", "siiva{sv}",
            "", 0, 0, "i", 0, 0);
}

// ---- org.a11y.atspi.Text ---------------------------------------------------

namespace {

// The text pattern of the node a call names, released when done.
struct AtspiTextCall {
    // The reader is built even around a null provider, which is harmless until it is used;
    // WithText checks the provider before it runs a body.
    explicit AtspiTextCall(ITextProvider* provider) : reader(provider), provider(provider) {}
    ~AtspiTextCall()
    {
        if (provider != nullptr)
            provider->Release();
    }
    // A copy would release the same reference a second time.
    AtspiTextCall(const AtspiTextCall&) = delete;
    AtspiTextCall& operator=(const AtspiTextCall&) = delete;
    AtspiTextReader reader;
    ITextProvider* provider;
};

int AtspiTextGone(sd_bus_error* error, const char* path)
{
    const std::string message = std::string("The object ") + (path != nullptr ? path : "") + " is gone or has no text.";
    return sd_bus_error_set(error, AtspiTextUnknownObject, message.c_str());
}

// Answers whether a step was done; a step not done because the element is
// gone is not a "no".
int AtspiTextReplyDone(sd_bus_message* message, const AtspiTextReader& reader, bool done)
{
    // The sentinel is returned without a reply having been sent, so WithText can still answer with
    // an error.
    if (!done && reader.Gone())
        return AtspiTextElementGone;
    return sd_bus_reply_method_return(message, "b", done ? 1 : 0);
}

int AtspiTextUnread(sd_bus_error* error)
{
    return sd_bus_error_set(error, AtspiTextFailed, "The text could not be read.");
}

int AtspiTextOutside(sd_bus_error* error)
{
    return sd_bus_error_set(error, AtspiTextInvalidArgs, "The offset is outside the text.");
}

// The end itself is allowed, as the place of a caret after the last character: a text of 5 takes
// offsets 0 to 5.
bool AtspiTextInside(std::int32_t offset, std::int32_t length)
{
    return offset >= 0 && offset <= length;
}

} // namespace

// Runs a handler's body with the node's text pattern held for its duration. The body returns
// sd-bus's result, an error it has set, or AtspiTextElementGone to say that no reply was sent and
// the node has vanished. All three null cases before the body end in an error reply.
template <typename Body>
int X11Accessibility::WithText(void* self, const char* path, sd_bus_error* error, Body body)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(path);
    if (node == nullptr)
        return AtspiTextGone(error, path);
    AtspiTextCall call(bridge.TextOf(*node));
    if (call.provider == nullptr)
        return node->gone ? ObjectGone(error, path) : AtspiTextGone(error, path);
    const int result = body(bridge, *node, call);
    // Whichever step found the element gone, and whatever it would have
    // answered, the object is gone; other failures keep their answers.
    if (result == AtspiTextElementGone || (result < 0 && (call.reader.Gone() || node->gone))) {
        node->gone = true;
        // The body may have filled the error already, and sd-bus does not set one that is already
        // set; clearing it makes room for the gone error.
        sd_bus_error_free(error);
        return ObjectGone(error, path);
    }
    return result;
}

// Adds to WithText a successful read of the whole text. A given offset is refused if outside the
// text; with no offset, the body clamps or checks its own arguments. The text is passed as a local
// copy that can be changed, which the edit handlers use without touching the reader's kept one.
template <typename Body>
int X11Accessibility::WithWholeText(
    sd_bus_message* message, void* self, sd_bus_error* error, std::optional<std::int32_t> offset, Body body)
{
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility& bridge, Node& node, auto& call) {
        std::optional<std::u32string> text = call.reader.Text();
        if (!text)
            return AtspiTextUnread(error);
        if (offset && !AtspiTextInside(*offset, static_cast<std::int32_t>(text->size())))
            return AtspiTextOutside(error);
        return body(bridge, node, call, *text);
    });
}

int X11Accessibility::OnTextProperty(sd_bus*, const char* path, const char*, const char* property,
    sd_bus_message* reply, void* self, sd_bus_error* error)
{
    return WithText(self, path, error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        // One handler serves two properties, and any name other than CharacterCount is answered as
        // the caret. The value is appended to the reply sd-bus has prepared, not sent from here.
        if (std::strcmp(property, "CharacterCount") == 0) {
            const std::optional<std::u32string> text = call.reader.Text();
            if (!text)
                return AtspiTextUnread(error);
            return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(text->size()));
        }
        const std::optional<AtspiTextSpan> selection = call.reader.Selection();
        if (!selection)
            return AtspiTextUnread(error);
        return sd_bus_message_append(reply, "i", selection->end);
    });
}

int X11Accessibility::OnGetText(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    const int result = sd_bus_message_read(message, "ii", &start, &end);
    if (result < 0)
        return result;
    return WithWholeText(message, self, error, std::nullopt,
        [&](X11Accessibility&, Node&, AtspiTextCall&, const std::u32string& text) {
            // An end of -1 means the end of the text; both ends are clamped to it.
            const auto length = static_cast<std::int32_t>(text.size());
            // In "hello", 1 and -1 give "ello", while 4 and 2 give an empty string, since an end
            // before the start is not an error.
            if (end < 0 || end > length)
                end = length;
            start = std::clamp(start, 0, length);
            const std::string piece = start >= end ? std::string {}
                                                   : AtspiTextUtf8(std::u32string_view(text).substr(
                                                       static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
            return sd_bus_reply_method_return(message, "s", piece.c_str());
        });
}

int X11Accessibility::OnGetTextAround(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    std::uint32_t boundary = 0;
    const int result = sd_bus_message_read(message, "iu", &offset, &boundary);
    if (result < 0)
        return result;
    // Checked before the cast to the enum, because SpanAround treats any value it does not list as
    // a word boundary.
    if (boundary > AtspiTextBoundaryLineEnd)
        return sd_bus_error_set(error, AtspiTextInvalidArgs, "The boundary is not one of the known ones.");
    return WithWholeText(
        message, self, error, offset, [&](X11Accessibility&, Node&, AtspiTextCall& call, const std::u32string& text) {
            const auto length = static_cast<std::int32_t>(text.size());
            const auto kind = static_cast<AtspiTextBoundary>(boundary);
            // The span at the offset is needed for all three members, since the neighbours are
            // found from its edges. The start and end forms of a boundary give the same span.
            const std::optional<AtspiTextSpan> at = call.reader.SpanAround(offset, kind);
            if (!at)
                return AtspiTextUnread(error);
            const std::string_view member = sd_bus_message_get_member(message);
            std::optional<AtspiTextSpan> answer = at;
            // Steps one code point over the edge and asks again. In "Hi. Go" offset 5 lies in the
            // sentence 4 to 6; before it, offset 3 gives 0 to 4. After it there is nothing, so the
            // answer is the empty span at 6.
            if (member == "GetTextBeforeOffset")
                answer = at->start > 0 ? call.reader.SpanAround(at->start - 1, kind) : AtspiTextSpan { 0, 0 };
            else if (member == "GetTextAfterOffset")
                answer = at->end < length ? call.reader.SpanAround(at->end, kind) : AtspiTextSpan { length, length };
            if (!answer)
                return AtspiTextUnread(error);
            return AtspiTextReplySpan(message, text, *answer);
        });
}

int X11Accessibility::OnGetStringAtOffset(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    std::uint32_t granularity = 0;
    const int result = sd_bus_message_read(message, "iu", &offset, &granularity);
    if (result < 0)
        return result;
    if (granularity > AtspiTextGranularityParagraph)
        return sd_bus_error_set(error, AtspiTextInvalidArgs, "The granularity is not one of the known ones.");
    return WithWholeText(
        message, self, error, offset, [&](X11Accessibility&, Node&, AtspiTextCall& call, const std::u32string& text) {
            std::optional<AtspiTextSpan> span;
            switch (granularity) {
            case AtspiTextGranularityChar:
                span = call.reader.SpanAround(offset, AtspiTextBoundaryChar);
                break;
            case AtspiTextGranularityWord:
                // The word itself, without the spaces after it.
                span = call.reader.SpanAround(offset, AtspiTextBoundaryWordStart);
                // "one two" at offset 1 has the span 0 to 4, trimmed to 0 to 3. Where the span is
                // only spaces, say 3 to 5, trimming would empty it, so one character is kept and
                // the answer is 3 to 4.
                if (span)
                    span->end = std::max(AtspiTextTrimmedEnd(text, *span), std::min(span->end, span->start + 1));
                break;
            case AtspiTextGranularitySentence:
                span = AtspiTextSentenceAt(text, offset);
                break;
            case AtspiTextGranularityLine:
                span = call.reader.SpanAround(offset, AtspiTextBoundaryLineStart);
                break;
            default:
                span = AtspiTextParagraphAt(text, offset);
                break;
            }
            if (!span)
                return AtspiTextUnread(error);
            return AtspiTextReplySpan(message, text, *span);
        });
}

int X11Accessibility::OnGetCharacterAtOffset(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    const int result = sd_bus_message_read(message, "i", &offset);
    if (result < 0)
        return result;
    // No offset is handed over to be checked, because one outside the text is to be answered with
    // 0 and not with an error.
    return WithWholeText(message, self, error, std::nullopt,
        [&](X11Accessibility&, Node&, AtspiTextCall&, const std::u32string& text) {
            // No character beyond the text: 0, as the interface has it.
            const bool inside = offset >= 0 && static_cast<std::size_t>(offset) < text.size();
            return sd_bus_reply_method_return(
                message, "i", inside ? static_cast<std::int32_t>(text[static_cast<std::size_t>(offset)]) : 0);
        });
}

int X11Accessibility::OnGetCharacterExtents(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    std::uint32_t coordinates = 0;
    const int result = sd_bus_message_read(message, "iu", &offset, &coordinates);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node& node, AtspiTextCall& call) {
        const std::int32_t length = call.reader.Length();
        if (!AtspiTextInside(offset, length))
            return AtspiTextOutside(error);
        // The place after the last character is where the next would stand:
        // the last character's box moved past it.
        const bool end = offset == length && length > 0;
        // For the end position the last character is measured in place of the missing next one. A
        // box at 50 that is 8 wide then becomes a box at 58 with no width. If no range can be
        // made, the bounds are all zero.
        AtspiTextRange range = end ? call.reader.RangeOf(length - 1, length) : call.reader.RangeOf(offset, offset + 1);
        UiaRect bounds = AtspiTextUnion(call.reader.BoundsOf(range.get()));
        if (end) {
            bounds.left += bounds.width;
            bounds.width = 0;
        }
        return AtspiTextReplyExtents(message, node.window, bounds, coordinates);
    });
}

int X11Accessibility::OnGetRangeExtents(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::uint32_t coordinates = 0;
    const int result = sd_bus_message_read(message, "iiu", &start, &end, &coordinates);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node& node, AtspiTextCall& call) {
        const std::int32_t length = call.reader.Length();
        // Offsets outside the text are pulled in, not refused. Start is clamped first since it is
        // the lower limit for end, so a reversed pair becomes an empty range at start.
        start = std::clamp(start, 0, length);
        end = std::clamp(end, start, length);
        AtspiTextRange range = call.reader.RangeOf(start, end);
        return AtspiTextReplyExtents(message, node.window, AtspiTextUnion(call.reader.BoundsOf(range.get())), coordinates);
    });
}

int X11Accessibility::OnGetOffsetAtPoint(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t coordinates = 0;
    const int result = sd_bus_message_read(message, "iiu", &x, &y, &coordinates);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node& node, AtspiTextCall& call) {
        UiaPoint point { static_cast<double>(x), static_cast<double>(y) };
        if (coordinates != AtspiTextCoordinatesScreen) {
            RECT frame {};
            // The reverse of what AtspiTextReplyExtents does: the window's corner is added,
            // because RangeFromPoint takes screen coordinates.
            if (GetWindowRect(node.window, &frame)) {
                point.x += frame.left;
                point.y += frame.top;
            }
        }
        ITextRangeProvider* found = nullptr;
        std::int32_t offset = -1;
        // The provider is called directly, but its result still goes through the reader's Failed
        // so that a vanished element is noticed. A point where no range is found leaves -1 as the
        // answer.
        if (!call.reader.Failed(call.provider->RangeFromPoint(point, &found)) && found != nullptr) {
            offset = call.reader.OffsetOf(found, TextPatternRangeEndpoint_Start).value_or(-1);
            found->Release();
        }
        if (offset < 0 && call.reader.Gone())
            return AtspiTextElementGone;
        return sd_bus_reply_method_return(message, "i", offset);
    });
}

int X11Accessibility::OnSetCaretOffset(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    const int result = sd_bus_message_read(message, "i", &offset);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        if (!AtspiTextInside(offset, call.reader.Length()))
            return AtspiTextOutside(error);
        // Selecting an empty range places the caret. An offset inside a cluster puts it at the
        // stop before that cluster.
        AtspiTextRange range = call.reader.RangeAt(offset);
        return AtspiTextReplyDone(message, call.reader, range && !call.reader.Failed(range->Select()));
    });
}

int X11Accessibility::OnGetNSelections(sd_bus_message* message, void* self, sd_bus_error* error)
{
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        const std::optional<AtspiTextSpan> selection = call.reader.Selection();
        // A caret alone comes back as an empty range and does not count as a selection, so the
        // answer is 0 or 1.
        return sd_bus_reply_method_return(message, "i", selection && selection->end > selection->start ? 1 : 0);
    });
}

int X11Accessibility::OnGetTextSelection(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t index = 0;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        const std::optional<AtspiTextSpan> selection = call.reader.Selection();
        // Any index but the first, and a bare caret, are answered with 0 and 0.
        if (index != 0 || !selection || selection->end <= selection->start)
            return sd_bus_reply_method_return(message, "ii", 0, 0);
        return sd_bus_reply_method_return(message, "ii", selection->start, selection->end);
    });
}

int X11Accessibility::OnSetTextSelection(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t index = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    // AddSelection carries no index, so its message is read with a shorter signature and index
    // keeps its 0, which passes the test on the index below.
    const bool adding = std::strcmp(sd_bus_message_get_member(message), "AddSelection") == 0;
    const int result
        = adding ? sd_bus_message_read(message, "ii", &start, &end) : sd_bus_message_read(message, "iii", &index, &start, &end);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        const std::int32_t length = call.reader.Length();
        if (!AtspiTextInside(start, length) || !AtspiTextInside(end, length))
            return AtspiTextOutside(error);
        // One selection only: adding while one is there, or setting another
        // than the first, is refused.
        if (index != 0)
            return sd_bus_reply_method_return(message, "b", 0);
        if (adding) {
            const std::optional<AtspiTextSpan> selection = call.reader.Selection();
            // An unreadable selection is refused like an existing one: adding would replace it
            // unseen.
            if (!selection || selection->end > selection->start)
                return sd_bus_reply_method_return(message, "b", 0);
        }
        // A client may give the ends in either order; 7 and 3 select the same text as 3 and 7.
        AtspiTextRange range = call.reader.RangeOf(std::min(start, end), std::max(start, end));
        return AtspiTextReplyDone(message, call.reader, range && !call.reader.Failed(range->Select()));
    });
}

int X11Accessibility::OnRemoveTextSelection(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t index = 0;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        const std::optional<AtspiTextSpan> selection = call.reader.Selection();
        if (index != 0 || !selection || selection->end <= selection->start)
            return sd_bus_reply_method_return(message, "b", 0);
        // The selection goes; the caret stays where it was.
        AtspiTextRange range = call.reader.RangeAt(selection->end);
        return AtspiTextReplyDone(message, call.reader, range && !call.reader.Failed(range->Select()));
    });
}

int X11Accessibility::OnGetTextAttributes(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t offset = 0;
    const bool run = std::strcmp(sd_bus_message_get_member(message), "GetAttributeRun") == 0;
    // sd-bus writes a D-Bus boolean into an int; a bool here would be too small for what is
    // stored.
    int includeDefaults = 0;
    const int result = run ? sd_bus_message_read(message, "ib", &offset, &includeDefaults)
                           : sd_bus_message_read(message, "i", &offset);
    if (result < 0)
        return result;
    return WithText(self, sd_bus_message_get_path(message), error, [&](X11Accessibility&, Node&, AtspiTextCall& call) {
        // Plain text: one run over all of it, with no attributes of its own.
        return AtspiTextEmptyAttributes(message, true, call.reader.Length());
    });
}

// Needs neither a node nor its text, since the answer is the same for each object.
int X11Accessibility::OnGetDefaultTextAttributes(sd_bus_message* message, void*, sd_bus_error*)
{
    return AtspiTextEmptyAttributes(message, false, 0);
}

int X11Accessibility::OnGetTextAttributeValue(sd_bus_message* message, void*, sd_bus_error*)
{
    std::int32_t offset = 0;
    const char* name = nullptr;
    const int result = sd_bus_message_read(message, "is", &offset, &name);
    if (result < 0)
        return result;
    // No run has attributes of its own, so the answer does not depend on the offset or the name.
    return sd_bus_reply_method_return(message, "s", "");
}

const sd_bus_vtable* X11Accessibility::TextTable()
{
    // Static because sd-bus goes on using the array after registration. Several members share a
    // handler that looks at the member's name, and the signatures here must match what that
    // handler reads and replies, such as "ii" for AddSelection against "iii" for SetSelection.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("CharacterCount", "i", &OnTextProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("CaretOffset", "i", &OnTextProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", &OnGetStringAtOffset, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetText", "ii", "s", &OnGetText, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SetCaretOffset", "i", "b", &OnSetCaretOffset, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", &OnGetTextAround, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", &OnGetTextAround, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", &OnGetTextAround, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", &OnGetCharacterAtOffset, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetAttributeValue", "is", "s", &OnGetTextAttributeValue, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", &OnGetTextAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", &OnGetDefaultTextAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCharacterExtents", "iu", "iiii", &OnGetCharacterExtents, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetOffsetAtPoint", "iiu", "i", &OnGetOffsetAtPoint, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetNSelections", "", "i", &OnGetNSelections, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetSelection", "i", "ii", &OnGetTextSelection, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("AddSelection", "ii", "b", &OnSetTextSelection, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("RemoveSelection", "i", "b", &OnRemoveTextSelection, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SetSelection", "iii", "b", &OnSetTextSelection, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetRangeExtents", "iiu", "iiii", &OnGetRangeExtents, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", &OnGetTextAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", &OnGetDefaultTextAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.EditableText -------------------------------------------

namespace {

int AtspiTextTooLong(sd_bus_error* error)
{
    return sd_bus_error_set(error, AtspiTextInvalidArgs, "The text is longer than an edit may make it.");
}

// The text a client hands in, up to the byte length it gives; nothing when it
// is longer than an edit may bring, found without reading past that.
std::optional<std::string_view> AtspiTextGiven(const char* text, std::int32_t length)
{
    // Looks one byte past the limit, so an oversized text measures 65537 and is told from one of
    // exactly 65536. The client's length can only shorten: "hello" with 3 gives "hel", with 100
    // all five bytes, and a negative length means no limit of its own.
    std::size_t size = strnlen(text, AtspiTextMostEdited + 1);
    if (length >= 0)
        size = std::min(size, static_cast<std::size_t>(length));
    if (size > AtspiTextMostEdited)
        return std::nullopt;
    return std::string_view(text, size);
}

// Gives a node's value a new text, letting go of the value, and answers
// whether it took it: edits reach the control as a value it is given, as a
// client's typing would leave it. A text the control turns away as beyond
// what it takes (its MaxLength) is the client's error.
int AtspiTextReplySetValue(
    sd_bus_message* message, sd_bus_error* error, IValueProvider* value, const std::u16string& text)
{
    // Takes over the caller's reference, which is released once the call is made. A null value,
    // from a control that cannot be edited, ends as a plain false.
    const HRESULT result = value == nullptr ? E_FAIL : value->SetValue(text.c_str());
    if (value != nullptr)
        value->Release();
    // Nothing has been sent at this point, so the caller can still turn the sentinel into the
    // error for a vanished object.
    if (result == UIA_E_ELEMENTNOTAVAILABLE)
        return AtspiTextElementGone;
    if (result == E_INVALIDARG)
        return sd_bus_error_set(error, AtspiTextInvalidArgs, "The control does not take that text.");
    return sd_bus_reply_method_return(message, "b", SUCCEEDED(result) ? 1 : 0);
}

} // namespace

int X11Accessibility::OnSetTextContents(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const char* text = nullptr;
    const int result = sd_bus_message_read(message, "s", &text);
    if (result < 0)
        return result;
    // A length of -1 takes the whole string. The view points into the message, which owns the
    // bytes while it is handled.
    const std::optional<std::string_view> given = AtspiTextGiven(text, -1);
    if (!given)
        return AtspiTextTooLong(error);
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    if (node == nullptr)
        return AtspiTextGone(error, path);
    IValueProvider* value = bridge.EditableValueOf(*node);
    // Does not go through WithText, as the old text is not needed, so the sentinel is dealt with
    // here. A null value alone means the control cannot be edited; together with the gone flag it
    // means the node vanished.
    const int answered = value == nullptr && node->gone
        ? AtspiTextElementGone
        : AtspiTextReplySetValue(message, error, value, AtspiTextUtf16(*given));
    if (answered != AtspiTextElementGone)
        return answered;
    node->gone = true;
    return ObjectGone(error, path);
}

int X11Accessibility::OnInsertText(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t position = 0;
    const char* inserted = nullptr;
    std::int32_t length = 0;
    const int result = sd_bus_message_read(message, "isi", &position, &inserted, &length);
    if (result < 0)
        return result;
    // The length counts bytes of the text given; the text ends at its end
    // whatever a client claims.
    const std::optional<std::string_view> given = AtspiTextGiven(inserted, length);
    if (!given)
        return AtspiTextTooLong(error);
    return WithWholeText(
        message, self, error, position, [&](X11Accessibility& bridge, Node& node, AtspiTextCall&, std::u32string& text) {
            // Converted to code points before inserting, because position counts those and not
            // bytes: a two-byte letter moves the text after it by one.
            const std::u16string units = AtspiTextUtf16(*given);
            const std::u32string points = AtspiTextCodePoints(units.data(), units.size());
            // The limit holds for the resulting text, since the whole of it is handed to the
            // control. The position was checked by WithWholeText, so the insert below stays in
            // range.
            if (text.size() + points.size() > AtspiTextMostEdited)
                return AtspiTextTooLong(error);
            text.insert(static_cast<std::size_t>(position), points);
            IValueProvider* value = bridge.EditableValueOf(node);
            if (value == nullptr && node.gone)
                return AtspiTextElementGone;
            return AtspiTextReplySetValue(message, error, value, AtspiTextUnits(text));
        });
}

int X11Accessibility::OnDeleteText(sd_bus_message* message, void* self, sd_bus_error* error)
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    const int result = sd_bus_message_read(message, "ii", &start, &end);
    if (result < 0)
        return result;
    return WithWholeText(message, self, error, std::nullopt,
        [&](X11Accessibility& bridge, Node& node, AtspiTextCall&, std::u32string& text) {
            const auto length = static_cast<std::int32_t>(text.size());
            // As in OnGetText, a negative end means the end of the text. In "hello", 1 and 3
            // remove two characters and leave "hlo".
            if (end < 0 || end > length)
                end = length;
            start = std::clamp(start, 0, length);
            if (start >= end)
                return sd_bus_reply_method_return(message, "b", 0);
            // What remains is measured, not what was there. From a text of 70000, removing 5000
            // leaves 65000 and is allowed, while removing 1000 leaves 69000 and is refused.
            if (text.size() - static_cast<std::size_t>(end - start) > AtspiTextMostEdited)
                return AtspiTextTooLong(error);
            text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
            IValueProvider* value = bridge.EditableValueOf(node);
            if (value == nullptr && node.gone)
                return AtspiTextElementGone;
            return AtspiTextReplySetValue(message, error, value, AtspiTextUnits(text));
        });
}

int X11Accessibility::OnCopyText(sd_bus_message* message, void*, sd_bus_error*)
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    const int result = sd_bus_message_read(message, "ii", &start, &end);
    if (result < 0)
        return result;
    // The clipboard is the program's to fill: nothing is copied for a client.
    return sd_bus_reply_method_return(message, "");
}

int X11Accessibility::OnRefuseTextEdit(sd_bus_message* message, void*, sd_bus_error*)
{
    // Cutting and pasting go through the clipboard, which a client does not
    // reach through the text pattern: refused, not pretended.
    return sd_bus_reply_method_return(message, "b", 0);
}

const sd_bus_vtable* X11Accessibility::EditableTextTable()
{
    // Cut and paste share the handler that answers false. They stay in the table so that a client
    // gets that answer and not an unknown-method error.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("SetTextContents", "s", "b", &OnSetTextContents, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("InsertText", "isi", "b", &OnInsertText, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CopyText", "ii", "", &OnCopyText, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CutText", "ii", "b", &OnRefuseTextEdit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("DeleteText", "ii", "b", &OnDeleteText, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("PasteText", "i", "b", &OnRefuseTextEdit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

int X11Accessibility::FindText(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error* error)
{
    // The text interface is offered only where the node has a text pattern when the lookup is
    // made.
    return FindBy(self, found, error, [path](X11Accessibility& bridge) {
        return bridge.HasPattern<ITextProvider>(path, UIA_TextPatternId, IID_ITextProvider);
    });
}

int X11Accessibility::FindEditableText(
    sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error* error)
{
    // Asks for two things: a text pattern, which InsertText and DeleteText read from, and a
    // writable value, through which the edits are made. Both references are released at once,
    // because only their presence matters here and the handlers fetch their own.
    return FindBy(self, found, error, [path](X11Accessibility& bridge) {
        Node* node = bridge.NodeOf(path);
        ITextProvider* text = node == nullptr ? nullptr : bridge.TextOf(*node);
        if (text == nullptr)
            return false;
        text->Release();
        IValueProvider* value = bridge.EditableValueOf(*node);
        if (value == nullptr)
            return false;
        value->Release();
        return true;
    });
}

} // namespace Win32Compat::Internal
