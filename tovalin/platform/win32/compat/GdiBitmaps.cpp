/*
 * Implements GDI's memory DCs and bitmaps: making, selecting, describing and deleting them.
 * Handles are numbers that key the maps of one GdiState, which are read and changed under its
 * mutex. A memory DC and the bitmap it holds refer to each other, through selected and
 * selectedInto; SelectObject and DeleteDC keep the two in step, and DeleteObject refuses a bitmap
 * while the link stands. One shared stock bitmap fills each new memory DC and takes no part in
 * that link.
 */
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/ScreenCopies.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cstring>
#include <mutex>

namespace {

namespace GdiInternal = Win32Compat::Internal;

// Masks of a little-endian 32-bit pixel whose bytes lie blue, green, red and an unused or alpha
// byte in memory.
constexpr DWORD StandardRedMask = 0x00FF0000;
constexpr DWORD StandardGreenMask = 0x0000FF00;
constexpr DWORD StandardBlueMask = 0x000000FF;

// Live SectionsForScreenCopies scopes of this thread.
thread_local int sectionsForScreenCopiesOnThread = 0;

// The 32-bit layouts the layer stores as they are: BI_RGB, or BI_BITFIELDS
// with the B, G, R byte masks given in the header (V4/V5) or after it.
bool IsSupportedDibHeader(const BITMAPINFO* info)
{
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize != sizeof(BITMAPINFOHEADER) && header.biSize != 108 && header.biSize != sizeof(BITMAPV5HEADER))
        return false;
    // A negative height is valid and means rows stored top first; a height of 0 or a width below 1
    // is refused.
    if (header.biPlanes != 1 || header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0)
        return false;
    if (header.biCompression == BI_RGB)
        return true;
    if (header.biCompression != BI_BITFIELDS)
        return false;
    DWORD masks[3] {};
    // After the plain header the masks stand where the colour table would begin, so the caller
    // must supply three DWORDs there. The longer headers have fields for them.
    if (header.biSize == sizeof(BITMAPINFOHEADER)) {
        std::memcpy(masks, info->bmiColors, sizeof(masks));
    } else {
        // The V4 and V5 headers have the mask fields at the same offsets, so this view serves both
        // as long as only the masks are read.
        const auto* v5 = reinterpret_cast<const BITMAPV5HEADER*>(info);
        masks[0] = v5->bV5RedMask;
        masks[1] = v5->bV5GreenMask;
        masks[2] = v5->bV5BlueMask;
    }
    return masks[0] == StandardRedMask && masks[1] == StandardGreenMask && masks[2] == StandardBlueMask;
}

// Made on first use and then shared, so its handle stays the same. The stock mark keeps
// DeleteObject from erasing it and SelectObject from tying it to one DC.
HBITMAP StockBitmapLocked(GdiInternal::GdiState& state)
{
    if (state.stockBitmap == nullptr) {
        auto bitmap = GdiInternal::MakeGdiBitmap(1, 1, 1, true);
        bitmap->stock = true;
        state.stockBitmap = GdiInternal::AddBitmapLocked(state, std::move(bitmap));
    }
    return state.stockBitmap;
}

} // namespace

namespace Win32Compat::Internal {

// For the DIB readers of the other GDI files.
bool IsSupportedDibInfo(const BITMAPINFO* info)
{
    // Null must be ruled out first, as the header check reads through the pointer.
    return info != nullptr && IsSupportedDibHeader(info);
}

} // namespace Win32Compat::Internal

