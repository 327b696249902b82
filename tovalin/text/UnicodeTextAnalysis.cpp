#include "tovalin/text/UnicodeTextAnalysis.h"

#include "tovalin/text/Utf8View.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Tovalin {
namespace {

constexpr const char* MalformedInputMessage = "Unicode text analysis requires well-formed UTF-8 input.";
constexpr const char* TooLongMessage = "Unicode text analysis input exceeds the supported length.";
constexpr const char* CrossingParagraphMessage = "A bidi line must be contained by one paragraph.";
constexpr const char* BidiFailureMessage = "Unable to resolve Unicode bidi line.";

struct BidiCloser {
    void operator()(UBiDi* bidi) const noexcept { ubidi_close(bidi); }
};
struct BreakCloser {
    void operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

std::uint32_t TagOf(const char* shortName)
{
    if (shortName == nullptr || std::char_traits<char>::length(shortName) != 4)
        return 0;
    std::uint32_t tag = 0;
    for (int i = 0; i < 4; ++i)
        tag = (tag << 8) | static_cast<std::uint8_t>(shortName[i]);
    return tag;
}

bool IsUnresolvedScript(UScriptCode script)
{
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN
        || script == USCRIPT_INVALID_CODE;
}

std::string IcuLocale(std::string_view language)
{
    if (language.empty())
        return {};
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag(language);
    uloc_forLanguageTag(tag.c_str(), buffer, sizeof buffer, nullptr, &status);
    return U_SUCCESS(status) ? std::string(buffer) : std::string();
}

bool IsParagraphSeparator(std::uint32_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2029;
}

} // namespace

struct UnicodeTextAnalysis::Data {
    std::string text;
    std::u16string units;
    // For every byte, the UTF-16 unit of the code point it belongs to; one more for the end.
    std::vector<std::int32_t> unitOfByte;
    // For every UTF-16 unit boundary, its byte offset; one more for the end.
    std::vector<std::size_t> byteOfUnit;
    std::vector<std::size_t> caretStops;
    std::vector<Paragraph> paragraphs;
    std::vector<UBiDiLevel> levels;
    std::vector<ScriptRun> scriptRuns;
    // One UnicodeLineBreak per byte offset and one for the end.
    std::vector<std::uint8_t> lineBreaks;

    void Decode();
    void FindLineBreaks(const std::string& locale);
    void FindCaretStops(const std::string& locale);
    void ResolveBidi(std::int32_t baseDirection);
    void FindScriptRuns();
};

void UnicodeTextAnalysis::Data::Decode()
{
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error(TooLongMessage);
    units.reserve(text.size());
    unitOfByte.resize(text.size() + 1);
    byteOfUnit.reserve(text.size() + 1);
    const Utf8View view(text);
    for (std::size_t position = 0; position < text.size();) {
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        const auto unit = static_cast<std::int32_t>(units.size());
        for (std::size_t i = 0; i < count; ++i)
            unitOfByte[position + i] = unit;
        if (c > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byteOfUnit.push_back(position);
            byteOfUnit.push_back(position);
        } else {
            units.push_back(static_cast<char16_t>(c));
            byteOfUnit.push_back(position);
        }
        position += count;
    }
    unitOfByte[text.size()] = static_cast<std::int32_t>(units.size());
    byteOfUnit.push_back(text.size());
}

void UnicodeTextAnalysis::Data::FindCaretStops(const std::string& locale)
{
    caretStops.push_back(0);
    if (units.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakCloser> iterator(ubrk_open(UBRK_CHARACTER, locale.c_str(),
        reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()), &status));
    if (U_FAILURE(status) || !iterator) {
        // Without ICU's rules every code point is its own grapheme.
        for (std::size_t unit = 1; unit <= units.size(); ++unit) {
            if (byteOfUnit[unit] != caretStops.back())
                caretStops.push_back(byteOfUnit[unit]);
        }
        return;
    }
    for (std::int32_t unit = ubrk_next(iterator.get()); unit != UBRK_DONE; unit = ubrk_next(iterator.get()))
        caretStops.push_back(byteOfUnit[static_cast<std::size_t>(unit)]);
}

void UnicodeTextAnalysis::Data::ResolveBidi(std::int32_t baseDirection)
{
    const UBiDiLevel baseLevel = baseDirection == 1 ? 1 : 0;
    levels.assign(units.size(), baseLevel);
    if (units.empty()) {
        paragraphs.push_back(Paragraph { 0, 0, 0, baseLevel });
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    BidiPtr bidi(ubidi_open());
    if (bidi)
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
            baseLevel, nullptr, &status);
    const UBiDiLevel* resolved = bidi && U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (resolved != nullptr && U_SUCCESS(status))
        std::copy(resolved, resolved + units.size(), levels.begin());

    // Paragraphs end after each separator (CR LF counts as one).
    const Utf8View view(text);
    std::size_t start = 0;
    for (std::size_t position = 0; position < text.size();) {
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        std::size_t end = position + count;
        if (!IsParagraphSeparator(c)) {
            position = end;
            continue;
        }
        if (c == 0x0D && end < text.size() && text[end] == '\n')
            ++end;
        paragraphs.push_back(Paragraph { start, end - start, end - position, baseLevel });
        start = position = end;
    }
    if (start < text.size() || paragraphs.empty())
        paragraphs.push_back(Paragraph { start, text.size() - start, 0, baseLevel });
}

void UnicodeTextAnalysis::Data::FindScriptRuns()
{
    if (text.empty())
        return;
    const Utf8View view(text);
    std::vector<std::pair<std::size_t, UScriptCode>> scripts;
    UScriptCode pending = USCRIPT_COMMON;
    for (std::size_t position = 0; position < text.size();) {
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status))
            script = USCRIPT_COMMON;
        scripts.emplace_back(position, script);
        if (pending == USCRIPT_COMMON && !IsUnresolvedScript(script))
            pending = script;
        position += count;
    }
    // Common and inherited characters join the script before them, or at the
    // start of the text the first real script after them.
    UScriptCode current = pending;
    for (auto& [position, script] : scripts) {
        if (IsUnresolvedScript(script))
            script = current;
        else
            current = script;
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::uint32_t tag = TagOf(uscript_getShortName(scripts[i].second));
        if (!scriptRuns.empty() && scriptRuns.back().scriptTag == tag)
            continue;
        if (!scriptRuns.empty())
            scriptRuns.back().length = scripts[i].first - scriptRuns.back().start;
        scriptRuns.push_back(ScriptRun { scripts[i].first, 0, tag });
    }
    scriptRuns.back().length = text.size() - scriptRuns.back().start;
}

