/*
 * Turns a UTF-8 text into one record of byte-indexed facts for line layout: grapheme, word and
 * line boundaries, bidi classes and levels, paragraphs and script runs. A constructor checks the
 * text, converts it to UTF-16 for ICU, runs the boundary, bidi and script passes and maps their
 * results back to bytes. The handle shares that record through a pointer, and the queries only
 * read it. Edit analyses again just the stretch between the hard breaks around a change, splices
 * the result in, and copies the record first when another handle shares it. Script runs can cross
 * paragraphs, so they are rescanned separately from saved checkpoints.
 */
#include "tovalin/text/UnicodeTextAnalysis.h"

#include "tovalin/text/GapArrays.h"
#include "tovalin/text/Utf8View.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace Tovalin {
namespace {

constexpr const char* AnalysisMalformedInputMessage = "Unicode text analysis requires well-formed UTF-8 input.";
constexpr const char* AnalysisTooLongMessage = "Unicode text analysis input exceeds the supported length.";
constexpr const char* AnalysisBidiCreateMessage = "Unable to create Unicode bidi analysis.";
constexpr const char* AnalysisParagraphMessage = "Unable to resolve Unicode bidi paragraph.";
constexpr const char* AnalysisCrossingParagraphMessage = "A bidi line must be contained by one paragraph.";
constexpr const char* AnalysisEditRangeMessage = "The edited range lies outside the analysed text.";

// Packs four letters with the first in the top byte, the form ISO 15924 tags take in HarfBuzz:
// "Latn" becomes 0x4C61746E. The array parameter accepts only four-letter literals, and the step
// through uint8_t keeps a negative char from spreading its sign over the upper bytes.
constexpr std::uint32_t AnalysisTag(const char (&name)[5]) noexcept
{
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// Scripts newer than the OpenType tag tables keep their own code.
constexpr std::uint32_t AnalysisFixedScriptTags[] = {
    AnalysisTag("Gonm"), AnalysisTag("Nshu"), AnalysisTag("Soyo"), AnalysisTag("Zanb"), AnalysisTag("Dogr"),
    AnalysisTag("Gong"), AnalysisTag("Maka"), AnalysisTag("Medf"), AnalysisTag("Rohg"), AnalysisTag("Sogd"),
    AnalysisTag("Sogo"), AnalysisTag("Elym"), AnalysisTag("Hmnp"), AnalysisTag("Nand"), AnalysisTag("Wcho"),
    AnalysisTag("Chrs"), AnalysisTag("Diak"), AnalysisTag("Kits"), AnalysisTag("Yezi"), AnalysisTag("Cpmn"),
    AnalysisTag("Ougr"), AnalysisTag("Tnsa"), AnalysisTag("Toto"), AnalysisTag("Vith"), AnalysisTag("Kawi"),
    AnalysisTag("Nagm"), AnalysisTag("Gara"), AnalysisTag("Gukh"), AnalysisTag("Krai"), AnalysisTag("Onao"),
    AnalysisTag("Sunu"), AnalysisTag("Todr"), AnalysisTag("Tutg"),
};

// Multiplier of the hash in GetRangeSignature; another value would change the signatures it
// returns.
constexpr std::uint64_t AnalysisFnvPrime = 0x100000001b3ull;
// Openers beyond this depth are not pushed, which bounds the bracket stack that every script
// checkpoint copies.
constexpr std::size_t AnalysisBracketDepth = 64;

// The room left is tested before adding, since an unsigned sum would wrap to a small number: with
// a at the maximum and b at 1, the result stays at the maximum.
std::uint64_t AnalysisSaturatingAdd(std::uint64_t a, std::uint64_t b) noexcept
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The test for zero guards the division; a zero factor goes straight to the plain product.
std::uint64_t AnalysisSaturatingMultiply(std::uint64_t a, std::uint64_t b) noexcept
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// Converts a BCP 47 tag to ICU's locale form, such as "en-US" to "en_US". An empty or
// unconvertible tag gives an empty name instead of an error, so a bad language does not stop the
// analysis.
std::string AnalysisIcuLocale(std::string_view language)
{
    if (language.empty())
        return {};
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // ICU wants a terminated string, which a string_view does not promise.
    const std::string tag(language);
    uloc_forLanguageTag(tag.c_str(), buffer, sizeof buffer, nullptr, &status);
    // ICU reports a result that fills the buffer without a terminator as a warning, and U_SUCCESS
    // accepts warnings. Building a string from such a buffer would read past its end, so it is
    // refused here.
    return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING ? std::string(buffer) : std::string();
}

// Lets a unique_ptr close the bidi object on every way out of ResolveBidi, including its throws.
struct AnalysisBidiCloser {
    void operator()(UBiDi* bidi) const noexcept { ubidi_close(bidi); }
};
struct AnalysisBreakCloser {
    void operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }
};

// The text as ICU's UTF-16, with the byte offset of every unit boundary.
struct AnalysisUtf16 {
    // At most one unit per input byte: one to three bytes give one unit, four bytes give two.
    std::u16string units;
    // One entry more than units; the last is the text's byte length, so a boundary at the end can
    // be looked up too. Both halves of a surrogate pair point at the character's first byte: "a"
    // followed by U+1F600 gives 0, 1, 1, 5.
    std::vector<std::uint32_t> byteOfUnit;

