#include "app/update/InstallerDownload.h"

#include "app/update/InstallerHash.h"
#include "app/update/InstallerVerification.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/runtime/PrivateFolders.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ScrivletUpdate {

namespace {

using Tovalin::Platform::Win32::Utf8ToWide;
using Tovalin::Platform::Win32::WideToUtf8;

// All completions and the handle notifications.
constexpr DWORD InstallerNotificationMask = 0x097E0C00;

DownloadResult InstallerDownloadFailure(DownloadStatus code, std::string message)
{
    return DownloadResult::Failure(code, std::move(message));
}

void InstallerStatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
    DWORD informationLength)
{
    if (context == 0)
        return;
    reinterpret_cast<InstallerDownload*>(context)->OnStatus(status, information, informationLength);
}

// Thrown from the waits of a download whose deadline has passed; Run turns
// it into a failure once the request and the partial file are gone.
struct InstallerDeadlinePassed : std::exception {};

class InstallerFolderDescriptor {
public:
    InstallerFolderDescriptor() = default;
    InstallerFolderDescriptor(const InstallerFolderDescriptor&) = delete;
    InstallerFolderDescriptor& operator=(const InstallerFolderDescriptor&) = delete;
    ~InstallerFolderDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    void Reset(int descriptor)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }
    int Get() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};

// The download folder must be a real folder of this user that no one else
// can enter: a link in its place would send the installer elsewhere. The
// check is made on the opened folder, not on the name, which stays open for
// the download.
std::error_code OpenDownloadFolder(const std::u16string& folder, InstallerFolderDescriptor& opened)
{
    const std::string path = WideToUtf8(folder);
    if (path.empty())
        return std::make_error_code(std::errc::invalid_argument);
    if (const std::error_code error = Tovalin::Internal::CreatePrivateFolders(path))
        return error;
    opened.Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.Get() < 0)
        return std::error_code(errno == ELOOP ? ENOTDIR : errno, std::generic_category());
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0)
        return std::error_code(errno, std::generic_category());
    if (!S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    if (status.st_uid != ::geteuid())
        return std::make_error_code(std::errc::permission_denied);
    if ((status.st_mode & 077) != 0 && ::fchmod(opened.Get(), status.st_mode & 0700) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

// Nesting beyond this is no partial file of ours; it stays, and creating the
// partial file then fails.
constexpr int InstallerStaleTreeMaxDepth = 16;

// Removes whatever an earlier run left at `name` in `folder`: a file, a link
// (the link itself, never what it names) or a whole tree, walked through
// descriptors so that no link swapped in on the way is followed.
bool RemoveInstallerEntryAt(int folder, const char* name, int depth)
{
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return true;
    if ((errno != EISDIR && errno != EPERM) || depth >= InstallerStaleTreeMaxDepth)
        return false;
    const int descriptor = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    DIR* listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        ::close(descriptor);
        return false;
    }
    // Names first: removing entries while the listing is read may skip some.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    bool removed = true;
    for (const std::string& child : names)
        removed = RemoveInstallerEntryAt(::dirfd(listing), child.c_str(), depth + 1) && removed;
    ::closedir(listing);
    return removed && ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

// Removes the partial file on every way out but the final move. Declared
// before the file's handle so that the handle is closed first: the file is
// open without delete sharing.
class PartialFileRemoval {
public:
    explicit PartialFileRemoval(std::u16string path) : m_path(std::move(path)) {}
    PartialFileRemoval(const PartialFileRemoval&) = delete;
    PartialFileRemoval& operator=(const PartialFileRemoval&) = delete;
    ~PartialFileRemoval()
    {
        if (!m_released)
            DeleteFileW(m_path.c_str());
    }
    void Release() { m_released = true; }

private:
    std::u16string m_path;
    bool m_released = false;
};

class PartialFileHandle {
public:
    PartialFileHandle() = default;
    PartialFileHandle(const PartialFileHandle&) = delete;
    PartialFileHandle& operator=(const PartialFileHandle&) = delete;
    ~PartialFileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }

    // Creates a new file, readable but not writable by anyone else. A link
    // or anything else left at the path makes creation fail rather than be
    // written through, and the opened object must be a plain file.
    bool Create(const std::u16string& path)
    {
        m_handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return false;
        FILE_ATTRIBUTE_TAG_INFO information {};
        return GetFileInformationByHandleEx(m_handle, FileAttributeTagInfo, &information, sizeof(information))
            && (information.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }

    bool Write(const std::uint8_t* bytes, DWORD count)
    {
        DWORD written = 0;
        return WriteFile(m_handle, bytes, count, &written, nullptr) && written == count;
    }

    bool Close()
    {
        const bool flushed = FlushFileBuffers(m_handle) != FALSE;
        const bool closed = CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) != FALSE;
        return flushed && closed;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

DWORD InstallerCallError()
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_WINHTTP_INTERNAL_ERROR;
}

} // namespace

std::chrono::milliseconds InstallerDownloadTimeLimit(std::uint64_t size, const InstallerDeadlinePolicy& policy)
{
    const std::uint64_t rate = std::max<std::uint64_t>(policy.floorBytesPerSecond, 1);
    const std::uint64_t milliseconds = size / rate * 1000 + size % rate * 1000 / rate;
    return std::chrono::milliseconds(milliseconds) + policy.extraTime;
}

InstallerDownload::InstallerDownload(
    UpdateConfiguration configuration, UpdatePackage package, InstallerDeadlinePolicy deadlinePolicy)
    : m_configuration(std::move(configuration))
    , m_package(std::move(package))
    , m_deadlinePolicy(deadlinePolicy)
{
}

void InstallerDownload::Cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_condition.notify_all();
}