void UnicodeTextAnalysis::Data::FindLineBreaks(const std::string& locale)
{
    lineBreaks.assign(text.size() + 1, static_cast<std::uint8_t>(UnicodeLineBreak::None));
    lineBreaks[text.size()] = static_cast<std::uint8_t>(UnicodeLineBreak::Mandatory);
    if (units.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakCloser> iterator(ubrk_open(UBRK_LINE, locale.c_str(),
        reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()), &status));
    if (U_FAILURE(status) || !iterator)
        return;
    for (std::int32_t unit = ubrk_next(iterator.get()); unit != UBRK_DONE; unit = ubrk_next(iterator.get())) {
        const std::size_t byte = byteOfUnit[static_cast<std::size_t>(unit)];
        const bool hard = ubrk_getRuleStatus(iterator.get()) >= UBRK_LINE_HARD;
        if (byte < text.size())
            lineBreaks[byte] = static_cast<std::uint8_t>(hard ? UnicodeLineBreak::Mandatory : UnicodeLineBreak::Allowed);
    }
}

UnicodeTextAnalysis::UnicodeTextAnalysis(std::string_view text, std::int32_t baseDirection, std::string_view language)
{
    if (!IsWellFormedUtf8(text))
        throw std::invalid_argument(MalformedInputMessage);
    auto data = std::make_shared<Data>();
    data->text.assign(text);
    data->Decode();
    const std::string locale = IcuLocale(language);
    data->FindCaretStops(locale);
    data->FindLineBreaks(locale);
    data->ResolveBidi(baseDirection);
    data->FindScriptRuns();
    m_data = std::move(data);
}

const std::string& UnicodeTextAnalysis::Text() const noexcept
{
    return m_data->text;
}

std::size_t UnicodeTextAnalysis::Length() const noexcept
{
    return m_data->text.size();
}

bool UnicodeTextAnalysis::IsCaretStop(std::size_t offset) const noexcept
{
    if (offset > Length())
        return false;
    return std::binary_search(m_data->caretStops.begin(), m_data->caretStops.end(), offset) || offset == Length();
}

std::size_t UnicodeTextAnalysis::NextCaretStop(std::size_t offset) const noexcept
{
    const auto& stops = m_data->caretStops;
    const auto it = std::upper_bound(stops.begin(), stops.end(), offset);
    return it == stops.end() ? Length() : std::min(*it, Length());
}

std::size_t UnicodeTextAnalysis::PreviousCaretStop(std::size_t offset) const noexcept
{
    const auto& stops = m_data->caretStops;
    const std::size_t limit = std::min(offset, Length() + 1);
    const auto it = std::lower_bound(stops.begin(), stops.end(), limit);
    return it == stops.begin() ? 0 : *(it - 1);
}

UnicodeLineBreak UnicodeTextAnalysis::GetLineBreak(std::size_t offset) const noexcept
{
    if (offset > Length())
        return UnicodeLineBreak::None;
    return static_cast<UnicodeLineBreak>(m_data->lineBreaks[offset]);
}

