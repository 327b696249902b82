// Temporary: stand-ins until the verification helpers land.
#include "app/update/PendingTg.h"

#include "tovalin/platform/win32/compat/FileApi.h"

#include <filesystem>

namespace ScrivletUpdate {

std::string FormatWindowsError(std::string_view operation, DWORD error)
{
    return std::string(operation) + " failed with Windows error " + std::to_string(error);
}

void RemoveStaleInstallers(const std::u16string& downloadFolder, const std::u16string& keepPath)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::path(downloadFolder), error);
    if (error)
        return;
    for (const auto& entry : entries) {
        const std::filesystem::path& path = entry.path();
        const std::u16string name = path.filename().u16string();
        const std::u16string extension = path.extension().u16string();
        if (path.u16string() == std::filesystem::path(keepPath).u16string() || name.size() < 14
            || !name.starts_with(u"ScrivletSetup-") || (extension != u".exe" && extension != u".part"))
            continue;
        DeleteFileW(path.u16string().c_str());
    }
}

} // namespace ScrivletUpdate
