#include "tovalin/platform/win32/compat/HooksTesting.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/LowLevelHooks.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/MouseInputDelivery.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Win32Compat::Internal {

namespace {

// Virtual keys this file needs; the key tables live elsewhere.
constexpr UINT InputVkLeftButton = 0x01;
constexpr UINT InputVkRightButton = 0x02;
constexpr UINT InputVkMiddleButton = 0x04;
constexpr UINT InputVkXButton1 = 0x05;
constexpr UINT InputVkXButton2 = 0x06;
constexpr UINT InputVkShift = 0x10;
constexpr UINT InputVkControl = 0x11;
constexpr UINT InputVkMenu = 0x12;
constexpr UINT InputVkLeftWin = 0x5B;
constexpr UINT InputVkRightWin = 0x5C;
constexpr UINT InputVkF10 = 0x79;
constexpr UINT InputVkLeftShift = 0xA0;
constexpr UINT InputVkRightShift = 0xA1;
constexpr UINT InputVkLeftControl = 0xA2;
constexpr UINT InputVkRightControl = 0xA3;
constexpr UINT InputVkLeftMenu = 0xA4;
constexpr UINT InputVkRightMenu = 0xA5;
constexpr UINT InputVkPacket = 0xE7;

constexpr UINT HotKeyModAlt = 0x0001;
constexpr UINT HotKeyModControl = 0x0002;
constexpr UINT HotKeyModShift = 0x0004;
constexpr UINT HotKeyModWin = 0x0008;

constexpr std::uint8_t KeyDownBit = 0x80;
constexpr std::uint8_t KeyToggledBit = 0x01;

// What the input so far left down and toggled, per virtual key; read without
// a lock by GetAsyncKeyState.
struct InputKeyState {
    std::array<std::atomic<std::uint8_t>, 256> keys {};
    // -1: the hook records take GetTickCount.
    std::atomic<std::int64_t> clock { -1 };
};

InputKeyState& KeyState()
{
    static auto* const state = new InputKeyState();
    return *state;
}

bool IsKeyDown(UINT virtualKey)
{
    return virtualKey < 256 && (KeyState().keys[virtualKey].load(std::memory_order_relaxed) & KeyDownBit) != 0;
}

void SetKeyDown(UINT virtualKey, bool down)
{
    if (virtualKey >= 256)
        return;
    std::atomic<std::uint8_t>& key = KeyState().keys[virtualKey];
    std::uint8_t value = key.load(std::memory_order_relaxed);
    std::uint8_t next = 0;
    do {
        next = down ? static_cast<std::uint8_t>(value | KeyDownBit) : static_cast<std::uint8_t>(value & ~KeyDownBit);
        // A press (not a repeat) toggles.
        if (down && (value & KeyDownBit) == 0)
            next ^= KeyToggledBit;
    } while (!key.compare_exchange_weak(value, next, std::memory_order_relaxed));
}

// A generic modifier is down while either of its keys is; a side key is down
// when it or the generic one was pressed (a generic key counts as the left).
std::uint8_t KeyStateBits(UINT virtualKey)
{
    if (virtualKey >= 256)
        return 0;
    const auto bits = [](UINT key) { return KeyState().keys[key].load(std::memory_order_relaxed); };
    const auto either = [&](UINT generic, UINT left, UINT right) {
        return static_cast<std::uint8_t>(bits(generic) | bits(left) | bits(right));
    };
    switch (virtualKey) {
    case InputVkShift:
        return either(InputVkShift, InputVkLeftShift, InputVkRightShift);
    case InputVkControl:
        return either(InputVkControl, InputVkLeftControl, InputVkRightControl);
    case InputVkMenu:
        return either(InputVkMenu, InputVkLeftMenu, InputVkRightMenu);
    case InputVkLeftShift:
        return static_cast<std::uint8_t>(bits(InputVkLeftShift) | bits(InputVkShift));
    case InputVkLeftControl:
        return static_cast<std::uint8_t>(bits(InputVkLeftControl) | bits(InputVkControl));
    case InputVkLeftMenu:
        return static_cast<std::uint8_t>(bits(InputVkLeftMenu) | bits(InputVkMenu));
    default:
        return bits(virtualKey);
    }
}

bool IsModifierDown(UINT generic)
{
    return (KeyStateBits(generic) & KeyDownBit) != 0;
}

UINT HeldHotKeyModifiers()
{
    UINT modifiers = 0;
    if (IsModifierDown(InputVkMenu))
        modifiers |= HotKeyModAlt;
    if (IsModifierDown(InputVkControl))
        modifiers |= HotKeyModControl;
    if (IsModifierDown(InputVkShift))
        modifiers |= HotKeyModShift;
    if (IsKeyDown(InputVkLeftWin) || IsKeyDown(InputVkRightWin))
        modifiers |= HotKeyModWin;
    return modifiers;
}

DWORD InputTime(DWORD given)
{
    if (given != 0)
        return given;
    const std::int64_t clock = KeyState().clock.load(std::memory_order_relaxed);
    return clock < 0 ? TickCount() : static_cast<DWORD>(clock);
}

POINT CurrentCursor()
{
    POINT cursor {};
    GetCursorPos(&cursor);
    return cursor;
}

// A key for another thread's window waits among that thread's sent work, as
// the pointer's input does (DeliverMouseInput), and is posted when the thread
// takes it: keys and buttons keep their order whenever the thread looks.
struct KeyDeliveryTask : SentMessage {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT point {};
};

LRESULT RunKeyDeliveryTask(SentMessage& sent)
{
    const auto& task = static_cast<const KeyDeliveryTask&>(sent);
    PostInputMessageAt(task.target, task.message, task.wParam, task.lParam, QS_KEY, task.time, task.point);
    return 0;
}

void PostKeyInOrder(HWND target, UINT message, WPARAM wParam, LPARAM lParam, DWORD time, POINT point)
{
    auto task = std::make_shared<KeyDeliveryTask>();
    task->task = &RunKeyDeliveryTask;
    task->target = target;
    task->message = message;
    task->wParam = wParam;
    task->lParam = lParam;
    task->time = time;
    task->point = point;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        if (FindWindowLocked(manager, target) == nullptr)
            return;
        if (QueueOnWindowThreadLocked(manager, target, std::move(task), false))
            return;
    }
    PostInputMessageAt(target, message, wParam, lParam, QS_KEY, time, point);
}

