/*
 * Runs OLE drag and drop: windows register drop targets in one shared table, and a drag looks up
 * the target under the pointer there and sends it DragEnter, DragOver, DragLeave or Drop. Three
 * kinds of drag use that table: DoDragDrop's own loop, fed by low-level hooks; drags from other
 * programs, whose steps are posted to the window's thread; and the foreign drag of the tests. The
 * state of a drag is kept per thread, while the tables are shared under a mutex. A thread must
 * call OleInitialize before it registers a target or starts a drag.
 */
#include "tovalin/platform/win32/compat/Ole2.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DesktopDragData.h"
#include "tovalin/platform/win32/compat/GlobalMemory.h"
#include "tovalin/platform/win32/compat/OleDragDropInternal.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/OleTesting.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace Win32Compat::Internal {

namespace {

// Key-state bits of the drag calls and the virtual keys that set them.
constexpr DWORD DragKeyLeftButton = 0x0001;
constexpr DWORD DragKeyRightButton = 0x0002;
constexpr DWORD DragKeyShift = 0x0004;
constexpr DWORD DragKeyControl = 0x0008;
constexpr DWORD DragKeyMiddleButton = 0x0010;
constexpr DWORD DragKeyAlt = 0x0020;

constexpr int DragVkLeftButton = 0x01;
constexpr int DragVkRightButton = 0x02;
constexpr int DragVkMiddleButton = 0x04;
constexpr int DragVkShift = 0x10;
constexpr int DragVkControl = 0x11;
constexpr int DragVkMenu = 0x12;
constexpr int DragVkEscape = 0x1B;

// OLE's per-thread count of successful OleInitialize calls.
thread_local int oleInitialisations = 0;

// Drop targets by window; each entry holds one reference.
struct DropTargetTable {
    // Not recursive, so target code other than AddRef is called outside the lock; a target that
    // registers or revokes a window from such a call would otherwise deadlock.
    std::mutex mutex;
    std::map<HWND, IDropTarget*> targets;
    bool observing = false;
};

DropTargetTable& DropTargets()
{
    // Never deleted, so windows destroyed while the process shuts down can still look up their
    // targets.
    static auto* const table = new DropTargetTable();
    return *table;
}

// Hands the table's reference to the caller, who releases it once the lock is gone. Finding and
// erasing under one lock means that a revoke and a window's destruction cannot both release the
// target.
IDropTarget* TakeDropTarget(HWND window)
{
    DropTargetTable& table = DropTargets();
    std::lock_guard lock(table.mutex);
    const auto found = table.targets.find(window);
    if (found == table.targets.end())
        return nullptr;
    IDropTarget* target = found->second;
    table.targets.erase(found);
    return target;
}

// A destroyed window's registration goes with it.
void ReleaseDestroyedWindowTarget(HWND window, DWORD)
{
    if (IDropTarget* target = TakeDropTarget(window))
        target->Release();
}

// The registered target of a window of this thread, with a reference for
// the caller; the nearest registered ancestor of a child window counts.
IDropTarget* DropTargetAt(POINT point, HWND* window)
{
    HWND candidate = WindowFromPoint(point);
    DropTargetTable& table = DropTargets();
    while (candidate != nullptr) {
        // Targets are called directly, so only those of this thread's windows count; the walk
        // still goes on past another thread's window to its parent.
        if (GetWindowThreadProcessId(candidate, nullptr) == GetCurrentThreadId()) {
            std::lock_guard lock(table.mutex);
            const auto found = table.targets.find(candidate);
            if (found != table.targets.end()) {
                // Taken under the lock, so a revoke on another thread cannot drop the last
                // reference first.
                found->second->AddRef();
                *window = candidate;
                return found->second;
            }
        }
        // Stops at the first window that is not a child: for a popup GetParent gives the owner,
        // whose target must not receive the drag.
        if ((static_cast<DWORD>(GetWindowLongPtrW(candidate, GWL_STYLE)) & WS_CHILD) == 0)
            break;
        candidate = GetParent(candidate);
    }
    *window = nullptr;
    return nullptr;
}

// The effect the keys ask for among the allowed ones: Shift and Control
// link, Shift move, else copy, each falling back to the others in turn.
DWORD WantedDragEffect(DWORD allowed, DWORD keyState)
{
    const bool shift = (keyState & DragKeyShift) != 0;
    const bool control = (keyState & DragKeyControl) != 0;
    const DWORD order[3][3] = {
        { DROPEFFECT_LINK, DROPEFFECT_COPY, DROPEFFECT_MOVE },
        { DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK },
        { DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK },
    };
    // With Shift held and only copy and link allowed, move is skipped and copy is returned.
    // Control alone uses the same order as no key at all.
    const DWORD(&choices)[3] = shift && control ? order[0] : shift ? order[1] : order[2];
    for (const DWORD choice : choices) {
        if ((allowed & choice) != 0)
            return choice;
    }
    return DROPEFFECT_NONE;
}

// The drag's formats as other programs are offered them: each HGLOBAL
// format the data object renders, registered ones by name.
std::vector<DesktopBridge::DesktopClipboardFormat> DesktopFormatsOf(IDataObject* data)
{
    // A format that fails to render is left out and a failed enumeration gives an empty list;
    // neither stops the drag.
    std::vector<DesktopBridge::DesktopClipboardFormat> formats;
    IEnumFORMATETC* enumerator = nullptr;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &enumerator)) || enumerator == nullptr)
        return formats;
    FORMATETC offered {};
    while (enumerator->Next(1, &offered, nullptr) == S_OK) {
        if ((offered.tymed & TYMED_HGLOBAL) == 0)
            continue;
        FORMATETC request { offered.cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
        STGMEDIUM medium {};
        if (FAILED(data->GetData(&request, &medium)))
            continue;
        DesktopBridge::DesktopClipboardFormat format;
        format.format = offered.cfFormat;
        char16_t name[260] {};
        const int length = GetClipboardFormatNameW(offered.cfFormat, name, 260);
        // A format without a name travels by number alone. Where there is a name, MoveDesktopDrag
        // registers it on receipt and ignores the number.
        if (length > 0)
            format.name.assign(name, static_cast<std::size_t>(length));
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
            const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(medium.hGlobal));
            if (bytes != nullptr) {
                format.bytes.assign(bytes, bytes + GlobalSize(medium.hGlobal));
                GlobalUnlock(medium.hGlobal);
                formats.push_back(std::move(format));
            }
        }
        ReleaseStgMedium(&medium);
    }
    enumerator->Release();
    return formats;
}