std::uint64_t UnicodeTextAnalysis::GetRangeSignature(std::size_t offset, std::size_t length) const noexcept
{
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * prime; };
    const std::size_t end = std::min(Length(), offset + std::min(length, Length()));
    for (std::size_t i = std::min(offset, Length()); i < end; ++i)
        mix(GetBidiLevel(i));
    for (const ScriptRun& run : m_data->scriptRuns) {
        if (run.start < end && run.start + run.length > offset) {
            mix(run.start < offset ? 0 : run.start - offset);
            mix(run.scriptTag);
        }
    }
    return hash;
}

std::uint64_t UnicodeTextAnalysis::GetMemoryCost() const noexcept
{
    const Data& data = *m_data;
    return sizeof(Data) + data.text.capacity() + data.units.capacity() * 2 + data.unitOfByte.capacity() * 4
        + data.byteOfUnit.capacity() * 8 + data.caretStops.capacity() * 8 + data.paragraphs.capacity() * sizeof(Paragraph)
        + data.levels.capacity() + data.scriptRuns.capacity() * sizeof(ScriptRun) + data.lineBreaks.capacity();
}

const std::vector<UnicodeTextAnalysis::Paragraph>& UnicodeTextAnalysis::GetParagraphs() const noexcept
{
    return m_data->paragraphs;
}

std::uint8_t UnicodeTextAnalysis::GetBidiLevel(std::size_t offset) const noexcept
{
    if (offset < Length())
        return m_data->levels[static_cast<std::size_t>(m_data->unitOfByte[offset])];
    return m_data->paragraphs.empty() ? 0 : m_data->paragraphs.back().baseLevel;
}

const std::vector<UnicodeTextAnalysis::ScriptRun>& UnicodeTextAnalysis::GetScriptRuns() const noexcept
{
    return m_data->scriptRuns;
}

std::vector<UnicodeTextAnalysis::BidiRun> UnicodeTextAnalysis::GetVisualRuns(std::size_t start, std::size_t length) const
{
    const Data& data = *m_data;
    if (start > Length() || length > Length() - start)
        throw std::out_of_range(CrossingParagraphMessage);
    const auto paragraph = std::find_if(data.paragraphs.begin(), data.paragraphs.end(),
        [&](const Paragraph& p) { return start >= p.start && start < p.start + p.length; });
    if (length == 0)
        return {};
    if (paragraph == data.paragraphs.end() || start + length > paragraph->start + paragraph->length)
        throw std::out_of_range(CrossingParagraphMessage);

    const std::int32_t paragraphStart = data.unitOfByte[paragraph->start];
    const std::int32_t paragraphLimit = data.unitOfByte[paragraph->start + paragraph->length];
    UErrorCode status = U_ZERO_ERROR;
    BidiPtr bidi(ubidi_open());
    BidiPtr line(ubidi_open());
    if (!bidi || !line)
        throw std::runtime_error(BidiFailureMessage);
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(data.units.data()) + paragraphStart,
        paragraphLimit - paragraphStart, paragraph->baseLevel, nullptr, &status);
    ubidi_setLine(bidi.get(), data.unitOfByte[start] - paragraphStart, data.unitOfByte[start + length] - paragraphStart,
        line.get(), &status);
    const std::int32_t count = ubidi_countRuns(line.get(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error(BidiFailureMessage);

    std::vector<BidiRun> runs;
    runs.reserve(static_cast<std::size_t>(count));
    const std::int32_t lineStart = data.unitOfByte[start];
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t logicalStart = 0;
        std::int32_t runLength = 0;
        ubidi_getVisualRun(line.get(), i, &logicalStart, &runLength);
        const UBiDiLevel level = ubidi_getLevelAt(line.get(), logicalStart);
        const std::size_t byteStart = data.byteOfUnit[static_cast<std::size_t>(lineStart + logicalStart)];
        const std::size_t byteEnd = data.byteOfUnit[static_cast<std::size_t>(lineStart + logicalStart + runLength)];
        runs.push_back(BidiRun { byteStart, byteEnd - byteStart, level });
    }
    return runs;
}

std::int64_t FindLastLineBreakOpportunity(std::string_view text)
{
    const UnicodeTextAnalysis analysis(text, 0, {});
    for (std::size_t r = text.size(); r > 0;) {
        r = analysis.PreviousCaretStop(r);
        if (analysis.GetLineBreak(r) == UnicodeLineBreak::Allowed)
            return static_cast<std::int64_t>(r);
    }
    return -1;
}

bool IsSpaceOrTabAt(std::string_view text, std::size_t offset) noexcept
{
    if (offset >= text.size())
        return false;
    std::size_t count = 0;
    const std::uint32_t c = Utf8View(text).DecodeAt(offset, count);
    return c == 0x20 || c == 0x09;
}

} // namespace Tovalin
