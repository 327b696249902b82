/*
 * Converts window handles to hexadecimal text and back, rejecting text that is not entirely one
 * number.
 */
#include "tovalin/win32/WindowIdentity.h"

#include "tovalin/win32/FormatHexU64.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace Tovalin::Platform::Win32 {

ParsedWindowIdentity ParseWindowIdentity(const std::string& identity) noexcept
{
    if (identity.empty())
        return {};
    const char* begin = identity.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would reject valid text.
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 16);
    // An embedded NUL ends strtoull early and counts as text left over.
    if (end == begin || errno == ERANGE || end != begin + identity.size())
        return {};
    return { true, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)) };
}

std::string FormatWindowIdentity(HWND window)
{
    return FormatHexU64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)));
}

} // namespace Tovalin::Platform::Win32
