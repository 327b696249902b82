#include "tovalin/platform/win32/WideToUtf8.h"

#include "tovalin/platform/win32/compat/StringConversion.h"

#include <climits>

namespace Tovalin::Platform::Win32 {

std::string WideToUtf8(std::u16string_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, converted.data(), size, nullptr, nullptr) != size)
        return {};
    return converted;
}

} // namespace Tovalin::Platform::Win32
