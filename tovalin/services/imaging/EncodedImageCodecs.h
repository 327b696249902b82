#pragma once

#include "tovalin/tree/PixelSize.h"

#include <cstddef>
#include <cstdint>

// The PNG and JPEG readers behind bitmap decoding. None of them throws for
// bad data; each reports failure by its result.
namespace Tovalin::Imaging {

struct EncodedImageInfo {
    PixelSize size;
    // EXIF orientation, 1 when the picture carries none.
    std::int32_t origin = 1;
};

bool IsPng(const std::uint8_t* bytes, std::size_t count) noexcept;
bool IsJpeg(const std::uint8_t* bytes, std::size_t count) noexcept;

bool ReadPngInfo(const std::uint8_t* bytes, std::size_t count, EncodedImageInfo& info) noexcept;
// Decodes the whole picture at its own size into premultiplied BGRA rows of width × 4.
bool DecodePng(const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept;

bool ReadJpegInfo(const std::uint8_t* bytes, std::size_t count, EncodedImageInfo& info) noexcept;
// The decoder's nearest reduced size (eighths) for a scale factor; the full size when it has none.
PixelSize ScaledJpegSize(const std::uint8_t* bytes, std::size_t count, float scale) noexcept;
// Decodes at a size ScaledJpegSize gave (or the full size); fails on incomplete data.
bool DecodeJpeg(const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept;

// The orientation in a TIFF-structured EXIF block (from "II*\0" or "MM\0*"); 1 when absent or invalid.
std::int32_t ReadExifOrientation(const std::uint8_t* tiff, std::size_t count) noexcept;

} // namespace Tovalin::Imaging