// The target the cursor is over during a drag, and what it last answered;
// over another program's window on the desktop, that program is the target.
class DragTargetTracker {
public:
    // Takes no reference on data, so the caller must keep it alive as long as the tracker. With a
    // desktop connected, the formats are rendered here, before the first move.
    DragTargetTracker(IDataObject* data, DWORD allowed) : m_data(data), m_allowed(allowed)
    {
        if (DesktopBridge::Connected())
            m_desktop = DesktopBridge::DragSourceBegin(DesktopFormatsOf(data), allowed, GetCurrentThreadId());
    }
    // Covers early returns from the drag loop: a target still entered gets its DragLeave before
    // the desktop drag is ended.
    ~DragTargetTracker()
    {
        Leave();
        if (m_desktop)
            DesktopBridge::DragSourceEnd();
    }

    DragTargetTracker(const DragTargetTracker&) = delete;
    DragTargetTracker& operator=(const DragTargetTracker&) = delete;

    // Over another program the effect is read from the bridge at each call, since the answer can
    // change without a pointer move.
    DWORD Effect() const { return m_overDesktop ? (DesktopBridge::DragSourceEffect() & m_allowed) : m_effect; }
    bool OverDesktop() const noexcept { return m_overDesktop; }

    // DragLeave, DragEnter or DragOver as the point asks.
    void MoveTo(POINT point, DWORD keyState)
    {
        if (m_desktop) {
            const bool wasOver = m_overDesktop;
            m_overDesktop = DesktopBridge::DragSourceMove(point, WantedDragEffect(m_allowed, keyState), nullptr);
            if (m_overDesktop) {
                // The pointer may have come straight from one of this layer's windows, whose
                // target would otherwise never hear that the drag has gone.
                LeaveInProcess();
                return;
            }
            // Off another program's window: the layer's windows are looked at.
            if (wasOver)
                m_effect = DROPEFFECT_NONE;
        }
        HWND window = nullptr;
        IDropTarget* found = DropTargetAt(point, &window);
        // DropTargetAt added a reference and m_target already holds one, so the spare is released.
        if (found != nullptr && window == m_window) {
            found->Release();
            Over(point, keyState);
            return;
        }
        Leave();
        if (found == nullptr)
            return;
        // The reference from DropTargetAt moves into m_target and is given up on leave, on drop or
        // on refusal.
        m_target = found;
        m_window = window;
        // Goes in as what the source allows and comes back as what the target picks; the mask
        // below keeps out anything not offered. With copy and move allowed, an answer of link
        // becomes DROPEFFECT_NONE.
        DWORD effect = m_allowed;
        if (FAILED(m_target->DragEnter(m_data, keyState, POINTL { point.x, point.y }, &effect))) {
            // A target that refuses the drag is no target.
            m_target->Release();
            m_target = nullptr;
            // With no window remembered, the next move over the same window tries DragEnter again.
            m_window = nullptr;
            m_effect = DROPEFFECT_NONE;
            return;
        }
        m_effect = effect & m_allowed;
    }

