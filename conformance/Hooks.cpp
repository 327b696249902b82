// Low-level input hooks and WinEvents: the documented failures of
// SetWindowsHookExW, hooks called on their installing thread for injected
// input with the injected flags and extra information, a swallowing hook,
// the key state, out-of-context WinEvents for a destroyed window, and
// GetModuleHandleExW by address.

#include "Conformance.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Conformance;

namespace {

constexpr ULONG_PTR injectedTag = 0x7A11;
constexpr WORD testKey = 0x87; // VK_F24: no keyboard has it, nothing acts on it

std::atomic<DWORD> mouseHookThread {0};
std::atomic<WPARAM> mouseHookMessage {0};
std::atomic<DWORD> mouseHookFlags {0};
std::atomic<bool> mouseHookSawTag {false};
std::atomic<bool> swallowTaggedMoves {false};

std::atomic<DWORD> keyHookThread {0};
std::atomic<int> keyEventsSeen {0};
std::atomic<WPARAM> keyDownMessage {0};
std::atomic<WPARAM> keyUpMessage {0};
std::atomic<DWORD> keyDownFlags {0};
std::atomic<DWORD> keyUpFlags {0};
std::atomic<bool> swallowTestKey {false};

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        if (record->dwExtraInfo == injectedTag) {
            mouseHookThread = GetCurrentThreadId();
            mouseHookMessage = wParam;
            mouseHookFlags = record->flags;
            mouseHookSawTag = true;
            if (swallowTaggedMoves)
                return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (record->vkCode == testKey && record->dwExtraInfo == injectedTag) {
            keyHookThread = GetCurrentThreadId();
            if ((record->flags & LLKHF_UP) == 0) {
                keyDownMessage = wParam;
                keyDownFlags = record->flags;
            } else {
                keyUpMessage = wParam;
                keyUpFlags = record->flags;
            }
            ++keyEventsSeen;
            if (swallowTestKey)
                return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND destroyedWindow = nullptr;
std::atomic<int> destroyEventsForWindow {0};
std::atomic<LONG> destroyObject {-1};
std::atomic<LONG> destroyChild {-1};
std::atomic<DWORD> destroyCallbackThread {0};

void CALLBACK DestroyEvents(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD, DWORD)
{
    if (event != EVENT_OBJECT_DESTROY || window == nullptr || window != destroyedWindow)
        return;
    ++destroyEventsForWindow;
    destroyObject = objectId;
    destroyChild = childId;
    destroyCallbackThread = GetCurrentThreadId();
}

// Pumps this thread's queue until `done` holds or two seconds pass.
template <typename Done>
bool PumpUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename Done>
bool WaitUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HMODULE ProgramModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&MouseHook)), &module);
    return module;
}

void CheckHookFailures()
{
    const HMODULE module = ProgramModule();
    SetLastError(0);
    HHOOK hook = SetWindowsHookExW(99, MouseHook, module, 0);
    CheckFailure("unknown_hook_type_fails", hook == nullptr, GetLastError(), ERROR_INVALID_HOOK_FILTER);
    SetLastError(0);
    hook = SetWindowsHookExW(WH_MOUSE_LL, nullptr, module, 0);
    CheckFailure("hook_without_procedure_fails", hook == nullptr, GetLastError(), ERROR_INVALID_FILTER_PROC);
    SetLastError(0);
    hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, module, GetCurrentThreadId());
    CheckFailure("low_level_hook_on_a_thread_fails", hook == nullptr, GetLastError(), ERROR_GLOBAL_ONLY_HOOK);
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);

    hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, module, 0);
    Check("low_level_mouse_hook_installs", hook != nullptr, "SetWindowsHookExW failed");
    if (hook != nullptr) {
        Check("unhook_succeeds", UnhookWindowsHookEx(hook) != FALSE, "UnhookWindowsHookEx failed");
        SetLastError(0);
        const BOOL again = UnhookWindowsHookEx(hook);
        CheckFailure("unhook_twice_fails", again == FALSE, GetLastError(), ERROR_INVALID_HOOK_HANDLE);
    }
}

void CheckModuleFromAddress()
{
    HMODULE module = nullptr;
    const BOOL found = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&KeyHook)), &module);
    Check("module_from_code_address_is_the_program", found != FALSE && module == GetModuleHandleW(nullptr),
        "GetModuleHandleExW did not name the executable");
    SetLastError(0);
    const BOOL refused = GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &module);
    CheckFailure("module_pin_with_unchanged_refcount_fails", refused == FALSE, GetLastError(), ERROR_INVALID_PARAMETER);
}

// A thread that installs both hooks and pumps the way a hook thread must.
class HookingThread {
public:
    HookingThread()
    {
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = std::thread([this] {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            const HMODULE module = ProgramModule();
            HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, module, 0);
            HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, KeyHook, module, 0);
            installed = mouse != nullptr && keys != nullptr;
            threadId = GetCurrentThreadId();
            ready = true;
            while (MsgWaitForMultipleObjectsEx(1, &stop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1) {
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
            }
            if (keys != nullptr)
                UnhookWindowsHookEx(keys);
            if (mouse != nullptr)
                UnhookWindowsHookEx(mouse);
        });
        WaitUntil([this] { return ready.load(); });
    }
    ~HookingThread()
    {
        SetEvent(stop);
        thread.join();
        CloseHandle(stop);
    }

    std::atomic<bool> ready {false};
    std::atomic<bool> installed {false};
    std::atomic<DWORD> threadId {0};

