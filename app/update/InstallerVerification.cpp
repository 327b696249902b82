#include "app/update/InstallerVerification.h"

#include "app/update/InstallerHash.h"

#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/ShellExecute.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace ScrivletUpdate {

namespace {

constexpr DWORD InstallerReadBlockBytes = 65536;
constexpr std::u16string_view StaleInstallerPrefix = u"ScrivletSetup-";
constexpr std::string_view InstallerMissingMessage = "installer is missing or its size changed";
constexpr std::string_view InstallerChangedMessage = "installer no longer matches signed SHA-256";

DownloadResult InstallerVerificationFailure(std::string_view message)
{
    return DownloadResult::Failure(DownloadStatus::VerificationFailed, std::string(message));
}

// Owns a handle of the layer's table until it goes out of scope or is released.
class InstallerHandle {
public:
    explicit InstallerHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~InstallerHandle()
    {
        if (IsValid())
            CloseHandle(m_handle);
    }
    InstallerHandle(const InstallerHandle&) = delete;
    InstallerHandle& operator=(const InstallerHandle&) = delete;

    bool IsValid() const noexcept { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return m_handle; }
    HANDLE Release() noexcept { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle;
};

// A link in place of the installer is opened as the link itself, never
// followed, so what is checked and later compared is the entry in the folder.
HANDLE OpenInstallerEntry(const std::u16string& path, DWORD access, DWORD shareMode)
{
    return CreateFileW(path.c_str(), access, shareMode, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsPlainFile(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO tag {};
    return GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof(tag))
        && (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

std::optional<std::uint64_t> FileSize(HANDLE file)
{
    FILE_STANDARD_INFO info {};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof(info)) || info.Directory
        || info.EndOfFile.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
}

std::optional<FILE_ID_INFO> FileIdentity(HANDLE file)
{
    FILE_ID_INFO info {};
    if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof(info)))
        return std::nullopt;
    return info;
}

bool SameFile(const FILE_ID_INFO& a, const FILE_ID_INFO& b)
{
    return a.VolumeSerialNumber == b.VolumeSerialNumber
        && std::memcmp(a.FileId.Identifier, b.FileId.Identifier, sizeof(a.FileId.Identifier)) == 0;
}

// Whether the path still names the file the held handle has open. The fresh
// open asks for attributes only, which no share mode refuses.
bool PathStillNamesFile(const std::u16string& path, HANDLE heldFile)
{
    const InstallerHandle current(
        OpenInstallerEntry(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    if (!current.IsValid())
        return false;
    const std::optional<FILE_ID_INFO> held = FileIdentity(heldFile);
    const std::optional<FILE_ID_INFO> named = FileIdentity(current.Get());
    return held && named && SameFile(*held, *named);
}

bool IsStaleInstallerName(std::u16string_view name)
{
    const bool knownExtension = name.ends_with(u".exe") || name.ends_with(u".part");
    return knownExtension && name.size() >= StaleInstallerPrefix.size() && name.starts_with(StaleInstallerPrefix);
}

} // namespace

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
    const std::u16string& installerPath, const UpdatePackage& package, const Tovalin::CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();

    // Held with writing and deletion denied to every other opener, so the
    // bytes hashed here are the bytes LaunchInstaller starts.
    InstallerHandle file(OpenInstallerEntry(installerPath, GENERIC_READ, FILE_SHARE_READ));
    if (!file.IsValid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return InstallerVerificationFailure(InstallerMissingMessage);
        return DownloadResult::Failure(DownloadStatus::StorageFailed, "could not open installer");
    }
    if (!IsPlainFile(file.Get()) || FileSize(file.Get()) != package.size)
        return InstallerVerificationFailure(InstallerMissingMessage);

    InstallerHash hash;
    if (!hash.OpenProvider())
        return InstallerVerificationFailure("Windows SHA-256 is unavailable");
    if (!hash.Create())
        return InstallerVerificationFailure("could not initialize SHA-256");

    const auto block = std::make_unique<std::uint8_t[]>(InstallerReadBlockBytes);
    std::uint64_t total = 0;
    for (;;) {
        cancellation.ThrowIfCancellationRequested();
        DWORD read = 0;
        if (!ReadFile(file.Get(), block.get(), InstallerReadBlockBytes, &read, nullptr))
            return InstallerVerificationFailure(InstallerChangedMessage);
        if (read == 0)
            break;
        total += read;
        if (total > package.size || !hash.Add(block.get(), read))
            return InstallerVerificationFailure("installer verification failed");
    }
    Tovalin::Sha256Digest digest {};
    if (total != package.size || !hash.Finish(digest) || digest != package.sha256)
        return InstallerVerificationFailure(InstallerChangedMessage);

    DownloadResult result {DownloadStatus::Completed, installerPath, {}, nullptr};
    result.verifiedInstaller = std::make_shared<VerifiedInstaller>(installerPath, file.Release());
    return result;
}

bool LaunchInstaller(const VerifiedInstaller& installer, std::string& errorText)
{
    if (!PathStillNamesFile(installer.Path(), installer.File())) {
        errorText = InstallerChangedMessage;
        return false;
    }
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = installer.Path().c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        errorText = FormatWindowsError("ShellExecuteEx", GetLastError());
        return false;
    }
    // The program does not wait for the installer.
    if (info.hProcess != nullptr)
        CloseHandle(info.hProcess);
    errorText.clear();
    return true;
}

void RemoveStaleInstallers(const std::u16string& downloadFolder, const std::u16string& pathToKeep)
{
    const std::filesystem::path keep(pathToKeep);
    std::error_code error;
    std::filesystem::directory_iterator entry(std::filesystem::path(downloadFolder), error);
    // A listing error ends the pass quietly, wherever it happens.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (path != keep && IsStaleInstallerName(path.filename().u16string()))
            DeleteFileW(path.u16string().c_str());
    }
}

} // namespace ScrivletUpdate