// The key goes to the keyboard focus of the foreground window's thread (the
// foreground window itself when that thread has no focus); with no
// foreground window it is dropped. A shown window that had the desktop's
// keyboard stands for the foreground window, with the focus its activation
// keeps (one inside it).
void DeliverKeyToFocus(UINT message, UINT virtualKey, bool wasDown, bool extended, DWORD scanCode, bool altContext,
    DWORD time, HWND desktopFocus)
{
    HWND target = nullptr;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* window = FindWindowLocked(manager, desktopFocus);
        if (window == nullptr || (window->style & WS_VISIBLE) == 0)
            window = FindWindowLocked(manager, StateTablesLocked().foreground);
        if (window == nullptr)
            return;
        target = window->handle;
        const HWND focus = FocusOfThreadLocked(window->threadId);
        Window* focused = FindWindowLocked(manager, focus);
        if (focused != nullptr && (window->handle != desktopFocus || RootWindowLocked(manager, focused) == window))
            target = focus;
        NoteInputReceiverLocked(manager, target);
    }
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    // Repeat count 1, scan code, extended key, context (Alt), previous state, transition.
    std::uint32_t keyData = 1;
    keyData |= (scanCode & 0xFFu) << 16;
    if (extended)
        keyData |= 1u << 24;
    if (altContext)
        keyData |= 1u << 29;
    if (wasDown || up)
        keyData |= 1u << 30;
    if (up)
        keyData |= 1u << 31;
    PostKeyInOrder(target, message, virtualKey, static_cast<LPARAM>(keyData), time, CurrentCursor());
}

struct MouseEvent {
    UINT message = 0;
    POINT point {};
    DWORD mouseData = 0;
    DWORD flags = 0;
    DWORD time = 0;
    ULONG_PTR extraInfo = 0;
};

