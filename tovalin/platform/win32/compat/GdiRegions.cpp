/*
 * Keeps rectangular regions as plain RECTs in the shared GDI state: CreateRectRgn stores one under
 * a new handle and RegionRect reads it back, both under GDI's mutex.
 */
#include "tovalin/platform/win32/compat/WinGdiRegions.h"

#include "tovalin/platform/win32/compat/FrameInternal.h"
#include "tovalin/platform/win32/compat/GdiState.h"

#include <mutex>

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    namespace GdiRegionInternal = Win32Compat::Internal;
    GdiRegionInternal::GdiState& state = GdiRegionInternal::Gdi();
    std::lock_guard lock(state.mutex);
    RECT rect { left, top, right, bottom };
    // An empty or inverted rectangle is stored as all zeros: 10, 10, 10, 50 has no width and
    // becomes 0, 0, 0, 0.
    if (right <= left || bottom <= top)
        rect = RECT {};
    const std::uintptr_t handle = GdiRegionInternal::NextGdiHandleLocked(state);
    state.regions.emplace(handle, rect);
    return reinterpret_cast<HRGN>(handle);
}

namespace Win32Compat::Internal {

bool RegionRect(HRGN region, RECT& rect)
{
    GdiState& state = Gdi();
    std::lock_guard lock(state.mutex);
    const auto found = state.regions.find(reinterpret_cast<std::uintptr_t>(region));
    if (found == state.regions.end())
        return false;
    rect = found->second;
    return true;
}

} // namespace Win32Compat::Internal