private:
    HANDLE stop = nullptr;
    std::thread thread;
};

INPUT MouseMoveTo(LONG normalizedX, LONG normalizedY)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dx = normalizedX;
    input.mi.dy = normalizedY;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input.mi.dwExtraInfo = injectedTag;
    return input;
}

INPUT TestKey(bool down)
{
    INPUT input {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = testKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    input.ki.dwExtraInfo = injectedTag;
    return input;
}

void CheckInjectedInput()
{
    HookingThread hooks;
    if (!Check("hooks_install_on_a_pumping_thread", hooks.installed.load(), "SetWindowsHookExW failed"))
        return;

    INPUT move = MouseMoveTo(32768, 32768);
    CheckEqual("send_input_reports_inserted_events", SendInput(1, &move, sizeof(INPUT)), 1);
    if (Check("mouse_hook_sees_injected_move", WaitUntil([] { return mouseHookSawTag.load(); }), "the hook never ran")) {
        CheckEqual("mouse_hook_runs_on_installing_thread", mouseHookThread.load(), hooks.threadId.load());
        CheckEqual("mouse_hook_message_is_move", mouseHookMessage.load(), WM_MOUSEMOVE);
        Check("mouse_hook_flags_injected", (mouseHookFlags.load() & LLMHF_INJECTED) != 0, "LLMHF_INJECTED missing");
    }

    // A hook that swallows the move keeps the cursor where it was.
    POINT before {};
    GetCursorPos(&before);
    mouseHookSawTag = false;
    swallowTaggedMoves = true;
    move = MouseMoveTo(8192, 8192);
    SendInput(1, &move, sizeof(INPUT));
    WaitUntil([] { return mouseHookSawTag.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    POINT after {};
    GetCursorPos(&after);
    Check("swallowed_move_leaves_cursor", after.x == before.x && after.y == before.y, "the cursor moved");
    swallowTaggedMoves = false;

    INPUT keys[2] = {TestKey(true), TestKey(false)};
    CheckEqual("send_input_inserts_both_keys", SendInput(2, keys, sizeof(INPUT)), 2);
    if (Check("key_hook_sees_both_keys", WaitUntil([] { return keyEventsSeen.load() >= 2; }), "the hook missed keys")) {
        CheckEqual("key_hook_runs_on_installing_thread", keyHookThread.load(), hooks.threadId.load());
        CheckEqual("key_down_message", keyDownMessage.load(), WM_KEYDOWN);
        CheckEqual("key_up_message", keyUpMessage.load(), WM_KEYUP);
        CheckEqual("key_down_flags", keyDownFlags.load() & (LLKHF_INJECTED | LLKHF_UP), LLKHF_INJECTED);
        CheckEqual("key_up_flags", keyUpFlags.load() & (LLKHF_INJECTED | LLKHF_UP), LLKHF_INJECTED | LLKHF_UP);
    }

    // A key that got past the hooks is down until it is released.
    keyEventsSeen = 0;
    INPUT down = TestKey(true);
    SendInput(1, &down, sizeof(INPUT));
    WaitUntil([] { return keyEventsSeen.load() >= 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Check("async_key_state_down_after_key_down", (GetAsyncKeyState(testKey) & 0x8000) != 0, "the key reads up");
    INPUT up = TestKey(false);
    SendInput(1, &up, sizeof(INPUT));
    WaitUntil([] { return keyEventsSeen.load() >= 2; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Check("async_key_state_up_after_key_up", (GetAsyncKeyState(testKey) & 0x8000) == 0, "the key reads down");

    // A swallowed key never reaches the key state.
    keyEventsSeen = 0;
    swallowTestKey = true;
    SendInput(1, &down, sizeof(INPUT));
    WaitUntil([] { return keyEventsSeen.load() >= 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Check("swallowed_key_stays_up", (GetAsyncKeyState(testKey) & 0x8000) == 0, "the key reads down");
    SendInput(1, &up, sizeof(INPUT));
    WaitUntil([] { return keyEventsSeen.load() >= 2; });
    swallowTestKey = false;
}

void CheckDestroyEvent()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = W32TEXT("ConformanceHooksWindow");
    RegisterClassExW(&windowClass);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, DestroyEvents,
        GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    if (!Check("win_event_hook_installs", hook != nullptr, "SetWinEventHook failed"))
        return;
    destroyedWindow = CreateWindowExW(0, windowClass.lpszClassName, W32TEXT(""), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
        nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(destroyedWindow);
    if (Check("destroy_event_arrives_through_message_loop", PumpUntil([] { return destroyEventsForWindow.load() > 0; }),
            "no EVENT_OBJECT_DESTROY for the window")) {
        CheckEqual("destroy_event_object_is_window", static_cast<unsigned long long>(destroyObject.load()), OBJID_WINDOW);
        CheckEqual("destroy_event_child_is_self", static_cast<unsigned long long>(destroyChild.load()), CHILDID_SELF);
        CheckEqual("destroy_event_on_hooking_thread", destroyCallbackThread.load(), GetCurrentThreadId());
    }
    Check("unhook_win_event_succeeds", UnhookWinEvent(hook) != FALSE, "UnhookWinEvent failed");
    Check("unhook_win_event_twice_fails", UnhookWinEvent(hook) == FALSE, "the second UnhookWinEvent succeeded");
}

} // namespace

int main()
{
    CheckHookFailures();
    CheckModuleFromAddress();
    CheckInjectedInput();
    CheckDestroyEvent();
    std::fflush(stdout);
    std::_Exit(Finish());
}