    // Needs well-formed text of at most INT32_MAX bytes, which the analysis constructor checks
    // before it builds one; the 32-bit offsets and Size() depend on that limit.
    explicit AnalysisUtf16(std::string_view text)
    {
        // The byte count is an upper bound for the units, so neither array grows during the loop.
        units.reserve(text.size());
        byteOfUnit.reserve(text.size() + 1);
        const Utf8View view(text);
        for (std::size_t position = 0; position < text.size();) {
            std::size_t count = 0;
            const std::uint32_t c = view.DecodeAt(position, count);
            if (c > 0xFFFF) {
                // The value less 0x10000 has twenty bits, ten for each half. U+1F600 leaves
                // 0xF600: the upper ten bits are 0x3D, giving 0xD83D, and the lower ten are 0x200,
                // giving 0xDE00.
                units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                byteOfUnit.push_back(static_cast<std::uint32_t>(position));
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
            byteOfUnit.push_back(static_cast<std::uint32_t>(position));
            position += count;
        }
        byteOfUnit.push_back(static_cast<std::uint32_t>(text.size()));
    }

    const UChar* Data() const noexcept { return reinterpret_cast<const UChar*>(units.data()); }
    std::int32_t Size() const noexcept { return static_cast<std::int32_t>(units.size()); }
};

// Runs an ICU break iterator over the text and reports each boundary's byte
// offset with its rule status; false when ICU cannot make the iterator.
template <typename Visit>
bool ForEachIcuBoundary(UBreakIteratorType type, const std::string& locale, const AnalysisUtf16& utf16, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the UTF-16 units in place, so utf16 has to outlive it.
    std::unique_ptr<UBreakIterator, AnalysisBreakCloser> iterator(
        ubrk_open(type, locale.c_str(), utf16.Data(), utf16.Size(), &status));
    if (U_FAILURE(status) || !iterator)
        return false;
    // A new iterator stands at the start and ubrk_next moves before it reports, so offset 0 is not
    // visited. Callers that need a boundary there set it themselves; the end of the text is
    // visited.
    for (std::int32_t unit = ubrk_next(iterator.get()); unit != UBRK_DONE; unit = ubrk_next(iterator.get()))
        visit(utf16.byteOfUnit[static_cast<std::size_t>(unit)], ubrk_getRuleStatus(iterator.get()));
    return true;
}

// Common and Inherited characters take their script from their surroundings. The invalid code
// counts as well, so that a record whose first script was never found is treated as unresolved in
// SpliceScripts.
bool IsUnresolvedScript(UScriptCode script) noexcept
{
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_INVALID_CODE;
}

// Returns 0 when ICU has no four-letter name; the length test also keeps the four reads below
// inside the string.
std::uint32_t IsoTagOf(UScriptCode script) noexcept
{
    const char* name = uscript_getShortName(script);
    if (name == nullptr || std::char_traits<char>::length(name) != 4)
        return 0;
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// The run's tag goes through the script's OpenType tag and back, as the
// shaper will see it (Hiragana shapes as Kana, the Indic v2 tags as their scripts).
std::uint32_t ScriptTagOf(UScriptCode script) noexcept
{
    switch (script) {
    case USCRIPT_INHERITED:
        return AnalysisTag("Zinh");
    case USCRIPT_COMMON:
        return AnalysisTag("Zyyy");
    case USCRIPT_UNKNOWN:
        return AnalysisTag("Zzzz");
    default:
        break;
    }
    const std::uint32_t iso = IsoTagOf(script);
    if (iso == 0)
        return 0;
    // These codes come back unchanged, without the trip through HarfBuzz's tag tables below.
    if (std::find(std::begin(AnalysisFixedScriptTags), std::end(AnalysisFixedScriptTags), iso)
        != std::end(AnalysisFixedScriptTags))
        return iso;
    const hb_script_t hbScript = hb_script_from_iso15924_tag(iso);
    hb_tag_t tags[1] = {};
    // On input the room in tags, on output the number written. With one slot only the first tag
    // HarfBuzz offers for the script is used.
    unsigned int count = 1;
    hb_ot_tags_from_script_and_language(hbScript, HB_LANGUAGE_INVALID, &count, tags, nullptr, nullptr);
    if (count == 0)
        return 0;
    const hb_script_t back = hb_ot_tag_to_script(tags[0]);
    // An OpenType tag that leads back to no script gives 0, as does a script without an ISO name.
    if (back == HB_SCRIPT_INVALID)
        return 0;
    return hb_script_to_iso15924_tag(back);
}

// ASCII that is no bracket.
bool AnalysisIsPlainAscii(unsigned char c) noexcept
{
    return c < 0x80 && c != '(' && c != ')' && c != '[' && c != ']' && c != '{' && c != '}';
}

// Eight bytes at once: none has its high bit set or is a bracket.
bool AnalysisEightPlainAscii(const char* bytes) noexcept
{
    // Multiplying this by a byte value repeats the value in all eight bytes.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::uint64_t word;
    // memcpy reads from any alignment. Byte order does not matter, because the tests below treat
    // the eight bytes alike.
    std::memcpy(&word, bytes, sizeof word);
    if ((word & highs) != 0)
        return false;
    // Brackets pair up under a mask: ( and ) differ in bit 0, [ and { (and
    // ] and }) in bit 5. A masked byte equal to the pair's becomes zero,
    // which the borrow marks.
    const auto anyByteIs = [&](std::uint64_t mask, unsigned char value) {
        // For ')' , 0x29, the mask 0xFE leaves 0x28, and the XOR with '(' gives 0. Subtracting one
        // then borrows and sets the high bit, while ~x keeps bytes whose own high bit was set from
        // counting. The result is nonzero exactly when some byte of x is zero.
        const std::uint64_t x = (word & (ones * mask)) ^ (ones * value);
        return ((x - ones) & ~x & highs) != 0;
    };
    // Each mask drops one bit, so each test matches exactly two characters: 0x28 and 0x29, 0x5B
    // and 0x7B, 0x5D and 0x7D. No other ASCII character makes the fast path stop.
    return !anyByteIs(0xFE, '(') && !anyByteIs(0xDF, '[') && !anyByteIs(0xDF, ']');
}

// ASCII is answered without asking ICU for the property, which matters because ScanScripts calls
// this for each unresolved character it examines.
std::int32_t AnalysisBracketTypeOf(UChar32 c) noexcept
{
    switch (c) {
    case '(': case '[': case '{': return U_BPT_OPEN;
    case ')': case ']': case '}': return U_BPT_CLOSE;
    default: return c < 0x80 ? U_BPT_NONE : u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    }
}

// ScanScripts calls this for openers and stores the closing character, so a closer can later be
// compared directly. ICU returns a character without a partner unchanged.
UChar32 AnalysisPairedBracketOf(UChar32 c) noexcept
{
    switch (c) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    default: return u_getBidiPairedBracket(c);
    }
}

// Class B of the bidi algorithm; besides line feed and carriage return it holds U+2029 and some of
// the information separators.
bool IsParagraphSeparatorClass(std::uint8_t bidiClass) noexcept
{
    return bidiClass == U_BLOCK_SEPARATOR;
}

// Characters that L1 folds into a trailing run of white space: white space,
// isolate controls and the characters X9 removes.
bool IsLineTrailingClass(std::uint8_t bidiClass) noexcept
{
    switch (bidiClass) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
    case U_BOUNDARY_NEUTRAL:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
        return true;
    default:
        return false;
    }
}

// Step of the memcmp passes below. The byte loops after them then find the exact place within one
// such block.
constexpr std::size_t AnalysisCompareBlock = 4096;

// Whole blocks are skipped while they are equal; the byte loop then runs through the first block
// that differs, or through the tail shorter than a block.
std::size_t AnalysisCommonPrefix(std::string_view a, std::string_view b) noexcept
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (shorter - n >= AnalysisCompareBlock && std::memcmp(a.data() + n, b.data() + n, AnalysisCompareBlock) == 0)
        n += AnalysisCompareBlock;
    while (n < shorter && a[n] == b[n])
        ++n;
    return n;
}

// The caller passes the shorter length less the common prefix as limit, so prefix and suffix
// cannot overlap. From "aaa" to "aa" the prefix is 2 and the limit 0, which leaves one byte
// removed at offset 2.
std::size_t AnalysisCommonSuffix(std::string_view a, std::string_view b, std::size_t limit) noexcept
{
    std::size_t n = 0;
    while (limit - n >= AnalysisCompareBlock
        && std::memcmp(a.data() + a.size() - n - AnalysisCompareBlock, b.data() + b.size() - n - AnalysisCompareBlock,
               AnalysisCompareBlock)
            == 0)
        n += AnalysisCompareBlock;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

// A line feed or carriage return ends a paragraph for every rule here:
// graphemes, words and line breaks start afresh after it. Other paragraph
// separators (the information separators) do not end a line.
bool AnalysisEndsAtHardBreak(std::string_view text, std::size_t end) noexcept
{
    // Both ends of the text count as hard breaks, and 0 is tested first so that end - 1 cannot
    // wrap.
    return end == 0 || end == text.size() || text[end - 1] == '\n' || text[end - 1] == '\r';
}

} // namespace

// The record that handles share. Offsets are bytes of text: the boundary arrays have an entry per
// offset, the class and level arrays one per byte, and scriptCodes runs parallel to scriptRuns.
// Edit writes to it only when a single handle holds it.
struct UnicodeTextAnalysis::Impl {
    std::string text;
    std::string language;
    // What every paragraph was given: 1 right-to-left, else 0.
    std::uint8_t baseLevel = 0;
    // An entry per offset, L + 1 of them; each array keeps a gap at the last
    // edit, so typing at one place moves nothing after it.
    Internal::GapBitArray caretStops { 1 };
    // Same layout as caretStops: a set bit at an offset marks a boundary there.
    Internal::GapBitArray wordBoundaries { 1 };
    // Two bits per offset hold a UnicodeLineBreak value; use SetLineBreak and LineBreakAt for the
    // casts.
    Internal::GapBitArray lineBreaks { 2 };
    // The bidi class of every byte's code point (the bidi algorithm's input); empty for the empty text.
    Internal::GapByteArray bidiClasses;
    // Ascending, touching and non-empty, with a paragraph's length including its separator.
    // ParagraphAt and the widening in Edit rely on this.
    std::vector<UnicodeParagraph> paragraphs;
    // The resolved level of every byte inside a paragraph.
    Internal::GapByteArray levels;
    // Ascending and touching, and neighbours have different script codes. Two neighbours may still
    // carry the same scriptTag, since distinct scripts can map to one tag.
    std::vector<UnicodeScriptRun> scriptRuns;

    // What the script scan carries from one character to the next.
    struct ScriptState {
        // The last real script seen, which unresolved characters take over; invalid until one
        // turns up.
        UScriptCode current = USCRIPT_INVALID_CODE;
        // The script the character before was given; NoScript before the first.
        std::int32_t last = NoScript;
        // Decides between Common and Inherited when the text has no real script at all.
        bool sawCommon = false;
        // The closing character awaited and the script that was current at its opener, innermost
        // last.
        std::vector<std::pair<std::uint32_t, UScriptCode>> openBrackets;

