#include "tovalin/platform/win32/WindowHandleString.h"

#include <charconv>
#include <cstdint>

namespace Tovalin::Win32 {

std::optional<HWND> ParseWindowHandleString(std::string_view text) noexcept
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    // from_chars into an unsigned type takes hexadecimal digits only: a sign,
    // a space or a second prefix stops it before the end.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

} // namespace Tovalin::Win32
