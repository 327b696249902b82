// The user-dirs file names the user's folders and is read as outside input.
// Any bytes must parse without a crash, and every folder taken from it must
// be an absolute, valid UTF-8 path without control characters or a trailing
// separator, named by a key of the file's own form.

#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/XdgUserDirs.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void RequireUserDir(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsValidUtf8Path(const std::string& path)
{
    return path.size() < static_cast<std::size_t>(INT_MAX)
        && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0)
        > 0;
}

void CheckFolders(std::string_view text, std::string_view home)
{
    for (const auto& [key, path] : Win32Compat::Internal::ParseXdgUserDirs(text, home)) {
        RequireUserDir(!key.empty());
        for (char c : key)
            RequireUserDir((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        RequireUserDir(!path.empty() && path.front() == '/');
        RequireUserDir(path.size() == 1 || path.back() != '/');
        RequireUserDir(IsValidUtf8Path(path));
        for (char c : path)
            RequireUserDir(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFolders(text, "/home/user");
    CheckFolders(text, "");
    return 0;
}