        // Whether a scan from here gives every later character the script a scan from other does.
        bool ScansOnAs(const ScriptState& other) const noexcept
        {
            // sawCommon is left out on purpose: it only matters for a text without any real
            // script, and SpliceScripts scans those in full.
            return current == other.current && last == other.last && openBrackets == other.openBrackets;
        }
    };
    // The scan's state before the code point at offset.
    struct ScriptCheckpoint {
        // The start of a code point, so a scan can resume here without decoding backwards.
        std::size_t offset = 0;
        ScriptState state;
    };
    // Where the scan gave a new script; the invalid code stands for characters
    // before the first real script, which take that script at the end.
    struct ScriptMark {
        std::size_t offset = 0;
        std::int32_t script = 0;
    };
    // What an edit puts in place of old script runs and checkpoints.
    struct ScriptSplice {
        // The run and checkpoint ranges are half-open indices into the old lists, while runs and
        // checkpoints hold the replacements in the new text's offsets. changedStart and changedEnd
        // are offsets in the new text as well.
        std::size_t firstRun = 0;
        std::size_t endRun = 0;
        std::vector<UnicodeScriptRun> runs;
        std::vector<std::int32_t> codes;
        std::size_t firstCheckpoint = 0;
        std::size_t endCheckpoint = 0;
        std::vector<ScriptCheckpoint> checkpoints;
        std::uint64_t changedStart = 0;
        std::uint64_t changedEnd = 0;
        std::int32_t firstScript = USCRIPT_INVALID_CODE;
    };
    // Must differ from USCRIPT_INVALID_CODE, which last can really hold. A text that begins with a
    // digit would otherwise leave no mark at its start, and its first characters would belong to
    // no run.
    static constexpr std::int32_t NoScript = -2;
    // A scan restarts from the checkpoint before an edit and stops at the
    // first one after it that it reaches in the same state.
    static constexpr std::size_t ScriptCheckpointSpacing = 16 * 1024;

    // The ICU script of each run, as the runs were merged.
    std::vector<std::int32_t> scriptCodes;
    // The script characters before the first real script take.
    std::int32_t firstScript = USCRIPT_INVALID_CODE;
    // Sorted by offset, beginning with one at offset 0 that edits keep, so some checkpoint lies at
    // or before any edit. Empty only for the empty text, for which no scan is made.
    std::vector<ScriptCheckpoint> scriptCheckpoints;

    void SetLineBreak(std::size_t offset, UnicodeLineBreak value) noexcept
    {
        lineBreaks.Set(offset, static_cast<std::uint64_t>(value));
    }
    UnicodeLineBreak LineBreakAt(std::size_t offset) const noexcept
    {
        return static_cast<UnicodeLineBreak>(lineBreaks.Get(offset));
    }

    void AllocateBoundaries();
    void FindBreaks(const AnalysisUtf16& utf16);
    void ResolveBidi(const AnalysisUtf16& utf16, std::uint8_t baseLevel);
    void FindScriptRuns();
    void ScanScripts(std::size_t& position, std::size_t to, ScriptState& state, std::vector<ScriptMark>& marks) const;
    static void AppendScriptRuns(const std::vector<ScriptMark>& marks, std::size_t end, std::int32_t first,
        std::vector<UnicodeScriptRun>& runs, std::vector<std::int32_t>& codes);
    ScriptSplice SpliceScripts(std::size_t position, std::size_t removed, std::size_t inserted, std::size_t oldLength) const;
    // The paragraph that holds offset, or the end.
    std::vector<UnicodeParagraph>::const_iterator ParagraphAt(std::uint64_t offset) const noexcept;
};

// Offset 0 is marked here because ForEachIcuBoundary does not report it. The constructor sets the
// entries at the end after the ICU passes.
void UnicodeTextAnalysis::Impl::AllocateBoundaries()
{
    const std::size_t entries = text.size() + 1;
    caretStops.Reset(entries);
    wordBoundaries.Reset(entries);
    lineBreaks.Reset(entries);
    caretStops.Set(0, 1);
    wordBoundaries.Set(0, 1);
}

// Depends on AllocateBoundaries having sized the arrays. If ICU cannot make the word or line
// iterator, the text simply has no such boundaries inside it; graphemes get a fallback, since the
// caret needs places to stand.
void UnicodeTextAnalysis::Impl::FindBreaks(const AnalysisUtf16& utf16)
{
    const std::string locale = AnalysisIcuLocale(language);
    const bool graphemes = ForEachIcuBoundary(
        UBRK_CHARACTER, locale, utf16, [&](std::size_t offset, std::int32_t) { caretStops.Set(offset, 1); });
    if (!graphemes) {
        // Without ICU's rules every code point is its own grapheme.
        for (std::size_t unit = 0; unit < utf16.byteOfUnit.size(); ++unit)
            caretStops.Set(utf16.byteOfUnit[unit], 1);
    }
    ForEachIcuBoundary(
        UBRK_WORD, locale, utf16, [&](std::size_t offset, std::int32_t) { wordBoundaries.Set(offset, 1); });
    // ICU's statuses for soft breaks lie below UBRK_LINE_HARD. What is stored at the end of the
    // text here is overwritten by the constructor.
    ForEachIcuBoundary(UBRK_LINE, locale, utf16, [&](std::size_t offset, std::int32_t status) {
        SetLineBreak(offset, status >= UBRK_LINE_HARD ? UnicodeLineBreak::Mandatory : UnicodeLineBreak::Allowed);
    });
}

// Fills the classes, levels and paragraphs in that order; the separator lengths below read the
// classes. Throws when ICU fails, which leaves no half-built handle because the constructor has
// not stored the record yet.
void UnicodeTextAnalysis::Impl::ResolveBidi(const AnalysisUtf16& utf16, std::uint8_t baseLevel)
{
    std::unique_ptr<UBiDi, AnalysisBidiCloser> bidi(ubidi_open());
    if (!bidi)
        throw std::runtime_error(AnalysisBidiCreateMessage);
    bidiClasses.Reset(text.size());
    const Utf8View view(text);
    for (std::size_t position = 0; position < text.size();) {
        std::size_t count = 0;
        const auto bidiClass = static_cast<std::uint8_t>(u_charDirection(static_cast<UChar32>(view.DecodeAt(position, count))));
        // All bytes of a character get its class, so GetLineRuns can walk bytes without decoding.
        bidiClasses.Fill(position, count, bidiClass);
        position += count;
    }

    // An explicit paragraph level: the direction is never detected from the text.
    UErrorCode status = U_ZERO_ERROR;
    // The bidi object keeps a pointer to the units instead of copying them, so utf16 must live as
    // long as it is used.
    ubidi_setPara(bidi.get(), utf16.Data(), utf16.Size(), baseLevel, nullptr, &status);
    // This array belongs to the bidi object and goes with it, which is why the levels are copied
    // below.
    const UBiDiLevel* unitLevels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    const std::int32_t count = U_SUCCESS(status) ? ubidi_countParagraphs(bidi.get()) : 0;
    if (U_FAILURE(status) || unitLevels == nullptr || count <= 0)
        throw std::runtime_error(AnalysisParagraphMessage);

    levels.Reset(text.size());
    // The first half of a surrogate pair starts and ends at the same byte, so its fill is empty
    // and the second half fills all four bytes. With byte offsets 0, 1, 1, 5, unit 1 writes
    // nothing and unit 2 writes bytes 1 to 4.
    for (std::size_t unit = 0; unit < utf16.units.size(); ++unit) {
        const std::size_t begin = utf16.byteOfUnit[unit];
        levels.Fill(begin, utf16.byteOfUnit[unit + 1] - begin, unitLevels[unit]);
    }

    paragraphs.reserve(static_cast<std::size_t>(count));
    for (std::int32_t index = 0; index < count; ++index) {
        std::int32_t start = 0;
        std::int32_t limit = 0;
        UBiDiLevel level = 0;
        ubidi_getParagraphByIndex(bidi.get(), index, &start, &limit, &level, &status);
        // An empty paragraph is refused because the lookups by offset need each one to hold at
        // least one byte.
        if (U_FAILURE(status) || limit <= start)
            throw std::runtime_error(AnalysisParagraphMessage);
        const std::uint64_t offset = utf16.byteOfUnit[static_cast<std::size_t>(start)];
        const std::uint64_t end = utf16.byteOfUnit[static_cast<std::size_t>(limit)];
        // Stays 0 for a last paragraph that ends with the text.
        std::uint64_t separator = 0;
        const char16_t last = utf16.units[static_cast<std::size_t>(limit - 1)];
        // CR LF is one separator of two bytes. A single separator is measured in bytes, so U+2029
        // counts 3.
        if (last == u'\n' && limit - 1 > start && utf16.units[static_cast<std::size_t>(limit - 2)] == u'\r')
            separator = 2;
        else if (IsParagraphSeparatorClass(bidiClasses[end - 1]))
            separator = end - utf16.byteOfUnit[static_cast<std::size_t>(limit - 1)];
        paragraphs.push_back(UnicodeParagraph { offset, end - offset, separator, level });
    }
}

