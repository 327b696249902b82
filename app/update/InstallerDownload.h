#pragma once

// The installer download: one asynchronous WinHTTP GET streamed through one
// fixed buffer into a private partial file and a SHA-256 hash at once, moved
// to its final name only when its size and digest match the signed feed.

#include "app/update/DownloadResult.h"
#include "app/update/UpdateFeed.h"

#include "tovalin/platform/win32/compat/WinHttp.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ScrivletUpdate {

inline constexpr DWORD InstallerReadBufferBytes = 65536;

// Shared by the coordinator and the download work item; the WinHTTP status
// callback reaches it through the request's context value.
class InstallerDownload {
public:
    InstallerDownload(UpdateConfiguration configuration, UpdatePackage package);
    InstallerDownload(const InstallerDownload&) = delete;
    InstallerDownload& operator=(const InstallerDownload&) = delete;

    // The whole download, on a worker thread. Throws
    // Tovalin::OperationCancelledException once cancelled.
    DownloadResult Run();
    // Any thread: every waiter wakes and gives up.
    void Cancel();
    bool IsCancelled() const;

    const UpdateConfiguration& Configuration() const { return m_configuration; }
    const UpdatePackage& Package() const { return m_package; }

    // Between the worker and the status callback.
    void ThrowIfCancelled() const;
    // Checks for cancellation and clears the completion fields; call before
    // starting an asynchronous operation.
    void BeginOperation();
    // After an asynchronous call: `started` is what the call returned. Waits
    // for its completion (or throws on cancellation) and gives the Windows
    // error, 0 on success, also left as the thread's last error.
    DWORD FinishOperation(BOOL started, DWORD* bytesRead = nullptr);
    void OnStatus(DWORD status, LPVOID information, DWORD informationLength);
    // Blocks until WinHTTP has said that the request handle is closing.
    void WaitUntilRequestClosed();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_cancelled = false;
    bool m_operationComplete = false;
    bool m_requestClosed = false;
    DWORD m_asyncError = 0;
    DWORD m_bytesRead = 0;
    const UpdateConfiguration m_configuration;
    const UpdatePackage m_package;
};

// The WinHTTP handles and the read buffer of one Run. Closing waits for the
// request's last notification, so no callback outlives it.
struct InstallerRequestContext {
    explicit InstallerRequestContext(InstallerDownload& owner);
    ~InstallerRequestContext();
    InstallerRequestContext(const InstallerRequestContext&) = delete;
    InstallerRequestContext& operator=(const InstallerRequestContext&) = delete;

    InstallerDownload& download;
    bool requestStarted = false;
    std::unique_ptr<std::uint8_t[]> buffer;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    std::optional<std::uint64_t> contentLength;
};

// Opens the request and receives the response head; false with `errorText`
// on any failure. Throws when the download is cancelled.
bool OpenInstallerRequest(const std::string& url, InstallerDownload& download, InstallerRequestContext& context,
    std::string& errorText);

} // namespace ScrivletUpdate
