#pragma once

// Debugger output. There is no debugger to attach here: the text goes to
// standard error, unchanged and unbuffered, as one write.

#include "tovalin/platform/win32/compat/WinTypes.h"

// A null string writes nothing.
void OutputDebugStringA(LPCSTR outputString);
