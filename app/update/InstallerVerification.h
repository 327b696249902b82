#pragma once

#include "app/update/DownloadResult.h"
#include "app/update/UpdateFeed.h"

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/runtime/AsyncOperationState.h"

#include <string>

namespace ScrivletUpdate {

// An installer whose size and digest matched the signed feed, kept open with
// writing and deletion denied to others from the check until it is started,
// so that the file started is the file checked. Closing waits for the start.
class VerifiedInstaller {
public:
    VerifiedInstaller(std::u16string path, HANDLE file) noexcept;
    ~VerifiedInstaller();
    VerifiedInstaller(const VerifiedInstaller&) = delete;
    VerifiedInstaller& operator=(const VerifiedInstaller&) = delete;

    const std::u16string& Path() const noexcept { return m_path; }
    HANDLE File() const noexcept { return m_file; }

private:
    std::u16string m_path;
    HANDLE m_file;
};

// Reads the installer once more through one no-follow handle and compares
// its size and SHA-256 with the package. On success the result carries the
// open file in `verifiedInstaller`. Throws OperationCancelledException.
DownloadResult VerifyInstaller(
    const std::u16string& installerPath, const UpdatePackage& package, const Tovalin::CancellationToken& cancellation);

// Starts the verified installer through the shell, only while its path still
// names the file that was verified. False with the error text otherwise.
bool LaunchInstaller(const VerifiedInstaller& installer, std::string& errorText);

// Removes earlier "ScrivletSetup-*.exe" and "*.part" files of the download
// folder, except the one to keep; errors are ignored.
void RemoveStaleInstallers(const std::u16string& downloadFolder, const std::u16string& pathToKeep);

} // namespace ScrivletUpdate
