#pragma once

// The window manager's shared state: the window and class tables, the atom
// table and every thread's message queue, all behind one process-wide lock.
// Window procedures, timer procedures and enumeration callbacks are always
// called with the lock released.

#include "tovalin/platform/win32/compat/PostedMessageRing.h"
#include "tovalin/platform/win32/compat/SentMessageQueue.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

using WindowClock = std::chrono::steady_clock;

struct WindowClass {
    std::u16string name;
    std::u16string foldedName;
    ATOM atom = 0;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int windowExtraBytes = 0;
    std::size_t windowCount = 0;
    // What the desktop shows for a window of the class that has no icon of its own.
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

struct ThreadQueue;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::shared_ptr<ThreadQueue> queue;
    DWORD threadId = 0;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    // The parent of a child window, the owner of a top-level one.
    HWND parent = nullptr;
    // SetParent put the window inside `parent` without WS_CHILD: `parent` is
    // then its parent, whose visibility it shares, not its owner.
    bool insideParent = false;
    bool messageOnly = false;
    bool destroying = false;
    std::u16string title;
    RECT rect {};
    // The client area relative to the window's top-left corner, as the
    // window answered WM_NCCALCSIZE; without an answer, the whole window.
    bool hasClientRect = false;
    RECT clientRect {};
    std::vector<unsigned char> extraBytes;
    std::uint64_t creationOrder = 0;

    // Window state and desktop windows.
    // The process the window belongs to: this one unless a test hands the
    // window to another process.
    DWORD processId = 0;
    // Place among top-level windows of the same band: higher is nearer the top.
    std::int64_t zOrder = 0;
    bool cloakedByApp = false;
    bool cloakedByShell = false;
    bool hasFrameBounds = false;
    RECT frameBounds {};
    std::vector<std::pair<DWORD, DWORD>> dwmAttributes;

    // The frame: DWM's frame records and the modal move and size loop.
    // Painting: the update region as its bounding rectangle in client
    // coordinates, whether it asks for erasing, a paint asked for without a
    // region (RDW_INTERNALPAINT), and the layered window's attributes.
    bool hasUpdateRegion = false;
    RECT updateRect {};
    bool updateErase = false;
    bool internalPaint = false;
    bool layeredAttributesSet = false;
    BYTE layeredAlpha = 255;
    DWORD layeredKey = 0;
    DWORD layeredFlags = 0;

    // Placement (WindowPlacement.cpp). The restore rectangle in screen
    // coordinates, kept while the window is neither minimized nor maximized;
    // whether a minimized window restores to maximized; the positions
    // GetWindowPlacement reports (-1, -1 until set); whether WM_SIZE and
    // WM_MOVE are still owed (sent at the latest when the window is first
    // shown); the DPI the window last heard of (WM_DPICHANGED), and whether
    // it is hearing of one now.
    RECT normalRect {};
    bool restoreToMaximized = false;
    POINT minPosition { -1, -1 };
    POINT maxPosition { -1, -1 };
    bool needsSizeMessages = true;
    UINT dpi = 0;
    bool dpiDelivering = false;

    // The frame: icons, DWM's frame records and the modal move and size loop.
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool hasFrameMargins = false;
    // Left, right, top, bottom as DwmExtendFrameIntoClientArea took them.
    int frameMargins[4] {};
    // -1 never set, else whether blur behind is on.
    int blurBehind = -1;
    bool blurRegionEmpty = false;
    bool inSizeMoveLoop = false;

    bool IsTopLevel() const { return !messageOnly && (style & WS_CHILD) == 0; }
};

// A message sent from one thread to a window of another, shared by the
// sender (who waits for it) and the receiver's queue (which runs it).
struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    bool started = false;
    bool done = false;
    // The window or its thread went away before the message ran.
    bool failed = false;
    // Set for a call the layer makes on the receiving thread in place of a
    // window procedure (a hook procedure, a WinEvent callback); `window` is
    // then unused. The call gets the message itself, which may be a larger
    // record derived from it.
    LRESULT (*task)(SentMessage& sent) = nullptr;
};

struct WindowTimer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT intervalMs = 0;
    TIMERPROC procedure = nullptr;
    WindowClock::time_point due;
};