    // Keeps the current target without searching for the window again, which is enough when just
    // the keys have changed.
    void Over(POINT point, DWORD keyState)
    {
        if (m_overDesktop) {
            m_overDesktop = DesktopBridge::DragSourceMove(point, WantedDragEffect(m_allowed, keyState), nullptr);
            return;
        }
        if (m_target == nullptr)
            return;
        DWORD effect = m_allowed;
        m_effect = SUCCEEDED(m_target->DragOver(keyState, POINTL { point.x, point.y }, &effect))
            ? (effect & m_allowed)
            : DROPEFFECT_NONE;
    }

    void Leave()
    {
        if (m_overDesktop) {
            m_overDesktop = false;
            DesktopBridge::DragSourceLeave();
        }
        LeaveInProcess();
    }

    void LeaveInProcess()
    {
        if (m_target == nullptr)
            return;
        // Forgotten before DragLeave is called, so the tracker never points at a target that has
        // already been told to leave.
        IDropTarget* target = m_target;
        m_target = nullptr;
        m_window = nullptr;
        m_effect = DROPEFFECT_NONE;
        target->DragLeave();
        target->Release();
    }

    // Drop when the target accepted something, else DragLeave; the final effect.
    DWORD Drop(POINT point, DWORD keyState)
    {
        if (m_target == nullptr || m_effect == DROPEFFECT_NONE) {
            Leave();
            return DROPEFFECT_NONE;
        }
        IDropTarget* target = m_target;
        // Drop takes the place of DragLeave. Were the target still set, the destructor's Leave
        // would send one after the drop and release it again.
        m_target = nullptr;
        m_window = nullptr;
        DWORD effect = m_allowed;
        const HRESULT result = target->Drop(m_data, keyState, POINTL { point.x, point.y }, &effect);
        target->Release();
        m_effect = SUCCEEDED(result) ? (effect & m_allowed) : DROPEFFECT_NONE;
        return m_effect;
    }

private:
    IDataObject* m_data;
    DWORD m_allowed;
    // The drag's formats are offered on the desktop, and the pointer is
    // over another program's drop target.
    bool m_desktop = false;
    bool m_overDesktop = false;
    IDropTarget* m_target = nullptr;
    HWND m_window = nullptr;
    DWORD m_effect = DROPEFFECT_NONE;
};

// Input as the drag's hooks saw it, in arrival order.
struct DragInputRecord {
    bool mouse = false;
    WPARAM message = 0;
    POINT point {};
    DWORD virtualKey = 0;
};

// Filled by the hooks while the thread pumps messages and emptied by DoDragDrop's loop. The active
// flag also lets a nested DoDragDrop be turned away.
struct ThreadDrag {
    bool active = false;
    std::deque<DragInputRecord> input;
};

thread_local ThreadDrag threadDrag;

