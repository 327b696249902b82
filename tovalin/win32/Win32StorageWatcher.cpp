/*
 * Watches folders through ReadDirectoryChangesW and one I/O completion port, sharing a native
 * watch among subscribers to the same folder. The UI thread registers subscriptions and issues a
 * watch's first read; a worker thread takes the completions, parses them into pending batches and
 * issues the following reads. Once a 25 ms deadline passes, the worker moves the pending batches
 * into the ready map and calls the wake function. DispatchPending, on the UI thread, takes the
 * ready batches and calls the subscribers. Separate locks guard the key map, each native watch and
 * the ready map, and no two of them are held together.
 */
#include "tovalin/win32/Win32StorageWatcher.h"

#include "tovalin/win32/Win32FolderChangeRecords.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/IStorageItemHandle.h"

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr DWORD ChangeBufferBytes = 0x4000;
// File and folder names, attributes, size, last write and creation; last
// access and security changes are not watched.
constexpr DWORD WatchedChanges = 0x5F;
// Backup semantics is what lets CreateFileW open a directory at all; the overlapped flag is needed
// for reads that complete through the port.
constexpr DWORD DirectoryOpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED;
constexpr std::int64_t FlushDelayNanoseconds = 25'000'000;

const char* const PortUnavailableMessage = "The Windows directory completion port is unavailable.";
const char* const WrongThreadMessage = "Folder watch registration must run on the UI thread.";
const char* const InvalidFolderMessage = "The folder capability is invalid.";
const char* const MissingCallbackMessage = "A folder change callback is required.";
const char* const NoNativePathMessage = "This folder capability does not expose a watchable native path.";
const char* const InvalidPathMessage = "The folder path is not valid UTF-8.";
const char* const WorkerStoppedMessage = "The Windows storage watcher stopped unexpectedly.";

// Taken from the steady clock, so that a change of the system time neither delays a flush nor
// brings it forward.
std::int64_t WatcherSteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Outcome of a registration step. It starts as Failed, so success has to be stated explicitly; the
// message is left empty on success.
struct Registration {
    StorageStatus status = StorageStatus::Failed;
    std::string message;
};

Registration Refused(StorageStatus status, std::string message)
{
    return {status, std::move(message)};
}

Registration RefusedWithError(const char* operation, DWORD error)
{
    return {StorageStatusFromWin32Error(error), Win32ErrorText(operation, error)};
}

// Converts UTF-8 to UTF-16 and returns an empty string for malformed input as well as for an empty
// path. Without MB_ERR_INVALID_CHARS a bad byte would be replaced and the call could open a
// different name. The length is passed explicitly, so the result's size counts no terminator.
std::u16string StrictWidePath(const std::string& path)
{
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return wide;
}

// Gives different spellings of one folder the same key, by asking the open handle for its final
// path. If that fails, the caller's own spelling is the key; the folder is still watched, but may
// not share a watch opened under another spelling.
std::u16string CanonicalPath(HANDLE directory, const std::u16string& fallback)
{
    // The sizing call counts the terminator and the second call does not: for an 8-character path,
    // needed is 9 and length is 8. A length of needed or more therefore means the path grew
    // between the calls and the buffer was not filled.
    const DWORD needed = GetFinalPathNameByHandleW(directory, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0)
        return fallback;
    std::u16string path(needed, u'\0');
    const DWORD length = GetFinalPathNameByHandleW(directory, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= needed)
        return fallback;
    path.resize(length);
    return path;
}

// Skips 0 and ids in use, so that an id never names two things.
template <typename Map>
std::uint64_t AllocateId(std::uint64_t& next, const Map& used)
{
    // With next at 5 and id 5 in use, this returns 6 and leaves next at 7. The zero test also
    // covers wrap-around, since callers use 0 to mean that there is no id yet.
    std::uint64_t id = next;
    while (id == 0 || used.contains(id))
        ++id;
    next = id + 1;
    return id;
}

} // namespace

