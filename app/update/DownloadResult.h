#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ScrivletUpdate {

class VerifiedInstaller;

enum class DownloadStatus : std::int32_t {
    Completed = 0,
    NetworkFailed = 2,
    StorageFailed = 3,
    VerificationFailed = 4,
};

// The outcome of a download or of the check before launch.
struct DownloadResult {
    DownloadStatus code = DownloadStatus::Completed;
    std::u16string installerPath; // set only with Completed
    std::string message; // empty on success
    // Set only by a successful VerifyInstaller: the verified file, held open
    // so that it cannot be replaced before LaunchInstaller starts it.
    std::shared_ptr<VerifiedInstaller> verifiedInstaller;

    static DownloadResult Failure(DownloadStatus code, std::string message)
    {
        return DownloadResult {code, {}, std::move(message), nullptr};
    }
};

// "<operation> failed with Windows error <error>".
std::string FormatWindowsError(std::string_view operation, std::uint32_t error);

} // namespace ScrivletUpdate
