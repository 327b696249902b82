#include "tovalin/services/imaging/EncodedImageCodecs.h"

#include <png.h>

#include <cstring>

namespace Tovalin::Imaging {

namespace {

constexpr std::uint8_t PngSignature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

std::uint32_t ReadBigEndian32(const std::uint8_t* p) noexcept
{
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3];
}

// The orientation from an eXIf chunk ahead of the image data, 1 without one.
std::int32_t FindPngOrientation(const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::size_t offset = sizeof(PngSignature);
    while (count - offset >= 12) {
        const std::uint32_t length = ReadBigEndian32(bytes + offset);
        const std::uint8_t* type = bytes + offset + 4;
        if (length > count - offset - 12)
            return 1;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return 1;
        if (std::memcmp(type, "eXIf", 4) == 0)
            return ReadExifOrientation(bytes + offset + 8, length);
        offset += std::size_t { length } + 12;
    }
    return 1;
}

void Premultiply(std::uint8_t* pixels, std::size_t pixelCount) noexcept
{
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* p = pixels + i * 4;
        const unsigned alpha = p[3];
        if (alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>((p[c] * alpha + 127) / 255);
    }
}

} // namespace

bool IsPng(const std::uint8_t* bytes, std::size_t count) noexcept
{
    return count >= sizeof(PngSignature) && std::memcmp(bytes, PngSignature, sizeof(PngSignature)) == 0;
}

bool ReadPngInfo(const std::uint8_t* bytes, std::size_t count, EncodedImageInfo& info) noexcept
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, count)) {
        png_image_free(&image);
        return false;
    }
    const bool fits = image.width <= 0x7FFFFFFF && image.height <= 0x7FFFFFFF;
    info.size = PixelSize { static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height) };
    png_image_free(&image);
    info.origin = FindPngOrientation(bytes, count);
    return fits;
}

bool DecodePng(const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, count)) {
        png_image_free(&image);
        return false;
    }
    if (image.width != static_cast<png_uint_32>(size.width) || image.height != static_cast<png_uint_32>(size.height)) {
        png_image_free(&image);
        return false;
    }
    // The simplified reader converts every colour type and gamma to 8-bit sRGB.
    image.format = PNG_FORMAT_BGRA;
    const int ok = png_image_finish_read(&image, nullptr, pixels, size.width * 4, nullptr);
    const bool warned = (image.warning_or_error & PNG_IMAGE_ERROR) != 0;
    png_image_free(&image);
    if (!ok || warned)
        return false;
    Premultiply(pixels, std::size_t(size.width) * std::size_t(size.height));
    return true;
}

} // namespace Tovalin::Imaging
