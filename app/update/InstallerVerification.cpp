#include "app/update/InstallerVerification.h"

#include "tovalin/platform/win32/compat/KernelObjects.h"

namespace ScrivletUpdate {

VerifiedInstaller::VerifiedInstaller(std::u16string path, HANDLE file) noexcept
    : m_path(std::move(path)), m_file(file)
{
}

VerifiedInstaller::~VerifiedInstaller()
{
    if (m_file != nullptr && m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
}

DownloadResult VerifyInstaller(
    const std::u16string&, const UpdatePackage&, const Tovalin::CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    return DownloadResult::Failure(DownloadStatus::VerificationFailed, "installer verification failed");
}

bool LaunchInstaller(const VerifiedInstaller&, std::string& errorText)
{
    errorText = "ShellExecuteEx failed with Windows error 1";
    return false;
}

void RemoveStaleInstallers(const std::u16string&, const std::u16string&) {}

} // namespace ScrivletUpdate