// Stops at the first code point at or past to.
void UnicodeTextAnalysis::Impl::ScanScripts(
    std::size_t& position, std::size_t to, ScriptState& state, std::vector<ScriptMark>& marks) const
{
    const Utf8View view(text);
    while (position < to) {
        // In Latin text, ASCII other than brackets stays in the run it is in.
        if (state.current == USCRIPT_LATIN && state.last == USCRIPT_LATIN) {
            // With both current and last Latin, an ASCII letter or other non-bracket changes
            // neither, so these bytes can be skipped without a mark. Testing current alone would
            // not do: after a closing bracket, last can hold the opener's script while current is
            // Latin. Brackets stop the loop because they change the stack.
            while (position + 8 <= to && AnalysisEightPlainAscii(text.data() + position))
                position += 8;
            while (position < to && AnalysisIsPlainAscii(static_cast<unsigned char>(text[position])))
                ++position;
            if (position >= to)
                break;
        }
        // ASCII is one byte long; the decoder replaces this count for longer characters.
        std::size_t count = 1;
        UChar32 c = static_cast<unsigned char>(text[position]);
        UScriptCode script = USCRIPT_COMMON;
        // ASCII, most of most texts, without asking ICU: letters are Latin, the rest Common.
        if (c < 0x80) {
            // Setting bit 0x20 folds capitals onto small letters. The neighbours stay out: '@'
            // becomes 0x60, just below 'a', and '[' becomes '{', just above 'z'.
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                script = USCRIPT_LATIN;
        } else {
            c = static_cast<UChar32>(view.DecodeAt(position, count));
            UErrorCode status = U_ZERO_ERROR;
            script = uscript_getScript(c, &status);
            if (U_FAILURE(status))
                script = USCRIPT_COMMON;
        }
        state.sawCommon = state.sawCommon || script == USCRIPT_COMMON;
        if (!IsUnresolvedScript(script)) {
            state.current = script;
        } else {
            // In "a. б" the dot and the space stay Latin, and the Cyrillic run starts at offset 3.
            script = state.current;
            // A closing bracket takes the script of its opening one.
            auto& openBrackets = state.openBrackets;
            const auto bracketType = AnalysisBracketTypeOf(c);
            if (bracketType == U_BPT_OPEN) {
                if (openBrackets.size() < AnalysisBracketDepth)
                    openBrackets.emplace_back(static_cast<std::uint32_t>(AnalysisPairedBracketOf(c)), state.current);
            } else if (bracketType == U_BPT_CLOSE) {
                // Searched from the innermost opener outwards; a closer without a partner keeps
                // the current script.
                const auto match = std::find_if(openBrackets.rbegin(), openBrackets.rend(),
                    [&](const auto& open) { return open.first == static_cast<std::uint32_t>(c); });
                if (match != openBrackets.rend()) {
                    // In "a(б)" the marks are Latin at 0, Cyrillic at 2 and Latin again at 4. Only
                    // this one character changes: current stays Cyrillic for what follows.
                    script = match->second;
                    // Drops the matched opener together with any left unclosed inside it;
                    // std::next(match).base() is the forward iterator to the opener itself.
                    openBrackets.erase(std::next(match).base(), openBrackets.end());
                }
            }
        }
        if (state.last != script) {
            // Marks are left only where the script changes. One with the invalid code is settled
            // later, when the first real script is known.
            marks.push_back(ScriptMark { position, script });
            state.last = script;
        }
        position += count;
    }
}

// Runs from marks up to end, each mark's script resolved and equal neighbours
// merged, also with the last run already there.
void UnicodeTextAnalysis::Impl::AppendScriptRuns(const std::vector<ScriptMark>& marks, std::size_t end,
    std::int32_t first, std::vector<UnicodeScriptRun>& runs, std::vector<std::int32_t>& codes)
{
    // Remembers the tag of each script met in this call, since finding one asks both ICU and
    // HarfBuzz.
    std::unordered_map<std::int32_t, std::uint32_t> tags;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::size_t runEnd = i + 1 < marks.size() ? marks[i + 1].offset : end;
        // Two marks can share an offset: SpliceScripts puts one at its restart, and the scan may
        // add another there when the first character has a new script. The earlier one then covers
        // nothing.
        if (runEnd <= marks[i].offset)
            continue;
        // For "(a)" the marks are invalid, Latin, invalid. With first being Latin they all resolve
        // alike and merge into one run of three bytes.
        const std::int32_t script = marks[i].script == USCRIPT_INVALID_CODE ? first : marks[i].script;
        // The check that the runs touch keeps a list that already has entries from being joined
        // across a hole.
        if (!codes.empty() && codes.back() == script && runs.back().offset + runs.back().length == marks[i].offset) {
            runs.back().length = runEnd - runs.back().offset;
            continue;
        }
        const auto [it, inserted] = tags.try_emplace(script, 0);
        if (inserted)
            it->second = ScriptTagOf(static_cast<UScriptCode>(script));
        runs.push_back(UnicodeScriptRun { marks[i].offset, runEnd - marks[i].offset, it->second });
        codes.push_back(script);
    }
}

// One scan over the text, leaving a checkpoint every so often.
void UnicodeTextAnalysis::Impl::FindScriptRuns()
{
    // Needs text only, and leaves the boundary and bidi members alone; SpliceScripts uses that to
    // run it on a bare record.
    scriptRuns.clear();
    scriptCodes.clear();
    scriptCheckpoints.clear();
    ScriptState state;
    scriptCheckpoints.push_back(ScriptCheckpoint { 0, state });
    std::vector<ScriptMark> marks;
    std::size_t position = 0;
    while (position < text.size()) {
        // A character of several bytes can carry the scan a little past the limit, so the
        // checkpoint takes the position actually reached.
        ScanScripts(position, std::min(text.size(), position + ScriptCheckpointSpacing), state, marks);
        if (position < text.size())
            scriptCheckpoints.push_back(ScriptCheckpoint { position, state });
    }
    firstScript = USCRIPT_INVALID_CODE;
    if (marks.empty())
        return;
    // No real script in the whole text: a single Common character makes it Common, otherwise it is
    // Inherited.
    if (state.current == USCRIPT_INVALID_CODE) {
        firstScript = state.sawCommon ? USCRIPT_COMMON : USCRIPT_INHERITED;
    } else {
        // The search cannot fail, because the first real script always leaves a mark: before it,
        // last is NoScript or the invalid code. In "12 б" the result is Cyrillic, and the digits
        // join that run.
        firstScript = std::find_if(marks.begin(), marks.end(), [](const ScriptMark& mark) {
            return mark.script != USCRIPT_INVALID_CODE;
        })->script;
    }
    AppendScriptRuns(marks, text.size(), firstScript, scriptRuns, scriptCodes);
}

