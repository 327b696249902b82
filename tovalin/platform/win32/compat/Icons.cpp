/*
 * Implements the icon and cursor calls on top of the shared GDI state. Icons and cursors are the
 * same kind of record in one handle table: a 1-bit mask and an optional 32-bit colour bitmap.
 * CreateIconIndirect and GetIconInfo copy the bitmaps that come in and go out, so an icon's pixels
 * do not change after it is made. System images are created on first use under shared handles,
 * which DestroyIcon leaves in place. Helpers whose names end in Locked count on the state's mutex
 * being held by the caller.
 */
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

namespace IconInternal = Win32Compat::Internal;

constexpr int SystemImageSize = 32;

// Copies whole rows of `source.stride` bytes, which relies on MakeGdiBitmap giving equal width and
// depth an equal stride. Null when the new bitmap cannot be made.
std::shared_ptr<IconInternal::GdiBitmap> CopyGdiBitmap(const IconInternal::GdiBitmap& source)
{
    auto copy = IconInternal::MakeGdiBitmap(source.width, source.height, source.bitsPerPixel, true);
    if (copy == nullptr)
        return nullptr;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(copy->Row(y), source.Row(y), source.stride);
    return copy;
}

// The picture of every system cursor and icon: a black-edged white arrow
// (hot spot at its tip) or a framed square, on transparent pixels.
IconInternal::GdiIcon MakeSystemImage(bool cursor)
{
    IconInternal::GdiIcon icon;
    icon.isIcon = !cursor;
    icon.width = SystemImageSize;
    icon.height = SystemImageSize;
    icon.hotspotX = cursor ? 0 : SystemImageSize / 2;
    icon.hotspotY = cursor ? 0 : SystemImageSize / 2;
    // Nothing is drawn into the mask. The colour bitmap gets opaque pixels, so DrawIconPixel goes
    // by alpha whenever DI_IMAGE is given and does not read the mask's bits.
    icon.mask = IconInternal::MakeGdiBitmap(SystemImageSize, SystemImageSize, 1, true);
    icon.color = IconInternal::MakeGdiBitmap(SystemImageSize, SystemImageSize, 32, true);
    icon.shared = true;
    for (int y = 0; y < SystemImageSize; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(icon.color->Row(y));
        for (int x = 0; x < SystemImageSize; ++x) {
            bool inside = false;
            bool edge = false;
            if (cursor) {
                // Row y covers x from 0 to y / 2 + 1. Row 10 spans 0 to 6, black at both ends and
                // white between; row 19, the last, spans 0 to 10 and is black throughout.
                inside = y < 20 && x <= y / 2 + 1;
                edge = inside && (x == 0 || x == y / 2 + 1 || y == 19);
            } else {
                // The square runs from 2 to 29 in both directions, which leaves a margin of two
                // pixels on every side.
                inside = x >= 2 && x < 30 && y >= 2 && y < 30;
                edge = inside && (x == 2 || x == 29 || y == 2 || y == 29);
            }
            if (inside)
                row[x] = edge ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return icon;
}

// One shared handle each for the system's cursors and icons, made on first use.
HICON SystemImageLocked(IconInternal::GdiState& state, bool cursor, WORD id)
{
    std::unordered_map<std::uint32_t, HICON>& shared = state.systemImages;
    // Ids fill 16 bits, so bit 16 keeps cursors and icons apart: id 32512 (0x7F00) is stored as
    // 0x17F00 for a cursor and as 0x7F00 for an icon.
    const std::uint32_t key = (cursor ? 0x10000u : 0u) | id;
    if (const auto found = shared.find(key); found != shared.end())
        return found->second;
    const std::uintptr_t handle = IconInternal::NextGdiHandleLocked(state);
    state.icons.emplace(handle, MakeSystemImage(cursor));
    shared.emplace(key, reinterpret_cast<HICON>(handle));
    return reinterpret_cast<HICON>(handle);
}

bool IsKnownSystemId(bool cursor, WORD id)
{
    // Both ranges include their ends, with a gap at 32647. An id may be known for one kind only:
    // 32517 is accepted as an icon but not as a cursor.
    if (cursor)
        return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647);
    return id >= 32512 && id <= 32518;
}

HICON LoadSystemImage(HINSTANCE instance, LPCWSTR name, bool cursor)
{
    // An id travels as the pointer's own value, and a larger value is the address of a string. The
    // range is tested before the cast to WORD, which would otherwise cut 0x17F00 down to the known
    // id 0x7F00.
    const auto value = reinterpret_cast<ULONG_PTR>(name);
    // Only the system's own, named by their ids; this layer has no resources.
    if (instance != nullptr || value > 0xFFFF || !IsKnownSystemId(cursor, static_cast<WORD>(value))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    return SystemImageLocked(state, cursor, static_cast<WORD>(value));
}

// Goes through memcpy because a byte pointer promises neither the alignment nor the type of a
// 32-bit integer.
std::uint32_t LoadIconCanvasPixel(const std::uint8_t* at)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, at, 4);
    return pixel;
}