// The watcher owns this object and subscriptions refer to it weakly, so an outstanding
// subscription does not keep the worker or the directory handles alive.
class Win32StorageWatcher::State final : public std::enable_shared_from_this<State> {
public:
    // One open directory and its outstanding read. The object's address serves as the completion
    // key, and the system writes into overlapped and buffer while a read is pending, so the object
    // must neither move nor be freed until that read has completed. The reference in
    // m_completionKeys keeps it alive that long.
    struct NativeWatch {
        std::uint64_t id = 0;
        HANDLE directory = INVALID_HANDLE_VALUE;
        OVERLAPPED overlapped {};
        // ReadDirectoryChangesW requires a DWORD-aligned buffer.
        alignas(DWORD) std::array<std::uint8_t, ChangeBufferBytes> buffer {};
        // Guards directory, active and readPending, which the UI thread and the worker both
        // change. The buffer is not covered: the worker parses it only between a completion and
        // the next read.
        std::mutex mutex;
        // Once false it stays false: a watch is never revived, and a later registration for the
        // folder makes a new one.
        bool active = true;
        bool readPending = false;
    };

    explicit State(std::function<void()> wake);
    ~State();

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool IsAvailable() const;
    StorageResult<Subscription> Watch(const StorageFolder& folder, ChangeCallback callback);
    void DispatchPending();
    void Unsubscribe(std::uint64_t subscriptionId);

private:
    struct Subscriber {
        std::uint64_t nativeWatchId = 0;
        ChangeCallback callback;
    };
    // Known to the UI thread alone. It may outlive the native watch for a while: after a read
    // fails, the worker drops the watch, but the entry remains until DispatchPending meets the
    // failing batch.
    struct WatchEntry {
        std::u16string canonicalPath;
        std::shared_ptr<NativeWatch> native;
        std::vector<std::uint64_t> subscriptionIds;
    };

    Registration Register(const StorageFolder& folder, ChangeCallback& callback, std::uint64_t& subscriptionId);
    Registration StartWorker();
    static bool IssueRead(NativeWatch& watch);
    void RemoveNativeWatch(ULONG_PTR key);
    void Deactivate(const std::shared_ptr<NativeWatch>& watch);
    void EraseWatchEntry(std::uint64_t id);
    void Stop();

    // Worker thread.
    void RunWorker() noexcept;
    void CompletionLoop();
    DWORD NextTimeout() const;
    void HandleCompletion(ULONG_PTR key, DWORD bytes, DWORD error);
    StorageFolderChangeSet& PendingBatch(std::uint64_t id);
    void ReportWatchFailure(std::uint64_t id, StorageStatus status, std::string message);
    void Flush();
    void FailWorker();

    const std::function<void()> m_wake;
    // The constructing thread counts as the UI thread, and Register refuses any other.
    const std::thread::id m_ownerThread;
    HANDLE m_port = nullptr;
    std::thread m_worker;
    // Neither flag is ever reset, so a watcher that has stopped or failed stays unavailable.
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_failed {false};

    // UI thread only.
    std::unordered_map<std::uint64_t, Subscriber> m_subscriptions;
    std::unordered_map<std::uint64_t, WatchEntry> m_nativeWatches;
    // Canonical path to native watch id; this is how a second subscriber finds the watch to share.
    std::unordered_map<std::u16string, std::uint64_t> m_paths;
    std::uint64_t m_nextSubscriptionId = 1;
    std::uint64_t m_nextNativeWatchId = 1;

    // Guards m_completionKeys, which both threads use. It is released before a watch's own mutex
    // is taken.
    std::mutex m_lock;
    std::unordered_map<ULONG_PTR, std::shared_ptr<NativeWatch>> m_completionKeys;

    // Worker only.
    std::unordered_map<std::uint64_t, StorageFolderChangeSet> m_pendingBatches;
    // Old names of renames whose new name has not been seen yet, by watch id. They are kept across
    // reads because the two halves can arrive in different buffers; Flush settles what is left.
    std::unordered_map<std::uint64_t, std::optional<std::string>> m_pendingOldNames;
    // Meaningful only while m_flushPending is true.
    std::int64_t m_flushDeadline = 0;
    bool m_flushPending = false;

    // Guards m_readyBatches, the hand-over point from the worker to the UI thread.
    std::mutex m_readyLock;
    std::unordered_map<std::uint64_t, StorageFolderChangeSet> m_readyBatches;
};

