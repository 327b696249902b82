/*
 * Keeps rendered pictures as PNG files and compares new ones with them pixel by pixel.
 * MatchesReferenceImage leads the work: it either writes the picture as the new reference, or
 * reads the reference, compares, and leaves pictures of a mismatch in the failure folder. The
 * libpng calls that can jump sit in small noexcept functions that answer false on an error, while
 * WritePng and ReadPng own the file, the libpng structures and the rows. MatchesReference adds the
 * name and the frame of a scene to the same path.
 */
#include "tests/support/ReferenceImage.h"

#include "tests/support/ReferenceScene.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#ifndef TOVALIN_REFERENCE_IMAGE_DIR
#error "The test support library is built with the folder of the reference images."
#endif
#ifndef TOVALIN_REFERENCE_FAILURE_DIR
#error "The test support library is built with the folder for failed comparisons."
#endif

namespace Tovalin::Testing {
namespace {

// libpng reports errors by longjmp: these functions hold no C++ object that a
// jump could skip the destructor of, and the callers own every allocation.
struct ReferencePngFile {
    // Null when fopen failed; the callers test it right after construction. Otherwise the file is
    // closed on each way out, exceptions included.
    std::FILE* file = nullptr;
    ~ReferencePngFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// libpng requires that an error handler does not return. The message is dropped, and the helper
// that called setjmp last turns the jump into false.
[[noreturn]] void ReferencePngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ReferencePngIgnoreWarning(png_structp, png_const_charp) { }

bool ReferencePngWriteRows(png_structp png, png_infop info, std::FILE* file, const RgbaImage& image,
    png_bytepp rows) noexcept
{
    // Each helper calls setjmp itself before its other libpng calls, because a jump into a
    // function that has already returned is undefined.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 9 is zlib's strongest compression: slower to write, smaller to keep.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

struct ReferencePngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

bool ReferencePngReadHeader(png_structp png, png_infop info, std::FILE* file, ReferencePngHeader& header) noexcept
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Set before the header is read, so libpng refuses an oversized picture while parsing and
    // ReadPng never allocates pixels for it.
    png_set_user_limits(png, MaxPngSide, MaxPngSide);
    // Caps at 8 MiB what a single chunk may make libpng allocate.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_init_io(png, file);
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    // Together these turn any PNG colour type into 8-bit RGBA: palettes and low-depth grey are
    // expanded, 16-bit channels cut to 8, grey spread over three channels, and an opaque alpha
    // added where there is none. They must come before png_read_update_info, which works out the
    // new row size from them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image merge the passes of an interlaced file; it runs them itself, so the pass
    // count returned here is not needed.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // A picture 10 pixels wide must now have rows of 40 bytes. With longer rows, libpng would
    // write past the end of the RgbaImage that ReadPng allocates from this header.
    return png_get_rowbytes(png, info) == std::size_t(header.width) * 4 && png_get_bit_depth(png, info) == 8;
}

bool ReferencePngReadRows(png_structp png, png_bytepp rows) noexcept
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads on to the end of the file's chunks, so a file damaged after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

// libpng takes row pointers it does not write through when it writes.
std::vector<png_bytep> ReferencePngRows(const RgbaImage& image)
{
    // The pointers lead into image.pixels, so the image must outlive them and must not be resized
    // meanwhile. ReadPng does write through them, which is allowed because its image is a
    // non-const local.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::int32_t y = 0; y < image.height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(image.At(0, y));
    return rows;
}

bool ReferenceNamePieceIsSafe(const std::string& piece)
{
    // An empty piece would leave a name with a gap, such as "button--light".
    if (piece.empty())
        return false;
    // Plain character ranges give the same answer in every locale, unlike islower. Dots and
    // slashes fall outside them.
    return std::all_of(piece.begin(), piece.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '@';
    });
}

bool ReferenceWritingIsOn()
{
    const char* value = std::getenv("TOVALIN_WRITE_REFERENCE_IMAGES");
    // Only the exact value "1" turns writing on; "true" or an empty value still compares.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

RgbaImage::RgbaImage(std::int32_t width, std::int32_t height)
    : width(width), height(height)
{
    // Tested before the conversion to size_t, which would turn -1 into a huge size.
    if (width < 0 || height < 0)
        throw std::invalid_argument("An image cannot have a negative size.");
    // Starts as transparent black. A side of 0 is allowed and leaves no pixels.
    pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
}

// Neither overload checks its range: x and y must lie inside the image. With a width of 10, At(3,
// 2) is byte (2 * 10 + 3) * 4 = 92.
std::uint8_t* RgbaImage::At(std::int32_t x, std::int32_t y)
{
    return pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
}

const std::uint8_t* RgbaImage::At(std::int32_t x, std::int32_t y) const
{
    return pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
}

void WritePng(const std::filesystem::path& path, const RgbaImage& image)
{
    // The fields are public, so pixels may not fit width and height; a buffer too short would let
    // the row pointers run past its end.
    if (image.width <= 0 || image.height <= 0 || image.width > MaxPngSide || image.height > MaxPngSide
        || image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
        throw std::invalid_argument("Only a whole image of 1 to 4096 pixels a side is written as PNG.");
    // Written aside and renamed, so a failed write never leaves half a picture under the name.
    std::filesystem::path partial = path;
    // The partial file sits in the same folder, so the rename stays within one directory and
    // replaces an older picture in one step.
    partial += ".partial";
    bool written = false;
    {
        ReferencePngFile file { std::fopen(partial.c_str(), "wb") };
        if (file.file == nullptr)
            throw std::runtime_error("Could not open " + partial.string() + " for writing.");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ReferencePngFail,
            ReferencePngIgnoreWarning);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (info != nullptr) {
            std::vector<png_bytep> rows = ReferencePngRows(image);
            written = ReferencePngWriteRows(png, info, file.file, image, rows.data());
        }
        // Accepts null structures as well, so this one call serves a failed creation, a failed
        // write and a finished one.
        png_destroy_write_struct(&png, &info);
        // Flushing here brings a full disk to light while it can still be reported; the result of
        // the later fclose is dropped. The block then ends, so the file is closed before it is
        // renamed.
        written = written && std::fflush(file.file) == 0 && !std::ferror(file.file);
    }
    std::error_code error;
    if (written)
        std::filesystem::rename(partial, path, error);
    if (!written || error) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error("Could not write " + path.string() + ".");
    }
}

std::optional<RgbaImage> ReadPng(const std::filesystem::path& path)
{
    ReferencePngFile file { std::fopen(path.c_str(), "rb") };
    if (file.file == nullptr)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReferencePngFail,
        ReferencePngIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::optional<RgbaImage> result;
    ReferencePngHeader header;
    if (info != nullptr && ReferencePngReadHeader(png, info, file.file, header) && header.width > 0
        && header.height > 0 && header.width <= MaxPngSide && header.height <= MaxPngSide) {
        RgbaImage image(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height));
        std::vector<png_bytep> rows = ReferencePngRows(image);
        // The result is set only after the last row and the end of the file were read; a picture
        // that breaks off halfway comes back as none.
        if (ReferencePngReadRows(png, rows.data()))
            result = std::move(image);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

ImageComparison CompareImages(const RgbaImage& actual, const RgbaImage& expected, const ImageTolerance& tolerance)
{
    ImageComparison comparison;
    comparison.sameSize = actual.width == expected.width && actual.height == expected.height
        && actual.pixels.size() == expected.pixels.size();
    // The difference picture stays empty and the counts stay 0, so the caller must look at
    // sameSize before using them.
    if (!comparison.sameSize)
        return comparison;
    comparison.difference = RgbaImage(expected.width, expected.height);
    for (std::int32_t y = 0; y < expected.height; ++y) {
        for (std::int32_t x = 0; x < expected.width; ++x) {
            const std::uint8_t* a = actual.At(x, y);
            const std::uint8_t* e = expected.At(x, y);
            // A pixel is judged by its worst channel and counted once. Actual 100, 50, 20, 255
            // against expected 101, 55, 20, 255 gives 5, which is beyond the default tolerance of
            // 2.
            std::int32_t largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(std::int32_t(a[c]) - std::int32_t(e[c])));
            comparison.largestDifference = std::max(comparison.largestDifference, largest);
            std::uint8_t* out = comparison.difference.At(x, y);
            if (largest > tolerance.channel) {
                ++comparison.pixelsBeyond;
                out[0] = 255, out[1] = 0, out[2] = 0;
            } else if (largest > 0) {
                out[0] = 255, out[1] = 220, out[2] = 0;
            } else {
                // The weights add up to 1000, so grey stays within 0 to 255. A quarter of it on
                // top of 192 gives 192 to 255, pale enough for red and yellow to stand out.
                const int grey = (e[0] * 299 + e[1] * 587 + e[2] * 114) / 1000;
                out[0] = out[1] = out[2] = static_cast<std::uint8_t>(192 + grey / 4);
            }
            // Opaque even where the expected pixel is transparent, so that each mark can be seen.
            out[3] = 255;
        }
    }
    return comparison;
}

ReferenceImageFolders ReferenceImageFolders::Default()
{
    ReferenceImageFolders folders;
    folders.references = TOVALIN_REFERENCE_IMAGE_DIR;
    folders.failures = TOVALIN_REFERENCE_FAILURE_DIR;
    folders.writeReferences = ReferenceWritingIsOn();
    return folders;
}

std::string ReferenceImageName(const std::string& family, const std::string& state, const std::string& variant)
{
    if (!ReferenceNamePieceIsSafe(family) || !ReferenceNamePieceIsSafe(state) || !ReferenceNamePieceIsSafe(variant))
        throw std::invalid_argument("Reference image names are lower-case letters, digits, '-' and '@': \"" + family
            + "\", \"" + state + "\", \"" + variant + "\".");
    return family + "-" + state + "-" + variant;
}

::testing::AssertionResult MatchesReferenceImage(const RgbaImage& actual, const std::string& name,
    const ReferenceImageFolders& folders, const ImageTolerance& tolerance)
{
    const std::filesystem::path reference = folders.references / (name + ".png");
    // Tested before the writing mode, so an empty picture fails the assertion in both modes
    // instead of making WritePng throw.
    if (actual.width <= 0 || actual.height <= 0)
        return ::testing::AssertionFailure() << name << ": nothing was drawn to compare with " << reference.string();
    if (folders.writeReferences) {
        std::filesystem::create_directories(folders.references);
        WritePng(reference, actual);
        return ::testing::AssertionSuccess() << "wrote " << reference.string();
    }

    const std::filesystem::path actualPath = folders.failures / (name + "-actual.png");
    const std::filesystem::path differencePath = folders.failures / (name + "-difference.png");
    // Pictures of an earlier failure would tell of a mismatch that is gone.
    std::error_code ignored;
    std::filesystem::remove(actualPath, ignored);
    std::filesystem::remove(differencePath, ignored);

    const std::optional<RgbaImage> expected = ReadPng(reference);
    ImageComparison comparison;
    if (expected) {
        comparison = CompareImages(actual, *expected, tolerance);
        if (comparison.Agrees(tolerance))
            return ::testing::AssertionSuccess();
    }

    // Only a failed comparison gets this far; a passing one creates neither folder nor pictures.
    // An error while writing them leaves as an exception, not as an assertion result.
    std::filesystem::create_directories(folders.failures);
    WritePng(actualPath, actual);
    if (!expected) {
        return ::testing::AssertionFailure() << "no readable reference image " << reference.string()
                                             << "; the actual picture is in " << actualPath.string() << " (run with "
                                                "TOVALIN_WRITE_REFERENCE_IMAGES=1 to write references)";
    }
    // This must come before the difference is written: for unequal sizes that picture is empty,
    // and WritePng would throw on it.
    if (!comparison.sameSize) {
        return ::testing::AssertionFailure() << name << " is " << actual.width << "x" << actual.height
                                             << ", its reference " << reference.string() << " is " << expected->width
                                             << "x" << expected->height << "; actual: " << actualPath.string();
    }
    WritePng(differencePath, comparison.difference);
    return ::testing::AssertionFailure() << name << " differs from " << reference.string() << ": "
                                         << comparison.pixelsBeyond << " pixels beyond a per-channel tolerance of "
                                         << tolerance.channel << " (" << tolerance.pixels
                                         << " allowed), largest difference " << comparison.largestDifference
                                         << "; actual: " << actualPath.string()
                                         << ", difference: " << differencePath.string();
}

::testing::AssertionResult MatchesReference(ReferenceScene& scene, const std::string& family, const std::string& state,
    const ReferenceImageFolders& folders, const ImageTolerance& tolerance)
{
    // The name is built before the capture, so a bad family or state throws before a frame is
    // rendered.
    const std::string name = ReferenceImageName(family, state, scene.GetVariant().Name());
    return MatchesReferenceImage(scene.Capture(), name, folders, tolerance);
}

void ExpectMatchesReference(ReferenceScene& scene, const std::string& family, const std::string& state)
{
    // EXPECT lets the test go on to its next state after a mismatch. googletest reports this line
    // as the place, so the picture's name in the message tells which check failed.
    EXPECT_TRUE(MatchesReference(scene, family, state));
}

} // namespace Tovalin::Testing