// The button a mouse message presses or releases, as a virtual key; 0 for moves and wheels.
UINT ButtonKeyOf(UINT message, DWORD mouseData)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return InputVkLeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return InputVkRightButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return InputVkMiddleButton;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        return (mouseData >> 16) == XBUTTON1 ? InputVkXButton1 : InputVkXButton2;
    default:
        return 0;
    }
}

bool IsButtonDownMessage(UINT message)
{
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN
        || message == WM_XBUTTONDOWN;
}

bool IsMouseInputMessage(UINT message)
{
    return message == WM_MOUSEMOVE || ButtonKeyOf(message, 0) != 0 || message == WM_MOUSEWHEEL
        || message == WM_MOUSEHWHEEL;
}

// Runs one mouse event through the hooks; past them, a move places the
// cursor and a button changes its key state.
bool ProcessMouseEvent(const MouseEvent& event)
{
    LowLevelInputRecord record {};
    record.mouse = MSLLHOOKSTRUCT { event.point, event.mouseData, event.flags, InputTime(event.time), event.extraInfo };
    const std::optional<LRESULT> answer = RunLowLevelHookChain(WH_MOUSE_LL, nullptr, HC_ACTION, event.message, record);
    if (answer.value_or(0) != 0)
        return false;
    if (event.message == WM_MOUSEMOVE) {
        Testing::SetCursorPosition(event.point);
        DeliverMouseInput(event.message, event.point, event.mouseData, record.mouse.time);
        return true;
    }
    if (const UINT button = ButtonKeyOf(event.message, event.mouseData))
        SetKeyDown(button, IsButtonDownMessage(event.message));
    DeliverMouseInput(event.message, event.point, event.mouseData, record.mouse.time);
    return true;
}

struct KeyEvent {
    UINT virtualKey = 0;
    DWORD scanCode = 0;
    bool down = false;
    bool extended = false;
    DWORD flags = 0;
    DWORD time = 0;
    ULONG_PTR extraInfo = 0;
    // The message names the generic modifier for either side's key.
    bool genericModifiers = false;
};

UINT MessageKeyOf(UINT virtualKey)
{
    switch (virtualKey) {
    case InputVkLeftShift:
    case InputVkRightShift:
        return InputVkShift;
    case InputVkLeftControl:
    case InputVkRightControl:
        return InputVkControl;
    case InputVkLeftMenu:
    case InputVkRightMenu:
        return InputVkMenu;
    default:
        return virtualKey;
    }
}

bool ProcessKeyEvent(const KeyEvent& event, HWND desktopFocus = nullptr)
{
    const bool altDown = IsModifierDown(InputVkMenu);
    DWORD flags = event.flags;
    if (event.extended)
        flags |= LLKHF_EXTENDED;
    if (!event.down)
        flags |= LLKHF_UP;
    if (altDown)
        flags |= LLKHF_ALTDOWN;
    const DWORD time = InputTime(event.time);
    LowLevelInputRecord record {};
    record.key = KBDLLHOOKSTRUCT { event.virtualKey, event.scanCode, flags, time, event.extraInfo };
    const bool altKey = event.virtualKey == InputVkMenu || event.virtualKey == InputVkLeftMenu
        || event.virtualKey == InputVkRightMenu;
    // Alt with Control held is no system key: AltGr (left Control with right
    // Alt) types characters through WM_CHAR.
    const bool system
        = ((altDown || altKey) && !IsModifierDown(InputVkControl)) || event.virtualKey == InputVkF10;
    const WPARAM message = event.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const std::optional<LRESULT> answer = RunLowLevelHookChain(WH_KEYBOARD_LL, nullptr, HC_ACTION, message, record);
    if (answer.value_or(0) != 0)
        return false;
    if (event.virtualKey == InputVkPacket)
        return true;
    const bool wasDown = IsKeyDown(event.virtualKey);
    // The modifiers held besides the key itself.
    const UINT modifiers = HeldHotKeyModifiers();
    SetKeyDown(event.virtualKey, event.down);
    if (event.down && DeliverHotKey(event.virtualKey, modifiers, wasDown))
        return true;
    const UINT messageKey = event.genericModifiers ? MessageKeyOf(event.virtualKey) : event.virtualKey;
    DeliverKeyToFocus(static_cast<UINT>(message), messageKey, wasDown, event.extended, event.scanCode,
        altDown || (altKey && event.down), time, desktopFocus);
    return true;
}