HDC CreateCompatibleDC(HDC dc)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::unique_lock lock(state.mutex);
    // May let go of the lock while it waits, hence the unique_lock; dc is looked up only
    // afterwards, because it may be deleted meanwhile.
    GdiInternal::WaitWhileCallHeldLocked(state, lock, "CreateCompatibleDC");
    if (GdiInternal::CallFailsLocked(state, "CreateCompatibleDC")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Null is accepted. Any other handle must name a live DC, though nothing of that DC goes into
    // the new one.
    if (dc != nullptr && GdiInternal::FindDcLocked(state, dc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uintptr_t handle = GdiInternal::NextGdiHandleLocked(state);
    // A new memory DC holds the stock 1×1 monochrome bitmap.
    GdiInternal::GdiDc memory;
    memory.kind = GdiInternal::GdiDcKind::Memory;
    memory.selected = StockBitmapLocked(state);
    state.dcs.emplace(handle, memory);
    return reinterpret_cast<HDC>(handle);
}

BOOL DeleteDC(HDC dc)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiInternal::GdiDc* context = GdiInternal::FindDcLocked(state, dc);
    // A DC from GetDC goes back with ReleaseDC instead.
    if (context == nullptr || context->kind != GdiInternal::GdiDcKind::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Without this the bitmap would still count as selected into a DC that is gone, and could be
    // neither deleted nor selected elsewhere.
    if (GdiInternal::GdiBitmap* bitmap = GdiInternal::FindBitmapLocked(state, context->selected))
        bitmap->selectedInto = nullptr;
    state.dcs.erase(reinterpret_cast<std::uintptr_t>(dc));
    return TRUE;
}

Win32Compat::SectionsForScreenCopies::SectionsForScreenCopies() noexcept
{
    // A count rather than a flag, so that scopes can nest: when an inner one ends, 2 becomes 1 and
    // this thread's sections are still made for screen copies.
    ++sectionsForScreenCopiesOnThread;
}

Win32Compat::SectionsForScreenCopies::~SectionsForScreenCopies()
{
    --sectionsForScreenCopiesOnThread;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared before any check, so that each failure below leaves the caller a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    // Sections of a file mapping are not kept by this layer.
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr || !IsSupportedDibHeader(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A height of -1080 gives 1080 rows with the top one first; 1080 gives the same rows with the
    // bottom one first.
    const LONG height = info->bmiHeader.biHeight;
    const bool topDown = height < 0;
    const LONG rows = topDown ? -height : height;
    // Made, and zeroed, before GDI's lock: a frame-sized section would hold
    // up every other thread's drawing and presents meanwhile. On an X
    // desktop a large section is memory the server can write a screen read
    // into (the bridge is asked before the lock, as always).
    const bool shareable = GdiInternal::DesktopBridge::Connected();
    // May be null, which is reported only after the DC check. Being declared before the lock, the
    // bitmap is also destroyed after it on an early return, so its memory is given back outside
    // GDI's lock.
    auto bitmap = GdiInternal::MakeGdiBitmap(
        info->bmiHeader.biWidth, rows, 32, topDown, shareable, sectionsForScreenCopiesOnThread > 0);
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    if (dc != nullptr && GdiInternal::FindDcLocked(state, dc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (GdiInternal::CallFailsLocked(state, "CreateDIBSection") || bitmap == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // GetObjectW goes by this mark: only a section shows its pixel address and its header.
    bitmap->dibSection = true;
    // Stale pixels come only to a caller that covers them whole with a
    // screen copy before it looks at them (SectionsForScreenCopies).
    void* memory = bitmap->memory.DataToOverwrite();
    // Only the shared_ptr moves and the pixels stay put, so the address taken above remains right
    // while the bitmap lives.
    HBITMAP handle = GdiInternal::AddBitmapLocked(state, std::move(bitmap));
    if (bits != nullptr)
        *bits = memory;
    return handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiInternal::GdiDc* context = GdiInternal::FindDcLocked(state, dc);
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A window's DC gives 32 bits. A memory DC gives 1 bit when fresh and 32 once a 32-bit section
    // is selected into it.
    int bitsPerPixel = 32;
    // A memory DC makes bitmaps like the one it holds: monochrome while it
    // still has its stock bitmap.
    if (context->kind == GdiInternal::GdiDcKind::Memory) {
        const GdiInternal::GdiBitmap* selected = GdiInternal::FindBitmapLocked(state, context->selected);
        bitsPerPixel = selected != nullptr ? selected->bitsPerPixel : 1;
    }
    // An empty size is no error: it yields a 1×1 monochrome bitmap with a handle of its own, which
    // the caller deletes like any other.
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        bitsPerPixel = 1;
    }
    auto bitmap = GdiInternal::MakeGdiBitmap(width, height, bitsPerPixel, true);
    if (bitmap == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return GdiInternal::AddBitmapLocked(state, std::move(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    if (width < 0 || height < 0 || planes != 1 || (bitCount != 1 && bitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        bitCount = 1;
        // An empty picture has no source bytes, so the copy below must not run for the 1×1 bitmap.
        bits = nullptr;
    }
    auto bitmap = GdiInternal::MakeGdiBitmap(width, height, static_cast<int>(bitCount), true);
    if (bitmap == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The caller's rows must be padded as the bitmap's are: 17 pixels at 1 bit take (17 + 15) / 16
    // * 2 = 4 bytes a row, at 32 bits 68. The copy needs no lock, as no other thread can know the
    // bitmap yet.
    if (bits != nullptr)
        std::memcpy(bitmap->memory.Data(), bits, bitmap->stride * static_cast<std::size_t>(height));
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    return GdiInternal::AddBitmapLocked(state, std::move(bitmap));
}

// Puts a bitmap into a memory DC and returns the one it held. Selecting that one again releases
// the caller's bitmap, which DeleteObject requires.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiInternal::GdiDc* context = GdiInternal::FindDcLocked(state, dc);
    // Looks among bitmaps only, so the handle of a region fails here.
    GdiInternal::GdiBitmap* bitmap = GdiInternal::FindBitmapLocked(state, object);
    if (context == nullptr || bitmap == nullptr || GdiInternal::CallFailsLocked(state, "SelectObject")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time.
    if (context->kind != GdiInternal::GdiDcKind::Memory
        || (!bitmap->stock && bitmap->selectedInto != nullptr && bitmap->selectedInto != dc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HGDIOBJ previous = context->selected;
    // The old link goes before the new one is set. When the DC already holds this bitmap, both are
    // the same object, and the other order would leave it marked as free while still selected.
    if (GdiInternal::GdiBitmap* old = GdiInternal::FindBitmapLocked(state, previous); old != nullptr && !old->stock)
        old->selectedInto = nullptr;
    if (!bitmap->stock)
        bitmap->selectedInto = dc;
    context->selected = static_cast<HBITMAP>(object);
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiInternal::GdiDc* context = GdiInternal::FindDcLocked(state, dc);
    if (context == nullptr || type != OBJ_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Other DCs hold no bitmap of their own and report the stock one.
    if (context->kind != GdiInternal::GdiDcKind::Memory)
        return StockBitmapLocked(state);
    return context->selected;
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    GdiInternal::GdiBitmap* bitmap = GdiInternal::FindBitmapLocked(state, object);
    // Bitmaps and regions draw their handles from one counter, so a number that names no bitmap
    // can be tried as a region without a mix-up.
    if (bitmap == nullptr && state.regions.erase(reinterpret_cast<std::uintptr_t>(object)) != 0)
        return TRUE;
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Stock objects are never deleted; asking is harmless.
    if (bitmap->stock)
        return TRUE;
    // Still in a DC: another bitmap must be selected there, or the DC deleted, before this one can
    // go.
    if (bitmap->selectedInto != nullptr)
        return FALSE;
    state.bitmaps.erase(reinterpret_cast<std::uintptr_t>(object));
    return TRUE;
}

int GetObjectW(HANDLE object, int size, LPVOID buffer)
{
    GdiInternal::GdiState& state = GdiInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const GdiInternal::GdiBitmap* bitmap = GdiInternal::FindBitmapLocked(state, object);
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DIBSECTION description {};
    description.dsBm.bmType = 0;
    description.dsBm.bmWidth = bitmap->width;
    description.dsBm.bmHeight = bitmap->height;
    description.dsBm.bmWidthBytes = static_cast<LONG>(bitmap->stride);
    description.dsBm.bmPlanes = 1;
    description.dsBm.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    description.dsBm.bmBits = bitmap->dibSection ? bitmap->memory.Data() : nullptr;
    const int full = bitmap->dibSection ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
    // A null buffer asks for the size needed, so size is not looked at.
    if (buffer == nullptr)
        return full;
    if (bitmap->dibSection) {
        BITMAPINFOHEADER& header = description.dsBmih;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = bitmap->width;
        // The sign restores the row order: a section made with -1080 reports -1080 again.
        header.biHeight = bitmap->topDown ? -bitmap->height : bitmap->height;
        header.biPlanes = 1;
        header.biBitCount = 32;
        // Also right for a section made with BI_BITFIELDS, because the only masks accepted
        // describe this same layout.
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(bitmap->stride * static_cast<std::size_t>(bitmap->height));
    }
    // Windows fills as much of the description as the buffer holds, but
    // never less than a BITMAP.
    int written = size >= full ? full : static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // dsBm is the first member of DIBSECTION, so a copy cut to sizeof(BITMAP) is exactly the
    // BITMAP.
    std::memcpy(buffer, &description, static_cast<std::size_t>(written));
    return written;
}
