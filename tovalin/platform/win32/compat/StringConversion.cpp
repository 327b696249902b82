#include "tovalin/platform/win32/compat/StringConversion.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The allowed range of the byte after a lead byte (Unicode's table of
// well-formed UTF-8), which excludes overlong forms, surrogates and values
// above U+10FFFF.
void SecondByteRange(unsigned char lead, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
}

int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (InRange(lead, 0xC2, 0xDF))
        return 2;
    if (InRange(lead, 0xE0, 0xEF))
        return 3;
    if (InRange(lead, 0xF0, 0xF4))
        return 4;
    return 0;
}

// Decodes one code point at `input`; an ill-formed sequence yields U+FFFD for
// its maximal well-formed prefix (at least one byte) and sets `valid` false.
char32_t DecodeUtf8(const unsigned char* input, std::size_t available, std::size_t& consumed, bool& valid)
{
    const unsigned char lead = input[0];
    const int length = SequenceLength(lead);
    consumed = 1;
    valid = false;
    if (length == 0)
        return ReplacementCharacter;
    if (length == 1) {
        valid = true;
        return lead;
    }
    char32_t value = lead & (0xFF >> (length + 1));
    for (int index = 1; index < length; ++index) {
        if (consumed >= available)
            return ReplacementCharacter;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (index == 1)
            SecondByteRange(lead, low, high);
        if (!InRange(input[index], low, high))
            return ReplacementCharacter;
        value = (value << 6) | (input[index] & 0x3F);
        ++consumed;
    }
    valid = true;
    return value;
}

// Where a conversion's output goes: counted only (the caller asks for its
// size), or written into the caller's buffer as far as it reaches, so that no
// conversion builds a copy of its own and a buffer large enough is filled in
// one pass.
template <typename Char>
struct ConversionCount {
    std::size_t count = 0;

    void Put(Char) { ++count; }
    template <typename In>
    void Run(const In* first, const In* last)
    {
        count += static_cast<std::size_t>(last - first);
    }
};

template <typename Char>
struct ConversionOutput {
    Char* at = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;

    void Put(Char unit)
    {
        if (count < capacity)
            at[count] = unit;
        ++count;
    }
    template <typename In>
    void Run(const In* first, const In* last)
    {
        const auto length = static_cast<std::size_t>(last - first);
        if (count < capacity) {
            const std::size_t room = std::min(length, capacity - count);
            std::transform(first, first + room, at + count, [](In unit) { return static_cast<Char>(unit); });
        }
        count += length;
    }
};

