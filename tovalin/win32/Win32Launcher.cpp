#include "tovalin/win32/Win32Launcher.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Utf8Validation.h"

#include <filesystem>
#include <system_error>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::int32_t launcherAccepted = 0;
constexpr std::int32_t launcherInvalidArgument = 4;
constexpr std::int32_t launcherRefused = 7;

// The shell takes terminated strings: text after an embedded NUL would be
// cut off silently, so "/x/run.exe\0.txt" would open what a caller that
// checked the whole argument never approved.
bool IsLaunchableArgument(const std::string& argument)
{
    return !argument.empty() && argument.find('\0') == std::string::npos && IsWellFormedUtf8(argument);
}

std::int32_t LauncherShellStatus(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result) > 32 ? launcherAccepted : launcherRefused;
}

std::int32_t OpenWithLauncherShell(const std::string& argument)
{
    if (!IsLaunchableArgument(argument))
        return launcherInvalidArgument;
    const std::u16string wide = Utf8ToWide(argument);
    if (wide.empty())
        return launcherInvalidArgument;
    return LauncherShellStatus(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

} // namespace

std::int32_t Win32Launcher::GetAvailability()
{
    return 0;
}

std::int32_t Win32Launcher::OpenUri(const std::string& uri)
{
    return OpenWithLauncherShell(uri);
}

std::int32_t Win32Launcher::OpenFile(const std::string& path)
{
    return OpenWithLauncherShell(path);
}

std::int32_t Win32Launcher::RevealInFileManager(const std::string& path)
{
    if (!IsLaunchableArgument(path))
        return launcherInvalidArgument;
    std::error_code error;
    const std::filesystem::file_status status
        = std::filesystem::status(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (status.type() == std::filesystem::file_type::none || status.type() == std::filesystem::file_type::not_found)
        return launcherRefused;
    const std::u16string wide = Utf8ToWide(path);
    if (wide.empty())
        return launcherInvalidArgument;
    // The path goes in as it is: a quote in it cannot be escaped for
    // explorer.exe's own parsing anyway.
    const std::u16string parameters = u"/select,\"" + wide + u"\"";
    return LauncherShellStatus(ShellExecuteW(nullptr, u"open", u"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL));
}

} // namespace Tovalin::Platform::Win32
