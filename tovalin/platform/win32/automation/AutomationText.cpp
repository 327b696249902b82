/*
 * Converts automation text between UTF-8 and UTF-16 and packs it as a BSTR or a string VARIANT.
 * Both conversions measure first and then fill a buffer of that size; malformed or oversized input
 * throws, while a failed BSTR allocation comes back as null or E_OUTOFMEMORY.
 */
#include "tovalin/platform/win32/automation/AutomationText.h"

#include "tovalin/platform/win32/compat/StringConversion.h"

#include <limits>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {

namespace {

// The Win32 conversion calls take lengths as int, so a longer size would not survive the cast.
constexpr std::size_t LongestConvertedText = static_cast<std::size_t>(std::numeric_limits<int>::max());

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    // The conversion calls report a zero length as an error, so empty text must return early.
    if (text.empty())
        return {};
    if (text.size() > LongestConvertedText)
        throw std::length_error("Automation text exceeds the Win32 conversion limit.");
    const int length = static_cast<int>(text.size());
    const int measured = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (measured < 1)
        throw std::invalid_argument("Automation text is not valid UTF-8.");
    std::u16string converted(static_cast<std::size_t>(measured), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, converted.data(), measured)
        != measured)
        throw std::invalid_argument("Automation text is not valid UTF-8.");
    return converted;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return {};
    if (length > LongestConvertedText)
        throw std::length_error("Automation text exceeds the Win32 conversion limit.");
    const int count = static_cast<int>(length);
    const int measured
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, nullptr, 0, nullptr, nullptr);
    // Zero means failure here, such as an unpaired surrogate, because empty input has already
    // returned.
    if (measured < 1)
        throw std::invalid_argument("Automation text is not valid UTF-16.");
    std::string converted(static_cast<std::size_t>(measured), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, converted.data(), measured, nullptr, nullptr)
        != measured)
        throw std::invalid_argument("Automation text is not valid UTF-16.");
    return converted;
}

BSTR StringToBstr(std::string_view text)
{
    const std::u16string converted = Utf8ToUtf16(text);
    return SysAllocStringLen(converted.data(), static_cast<UINT>(converted.size()));
}

HRESULT StringToBstrVariant(std::string_view text, VARIANT* variant)
{
    // Initialized first, so the variant is empty if the conversion throws or the allocation fails.
    VariantInit(variant);
    BSTR string = StringToBstr(text);
    if (string == nullptr)
        return E_OUTOFMEMORY;
    variant->vt = VT_BSTR;
    variant->bstrVal = string;
    return S_OK;
}

} // namespace Tovalin::Platform::Win32
