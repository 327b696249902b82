/*
 * Reads, writes, clears and watches the system clipboard. A read is queued to one shared worker,
 * which opens the clipboard, copies formats into a DataTransfer and closes it; the outcome goes
 * through the dispatcher to the caller's callback as a status, with or without data. Writes and
 * clears run at once on the calling thread with the owner window and report failure as false.
 * Change notices need a listener on that window, and a pending flag turns a burst of updates into
 * one signal.
 */
#include "tovalin/win32/Win32Clipboard.h"

#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/WorkQueue.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Tovalin::Platform::Win32 {
namespace {

constexpr int ClipboardOpenAttempts = 8;
constexpr std::chrono::milliseconds ClipboardOpenRetryDelay { 2 };

// Every read of the process, one at a time in submission order.
WorkQueue& ClipboardReadQueue()
{
    static WorkQueue queue(WorkQueue::Options { 1, 32, 30000, WorkQueueOverflowPolicy::Reject });
    return queue;
}

// Another program may hold the clipboard for a moment; a read waits a
// little for it, a write or clear on the UI thread does not.
bool OpenClipboardForUse(HWND owner, bool retry)
{
    // With retry, up to 8 attempts with a pause of at least 2 ms between them, so a clipboard that
    // stays held gives false after 7 pauses, 14 ms or more. Without retry the first refusal is
    // final.
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        if (!retry || attempt == ClipboardOpenAttempts)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + ClipboardOpenRetryDelay;
        // Sleeps until the deadline has passed. The remainder is rounded up to whole milliseconds:
        // 0.4 ms left sleeps 1 ms, where rounding down would sleep for zero and spin.
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
            std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

// Closes the clipboard on every path out of the scope that opened it.
class OpenClipboardScope {
public:
    OpenClipboardScope() = default;
    // Closes without asking whether the open succeeded, so an instance may be made only after
    // OpenClipboardForUse has returned true.
    ~OpenClipboardScope() { CloseClipboard(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

ClipboardReadResult ReadSystemClipboard(ClipboardKind kind, const CancellationToken& cancellation)
{
    if (kind != ClipboardKind::System)
        throw std::runtime_error("The clipboard channel is unavailable.");
    cancellation.ThrowIfCancellationRequested();
    // The worker has no window of its own and opens with a null owner; that is enough for reading,
    // which neither empties the clipboard nor sets data.
    if (!OpenClipboardForUse(nullptr, true))
        throw std::runtime_error("The native clipboard is busy.");
    const OpenClipboardScope open;
    auto data = std::make_shared<DataTransfer>();
    ReadClipboardIntoTransfer(*data);
    ClipboardReadResult result;
    result.Status = ClipboardReadStatus::Empty;
    if (!data->Formats().empty()) {
        result.Status = ClipboardReadStatus::Available;
        result.Data = std::move(data);
    }
    cancellation.ThrowIfCancellationRequested();
    return result;
}

// A paste's read: the text alone, and only as much as it asked for.
ClipboardReadResult ReadSystemClipboardText(
    ClipboardKind kind, std::size_t maxBytes, const CancellationToken& cancellation)
{
    if (kind != ClipboardKind::System)
        throw std::runtime_error("The clipboard channel is unavailable.");
    cancellation.ThrowIfCancellationRequested();
    if (!OpenClipboardForUse(nullptr, true))
        throw std::runtime_error("The native clipboard is busy.");
    const OpenClipboardScope open;
    ClipboardTextRead read = ReadClipboardText(maxBytes);
    ClipboardReadResult result;
    result.Status = ClipboardReadStatus::Empty;
    // Presence decides, not length: a block that begins with a 0 unit gives an empty string and
    // still counts as Available. Missing text, or a block that cannot be locked, stays Empty.
    if (read.text) {
        result.Status = ClipboardReadStatus::Available;
        result.Data = std::make_shared<DataTransfer>();
        result.Data->SetText(std::move(*read.text));
        result.TextTruncated = read.truncated;
    }
    cancellation.ThrowIfCancellationRequested();
    return result;
}

ClipboardReadResult ReadResultOf(BackgroundWorkResult<ClipboardReadResult> outcome)
{
    ClipboardReadResult result;
    switch (outcome.kind) {
    case BackgroundWorkResultKind::Completed:
        if (outcome.value)
            return std::move(*outcome.value);
        result.Status = ClipboardReadStatus::Failed;
        return result;
    case BackgroundWorkResultKind::Cancelled:
        result.Status = ClipboardReadStatus::Cancelled;
        return result;
    default:
        // Why it failed stays here: callers only learn that it did.
        result.Status = ClipboardReadStatus::Failed;
        return result;
    }
}

} // namespace

Win32Clipboard::Win32Clipboard(DispatcherHandle dispatcher, std::function<HWND()> ownerWindowProvider)
    : m_dispatcher(std::move(dispatcher))
    , m_ownerWindowProvider(std::move(ownerWindowProvider))
{
}

Win32Clipboard::~Win32Clipboard()
{
    m_changed.DisconnectAll();
}

bool Win32Clipboard::SupportsKind(ClipboardKind kind)
{
    return kind == ClipboardKind::System;
}

AsyncOperation Win32Clipboard::ReadAsync(ClipboardKind kind, std::function<void(ClipboardReadResult)> completed)
{
    // The work captures the kind and not this object, so a queued read does not need the clipboard
    // object to stay alive. An unsupported kind is refused on the worker, not here.
    return EnqueueBackgroundWork(
        ClipboardReadQueue(), m_dispatcher,
        [kind](const CancellationToken& cancellation) { return ReadSystemClipboard(kind, cancellation); },
        [completed = std::move(completed)](BackgroundWorkResult<ClipboardReadResult> outcome) {
            if (!completed)
                return;
            // Runs a copy, so the callable lives to the end of the call even if the callback
            // causes this closure to be destroyed.
            const std::function<void(ClipboardReadResult)> callback = completed;
            callback(ReadResultOf(std::move(outcome)));
        });
}

AsyncOperation Win32Clipboard::ReadTextAsync(
    ClipboardKind kind, std::size_t maxBytes, std::function<void(ClipboardReadResult)> completed)
{
    return EnqueueBackgroundWork(
        ClipboardReadQueue(), m_dispatcher,
        [kind, maxBytes](const CancellationToken& cancellation) {
            return ReadSystemClipboardText(kind, maxBytes, cancellation);
        },
        [completed = std::move(completed)](BackgroundWorkResult<ClipboardReadResult> outcome) {
            if (!completed)
                return;
            const std::function<void(ClipboardReadResult)> callback = completed;
            callback(ReadResultOf(std::move(outcome)));
        });
}

bool Win32Clipboard::Clear(ClipboardKind kind)
{
    if (kind != ClipboardKind::System)
        return false;
    const HWND owner = m_ownerWindowProvider();
    if (owner == nullptr || !OpenClipboardForUse(owner, false))
        return false;
    const BOOL emptied = EmptyClipboard();
    CloseClipboard();
    return emptied != FALSE;
}

Subscription Win32Clipboard::ConnectChanged(std::function<void(ClipboardKind)> callback)
{
    if (!callback)
        return {};
    const HWND owner = m_ownerWindowProvider();
    if (owner == nullptr)
        return {};
    if (!m_listenerRegistered) {
        // Never removed: the listener ends with the wake window.
        if (!AddClipboardFormatListener(owner))
            return {};
        // Set only after success, so a failed registration is tried again at the next connect and
        // a successful one is not repeated.
        m_listenerRegistered = true;
    }
    return m_changed.Connect(std::move(callback));
}

NativeFileExportCheck Win32Clipboard::ExportNativeFiles(const DataTransfer& data)
{
    return data.ExportNativeFiles();
}

bool Win32Clipboard::Write(ClipboardKind kind, const DataTransfer& data)
{
    if (kind != ClipboardKind::System)
        return false;
    const HWND owner = m_ownerWindowProvider();
    if (owner == nullptr)
        return false;
    // Rendered before the clipboard is emptied: a payload of which nothing
    // can be placed leaves the user's clipboard as it was.
    std::vector<RenderedClipboardFormat> rendered = RenderTransferForClipboard(data);
    if (rendered.empty())
        return false;
    // The blocks belong to this function until SetRenderedFormats takes them, so each early return
    // from here on has to free them.
    if (!OpenClipboardForUse(owner, false)) {
        FreeRenderedFormats(rendered);
        return false;
    }
    const OpenClipboardScope open;
    // Emptying makes the owner window the clipboard's owner, which SetClipboardData needs. After
    // it the old contents are gone, even if no new format can be placed.
    if (!EmptyClipboard()) {
        FreeRenderedFormats(rendered);
        return false;
    }
    return SetRenderedFormats(std::move(rendered));
}

void Win32Clipboard::OnClipboardUpdate()
{
    // Changes while nobody listens are not remembered, and changes while a
    // notification is on its way ride along with it.
    if (m_changeNotificationPending || !m_changed.HasConnections())
        return;
    // Holds what Post returned: if that is false, the next update tries again. The closure carries
    // a weak pointer, so a notice that outlives the clipboard object does nothing.
    m_changeNotificationPending = m_dispatcher.Post([weak = weak_from_this()] {
        const std::shared_ptr<Win32Clipboard> self = weak.lock();
        if (self == nullptr)
            return;
        // Cleared before the callbacks run, so a change that one of them makes to the clipboard
        // gets a notice of its own.
        self->m_changeNotificationPending = false;
        self->m_changed.Emit(ClipboardKind::System);
    });
}

} // namespace Tovalin::Platform::Win32
