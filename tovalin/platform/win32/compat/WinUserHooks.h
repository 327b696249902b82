#pragma once

// Input hooks, WinEvents, synthesized input and the key state.
//
// Low-level hooks run on the thread that installed them: each input event is
// handed to that thread's queue and the hook procedure runs while the thread
// pumps (GetMessageW, PeekMessageW, or a wait that includes QS_SENDMESSAGE),
// as Windows delivers them. Whoever generates the input waits for each hook
// in turn, at most LowLevelHooksTimeout milliseconds (HKEY_CURRENT_USER
// "Control Panel\Desktop", 1000 when absent, never more); a hook that does
// not answer in time is passed over. Out-of-context WinEvents are queued to
// the hooking thread and delivered the same way, without a wait.

#include "tovalin/platform/win32/compat/WinTypes.h"

using HHOOK = struct HHOOK__*;
using HWINEVENTHOOK = struct HWINEVENTHOOK__*;

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
    DWORD eventThread, DWORD eventTimeMs);

struct MSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
using PMSLLHOOKSTRUCT = MSLLHOOKSTRUCT*;

struct KBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
using PKBDLLHOOKSTRUCT = KBDLLHOOKSTRUCT*;

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int WH_MOUSE_LL = 14;
inline constexpr int HC_ACTION = 0;

inline constexpr DWORD LLMHF_INJECTED = 0x00000001;
inline constexpr DWORD LLMHF_LOWER_IL_INJECTED = 0x00000002;
inline constexpr DWORD LLKHF_EXTENDED = 0x00000001;
inline constexpr DWORD LLKHF_LOWER_IL_INJECTED = 0x00000002;
inline constexpr DWORD LLKHF_INJECTED = 0x00000010;
inline constexpr DWORD LLKHF_ALTDOWN = 0x00000020;
inline constexpr DWORD LLKHF_UP = 0x00000080;

// Mouse messages beside WM_MOUSEMOVE (WinUser.h).
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_XBUTTONDOWN = 0x020B;
inline constexpr UINT WM_XBUTTONUP = 0x020C;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr WORD XBUTTON1 = 0x0001;
inline constexpr WORD XBUTTON2 = 0x0002;

// WinEvents.
inline constexpr DWORD EVENT_MIN = 0x00000001;
inline constexpr DWORD EVENT_MAX = 0x7FFFFFFF;
inline constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
inline constexpr DWORD EVENT_SYSTEM_DESKTOPSWITCH = 0x0020;
inline constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
inline constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
inline constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0000;
inline constexpr DWORD WINEVENT_SKIPOWNTHREAD = 0x0001;
inline constexpr DWORD WINEVENT_SKIPOWNPROCESS = 0x0002;
inline constexpr DWORD WINEVENT_INCONTEXT = 0x0004;
inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG CHILDID_SELF = 0;

// Synthesized input.
inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;
inline constexpr DWORD INPUT_HARDWARE = 2;

inline constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr DWORD MOUSEEVENTF_XDOWN = 0x0080;
inline constexpr DWORD MOUSEEVENTF_XUP = 0x0100;
inline constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr DWORD MOUSEEVENTF_HWHEEL = 0x1000;
inline constexpr DWORD MOUSEEVENTF_MOVE_NOCOALESCE = 0x2000;
inline constexpr DWORD MOUSEEVENTF_VIRTUALDESK = 0x4000;
inline constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

inline constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
inline constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct HARDWAREINPUT {
    DWORD uMsg;
    WORD wParamL;
    WORD wParamH;
};

struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
        HARDWAREINPUT hi;
    };
};
using LPINPUT = INPUT*;

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// Only the low-level hooks are offered; other valid hook types fail with
// ERROR_CALL_NOT_IMPLEMENTED. A low-level hook is global: a thread id gives
// ERROR_GLOBAL_ONLY_HOOK and a null module ERROR_HOOK_NEEDS_HMOD.
HHOOK SetWindowsHookExW(int hookId, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
// Inside a hook procedure, runs the rest of the chain for the same event and
// returns its answer; elsewhere (or at the chain's end) returns 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// Only WINEVENT_OUTOFCONTEXT hooks are offered: events reach the callback
// through the hooking thread's message loop. Process and thread filters of 0
// take every process and thread.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC procedure,
    DWORD processId, DWORD threadId, DWORD flags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);

// Inserts mouse and keyboard input as the hooks and key state see it, with
// LLMHF_INJECTED / LLKHF_INJECTED; returns how many events were inserted.
// Relative moves are taken in pixels (no acceleration); absolute ones are
// normalised 0..65535 over the primary monitor (or the virtual desktop with
// MOUSEEVENTF_VIRTUALDESK). The call returns once the hooks have answered.
UINT SendInput(UINT count, LPINPUT inputs, int size);

// The state of a virtual key from the input so far: the high bit while it is
// down; for GetKeyState the low bit toggles with each press. GetKeyState
// answers the calling thread's state once it takes key messages
// (WinUserKeyboard.h). The mouse
// buttons (VK_LBUTTON 1, VK_RBUTTON 2, VK_MBUTTON 4, VK_XBUTTON1 5,
// VK_XBUTTON2 6) and the generic modifiers (VK_SHIFT, VK_CONTROL, VK_MENU,
// down while either side is) are included.
SHORT GetAsyncKeyState(int virtualKey);
SHORT GetKeyState(int virtualKey);

// The program is one module: any address of its code gives the executable's
// handle (what GetModuleHandleW(nullptr) returns). With
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the name is an address; an address
// outside every loaded image gives ERROR_MOD_NOT_FOUND.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