namespace {

// Where two lists of script runs over the same stretch (old before and new
// after an edit of [position, position + removed) into inserted bytes) give
// a byte another script: the first such byte before the edit (else the
// edit's start) and the end of the last after it (else the end of the
// inserted bytes), in the new text's offsets.
std::pair<std::uint64_t, std::uint64_t> AnalysisChangedScripts(std::span<const UnicodeScriptRun> oldRuns,
    std::span<const std::int32_t> oldCodes, std::span<const UnicodeScriptRun> newRuns,
    std::span<const std::int32_t> newCodes, std::uint64_t position, std::uint64_t removed, std::uint64_t inserted)
{
    // Before the edit, offsets mean the same in both lists, so the two are walked side by side
    // without translation.
    std::uint64_t changedStart = position;
    for (std::size_t a = 0, b = 0; a < oldRuns.size() && b < newRuns.size();) {
        const std::uint64_t from = std::max(oldRuns[a].offset, newRuns[b].offset);
        if (from >= position)
            break;
        if (oldCodes[a] != newCodes[b]) {
            changedStart = from;
            break;
        }
        const std::uint64_t endA = oldRuns[a].offset + oldRuns[a].length;
        const std::uint64_t endB = newRuns[b].offset + newRuns[b].length;
        // Moves past the run that ends first, or past both when they end together, so that no
        // overlap is missed.
        a += endA <= endB ? 1 : 0;
        b += endB <= endA ? 1 : 0;
    }
    const std::uint64_t oldAfter = position + removed;
    const std::uint64_t newAfter = position + inserted;
    // Carries an old offset into the new text. With two bytes removed at 5 and three inserted, old
    // 10 becomes 11; an offset before the end of the removed bytes goes to the end of the inserted
    // ones.
    const auto moved = [&](std::uint64_t offset) { return offset >= oldAfter ? offset - oldAfter + newAfter : newAfter; };
    // Found from the end backwards. Replacing "a" by "я" in "a. б" turns the dot and the space
    // Cyrillic without touching them: the edit ends at 2, but the last changed byte ends at 4, so
    // 4 is returned.
    std::uint64_t changedEnd = newAfter;
    for (std::size_t a = oldRuns.size(), b = newRuns.size(); a > 0 && b > 0;) {
        const std::uint64_t to = std::min(moved(oldRuns[a - 1].offset + oldRuns[a - 1].length),
            newRuns[b - 1].offset + newRuns[b - 1].length);
        if (to <= newAfter)
            break;
        if (oldCodes[a - 1] != newCodes[b - 1]) {
            changedEnd = to;
            break;
        }
        const std::uint64_t startA = moved(oldRuns[a - 1].offset);
        const std::uint64_t startB = newRuns[b - 1].offset;
        a -= startA >= startB ? 1 : 0;
        b -= startB >= startA ? 1 : 0;
    }
    // The result covers the inserted bytes even when no script differs.
    return { std::min(changedStart, position), std::max(changedEnd, newAfter) };
}

} // namespace

// The script runs of the edited text (this text) from the runs and
// checkpoints of the text before the edit: scanned again from the last
// checkpoint before the edit to the first after it where the scan is in the
// state it was in, or to the end. A change of the script that characters
// before the first real one take scans everything again.
UnicodeTextAnalysis::Impl::ScriptSplice UnicodeTextAnalysis::Impl::SpliceScripts(
    std::size_t position, std::size_t removed, std::size_t inserted, std::size_t oldLength) const
{
    // Called after text has been replaced but while the runs and checkpoints are still the old
    // ones. It changes nothing in the record, so Edit can undo the text if this throws.
    ScriptSplice splice;
    splice.firstScript = firstScript;
    const std::size_t newLength = text.size();
    // Replaces the whole run and checkpoint lists; the comparison still narrows the reported
    // change to the bytes whose script differs.
    const auto scanAll = [&] {
        Impl fresh;
        fresh.text = std::string_view(text);
        fresh.FindScriptRuns();
        const auto [start, end] = AnalysisChangedScripts(
            scriptRuns, scriptCodes, fresh.scriptRuns, fresh.scriptCodes, position, removed, inserted);
        return ScriptSplice { 0, scriptRuns.size(), std::move(fresh.scriptRuns), std::move(fresh.scriptCodes), 0,
            scriptCheckpoints.size(), std::move(fresh.scriptCheckpoints), start, end, fresh.firstScript };
    };
    // Old text that was empty, or had no real script, offers nothing to restart from: a new letter
    // may change the script of all the characters around it.
    if (scriptCheckpoints.empty() || scriptRuns.empty() || IsUnresolvedScript(static_cast<UScriptCode>(firstScript))
        || newLength == 0)
        return scanAll();

    const auto after = std::upper_bound(scriptCheckpoints.begin(), scriptCheckpoints.end(), position,
        [](std::size_t value, const ScriptCheckpoint& checkpoint) { return value < checkpoint.offset; });
    // The subtraction cannot go below zero because the first checkpoint is at offset 0. A
    // checkpoint's state depends only on the text before it, so one at the edit's very position
    // still holds.
    const std::size_t from = static_cast<std::size_t>(after - scriptCheckpoints.begin()) - 1;
    const ScriptCheckpoint& restart = scriptCheckpoints[from];
    ScriptState state = restart.state;
    std::size_t scanned = restart.offset;
    std::vector<ScriptMark> marks;
    // The scan leaves a mark only on a change, so a script that simply continues from the restart
    // would otherwise have no run.
    if (state.last != NoScript)
        marks.push_back(ScriptMark { scanned, state.last });

    // The old checkpoints past the edit, each tried in turn as the place to stop.
    std::size_t next = static_cast<std::size_t>(std::partition_point(scriptCheckpoints.begin(), scriptCheckpoints.end(),
        [&](const ScriptCheckpoint& checkpoint) { return checkpoint.offset < position + removed; }) - scriptCheckpoints.begin());
    // An insertion exactly at a checkpoint would pick the restart itself as the place to stop.
    next = std::max(next, from + 1);
    bool synced = false;
    for (;;) {
        // The old offset is at or past the removed bytes, so it moves by the edit's difference
        // without wrapping. It is a character start in the new text too.
        const std::size_t target = next < scriptCheckpoints.size() ? scriptCheckpoints[next].offset - removed + inserted : newLength;
        // A long insertion is scanned in steps that leave checkpoints of their own, which keeps
        // later edits inside it short.
        while (scanned < target) {
            ScanScripts(scanned, std::min(target, scanned + ScriptCheckpointSpacing), state, marks);
            if (scanned < target)
                splice.checkpoints.push_back(ScriptCheckpoint { scanned, state });
        }
        if (next == scriptCheckpoints.size())
            break;
        // From here both scans would go on identically, so the old runs and checkpoints after this
        // point are kept.
        if (state.ScansOnAs(scriptCheckpoints[next].state)) {
            synced = true;
            break;
        }
        // The old checkpoint's place is kept but its state is no longer right, so a new one
        // replaces it.
        splice.checkpoints.push_back(ScriptCheckpoint { scanned, state });
        ++next;
    }
    // Leading characters were given the old first script, possibly in runs before the restart. If
    // the first real script is now another, or is not among the marks, patching this stretch is
    // not enough.
    if (restart.state.current == USCRIPT_INVALID_CODE) {
        const auto real = std::find_if(
            marks.begin(), marks.end(), [](const ScriptMark& mark) { return mark.script != USCRIPT_INVALID_CODE; });
        if (real == marks.end() || real->script != firstScript)
            return scanAll();
    }
    // The restart and the checkpoint where the scans met both stay; only those between them are
    // replaced.
    splice.firstCheckpoint = from + 1;
    splice.endCheckpoint = synced ? next : scriptCheckpoints.size();

    // The old runs from the one holding the restart to the one holding the
    // stop, with their neighbours when a run starts there, so that equal
    // scripts meeting at either join merge.
    const std::size_t oldStop = synced ? scriptCheckpoints[next].offset : oldLength;
    const auto endsBy = [](std::size_t offset) {
        return [offset](const UnicodeScriptRun& run) { return run.offset + run.length <= offset; };
    };
    splice.firstRun = static_cast<std::size_t>(
        std::partition_point(scriptRuns.begin(), scriptRuns.end(), endsBy(restart.offset)) - scriptRuns.begin());
    splice.endRun = static_cast<std::size_t>(
        std::partition_point(scriptRuns.begin(), scriptRuns.end(), endsBy(oldStop)) - scriptRuns.begin());
    // Takes in the run that ends at the restart, so that AppendScriptRuns can merge with it when
    // the scripts match.
    if (splice.firstRun > 0 && (splice.firstRun == scriptRuns.size() || scriptRuns[splice.firstRun].offset == restart.offset))
        --splice.firstRun;
    // The part before the restart is untouched by the edit and goes in first as it is.
    if (splice.firstRun < scriptRuns.size() && scriptRuns[splice.firstRun].offset < restart.offset) {
        UnicodeScriptRun head = scriptRuns[splice.firstRun];
        head.length = restart.offset - head.offset;
        splice.runs.push_back(head);
        splice.codes.push_back(scriptCodes[splice.firstRun]);
    }
    AppendScriptRuns(marks, scanned, firstScript, splice.runs, splice.codes);
    // The old run across the stop keeps its part past it, either as a longer last new run or as a
    // run of its own. A scan that went to the end of the text has no such run.
    if (splice.endRun < scriptRuns.size()) {
        const UnicodeScriptRun& held = scriptRuns[splice.endRun];
        const std::size_t tailLength = held.offset + held.length - oldStop;
        const std::int32_t code = scriptCodes[splice.endRun];
        if (!splice.codes.empty() && splice.codes.back() == code) {
            splice.runs.back().length += tailLength;
        } else {
            splice.runs.push_back(UnicodeScriptRun { scanned, tailLength, held.scriptTag });
            splice.codes.push_back(code);
        }
        ++splice.endRun;
    }
    // Runs outside the splice are the same in both texts, so comparing the replaced ones is
    // enough.
    const auto [start, end] = AnalysisChangedScripts(
        std::span(scriptRuns).subspan(splice.firstRun, splice.endRun - splice.firstRun),
        std::span(scriptCodes).subspan(splice.firstRun, splice.endRun - splice.firstRun), splice.runs, splice.codes,
        position, removed, inserted);
    splice.changedStart = start;
    splice.changedEnd = end;
    return splice;
}

