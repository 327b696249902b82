#pragma once

// Rectangular GDI regions, enough for the calls that take a region as an
// argument. DeleteObject frees them like every other GDI object.

#include "tovalin/platform/win32/compat/WinTypes.h"

using HRGN = struct HRGN__*;

// A region whose right or bottom lies left of or above its left or top is
// empty.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