bool InstallerDownload::IsCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void InstallerDownload::ThrowIfCancelled() const
{
    if (IsCancelled())
        throw Tovalin::OperationCancelledException();
}

void InstallerDownload::BeginOperation()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        throw Tovalin::OperationCancelledException();
    if (m_deadline && Clock::now() >= *m_deadline)
        throw InstallerDeadlinePassed();
    m_operationComplete = false;
    m_asyncError = 0;
    m_bytesRead = 0;
}

DWORD InstallerDownload::FinishOperation(BOOL started, DWORD* bytesRead)
{
    if (!started) {
        const DWORD error = InstallerCallError();
        SetLastError(error);
        return error;
    }
    DWORD error = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto settled = [this] { return m_operationComplete || m_cancelled; };
        if (!m_deadline)
            m_condition.wait(lock, settled);
        else if (!m_condition.wait_until(lock, *m_deadline, settled))
            throw InstallerDeadlinePassed();
        if (m_cancelled)
            throw Tovalin::OperationCancelledException();
        error = m_asyncError;
        if (bytesRead != nullptr)
            *bytesRead = m_bytesRead;
    }
    if (error != 0)
        SetLastError(error);
    return error;
}

void InstallerDownload::OnStatus(DWORD status, LPVOID information, DWORD informationLength)
{
    std::lock_guard lock(m_mutex);
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        m_requestClosed = true;
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        m_bytesRead = informationLength;
        m_operationComplete = true;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        WINHTTP_ASYNC_RESULT result {};
        if (information != nullptr)
            std::memcpy(&result, information, sizeof(result));
        m_asyncError = result.dwError != 0 ? result.dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        m_operationComplete = true;
        break;
    }
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        m_operationComplete = true;
        break;
    default:
        return;
    }
    m_condition.notify_all();
}

void InstallerDownload::WaitUntilRequestClosed()
{
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [this] { return m_requestClosed; });
}

InstallerRequestContext::InstallerRequestContext(InstallerDownload& owner)
    : download(owner)
    , buffer(std::make_unique<std::uint8_t[]>(InstallerReadBufferBytes))
{
}

InstallerRequestContext::~InstallerRequestContext()
{
    if (request != nullptr) {
        WinHttpCloseHandle(request);
        // The buffer and the download must outlive every callback.
        if (requestStarted)
            download.WaitUntilRequestClosed();
    }
    if (connection != nullptr)
        WinHttpCloseHandle(connection);
    if (session != nullptr)
        WinHttpCloseHandle(session);
}