void StoreIconCanvasPixel(std::uint8_t* at, std::uint32_t pixel)
{
    std::memcpy(at, &pixel, 4);
}

// Straight (not premultiplied) alpha over the destination, as icons store it.
std::uint32_t BlendIconPixel(std::uint32_t source, std::uint32_t destination)
{
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    if (alpha == 0)
        return destination;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t d = (destination >> shift) & 0xFF;
        // Adding 127 before the division rounds to the nearest value. Source 200 over destination
        // 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
        result |= (((s * alpha + d * (255 - alpha)) + 127) / 255) << shift;
    }
    const std::uint32_t d = destination >> 24;
    // The result's alpha cannot pass 255, so the shift stays within its byte. Over an opaque
    // destination it stays opaque: alpha 128 gives 128 + (255 * 127 + 127) / 255 = 255.
    return result | ((alpha + (d * (255 - alpha) + 127) / 255) << 24);
}

bool IconColorHasAlpha(const IconInternal::GdiBitmap& color)
{
    for (int y = 0; y < color.height; ++y) {
        const std::uint8_t* row = color.Row(y);
        for (int x = 0; x < color.width; ++x) {
            // Byte 3 of a pixel is its alpha, which holds only for 32-bit bitmaps;
            // CreateIconIndirect accepts no other depth for the colour. One non-zero alpha makes
            // the whole icon blend, while a channel of zeros means that the mask decides.
            if (row[x * 4 + 3] != 0)
                return true;
        }
    }
    return false;
}

// Draws one icon pixel (ix, iy) over `destination`: with alpha, blended;
// else the AND mask keeps the destination and the colour (or the XOR half
// of a monochrome mask) is XORed over it.
std::uint32_t DrawIconPixel(const IconInternal::GdiIcon& icon, bool alpha, int ix, int iy, UINT flags,
    std::uint32_t destination)
{
    const bool image = (flags & DI_IMAGE) != 0;
    const bool mask = (flags & DI_MASK) != 0;
    std::uint32_t color = 0;
    // A monochrome icon keeps its XOR half below the AND half in the same bitmap. With a mask of
    // 32 by 64 the icon is 32 high, and the XOR bit of row 5 lies in row 37.
    if (icon.color != nullptr)
        color = LoadIconCanvasPixel(icon.color->Row(iy) + static_cast<std::size_t>(ix) * 4);
    else
        color = icon.mask->Bit(ix, iy + icon.height) ? 0x00FFFFFFu : 0;
    // Without DI_MASK the colour replaces the destination outright, alpha byte included.
    if (image && alpha)
        return mask ? BlendIconPixel(color, destination) : color;
    std::uint32_t result = destination;
    // A clear mask bit blacks the pixel out, so the XOR below yields the plain colour. A set bit
    // keeps the destination: a black colour then leaves it as it is, and a white one inverts it.
    if (mask)
        result = icon.mask->Bit(ix, iy) ? result : 0;
    if (image)
        result = mask ? (result ^ (color & 0x00FFFFFFu)) : color;
    return result;
}

} // namespace

