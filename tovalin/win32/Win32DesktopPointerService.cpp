/*
 * Watches the mouse across the whole desktop and reports moves, buttons and resets to subscribers
 * on their UI thread. The first subscription starts a hidden window and a hook thread; the hook
 * procedures put raw entries into a fixed queue and post a drain message, and the window procedure
 * then copies the queue and emits events placed on a display. Whenever positions or button states
 * may be lost or out of date, a Reset event is sent instead. Ending the last subscription stops
 * the thread and destroys the window. The queue is shared under queueMutex, while subscriptions
 * and displays stay on the UI thread.
 */
#include "tovalin/win32/Win32DesktopPointerService.h"

#include "tovalin/win32/PixelOffsetToDips.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Signal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

namespace DesktopPointerObservation {

constexpr const WCHAR* ClassName = u"Tovalin.DesktopPointer";
constexpr UINT DrainMessage = WM_APP + 1;
constexpr std::size_t QueueCapacity = 64;
// After this many messages the hook thread goes back to its wait, so a steady stream of input
// cannot keep it from seeing the stop event.
constexpr std::size_t MessagesPerWake = 64;
constexpr const char* WrongThreadSentence = "Desktop pointer observation requires its UI thread.";
// Every kind of input and message, pointer and touch included.
constexpr DWORD HookThreadWakeMask = QS_POINTER | QS_TOUCH | QS_ALLINPUT;

// Taken from the steady clock, so differences between two events are meaningful even if the system
// time is changed.
std::int64_t SteadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the hook thread stores per event: 32 bytes, no allocation.
struct RawEntry {
    DesktopPointerEventKind kind = DesktopPointerEventKind::Moved;
    std::int32_t x = 0;
    std::int32_t y = 0;
    DesktopPointerButton button = DesktopPointerButton::None;
    std::int64_t timestamp = 0;
    std::uint64_t sequence = 0;
};
static_assert(sizeof(RawEntry) == 32);

// The rectangle is in screen pixels and serves to find the display under a point; the description
// supplies the id and scale for the event.
struct DisplayEntry {
    RECT monitorRect {};
    PlatformDisplay display;
};

class State;

// The hook thread's state, for its hook procedures.
thread_local State* hookThreadState = nullptr;

// The thread's state, shared by every service made on it while one lives.
thread_local std::weak_ptr<State> threadState;

// Holds everything one UI thread needs for observing. It must be created on that thread, since
// ownerThread is recorded at construction, and it must be owned by a shared_ptr because the window
// procedure and the subscriptions reach it through weak references.
class State : public std::enable_shared_from_this<State> {
public:
    State() = default;
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void RequireOwnerThread() const
    {
        if (GetCurrentThreadId() != ownerThread)
            throw std::logic_error(WrongThreadSentence);
    }

    DesktopPointerSubscribeResult Subscribe(std::function<void(const DesktopPointerEvent&)> callback);
    void Unsubscribe(std::uint64_t id);

    // Any thread; never throws, never blocks on the UI thread.
    void Queue(DesktopPointerEventKind kind, POINT point, DesktopPointerButton button) noexcept;

    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT MouseHookProcedure(int code, WPARAM wParam, LPARAM lParam);
    static void DesktopSwitchProcedure(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);

private:
    bool Start();
    void Stop();
    void RunHookThread();
    void RefreshDisplays();
    void Drain();
    void FinishDrain() noexcept;
    void HandleMessage(UINT message);
    void PostDrainIfNeededLocked() noexcept;
    DesktopPointerEvent BuildEvent(const RawEntry& entry) const;

    const DWORD ownerThread = GetCurrentThreadId();
    HWND window = nullptr;
    HANDLE stopEvent = nullptr;
    // Set by the hook thread as it ends: the UI thread waits on it while
    // still serving what is sent to it.
    HANDLE hookThreadEnded = nullptr;
    std::thread hookThread;

    // Guards ready and hooksInstalled, through which the hook thread tells the waiting Start
    // whether both hooks are in place.
    std::mutex handshakeMutex;
    std::condition_variable handshake;
    bool ready = false;
    bool hooksInstalled = false;

