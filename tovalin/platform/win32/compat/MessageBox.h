#pragma once

// Message boxes. There is no desktop to show one on: the box is written to
// standard error and recorded for tests, and answers as if its default button
// was pressed.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