// Only records the event and passes it on; the source and targets are called later from
// DoDragDrop's loop, so they do not hold up the hook.
LRESULT DragMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && threadDrag.active && lParam != 0) {
        const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        threadDrag.input.push_back(DragInputRecord { true, wParam, record->pt, 0 });
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT DragKeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && threadDrag.active && lParam != 0) {
        const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        threadDrag.input.push_back(DragInputRecord { false, wParam, POINT {}, record->vkCode });
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool IsKeyHeld(int virtualKey)
{
    // The top bit means the key is held now; the cast avoids working on a negative SHORT.
    return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

// The key state at the start of the drag; the hooks' input updates it.
DWORD CurrentDragKeyState()
{
    // The left button and Control held together give 0x0001 | 0x0008 = 0x0009.
    DWORD state = 0;
    if (IsKeyHeld(DragVkLeftButton))
        state |= DragKeyLeftButton;
    if (IsKeyHeld(DragVkRightButton))
        state |= DragKeyRightButton;
    if (IsKeyHeld(DragVkMiddleButton))
        state |= DragKeyMiddleButton;
    if (IsKeyHeld(DragVkShift))
        state |= DragKeyShift;
    if (IsKeyHeld(DragVkControl))
        state |= DragKeyControl;
    if (IsKeyHeld(DragVkMenu))
        state |= DragKeyAlt;
    return state;
}

// Zero means the message is no change of these three buttons, the wheel for example, and
// DoDragDrop then skips the record.
DWORD ButtonBitOf(WPARAM message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return DragKeyLeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return DragKeyRightButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return DragKeyMiddleButton;
    default:
        return 0;
    }
}

bool IsButtonDown(WPARAM message)
{
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// Left, right and generic forms of the three modifiers.
DWORD ModifierBitOf(DWORD virtualKey)
{
    switch (virtualKey) {
    case 0x10:
    case 0xA0:
    case 0xA1:
        return DragKeyShift;
    case 0x11:
    case 0xA2:
    case 0xA3:
        return DragKeyControl;
    case 0x12:
    case 0xA4:
    case 0xA5:
        return DragKeyAlt;
    default:
        return 0;
    }
}

// Keeps the calling thread's drag hooks for the length of one drag.
class DragHooks {
public:
    // The queue starts empty so that older input cannot steer this drag. The flag is set even when
    // a hook failed; DoDragDrop then finds Installed false and returns, and the destructor undoes
    // what was done.
    DragHooks()
    {
        const HINSTANCE module = GetModuleHandleW(nullptr);
        m_mouse = SetWindowsHookExW(WH_MOUSE_LL, &DragMouseHook, module, 0);
        m_keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, &DragKeyboardHook, module, 0);
        threadDrag.active = true;
        threadDrag.input.clear();
    }
    ~DragHooks()
    {
        threadDrag.active = false;
        threadDrag.input.clear();
        if (m_keyboard != nullptr)
            UnhookWindowsHookEx(m_keyboard);
        if (m_mouse != nullptr)
            UnhookWindowsHookEx(m_mouse);
    }

    DragHooks(const DragHooks&) = delete;
    DragHooks& operator=(const DragHooks&) = delete;

    bool Installed() const noexcept { return m_mouse != nullptr && m_keyboard != nullptr; }

private:
    HHOOK m_mouse = nullptr;
    HHOOK m_keyboard = nullptr;
};

// The hooks have recorded this input already, so dispatching the queued messages as well would let
// windows act on it in the middle of a drag.
bool IsDragSwallowedMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= 0x0109);
}

// Drops on another program's window and runs the thread's messages until
// that program finishes (or is given up on); the final effect.
DWORD DropOnDesktop(DWORD allowed)
{
    if (!DesktopBridge::DragSourceDrop())
        return DROPEFFECT_NONE;
    // Looks for the answer, empties the message queue, then waits at most 100 milliseconds before
    // looking again. This thread's windows keep working while the other program takes the data.
    for (;;) {
        if (const std::optional<DWORD> finished = DesktopBridge::DragSourceFinished())
            return *finished & allowed;
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // PeekMessageW has removed the quit message, so it is posted again for the loop
                // outside the drag.
                PostQuitMessage(static_cast<int>(message.wParam));
                return DROPEFFECT_NONE;
            }
            if (IsDragSwallowedMessage(message.message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The answer wakes this wait; the deadline is looked at now and then.
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// The foreign drag of the test interface.
struct ForeignDragState {
    // Both interface pointers hold a reference while set; target and window are set and cleared
    // together.
    IDataObject* data = nullptr;
    DWORD allowed = 0;
    IDropTarget* target = nullptr;
    HWND window = nullptr;
};

thread_local ForeignDragState foreignDrag;

// Another program's drag reaches a thread through a message-only window of
// that thread, made when it first registers a target while a desktop is
// connected; the steps wait here until the window's procedure runs them.
constexpr UINT DesktopDragWake = WM_APP + 0x3D1;

struct DesktopDragRelay {
    std::mutex mutex;
    // One relay serves all windows of a thread. The steps are keyed by the relay window instead,
    // since that is what its procedure is given.
    std::map<DWORD, HWND> windows;
    std::map<HWND, std::deque<std::function<void()>>> steps;
};

DesktopDragRelay& DesktopDragRelays()
{
    static auto* const relay = new DesktopDragRelay();
    return *relay;
}

// One wake runs every waiting step, so later wakes may find the queue empty and simply return.
LRESULT DesktopDragRelayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != DesktopDragWake)
        return DefWindowProcW(window, message, wParam, lParam);
    DesktopDragRelay& relay = DesktopDragRelays();
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard lock(relay.mutex);
            auto found = relay.steps.find(window);
            if (found == relay.steps.end() || found->second.empty())
                return 0;
            // Moved out so that it runs after the lock is gone: a step calls drop targets, which
            // may register windows or pump messages and so come back to this relay.
            step = std::move(found->second.front());
            found->second.pop_front();
        }
        step();
    }
}

