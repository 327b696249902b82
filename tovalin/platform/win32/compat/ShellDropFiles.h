#pragma once

// Dropped and copied file lists (CF_HDROP): a global memory block that
// starts with a DROPFILES header, followed at pFiles by the paths, each
// with its terminator, and one more terminator.

#include "tovalin/platform/win32/compat/GlobalMemory.h"

using HDROP = struct HDROP__*;

struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// With index 0xFFFFFFFF: the number of files. With a null buffer: the
// length of that path in characters, without the terminator. Otherwise
// copies at most size - 1 characters and a terminator and returns the
// characters copied. 0 for an index past the list or an unreadable block.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
// Frees a list the program received from a drop.
void DragFinish(HDROP drop);