template <typename Output>
void AppendUtf16(Output& output, char32_t value)
{
    if (value < 0x10000) {
        output.Put(static_cast<char16_t>(value));
        return;
    }
    value -= 0x10000;
    output.Put(static_cast<char16_t>(0xD800 + (value >> 10)));
    output.Put(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

template <typename Output>
void AppendUtf8(Output& output, char32_t value)
{
    if (value < 0x80) {
        output.Put(static_cast<char>(value));
    } else if (value < 0x800) {
        output.Put(static_cast<char>(0xC0 | (value >> 6)));
        output.Put(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        output.Put(static_cast<char>(0xE0 | (value >> 12)));
        output.Put(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        output.Put(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        output.Put(static_cast<char>(0xF0 | (value >> 18)));
        output.Put(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        output.Put(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        output.Put(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}


// Where the run of ASCII units from `offset` ends: eight bytes at a time
// while no byte has a bit above ASCII's.
template <typename Unit>
std::size_t AsciiRunEnd(const Unit* text, std::size_t offset, std::size_t length)
{
    constexpr std::size_t perWord = sizeof(std::uint64_t) / sizeof(Unit);
    constexpr std::uint64_t high = sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
    while (offset + perWord <= length) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + offset, sizeof(word));
        if ((word & high) != 0)
            break;
        offset += perWord;
    }
    while (offset < length && text[offset] < 0x80)
        ++offset;
    return offset;
}

template<typename Char>
std::size_t TerminatedLength(const Char* text)
{
    std::size_t length = 0;
    while (text[length] != Char{})
        ++length;
    return length + 1;
}

// Counts the conversion, then writes it when the caller asked for more than
// its size and the buffer holds it; false (the last error set) on failure,
// with the buffer untouched. A buffer that holds any output of the input's
// length (`fits`) is written in one pass when nothing can fail on the way.
template <typename Char, typename Convert>
int DeliverOutput(Convert convert, Char* output, int outputCount, bool fits)
{
    if (outputCount != 0 && fits) {
        ConversionOutput<Char> converted { output, static_cast<std::size_t>(outputCount), 0 };
        convert(converted);
        return static_cast<int>(converted.count);
    }
    ConversionCount<Char> counted;
    if (!convert(counted))
        return FailWithLastError(ERROR_NO_UNICODE_TRANSLATION);
    if (counted.count > static_cast<std::size_t>(INT32_MAX))
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    const int size = static_cast<int>(counted.count);
    if (outputCount == 0)
        return size;
    if (size > outputCount)
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    ConversionOutput<Char> written { output, static_cast<std::size_t>(outputCount), 0 };
    convert(written);
    return size;
}

bool BuffersOverlap(const void* input, const void* output)
{
    return input != nullptr && input == output;
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByteStr, int multiByteCount,
    LPWSTR wideCharStr, int wideCharCount)
{
    if (codePage != CP_UTF8)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0)
        return FailWithLastError(ERROR_INVALID_FLAGS);
    if (multiByteStr == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCharCount < 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if ((wideCharCount > 0 && wideCharStr == nullptr) || BuffersOverlap(multiByteStr, wideCharStr))
        return FailWithLastError(ERROR_INVALID_PARAMETER);

    const auto* input = reinterpret_cast<const unsigned char*>(multiByteStr);
    const std::size_t length = multiByteCount == -1 ? TerminatedLength(multiByteStr)
                                                    : static_cast<std::size_t>(multiByteCount);
    const auto convert = [input, length, flags](auto& converted) {
        for (std::size_t offset = 0; offset < length;) {
            // Runs of ASCII, most of any text, are copied as they are.
            const std::size_t ascii = AsciiRunEnd(input, offset, length);
            if (ascii > offset) {
                converted.Run(input + offset, input + ascii);
                offset = ascii;
                continue;
            }
            std::size_t consumed = 0;
            bool valid = false;
            const char32_t value = DecodeUtf8(input + offset, length - offset, consumed, valid);
            if (!valid && (flags & MB_ERR_INVALID_CHARS) != 0)
                return false;
            AppendUtf16(converted, value);
            offset += consumed;
        }
        return true;
    };
    // Each byte gives at most one unit.
    const bool fits = (flags & MB_ERR_INVALID_CHARS) == 0 && length <= static_cast<std::size_t>(wideCharCount);
    return DeliverOutput(convert, wideCharStr, wideCharCount, fits);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideCharStr, int wideCharCount,
    LPSTR multiByteStr, int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar)
{
    if (codePage != CP_UTF8)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0)
        return FailWithLastError(ERROR_INVALID_FLAGS);
    // The UTF-8 code page has no default character.
    if (defaultChar != nullptr || usedDefaultChar != nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (wideCharStr == nullptr || wideCharCount == 0 || wideCharCount < -1 || multiByteCount < 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if ((multiByteCount > 0 && multiByteStr == nullptr) || BuffersOverlap(wideCharStr, multiByteStr))
        return FailWithLastError(ERROR_INVALID_PARAMETER);

    const std::size_t length = wideCharCount == -1 ? TerminatedLength(wideCharStr)
                                                   : static_cast<std::size_t>(wideCharCount);
    const auto convert = [wideCharStr, length, flags](auto& converted) {
        for (std::size_t offset = 0; offset < length; ++offset) {
            const std::size_t ascii = AsciiRunEnd(wideCharStr, offset, length);
            if (ascii > offset) {
                converted.Run(wideCharStr + offset, wideCharStr + ascii);
                offset = ascii - 1;
                continue;
            }
            const char16_t unit = wideCharStr[offset];
            char32_t value = unit;
            if (IsHighSurrogate(unit) && offset + 1 < length && IsLowSurrogate(wideCharStr[offset + 1])) {
                value = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wideCharStr[offset + 1] - 0xDC00);
                ++offset;
            } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
                if ((flags & WC_ERR_INVALID_CHARS) != 0)
                    return false;
                value = ReplacementCharacter;
            }
            AppendUtf8(converted, value);
        }
        return true;
    };
    // Each unit gives at most three bytes (a pair of two, four).
    const bool fits = (flags & WC_ERR_INVALID_CHARS) == 0 && length <= static_cast<std::size_t>(multiByteCount) / 3;
    return DeliverOutput(convert, multiByteStr, multiByteCount, fits);
}

namespace Win32Compat::Detail {

std::u16string Utf8ToUtf16Lossy(std::string_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    std::u16string converted(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), static_cast<int>(converted.size()));
    return converted;
}

namespace {

std::optional<std::string> Utf16ToUtf8(std::u16string_view text, DWORD flags)
{
    if (text.empty())
        return std::string();
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::nullopt;
    std::string converted(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, converted.data(), needed, nullptr, nullptr);
    return converted;
}

} // namespace

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text)
{
    return Utf16ToUtf8(text, WC_ERR_INVALID_CHARS);
}

std::string Utf16ToUtf8Lossy(std::u16string_view text)
{
    return Utf16ToUtf8(text, 0).value_or(std::string());
}

} // namespace Win32Compat::Detail