// Failures are not reported: the thread then takes no drags from other programs, but its targets
// still serve drags within the thread.
void EnsureDesktopDragRelay()
{
    if (!DesktopBridge::Connected())
        return;
    DesktopDragRelay& relay = DesktopDragRelays();
    {
        // The lock is dropped before CreateWindowExW, which calls window procedures. No other
        // thread can add an entry under this thread's id in between.
        std::lock_guard lock(relay.mutex);
        if (relay.windows.contains(GetCurrentThreadId()))
            return;
    }
    static const ATOM relayClass = [] {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &DesktopDragRelayProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = u"TovalinDesktopDragRelay";
        return RegisterClassW(&windowClass);
    }();
    if (relayClass == 0)
        return;
    const HWND window = CreateWindowExW(0, u"TovalinDesktopDragRelay", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return;
    std::lock_guard lock(relay.mutex);
    relay.windows[GetCurrentThreadId()] = window;
}

// The relay of a destroyed window's thread takes no more steps.
void ForgetDesktopDragRelay(HWND window, DWORD threadId)
{
    DesktopDragRelay& relay = DesktopDragRelays();
    std::lock_guard lock(relay.mutex);
    const auto found = relay.windows.find(threadId);
    // The destroyed window may be any window of the thread, so the handle is compared too. Steps
    // still waiting are discarded and their answers never given.
    if (found != relay.windows.end() && found->second == window) {
        relay.windows.erase(found);
        relay.steps.erase(window);
    }
}

// Runs `step` on the thread of `window`; false when that thread takes no drags.
bool PostDesktopDragStep(HWND window, std::function<void()> step)
{
    const DWORD threadId = GetWindowThreadProcessId(window, nullptr);
    DesktopDragRelay& relay = DesktopDragRelays();
    HWND target = nullptr;
    {
        std::lock_guard lock(relay.mutex);
        const auto found = relay.windows.find(threadId);
        if (threadId == 0 || found == relay.windows.end())
            return false;
        target = found->second;
        // Queued before the wake is posted, so the procedure cannot run and find nothing. A true
        // result means the step is queued, not that it has run.
        relay.steps[target].push_back(std::move(step));
    }
    if (PostMessageW(target, DesktopDragWake, 0, 0))
        return true;
    // Once false is returned the step must not stay queued, or a later wake would run it after
    // all.
    std::lock_guard lock(relay.mutex);
    relay.steps.erase(target);
    return false;
}

// Another program's drag as the window's thread sees it.
struct DesktopDragThreadState {
    // Names the drag that the other fields belong to.
    std::uint64_t drag = 0;
    IDataObject* data = nullptr;
    IDropTarget* target = nullptr;
    HWND window = nullptr;
    DWORD effect = DROPEFFECT_NONE;
};

thread_local DesktopDragThreadState desktopDrag;

void LeaveDesktopDragTarget()
{
    DesktopDragThreadState& drag = desktopDrag;
    if (drag.target == nullptr)
        return;
    IDropTarget* target = drag.target;
    // Cleared before the target is called, since DragLeave may pump messages and with them run
    // further steps that use this state.
    drag.target = nullptr;
    drag.window = nullptr;
    drag.effect = DROPEFFECT_NONE;
    target->DragLeave();
    target->Release();
}

void EndDesktopDrag()
{
    // Comes before the data is released, so DragLeave runs while the data object the target was
    // entered with still exists.
    LeaveDesktopDragTarget();
    DesktopDragThreadState& drag = desktopDrag;
    if (drag.data != nullptr)
        drag.data->Release();
    drag = DesktopDragThreadState {};
}

// DragEnter, DragOver or DragLeave as the step's point asks; the effect.
DWORD MoveDesktopDrag(const DesktopDragStep& step)
{
    DesktopDragThreadState& drag = desktopDrag;
    // A new number starts a new drag, ending the former one even if its leave step has not come.
    // The data object is built once here and kept for later steps with the same number.
    if (drag.drag != step.drag) {
        EndDesktopDrag();
        DesktopDragData::Formats formats;
        if (step.data) {
            for (const DesktopBridge::DesktopClipboardFormat& format : *step.data) {
                const UINT id = format.name.empty()
                    ? format.format
                    : RegisterClipboardFormatW(format.name.c_str());
                if (id != 0)
                    formats.emplace_back(id, format.bytes);
            }
        }
        drag.drag = step.drag;
        drag.data = new DesktopDragData(std::move(formats));
    }
    const POINTL point { step.point.x, step.point.y };
    HWND window = nullptr;
    IDropTarget* found = DropTargetAt(step.point, &window);
    // The same window as last time gets DragOver. If that fails the target stays entered with no
    // effect, and the next step asks it again.
    if (found != nullptr && window == drag.window) {
        found->Release();
        DWORD effect = step.allowed;
        drag.effect = SUCCEEDED(drag.target->DragOver(step.keyState, point, &effect)) ? (effect & step.allowed)
                                                                                      : DROPEFFECT_NONE;
        return drag.effect;
    }
    LeaveDesktopDragTarget();
    if (found == nullptr)
        return DROPEFFECT_NONE;
    DWORD effect = step.allowed;
    // A target that refuses is not remembered, so the next step over its window sends DragEnter
    // again.
    if (FAILED(found->DragEnter(drag.data, step.keyState, point, &effect))) {
        found->Release();
        return DROPEFFECT_NONE;
    }
    drag.target = found;
    drag.window = window;
    drag.effect = effect & step.allowed;
    return drag.effect;
}


} // namespace

} // namespace Win32Compat::Internal

