#pragma once

// The Win32 API for the conformance programs: Windows' own headers where they
// exist (MinGW cross builds run under Wine or on Windows), else this
// project's compatibility layer. Only Win32 names are used beyond this file.
//
// The layer's WCHAR is char16_t and MinGW's is wchar_t, so programs write
// wide literals through W32TEXT and keep text in WCHAR buffers.

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <imm.h>
#include <ole2.h>
#include <wtsapi32.h>
#include <dwmapi.h>
// Older MinGW headers lack the high-resolution timer flag (Windows 10 1803).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#define W32TEXT(text) L##text
#define CONFORMANCE_TARGET "windows"
#else
#include "tovalin/platform/win32/compat/Windows.h"
#ifndef CALLBACK
#define CALLBACK
#endif
#define W32TEXT(text) u##text
#define CONFORMANCE_TARGET "layer"
#endif