namespace {

// What a Subscription holds: it ends the watch subscription when released.
struct FolderWatchSubscription {
    std::weak_ptr<Win32StorageWatcher::State> state;
    std::uint64_t id = 0;

    void Release() noexcept;
};

} // namespace

Win32StorageWatcher::State::State(std::function<void()> wake)
    : m_wake(std::move(wake)), m_ownerThread(std::this_thread::get_id())
{
    // One thread serves every watch, so the port lets one run at a time.
    m_port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
}

Win32StorageWatcher::State::~State()
{
    Stop();
}

bool Win32StorageWatcher::State::IsAvailable() const
{
    return m_port != nullptr && !m_stopping.load() && !m_failed.load();
}

StorageResult<Subscription> Win32StorageWatcher::State::Watch(const StorageFolder& folder, ChangeCallback callback)
{
    std::uint64_t subscriptionId = 0;
    Registration registration = Register(folder, callback, subscriptionId);
    if (registration.status != StorageStatus::Success)
        return StorageResult<Subscription>::Failure(registration.status, std::move(registration.message));
    return StorageResult<Subscription>::Succeeded(
        Subscription::Create(FolderWatchSubscription {weak_from_this(), subscriptionId}));
}

// Validates the request, then joins an active watch for the same folder or builds a new one.
// Subscriber tables are filled only after the native side works, so a refusal leaves no
// subscription behind. The callback is moved from only on success.
Registration Win32StorageWatcher::State::Register(const StorageFolder& folder, ChangeCallback& callback,
    std::uint64_t& subscriptionId)
{
    if (!IsAvailable())
        return Refused(StorageStatus::Failed, PortUnavailableMessage);
    if (std::this_thread::get_id() != m_ownerThread)
        return Refused(StorageStatus::Failed, WrongThreadMessage);
    const std::shared_ptr<IStorageItemHandle>& item = folder.Handle();
    if (!item || item->GetKind() != StorageItemKind::Folder)
        return Refused(StorageStatus::NotFound, InvalidFolderMessage);
    if (!callback)
        return Refused(StorageStatus::Failed, MissingCallbackMessage);
    const std::optional<std::string> nativePath = item->TryGetNativePath();
    if (!nativePath || nativePath->empty())
        return Refused(StorageStatus::NotSupported, NoNativePathMessage);
    const std::u16string widePath = StrictWidePath(*nativePath);
    if (widePath.empty())
        return Refused(StorageStatus::InvalidArgument, InvalidPathMessage);
    // Sharing delete access as well lets other programs rename or delete the folder while it is
    // being watched.
    HANDLE directory = CreateFileW(widePath.c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, DirectoryOpenFlags, nullptr);
    if (directory == INVALID_HANDLE_VALUE)
        return RefusedWithError("CreateFileW", GetLastError());

    const std::u16string canonical = CanonicalPath(directory, widePath);
    std::uint64_t nativeWatchId = 0;
    if (const auto mapped = m_paths.find(canonical); mapped != m_paths.end()) {
        const auto entry = m_nativeWatches.find(mapped->second);
        // A mapped watch may already be dead, because the worker deactivates a failed one before
        // the UI thread has dispatched its failure. Only the path mapping is dropped then; the old
        // entry stays so that its subscribers still receive that failure.
        bool active = false;
        if (entry != m_nativeWatches.end()) {
            std::lock_guard watchLock(entry->second.native->mutex);
            active = entry->second.native->active;
        }
        if (active) {
            // The existing watch has its own handle; this one was needed only to find the
            // canonical path.
            CloseHandle(directory);
            nativeWatchId = mapped->second;
        } else {
            m_paths.erase(mapped);
        }
    }

    if (nativeWatchId == 0) {
        const std::uint64_t id = AllocateId(m_nextNativeWatchId, m_nativeWatches);
        auto native = std::make_shared<NativeWatch>();
        native->id = id;
        native->directory = directory;
        const auto key = reinterpret_cast<ULONG_PTR>(native.get());
        if (CreateIoCompletionPort(directory, m_port, key, 0) != m_port) {
            // Read before CloseHandle, which may replace the thread's last error.
            const DWORD error = GetLastError();
            CloseHandle(directory);
            return RefusedWithError("CreateIoCompletionPort", error);
        }
        {
            // The key must be in the map before a read is issued: a completion can arrive at once,
            // and HandleCompletion ignores keys it does not find.
            std::lock_guard lock(m_lock);
            m_completionKeys.emplace(key, native);
        }
        if (Registration started = StartWorker(); started.status != StorageStatus::Success) {
            RemoveNativeWatch(key);
            return started;
        }
        bool issued = false;
        {
            std::lock_guard watchLock(native->mutex);
            issued = IssueRead(*native);
        }
        if (!issued) {
            const DWORD error = GetLastError();
            RemoveNativeWatch(key);
            return RefusedWithError("ReadDirectoryChangesW", error);
        }
        m_nativeWatches.emplace(id, WatchEntry {canonical, std::move(native), {}});
        m_paths[canonical] = id;
        nativeWatchId = id;
    }

    subscriptionId = AllocateId(m_nextSubscriptionId, m_subscriptions);
    m_subscriptions.emplace(subscriptionId, Subscriber {nativeWatchId, std::move(callback)});
    m_nativeWatches.at(nativeWatchId).subscriptionIds.push_back(subscriptionId);
    return {StorageStatus::Success, {}};
}