struct ThreadQueue {
    explicit ThreadQueue(DWORD owner);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD threadId = 0;
    // How a waiting thread is woken: a wait that involves no kernel object
    // sleeps on the condition, one that does (MsgWaitForMultipleObjectsEx)
    // polls the descriptor beside its handles. Either is signalled only
    // while the thread waits, so a busy thread costs no system call.
    std::condition_variable wakeCondition;
    int wakeDescriptor = -1;
    bool waiting = false;
    bool waitingOnDescriptor = false;
    bool wakeWritten = false;
    bool alive = true;
    PostedMessageRing posted;
    bool quitPosted = false;
    int quitCode = 0;
    SentMessageQueue incoming;
    std::vector<WindowTimer> timers;
    // Kinds of input that arrived since the thread last looked (QS_* bits).
    UINT changeBits = 0;
    // Kept only while the queue has timers: reading the clock costs more than
    // handling a posted message.
    WindowClock::time_point lastLooked;
    // For telling hung threads: set on every look at the queue, and turned
    // into a time only when someone asks, so a busy queue reads no clock.
    bool pumped = true;
    DWORD lastPumpedTick = 0;
    // Painting: windows of this thread that may need WM_PAINT (entries of
    // windows that went or were validated are dropped when looked at).
    std::vector<HWND> paintWindows;

    // Mouse and pointer input: the time and cursor position of the message
    // the thread last took (GetMessageTime, GetMessagePos).
    DWORD lastMessageTime = 0;
    POINT lastMessagePos {};
};

struct WindowManager {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
    std::uintptr_t nextHandle = 0x10010;
    std::uint64_t nextCreationOrder = 0;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    // Class names and registered messages share one atom table, as on Windows.
    std::unordered_map<std::u16string, ATOM> atomsByFoldedName;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextThreadTimerId = 0x7FF0;
    // The last window looked up: most calls name the same window as the one before.
    std::uintptr_t cachedHandle = 0;
    Window* cachedWindow = nullptr;
    // Changes whenever a window goes or gets another procedure, so that a
    // thread may call the procedure it read when it took a message without
    // looking it up again.
    std::atomic<std::uint64_t> procedureGeneration { 0 };
};

inline constexpr std::size_t PostedMessageQuota = 10000;

// Set once the manager exists; constant-initialised, so it can be read from
// any static initialiser or destructor.
inline std::atomic<WindowManager*> managerInstance { nullptr };
WindowManager& CreateManager();

inline WindowManager& Manager()
{
    if (WindowManager* manager = managerInstance.load(std::memory_order_acquire))
        return *manager;
    return CreateManager();
}

// Case-insensitive comparison of names, as the window manager compares
// class names, window titles and message names.
std::u16string FoldName(std::u16string_view name);

// The module that windows and classes without an hInstance belong to.
HINSTANCE ExecutableModule();

// The class a name or atom (MAKEINTATOM) names in a module; with a null
// module, in any module.
std::shared_ptr<WindowClass> FindClassLocked(WindowManager& manager, LPCWSTR nameOrAtom, HINSTANCE instance);

// The window behind a handle, or null when the handle names none (anymore).
Window* FindWindowInTableLocked(WindowManager& manager, HWND handle);
inline Window* FindWindowLocked(WindowManager& manager, HWND handle)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == manager.cachedHandle && value != 0)
        return manager.cachedWindow;
    return FindWindowInTableLocked(manager, handle);
}

// The calling thread's queue, made on first use.
const std::shared_ptr<ThreadQueue>& CurrentThreadQueue();
// The calling thread's queue, or null when it has none yet.
ThreadQueue* ExistingThreadQueue();

void WakeQueueLocked(ThreadQueue& queue);
// Hands a sent message or a piece of work to the queue's thread, which runs
// it the next time it looks at its sent messages, and wakes the thread.
void SendToQueueLocked(ThreadQueue& queue, SentMessageQueue::Entry entry);
// Hands work (a record whose `task` is set) to the thread of `window` as
// SendToQueueLocked does, so that the caller never waits for a window
// procedure. Nothing is handed over when the window is gone or its thread has
// ended, nor, unless `callingThreadToo`, when the window is the calling
// thread's own; answers whether it was.
bool QueueOnWindowThreadLocked(
    WindowManager& manager, HWND window, SentMessageQueue::Entry work, bool callingThreadToo);
