#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/ScreenCopies.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

namespace TransferInternal = Win32Compat::Internal;

constexpr std::uint32_t MonoZeroPixel = 0x00000000u;
constexpr std::uint32_t MonoOnePixel = 0x00FFFFFFu;

// A readable pixel source: 32-bit rows, or a 1-bit bitmap read as black
// (0) and white (1).
struct GdiPixelSource {
    const TransferInternal::GdiBitmap* bitmap = nullptr;
    const TransferInternal::WindowSurface* surface = nullptr;
    int width = 0;
    int height = 0;

    void ReadRow(int x, int y, int count, std::uint8_t* out) const
    {
        if (surface != nullptr) {
            std::memcpy(out, surface->Data() + (static_cast<std::size_t>(y) * surface->width + x) * 4,
                static_cast<std::size_t>(count) * 4);
            return;
        }
        if (bitmap->bitsPerPixel == 32) {
            std::memcpy(out, bitmap->Row(y) + static_cast<std::size_t>(x) * 4, static_cast<std::size_t>(count) * 4);
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pixel = bitmap->Bit(x + i, y) ? MonoOnePixel : MonoZeroPixel;
            std::memcpy(out + static_cast<std::size_t>(i) * 4, &pixel, 4);
        }
    }
};

bool ResolvePixelSourceLocked(TransferInternal::GdiState& state, const TransferInternal::GdiDc& dc, GdiPixelSource& source)
{
    if (dc.kind == TransferInternal::GdiDcKind::Memory) {
        const TransferInternal::GdiBitmap* bitmap = TransferInternal::FindBitmapLocked(state, dc.selected);
        if (bitmap == nullptr)
            return false;
        source = { bitmap, nullptr, bitmap->width, bitmap->height };
        return true;
    }
    if (dc.kind == TransferInternal::GdiDcKind::Window) {
        const TransferInternal::WindowSurface* surface = TransferInternal::PresentedSurfaceLocked(state, dc.window);
        if (surface == nullptr)
            return false;
        source = { nullptr, surface, surface->width, surface->height };
        return true;
    }
    return false;
}

// No limit on a source axis (the screen reads everywhere).
constexpr std::int64_t UnboundedSource = std::int64_t { 1 } << 40;

// Clips a copy of width × height from (sourceX, sourceY) to (x, y) so that
// both rectangles lie inside their surfaces and every coordinate stays an
// int; false when nothing is left. Works in 64 bits, so no caller's extreme
// coordinates overflow.
bool ClipGdiTransfer(int& x, int& y, int& width, int& height, int& sourceX, int& sourceY, std::int64_t targetWidth,
    std::int64_t targetHeight, std::int64_t sourceWidth, std::int64_t sourceHeight)
{
    const auto clipAxis = [](int& to, int& from, int& length, std::int64_t toLimit, std::int64_t fromLimit) {
        std::int64_t start = to;
        std::int64_t origin = from;
        std::int64_t count = length;
        const std::int64_t shift = std::max<std::int64_t>({ 0, -start, -origin });
        start += shift;
        origin += shift;
        count = std::min({ count - shift, toLimit - start, fromLimit - origin,
            static_cast<std::int64_t>(std::numeric_limits<int>::max()) - origin });
        if (count <= 0)
            return false;
        to = static_cast<int>(start);
        from = static_cast<int>(origin);
        length = static_cast<int>(count);
        return true;
    };
    return clipAxis(x, sourceX, width, targetWidth, sourceWidth) && clipAxis(y, sourceY, height, targetHeight, sourceHeight);
}

bool IsScreenDc(HDC dc)
{
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const TransferInternal::GdiDc* context = TransferInternal::FindDcLocked(state, dc);
    return context != nullptr && context->kind == TransferInternal::GdiDcKind::Screen;
}