bool OpenInstallerRequest(const std::string& url, InstallerDownload& download, InstallerRequestContext& context,
    std::string& errorText)
{
    download.ThrowIfCancelled();
    const std::u16string wideUrl = Utf8ToWide(url);
    if (wideUrl.empty()) {
        errorText = "update URL is not valid UTF-8";
        return false;
    }
    URL_COMPONENTS parts {};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength
        = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS
        || parts.dwHostNameLength == 0) {
        errorText = "update URL must be an absolute HTTPS URL";
        return false;
    }
    const std::u16string host(parts.lpszHostName, parts.dwHostNameLength);
    std::u16string path = parts.dwUrlPathLength == 0 ? std::u16string(u"/")
                                                      : std::u16string(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    auto fail = [&errorText](std::string_view operation) {
        errorText = FormatWindowsError(operation, InstallerCallError());
        return false;
    };
    context.session = WinHttpOpen(u"Scrivlet Update/1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (context.session == nullptr)
        return fail("WinHttpOpen");
    if (!WinHttpSetTimeouts(context.session, 5000, 5000, 10000, 15000))
        return fail("WinHttpSetTimeouts");
    context.connection = WinHttpConnect(context.session, host.c_str(), parts.nPort, 0);
    if (context.connection == nullptr)
        return fail("WinHttpConnect");
    context.request = WinHttpOpenRequest(context.connection, u"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH);
    if (context.request == nullptr)
        return fail("WinHttpOpenRequest");
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(context.request, WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof(redirectPolicy)))
        return fail("WinHttpSetOption");
    if (WinHttpSetStatusCallback(context.request, InstallerStatusCallback, InstallerNotificationMask, 0)
        == WINHTTP_INVALID_STATUS_CALLBACK)
        return fail("WinHttpSetStatusCallback");
    auto contextValue = reinterpret_cast<DWORD_PTR>(&download);
    if (!WinHttpSetOption(context.request, WINHTTP_OPTION_CONTEXT_VALUE, &contextValue, sizeof(contextValue)))
        return fail("WinHttpSetOption(context)");
    context.requestStarted = true;

    download.BeginOperation();
    if (download.FinishOperation(WinHttpSendRequest(context.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
            WINHTTP_NO_REQUEST_DATA, 0, 0, contextValue))
        != 0)
        return fail("WinHttpSendRequest");
    download.BeginOperation();
    if (download.FinishOperation(WinHttpReceiveResponse(context.request, nullptr)) != 0)
        return fail("WinHTTP request");
    download.ThrowIfCancelled();

    DWORD statusCode = 0;
    DWORD length = sizeof(statusCode);
    if (!WinHttpQueryHeaders(context.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &statusCode, &length, WINHTTP_NO_HEADER_INDEX))
        statusCode = 0;
    if (statusCode != 200) {
        errorText = "update server returned HTTP " + std::to_string(statusCode);
        return false;
    }
    DWORD contentLength = 0;
    length = sizeof(contentLength);
    if (WinHttpQueryHeaders(context.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &contentLength, &length, WINHTTP_NO_HEADER_INDEX))
        context.contentLength = contentLength;
    return true;
}

std::error_code InstallerDownload::WaitForFolderTurn(int folder)
{
    // Another download into this folder (another session of this user) holds
    // the lock until it ends, within its own deadline.
    constexpr auto pollInterval = std::chrono::milliseconds(50);
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return {};
        if (errno != EWOULDBLOCK && errno != EINTR)
            return std::error_code(errno, std::generic_category());
        std::unique_lock lock(m_mutex);
        if (m_condition.wait_for(lock, pollInterval, [this] { return m_cancelled; }))
            throw Tovalin::OperationCancelledException();
    }
}

