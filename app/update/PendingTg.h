// Temporary: stand-ins for the feed and result types until their own headers land.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace ScrivletUpdate {

struct UpdateConfiguration {
    std::string feedUrl;
    std::string publicKey;
    std::string packageId;
    std::string channel;
    std::string platform;
    std::string currentVersion;
    std::string highestVersionSeen;
    std::u16string downloadFolder;
};

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t rc = 0;
    bool hasRc = false;
};

struct UpdatePackage {
    Version version;
    std::string versionText;
    std::string url;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256 {};
};

enum class DownloadStatus {
    Completed = 0,
    NetworkFailed = 2,
    StorageFailed = 3,
    VerificationFailed = 4,
};

struct DownloadResult {
    DownloadStatus code = DownloadStatus::Completed;
    std::u16string installerPath;
    std::string message;
};

std::string FormatWindowsError(std::string_view operation, DWORD error);
void RemoveStaleInstallers(const std::u16string& downloadFolder, const std::u16string& keepPath);

} // namespace ScrivletUpdate