// Finds the last paragraph starting at or before offset and then checks that it reaches that far.
// The text's length itself belongs to no paragraph and gives the end iterator.
std::vector<UnicodeParagraph>::const_iterator UnicodeTextAnalysis::Impl::ParagraphAt(std::uint64_t offset) const noexcept
{
    auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), offset,
        [](std::uint64_t value, const UnicodeParagraph& paragraph) { return value < paragraph.offset; });
    if (it == paragraphs.begin())
        return paragraphs.end();
    --it;
    return offset < it->offset + it->length ? it : paragraphs.end();
}

// Passes the enumerator's number on; the constructor below takes 1 as right-to-left and any other
// value as left-to-right.
UnicodeTextAnalysis::UnicodeTextAnalysis(std::string_view text, FlowDirection baseDirection, std::string_view language)
    : UnicodeTextAnalysis(text, static_cast<std::int32_t>(baseDirection), language)
{
}

UnicodeTextAnalysis::UnicodeTextAnalysis(std::string_view text, std::int32_t baseDirection, std::string_view language)
{
    // ICU counts UTF-16 units in 32 bits; every valid text value fits. Checked
    // first, so an oversized input is refused without reading it.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error(AnalysisTooLongMessage);
    if (!IsWellFormedUtf8(text))
        throw std::invalid_argument(AnalysisMalformedInputMessage);
    // Filled while only this function can reach it and stored at the end, so an exception on the
    // way leaves no partial record.
    auto impl = std::make_shared<Impl>();
    impl->text.assign(text);
    impl->language.assign(language);
    impl->baseLevel = baseDirection == 1 ? 1 : 0;
    impl->AllocateBoundaries();
    if (!text.empty()) {
        const AnalysisUtf16 utf16(text);
        impl->FindBreaks(utf16);
        impl->ResolveBidi(utf16, baseDirection == 1 ? 1 : 0);
        impl->FindScriptRuns();
    }
    // Must follow the ICU passes, which may have written these entries. The end is always a
    // mandatory break and the start has none, except in the empty text, where both are offset 0
    // and the mandatory break stays.
    impl->caretStops.Set(text.size(), 1);
    impl->wordBoundaries.Set(text.size(), 1);
    impl->SetLineBreak(text.size(), UnicodeLineBreak::Mandatory);
    if (!text.empty())
        impl->SetLineBreak(0, UnicodeLineBreak::None);
    m_impl = std::move(impl);
}

// Shares the previous record, then reduces the difference between the texts to one edit. Equal
// texts go on sharing; otherwise Edit makes a copy, since previous still holds the record.
UnicodeTextAnalysis::UnicodeTextAnalysis(const UnicodeTextAnalysis& previous, std::string_view text)
    : m_impl(previous.m_impl)
{
    const std::string_view oldText = m_impl->text;
    const std::size_t prefix = AnalysisCommonPrefix(oldText, text);
    if (prefix == oldText.size() && prefix == text.size())
        return;
    // The edit can begin inside a character: from "é" to "è" the byte C3 is common and A9 is
    // replaced by A8. That works because Edit checks the assembled window rather than the inserted
    // bytes alone.
    const std::size_t suffix = AnalysisCommonSuffix(oldText, text, std::min(oldText.size(), text.size()) - prefix);
    Edit(prefix, oldText.size() - prefix - suffix, text.substr(prefix, text.size() - prefix - suffix));
}

namespace {

// Room for at least count items, growing geometrically: an edit a keystroke
// long must not reallocate a long text's arrays each time.
template <typename Container>
void AnalysisReserve(Container& items, std::size_t count)
{
    // Grows by at least half: a capacity of 100 asked for 101 items becomes 150 or more.
    if (count > items.capacity())
        items.reserve(std::max(count, items.capacity() + items.capacity() / 2));
}

// Replaces items [first, end) with replacement, moved in; the caller reserves.
template <typename T>
void AnalysisReplaceItems(std::vector<T>& items, std::size_t first, std::size_t end, std::vector<T>& replacement)
{
    // Items that have a counterpart are overwritten in place, then the surplus is inserted or
    // erased. Three items replaced by one mean one assignment and two erasures. With the room
    // reserved, the insertion does not allocate, which Edit needs after its first writes.
    const std::size_t count = end - first;
    const auto at = items.begin() + static_cast<std::ptrdiff_t>(first);
    const auto taken = replacement.begin() + static_cast<std::ptrdiff_t>(std::min(count, replacement.size()));
    std::move(replacement.begin(), taken, at);
    if (replacement.size() >= count)
        items.insert(at + static_cast<std::ptrdiff_t>(count), std::make_move_iterator(taken),
            std::make_move_iterator(replacement.end()));
    else
        items.erase(at + static_cast<std::ptrdiff_t>(replacement.size()), at + static_cast<std::ptrdiff_t>(count));
}

} // namespace

