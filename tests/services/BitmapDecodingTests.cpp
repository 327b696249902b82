/*
 * Checks that DecodeBitmap turns PNG and JPEG bytes into upright, premultiplied BGRA bitmaps and
 * returns no bitmap for input that is foreign, cut short, corrupt or over a limit. The pictures
 * are made in memory: EncodePng and EncodeJpeg cover plain cases, WithPngExif and
 * WithPngHeaderSize patch finished PNG bytes, and EncodeSamplePng drives libpng's full writer for
 * 16-bit, interlaced and palette layouts. Tests pass the bytes through Decode and read the result
 * with PixelAt. SampleValue feeds both EncodeSamplePng and ExpectedSamplePixel, so those two must
 * change together.
 */
#include "tovalin/services/BitmapDecoding.h"

#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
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
    // With a null buffer libpng only reports the size needed, so the first call measures and the
    // second writes. A row stride of 0 means tightly packed rows.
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

// Bitwise CRC-32 as PNG chunks use it. In the inner loop, 0u - (crc & 1u) is all ones when the low
// bit is set and 0 otherwise, so the polynomial is applied without a branch.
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
    // A chunk is length, type, data and checksum. The length counts the data alone, 26 here, and
    // the checksum covers type and data, so it skips the four length bytes.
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
    // Width sits at byte 16, after 8 signature, 4 length and 4 type bytes. The checksum at 29
    // covers the type and 13 header bytes, 17 in all, and must be redone last or the file would be
    // refused for it and not for its size.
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
    // Given a null buffer, jpeg_mem_dest allocates the output with malloc and may replace it while
    // growing. buffer and size are final only after jpeg_finish_compress, and the caller has to
    // free the buffer.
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
    // A marker can be written only after jpeg_start_compress and before the first scanline.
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

// Steps by the bitmap's stride and does no range check, so x and y must lie inside the picture.
// Offsets 0 to 3 are blue, green, red and alpha.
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
    // The last entry has an explicit length and holds seven of the eight PNG signature bytes, so a
    // partial signature must be refused too.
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
    // Alpha 128 scales the colours: 64 × 128 / 255 is about 32 and 255 × 128 / 255 is 128. The
    // tolerance of 1 admits either way of rounding; alpha itself must be exact.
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
    // Limits are inclusive: a file of exactly maxEncodedBytes passes. Likewise the 100 × 50 × 4 =
    // 20000 decoded bytes pass a limit of 20000 but not 19999.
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
    // The source has 5000 pixels, but the box stretches it to 1000 × 500 = 500000, so the limit
    // has to be applied to the fitted size as well.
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
    // The smaller of the two side ratios decides: 100 × 50 in 40 × 40 scales by 0.4 to 40 × 20,
    // and in 400 × 400 by 4, but only when upscaling is allowed. A box with a zero side counts as
    // no box.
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
    // Scaling 1000 × 1 by 0.01 would leave a height of 0.01, so the short side has to be held at
    // 1.
    const std::optional<Bitmap> line = Decode(EncodePng(1000, 1, SolidBgra(1000, 1, { 0, 0, 0, 255 })), Box(10, 10));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->GetPixelSize(), (PixelSize { 10, 1 }));
    const std::optional<Bitmap> dot = Decode(EncodePng(1, 1, SolidBgra(1, 1, { 0, 0, 0, 255 })), Box(1, 1));
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(dot->GetPixelSize(), (PixelSize { 1, 1 }));
}

TEST(BitmapDecoding, SizeRules)
{
    // A size with a zero side has no ratio to scale by and comes back unchanged. In the next case
    // 10 / 3 = 3.33 becomes 3.
    EXPECT_EQ(FitBitmapSize({ 0, 50 }, Box(10, 10)), (PixelSize { 0, 50 }));
    EXPECT_EQ(FitBitmapSize({ 30, 10 }, Box(10, 10)), (PixelSize { 10, 3 }));
    EXPECT_EQ(FitBitmapSize({ 10, 10 }, Box(10, 10, true)), (PixelSize { 10, 10 }));
    BitmapDecodeOptions limited;
    limited.maxPixels = 100;
    EXPECT_TRUE(IsDecodableBitmapSize({ 10, 10 }, limited));
    EXPECT_FALSE(IsDecodableBitmapSize({ 11, 10 }, limited));
    // At four bytes a pixel, 536870912 pixels need a row of 2147483648 bytes, one more than a
    // signed 32-bit stride can hold; 536870911 pixels need 2147483644 and still fit.
    EXPECT_FALSE(IsDecodableBitmapSize({ 536870912, 1 }, {}));
    EXPECT_TRUE(IsDecodableBitmapSize({ 536870911, 1 }, {}));
    EXPECT_FALSE(IsDecodableBitmapSize({ 1, 0 }, {}));
}