    // The second argument is the event's sequence number, which lets each subscriber skip what was
    // queued before it joined.
    Signal<const DesktopPointerEvent&, std::uint64_t> changed;
    std::vector<std::pair<std::uint64_t, Subscription>> connections;
    std::uint64_t nextSubscriberId = 1;

    std::vector<DisplayEntry> displays;

    // Guards the members from here through drainWindow, which the hook thread and the UI thread
    // both use. Subscribers are never called while it is held, since their calls may queue or
    // unsubscribe.
    std::mutex queueMutex;
    std::array<RawEntry, QueueCapacity> entries {};
    std::size_t count = 0;
    bool overflowed = false;
    std::uint64_t sequence = 0;
    bool drainPosted = false;
    bool draining = false;
    // The window the drain requests go to, as the hook thread sees it.
    HWND drainWindow = nullptr;

    // Raised by a Reset and by Stop. Drain compares it before each emit without taking the lock,
    // hence the atomic.
    std::atomic<std::uint64_t> generation { 0 };
    // These two flags refuse re-entry: messages served while starting or stopping can run code
    // that subscribes or unsubscribes again.
    bool starting = false;
    bool stopping = false;
};

// Ends one subscriber: small enough to live inside the Subscription.
struct SubscriberRelease {
    // Weak, so a subscription does not keep the observation alive; once the services are gone,
    // releasing it does nothing.
    std::weak_ptr<State> state;
    std::uint64_t id = 0;

    void Release() noexcept
    {
        std::shared_ptr<State> owner = state.lock();
        if (!owner)
            return;
        try {
            owner->RequireOwnerThread();
            owner->Unsubscribe(id);
        } catch (...) {
            // Ending a subscription cannot throw: the failure continues on the UI thread.
            StorePendingException(std::current_exception());
        }
    }
};

State::~State()
{
    // The hook thread works through a plain pointer to this object, so it has to be joined before
    // the members go away.
    Stop();
}

// Returns status 0 with a subscription, 4 for an empty callback and 3 when observation cannot
// start or is just starting or stopping. Running out of memory is thrown rather than turned into a
// status.
DesktopPointerSubscribeResult State::Subscribe(std::function<void(const DesktopPointerEvent&)> callback)
{
    RequireOwnerThread();
    if (!callback)
        return { 4, {} };
    if (starting || stopping)
        return { 3, {} };
    if (window == nullptr) {
        bool started = false;
        try {
            started = Start();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            started = false;
        }
        if (!started)
            return { 3, {} };
    }
    std::uint64_t startSequence = 0;
    {
        // If sequence stands at 41, this subscriber starts at 42: entries 40 and 41 still waiting
        // in the queue reach the older subscribers but not this one.
        std::lock_guard lock(queueMutex);
        startSequence = sequence + 1;
    }
    try {
        const std::uint64_t id = nextSubscriberId++;
        auto guarded = [startSequence, callback = std::move(callback)](
                           const DesktopPointerEvent& event, std::uint64_t eventSequence) {
            // Events queued before the subscription are not its business.
            if (eventSequence < startSequence)
                return;
            try {
                // The copy keeps the callback alive while it runs, even if it ends its own
                // subscription and so destroys this closure.
                const std::function<void(const DesktopPointerEvent&)> handler = callback;
                handler(event);
            } catch (...) {
                // Stored rather than thrown, so that one failing subscriber does not stop the
                // event from reaching the others.
                StorePendingException(std::current_exception());
            }
        };
        connections.emplace_back(id, changed.Connect(std::move(guarded)));
        Subscription subscription = Subscription::Create(SubscriberRelease { weak_from_this(), id });
        // Gives the new subscriber the current position without waiting for the mouse to move. It
        // goes through the queue, so it arrives after Subscribe has returned, and the other
        // subscribers receive it as well.
        POINT cursor {};
        if (GetCursorPos(&cursor))
            Queue(DesktopPointerEventKind::Moved, cursor, DesktopPointerButton::None);
        return { 0, std::move(subscription) };
    } catch (...) {
        if (connections.empty())
            Stop();
        throw;
    }
}

void State::Unsubscribe(std::uint64_t id)
{
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->first != id)
            continue;
        // Moved out and erased before the reset, so that connections is already consistent if
        // ending the subscription leads back into this object.
        Subscription ended = std::move(it->second);
        connections.erase(it);
        ended.Reset();
        break;
    }
    if (connections.empty())
        Stop();
}