HICON CreateIconIndirect(PICONINFO info)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    if (info == nullptr || IconInternal::CallFailsLocked(state, "CreateIconIndirect")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const IconInternal::GdiBitmap* mask = IconInternal::FindBitmapLocked(state, info->hbmMask);
    // Null here means either that no colour bitmap was given or that the handle is unknown; the
    // check below tells the two apart by `hbmColor`.
    const IconInternal::GdiBitmap* color = IconInternal::FindBitmapLocked(state, info->hbmColor);
    // The mask is required; without a colour bitmap it holds the AND and XOR halves.
    if (mask == nullptr || (info->hbmColor != nullptr && color == nullptr)
        || (color != nullptr && (color->bitsPerPixel != 32 || color->width != mask->width || color->height != mask->height))
        || (color == nullptr && mask->height % 2 != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    IconInternal::GdiIcon icon;
    icon.isIcon = info->fIcon != FALSE;
    icon.width = mask->width;
    icon.height = color != nullptr ? mask->height : mask->height / 2;
    // An icon's hot spot is always its centre.
    icon.hotspotX = icon.isIcon ? static_cast<DWORD>(icon.width / 2) : info->xHotspot;
    icon.hotspotY = icon.isIcon ? static_cast<DWORD>(icon.height / 2) : info->yHotspot;
    // The icon gets its own bitmaps, so the caller may change or delete the ones passed in
    // afterwards.
    if (mask->bitsPerPixel == 1) {
        icon.mask = CopyGdiBitmap(*mask);
    } else {
        // A 32-bit mask counts as set wherever its pixel is not black.
        icon.mask = IconInternal::MakeGdiBitmap(mask->width, mask->height, 1, true);
        // Testing `icon.mask` in the condition skips the loop after a failed allocation, which the
        // check further down then reports.
        for (int y = 0; icon.mask != nullptr && y < mask->height; ++y) {
            for (int x = 0; x < mask->width; ++x) {
                // The leftmost pixel is the highest bit of a byte: x = 10 sets 0x20 in byte 1.
                if ((LoadIconCanvasPixel(mask->Row(y) + static_cast<std::size_t>(x) * 4) & 0x00FFFFFFu) != 0)
                    icon.mask->Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    if (color != nullptr)
        icon.color = CopyGdiBitmap(*color);
    // Checked before a handle is drawn, so a failure leaves the state's icon table unchanged.
    if (icon.mask == nullptr || (color != nullptr && icon.color == nullptr)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const std::uintptr_t handle = IconInternal::NextGdiHandleLocked(state);
    state.icons.emplace(handle, std::move(icon));
    return reinterpret_cast<HICON>(handle);
}

BOOL GetIconInfo(HICON icon, PICONINFO info)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const IconInternal::GdiIcon* found = IconInternal::FindIconLocked(state, icon);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    if (info == nullptr || IconInternal::CallFailsLocked(state, "GetIconInfo")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both copies are made before `info` or the state is touched, so running out of memory leaves
    // neither half filled.
    auto mask = CopyGdiBitmap(*found->mask);
    auto color = found->color != nullptr ? CopyGdiBitmap(*found->color) : nullptr;
    if (mask == nullptr || (found->color != nullptr && color == nullptr)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    info->fIcon = found->isIcon ? TRUE : FALSE;
    info->xHotspot = found->hotspotX;
    info->yHotspot = found->hotspotY;
    // Each call makes new bitmaps, which the caller has to delete. For a monochrome icon
    // `hbmColor` is null and the mask has both halves, the layout CreateIconIndirect takes.
    info->hbmMask = IconInternal::AddBitmapLocked(state, std::move(mask));
    info->hbmColor = color != nullptr ? IconInternal::AddBitmapLocked(state, std::move(color)) : nullptr;
    return TRUE;
}

HICON CopyIcon(HICON icon)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const IconInternal::GdiIcon* found = IconInternal::FindIconLocked(state, icon);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    // The copy shares the immutable pixels but is the caller's own to destroy.
    IconInternal::GdiIcon copy = *found;
    // Without this the copy of a system image would be passed over by DestroyIcon.
    copy.shared = false;
    const std::uintptr_t handle = IconInternal::NextGdiHandleLocked(state);
    state.icons.emplace(handle, std::move(copy));
    return reinterpret_cast<HICON>(handle);
}

BOOL DestroyIcon(HICON icon)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const IconInternal::GdiIcon* found = IconInternal::FindIconLocked(state, icon);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // The handle stays valid because `systemImages` goes on handing it out; the call still counts
    // as a success.
    if (found->shared)
        return TRUE;
    // Keeps GetCursor and SetCursor from answering a handle that no longer exists. `cursorSet` is
    // unchanged, so the current cursor becomes none, not the arrow.
    if (state.cursor == icon)
        state.cursor = nullptr;
    state.icons.erase(reinterpret_cast<std::uintptr_t>(icon));
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // Cursors live in the same table as icons, so one routine serves both.
    return DestroyIcon(cursor);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const IconInternal::GdiIcon* found = IconInternal::FindIconLocked(state, icon);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    IconInternal::PixelTarget target;
    // DI_NORMAL is DI_MASK and DI_IMAGE together; at least one of them must be given.
    if ((flags & DI_NORMAL) == 0 || IconInternal::CallFailsLocked(state, "DrawIconEx")
        || !IconInternal::ResolvePixelTargetLocked(state, dc, target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A size of zero means the system's icon size with DI_DEFAULTSIZE and the icon's own size
    // otherwise, decided separately for width and height.
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CXICON) : found->width;
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CYICON) : found->height;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Worked out once for the whole drawing, since it may scan every pixel of the icon.
    const bool alpha = found->color != nullptr && IconColorHasAlpha(*found->color);
    for (int j = 0; j < height; ++j) {
        const int targetY = y + j;
        if (targetY < 0 || targetY >= target.height)
            continue;
        // Takes the nearest source row at or above: a 32-row icon drawn 16 high reads row 10 for j
        // = 5, and drawn 64 high it reads row 2. The 64-bit product cannot overflow, and as j is
        // below `height` the row stays inside the icon.
        const int iy = static_cast<int>(static_cast<std::int64_t>(j) * found->height / height);
        std::uint8_t* row = target.Row(targetY);
        for (int i = 0; i < width; ++i) {
            const int targetX = x + i;
            if (targetX < 0 || targetX >= target.width)
                continue;
            const int ix = static_cast<int>(static_cast<std::int64_t>(i) * found->width / width);
            std::uint8_t* at = row + static_cast<std::size_t>(targetX) * 4;
            StoreIconCanvasPixel(at, DrawIconPixel(*found, alpha, ix, iy, flags, LoadIconCanvasPixel(at)));
        }
    }
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    return LoadSystemImage(instance, name, true);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    return LoadSystemImage(instance, name, false);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    // Null is a valid argument and means no cursor; other values must name an existing icon or
    // cursor.
    if (cursor != nullptr && IconInternal::FindIconLocked(state, cursor) == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    // Until a program sets one the desktop shows the arrow.
    if (state.cursor == nullptr && !state.cursorSet)
        state.cursor = SystemImageLocked(state, true, 32512);
    HCURSOR previous = state.cursor;
    state.cursor = cursor;
    // Tells "never set" from "set to none". After a first SetCursor(nullptr), which answers the
    // arrow, a second one answers null.
    state.cursorSet = true;
    return previous;
}

HCURSOR GetCursor()
{
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    if (!state.cursorSet)
        return SystemImageLocked(state, true, 32512);
    return state.cursor;
}

BOOL GetCursorInfo(PCURSORINFO info)
{
    if (info == nullptr || info->cbSize != sizeof(CURSORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT position {};
    // Asked for before the state's mutex is taken, so GetCursorPos does not run under it.
    GetCursorPos(&position);
    IconInternal::GdiState& state = IconInternal::Gdi();
    std::lock_guard lock(state.mutex);
    info->flags = state.cursorShowing ? CURSOR_SHOWING : 0;
    info->hCursor = state.cursorSet ? state.cursor : SystemImageLocked(state, true, 32512);
    info->ptScreenPos = position;
    return TRUE;
}