// Position and removed count bytes of the current text. The result gives the affected stretch in
// old and new offsets, the paragraphs replaced, and the range whose scripts changed, which can
// reach beyond that stretch. Earlier references and spans from this handle must not be used
// afterwards.
UnicodeTextAnalysisChange UnicodeTextAnalysis::Edit(std::uint64_t position, std::uint64_t removed, std::string_view inserted)
{
    // With a single handle this is the very record written to further down, so whatever is needed
    // of the old state has to be taken before that.
    const Impl& old = *m_impl;
    const std::size_t oldLength = old.text.size();
    // Compared by subtraction, because position + removed could wrap.
    if (position > oldLength || removed > oldLength - position)
        throw std::out_of_range(AnalysisEditRangeMessage);
    constexpr std::size_t maxLength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // The inserted size is tested alone first, so that the sum after it cannot wrap.
    if (inserted.size() > maxLength || oldLength - removed + inserted.size() > maxLength)
        throw std::length_error(AnalysisTooLongMessage);
    const std::size_t newLength = oldLength - removed + inserted.size();
    const std::int32_t direction = old.baseLevel == 1 ? 1 : 0;

    // The old paragraphs that hold the bytes on either side of the edit, widened
    // to hard breaks: what lies outside is analysed the same in both texts.
    std::size_t start = 0;
    // Looks at the byte before the edit because the edit can join two paragraphs: a line feed
    // inserted after "a\r" makes one CR LF, so the paragraph of the carriage return has to be
    // analysed again.
    if (position > 0) {
        start = old.ParagraphAt(position - 1)->offset;
        // A paragraph may end in a separator that is no hard break, such as U+2029; words and line
        // breaks could then depend on the text before it.
        while (!AnalysisEndsAtHardBreak(old.text, start))
            start = old.ParagraphAt(start - 1)->offset;
    }
    std::size_t oldEnd = oldLength;
    // The byte after the removed ones decides here, since deleting a separator joins its paragraph
    // with the next. The loop ends at the latest at the end of the text, which counts as a hard
    // break.
    if (position + removed < oldLength) {
        auto paragraph = old.ParagraphAt(position + removed);
        oldEnd = paragraph->offset + paragraph->length;
        while (!AnalysisEndsAtHardBreak(old.text, oldEnd)) {
            ++paragraph;
            oldEnd = paragraph->offset + paragraph->length;
        }
    }
    const std::size_t newEnd = oldEnd - removed + inserted.size();
    // The old stretch from one offset to the other with the edit applied; it has to contain the
    // removed bytes.
    const auto editedText = [&](std::size_t from, std::size_t to) {
        std::string edited;
        edited.reserve(to - removed + inserted.size() - from);
        edited.append(old.text, from, position - from);
        edited.append(inserted);
        edited.append(old.text, position + removed, to - position - removed);
        return edited;
    };
    // A window that covers the whole text, or is empty after the edit, leaves nothing worth
    // splicing, so a new record takes over.
    if (newEnd <= start || (start == 0 && oldEnd == oldLength)) {
        UnicodeTextAnalysis fresh(editedText(0, oldLength), direction, old.language);
        // Built before the assignment below, which may destroy the record that old refers to.
        const UnicodeTextAnalysisChange change { 0, oldLength, newLength, 0, old.paragraphs.size(),
            fresh.m_impl->paragraphs.size(), 0, newLength };
        m_impl = std::move(fresh.m_impl);
        return change;
    }
    // Ill-formed inserted bytes throw here, before anything changes: the
    // window's ends lie at the text's edges or after ASCII.
    const UnicodeTextAnalysis fresh(editedText(start, oldEnd), direction, old.language);
    const Impl& part = *fresh.m_impl;
    // Both offsets it is given are paragraph edges, so the number of paragraphs starting before
    // one is also the index of the paragraph starting there.
    const auto paragraphsBefore = [&old](std::size_t offset) {
        return static_cast<std::size_t>(std::partition_point(old.paragraphs.begin(), old.paragraphs.end(),
            [offset](const UnicodeParagraph& paragraph) { return paragraph.offset < offset; }) - old.paragraphs.begin());
    };
    const std::size_t firstParagraph = paragraphsBefore(start);
    const std::size_t endParagraph = paragraphsBefore(oldEnd);
    std::vector<UnicodeParagraph> paragraphs = part.paragraphs;
    for (UnicodeParagraph& paragraph : paragraphs)
        paragraph.offset += start;
    // The script range is filled in at the end, once the splice is known.
    const UnicodeTextAnalysisChange change { start, oldEnd, newEnd, firstParagraph, endParagraph - firstParagraph,
        paragraphs.size(), 0, 0 };

    // A record other handles share stays as it is: this handle takes a copy.
    if (m_impl.use_count() != 1)
        m_impl = std::make_shared<Impl>(old);
    // Every record is made non-const; only this handle reaches it now.
    Impl& impl = const_cast<Impl&>(*m_impl);
    // The room for all arrays is made before the text changes, so a failed allocation leaves text
    // and arrays in agreement.
    AnalysisReserve(impl.text, newLength);
    const std::size_t oldWindow = oldEnd - start;
    const std::size_t newWindow = newEnd - start;
    impl.caretStops.Reserve(oldWindow, newWindow);
    impl.wordBoundaries.Reserve(oldWindow, newWindow);
    impl.lineBreaks.Reserve(oldWindow, newWindow);
    impl.bidiClasses.Reserve(oldWindow, newWindow);
    impl.levels.Reserve(oldWindow, newWindow);
    AnalysisReserve(impl.paragraphs, impl.paragraphs.size() - change.oldParagraphs + change.newParagraphs);
    // Kept so that the text can be put back if the script scan throws.
    const std::string removedBytes(impl.text, position, removed);

    // Has to come before SpliceScripts, which reads the new text against the old runs.
    impl.text.replace(position, removed, inserted);
    Impl::ScriptSplice scripts;
    try {
        scripts = impl.SpliceScripts(position, removed, inserted.size(), oldLength);
        const std::size_t runs = impl.scriptRuns.size() - (scripts.endRun - scripts.firstRun) + scripts.runs.size();
        AnalysisReserve(impl.scriptRuns, runs);
        AnalysisReserve(impl.scriptCodes, runs);
        AnalysisReserve(impl.scriptCheckpoints,
            impl.scriptCheckpoints.size() - (scripts.endCheckpoint - scripts.firstCheckpoint) + scripts.checkpoints.size());
    } catch (...) {
        // Needs no new memory: the string has held this length before.
        impl.text.replace(position, inserted.size(), removedBytes);
        throw;
    }

    // Nothing below allocates. Entries [0, start] stay, (start, newEnd] come
    // from the part, and the rest are the old ones moved by the edit.
    impl.caretStops.Splice(start + 1, oldWindow, part.caretStops, 1, newWindow);
    impl.wordBoundaries.Splice(start + 1, oldWindow, part.wordBoundaries, 1, newWindow);
    impl.lineBreaks.Splice(start + 1, oldWindow, part.lineBreaks, 1, newWindow);
    // These arrays hold bytes, not boundaries, so they are replaced from start itself and have no
    // extra entry at the end.
    impl.bidiClasses.Splice(start, oldWindow, part.bidiClasses, 0, newWindow);
    impl.levels.Splice(start, oldWindow, part.levels, 0, newWindow);
    // Used only for offsets at or past the removed bytes, so the subtraction does not wrap.
    const auto moved = [&](std::uint64_t offset) { return offset - removed + inserted.size(); };
    AnalysisReplaceItems(impl.paragraphs, firstParagraph, endParagraph, paragraphs);
    for (std::size_t i = firstParagraph + change.newParagraphs; i < impl.paragraphs.size(); ++i)
        impl.paragraphs[i].offset = moved(impl.paragraphs[i].offset);
    const std::size_t runsAfter = scripts.firstRun + scripts.runs.size();
    AnalysisReplaceItems(impl.scriptRuns, scripts.firstRun, scripts.endRun, scripts.runs);
    AnalysisReplaceItems(impl.scriptCodes, scripts.firstRun, scripts.endRun, scripts.codes);
    // The splice's own runs already have new offsets; only the old ones after them move.
    for (std::size_t i = runsAfter; i < impl.scriptRuns.size(); ++i)
        impl.scriptRuns[i].offset = moved(impl.scriptRuns[i].offset);
    const std::size_t checkpointsAfter = scripts.firstCheckpoint + scripts.checkpoints.size();
    AnalysisReplaceItems(impl.scriptCheckpoints, scripts.firstCheckpoint, scripts.endCheckpoint, scripts.checkpoints);
    for (std::size_t i = checkpointsAfter; i < impl.scriptCheckpoints.size(); ++i)
        impl.scriptCheckpoints[i].offset = moved(impl.scriptCheckpoints[i].offset);
    impl.firstScript = scripts.firstScript;

    UnicodeTextAnalysisChange result = change;
    result.scriptStart = scripts.changedStart;
    result.scriptEnd = scripts.changedEnd;
    return result;
}

// The reference holds until the next Edit, which may change the string in place or drop its
// record.
const std::string& UnicodeTextAnalysis::GetText() const noexcept
{
    return m_impl->text;
}

std::size_t UnicodeTextAnalysis::Length() const noexcept
{
    return m_impl->text.size();
}

const std::string& UnicodeTextAnalysis::GetLanguage() const noexcept
{
    return m_impl->language;
}

// Offsets past the end are answered with false, not treated as an error.
bool UnicodeTextAnalysis::IsCaretStop(std::uint64_t offset) const noexcept
{
    return offset <= Length() && m_impl->caretStops.Get(offset) != 0;
}

// The end of the text is always a stop, so a search from inside the text finds one.
std::uint64_t UnicodeTextAnalysis::NextCaretStop(std::uint64_t offset) const noexcept
{
    return offset >= Length() ? Length() : m_impl->caretStops.NextSet(offset);
}

std::uint64_t UnicodeTextAnalysis::PreviousCaretStop(std::uint64_t offset) const noexcept
{
    // The limit of one past the length lets an offset beyond the end find the end itself; 0 has
    // nothing before it and stays 0.
    const std::uint64_t limit = std::min<std::uint64_t>(offset, Length() + 1);
    return limit == 0 ? 0 : m_impl->caretStops.PreviousSet(limit);
}

bool UnicodeTextAnalysis::IsWordBoundary(std::uint64_t offset) const noexcept
{
    return offset <= Length() && m_impl->wordBoundaries.Get(offset) != 0;
}

// Same rule as NextCaretStop: the end is always a boundary, and offsets at or past it give the
// length.
std::uint64_t UnicodeTextAnalysis::NextWordBoundary(std::uint64_t offset) const noexcept
{
    return offset >= Length() ? Length() : m_impl->wordBoundaries.NextSet(offset);
}

std::uint64_t UnicodeTextAnalysis::PreviousWordBoundary(std::uint64_t offset) const noexcept
{
    const std::uint64_t limit = std::min<std::uint64_t>(offset, Length() + 1);
    return limit == 0 ? 0 : m_impl->wordBoundaries.PreviousSet(limit);
}