Registration Win32StorageWatcher::State::StartWorker()
{
    // The worker starts with the first watch. A thread that has returned stays joinable until it
    // is joined, so a worker that failed is not started a second time.
    if (m_worker.joinable())
        return {StorageStatus::Success, {}};
    try {
        // The thread uses a raw this pointer, which stays valid because the destructor goes
        // through Stop and its join.
        m_worker = std::thread([this] { RunWorker(); });
    } catch (const std::exception& error) {
        return Refused(StorageStatus::Failed, std::string("Unable to start the Windows storage watcher: ") + error.what());
    } catch (...) {
        return Refused(StorageStatus::Failed, "Unable to start the Windows storage watcher.");
    }
    return {StorageStatus::Success, {}};
}

// Under the watch's mutex.
bool Win32StorageWatcher::State::IssueRead(NativeWatch& watch)
{
    if (!watch.active || watch.directory == INVALID_HANDLE_VALUE) {
        // Callers read GetLastError after a false result, so this path has to set an error of its
        // own.
        SetLastError(ERROR_OPERATION_ABORTED);
        return false;
    }
    // Resetting the structure is allowed only with no read in flight, since the system uses it
    // until completion. The FALSE argument below limits the watch to the folder's direct children.
    watch.overlapped = {};
    if (!ReadDirectoryChangesW(watch.directory, watch.buffer.data(), ChangeBufferBytes, FALSE, WatchedChanges, nullptr,
            &watch.overlapped, nullptr))
        return false;
    watch.readPending = true;
    return true;
}

// Takes the watch out of the key map and closes its directory. No read may be pending, because the
// map's reference is what keeps the buffer alive. A second call for the same key finds nothing and
// returns, so the worker and the UI thread may both arrive here.
void Win32StorageWatcher::State::RemoveNativeWatch(ULONG_PTR key)
{
    std::shared_ptr<NativeWatch> watch;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_completionKeys.find(key);
        if (found == m_completionKeys.end())
            return;
        watch = std::move(found->second);
        m_completionKeys.erase(found);
    }
    HANDLE directory = INVALID_HANDLE_VALUE;
    {
        std::lock_guard watchLock(watch->mutex);
        watch->active = false;
        watch->readPending = false;
        directory = std::exchange(watch->directory, INVALID_HANDLE_VALUE);
    }
    if (directory != INVALID_HANDLE_VALUE)
        CloseHandle(directory);
}

void Win32StorageWatcher::State::Deactivate(const std::shared_ptr<NativeWatch>& watch)
{
    {
        std::lock_guard watchLock(watch->mutex);
        if (!watch->active)
            return;
        watch->active = false;
        // A pending read still owns the buffer, so the handle and the map entry must stay until
        // the worker sees the completion. With no read pending no completion will come, and the
        // watch is removed below, after the mutex is released, because RemoveNativeWatch locks it
        // again.
        if (watch->readPending) {
            // The worker removes it when the cancelled read comes back.
            CancelIoEx(watch->directory, &watch->overlapped);
            return;
        }
    }
    RemoveNativeWatch(reinterpret_cast<ULONG_PTR>(watch.get()));
}