HRESULT OleInitialize(LPVOID reserved)
{
    if (reserved != nullptr)
        return E_INVALIDARG;
    // S_FALSE, for a thread already initialised, is a success and is counted too, because each
    // successful call needs its own CoUninitialize.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result))
        return result;
    ++Win32Compat::Internal::oleInitialisations;
    return result;
}

void OleUninitialize()
{
    int& count = Win32Compat::Internal::oleInitialisations;
    // An unmatched call is ignored, so it cannot undo a CoInitializeEx made by other code on this
    // thread.
    if (count == 0)
        return;
    --count;
    CoUninitialize();
}

HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget)
{
    namespace Internal = Win32Compat::Internal;
    if (pDropTarget == nullptr)
        return E_INVALIDARG;
    if (hwnd == nullptr || !IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    if (Internal::oleInitialisations == 0)
        return E_OUTOFMEMORY;
    Internal::DropTargetTable& table = Internal::DropTargets();
    bool observe = false;
    {
        std::lock_guard lock(table.mutex);
        if (table.targets.contains(hwnd))
            return DRAGDROP_E_ALREADYREGISTERED;
        pDropTarget->AddRef();
        table.targets.emplace(hwnd, pDropTarget);
        // Decided under the lock, so just one caller in the process adds the observers; the adding
        // itself waits until the lock is released.
        observe = !table.observing;
        table.observing = true;
    }
    if (observe) {
        Internal::AddWindowDestroyedObserver(&Internal::ReleaseDestroyedWindowTarget);
        Internal::AddWindowDestroyedObserver(&Internal::ForgetDesktopDragRelay);
    }
    // The relay belongs to the calling thread, while PostDesktopDragStep looks for one on the
    // window's thread; the two agree when a window is registered by its own thread.
    Internal::EnsureDesktopDragRelay();
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    namespace Internal = Win32Compat::Internal;
    if (hwnd == nullptr || !IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    IDropTarget* target = Internal::TakeDropTarget(hwnd);
    if (target == nullptr)
        return DRAGDROP_E_NOTREGISTERED;
    target->Release();
    return S_OK;
}

// Pumps messages so that the hooks run, then works through the input they recorded: pointer moves
// go to the tracker, button and key changes go to the source as a question. The call ends when the
// source answers with anything but S_OK or the thread gets WM_QUIT.
HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect)
{
    namespace Internal = Win32Compat::Internal;
    if (pDataObj == nullptr || pDropSource == nullptr || pdwEffect == nullptr)
        return E_INVALIDARG;
    if (Internal::oleInitialisations == 0)
        return CO_E_NOTINITIALIZED;
    // Must come before DragHooks is made: its constructor would clear the running drag's queue and
    // its destructor would mark that drag as over.
    if (Internal::threadDrag.active)
        return DRAGDROP_E_CONCURRENT_DRAG_ATTEMPTED;

    Internal::DragHooks hooks;
    if (!hooks.Installed())
        return E_UNEXPECTED;
    Internal::DragTargetTracker tracker(pDataObj, dwOKEffects);
    // Read from the keyboard once; after that the recorded input updates it, so it follows the
    // order of events and not the moment they are handled.
    DWORD keyState = Internal::CurrentDragKeyState();
    POINT cursor {};
    GetCursorPos(&cursor);
    bool escape = false;

    // The window under the pointer is entered before the source is first asked, so that even an
    // immediate drop has a target.
    tracker.MoveTo(cursor, keyState);
    pDropSource->GiveFeedback(tracker.Effect());

    // Asks the source whether to go on after the key state changed; a final
    // answer ends the drag.
    const auto ask = [&]() -> std::optional<HRESULT> {
        const HRESULT answer = pDropSource->QueryContinueDrag(escape ? TRUE : FALSE, keyState);
        escape = false;
        if (answer == S_OK) {
            tracker.Over(cursor, keyState);
            pDropSource->GiveFeedback(tracker.Effect());
            return std::nullopt;
        }
        if (answer == DRAGDROP_S_DROP) {
            // Another program answers later, so its drop has to wait in DropOnDesktop; a target of
            // this thread answers within the call.
            if (tracker.OverDesktop()) {
                *pdwEffect = Internal::DropOnDesktop(dwOKEffects);
                return DRAGDROP_S_DROP;
            }
            *pdwEffect = tracker.Drop(cursor, keyState);
            return DRAGDROP_S_DROP;
        }
        tracker.Leave();
        return answer;
    };

    // Asked before any wait: if the button is already up, no release would arrive to end the drag.
    if (std::optional<HRESULT> ended = ask())
        return *ended;
    DWORD desktopFeedback = tracker.Effect();
    for (;;) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                tracker.Leave();
                PostQuitMessage(static_cast<int>(message.wParam));
                return DRAGDROP_S_CANCEL;
            }
            // The drag owns the mouse and keyboard while it runs.
            if (Internal::IsDragSwallowedMessage(message.message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        bool changed = false;
        while (!Internal::threadDrag.input.empty()) {
            // Copied before it is removed, as the calls below may pump messages and let the hooks
            // add to the queue.
            const Internal::DragInputRecord record = Internal::threadDrag.input.front();
            Internal::threadDrag.input.pop_front();
            changed = true;
            if (record.mouse) {
                // A move changes no key state, so the source gets new feedback but is not asked
                // whether to go on.
                if (record.message == WM_MOUSEMOVE) {
                    cursor = record.point;
                    tracker.MoveTo(cursor, keyState);
                    pDropSource->GiveFeedback(tracker.Effect());
                    continue;
                }
                const DWORD bit = Internal::ButtonBitOf(record.message);
                if (bit == 0)
                    continue;
                // With the left button and Control held, 0x0009, releasing the button leaves
                // 0x0008.
                keyState = Internal::IsButtonDown(record.message) ? (keyState | bit) : (keyState & ~bit);
            } else {
                const bool down = record.message == WM_KEYDOWN || record.message == WM_SYSKEYDOWN;
                if (record.virtualKey == static_cast<DWORD>(Internal::DragVkEscape) && down)
                    escape = true;
                if (const DWORD bit = Internal::ModifierBitOf(record.virtualKey))
                    keyState = down ? (keyState | bit) : (keyState & ~bit);
            }
            if (std::optional<HRESULT> ended = ask())
                return *ended;
        }
        // Another program's answers arrive on their own (and wake this wait).
        if (tracker.OverDesktop()) {
            const DWORD effect = tracker.Effect();
            if (effect != desktopFeedback) {
                desktopFeedback = effect;
                pDropSource->GiveFeedback(effect);
            }
        }
        // After handling input the loop goes round again before it sleeps, since the callbacks may
        // have brought in more. MWMO_INPUTAVAILABLE ends the wait for messages already in the
        // queue.
        if (!changed)
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

namespace Win32Compat::Internal {

// When this returns false, answer is not called; otherwise it is called on the window's thread
// once the step runs there.
bool DesktopDragOver(DesktopDragStep step, std::function<void(DWORD)> answer)
{
    // Copied out first, because step is moved into the closure and the order in which the
    // arguments below are evaluated is not fixed.
    const HWND window = step.window;
    return PostDesktopDragStep(window, [step = std::move(step), answer = std::move(answer)] {
        answer(MoveDesktopDrag(step));
    });
}

void DesktopDragLeave(std::uint64_t drag, HWND window)
{
    PostDesktopDragStep(window, [drag] {
        // A leave that arrives after a newer drag has begun must not end that one.
        if (desktopDrag.drag == drag)
            EndDesktopDrag();
    });
}

bool DesktopDrop(DesktopDragStep step, std::function<void(DWORD)> answer)
{
    const HWND window = step.window;
    return PostDesktopDragStep(window, [step = std::move(step), answer = std::move(answer)] {
        DesktopDragThreadState& drag = desktopDrag;
        // Brings the target to the drop point first, entering it if no earlier step did; the
        // effect is then read from the thread's state.
        MoveDesktopDrag(step);
        DWORD effect = DROPEFFECT_NONE;
        if (drag.target != nullptr && drag.effect != DROPEFFECT_NONE) {
            IDropTarget* target = drag.target;
            // Cleared so that EndDesktopDrag sends no DragLeave after the drop; the data stays
            // until Drop has returned.
            drag.target = nullptr;
            drag.window = nullptr;
            effect = step.allowed;
            const HRESULT result
                = target->Drop(drag.data, step.keyState, POINTL { step.point.x, step.point.y }, &effect);
            target->Release();
            effect = SUCCEEDED(result) ? (effect & step.allowed) : DROPEFFECT_NONE;
        }
        EndDesktopDrag();
        answer(effect);
    });
}

} // namespace Win32Compat::Internal

void ReleaseStgMedium(LPSTGMEDIUM medium)
{
    if (medium == nullptr)
        return;
    // A releaser owns the storage, so freeing the HGLOBAL here as well would free it twice.
    if (medium->pUnkForRelease != nullptr) {
        IUnknown* releaser = medium->pUnkForRelease;
        medium->pUnkForRelease = nullptr;
        releaser->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal != nullptr) {
        GlobalFree(medium->hGlobal);
    }
    // Marks the medium as empty, so a second call finds nothing to free.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
}

namespace Win32Compat::Testing {

namespace {

void LeaveForeignTarget()
{
    Internal::ForeignDragState& drag = Internal::foreignDrag;
    if (drag.target == nullptr)
        return;
    IDropTarget* target = drag.target;
    drag.target = nullptr;
    drag.window = nullptr;
    target->DragLeave();
    target->Release();
}

// Does not touch the target: each caller has already left it, dropped on it or released it.
void EndForeignDrag()
{
    Internal::ForeignDragState& drag = Internal::foreignDrag;
    if (drag.data != nullptr)
        drag.data->Release();
    drag.data = nullptr;
    drag.allowed = 0;
}

} // namespace

void BeginForeignDrag(IDataObject* data, DWORD allowedEffects)
{
    // Ends a drag still running on this thread, so its target and data are released before they
    // are replaced.
    ForeignDragCancel();
    if (data != nullptr)
        data->AddRef();
    Internal::foreignDrag.data = data;
    Internal::foreignDrag.allowed = allowedEffects;
}

// No value means there is no drag or no target under the point; DROPEFFECT_NONE means a target is
// there but takes nothing.
std::optional<DWORD> ForeignDragMove(POINT point, DWORD keyState)
{
    Internal::ForeignDragState& drag = Internal::foreignDrag;
    if (drag.data == nullptr)
        return std::nullopt;
    HWND window = nullptr;
    IDropTarget* found = Internal::DropTargetAt(point, &window);
    if (found != nullptr && window == drag.window) {
        found->Release();
        DWORD effect = drag.allowed;
        if (FAILED(drag.target->DragOver(keyState, POINTL { point.x, point.y }, &effect)))
            return DROPEFFECT_NONE;
        return effect & drag.allowed;
    }
    LeaveForeignTarget();
    if (found == nullptr)
        return std::nullopt;
    drag.target = found;
    drag.window = window;
    DWORD effect = drag.allowed;
    if (FAILED(found->DragEnter(drag.data, keyState, POINTL { point.x, point.y }, &effect)))
        return DROPEFFECT_NONE;
    return effect & drag.allowed;
}

std::optional<DWORD> ForeignDragDrop(POINT point, DWORD keyState)
{
    Internal::ForeignDragState& drag = Internal::foreignDrag;
    if (drag.data == nullptr)
        return std::nullopt;
    // Enters the target under the point if needed, so that Drop follows a DragEnter.
    ForeignDragMove(point, keyState);
    if (drag.target == nullptr) {
        EndForeignDrag();
        return std::nullopt;
    }
    IDropTarget* target = drag.target;
    drag.target = nullptr;
    drag.window = nullptr;
    DWORD effect = drag.allowed;
    const HRESULT result = target->Drop(drag.data, keyState, POINTL { point.x, point.y }, &effect);
    target->Release();
    // Read before EndForeignDrag sets it to 0, which would mask out every effect.
    const DWORD allowed = drag.allowed;
    EndForeignDrag();
    return SUCCEEDED(result) ? (effect & allowed) : DROPEFFECT_NONE;
}

void ForeignDragCancel()
{
    LeaveForeignTarget();
    EndForeignDrag();
}

void ResetOle()
{
    Internal::ForeignDragState& drag = Internal::foreignDrag;
    // Released without a DragLeave, unlike in ForeignDragCancel. Registered targets and the
    // OleInitialize count stay as they are.
    if (drag.target != nullptr)
        drag.target->Release();
    drag.target = nullptr;
    drag.window = nullptr;
    EndForeignDrag();
}

} // namespace Win32Compat::Testing
