#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

namespace TransferInternal = Win32Compat::Internal;

constexpr std::uint32_t MonoZeroPixel = 0x00000000u;
constexpr std::uint32_t MonoOnePixel = 0x00FFFFFFu;

// A readable pixel source: 32-bit rows, or a 1-bit bitmap read as black
// (0) and white (1).
struct PixelSource {
    const TransferInternal::GdiBitmap* bitmap = nullptr;
    const TransferInternal::WindowSurface* surface = nullptr;
    int width = 0;
    int height = 0;

    void ReadRow(int x, int y, int count, std::uint8_t* out) const
    {
        if (surface != nullptr) {
            std::memcpy(out, surface->bgra.data() + (static_cast<std::size_t>(y) * surface->width + x) * 4,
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

bool ResolvePixelSourceLocked(TransferInternal::GdiState& state, const TransferInternal::GdiDc& dc, PixelSource& source)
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

// Clips a copy of width × height from (sourceX, sourceY) to (x, y) so that
// both rectangles lie inside their surfaces; false when nothing is left.
bool ClipTransfer(int& x, int& y, int& width, int& height, int& sourceX, int& sourceY, int targetWidth,
    int targetHeight, int sourceWidth, int sourceHeight)
{
    const auto clipAxis = [](int& to, int& from, int& length, int toLimit, int fromLimit) {
        const int shift = std::max({ 0, -to, -from });
        to += shift;
        from += shift;
        length -= shift;
        length = std::min({ length, toLimit - to, fromLimit - from });
        return length > 0;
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

} // namespace

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    const DWORD operation = rop & ~CAPTUREBLT;
    if (operation != SRCCOPY && operation != BLACKNESS && operation != WHITENESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool fromScreen = operation == SRCCOPY && IsScreenDc(source);
    // The window list comes before the GDI lock: the window manager is never
    // asked to enumerate while GDI's lock is held.
    const std::vector<TransferInternal::ComposedWindow> windows
        = fromScreen ? TransferInternal::CollectComposedWindows() : std::vector<TransferInternal::ComposedWindow> {};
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
        if (!ClipTransfer(x, y, width, height, ignoredX, ignoredY, target.width, target.height, width + 1, height + 1))
            return TRUE;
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
        // The screen reads everywhere: the desktop background lies beyond every window.
        int toX = x;
        int toY = y;
        int fromX = sourceX;
        int fromY = sourceY;
        if (!ClipTransfer(toX, toY, width, height, fromX, fromY, target.width, target.height, fromX + width + 1,
                fromY + height + 1))
            return TRUE;
        const RECT area { fromX, fromY, fromX + width, fromY + height };
        TransferInternal::ComposeDesktopLocked(state, windows, area, target, toX, toY);
        return TRUE;
    }
    PixelSource pixels;
    if (!ResolvePixelSourceLocked(state, *sourceDc, pixels)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!ClipTransfer(x, y, width, height, sourceX, sourceY, target.width, target.height, pixels.width, pixels.height))
        return TRUE;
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

int StretchDIBits(HDC dc, int destinationX, int destinationY, int destinationWidth, int destinationHeight, int sourceX,
    int sourceY, int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (bits == nullptr || !TransferInternal::IsSupportedDibInfo(info) || usage != DIB_RGB_COLORS
        || (rop & ~CAPTUREBLT) != SRCCOPY || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth == 0
        || destinationHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TransferInternal::GdiState& state = TransferInternal::Gdi();
    std::lock_guard lock(state.mutex);
    TransferInternal::PixelTarget target;
    if (!TransferInternal::ResolvePixelTargetLocked(state, dc, target)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int imageWidth = info->bmiHeader.biWidth;
    const bool topDown = info->bmiHeader.biHeight < 0;
    const int imageHeight = topDown ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const auto* image = static_cast<const std::uint8_t*>(bits);
    const auto imageRow = [&](int visualRow) {
        const int stored = topDown ? visualRow : imageHeight - 1 - visualRow;
        return image + static_cast<std::size_t>(stored) * static_cast<std::size_t>(imageWidth) * 4;
    };
    // A bottom-up DIB's source origin is its lower-left corner.
    const int sourceTop = topDown ? sourceY : imageHeight - sourceY - sourceHeight;
    const bool mirrorX = destinationWidth < 0;
    const bool mirrorY = destinationHeight < 0;
    const int width = mirrorX ? -destinationWidth : destinationWidth;
    const int height = mirrorY ? -destinationHeight : destinationHeight;
    const int left = mirrorX ? destinationX + destinationWidth + 1 : destinationX;
    const int top = mirrorY ? destinationY + destinationHeight + 1 : destinationY;
    const bool unscaled = width == sourceWidth && height == sourceHeight && !mirrorX && !mirrorY;
    for (int j = 0; j < height; ++j) {
        const int targetY = top + j;
        if (targetY < 0 || targetY >= target.height)
            continue;
        const int step = mirrorY ? height - 1 - j : j;
        const int imageY = sourceTop
            + static_cast<int>((2 * static_cast<std::int64_t>(step) + 1) * sourceHeight / (2 * static_cast<std::int64_t>(height)));
        if (imageY < 0 || imageY >= imageHeight)
            continue;
        const std::uint8_t* from = imageRow(imageY);
        std::uint8_t* to = target.Row(targetY);
        if (unscaled) {
            int toX = left;
            int fromX = sourceX;
            int count = width;
            int ignoredY = 0;
            int ignoredSourceY = 0;
            int one = 1;
            if (ClipTransfer(toX, ignoredY, count, one, fromX, ignoredSourceY, target.width, 1, imageWidth, 1))
                std::memcpy(to + static_cast<std::size_t>(toX) * 4, from + static_cast<std::size_t>(fromX) * 4,
                    static_cast<std::size_t>(count) * 4);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const int targetX = left + i;
            if (targetX < 0 || targetX >= target.width)
                continue;
            const int stepX = mirrorX ? width - 1 - i : i;
            const int imageX = sourceX
                + static_cast<int>((2 * static_cast<std::int64_t>(stepX) + 1) * sourceWidth / (2 * static_cast<std::int64_t>(width)));
            if (imageX < 0 || imageX >= imageWidth)
                continue;
            std::memcpy(to + static_cast<std::size_t>(targetX) * 4, from + static_cast<std::size_t>(imageX) * 4, 4);
        }
    }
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
    PixelSource pixels { source, nullptr, source->width, source->height };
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