TEST(BitmapDecoding, TruncatedDataGivesNoBitmap)
{
    const Bytes png = EncodePng(64, 64, SolidBgra(64, 64, { 1, 2, 3, 255 }));
    const Bytes jpeg = EncodeJpeg(64, 64, 1);
    // Dropping 20 bytes takes the PNG's 12-byte end chunk and 8 bytes before it. For JPEG,
    // libjpeg's stock memory source meets an early end with a warning and a made-up end marker,
    // not an error, so a decoder built on it must treat that warning as failure.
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

// A picture written by libpng's own writer, with what the simplified writer
// cannot make: 16-bit samples, Adam7 interlacing and each colour type.
struct PngLayout {
    int colorType;
    int bitDepth;
    bool interlaced;
    bool srgbChunk;
    // Marks the samples as linear light through a gAMA chunk. The default lets four-value
    // initialisers leave it out.
    bool linearGamma = false;
};

// Neither side is a multiple of 8, the Adam7 tile size, so interlaced pictures end in partial
// tiles, yet both are large enough for all seven passes to contain pixels.
constexpr std::int32_t SampleWidth = 13;
constexpr std::int32_t SampleHeight = 11;

// The 8-bit value of channel c (grey or R, G, B, then alpha) at (x, y); alpha
// spans 0 to 255 across the picture.
std::uint8_t SampleValue(std::int32_t x, std::int32_t y, int c)
{
    // Columns 0 and 1 pin alpha to its two extremes on each row; elsewhere the formula applies, so
    // (5, 5) gives 95 + 35 = 130.
    if (c == 3)
        return static_cast<std::uint8_t>(x == 0 ? 0 : (x == 1 ? 255 : (x * 19 + y * 7) & 0xFF));
    // The sum wraps at 256: channel 0 at (5, 5) is 185 + 455 = 640, stored as 128. The step of 53
    // between channels makes swapped ones show up.
    return static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53) & 0xFF);
}

struct PngWriteTarget {
    Bytes bytes;
};

// libpng delivers the file in pieces, appended in call order. The target is the pointer given to
// png_set_write_fn and must outlive the write.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    target->bytes.insert(target->bytes.end(), data, data + count);
}

// Given a null callback, libpng would fall back to its stdio flush and treat the target as a FILE,
// so an empty function is passed instead.
void FlushNothing(png_structp)
{
}

// Only trivially destructible objects live here, since libpng's errors leave
// through longjmp.
bool WritePngRows(const PngLayout& layout, png_bytepp rows, PngWriteTarget& target)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 here and a nonzero value when a later libpng call fails and jumps back, so
    // it has to precede those calls. png and info do not change afterwards, which keeps them valid
    // for the cleanup. After a failure target may hold part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, &AppendPngBytes, &FlushNothing);
    png_set_IHDR(png, info, SampleWidth, SampleHeight, layout.bitDepth, layout.colorType,
        layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        // Entry 100 becomes (100, 155, 50). ExpectedSamplePixel repeats this formula.
        for (int i = 0; i < 256; ++i)
            palette[i] = png_color { static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                static_cast<png_byte>(i / 2) };
        png_set_PLTE(png, info, palette, 256);
    }
    if (layout.srgbChunk)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (layout.linearGamma)
        png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    png_write_info(png, info);
    // png_write_image runs the Adam7 passes itself, so the same complete rows serve both interlace
    // modes. rows must hold SampleHeight pointers.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

int ChannelCount(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1;
    }
}