// The screen area a copy from the screen DC reads, once the destination
// clips it; false when nothing is copied.
bool ClipScreenTransfer(const TransferInternal::PixelTarget& target, int x, int y, int width, int height, int sourceX,
    int sourceY, int& toX, int& toY, RECT& area)
{
    // The screen reads everywhere, at negative coordinates too (monitors
    // left of or above the primary): only the destination clips.
    std::int64_t fromX = sourceX;
    std::int64_t fromY = sourceY;
    std::int64_t copyToX = x;
    std::int64_t copyToY = y;
    std::int64_t copyWidth = width;
    std::int64_t copyHeight = height;
    if (copyToX < 0) {
        fromX -= copyToX;
        copyWidth += copyToX;
        copyToX = 0;
    }
    if (copyToY < 0) {
        fromY -= copyToY;
        copyHeight += copyToY;
        copyToY = 0;
    }
    copyWidth = std::min<std::int64_t>(copyWidth, target.width - copyToX);
    copyHeight = std::min<std::int64_t>(copyHeight, target.height - copyToY);
    constexpr std::int64_t largest = std::numeric_limits<LONG>::max();
    if (copyWidth <= 0 || copyHeight <= 0 || fromX + copyWidth > largest || fromY + copyHeight > largest)
        return false;
    toX = static_cast<int>(copyToX);
    toY = static_cast<int>(copyToY);
    area = { static_cast<LONG>(fromX), static_cast<LONG>(fromY), static_cast<LONG>(fromX + copyWidth),
        static_cast<LONG>(fromY + copyHeight) };
    return true;
}

// With an X server connected, the screen's pixels of a copy from the screen
// DC, read before GDI's lock is taken (the bridge is never called under it).
std::optional<Win32Compat::Testing::PixelImage> ReadConnectedScreen(
    HDC destination, int x, int y, int width, int height, int sourceX, int sourceY, RECT& area)
{
    if (!TransferInternal::DesktopBridge::Connected())
        return std::nullopt;
    {
        TransferInternal::GdiState& state = TransferInternal::Gdi();
        std::lock_guard lock(state.mutex);
        TransferInternal::PixelTarget target;
        int toX = 0;
        int toY = 0;
        if (!TransferInternal::ResolvePixelTargetLocked(state, destination, target)
            || !ClipScreenTransfer(target, x, y, width, height, sourceX, sourceY, toX, toY, area))
            return std::nullopt;
    }
    return TransferInternal::DesktopBridge::ReadScreen(area);
}

// Whether a copy of `area` to (toX, toY) writes every pixel of `bitmap`.
bool CoversWholeBitmap(const TransferInternal::GdiBitmap& bitmap, int toX, int toY, const RECT& area)
{
    return toX == 0 && toY == 0 && area.right - area.left == bitmap.width && area.bottom - area.top == bitmap.height;
}

// With an X server connected, a copy from the screen DC into a 32-bit
// bitmap reads the screen straight into the bitmap's rows. The bitmap is held
// (its pixels stay where they are), not locked, while the server is read:
// the bridge is never called under GDI's lock. None when the copy takes the
// other way: another destination, the virtual desktop, or a server whose
// pixels the bridge cannot read.
std::optional<BOOL> ReadScreenIntoBitmap(
    HDC destination, int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (!TransferInternal::DesktopBridge::Connected())
        return std::nullopt;
    std::shared_ptr<TransferInternal::GdiBitmap> bitmap;
    int toX = 0;
    int toY = 0;
    RECT area {};
    {
        TransferInternal::GdiState& state = TransferInternal::Gdi();
        std::lock_guard lock(state.mutex);
        const TransferInternal::GdiDc* context = TransferInternal::FindDcLocked(state, destination);
        if (context == nullptr || context->kind != TransferInternal::GdiDcKind::Memory)
            return std::nullopt;
        const auto selected = state.bitmaps.find(reinterpret_cast<std::uintptr_t>(context->selected));
        TransferInternal::PixelTarget target;
        if (selected == state.bitmaps.end() || selected->second->bitsPerPixel != 32
            || !TransferInternal::ResolvePixelTargetLocked(state, destination, target))
            return std::nullopt;
        if (TransferInternal::CallFailsLocked(state, "BitBlt")) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!ClipScreenTransfer(target, x, y, width, height, sourceX, sourceY, toX, toY, area)) {
            // Nothing copied: a section made for this copy holds zeros after all.
            selected->second->memory.Data();
            return TRUE;
        }
        bitmap = selected->second;
    }
    const bool whole = CoversWholeBitmap(*bitmap, toX, toY, area);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap->stride);
    std::uint8_t* const first = whole ? bitmap->RowToOverwrite(toY) : bitmap->Row(toY);
    TransferInternal::DesktopBridge::ScreenRows rows { first + static_cast<std::size_t>(toX) * 4,
        bitmap->topDown ? stride : -stride, static_cast<int>(area.right - area.left),
        static_cast<int>(area.bottom - area.top) };
    if (bitmap->memory.File() >= 0) {
        rows.file = bitmap->memory.File();
        rows.fileOffset = static_cast<std::size_t>(rows.first - bitmap->memory.DataToOverwrite());
    }
    if (!TransferInternal::DesktopBridge::ReadScreenInto(area, rows))
        return std::nullopt;
    if (whole)
        bitmap->memory.MarkOverwritten();
    return TRUE;
}