void Win32StorageWatcher::State::EraseWatchEntry(std::uint64_t id)
{
    const auto entry = m_nativeWatches.find(id);
    if (entry == m_nativeWatches.end())
        return;
    // The path may already belong to a newer watch that replaced this one after a failure; the id
    // comparison keeps that mapping.
    if (const auto mapped = m_paths.find(entry->second.canonicalPath); mapped != m_paths.end() && mapped->second == id)
        m_paths.erase(mapped);
    const std::shared_ptr<NativeWatch> native = entry->second.native;
    m_nativeWatches.erase(entry);
    Deactivate(native);
}

// Touches the UI-thread tables without a lock, so it must run on that thread. An unknown id is
// ignored, which covers subscriptions already ended by a failing batch. Removing the last
// subscriber also ends the native watch.
void Win32StorageWatcher::State::Unsubscribe(std::uint64_t subscriptionId)
{
    const auto subscriber = m_subscriptions.find(subscriptionId);
    if (subscriber == m_subscriptions.end())
        return;
    const std::uint64_t nativeWatchId = subscriber->second.nativeWatchId;
    m_subscriptions.erase(subscriber);
    const auto entry = m_nativeWatches.find(nativeWatchId);
    if (entry == m_nativeWatches.end())
        return;
    std::erase(entry->second.subscriptionIds, subscriptionId);
    if (entry->second.subscriptionIds.empty())
        EraseWatchEntry(nativeWatchId);
}

void Win32StorageWatcher::State::DispatchPending()
{
    std::unordered_map<std::uint64_t, StorageFolderChangeSet> ready;
    {
        std::lock_guard lock(m_readyLock);
        // Swapping the map out keeps the lock short and lets callbacks run without it, while the
        // worker goes on filling a fresh map.
        ready.swap(m_readyBatches);
    }
    for (auto& [id, batch] : ready) {
        const auto entry = m_nativeWatches.find(id);
        if (entry == m_nativeWatches.end())
            continue;
        // A copy, because a callback may subscribe or unsubscribe and change the entry's list, or
        // erase the entry itself. Each id is looked up again below for the same reason.
        const std::vector<std::uint64_t> subscriptionIds = entry->second.subscriptionIds;
        const bool failing = batch.status != StorageStatus::Success;
        // A failing batch is the watch's last: its subscriptions end with it.
        if (failing)
            EraseWatchEntry(id);
        for (const std::uint64_t subscriptionId : subscriptionIds) {
            const auto subscriber = m_subscriptions.find(subscriptionId);
            if (subscriber == m_subscriptions.end())
                continue;
            // The callback is run from a local, since it may end its own subscription and so
            // destroy the stored one.
            ChangeCallback callback;
            if (failing) {
                callback = std::move(subscriber->second.callback);
                m_subscriptions.erase(subscriber);
            } else {
                callback = subscriber->second.callback;
            }
            try {
                callback(batch);
            } catch (...) {
                // One subscriber's failure must not cost the others their changes.
            }
        }
    }
}

// The order matters. The worker is joined before the handles and the port it uses are closed, and
// each pending read is finished before its buffer can be freed.
void Win32StorageWatcher::State::Stop()
{
    if (m_stopping.exchange(true))
        return;
    // An empty packet wakes a worker that may be waiting without a timeout.
    if (m_port != nullptr)
        PostQueuedCompletionStatus(m_port, 0, 0, nullptr);
    if (m_worker.joinable())
        m_worker.join();
    std::unordered_map<ULONG_PTR, std::shared_ptr<NativeWatch>> watches;
    {
        std::lock_guard lock(m_lock);
        watches.swap(m_completionKeys);
    }
    for (auto& [key, watch] : watches) {
        std::lock_guard watchLock(watch->mutex);
        watch->active = false;
        if (watch->directory == INVALID_HANDLE_VALUE)
            continue;
        if (watch->readPending) {
            // Cancelling only requests the end of the read. The waiting GetOverlappedResult makes
            // sure that the system has finished with the buffer before the watch is released.
            CancelIoEx(watch->directory, &watch->overlapped);
            DWORD bytes = 0;
            GetOverlappedResult(watch->directory, &watch->overlapped, &bytes, TRUE);
            watch->readPending = false;
        }
        CloseHandle(std::exchange(watch->directory, INVALID_HANDLE_VALUE));
    }
    if (m_port != nullptr)
        CloseHandle(std::exchange(m_port, nullptr));
    m_subscriptions.clear();
    m_nativeWatches.clear();
    m_paths.clear();
}

