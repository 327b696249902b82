#pragma once

// The calling thread's request that the system or the display stay on.

#include "tovalin/platform/win32/compat/WinTypes.h"

using EXECUTION_STATE = DWORD;

inline constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr EXECUTION_STATE ES_USER_PRESENT = 0x00000004;
inline constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
inline constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// Returns the thread's previous state, or 0 when the flags are not valid
// (unknown bits, ES_USER_PRESENT, ES_AWAYMODE_REQUIRED without
// ES_CONTINUOUS) and nothing changes. With ES_CONTINUOUS the flags become
// the thread's lasting state; without it they only reset the idle timers.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