// The text's length gives Mandatory, and anything beyond it None.
UnicodeLineBreak UnicodeTextAnalysis::GetLineBreak(std::uint64_t offset) const noexcept
{
    return offset > Length() ? UnicodeLineBreak::None : m_impl->LineBreakAt(offset);
}

// A view into the record, good until the next Edit of this handle.
std::span<const UnicodeParagraph> UnicodeTextAnalysis::GetParagraphs() const noexcept
{
    return m_impl->paragraphs;
}

std::span<const UnicodeScriptRun> UnicodeTextAnalysis::GetScriptRuns() const noexcept
{
    return m_impl->scriptRuns;
}

// An offset outside the paragraphs, such as the end of the text, takes the last paragraph's base
// level; the empty text gives 0.
std::uint8_t UnicodeTextAnalysis::GetBidiLevel(std::uint64_t offset) const noexcept
{
    const Impl& impl = *m_impl;
    const auto paragraph = impl.ParagraphAt(offset);
    if (paragraph != impl.paragraphs.end())
        return impl.levels[offset];
    return impl.paragraphs.empty() ? 0 : impl.paragraphs.back().baseLevel;
}

// Gives the line's bidi runs in visual order with offsets in the whole text. An empty range or one
// outside the text gives no runs, while a line crossing a paragraph edge throws, because its
// levels would have no single base.
std::vector<UnicodeBidiRun> UnicodeTextAnalysis::GetLineRuns(std::uint64_t offset, std::uint64_t length) const
{
    const Impl& impl = *m_impl;
    if (length == 0 || offset > Length() || length > Length() - offset)
        return {};
    const auto paragraph = impl.ParagraphAt(offset);
    if (paragraph == impl.paragraphs.end() || offset + length > paragraph->offset + paragraph->length)
        throw std::out_of_range(AnalysisCrossingParagraphMessage);

    // The line's levels, with separators and trailing white space back at the
    // paragraph level (rule L1); the stored levels are the paragraph's.
    const std::uint64_t end = offset + length;
    std::vector<UBiDiLevel> lineLevels(length);
    impl.levels.CopyOut(offset, length, lineLevels.data());
    // Starts true because white space at the line's end counts as trailing. In a left-to-right
    // paragraph "א ב" all levels are 1, but a line holding just "א " has its space set back to 0
    // and so gets two runs.
    bool trailing = true;
    for (std::uint64_t position = end; position > offset; --position) {
        const std::uint8_t bidiClass = impl.bidiClasses[position - 1];
        // Separators go to the base level wherever they stand, and white space before them counts
        // as trailing again.
        if (bidiClass == U_SEGMENT_SEPARATOR || bidiClass == U_BLOCK_SEPARATOR) {
            lineLevels[position - 1 - offset] = paragraph->baseLevel;
            trailing = true;
        } else if (trailing && IsLineTrailingClass(bidiClass)) {
            lineLevels[position - 1 - offset] = paragraph->baseLevel;
        } else {
            trailing = false;
        }
    }

    std::vector<UnicodeBidiRun> runs;
    std::vector<UBiDiLevel> runLevels;
    for (std::uint64_t position = 0; position < length; ++position) {
        const UBiDiLevel level = lineLevels[position];
        // The bytes of one character share a level, so runs do not split characters.
        if (!runs.empty() && runs.back().level == level) {
            ++runs.back().length;
            continue;
        }
        runs.push_back(UnicodeBidiRun { offset + position, 1, level });
        runLevels.push_back(level);
    }
    // Runs reorder as whole units (rule L2); ICU's reordering is a pure function of the levels.
    std::vector<std::int32_t> visualToLogical(runs.size());
    // Entry i of the result is the logical run shown at visual place i. Run levels 0, 1, 2, 1, 0
    // give the order 0, 3, 2, 1, 4.
    ubidi_reorderVisual(runLevels.data(), static_cast<std::int32_t>(runLevels.size()), visualToLogical.data());
    std::vector<UnicodeBidiRun> visual;
    visual.reserve(runs.size());
    for (const std::int32_t logical : visualToLogical)
        visual.push_back(runs[static_cast<std::size_t>(logical)]);
    return visual;
}

// Hashes the levels and script runs of a range, not its text or boundaries. An offset past the end
// gives 0, and a length that is too long is cut for the walk but enters the hash as passed.
std::uint64_t UnicodeTextAnalysis::GetRangeSignature(std::uint64_t offset, std::uint64_t length) const noexcept
{
    const Impl& impl = *m_impl;
    if (offset > Length())
        return 0;
    const std::uint64_t end = offset + std::min<std::uint64_t>(length, Length() - offset);
    std::uint64_t h = (length ^ 0x14650fb0739d0383ull) * AnalysisFnvPrime;
    const auto mix = [&](std::uint64_t value) { h = (h ^ value) * AnalysisFnvPrime; };

    // The first paragraph that ends past offset, which may have begun before it.
    auto paragraph = std::upper_bound(impl.paragraphs.begin(), impl.paragraphs.end(), offset,
        [](std::uint64_t value, const UnicodeParagraph& p) { return value < p.offset + p.length; });
    for (; paragraph != impl.paragraphs.end() && paragraph->offset < end; ++paragraph) {
        const std::uint64_t last = std::min(paragraph->offset + paragraph->length, end);
        for (std::uint64_t p = std::max(offset, paragraph->offset); p < last; ++p)
            mix(impl.levels[p]);
    }
    auto run = std::upper_bound(impl.scriptRuns.begin(), impl.scriptRuns.end(), offset,
        [](std::uint64_t value, const UnicodeScriptRun& r) { return value < r.offset + r.length; });
    for (; run != impl.scriptRuns.end() && run->offset < end; ++run) {
        const std::uint64_t s = std::max(run->offset, offset);
        const std::uint64_t e = std::min(run->offset + run->length, end);
        mix(run->scriptTag);
        // Measured from the range's start, so equal levels and scripts give the same signature
        // wherever the range lies in the text.
        mix(s - offset);
        mix(e - s);
    }
    return h;
}

// An estimate in bytes from the capacities, not the lengths, with one more for each string's
// terminator. Sums and products saturate, so a huge cost cannot wrap to a small one.
std::uint64_t UnicodeTextAnalysis::GetMemoryCost() const noexcept
{
    const Impl& impl = *m_impl;
    const std::uint64_t textLength = impl.text.size();
    std::uint64_t cost = sizeof(Impl);
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingAdd(impl.text.capacity(), 1));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingAdd(impl.language.capacity(), 1));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.caretStops.Capacity(), sizeof(std::uint64_t)));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.wordBoundaries.Capacity(), sizeof(std::uint64_t)));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.lineBreaks.Capacity(), sizeof(std::uint64_t)));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.paragraphs.capacity(), sizeof(UnicodeParagraph)));
    cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.scriptRuns.capacity(), sizeof(UnicodeScriptRun)));
    // The bidi input and the per-paragraph levels, charged as the bidi objects they stand for.
    if (!impl.bidiClasses.IsEmpty())
        cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingAdd(64, textLength));
    if (!impl.paragraphs.empty()) {
        cost = AnalysisSaturatingAdd(cost, AnalysisSaturatingMultiply(impl.paragraphs.size(), 66));
        cost = AnalysisSaturatingAdd(cost, textLength);
    }
    return cost;
}

// Gives the last offset where a line may but need not break, or -1. "ab cd" gives 3, after the
// space. The end is not returned because its break is mandatory. Ill-formed text throws, as the
// constructor does.
std::int64_t FindLastLineBreakOpportunity(std::string_view text)
{
    const UnicodeTextAnalysis analysis(text, 0, {});
    std::uint64_t position = analysis.Length();
    while (position > 0) {
        // Steps back by graphemes, so a break inside one is not considered.
        position = analysis.PreviousCaretStop(position);
        if (analysis.GetLineBreak(position) == UnicodeLineBreak::Allowed)
            return static_cast<std::int64_t>(position);
    }
    return -1;
}

// Offsets at or past the end give false; otherwise offset should be the start of a character.
bool IsSpaceOrTabAt(std::string_view text, std::uint64_t offset) noexcept
{
    if (offset >= text.size())
        return false;
    std::size_t count = 0;
    const std::uint32_t c = Utf8View(text).DecodeAt(static_cast<std::size_t>(offset), count);
    return c == 0x20 || c == 0x09;
}

} // namespace Tovalin