void Win32StorageWatcher::State::RunWorker() noexcept
{
    try {
        CompletionLoop();
    } catch (...) {
        FailWorker();
    }
}

DWORD Win32StorageWatcher::State::NextTimeout() const
{
    if (!m_flushPending)
        return INFINITE;
    const std::int64_t remaining = m_flushDeadline - WatcherSteadyNanoseconds();
    if (remaining <= 0)
        return 0;
    // Rounds up so that the wait does not end just short of the deadline and spin: 400,000 ns left
    // gives 1 ms, and 25,000,000 ns gives 26 ms. The cap stays one below INFINITE.
    const std::int64_t milliseconds = remaining / 1'000'000 + 1;
    return milliseconds > 0xFFFFFFFE ? 0xFFFFFFFE : static_cast<DWORD>(milliseconds);
}

void Win32StorageWatcher::State::CompletionLoop()
{
    while (!m_stopping.load()) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL dequeued = GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, NextTimeout());
        const DWORD error = dequeued ? ERROR_SUCCESS : GetLastError();
        if (m_stopping.load())
            return;
        // A non-null overlapped means a directory read ended, well or badly. A null one is Stop's
        // packet, a timeout that makes a flush due, or a failure of the port itself, which ends
        // the loop through FailWorker.
        if (overlapped != nullptr)
            HandleCompletion(key, bytes, error);
        else if (!dequeued && error != WAIT_TIMEOUT)
            throw std::runtime_error("GetQueuedCompletionStatus failed");
        // Checked after each packet as well as after a timeout, so a steady stream of changes
        // cannot hold back a flush.
        if (m_flushPending && WatcherSteadyNanoseconds() >= m_flushDeadline)
            Flush();
    }
}

void Win32StorageWatcher::State::HandleCompletion(ULONG_PTR key, DWORD bytes, DWORD error)
{
    std::shared_ptr<NativeWatch> watch;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_completionKeys.find(key);
        if (found == m_completionKeys.end())
            return;
        // This reference keeps the buffer alive through parsing, even if the UI thread removes the
        // watch meanwhile.
        watch = found->second;
    }
    bool active = false;
    {
        std::lock_guard watchLock(watch->mutex);
        watch->readPending = false;
        active = watch->active;
    }
    if (!active || error == ERROR_OPERATION_ABORTED) {
        RemoveNativeWatch(key);
        return;
    }
    const std::uint64_t id = watch->id;
    if (error == ERROR_SUCCESS) {
        // Parsing has to finish before IssueRead below hands the same buffer back to the system. A
        // successful read of 0 bytes means that the changes did not fit, so subscribers are told
        // to rescan instead.
        StorageFolderChangeSet& batch = PendingBatch(id);
        if (bytes >= 1 && bytes <= ChangeBufferBytes)
            ParseFolderNotifications(std::span(watch->buffer.data(), bytes), batch, m_pendingOldNames[id]);
        else
            batch.rescanRequired = true;
    } else if (error == ERROR_NOTIFY_ENUM_DIR) {
        PendingBatch(id).rescanRequired = true;
    } else {
        ReportWatchFailure(id, StorageStatusFromWin32Error(error), Win32ErrorText("ReadDirectoryChangesW", error));
        RemoveNativeWatch(key);
        return;
    }
    if (!m_flushPending) {
        // A burst is delivered 25 ms after its first change, however long it lasts.
        m_flushDeadline = WatcherSteadyNanoseconds() + FlushDelayNanoseconds;
        m_flushPending = true;
    }
    bool issued = false;
    DWORD issueError = ERROR_SUCCESS;
    {
        std::lock_guard watchLock(watch->mutex);
        // The UI thread may have deactivated the watch during parsing. IssueRead then fails, and
        // the failure reported for it is dropped in DispatchPending, because the entry is gone.
        issued = IssueRead(*watch);
        if (!issued)
            issueError = GetLastError();
    }
    if (!issued) {
        ReportWatchFailure(
            id, StorageStatusFromWin32Error(issueError), Win32ErrorText("ReadDirectoryChangesW", issueError));
        RemoveNativeWatch(key);
    }
}