// Runs on the UI thread and blocks until the hook thread has reported. On failure Stop undoes
// whatever was set up, in whichever state it was left.
bool State::Start()
{
    starting = true;
    struct StartingScope {
        bool& flag;
        ~StartingScope() { flag = false; }
    } startingScope { starting };

    // The class is registered once per process. A failed registration is remembered too, so later
    // starts also return false.
    static const ATOM classAtom = [] {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &State::WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ClassName;
        return RegisterClassW(&windowClass);
    }();
    if (classAtom == 0)
        return false;
    // A hidden top-level window, not a message-only one: setting and display
    // changes are broadcast to top-level windows only.
    HWND created = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, ClassName, u"", WS_POPUP, 0, 0, 0, 0,
        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (created == nullptr)
        return false;
    // Stored before the remaining steps so that Stop finds the window and destroys it if one of
    // them fails.
    window = created;
    {
        std::lock_guard lock(queueMutex);
        drainWindow = created;
    }
    // Both events are manual-reset: once set they stay set, so it does not matter whether the
    // other thread is already waiting.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hookThreadEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopEvent == nullptr || hookThreadEnded == nullptr
        || !WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION)) {
        Stop();
        return false;
    }
    try {
        // Done before the thread exists, so that the first events already have displays to be
        // placed on. It throws when none is found.
        RefreshDisplays();
        {
            std::lock_guard lock(handshakeMutex);
            ready = false;
            hooksInstalled = false;
        }
        hookThread = std::thread([this] { RunHookThread(); });
        bool installed = false;
        {
            std::unique_lock lock(handshakeMutex);
            // The predicate covers a hook thread that reports before this wait begins.
            handshake.wait(lock, [this] { return ready; });
            installed = hooksInstalled;
        }
        if (installed)
            return true;
        Stop();
        return false;
    } catch (...) {
        Stop();
        throw;
    }
}

// Safe to call in any half-started state, as each resource is checked before it is released. The
// order matters: first the thread ends, then its events are closed, then the window goes.
void State::Stop()
{
    if (stopping)
        return;
    stopping = true;
    struct StoppingScope {
        bool& flag;
        ~StoppingScope() { flag = false; }
    } stoppingScope { stopping };

    // Cuts the window off from this object, so messages served during the wait below are left to
    // the default handling.
    if (window != nullptr)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (stopEvent != nullptr)
        SetEvent(stopEvent);
    // A bare join would block threads that are sending this one a message. The wait returns
    // WAIT_OBJECT_0 + 1 for a sent message and WAIT_OBJECT_0 once the hook thread has ended.
    if (hookThread.joinable()) {
        // Serve what is sent to this thread meanwhile, and only that.
        while (MsgWaitForMultipleObjectsEx(1, &hookThreadEnded, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE)
            == WAIT_OBJECT_0 + 1) {
            MSG message {};
            // PeekMessage itself delivers sent messages, so the loop needs no body; the filter
            // leaves posted messages in the queue.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE)) {
            }
        }
        hookThread.join();
    }
    if (stopEvent != nullptr) {
        CloseHandle(stopEvent);
        stopEvent = nullptr;
    }
    if (hookThreadEnded != nullptr) {
        CloseHandle(hookThreadEnded);
        hookThreadEnded = nullptr;
    }
    if (window != nullptr) {
        HWND destroyed = window;
        window = nullptr;
        {
            std::lock_guard lock(queueMutex);
            drainWindow = nullptr;
        }
        SetWindowLongPtrW(destroyed, GWLP_USERDATA, 0);
        WTSUnRegisterSessionNotification(destroyed);
        DestroyWindow(destroyed);
    }
    {
        std::lock_guard lock(queueMutex);
        // Ends a Drain further up the stack when a subscriber drops the last subscription from
        // inside its callback. draining is left alone because that Drain clears it itself, and
        // sequence keeps counting so that later subscribers still compare correctly.
        generation.fetch_add(1);
        count = 0;
        overflowed = false;
        drainPosted = false;
    }
    displays.clear();
}

