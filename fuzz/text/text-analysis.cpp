// Text from files, the clipboard and the input method is analysed before it
// is laid out or edited. Any bytes must either be refused with the designed
// message or give an analysis whose boundaries, paragraphs, runs and offset
// conversions hold together. The first byte picks the direction and a language.

#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/TextOffset.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/text/Utf8View.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Failure aborts instead of throwing, so no catch block in this harness can swallow a failed
// check.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Continuation bytes have the form 10xxxxxx: in C3 A9 offset 0 is a start, but offset 1 is not, as
// A9 & C0 is 80. The size test comes first, so the end of the text counts as a start and is never
// read.
bool IsCodePointStart(std::string_view text, std::uint64_t offset)
{
    return offset >= text.size() || (static_cast<std::uint8_t>(text[offset]) & 0xC0) != 0x80;
}

void CheckBoundaries(const Tovalin::UnicodeTextAnalysis& analysis)
{
    const std::string& text = analysis.GetText();
    const std::uint64_t length = text.size();
    Require(analysis.IsCaretStop(0) && analysis.IsCaretStop(length) && !analysis.IsCaretStop(length + 1));
    Require(analysis.IsWordBoundary(0) && analysis.IsWordBoundary(length));
    Require(analysis.GetLineBreak(length) == Tovalin::UnicodeLineBreak::Mandatory);
    Require(analysis.GetLineBreak(length + 1) == Tovalin::UnicodeLineBreak::None);
    // In empty text offset 0 is also the end, which was just required to be Mandatory, so None is
    // demanded only when there is text.
    Require(length == 0 || analysis.GetLineBreak(0) == Tovalin::UnicodeLineBreak::None);
    for (std::uint64_t offset = 0; offset <= length; ++offset) {
        if (analysis.IsCaretStop(offset) || analysis.IsWordBoundary(offset)
            || analysis.GetLineBreak(offset) != Tovalin::UnicodeLineBreak::None)
            Require(IsCodePointStart(text, offset));
        const std::uint64_t next = analysis.NextCaretStop(offset);
        // A step must move strictly forward except at the end, so a loop over caret stops
        // finishes.
        Require(next <= length && (next > offset || offset == length) && analysis.IsCaretStop(next));
        const std::uint64_t previous = analysis.PreviousCaretStop(offset);
        Require(previous <= offset && (previous < offset || offset == 0) && analysis.IsCaretStop(previous));
        const std::uint64_t word = analysis.NextWordBoundary(offset);
        Require(word <= length && analysis.IsWordBoundary(word));
    }
}

void CheckParagraphsAndRuns(const Tovalin::UnicodeTextAnalysis& analysis)
{
    const std::uint64_t length = analysis.Length();
    std::uint64_t covered = 0;
    for (const Tovalin::UnicodeParagraph& paragraph : analysis.GetParagraphs()) {
        Require(paragraph.offset == covered && paragraph.length > 0);
        // The separator counts towards the paragraph's own length. Three bytes is enough for
        // U+2029 in UTF-8; CR LF takes two.
        Require(paragraph.separatorLength <= paragraph.length && paragraph.separatorLength <= 3);
        std::uint64_t runBytes = 0;
        for (const Tovalin::UnicodeBidiRun& run : analysis.GetLineRuns(paragraph.offset, paragraph.length)) {
            // Bidi runs may come in visual order, so only containment and the byte total are
            // checked, while script runs below must follow one another in text order.
            Require(run.offset >= paragraph.offset && run.offset + run.length <= paragraph.offset + paragraph.length);
            runBytes += run.length;
        }
        Require(runBytes == paragraph.length);
        covered += paragraph.length;
    }
    // Since each paragraph must have a length above zero, empty text passes only with no
    // paragraphs.
    Require(covered == length);
    covered = 0;
    for (const Tovalin::UnicodeScriptRun& run : analysis.GetScriptRuns()) {
        Require(run.offset == covered && run.length > 0);
        covered += run.length;
    }
    Require(covered == length);
    if (length > 0)
        Require(analysis.GetRangeSignature(0, length) == analysis.GetRangeSignature(0, length));
}

void CheckOffsets(std::string_view text)
{
    using Tovalin::TextOffset;
    using Tovalin::TextOffsetUnit;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        if (!IsCodePointStart(text, offset))
            continue;
        const auto value = static_cast<std::int32_t>(offset);
        for (const TextOffsetUnit unit : { TextOffsetUnit::Utf16CodeUnits, TextOffsetUnit::CodePoints }) {
            const TextOffset converted = Tovalin::ConvertTextOffset(text, TextOffset { value, TextOffsetUnit::Utf8Bytes }, unit);
            // A four-byte code point ending at byte 4 becomes offset 2 in UTF-16 units or 1 in
            // code points, and each must convert back to 4.
            Require(Tovalin::ConvertTextOffset(text, converted, TextOffsetUnit::Utf8Bytes).value == value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector needs one byte. The upper limit bounds the per-offset loops and keeps offsets
    // within int32_t for CheckOffsets.
    if (size == 0 || size > 4096)
        return 0;
    // The selector's three-bit index reaches 0 to 7, so this table must keep eight entries.
    const char* languages[] = { "", "en", "ja", "th", "zh-Hant", "ar-EG", "x-bad--tag", "de" };
    const std::uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    Require(Tovalin::Utf8View::EqualsIgnoreCase(text, text));
    // Stripping runs before validation so that it also meets ill-formed bytes; its result is
    // checked only for valid text.
    std::string stripped(text);
    Tovalin::StripLineBreaks(stripped);
    // IsValidTextValue and the constructor must agree: text refused here has to make the
    // constructor throw, or the abort is reached.
    if (!Tovalin::IsValidTextValue(text)) {
        try {
            Tovalin::UnicodeTextAnalysis analysis(text, 0, {});
            std::abort();
        } catch (const std::invalid_argument& error) {
            Require(std::strcmp(error.what(), "Unicode text analysis requires well-formed UTF-8 input.") == 0);
        }
        return 0;
    }
    Require(Tovalin::IsWellFormedUtf8(stripped));
    // Selector 0x0B passes 1 as the direction and picks index 5, "ar-EG"; the top four bits are
    // ignored.
    const Tovalin::UnicodeTextAnalysis analysis(text, selector & 1, languages[(selector >> 1) & 7]);
    CheckBoundaries(analysis);
    CheckParagraphsAndRuns(analysis);
    CheckOffsets(text);
    return 0;
}