DownloadResult InstallerDownload::Run()
{
    ThrowIfCancelled();
    InstallerFolderDescriptor folder;
    std::error_code folderError = OpenDownloadFolder(m_configuration.downloadFolder, folder);
    if (!folderError)
        folderError = WaitForFolderTurn(folder.Get());
    if (folderError)
        return InstallerDownloadFailure(DownloadStatus::StorageFailed,
            "could not create the update download directory: " + folderError.message());

    m_deadline = Clock::now() + InstallerDownloadTimeLimit(m_package.size, m_deadlinePolicy);
    try {
        return RunInFolder(folder.Get());
    } catch (const InstallerDeadlinePassed&) {
        return InstallerDownloadFailure(DownloadStatus::NetworkFailed, std::string(InstallerDeadlineMessage));
    }
}

DownloadResult InstallerDownload::RunInFolder(int folder)
{
    const std::string finalName = "ScrivletSetup-" + m_package.versionText + ".exe";
    std::u16string finalPath = m_configuration.downloadFolder;
    if (!finalPath.ends_with(u'/'))
        finalPath.push_back(u'/');
    finalPath += Utf8ToWide(finalName);
    const std::u16string partialPath = finalPath + u".part";
    RemoveInstallerEntryAt(folder, (finalName + ".part").c_str(), 0);
    PartialFileRemoval partialRemoval(partialPath);

    InstallerRequestContext context(*this);
    std::string errorText;
    if (!OpenInstallerRequest(m_package.url, *this, context, errorText))
        return InstallerDownloadFailure(DownloadStatus::NetworkFailed, std::move(errorText));
    if (context.contentLength && *context.contentLength != m_package.size)
        return InstallerDownloadFailure(DownloadStatus::VerificationFailed,
            "the installer Content-Length does not match the signed feed");

    InstallerHash hash;
    if (!hash.OpenProvider())
        return InstallerDownloadFailure(DownloadStatus::VerificationFailed, "Windows SHA-256 is unavailable");
    if (!hash.Create())
        return InstallerDownloadFailure(DownloadStatus::VerificationFailed, "could not initialize SHA-256");

    PartialFileHandle partial;
    if (!partial.Create(partialPath))
        return InstallerDownloadFailure(DownloadStatus::StorageFailed, "could not create the partial installer");

    std::uint64_t total = 0;
    for (;;) {
        BeginOperation();
        DWORD count = 0;
        const BOOL started = WinHttpReadData(context.request, context.buffer.get(), InstallerReadBufferBytes, nullptr);
        if (const DWORD error = FinishOperation(started, &count); error != 0)
            return InstallerDownloadFailure(DownloadStatus::NetworkFailed, FormatWindowsError("WinHttpReadData", error));
        if (count == 0)
            break;
        // Never more than was asked for, never past the signed size.
        if (count > InstallerReadBufferBytes || total > m_package.size || count > m_package.size - total)
            return InstallerDownloadFailure(DownloadStatus::VerificationFailed,
                "the installer exceeds the size declared by the signed feed");
        if (!partial.Write(context.buffer.get(), count))
            return InstallerDownloadFailure(DownloadStatus::StorageFailed, "could not write the partial installer");
        if (!hash.Add(context.buffer.get(), count))
            return InstallerDownloadFailure(DownloadStatus::VerificationFailed, "could not hash the installer");
        total += count;
    }
    if (!partial.Close())
        return InstallerDownloadFailure(DownloadStatus::StorageFailed, "could not finalize the partial installer");

    std::array<std::uint8_t, 32> digest {};
    if (total != m_package.size || !hash.Finish(digest) || digest != m_package.sha256)
        return InstallerDownloadFailure(DownloadStatus::VerificationFailed,
            "the installer does not match the signed size and SHA-256");
    ThrowIfCancelled();

    if (!MoveFileExW(partialPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return InstallerDownloadFailure(DownloadStatus::StorageFailed, FormatWindowsError("MoveFileEx", GetLastError()));
    partialRemoval.Release();
    RemoveStaleInstallers(m_configuration.downloadFolder, finalPath);
    DownloadResult completed;
    completed.code = DownloadStatus::Completed;
    completed.installerPath = finalPath;
    return completed;
}

} // namespace ScrivletUpdate
