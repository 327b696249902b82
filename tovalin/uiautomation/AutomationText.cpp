#include "tovalin/uiautomation/AutomationText.h"

#include "tovalin/platform/Utf8ToWide.h"

#include <limits>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::size_t LongestConvertedText = static_cast<std::size_t>(std::numeric_limits<int>::max());

} // namespace

// The platform's strict conversions answer invalid text with an empty
// string; here the two failures are told apart, since a client must hear
// which it was.
std::u16string Utf8ToUtf16(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.size() > LongestConvertedText)
        throw std::length_error("Automation text exceeds the Win32 conversion limit.");
    std::u16string converted = Utf8ToWide(text);
    if (converted.empty())
        throw std::invalid_argument("Automation text is not valid UTF-8.");
    return converted;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return {};
    if (length > LongestConvertedText)
        throw std::length_error("Automation text exceeds the Win32 conversion limit.");
    std::string converted = WideToUtf8(std::u16string_view(text, length));
    if (converted.empty())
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
    VariantInit(variant);
    BSTR string = StringToBstr(text);
    if (string == nullptr)
        return E_OUTOFMEMORY;
    variant->vt = VT_BSTR;
    variant->bstrVal = string;
    return S_OK;
}

} // namespace Tovalin::Platform::Win32
