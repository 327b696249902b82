#pragma once

// The installer download: one asynchronous WinHTTP GET streamed through one
// fixed buffer into a private partial file and a SHA-256 hash at once, moved
// to its final name only when its size and digest match the signed feed.

#include "app/update/DownloadResult.h"
#include "app/update/UpdateFeed.h"

#include "tovalin/platform/win32/compat/WinHttp.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ScrivletUpdate {

inline constexpr DWORD InstallerReadBufferBytes = 65536;

// How long one download may take: the signed size at a floor rate, plus time
// for connecting and a slow start. A server that dribbles bytes just fast
// enough to beat the read time-out is stopped by it.
struct InstallerDeadlinePolicy {
    std::uint64_t floorBytesPerSecond = 65536;
    std::chrono::milliseconds extraTime {60000};
};

std::chrono::milliseconds InstallerDownloadTimeLimit(std::uint64_t size, const InstallerDeadlinePolicy& policy);

inline constexpr std::string_view InstallerDeadlineMessage
    = "the installer download took longer than its signed size allows";

// Shared by the coordinator and the download work item; the WinHTTP status
// callback reaches it through the request's context value.
class InstallerDownload {
public:
    InstallerDownload(
        UpdateConfiguration configuration, UpdatePackage package, InstallerDeadlinePolicy deadlinePolicy = {});
    InstallerDownload(const InstallerDownload&) = delete;
    InstallerDownload& operator=(const InstallerDownload&) = delete;

    // The whole download, on a worker thread. Throws
    // Tovalin::OperationCancelledException once cancelled. Downloads into one
    // folder take turns: a second one waits until the first has ended.
    DownloadResult Run();
    // Any thread: every waiter wakes and gives up.
    void Cancel();
    bool IsCancelled() const;

    const UpdateConfiguration& Configuration() const { return m_configuration; }
    const UpdatePackage& Package() const { return m_package; }

    // Between the worker and the status callback.
    void ThrowIfCancelled() const;
    // Checks for cancellation and clears the completion fields; call before
    // starting an asynchronous operation. Within Run, both calls below also
    // throw (to Run) once the download's deadline has passed.
    void BeginOperation();
    // After an asynchronous call: `started` is what the call returned. Waits
    // for its completion (or throws on cancellation) and gives the Windows
    // error, 0 on success, also left as the thread's last error.
    DWORD FinishOperation(BOOL started, DWORD* bytesRead = nullptr);
    void OnStatus(DWORD status, LPVOID information, DWORD informationLength);
    // Blocks until WinHTTP has said that the request handle is closing.
    void WaitUntilRequestClosed();

private:
    using Clock = std::chrono::steady_clock;

    // Takes the folder's lock, waiting while another download holds it.
    std::error_code WaitForFolderTurn(int folder);
    DownloadResult RunInFolder(int folder);

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_cancelled = false;
    bool m_operationComplete = false;
    bool m_requestClosed = false;
    DWORD m_asyncError = 0;
    DWORD m_bytesRead = 0;
    const UpdateConfiguration m_configuration;
    const UpdatePackage m_package;
    const InstallerDeadlinePolicy m_deadlinePolicy;
    // Set and read on the worker thread only.
    std::optional<Clock::time_point> m_deadline;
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