// As WakeQueueLocked, except that a thread asleep on the queue's condition is
// left for the caller to notify once it has dropped the manager's lock (so the
// woken thread does not wake only to wait for that lock); answers whether it
// must be notified.
bool WakeQueueLockedDeferringNotify(ThreadQueue& queue);

// Blocks the queue's own thread until the queue is woken or the time-out
// passes; called and returns with the lock held.
void WaitForWake(std::unique_lock<std::mutex>& lock, ThreadQueue& queue, DWORD timeoutMs);

// The same with kernel handles: until the queue is woken, a handle is
// signalled or the time-out passes.
DWORD WaitOnQueue(std::unique_lock<std::mutex>& lock, ThreadQueue& queue, DWORD count, const HANDLE* handles,
    DWORD timeoutMs);

// Milliseconds from now until `when`, rounded up, for a wait.
DWORD MillisecondsUntil(WindowClock::time_point now, WindowClock::time_point when);

DWORD TickCount();

// Posts keyboard or mouse input to a window's queue as Windows posts it
// there, marking the queue with `inputBits` (QS_KEY, QS_MOUSEMOVE,
// QS_MOUSEBUTTON) besides the posted-message bits. Takes the lock.
BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT inputBits);
// The same with the input's own time and screen cursor position.
BOOL PostInputMessageAt(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT inputBits, DWORD time, POINT pt);

// Ends a sent message: records its result and lets its sender go on.
void CompleteSentLocked(SentMessage& sent, LRESULT result, bool failed);

// Sends a message that owns what its parameters point to (a record derived
// from SentMessage, `window` set): the receiver may still be running it when
// a bounded send gives up, and the record lives on with it. As
// SendMessageTimeoutW for one window; with `keepOnTimeout` a message not yet
// run when the send gives up stays queued, and runs once its thread looks.
BOOL SendPreparedToWindow(const std::shared_ptr<SentMessage>& sent, UINT flags, DWORD timeoutMs, LRESULT& result,
    bool keepOnTimeout);

// Runs the oldest message sent to the calling thread, if any; unlocked.
bool ServeOneIncomingSend(ThreadQueue& queue);

// Calls a window's procedure on the calling thread (unlocked); 0 when the
// window is gone.
LRESULT CallWindowDirect(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes a window out of the tables, with its posted messages, timers and
// the messages still waiting to be sent to it.
void RemoveWindowLocked(WindowManager& manager, HWND handle);

// Top-level windows (never message-only ones) in Z order, top first.
std::vector<HWND> TopLevelWindowsLocked(WindowManager& manager);

// Painting: the first visible window of the queue (passing the filter)
// that needs WM_PAINT, or null.
HWND PaintableWindowLocked(WindowManager& manager, ThreadQueue& queue, HWND filter);

// Whether a message for `messageWindow` passes a window filter of GetMessageW
// (null: any; -1: thread messages only).
bool MatchesWindowFilter(HWND messageWindow, HWND filter);

// The due timer that the next message of this filter would be generated from.
WindowTimer* DueTimerLocked(ThreadQueue& queue, HWND filter, WindowClock::time_point now);
// When the earliest timer of the filter that is not yet due falls due;
// max() when there is none.
WindowClock::time_point NextTimerDueLocked(const ThreadQueue& queue, HWND filter, WindowClock::time_point now);
// Whether a timer fell due after the thread last looked at its queue.
bool TimerBecameDueLocked(const ThreadQueue& queue, WindowClock::time_point now);
void RescheduleTimerLocked(WindowTimer& timer, WindowClock::time_point now);
// Whether this TIMERPROC was set for that window's (or thread's) timer.
bool IsTimerProcedureLocked(const ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC procedure);

// Sets while a window procedure runs a message sent from another thread
// (none for direct calls and dispatched messages), for InSendMessage and
// ReplyMessage.
inline thread_local SentMessage* currentInboundSend = nullptr;

class InboundSendScope {
public:
    // The caller keeps the message alive for the scope's life.
    explicit InboundSendScope(SentMessage* sent)
        : previous(currentInboundSend)
    {
        currentInboundSend = sent;
    }
    ~InboundSendScope() { currentInboundSend = previous; }
    InboundSendScope(const InboundSendScope&) = delete;
    InboundSendScope& operator=(const InboundSendScope&) = delete;

    static SentMessage* Current() { return currentInboundSend; }

private:
    SentMessage* previous;
};

} // namespace Win32Compat::Internal