Bytes EncodeSamplePng(const PngLayout& layout)
{
    const int channels = ChannelCount(layout.colorType);
    const std::size_t sampleBytes = layout.bitDepth == 16 ? 2 : 1;
    const std::size_t rowBytes = std::size_t(SampleWidth) * std::size_t(channels) * sampleBytes;
    // rows keeps pointers into samples, so the vector gets its full size up front and must not
    // grow later.
    Bytes samples(rowBytes * SampleHeight);
    std::vector<png_bytep> rows;
    for (std::int32_t y = 0; y < SampleHeight; ++y) {
        std::uint8_t* row = samples.data() + std::size_t(y) * rowBytes;
        rows.push_back(row);
        for (std::int32_t x = 0; x < SampleWidth; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Alpha is channel 1 in grey-alpha and 3 in RGBA. Mapping both to 3 gives them the
                // same alpha pattern, the one ExpectedSamplePixel reads.
                const bool alpha = (layout.colorType & PNG_COLOR_MASK_ALPHA) != 0 && c == channels - 1;
                const std::uint8_t value = SampleValue(x, y, alpha ? 3 : c);
                // For 16-bit RGBA, channel 1 of pixel 2 starts at (2 × 4 + 1) × 2 = 18. Both bytes
                // get the same value, so their order does not matter.
                std::uint8_t* at = row + (std::size_t(x) * std::size_t(channels) + std::size_t(c)) * sampleBytes;
                // v × 257 in 16 bits is exactly v in 8 bits.
                for (std::size_t b = 0; b < sampleBytes; ++b)
                    at[b] = value;
            }
        }
    }
    PngWriteTarget target;
    EXPECT_TRUE(WritePngRows(layout, rows.data(), target));
    return target.bytes;
}

// Premultiplied BGRA of the 8-bit samples, as any layout of them must decode.
std::array<std::uint8_t, 4> ExpectedSamplePixel(int colorType, std::int32_t x, std::int32_t y)
{
    std::array<unsigned, 3> rgb;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        const unsigned index = SampleValue(x, y, 0);
        rgb = { index, 255 - index, index / 2 };
    } else if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
        rgb = { SampleValue(x, y, 0), SampleValue(x, y, 1), SampleValue(x, y, 2) };
    } else {
        rgb = { SampleValue(x, y, 0), SampleValue(x, y, 0), SampleValue(x, y, 0) };
    }
    const unsigned alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ? SampleValue(x, y, 3) : 255;
    // Adding 127 rounds to nearest: 128 at alpha 130 gives (16640 + 127) / 255 = 65.
    auto premultiplied = [alpha](unsigned v) { return static_cast<std::uint8_t>((v * alpha + 127) / 255); };
    return { premultiplied(rgb[2]), premultiplied(rgb[1]), premultiplied(rgb[0]), static_cast<std::uint8_t>(alpha) };
}