StorageFolderChangeSet& Win32StorageWatcher::State::PendingBatch(std::uint64_t id)
{
    return m_pendingBatches[id];
}

// Adds the failure to whatever changes are already pending and flushes at once, without waiting
// for the deadline.
void Win32StorageWatcher::State::ReportWatchFailure(std::uint64_t id, StorageStatus status, std::string message)
{
    StorageFolderChangeSet& batch = PendingBatch(id);
    batch.rescanRequired = true;
    batch.status = status;
    batch.message = std::move(message);
    Flush();
}

void Win32StorageWatcher::State::Flush()
{
    m_flushPending = false;
    // A rename whose second half has not come by now is closed here, so no old name is carried
    // into the next batch.
    for (auto& [id, oldName] : m_pendingOldNames) {
        if (oldName)
            EndPendingRename(PendingBatch(id), oldName);
    }
    m_pendingOldNames.clear();
    if (m_pendingBatches.empty())
        return;
    std::unordered_map<std::uint64_t, StorageFolderChangeSet> batches;
    batches.swap(m_pendingBatches);
    bool merged = false;
    {
        std::lock_guard lock(m_readyLock);
        for (auto& [id, batch] : batches) {
            // Batches with nothing to tell are dropped, so they do not wake the UI thread.
            if (batch.changes.empty() && !batch.rescanRequired && batch.status == StorageStatus::Success)
                continue;
            merged = true;
            // A batch the UI thread has not collected yet is merged with the new one, so each
            // watch has at most one ready batch.
            const auto ready = m_readyBatches.find(id);
            if (ready == m_readyBatches.end())
                m_readyBatches.emplace(id, std::move(batch));
            else
                MergeFolderChangeSet(ready->second, std::move(batch));
        }
    }
    // Runs on the worker with no lock held. Stop joins this thread, so a wake function that waited
    // for the thread running Stop would deadlock.
    if (merged && !m_stopping.load() && m_wake)
        m_wake();
}

void Win32StorageWatcher::State::FailWorker()
{
    // Set first, so that new registrations are refused by the time subscribers hear of the
    // failure. The native watches stay in the key map, where Stop later cancels and closes them.
    m_failed = true;
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, watch] : m_completionKeys)
            ids.push_back(watch->id);
    }
    for (const std::uint64_t id : ids) {
        StorageFolderChangeSet& batch = PendingBatch(id);
        batch.rescanRequired = true;
        batch.status = StorageStatus::Failed;
        batch.message = WorkerStoppedMessage;
    }
    try {
        Flush();
    } catch (...) {
        // Nothing more can be told; the watcher reports itself unavailable.
    }
}

namespace {

// Does nothing once the watcher is gone, as Stop has already cleared the subscriptions.
void FolderWatchSubscription::Release() noexcept
{
    if (const std::shared_ptr<Win32StorageWatcher::State> locked = state.lock())
        locked->Unsubscribe(id);
}

} // namespace

Win32StorageWatcher::Win32StorageWatcher(std::function<void()> wake)
    : m_state(std::make_shared<State>(std::move(wake)))
{
}

// Releasing the last reference to the state runs Stop and so blocks until the worker has ended.
Win32StorageWatcher::~Win32StorageWatcher() = default;

bool Win32StorageWatcher::IsAvailable() const
{
    return m_state && m_state->IsAvailable();
}

StorageResult<Subscription> Win32StorageWatcher::Watch(const StorageFolder& folder, ChangeCallback callback)
{
    if (!m_state)
        return StorageResult<Subscription>::Failure(StorageStatus::Failed, {});
    return m_state->Watch(folder, std::move(callback));
}

void Win32StorageWatcher::DispatchPending()
{
    // Held across delivery: a callback may drop the watcher.
    const std::shared_ptr<State> state = m_state;
    if (state)
        state->DispatchPending();
}

} // namespace Tovalin::Platform::Win32
