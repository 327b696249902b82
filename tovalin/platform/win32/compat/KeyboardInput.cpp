#include "tovalin/platform/win32/compat/KeyboardState.h"

#include "tovalin/platform/win32/compat/InputMethodDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardTesting.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

namespace {

constexpr std::uint8_t ThreadKeyDown = 0x80;
constexpr std::uint8_t ThreadKeyToggled = 0x01;
constexpr UINT RightShiftScanCode = 0x36;

std::atomic<std::uint64_t> threadKeyStateGeneration { 1 };

// The key state a thread's queue has reached: set by the key messages it took.
struct ThreadKeyState {
    std::uint64_t generation = 0;
    bool taken = false;
    std::array<std::uint8_t, 256> keys {};
};

thread_local ThreadKeyState threadKeyState;

ThreadKeyState& CurrentThreadKeyState()
{
    const std::uint64_t generation = threadKeyStateGeneration.load(std::memory_order_relaxed);
    if (threadKeyState.generation != generation)
        threadKeyState = ThreadKeyState { generation, false, {} };
    return threadKeyState;
}

void SetThreadKey(ThreadKeyState& state, UINT key, bool down)
{
    std::uint8_t& bits = state.keys[key & 0xFF];
    if (down && (bits & ThreadKeyDown) == 0)
        bits ^= ThreadKeyToggled;
    bits = down ? static_cast<std::uint8_t>(bits | ThreadKeyDown) : static_cast<std::uint8_t>(bits & ~ThreadKeyDown);
}

// A generic modifier is down while either side is.
void RefreshGenericKey(ThreadKeyState& state, UINT generic, UINT left, UINT right)
{
    const bool down = ((state.keys[left] | state.keys[right]) & ThreadKeyDown) != 0;
    SetThreadKey(state, generic, down);
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsMouseButtonKey(UINT virtualKey)
{
    return virtualKey >= 0x01 && virtualKey <= 0x06 && virtualKey != VK_CANCEL;
}

bool IsQueuedInput(UINT message)
{
    return IsKeyMessage(message) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        || message == DesktopImeInputMessage;
}

// Characters of a key go before any input still queued: Windows takes
// posted messages before input.
void PostCharactersLocked(
    ThreadQueue& queue, HWND window, UINT message, const WCHAR* units, int count, const MSG& key)
{
    std::size_t firstInput = 0;
    while (firstInput < queue.posted.Size() && !IsQueuedInput(queue.posted.At(firstInput).message))
        ++firstInput;
    std::vector<PostedMessage> later;
    while (queue.posted.Size() > firstInput) {
        later.push_back(queue.posted.At(firstInput));
        queue.posted.EraseAt(firstInput);
    }
    for (int i = 0; i < count; ++i)
        queue.posted.PushBack(
            PostedMessage { window, message, key.time, static_cast<WPARAM>(units[i]), key.lParam, key.pt });
    for (const PostedMessage& posted : later)
        queue.posted.PushBack(posted);
    queue.changeBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

struct ThreadCaret {
    HWND owner = nullptr;
    POINT position {};
    SIZE size {};
    int showCount = 0;
};

struct CaretTable {
    std::mutex mutex;
    std::unordered_map<DWORD, ThreadCaret> byThread;
    UINT blinkTime = 530;
};

CaretTable& Carets()
{
    static auto* const table = new CaretTable();
    return *table;
}

void ForgetCaretOfWindow(HWND window, DWORD threadId)
{
    CaretTable& table = Carets();
    std::lock_guard lock(table.mutex);
    auto found = table.byThread.find(threadId);
    if (found != table.byThread.end() && found->second.owner == window)
        table.byThread.erase(found);
}

const bool caretObserverAdded = [] {
    AddWindowDestroyedObserver(ForgetCaretOfWindow);
    return true;
}();

// The calling thread's caret when one of its windows owns it.
ThreadCaret* OwnCaretLocked(CaretTable& table)
{
    auto found = table.byThread.find(GetCurrentThreadId());
    return found == table.byThread.end() || found->second.owner == nullptr ? nullptr : &found->second;
}

bool IsWindowOfCallingThread(HWND window)
{
    DWORD process = 0;
    return window != nullptr && IsWindow(window) && GetWindowThreadProcessId(window, &process) == GetCurrentThreadId();
}

} // namespace

void NoteMessageTaken(const MSG& message)
{
    if (!IsKeyMessage(message.message))
        return;
    ThreadKeyState& state = CurrentThreadKeyState();
    if (!state.taken) {
        // The first key message starts from what the input holds.
        for (UINT key = 0; key < 256; ++key)
            state.keys[key] = InputKeyStateBits(key);
        state.taken = true;
    }
    const UINT key = static_cast<UINT>(message.wParam) & 0xFF;
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool extended = (static_cast<std::uint32_t>(message.lParam) & (1u << 24)) != 0;
    const UINT scanCode = (static_cast<std::uint32_t>(message.lParam) >> 16) & 0xFF;
    UINT sideKey = key;
    if (key == VK_SHIFT)
        sideKey = scanCode == RightShiftScanCode ? VK_RSHIFT : VK_LSHIFT;
    else if (key == VK_CONTROL)
        sideKey = extended ? VK_RCONTROL : VK_LCONTROL;
    else if (key == VK_MENU)
        sideKey = extended ? VK_RMENU : VK_LMENU;
    SetThreadKey(state, sideKey, down);
    if (sideKey != key)
        SetThreadKey(state, key, down);
    RefreshGenericKey(state, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    RefreshGenericKey(state, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    RefreshGenericKey(state, VK_MENU, VK_LMENU, VK_RMENU);
}

void SyncThreadKeyState()
{
    ThreadKeyState& state = CurrentThreadKeyState();
    for (UINT key = 0; key < 256; ++key)
        state.keys[key] = InputKeyStateBits(key);
    state.taken = true;
}

void PostCharacterBeforeInput(HWND window, UINT message, WPARAM unit, LPARAM lParam)
{
    MSG key {};
    key.hwnd = window;
    key.lParam = lParam;
    key.time = TickCount();
    GetCursorPos(&key.pt);
    const WCHAR character = static_cast<WCHAR>(unit);
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* target = FindWindowLocked(manager, window);
    if (target == nullptr)
        return;
    PostCharactersLocked(*target->queue, window, message, &character, 1, key);
}

std::optional<std::uint8_t> ThreadKeyStateBits(UINT virtualKey)
{
    if (virtualKey > 255 || IsMouseButtonKey(virtualKey))
        return std::nullopt;
    ThreadKeyState& state = CurrentThreadKeyState();
    if (!state.taken)
        return std::nullopt;
    return state.keys[virtualKey];
}

} // namespace Win32Compat::Internal

BOOL GetKeyboardState(PBYTE keyState)
{
    namespace Internal = Win32Compat::Internal;
    if (keyState == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    for (UINT key = 0; key < 256; ++key)
        keyState[key] = Internal::ThreadKeyStateBits(key).value_or(Internal::InputKeyStateBits(key));
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* keyState)
{
    namespace Internal = Win32Compat::Internal;
    if (keyState == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    Internal::ThreadKeyState& state = Internal::CurrentThreadKeyState();
    std::copy(keyState, keyState + 256, state.keys.begin());
    state.taken = true;
    return TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    namespace Internal = Win32Compat::Internal;
    if (message == nullptr || !Internal::IsKeyMessage(message->message))
        return FALSE;
    if (message->message == WM_KEYUP || message->message == WM_SYSKEYUP)
        return TRUE;
    BYTE state[256] {};
    GetKeyboardState(state);
    const UINT scanCode = (static_cast<std::uint32_t>(message->lParam) >> 16) & 0xFF;
    WCHAR units[8] {};
    const int produced = ToUnicodeEx(static_cast<UINT>(message->wParam), scanCode, state, units,
        static_cast<int>(std::size(units)), 0, GetKeyboardLayout(0));
    if (produced == 0)
        return TRUE;
    const bool system = message->message == WM_SYSKEYDOWN;
    const bool dead = produced < 0;
    const UINT characterMessage = system ? (dead ? WM_SYSDEADCHAR : WM_SYSCHAR) : (dead ? WM_DEADCHAR : WM_CHAR);
    const int count = dead ? 1 : produced;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* window = Internal::FindWindowLocked(manager, message->hwnd);
    if (window == nullptr)
        return TRUE;
    Internal::PostCharactersLocked(*window->queue, message->hwnd, characterMessage, units, count, *message);
    return TRUE;
}

BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height)
{
    namespace Internal = Win32Compat::Internal;
    if (!IsWindow(window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (!Internal::IsWindowOfCallingThread(window))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    (void)bitmap;
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    // A new caret replaces the thread's old one; it starts hidden.
    table.byThread[GetCurrentThreadId()] = Internal::ThreadCaret { window, {}, SIZE { width, height }, 0 };
    return TRUE;
}

BOOL DestroyCaret()
{
    namespace Internal = Win32Compat::Internal;
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    if (Internal::OwnCaretLocked(table) == nullptr)
        return FailWithLastError(ERROR_ACCESS_DENIED);
    table.byThread.erase(GetCurrentThreadId());
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    namespace Internal = Win32Compat::Internal;
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    Internal::ThreadCaret* caret = Internal::OwnCaretLocked(table);
    if (caret == nullptr)
        return FailWithLastError(ERROR_ACCESS_DENIED);
    caret->position = POINT { x, y };
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point)
{
    namespace Internal = Win32Compat::Internal;
    if (point == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    const Internal::ThreadCaret* caret = Internal::OwnCaretLocked(table);
    *point = caret != nullptr ? caret->position : POINT {};
    return TRUE;
}

BOOL ShowCaret(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    Internal::ThreadCaret* caret = Internal::OwnCaretLocked(table);
    if (caret == nullptr || (window != nullptr && caret->owner != window))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    ++caret->showCount;
    return TRUE;
}

BOOL HideCaret(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    Internal::ThreadCaret* caret = Internal::OwnCaretLocked(table);
    if (caret == nullptr || (window != nullptr && caret->owner != window))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    --caret->showCount;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    Win32Compat::Internal::CaretTable& table = Win32Compat::Internal::Carets();
    std::lock_guard lock(table.mutex);
    return table.blinkTime;
}

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    Win32Compat::Internal::CaretTable& table = Win32Compat::Internal::Carets();
    std::lock_guard lock(table.mutex);
    table.blinkTime = milliseconds;
    return TRUE;
}

namespace Win32Compat::Testing {

bool InjectKeyWithScanCode(UINT virtualKey, UINT scanCode, bool extended, bool down)
{
    if (scanCode == 0)
        scanCode = Internal::LayoutScanCode(virtualKey, extended);
    return Internal::InjectKeyboardEvent(virtualKey, scanCode, extended, down, true);
}

bool InjectKeyPress(UINT virtualKey)
{
    const bool pressed = InjectKeyWithScanCode(virtualKey, 0, false, true);
    const bool released = InjectKeyWithScanCode(virtualKey, 0, false, false);
    return pressed && released;
}

CaretState GetThreadCaret()
{
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    const Internal::ThreadCaret* caret = Internal::OwnCaretLocked(table);
    if (caret == nullptr)
        return {};
    return CaretState { caret->owner, caret->position, caret->size, caret->showCount };
}

void ResetKeyboard()
{
    Internal::ResetKeyboardLayouts();
    Internal::threadKeyStateGeneration.fetch_add(1, std::memory_order_relaxed);
    Internal::CaretTable& table = Internal::Carets();
    std::lock_guard lock(table.mutex);
    table.byThread.clear();
    table.blinkTime = 530;
}

} // namespace Win32Compat::Testing
