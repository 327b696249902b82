/*
 * Turns BGRA bitmaps into icon and cursor handles by way of GDI. Both entry points test the pixels
 * with IsConvertible, then hand them to CreateIconHandle, which builds a colour section and a
 * mask, makes the icon from the pair and deletes both. An icon first picks a representation and
 * may resample it, while a cursor takes its bitmap as it is and adds a hot spot. No state is kept
 * between calls.
 */
#include "tovalin/win32/Win32IconConversion.h"

#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Tovalin::Platform::Win32 {
namespace {

// The colour bitmap: a top-down 32-bit DIB section with explicit B, G, R, A
// masks, so that the pixels keep their byte order and their alpha.
HBITMAP CreateColorDibSection(const Bitmap& bitmap)
{
    const PixelSize size = bitmap.GetPixelSize();
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof(BITMAPV5HEADER);
    header.bV5Width = size.width;
    // A negative height makes the section top-down, so row 0 of the bitmap is row 0 of the bits
    // and the copy below needs no flip.
    header.bV5Height = -size.height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                       nullptr, 0);
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    if (section == nullptr)
        return nullptr;
    if (bits == nullptr) {
        DeleteObject(section);
        return nullptr;
    }
    // Rows of 4-byte pixels need no padding in the section, but the source stride may be larger,
    // so rows are copied one at a time.
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 4;
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * rowBytes,
                    bitmap.GetPixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.GetStride()),
                    rowBytes);
    }
    return section;
}

// An all-zero monochrome mask: transparency comes from the alpha channel.
HBITMAP CreateEmptyMask(std::int32_t width, std::int32_t height, std::size_t rowBytes)
{
    // CreateBitmap reads rows padded to 2 bytes, so rowBytes must be at least that. It copies the
    // bits, so the vector may go afterwards.
    const std::vector<std::uint8_t> zeros(rowBytes * static_cast<std::size_t>(height), 0);
    return CreateBitmap(width, height, 1, 1, zeros.data());
}

bool IsConvertible(const Bitmap& bitmap)
{
    const PixelSize size = bitmap.GetPixelSize();
    return !bitmap.IsEmpty() && bitmap.GetPixelFormat() == Bitmap::FormatBgra8888 && size.width > 0
        && size.height > 0 && bitmap.GetStride() >= size.width * 4 && bitmap.GetPixels() != nullptr;
}

HICON CreateIconHandle(const Bitmap& bitmap, bool isIcon, DWORD hotSpotX, DWORD hotSpotY, std::size_t maskRowBytes)
{
    const PixelSize size = bitmap.GetPixelSize();
    HBITMAP color = CreateColorDibSection(bitmap);
    if (color == nullptr)
        return nullptr;
    HBITMAP mask = CreateEmptyMask(size.width, size.height, maskRowBytes);
    if (mask == nullptr) {
        DeleteObject(color);
        return nullptr;
    }
    ICONINFO info {};
    info.fIcon = isIcon ? TRUE : FALSE;
    info.xHotspot = hotSpotX;
    info.yHotspot = hotSpotY;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

// Rounded half away from zero, then clamped into 0..limit - 1 (not a number: 0).
DWORD ClampHotSpot(double value, std::int32_t limit)
{
    const double rounded = std::isnan(value) ? 0.0 : std::round(value);
    // The range is tested before the cast, which is undefined for a double that does not fit. With
    // limit 32, 31.5 rounds to 32 and gives 31, and -3 gives 0.
    if (!(rounded > 0.0))
        return 0;
    if (rounded >= static_cast<double>(limit - 1))
        return static_cast<DWORD>(limit - 1);
    return static_cast<DWORD>(rounded);
}

} // namespace

HICON CreateIconFromImage(const std::shared_ptr<DesktopIcon>& source, std::int32_t width, std::int32_t height)
{
    if (source == nullptr)
        return nullptr;
    const std::shared_ptr<Bitmap> chosen = source->SelectRepresentation(PixelSize { width, height });
    if (chosen == nullptr || chosen->IsEmpty() || chosen->GetPixelFormat() != Bitmap::FormatBgra8888)
        return nullptr;
    const Bitmap* bitmap = chosen.get();
    // Holds the resampled pixels until the icon is made, since bitmap may point into it.
    std::optional<Bitmap> resampled;
    if (width > 0 && height > 0 && chosen->GetPixelSize() != PixelSize { width, height }) {
        resampled = ResampleBitmap(*chosen, PixelSize { width, height });
        if (!resampled)
            return nullptr;
        bitmap = &*resampled;
    }
    if (!IsConvertible(*bitmap))
        return nullptr;
    // One bit per pixel, rounded up to whole 16-bit words: width 17 takes 2 words, so 4 bytes.
    const std::size_t maskRowBytes = ((static_cast<std::size_t>(bitmap->GetPixelSize().width) + 15) / 16) * 2;
    return CreateIconHandle(*bitmap, true, 0, 0, maskRowBytes);
}

HCURSOR CreateCursorFromBitmap(const Bitmap& bitmap, double hotSpotX, double hotSpotY)
{
    if (!IsConvertible(bitmap))
        return nullptr;
    const PixelSize size = bitmap.GetPixelSize();
    // Rounded up to whole 32-bit units here: width 33 takes 2 units, so 8 bytes.
    const std::size_t maskRowBytes = ((static_cast<std::size_t>(size.width) + 31) / 32) * 4;
    return CreateIconHandle(bitmap, false, ClampHotSpot(hotSpotX, size.width), ClampHotSpot(hotSpotY, size.height),
                            maskRowBytes);
}

} // namespace Tovalin::Platform::Win32
