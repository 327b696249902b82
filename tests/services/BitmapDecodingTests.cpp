#include "tovalin/services/BitmapDecoding.h"

#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Straight (not premultiplied) BGRA pixels, row by row.
Bytes EncodePng(std::int32_t width, std::int32_t height, const Bytes& bgra)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, bgra.data(), 0, nullptr));
    out.resize(size);
    return out;
}

Bytes SolidBgra(std::int32_t width, std::int32_t height, std::array<std::uint8_t, 4> pixel)
{
    Bytes out(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = pixel[i % 4];
    return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// A little-endian TIFF block holding only the orientation tag.
Bytes ExifWithOrientation(std::uint16_t origin)
{
    return { 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
        static_cast<std::uint8_t>(origin), 0, 0, 0, 0, 0, 0, 0 };
}

// Inserts an eXIf chunk right after the 33-byte signature and header chunk.
Bytes WithPngExif(Bytes png, std::uint16_t origin)
{
    const Bytes tiff = ExifWithOrientation(origin);
    Bytes chunk(4, 0);
    PutBigEndian32(chunk.data(), static_cast<std::uint32_t>(tiff.size()));
    for (char c : std::string("eXIf"))
        chunk.push_back(static_cast<std::uint8_t>(c));
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    const std::uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// Rewrites the header's size (and its checksum) without touching the data.
Bytes WithPngHeaderSize(Bytes png, std::uint32_t width, std::uint32_t height)
{
    PutBigEndian32(png.data() + 16, width);
    PutBigEndian32(png.data() + 20, height);
    PutBigEndian32(png.data() + 29, Crc32(png.data() + 12, 17));
    return png;
}

// A colour JPEG whose left half is red and right half blue, with an EXIF orientation.
Bytes EncodeJpeg(std::int32_t width, std::int32_t height, std::uint16_t origin)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes exif { 'E', 'x', 'i', 'f', 0, 0 };
    const Bytes tiff = ExifWithOrientation(origin);
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    Bytes row(std::size_t(width) * 3);
    for (std::int32_t x = 0; x < width; ++x) {
        row[std::size_t(x) * 3] = x < width / 2 ? 255 : 0;
        row[std::size_t(x) * 3 + 2] = x < width / 2 ? 0 : 255;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::optional<Bitmap> Decode(const Bytes& bytes, const BitmapDecodeOptions& options = {})
{
    return DecodeBitmap(bytes.data(), bytes.size(), options);
}

const std::uint8_t* PixelAt(const Bitmap& bitmap, std::int32_t x, std::int32_t y)
{
    return bitmap.GetPixels() + std::size_t(y) * std::size_t(bitmap.GetStride()) + std::size_t(x) * 4;
}

BitmapDecodeOptions Box(std::int32_t width, std::int32_t height, bool upscale = false)
{
    BitmapDecodeOptions options;
    options.maxWidth = width;
    options.maxHeight = height;
    options.allowUpscale = upscale;
    return options;
}

TEST(BitmapDecoding, AcceptsOnlyPngAndJpegSignatures)
{
    const std::string refused[] = { "GIF89a\x01\x00\x01\x00", "BM\x3a\x00\x00\x00", "hello, world", "\xFF\xD8",
        std::string("\x89PNG\r\n\x1a", 7) };
    for (const std::string& text : refused) {
        const Bytes bytes(text.begin(), text.end());
        EXPECT_FALSE(Decode(bytes).has_value()) << text;
    }
    EXPECT_FALSE(DecodeBitmap(nullptr, 10, {}).has_value());
    const Bytes png = EncodePng(1, 1, SolidBgra(1, 1, { 1, 2, 3, 255 }));
    EXPECT_FALSE(DecodeBitmap(png.data(), 0, {}).has_value());
}

TEST(BitmapDecoding, DecodesPremultipliedBgra)
{
    const std::optional<Bitmap> bitmap = Decode(EncodePng(3, 2, SolidBgra(3, 2, { 0, 64, 255, 128 })));
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->GetPixelSize(), (PixelSize { 3, 2 }));
    EXPECT_EQ(bitmap->GetStride(), 12);
    const std::uint8_t* p = PixelAt(*bitmap, 2, 1);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[1], 32, 1);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_EQ(p[3], 128);
}

TEST(BitmapDecoding, EnforcesLimitsBeforeDecoding)
{
    const Bytes png = EncodePng(100, 50, SolidBgra(100, 50, { 10, 20, 30, 255 }));
    BitmapDecodeOptions options;
    options.maxEncodedBytes = png.size() - 1;
    EXPECT_FALSE(Decode(png, options).has_value());
    options.maxEncodedBytes = png.size();
    EXPECT_TRUE(Decode(png, options).has_value());

    options = {};
    options.maxDecodedBytes = 100 * 50 * 4 - 1;
    EXPECT_FALSE(Decode(png, options).has_value());
    options.maxDecodedBytes = 100 * 50 * 4;
    EXPECT_TRUE(Decode(png, options).has_value());

    options = {};
    options.maxPixels = 4999;
    EXPECT_FALSE(Decode(png, options).has_value());
    // Upscaling past the pixel limit is refused too.
    options = Box(1000, 1000, true);
    options.maxPixels = 100000;
    EXPECT_FALSE(Decode(png, options).has_value());

    // A header claiming 10000 × 10000 is refused on its size alone.
    options = {};
    options.maxPixels = 64ull * 1024 * 1024;
    EXPECT_FALSE(Decode(WithPngHeaderSize(png, 10000, 10000), options).has_value());
}

TEST(BitmapDecoding, FitsIntoTheBox)
{
    const Bytes png = EncodePng(100, 50, SolidBgra(100, 50, { 10, 20, 30, 255 }));
    struct Case {
        const char* name;
        BitmapDecodeOptions options;
        PixelSize size;
    };
    const Case cases[] = {
        { "shrinks", Box(40, 40), { 40, 20 } },
        { "no upscale", Box(400, 400), { 100, 50 } },
        { "upscale", Box(400, 400, true), { 400, 200 } },
        { "box needs both sides", Box(40, 0), { 100, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bitmap> bitmap = Decode(png, c.options);
        ASSERT_TRUE(bitmap.has_value());
        EXPECT_EQ(bitmap->GetPixelSize(), c.size);
    }
    const std::optional<Bitmap> line = Decode(EncodePng(1000, 1, SolidBgra(1000, 1, { 0, 0, 0, 255 })), Box(10, 10));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->GetPixelSize(), (PixelSize { 10, 1 }));
    const std::optional<Bitmap> dot = Decode(EncodePng(1, 1, SolidBgra(1, 1, { 0, 0, 0, 255 })), Box(1, 1));
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(dot->GetPixelSize(), (PixelSize { 1, 1 }));
}

TEST(BitmapDecoding, SizeRules)
{
    EXPECT_EQ(FitBitmapSize({ 0, 50 }, Box(10, 10)), (PixelSize { 0, 50 }));
    EXPECT_EQ(FitBitmapSize({ 30, 10 }, Box(10, 10)), (PixelSize { 10, 3 }));
    EXPECT_EQ(FitBitmapSize({ 10, 10 }, Box(10, 10, true)), (PixelSize { 10, 10 }));
    BitmapDecodeOptions limited;
    limited.maxPixels = 100;
    EXPECT_TRUE(IsDecodableBitmapSize({ 10, 10 }, limited));
    EXPECT_FALSE(IsDecodableBitmapSize({ 11, 10 }, limited));
    EXPECT_FALSE(IsDecodableBitmapSize({ 536870912, 1 }, {}));
    EXPECT_TRUE(IsDecodableBitmapSize({ 536870911, 1 }, {}));
    EXPECT_FALSE(IsDecodableBitmapSize({ 1, 0 }, {}));
}

TEST(BitmapDecoding, TruncatedDataGivesNoBitmap)
{
    const Bytes png = EncodePng(64, 64, SolidBgra(64, 64, { 1, 2, 3, 255 }));
    const Bytes jpeg = EncodeJpeg(64, 64, 1);
    for (const Bytes* full : { &png, &jpeg }) {
        for (std::size_t keep : { full->size() / 2, full->size() - 20, std::size_t { 40 }, std::size_t { 4 } }) {
            const Bytes cut(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_FALSE(Decode(cut).has_value()) << keep;
        }
    }
    Bytes corrupt = png;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    EXPECT_FALSE(Decode(corrupt).has_value());
}

TEST(BitmapDecoding, JpegIsReducedByTheCodecThenTurnedUprightToTheExactFit)
{
    const std::optional<Bitmap> bitmap = Decode(EncodeJpeg(800, 600, 6), Box(60, 60));
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->GetPixelSize(), (PixelSize { 45, 60 }));
    // Origin 6: the stored left (red) half ends up on top.
    EXPECT_GT(PixelAt(*bitmap, 22, 5)[2], 200);
    EXPECT_LT(PixelAt(*bitmap, 22, 5)[0], 60);
    EXPECT_GT(PixelAt(*bitmap, 22, 55)[0], 200);
    EXPECT_EQ(PixelAt(*bitmap, 22, 55)[3], 255);

    const std::optional<Bitmap> plain = Decode(EncodeJpeg(40, 20, 1));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->GetPixelSize(), (PixelSize { 40, 20 }));
}

TEST(BitmapDecoding, PngExifOrientationTurnsThePicture)
{
    Bytes bgra = SolidBgra(4, 2, { 0, 0, 0, 255 });
    bgra[2] = 255; // stored (0, 0) is red
    const std::optional<Bitmap> bitmap = Decode(WithPngExif(EncodePng(4, 2, bgra), 6));
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->GetPixelSize(), (PixelSize { 2, 4 }));
    EXPECT_EQ(PixelAt(*bitmap, 1, 0)[2], 255);
}

TEST(BitmapDecoding, EncodedOriginMovesTheStoredCorner)
{
    // Stored 3 × 2; pixel (0, 0) is marked 1 and (1, 0) marked 2.
    struct Case {
        std::int32_t origin;
        PixelSize size;
        std::array<std::int32_t, 2> first;
        std::array<std::int32_t, 2> second;
    };
    const Case cases[] = {
        { 1, { 3, 2 }, { 0, 0 }, { 1, 0 } },
        { 2, { 3, 2 }, { 2, 0 }, { 1, 0 } },
        { 3, { 3, 2 }, { 2, 1 }, { 1, 1 } },
        { 4, { 3, 2 }, { 0, 1 }, { 1, 1 } },
        { 5, { 2, 3 }, { 0, 0 }, { 0, 1 } },
        { 6, { 2, 3 }, { 1, 0 }, { 1, 1 } },
        { 7, { 2, 3 }, { 1, 2 }, { 1, 1 } },
        { 8, { 2, 3 }, { 0, 2 }, { 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        Bytes pixels(3 * 2 * 4, 0);
        pixels[0] = 1;
        pixels[4] = 2;
        Bitmap stored(PixelSize { 3, 2 }, Bitmap::FormatBgra8888, std::move(pixels), 12);
        const std::optional<Bitmap> turned = ApplyEncodedOrigin(std::move(stored), c.origin);
        ASSERT_TRUE(turned.has_value());
        EXPECT_EQ(turned->GetPixelSize(), c.size);
        EXPECT_EQ(PixelAt(*turned, c.first[0], c.first[1])[0], 1);
        EXPECT_EQ(PixelAt(*turned, c.second[0], c.second[1])[0], 2);
    }
    Bitmap stored(PixelSize { 1, 1 }, Bitmap::FormatBgra8888, Bytes(4, 0), 4);
    EXPECT_FALSE(ApplyEncodedOrigin(std::move(stored), 9).has_value());
}

} // namespace
} // namespace Tovalin