// Normalised absolute coordinates (0..65535) to pixels of the primary
// monitor or, with MOUSEEVENTF_VIRTUALDESK, of the whole virtual screen.
POINT AbsoluteInputPoint(LONG dx, LONG dy, bool virtualDesk)
{
    const LONG left = virtualDesk ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
    const LONG top = virtualDesk ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
    const std::int64_t width = GetSystemMetrics(virtualDesk ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
    const std::int64_t height = GetSystemMetrics(virtualDesk ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
    return POINT { static_cast<LONG>(left + static_cast<std::int64_t>(dx) * width / 65536),
        static_cast<LONG>(top + static_cast<std::int64_t>(dy) * height / 65536) };
}

void SendMouseInput(const MOUSEINPUT& input)
{
    MouseEvent event;
    event.flags = LLMHF_INJECTED;
    event.time = input.time;
    event.extraInfo = input.dwExtraInfo;
    if ((input.dwFlags & MOUSEEVENTF_MOVE) != 0) {
        if ((input.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0) {
            event.point = AbsoluteInputPoint(input.dx, input.dy, (input.dwFlags & MOUSEEVENTF_VIRTUALDESK) != 0);
        } else {
            const POINT cursor = CurrentCursor();
            event.point = POINT { static_cast<LONG>(static_cast<std::int64_t>(cursor.x) + input.dx),
                static_cast<LONG>(static_cast<std::int64_t>(cursor.y) + input.dy) };
        }
        event.message = WM_MOUSEMOVE;
        if (ProcessMouseEvent(event))
            DesktopBridge::MoveCursor(event.point);
    }
    struct ButtonFlag {
        DWORD flag;
        UINT message;
    };
    static constexpr ButtonFlag buttonFlags[] = {
        { MOUSEEVENTF_LEFTDOWN, WM_LBUTTONDOWN },
        { MOUSEEVENTF_LEFTUP, WM_LBUTTONUP },
        { MOUSEEVENTF_RIGHTDOWN, WM_RBUTTONDOWN },
        { MOUSEEVENTF_RIGHTUP, WM_RBUTTONUP },
        { MOUSEEVENTF_MIDDLEDOWN, WM_MBUTTONDOWN },
        { MOUSEEVENTF_MIDDLEUP, WM_MBUTTONUP },
        { MOUSEEVENTF_XDOWN, WM_XBUTTONDOWN },
        { MOUSEEVENTF_XUP, WM_XBUTTONUP },
        { MOUSEEVENTF_WHEEL, WM_MOUSEWHEEL },
        { MOUSEEVENTF_HWHEEL, WM_MOUSEHWHEEL },
    };
    for (const ButtonFlag& button : buttonFlags) {
        if ((input.dwFlags & button.flag) == 0)
            continue;
        event.message = button.message;
        event.point = CurrentCursor();
        // The hook record keeps the X button or the wheel delta in its high word.
        const bool carriesData = button.message == WM_XBUTTONDOWN || button.message == WM_XBUTTONUP
            || button.message == WM_MOUSEWHEEL || button.message == WM_MOUSEHWHEEL;
        event.mouseData = carriesData ? static_cast<DWORD>(input.mouseData << 16) : 0;
        ProcessMouseEvent(event);
    }
}

void SendKeyboardInput(const KEYBDINPUT& input)
{
    KeyEvent event;
    event.virtualKey = (input.dwFlags & KEYEVENTF_UNICODE) != 0 ? InputVkPacket : input.wVk;
    event.scanCode = input.wScan;
    event.down = (input.dwFlags & KEYEVENTF_KEYUP) == 0;
    event.extended = (input.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
    event.flags = LLKHF_INJECTED;
    event.time = input.time;
    event.extraInfo = input.dwExtraInfo;
    ProcessKeyEvent(event);
}

} // namespace

bool InjectDesktopMouseEvent(UINT message, POINT point, DWORD mouseData)
{
    if (!IsMouseInputMessage(message))
        return false;
    MouseEvent event;
    event.message = message;
    event.point = point;
    event.mouseData = mouseData;
    return ProcessMouseEvent(event);
}

void ObserveDesktopMouseEvent(UINT message, POINT point, DWORD mouseData)
{
    if (!IsMouseInputMessage(message))
        return;
    if (IsButtonDownMessage(message))
        NoteInputElsewhere();
    LowLevelInputRecord record {};
    record.mouse = MSLLHOOKSTRUCT { point, mouseData, 0, InputTime(0), 0 };
    // A hook cannot hold back what another program's window gets: its
    // answer changes nothing here.
    RunLowLevelHookChain(WH_MOUSE_LL, nullptr, HC_ACTION, message, record);
    if (message == WM_MOUSEMOVE)
        Testing::SetCursorPosition(point);
    if (const UINT button = ButtonKeyOf(message, mouseData))
        SetKeyDown(button, IsButtonDownMessage(message));
}

std::uint8_t InputKeyStateBits(UINT virtualKey)
{
    return KeyStateBits(virtualKey);
}

void PostInputInOrder(HWND target, UINT message, WPARAM wParam)
{
    PostKeyInOrder(target, message, wParam, 0, InputTime(0), CurrentCursor());
}

bool InjectKeyboardEvent(
    UINT virtualKey, UINT scanCode, bool extended, bool down, bool genericModifiers, HWND desktopFocus)
{
    KeyEvent event;
    event.virtualKey = virtualKey;
    event.scanCode = scanCode;
    event.extended = extended;
    event.down = down;
    event.genericModifiers = genericModifiers;
    return ProcessKeyEvent(event, desktopFocus);
}

} // namespace Win32Compat::Internal

UINT SendInput(UINT count, LPINPUT inputs, int size)
{
    namespace Internal = Win32Compat::Internal;
    if (size != static_cast<int>(sizeof(INPUT)) || (count != 0 && inputs == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        const INPUT& input = inputs[i];
        if (input.type == INPUT_MOUSE)
            Internal::SendMouseInput(input.mi);
        else if (input.type == INPUT_KEYBOARD)
            Internal::SendKeyboardInput(input.ki);
        else if (input.type != INPUT_HARDWARE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return i;
        }
    }
    return count;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    const std::uint8_t bits = Win32Compat::Internal::KeyStateBits(static_cast<UINT>(virtualKey));
    return (bits & Win32Compat::Internal::KeyDownBit) != 0 ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int virtualKey)
{
    namespace Internal = Win32Compat::Internal;
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    const std::uint8_t bits = Internal::ThreadKeyStateBits(static_cast<UINT>(virtualKey))
                                  .value_or(Internal::KeyStateBits(static_cast<UINT>(virtualKey)));
    SHORT state = (bits & Internal::KeyDownBit) != 0 ? static_cast<SHORT>(0x8000) : 0;
    if ((bits & Internal::KeyToggledBit) != 0)
        state = static_cast<SHORT>(state | 1);
    return state;
}

namespace Win32Compat::Testing {

bool InjectMouseMove(LONG x, LONG y)
{
    Internal::MouseEvent event;
    event.message = WM_MOUSEMOVE;
    event.point = POINT { x, y };
    return Internal::ProcessMouseEvent(event);
}

bool InjectMouseButton(UINT message, DWORD mouseData)
{
    if (!Internal::IsMouseInputMessage(message) || message == WM_MOUSEMOVE)
        return false;
    Internal::MouseEvent event;
    event.message = message;
    event.point = Internal::CurrentCursor();
    event.mouseData = mouseData;
    return Internal::ProcessMouseEvent(event);
}

bool InjectKey(UINT virtualKey, bool down)
{
    Internal::KeyEvent event;
    event.virtualKey = virtualKey;
    event.down = down;
    return Internal::ProcessKeyEvent(event);
}

void SetInputClock(std::optional<DWORD> milliseconds)
{
    Internal::KeyState().clock.store(milliseconds ? static_cast<std::int64_t>(*milliseconds) : -1);
}

void ResetInput()
{
    for (std::atomic<std::uint8_t>& key : Internal::KeyState().keys)
        key.store(0);
    SetInputClock(std::nullopt);
}

} // namespace Win32Compat::Testing