void State::RunHookThread()
{
    MSG message {};
    // Peeking makes the system create this thread's message queue before the hooks that depend on
    // it are installed.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    HMODULE module = nullptr;
    // Looks up the module by the address of the procedure, so the handle is right in a DLL as well
    // as in the executable. The reference count is unchanged, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&State::MouseHookProcedure)), &module);
    // Set before the hooks, whose procedures get no context argument and find the state only
    // through this thread-local.
    hookThreadState = this;
    // Low-level mouse hooks are called on the thread that installed them, through its message
    // loop. That keeps a busy UI thread from delaying the system's mouse input.
    HHOOK mouseHook = SetWindowsHookExW(WH_MOUSE_LL, &State::MouseHookProcedure, module, 0);
    HWINEVENTHOOK switchHook = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
        &State::DesktopSwitchProcedure, 0, 0, WINEVENT_OUTOFCONTEXT);
    const bool installed = mouseHook != nullptr && switchHook != nullptr;
    {
        std::lock_guard lock(handshakeMutex);
        hooksInstalled = installed;
        ready = true;
    }
    handshake.notify_all();
    // With one hook missing the loop is skipped and the cleanup below removes the other.
    bool running = installed;
    while (running) {
        const DWORD result
            = MsgWaitForMultipleObjectsEx(1, &stopEvent, INFINITE, HookThreadWakeMask, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0)
            break;
        if (result != WAIT_OBJECT_0 + 1) {
            // Blind from here on: whatever was said may be stale.
            Queue(DesktopPointerEventKind::Reset, POINT {}, DesktopPointerButton::None);
            break;
        }
        for (std::size_t taken = 0; taken < MessagesPerWake && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
             ++taken) {
            if (message.message == WM_QUIT) {
                running = false;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Cleared before unhooking, so a late call finds no state and queues nothing.
    hookThreadState = nullptr;
    if (switchHook != nullptr)
        UnhookWinEvent(switchHook);
    if (mouseHook != nullptr)
        UnhookWindowsHookEx(mouseHook);
    SetEvent(hookThreadEnded);
}

LRESULT State::MouseHookProcedure(int code, WPARAM wParam, LPARAM lParam)
{
    State* state = hookThreadState;
    // A negative code must be passed on without being looked at. Messages without a mapping, such
    // as the wheel, also fall through to the next hook.
    if (code >= 0 && state != nullptr && lParam != 0) {
        const auto& record = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        struct Mapping {
            UINT message;
            DesktopPointerEventKind kind;
            DesktopPointerButton button;
        };
        static constexpr Mapping mappings[] = {
            { WM_MOUSEMOVE, DesktopPointerEventKind::Moved, DesktopPointerButton::None },
            { WM_LBUTTONDOWN, DesktopPointerEventKind::Pressed, DesktopPointerButton::Left },
            { WM_LBUTTONUP, DesktopPointerEventKind::Released, DesktopPointerButton::Left },
            { WM_RBUTTONDOWN, DesktopPointerEventKind::Pressed, DesktopPointerButton::Right },
            { WM_RBUTTONUP, DesktopPointerEventKind::Released, DesktopPointerButton::Right },
            { WM_MBUTTONDOWN, DesktopPointerEventKind::Pressed, DesktopPointerButton::Middle },
            { WM_MBUTTONUP, DesktopPointerEventKind::Released, DesktopPointerButton::Middle },
            { WM_XBUTTONDOWN, DesktopPointerEventKind::Pressed, DesktopPointerButton::XButton1 },
            { WM_XBUTTONUP, DesktopPointerEventKind::Released, DesktopPointerButton::XButton1 },
        };
        for (const Mapping& mapping : mappings) {
            if (mapping.message != wParam)
                continue;
            DesktopPointerButton button = mapping.button;
            // The high word of mouseData names the button: 0x00020000 >> 16 is 2, not XBUTTON1, so
            // the event becomes XButton2.
            if (button == DesktopPointerButton::XButton1 && (record.mouseData >> 16) != XBUTTON1)
                button = DesktopPointerButton::XButton2;
            state->Queue(mapping.kind, record.pt, button);
            break;
        }
    }
    // Observing only: input is never swallowed.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void State::DesktopSwitchProcedure(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
{
    if (State* state = hookThreadState)
        state->Queue(DesktopPointerEventKind::Reset, POINT {}, DesktopPointerButton::None);
}

void State::Queue(DesktopPointerEventKind kind, POINT point, DesktopPointerButton button) noexcept
{
    std::lock_guard lock(queueMutex);
    // Whatever waits in the queue is outdated by a reset, so it is dropped, and the new generation
    // stops a Drain from delivering the rest of its copy.
    if (kind == DesktopPointerEventKind::Reset) {
        generation.fetch_add(1);
        count = 0;
        overflowed = false;
    }
    ++sequence;
    const RawEntry entry { kind, point.x, point.y, button, SteadyNanoseconds(), sequence };
    // Move, move, press, move is kept as three entries: the second move, the press and the last
    // move. A move is never merged across a button event, so the order of clicks and positions
    // survives.
    if (kind == DesktopPointerEventKind::Moved && count > 0 && entries[count - 1].kind == DesktopPointerEventKind::Moved) {
        // Consecutive moves coalesce into the latest.
        entries[count - 1] = entry;
    } else {
        // The 65th entry empties the queue and becomes its first. Drain then emits a Reset ahead
        // of it, since a lost press or release would leave subscribers with wrong button states.
        if (count == QueueCapacity) {
            count = 0;
            overflowed = true;
        }
        entries[count++] = entry;
    }
    PostDrainIfNeededLocked();
}

void State::PostDrainIfNeededLocked() noexcept
{
    // One posted message is enough for many entries. While a drain runs nothing is posted;
    // FinishDrain calls this again for what arrived meanwhile.
    if (draining || drainPosted || (count == 0 && !overflowed))
        return;
    if (drainWindow != nullptr && PostMessageW(drainWindow, DrainMessage, 0, 0)) {
        drainPosted = true;
        return;
    }
    // Without a message the entries would never be drained, so they are dropped and recorded as an
    // overflow. The next queued event tries to post again, and subscribers then get a Reset first.
    drainPosted = false;
    count = 0;
    overflowed = true;
}

void State::RefreshDisplays()
{
    struct Enumeration {
        std::vector<DisplayEntry> found;
        std::exception_ptr failure;
    } enumeration;
    const MONITORENUMPROC collect = [](HMONITOR monitor, HDC, LPRECT rect, LPARAM context) -> BOOL {
        auto& state = *reinterpret_cast<Enumeration*>(context);
        try {
            std::optional<PlatformDisplay> display = DescribeDisplayMonitor(monitor);
            if (display && rect != nullptr)
                state.found.push_back(DisplayEntry { *rect, std::move(*display) });
            return TRUE;
        } catch (...) {
            // An exception must not pass through the system's enumeration, so it is kept here and
            // rethrown once EnumDisplayMonitors has returned.
            state.failure = std::current_exception();
            return FALSE;
        }
    };
    const BOOL enumerated = EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&enumeration));
    if (enumeration.failure)
        std::rethrow_exception(enumeration.failure);
    if (!enumerated || enumeration.found.empty())
        throw std::runtime_error("Desktop pointer display enumeration failed.");
    // Replaced only after a complete enumeration; the failures above leave displays as it was.
    displays = std::move(enumeration.found);
}

DesktopPointerEvent State::BuildEvent(const RawEntry& entry) const
{
    DesktopPointerEvent event;
    event.Kind = entry.kind;
    event.Button = entry.button;
    event.Timestamp = entry.timestamp;
    if (entry.kind == DesktopPointerEventKind::Reset)
        return event;
    const POINT point { entry.x, entry.y };
    for (const DisplayEntry& display : displays) {
        // PtInRect leaves out the right and bottom edges, so a point on the border between two
        // displays belongs to one of them.
        if (!PtInRect(&display.monitorRect, point))
            continue;
        // A point at x = 2000 on a display starting at 1920 has an offset of 80 pixels, which is
        // then converted with that display's scale.
        const std::int64_t offsetX = static_cast<std::int64_t>(entry.x) - display.monitorRect.left;
        const std::int64_t offsetY = static_cast<std::int64_t>(entry.y) - display.monitorRect.top;
        const Point dips = PixelOffsetToDips(static_cast<std::int32_t>(offsetX), static_cast<std::int32_t>(offsetY),
            display.display.Scale);
        event.DisplayId = display.display.Id;
        event.X = dips.x;
        event.Y = dips.y;
        return event;
    }
    // Off every known display: what it says cannot be placed.
    event.Kind = DesktopPointerEventKind::Reset;
    return event;
}

// Copies the queue under the lock and emits without it, so the hook thread can go on queueing
// while subscribers run.
void State::Drain()
{
    std::array<RawEntry, QueueCapacity> copy;
    std::size_t copied = 0;
    bool copyOverflowed = false;
    std::uint64_t drainGeneration = 0;
    std::uint64_t drainSequence = 0;
    {
        std::lock_guard lock(queueMutex);
        drainPosted = false;
        // A callback that pumps messages can bring a second drain request here. The entries stay
        // queued, and the outer Drain has them posted again when it finishes.
        if (draining)
            return;
        draining = true;
        copied = count;
        std::copy_n(entries.begin(), count, copy.begin());
        copyOverflowed = overflowed;
        count = 0;
        overflowed = false;
        drainGeneration = generation.load();
        drainSequence = sequence;
    }
    try {
        if (copyOverflowed && generation.load() == drainGeneration) {
            DesktopPointerEvent reset;
            reset.Kind = DesktopPointerEventKind::Reset;
            // Uses the time of the first surviving entry, so the Reset is not stamped later than
            // the event that follows it.
            reset.Timestamp = copied > 0 ? copy[0].timestamp : SteadyNanoseconds();
            changed.Emit(reset, drainSequence);
        }
        for (std::size_t i = 0; i < copied && generation.load() == drainGeneration; ++i)
            changed.Emit(BuildEvent(copy[i]), copy[i].sequence);
    } catch (...) {
        // The undelivered part of the copy is lost, so subscribers are told to start over. The
        // post itself waits for FinishDrain, because draining is still set.
        Queue(DesktopPointerEventKind::Reset, POINT {}, DesktopPointerButton::None);
        FinishDrain();
        throw;
    }
    FinishDrain();
}

void State::FinishDrain() noexcept
{
    std::lock_guard lock(queueMutex);
    draining = false;
    PostDrainIfNeededLocked();
}

void State::HandleMessage(UINT message)
{
    switch (message) {
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_WTSSESSION_CHANGE:
        // Queued before the displays are read again, so positions measured against the old layout
        // are dropped first.
        Queue(DesktopPointerEventKind::Reset, POINT {}, DesktopPointerButton::None);
        // Cleared first so that, if the refresh throws, no point is placed with old rectangles;
        // BuildEvent then turns positions into resets.
        displays.clear();
        RefreshDisplays();
        break;
    case DrainMessage:
        Drain();
        break;
    default:
        break;
    }
}

LRESULT State::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // The creation parameter is the State passed by Start. Messages that arrive before this one
    // find no pointer and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    if (auto* raw = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        try {
            // Keeps the state alive should a subscriber drop the last service.
            std::shared_ptr<State> state = raw->weak_from_this().lock();
            if (state)
                state->HandleMessage(message);
        } catch (...) {
            // Nothing may be thrown through the system's message dispatch, so the failure is
            // stored for the UI thread.
            StorePendingException(std::current_exception());
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A thin handle on the thread's shared State. When the last one goes, the State goes with it and
// observation stops, even if subscriptions are still held.
class Service final : public IDesktopPointerService {
public:
    explicit Service(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::int32_t GetAvailability() override
    {
        m_state->RequireOwnerThread();
        return 0;
    }

    DesktopPointerSubscribeResult Subscribe(std::function<void(const DesktopPointerEvent&)> callback) override
    {
        return m_state->Subscribe(std::move(callback));
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace DesktopPointerObservation

} // namespace

std::shared_ptr<IDesktopPointerService> CreateWin32DesktopPointerService()
{
    using DesktopPointerObservation::State;
    // Must run on the UI thread that will subscribe, since a new State takes the current thread as
    // its owner. The thread keeps only a weak reference, so services made later share a living
    // State and otherwise get a fresh one.
    std::shared_ptr<State> state = DesktopPointerObservation::threadState.lock();
    if (!state) {
        state = std::make_shared<State>();
        DesktopPointerObservation::threadState = state;
    }
    return std::make_shared<DesktopPointerObservation::Service>(std::move(state));
}

} // namespace Tovalin::Platform::Win32