void CopyScreenImage(const Win32Compat::Testing::PixelImage& image, const RECT& imageArea, const RECT& area,
    const TransferInternal::PixelTarget& target, int toX, int toY)
{
    // The destination may have changed between the read and now: only the
    // part of the read image that the copy still covers is used.
    const LONG left = std::max(area.left, imageArea.left);
    const LONG right = std::min(area.right, imageArea.right);
    const LONG top = std::max(area.top, imageArea.top);
    const LONG bottom = std::min(area.bottom, imageArea.bottom);
    if (left >= right || top >= bottom || image.width != imageArea.right - imageArea.left)
        return;
    for (LONG row = top; row < bottom; ++row) {
        std::memcpy(
            target.Row(toY + static_cast<int>(row - area.top)) + static_cast<std::size_t>(toX + (left - area.left)) * 4,
            image.bgra.data()
                + (static_cast<std::size_t>(row - imageArea.top) * static_cast<std::size_t>(image.width)
                      + static_cast<std::size_t>(left - imageArea.left))
                    * 4,
            static_cast<std::size_t>(right - left) * 4);
    }
}

// Told once GDI's lock is released: a window's pixels changed within
// `area` (window coordinates); `counted` for a present (StretchDIBits).
struct WindowPixelsNotice {
    bool counted = false;
    HWND window = nullptr;
    RECT area {};

