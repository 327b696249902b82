/*
 * Recognises PNG data, reports its size and orientation, and decodes it to premultiplied 8-bit
 * BGRA. libpng's simplified reader is the usual route; 16-bit interlaced pictures are detected
 * from the header bytes and go through the classic read interface, with the memory buffer fed in
 * by a callback. Both routes yield straight alpha, and DecodePng multiplies it in at the end. The
 * size passed to DecodePng has to equal the file's own, because nothing is scaled here.
 */
#include "tovalin/services/imaging/EncodedImageCodecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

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
    // Needs at least the eight signature bytes in the buffer. A chunk is a four-byte length, a
    // four-byte type, the data and a four-byte checksum, so 12 bytes besides the data: a first
    // chunk at 8 with 13 data bytes puts the next at 33. The length test keeps offset at or below
    // count, so the subtraction cannot wrap.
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

// Opaque pixels would come out unchanged and are skipped. Otherwise each colour is scaled with
// rounding: 200 at alpha 128 becomes (25600 + 127) / 255 = 100, and alpha itself stays.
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

// Byte 24 of the file is the header's bit depth, byte 28 its interlace method.
bool IsDeepInterlaced(const std::uint8_t* bytes, std::size_t count) noexcept
{
    return count > 28 && std::memcmp(bytes + 12, "IHDR", 4) == 0 && bytes[24] == 16 && bytes[28] == 1;
}

// Cursor over the caller's buffer; offset never passes count, which keeps the subtraction in
// ReadPngBytes from wrapping.
struct PngMemoryReader {
    const std::uint8_t* bytes;
    std::size_t count;
    std::size_t offset;
};

void ReadPngBytes(png_structp png, png_bytep data, std::size_t length)
{
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->count - reader->offset)
        png_error(png, "PNG data ends early");
    std::memcpy(data, reader->bytes + reader->offset, length);
    reader->offset += length;
}

// libpng requires that an error callback not return. The jump lands in ReadDeepInterlacedRows, so
// the reading calls belong behind its setjmp.
[[noreturn]] void FailPngRead(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp)
{
}

// libpng leaves through longjmp on any error, so only trivially destructible
// objects may live in this frame.
bool ReadDeepInterlacedRows(png_structp png, png_infop info, PixelSize size, png_bytepp rows) noexcept
{
    // Cleanup is left to the caller, so a jump, an early return and success all release the libpng
    // structs in one place.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(size.width)
        || png_get_image_height(png, info) != static_cast<png_uint_32>(size.height))
        return false;
    // The simplified reader's conversions: transparency to alpha, 16 bits
    // scaled to 8, grey to colour, gamma to sRGB (untagged data counts as
    // sRGB already), straight alpha, BGRA order.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(png);
    // Adds an opaque fourth byte only where there is no alpha, so that every pixel is four bytes
    // wide.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(size.width) * 4)
        return false;
    // png_read_image runs all the interlace passes over the same rows, which is why it needs every
    // row pointer at once. png_read_end then reads on to the end chunk, so data that breaks off
    // after the pixels also fails.
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// libpng's simplified reader scrambles interlaced 16-bit pictures; these go
// through the classic interface instead.
bool DecodeDeepInterlacedPng(const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept
{
    // The array belongs to this frame and not to the one with setjmp, so a jump does not skip its
    // destructor. A failed allocation gives null rather than an exception, which could not leave a
    // noexcept function.
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[std::size_t(size.height)]);
    if (!rows)
        return false;
    for (std::int32_t y = 0; y < size.height; ++y)
        rows[std::size_t(y)] = pixels + std::size_t(y) * std::size_t(size.width) * 4;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &FailPngRead, &IgnorePngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngMemoryReader reader { bytes, count, 0 };
    png_set_read_fn(png, &reader, &ReadPngBytes);
    const bool ok = ReadDeepInterlacedRows(png, info, size, rows.get());
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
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
    // A successful begin_read has accepted the signature, so the eight bytes FindPngOrientation
    // starts behind are there.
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
    if (IsDeepInterlaced(bytes, count)) {
        png_image_free(&image);
        if (!DecodeDeepInterlacedPng(bytes, count, size, pixels))
            return false;
        Premultiply(pixels, std::size_t(size.width) * std::size_t(size.height));
        return true;
    }
    // The simplified reader converts every colour type and gamma to 8-bit
    // sRGB; untagged 16-bit data is sRGB too, not the linear light it assumes.
    image.format = PNG_FORMAT_BGRA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const int ok = png_image_finish_read(&image, nullptr, pixels, size.width * 4, nullptr);
    // Only the error bit counts, so a picture read with a mere warning is still accepted.
    const bool warned = (image.warning_or_error & PNG_IMAGE_ERROR) != 0;
    png_image_free(&image);
    if (!ok || warned)
        return false;
    Premultiply(pixels, std::size_t(size.width) * std::size_t(size.height));
    return true;
}

} // namespace Tovalin::Imaging
