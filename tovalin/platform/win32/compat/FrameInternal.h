#pragma once

// Shared between the frame's sources: regions, the backdrop switch and the
// window menu's end with its window.

#include "tovalin/platform/win32/compat/WinGdiRegions.h"

namespace Win32Compat::Internal {

// The region's rectangle (all 0 when empty); false for a handle that names
// no region.
bool RegionRect(HRGN region, RECT& rect);

// Whether DWMWA_SYSTEMBACKDROP_TYPE exists on this (virtual) system.
bool SystemBackdropsAvailable();

} // namespace Win32Compat::Internal
