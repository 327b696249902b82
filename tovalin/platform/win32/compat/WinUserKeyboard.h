#pragma once

// The keyboard: virtual keys, keyboard layouts (US and German, as installed
// on the virtual desktop), characters from keys (ToUnicodeEx with dead keys,
// TranslateMessage), scan-code mapping, the thread's key state, and the
// system caret.
//
// Key state: GetKeyState and GetKeyboardState answer the state of the
// calling thread's queue as of the last key message it took from the queue
// (GetMessageW, or PeekMessageW with PM_REMOVE). A thread that has taken no
// key message yet reads the input's own state, as GetAsyncKeyState does.
//
// Injected keys go to the keyboard focus of the foreground window's thread
// (the foreground window itself when that thread has no focus). Their
// messages carry the generic modifier keys (VK_SHIFT, VK_CONTROL, VK_MENU)
// with the scan code and extended bit telling the side.

#include "tovalin/platform/win32/compat/WinGdi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUser.h"

using HKL = struct HKL__*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;

inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_UNICHAR = 0x0109;
inline constexpr UINT WM_INPUTLANGCHANGEREQUEST = 0x0050;
inline constexpr UINT WM_INPUTLANGCHANGE = 0x0051;
inline constexpr WPARAM UNICODE_NOCHAR = 0xFFFF;

// Key message lParam bits.
inline constexpr UINT KF_EXTENDED = 0x0100;
inline constexpr UINT KF_ALTDOWN = 0x2000;
inline constexpr UINT KF_REPEAT = 0x4000;
inline constexpr UINT KF_UP = 0x8000;

// Virtual keys (the mouse buttons are with the pointer's declarations).
inline constexpr UINT VK_CANCEL = 0x03;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_KANA = 0x15;
inline constexpr UINT VK_KANJI = 0x19;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_CONVERT = 0x1C;
inline constexpr UINT VK_NONCONVERT = 0x1D;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_HELP = 0x2F;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_F24 = 0x87;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4;
inline constexpr UINT VK_RMENU = 0xA5;
inline constexpr UINT VK_OEM_1 = 0xBA;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;
inline constexpr UINT VK_OEM_2 = 0xBF;
inline constexpr UINT VK_OEM_3 = 0xC0;
inline constexpr UINT VK_OEM_4 = 0xDB;
inline constexpr UINT VK_OEM_5 = 0xDC;
inline constexpr UINT VK_OEM_6 = 0xDD;
inline constexpr UINT VK_OEM_7 = 0xDE;
inline constexpr UINT VK_OEM_8 = 0xDF;
inline constexpr UINT VK_OEM_102 = 0xE2;
inline constexpr UINT VK_PROCESSKEY = 0xE5;
inline constexpr UINT VK_PACKET = 0xE7;

// MapVirtualKeyExW's translations.
inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;
inline constexpr UINT MAPVK_VK_TO_CHAR = 2;
inline constexpr UINT MAPVK_VSC_TO_VK_EX = 3;
inline constexpr UINT MAPVK_VK_TO_VSC_EX = 4;

// LoadKeyboardLayoutW and ActivateKeyboardLayout.
inline constexpr UINT KLF_ACTIVATE = 0x00000001;
inline constexpr UINT KLF_SUBSTITUTE_OK = 0x00000002;
inline constexpr UINT KLF_REORDER = 0x00000008;
inline constexpr UINT KLF_REPLACELANG = 0x00000010;
inline constexpr UINT KLF_NOTELLSHELL = 0x00000080;
inline constexpr UINT KLF_SETFORPROCESS = 0x00000100;
inline constexpr UINT KLF_RESET = 0x40000000;
inline const HKL HKL_PREV = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0));
inline const HKL HKL_NEXT = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(1));
inline constexpr int KL_NAMELENGTH = 9;

// The layouts installed: US English "00000409" and German "00000407"; the
// handle's low word is the language, the high word the layout.
HKL GetKeyboardLayout(DWORD threadId);
int GetKeyboardLayoutList(int count, HKL* layouts);
BOOL GetKeyboardLayoutNameW(LPWSTR name);
// A layout that is not installed gives null; KLF_ACTIVATE makes the loaded
// layout the thread's.
HKL LoadKeyboardLayoutW(LPCWSTR layoutId, UINT flags);
// Answers the thread's previous layout; null with ERROR_INVALID_PARAMETER
// for a layout that is not loaded.
HKL ActivateKeyboardLayout(HKL layout, UINT flags);

// The characters a key gives with a key state: the count written, 0 for
// none, -1 for a dead key (its spacing character is written). A dead key
// waits in the layout for the next key, which either combines with it or
// gives both characters (2). Flag 0x4 asks about the key alone: the
// layout's dead-key state is neither used nor changed. A null layout is the
// calling thread's.
int ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferCount, UINT flags,
    HKL layout);
int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferCount, UINT flags);
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL layout);
UINT MapVirtualKeyW(UINT code, UINT mapType);
// Low byte the virtual key, high byte the shift state (1 Shift, 2 Control,
// 4 Alt); -1 when no key of the layout types the character.
SHORT VkKeyScanExW(WCHAR character, HKL layout);
SHORT VkKeyScanW(WCHAR character);

// The 256 key states of the calling thread: 0x80 down, 0x01 toggled.
BOOL GetKeyboardState(PBYTE keyState);
BOOL SetKeyboardState(const BYTE* keyState);

// The system caret: one per thread, owned by one of its windows.
BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
BOOL ShowCaret(HWND window);
BOOL HideCaret(HWND window);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);
