/*
 * Lets tests look into and steer the emulated GDI through the one state object that Gdi() returns.
 * That state is read and changed under its mutex, and results are handed back as copies, so they
 * stay valid after the lock is dropped. Calls to the desktop bridge and the gathering of the
 * window list stay outside the lock. Settings made here last until they are changed again or
 * ResetGdiState puts the defaults back.
 */
#include "tovalin/platform/win32/compat/GdiTesting.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Win32Compat::Testing {

namespace {

// Row callback for a PixelTarget whose context is a PixelImage. It does no range check, so bgra
// must already have its full size and y must lie below height.
std::uint8_t* PixelImageRow(void* context, int y)
{
    auto* image = static_cast<PixelImage*>(context);
    return image->bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) * 4;
}

// Copies through Row, which counts from the visual top, so a bottom-up bitmap also comes out
// top-down. Each row is read as width * 4 bytes, which presumes 32-bit pixels. The caller holds
// the state's mutex.
PixelImage CopyBitmapPixels(const Internal::GdiBitmap& bitmap)
{
    PixelImage image;
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.bgra.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * 4);
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(PixelImageRow(&image, y), bitmap.Row(y), static_cast<std::size_t>(bitmap.width) * 4);
    return image;
}

} // namespace

std::optional<PixelImage> ReadWindowPixels(HWND window)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    const auto found = state.surfaces.find(window);
    if (found == state.surfaces.end())
        return std::nullopt;
    const Internal::WindowSurface& surface = found->second;
    return PixelImage { surface.width, surface.height,
        std::vector<std::uint8_t>(surface.Data(), surface.Data() + surface.ByteSize()) };
}

bool SetWindowPixels(HWND window, const PixelImage& image)
{
    {
        Internal::GdiState& state = Internal::Gdi();
        std::lock_guard lock(state.mutex);
        Internal::WindowSurface* surface = Internal::PresentedSurfaceLocked(state, window);
        // The buffer's length is checked besides the two dimensions because the copy below runs
        // for as many bytes as the image holds; a longer buffer would write past the surface.
        if (surface == nullptr || surface->width != image.width || surface->height != image.height
            || image.bgra.size() != surface->ByteSize())
            return false;
        std::copy(image.bgra.begin(), image.bgra.end(), surface->Data());
    }
    // The inner block has ended by now, so the mutex is free: the bridge must not be called under
    // it.
    Internal::DesktopBridge::WindowPresented(window, RECT { 0, 0, image.width, image.height });
    return true;
}

PixelImage ReadDesktopPixels(RECT area)
{
    PixelImage image;
    if (area.right <= area.left || area.bottom <= area.top)
        return image;
    // Pixels the bridge can read win; the composition below serves only when it returns none.
    if (std::optional<PixelImage> screen = Internal::DesktopBridge::ReadScreen(area))
        return std::move(*screen);
    // Right and bottom are exclusive: an area from -100 to 100 is 200 pixels wide.
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.bgra.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // Gathered before the lock, since windows must not be enumerated while GDI's mutex is held.
    const std::vector<Internal::ComposedWindow> windows = Internal::CollectComposedWindows();
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    const Internal::PixelTarget target { &PixelImageRow, &image, image.width, image.height };
    Internal::ComposeDesktopLocked(state, windows, area, target, 0, 0, false);
    return image;
}

void SetDesktopBackground(std::uint32_t bgra)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    state.background = bgra;
}

void SetCursorShowing(bool showing)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    state.cursorShowing = showing;
}

std::optional<IconImage> ReadIconImage(HICON icon)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    const Internal::GdiIcon* found = Internal::FindIconLocked(state, icon);
    if (found == nullptr)
        return std::nullopt;
    IconImage image;
    image.isIcon = found->isIcon;
    image.hotspotX = found->hotspotX;
    image.hotspotY = found->hotspotY;
    // An icon without a colour bitmap keeps the default 0 × 0 image, yet still counts as found.
    if (found->color != nullptr)
        image.color = CopyBitmapPixels(*found->color);
    return image;
}

GdiObjectCounts CountGdiObjects()
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiObjectCounts counts;
    // Stock bitmaps and shared icons are left out, so a leak check sees only the others: three
    // bitmaps, one of them stock, count as 2.
    for (const auto& [handle, bitmap] : state.bitmaps)
        counts.bitmaps += bitmap->stock ? 0 : 1;
    for (const auto& [handle, icon] : state.icons)
        counts.icons += icon.shared ? 0 : 1;
    counts.deviceContexts = state.dcs.size();
    return counts;
}

void SetGdiCallFails(std::string_view name, bool fails)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    if (fails)
        state.failingCalls.emplace(name);
    else if (const auto found = state.failingCalls.find(name); found != state.failingCalls.end())
        state.failingCalls.erase(found);
}

void SetDisplayAffinityRefused(HWND window, bool refused)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    Internal::WatchWindowLocked(state);
    if (refused)
        state.affinityRefused.insert(window);
    else
        state.affinityRefused.erase(window);
}

void SetGdiCallHeld(std::string_view name, bool held)
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    if (held) {
        state.heldCalls.emplace(name);
        return;
    }
    // The name goes before the wake-up, so a woken call that looks again finds itself released.
    // Releasing a name that was not held changes nothing in the list.
    if (const auto found = state.heldCalls.find(name); found != state.heldCalls.end())
        state.heldCalls.erase(found);
    state.heldCallReleased.notify_all();
}

// A snapshot: the number can change as soon as the lock is dropped.
std::size_t CountWaitingGdiCalls()
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    return state.callsWaiting;
}

void ResetGdiState()
{
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    // Held calls are released first, but the mutex stays locked to the end, so the other settings
    // are reset before anyone else can lock it. Surfaces, bitmaps, icons and device contexts are
    // not removed here, so CountGdiObjects still reports those left over.
    state.heldCalls.clear();
    state.heldCallReleased.notify_all();
    state.background = 0xFFA56E3Au;
    state.cursor = nullptr;
    state.cursorSet = false;
    state.cursorShowing = true;
    state.failingCalls.clear();
    state.affinityRefused.clear();
    Internal::ReleaseKeptPixelBlocks();
}

} // namespace Win32Compat::Testing