    void NoteLocked(TransferInternal::GdiState& state, HDC dc, const TransferInternal::PixelTarget& target,
        std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
    {
        const TransferInternal::GdiDc* context = TransferInternal::FindDcLocked(state, dc);
        if (context == nullptr || context->kind != TransferInternal::GdiDcKind::Window || left >= right
            || top >= bottom)
            return;
        window = context->window;
        area = { static_cast<LONG>(left + target.offsetX), static_cast<LONG>(top + target.offsetY),
            static_cast<LONG>(right + target.offsetX), static_cast<LONG>(bottom + target.offsetY) };
    }

    ~WindowPixelsNotice()
    {
        if (counted) {
            TransferInternal::CountWindowPresent();
            TransferInternal::NoteDesktopPresented();
        }
        if (window != nullptr)
            TransferInternal::DesktopBridge::WindowPresented(window, area);
    }
};

} // namespace

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    const DWORD operation = rop & ~CAPTUREBLT;
    if (operation != SRCCOPY && operation != BLACKNESS && operation != WHITENESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool fromScreen = operation == SRCCOPY && IsScreenDc(source);
    if (fromScreen) {
        if (const std::optional<BOOL> copied
            = ReadScreenIntoBitmap(destination, x, y, width, height, sourceX, sourceY))
            return *copied;
    }
    // The window list comes before the GDI lock: the window manager is never
    // asked to enumerate while GDI's lock is held.
    RECT screenArea {};
    const std::optional<Win32Compat::Testing::PixelImage> screen = fromScreen
        ? ReadConnectedScreen(destination, x, y, width, height, sourceX, sourceY, screenArea)
        : std::nullopt;
    const std::vector<TransferInternal::ComposedWindow> windows = fromScreen && !screen
        ? TransferInternal::CollectComposedWindows()
        : std::vector<TransferInternal::ComposedWindow> {};
    WindowPixelsNotice notice;
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    TransferInternal::PixelTarget target;
    if (!TransferInternal::ResolvePixelTargetLocked(state, destination, target)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (TransferInternal::CallFailsLocked(state, "BitBlt")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (operation != SRCCOPY) {
        int ignoredX = 0;
        int ignoredY = 0;
        if (!ClipGdiTransfer(x, y, width, height, ignoredX, ignoredY, target.width, target.height, UnboundedSource,
                UnboundedSource))
            return TRUE;
        notice.NoteLocked(state, destination, target, x, y, x + width, y + height);
        const std::uint8_t fill = operation == BLACKNESS ? 0x00 : 0xFF;
        for (int row = 0; row < height; ++row)
            std::memset(target.Row(y + row) + static_cast<std::size_t>(x) * 4, fill, static_cast<std::size_t>(width) * 4);
        return TRUE;
    }
    const TransferInternal::GdiDc* sourceDc = TransferInternal::FindDcLocked(state, source);
    if (sourceDc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (sourceDc->kind == TransferInternal::GdiDcKind::Screen) {
        int toX = 0;
        int toY = 0;
        RECT area {};
        if (!ClipScreenTransfer(target, x, y, width, height, sourceX, sourceY, toX, toY, area))
            return TRUE;
        notice.NoteLocked(
            state, destination, target, toX, toY, toX + (area.right - area.left), toY + (area.bottom - area.top));
        // What the bitmap held before need not be zeroed when the copy
        // writes all of it.
        const bool imageCovers = !screen
            || (screenArea.left <= area.left && screenArea.top <= area.top && screenArea.right >= area.right
                && screenArea.bottom >= area.bottom && screen->width == screenArea.right - screenArea.left);
        if (target.bitmap != nullptr && imageCovers && CoversWholeBitmap(*target.bitmap, toX, toY, area))
            target.bitmap->memory.MarkOverwritten();
        if (screen)
            CopyScreenImage(*screen, screenArea, area, target, toX, toY);
        else
            TransferInternal::ComposeDesktopLocked(state, windows, area, target, toX, toY, true);
        return TRUE;
    }
    GdiPixelSource pixels;
    if (!ResolvePixelSourceLocked(state, *sourceDc, pixels)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!ClipGdiTransfer(x, y, width, height, sourceX, sourceY, target.width, target.height, pixels.width, pixels.height))
        return TRUE;
    notice.NoteLocked(state, destination, target, x, y, x + width, y + height);
    // Rows go through a buffer, so a copy within one bitmap reads each row before it is overwritten.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int row = 0; row < height; ++row)
        pixels.ReadRow(sourceX, sourceY + row, width, rows.data() + static_cast<std::size_t>(row) * width * 4);
    for (int row = 0; row < height; ++row) {
        std::memcpy(target.Row(y + row) + static_cast<std::size_t>(x) * 4,
            rows.data() + static_cast<std::size_t>(row) * width * 4, static_cast<std::size_t>(width) * 4);
    }
    return TRUE;
}

// The X bridge's reads and the virtual desktop's composition both make
// every pixel they write opaque.
bool Win32Compat::ScreenCopiesAreOpaque() noexcept
{
    return true;
}

int StretchDIBits(HDC dc, int destinationX, int destinationY, int destinationWidth, int destinationHeight, int sourceX,
    int sourceY, int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (bits == nullptr || !TransferInternal::IsSupportedDibInfo(info) || usage != DIB_RGB_COLORS
        || (rop & ~CAPTUREBLT) != SRCCOPY || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth == 0
        || destinationHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowPixelsNotice notice;
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    TransferInternal::PixelTarget target;
    if (!TransferInternal::ResolvePixelTargetLocked(state, dc, target)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    notice.counted = TransferInternal::FindDcLocked(state, dc)->kind == TransferInternal::GdiDcKind::Window;
    const int imageWidth = info->bmiHeader.biWidth;
    const bool topDown = info->bmiHeader.biHeight < 0;
    const int imageHeight = topDown ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const auto* image = static_cast<const std::uint8_t*>(bits);
    const auto imageRow = [&](int visualRow) {
        const int stored = topDown ? visualRow : imageHeight - 1 - visualRow;
        return image + static_cast<std::size_t>(stored) * static_cast<std::size_t>(imageWidth) * 4;
    };
    // A bottom-up DIB's source origin is its lower-left corner. All in 64
    // bits: a caller's extreme coordinates must not overflow.
    const std::int64_t sourceTop = topDown ? static_cast<std::int64_t>(sourceY)
                                           : static_cast<std::int64_t>(imageHeight) - sourceY - sourceHeight;
    const bool mirrorX = destinationWidth < 0;
    const bool mirrorY = destinationHeight < 0;
    const std::int64_t width = mirrorX ? -static_cast<std::int64_t>(destinationWidth) : destinationWidth;
    const std::int64_t height = mirrorY ? -static_cast<std::int64_t>(destinationHeight) : destinationHeight;
    // A negative extent spans from x + extent up to x, x itself excluded.
    const std::int64_t left = mirrorX ? static_cast<std::int64_t>(destinationX) + destinationWidth : destinationX;
    const std::int64_t top = mirrorY ? static_cast<std::int64_t>(destinationY) + destinationHeight : destinationY;
    const bool unscaled = width == sourceWidth && height == sourceHeight && !mirrorX && !mirrorY;
    // Only the rows and columns that land inside the target are visited.
    const std::int64_t firstRow = std::max<std::int64_t>(0, -top);
    const std::int64_t endRow = std::min<std::int64_t>(height, target.height - top);
    const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
    const std::int64_t endColumn = std::min<std::int64_t>(width, target.width - left);
    // An unscaled copy tells the desktop only of the rows it changed: what
    // the window shows already is not sent again.
    std::int64_t changedTop = unscaled ? endRow : firstRow;
    std::int64_t changedBottom = unscaled ? firstRow : endRow;
    for (std::int64_t j = firstRow; j < endRow; ++j) {
        const std::int64_t step = mirrorY ? height - 1 - j : j;
        const std::int64_t imageY = sourceTop + (2 * step + 1) * sourceHeight / (2 * height);
        if (imageY < 0 || imageY >= imageHeight)
            continue;
        const std::uint8_t* from = imageRow(static_cast<int>(imageY));
        std::uint8_t* to = target.Row(static_cast<int>(top + j));
        if (unscaled) {
            const std::int64_t begin = std::max<std::int64_t>(firstColumn, -static_cast<std::int64_t>(sourceX));
            const std::int64_t end = std::min<std::int64_t>(endColumn, static_cast<std::int64_t>(imageWidth) - sourceX);
            if (begin < end
                && TransferInternal::WriteChangedPixels(to + static_cast<std::size_t>(left + begin) * 4,
                    from + static_cast<std::size_t>(sourceX + begin) * 4, static_cast<std::size_t>(end - begin) * 4)) {
                changedTop = std::min(changedTop, j);
                changedBottom = j + 1;
            }
            continue;
        }
        for (std::int64_t i = firstColumn; i < endColumn; ++i) {
            const std::int64_t stepX = mirrorX ? width - 1 - i : i;
            const std::int64_t imageX = sourceX + (2 * stepX + 1) * sourceWidth / (2 * width);
            if (imageX < 0 || imageX >= imageWidth)
                continue;
            std::memcpy(to + static_cast<std::size_t>(left + i) * 4, from + static_cast<std::size_t>(imageX) * 4, 4);
        }
    }
    notice.NoteLocked(state, dc, target, left + firstColumn, top + changedTop, left + endColumn, top + changedBottom);
    return sourceHeight;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    const TransferInternal::GdiBitmap* source = TransferInternal::FindBitmapLocked(state, bitmap);
    if (TransferInternal::FindDcLocked(state, dc) == nullptr || source == nullptr || info == nullptr
        || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (bits == nullptr) {
        // Describes the bitmap: its size, and for a bit count of 0 its format too.
        if (header.biBitCount == 0) {
            header.biWidth = source->width;
            header.biHeight = source->height;
            header.biPlanes = 1;
            header.biBitCount = static_cast<WORD>(source->bitsPerPixel);
            header.biCompression = BI_RGB;
        }
        const std::size_t stride = ((static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
        const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(rows));
        return source->height;
    }
    if (!TransferInternal::IsSupportedDibInfo(info) || header.biWidth != source->width) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = header.biHeight < 0;
    if (start >= static_cast<UINT>(source->height))
        return 0;
    const UINT copied = std::min<UINT>(lines, static_cast<UINT>(source->height) - start);
    GdiPixelSource pixels { source, nullptr, source->width, source->height };
    auto* out = static_cast<std::uint8_t*>(bits);
    const std::size_t stride = static_cast<std::size_t>(source->width) * 4;
    for (UINT k = 0; k < copied; ++k) {
        // Scan lines of a bottom-up DIB count from its bottom row.
        const int visualRow = topDown ? static_cast<int>(start + k) : source->height - 1 - static_cast<int>(start + k);
        pixels.ReadRow(0, visualRow, source->width, out + k * stride);
    }
    return static_cast<int>(copied);
}

BOOL GdiFlush()
{
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    return TransferInternal::CallFailsLocked(state, "GdiFlush") ? FALSE : TRUE;
}
