#pragma once

#include "tovalin/rendering/Bitmap.h"
#include "tovalin/tree/PixelSize.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Tovalin {

// Limits for decoding; 0 in a limit means none. A box needs both sides above 0.
struct BitmapDecodeOptions {
    std::uint64_t maxEncodedBytes = 0;
    // For the encoded picture and every size computed from it.
    std::uint64_t maxPixels = 0;
    // The largest pixel buffer (width × 4 × height) that may be allocated.
    std::uint64_t maxDecodedBytes = 0;
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;
    bool allowUpscale = false;
};

// PNG or JPEG bytes to an upright BGRA8888 premultiplied sRGB bitmap fitted
// into the options' box. Bad or hostile input gives no bitmap; limits are
// checked before any pixel buffer is allocated.
std::optional<Bitmap> DecodeBitmap(const std::uint8_t* bytes, std::size_t byteCount, const BitmapDecodeOptions& options);

// Turns a bitmap upright from its EXIF orientation (1 to 8); origin 1
// returns the same bitmap.
std::optional<Bitmap> ApplyEncodedOrigin(Bitmap bitmap, std::int32_t origin);

PixelSize FitBitmapSize(PixelSize size, const BitmapDecodeOptions& options) noexcept;
bool IsDecodableBitmapSize(PixelSize size, const BitmapDecodeOptions& options) noexcept;

} // namespace Tovalin