TEST(BitmapDecoding, EveryDepthAndInterlacingDecodesToTheSameSrgbPixels)
{
    struct Case {
        const char* name;
        PngLayout layout;
    };
    // Untagged 16-bit rows expect the same values as the 8-bit ones, so the decoder has to take
    // such samples as sRGB and not as linear light.
    const Case cases[] = {
        { "grey 8", { PNG_COLOR_TYPE_GRAY, 8, false, false } },
        { "grey 8 interlaced", { PNG_COLOR_TYPE_GRAY, 8, true, false } },
        { "grey 16", { PNG_COLOR_TYPE_GRAY, 16, false, false } },
        { "grey 16 interlaced", { PNG_COLOR_TYPE_GRAY, 16, true, false } },
        { "grey-alpha 8", { PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false } },
        { "grey-alpha 8 interlaced", { PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false } },
        { "grey-alpha 16", { PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false } },
        { "grey-alpha 16 interlaced", { PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false } },
        { "RGB 8", { PNG_COLOR_TYPE_RGB, 8, false, false } },
        { "RGB 8 interlaced", { PNG_COLOR_TYPE_RGB, 8, true, false } },
        { "RGB 16", { PNG_COLOR_TYPE_RGB, 16, false, false } },
        { "RGB 16 interlaced", { PNG_COLOR_TYPE_RGB, 16, true, false } },
        { "RGBA 8", { PNG_COLOR_TYPE_RGBA, 8, false, false } },
        { "RGBA 8 interlaced", { PNG_COLOR_TYPE_RGBA, 8, true, false } },
        { "RGBA 16", { PNG_COLOR_TYPE_RGBA, 16, false, false } },
        { "RGBA 16 interlaced", { PNG_COLOR_TYPE_RGBA, 16, true, false } },
        { "palette 8", { PNG_COLOR_TYPE_PALETTE, 8, false, false } },
        { "palette 8 interlaced", { PNG_COLOR_TYPE_PALETTE, 8, true, false } },
        { "RGBA 16 tagged sRGB", { PNG_COLOR_TYPE_RGBA, 16, false, true } },
        { "RGBA 16 interlaced tagged sRGB", { PNG_COLOR_TYPE_RGBA, 16, true, true } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::optional<Bitmap> bitmap = Decode(EncodeSamplePng(row.layout));
        ASSERT_TRUE(bitmap.has_value());
        ASSERT_EQ(bitmap->GetPixelSize(), (PixelSize { SampleWidth, SampleHeight }));
        int wrong = 0;
        for (std::int32_t y = 0; y < SampleHeight; ++y) {
            for (std::int32_t x = 0; x < SampleWidth; ++x) {
                const std::array<std::uint8_t, 4> expected = ExpectedSamplePixel(row.layout.colorType, x, y);
                const std::uint8_t* actual = PixelAt(*bitmap, x, y);
                for (int c = 0; c < 4; ++c) {
                    // A difference of 1 is rounding. wrong++ is reached only for larger ones, so
                    // it counts each of them while just the first four are printed.
                    if (std::abs(int(actual[c]) - int(expected[c])) > 1 && wrong++ < 4)
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << int(actual[c])
                                      << " instead of " << int(expected[c]);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BitmapDecoding, InterlacedDeepPngFollowsItsGammaLikeAPlainOne)
{
    for (const int colorType : { PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGBA }) {
        SCOPED_TRACE(colorType);
        const std::optional<Bitmap> plain = Decode(EncodeSamplePng({ colorType, 16, false, false, true }));
        const std::optional<Bitmap> interlaced = Decode(EncodeSamplePng({ colorType, 16, true, false, true }));
        ASSERT_TRUE(plain.has_value());
        ASSERT_TRUE(interlaced.has_value());
        // Linear light comes out brighter in sRGB.
        if (colorType == PNG_COLOR_TYPE_GRAY) {
            // The sample is 128, about half of full linear light, which sRGB encodes near 188.
            // Without this check a decoder ignoring the tag in both files would pass. RGBA is left
            // out because premultiplying darkens it.
            EXPECT_GT(PixelAt(*plain, 5, 5)[1], SampleValue(5, 5, 0) + 20);
        }
        int wrong = 0;
        for (std::int32_t y = 0; y < SampleHeight; ++y) {
            for (std::int32_t x = 0; x < SampleWidth; ++x) {
                for (int c = 0; c < 4; ++c)
                    wrong += std::abs(int(PixelAt(*plain, x, y)[c]) - int(PixelAt(*interlaced, x, y)[c])) > 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BitmapDecoding, TruncatedInterlacedDeepPngGivesNoBitmap)
{
    const Bytes full = EncodeSamplePng({ PNG_COLOR_TYPE_RGBA, 16, true, false });
    // Early Adam7 passes already span the whole picture coarsely, so a cut file could yield a
    // plausible image; it must still give none.
    for (std::size_t keep : { full.size() / 2, full.size() - 20, std::size_t { 60 } }) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(Decode(cut).has_value()) << keep;
    }
    Bytes corrupt = full;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    EXPECT_FALSE(Decode(corrupt).has_value());
}

TEST(BitmapDecoding, JpegIsReducedByTheCodecThenTurnedUprightToTheExactFit)
{
    // Origin 6 swaps the sides, so the upright 600 × 800 scales by 60 / 800 to 45 × 60. A codec
    // reduction to 1/8 gives 100 × 75 as stored, which leaves a further resize to reach the exact
    // size.
    const std::optional<Bitmap> bitmap = Decode(EncodeJpeg(800, 600, 6), Box(60, 60));
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->GetPixelSize(), (PixelSize { 45, 60 }));
    // Origin 6: the stored left (red) half ends up on top.
    EXPECT_GT(PixelAt(*bitmap, 22, 5)[2], 200);
    // JPEG is lossy, so colours are tested by thresholds, at y = 5 and 55, well away from the edge
    // between the halves at y = 30.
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
    // Stored (0, 0) moves to the top right, (1, 0) in a 2 × 4 picture. PNG is lossless, so red
    // must be exactly 255.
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
    // first and second are where the marked pixels must land. Origin 6 maps stored (x, y) to (1 -
    // y, x), so (0, 0) goes to (1, 0) and (1, 0) to (1, 1). The second mark shows which way the
    // stored row runs.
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
        // Bytes 0 and 4 are the blue of the first two pixels. The bitmap is moved into
        // ApplyEncodedOrigin, so each case builds its own.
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
    // Orientations end at 8; 9 must give no bitmap rather than an unturned picture.
    Bitmap stored(PixelSize { 1, 1 }, Bitmap::FormatBgra8888, Bytes(4, 0), 4);
    EXPECT_FALSE(ApplyEncodedOrigin(std::move(stored), 9).has_value());
}

} // namespace
} // namespace Tovalin
