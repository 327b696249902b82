/*
 * Checks how a DesktopIcon sorts, selects and validates its bitmaps, and how it is built from
 * encoded image bytes. The tests build bitmaps filled with a single byte value, so pixel size is
 * what tells them apart, and read the icon back as a list of sizes. Refused lists are compared by
 * exception text, which also pins which check comes first. The last test encodes a PNG in memory
 * with libpng and decodes it through the icon.
 */
#include "tovalin/runtime/DesktopIcon.h"

#include "tovalin/rendering/Bitmap.h"
#include "tovalin/services/BitmapDecoding.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// The fill value goes into every byte, alpha included. Rows have no padding: a 16 x 16 bitmap has
// a stride of 64 and 1024 bytes.
std::shared_ptr<Bitmap> MakeBitmap(std::int32_t width, std::int32_t height, std::uint8_t fill = 0)
{
    return std::make_shared<Bitmap>(PixelSize { width, height }, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, fill), width * 4);
}

std::vector<PixelSize> SizesOf(const DesktopIcon& icon)
{
    std::vector<PixelSize> sizes;
    for (const auto& bitmap : icon.Representations())
        sizes.push_back(bitmap->GetPixelSize());
    return sizes;
}

TEST(DesktopIcon, SortsAndSelectsTheSmallestThatFits)
{
    const DesktopIcon icon({ MakeBitmap(32, 32), MakeBitmap(16, 16), MakeBitmap(256, 256) });
    EXPECT_EQ(SizesOf(icon), (std::vector<PixelSize> { { 16, 16 }, { 32, 32 }, { 256, 256 } }));
    struct Case {
        PixelSize requested;
        PixelSize chosen;
    };
    // A request for 20 x 20 passes over 16 x 16 and gets 32 x 32. Nothing covers 300 x 300, so the
    // largest is returned, and a zero or negative side gives the largest as well, not null.
    const Case cases[] = {
        { { 20, 20 }, { 32, 32 } },
        { { 16, 16 }, { 16, 16 } },
        { { 300, 300 }, { 256, 256 } },
        { { 0, 0 }, { 256, 256 } },
        { { 16, -1 }, { 256, 256 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(icon.SelectRepresentation(c.requested)->GetPixelSize(), c.chosen);

    const DesktopIcon copy = icon;
    // Compares addresses, not contents: a copy shares its source's list.
    EXPECT_EQ(&copy.Representations(), &icon.Representations());
    EXPECT_EQ(DesktopIcon().SelectRepresentation({ 16, 16 }), nullptr);
    EXPECT_TRUE(DesktopIcon().Representations().empty());
}

TEST(DesktopIcon, EqualAreasOrderByWidthAndMayFitNeither)
{
    // Both cover 512 pixels, so the smaller width decides and 16 x 32 comes first.
    const DesktopIcon icon({ MakeBitmap(32, 16), MakeBitmap(16, 32) });
    EXPECT_EQ(SizesOf(icon), (std::vector<PixelSize> { { 16, 32 }, { 32, 16 } }));
    // Each is too short on one side for 20 x 20, so the last in sorted order is the fallback.
    EXPECT_EQ(icon.SelectRepresentation({ 20, 20 })->GetPixelSize(), (PixelSize { 32, 16 }));
}

TEST(DesktopIcon, RefusesInvalidLists)
{
    std::vector<std::shared_ptr<Bitmap>> seventeen;
    // Sizes 1 x 1 to 17 x 17 all differ, so the count is the one rule this list breaks.
    for (int i = 1; i <= 17; ++i)
        seventeen.push_back(MakeBitmap(i, i));
    std::vector<std::shared_ptr<Bitmap>> sixteen(seventeen.begin(), seventeen.end() - 1);
    EXPECT_EQ(DesktopIcon(sixteen).Representations().size(), 16u);

    struct Case {
        const char* name;
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        { "empty", [] { DesktopIcon(std::vector<std::shared_ptr<Bitmap>> {}); }, "DesktopIcon requires at least one bitmap representation." },
        { "seventeen", [&] { DesktopIcon { seventeen }; }, "DesktopIcon exceeds the representation limit." },
        { "null", [] { DesktopIcon({ MakeBitmap(16, 16), nullptr }); },
            "DesktopIcon requires non-empty immutable bitmap representations." },
        // The empty bitmap is refused before any sorting would meet the duplicates.
        { "empty bitmap", [] { DesktopIcon({ MakeBitmap(8, 8), MakeBitmap(8, 8), std::make_shared<Bitmap>() }); },
            "DesktopIcon requires non-empty immutable bitmap representations." },
        { "duplicate", [] { DesktopIcon({ MakeBitmap(48, 48, 1), MakeBitmap(16, 16), MakeBitmap(48, 48, 2) }); },
            "DesktopIcon bitmap representation sizes must be unique." },
    };
    // The loop catches std::exception and compares text alone; the length_error type is checked
    // separately below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.make();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_THROW(DesktopIcon { seventeen }, std::length_error);
}

// Data and Size are all that FromEncodedImage needs from an asset here.
struct FakeAsset {
    std::vector<std::uint8_t> bytes;
    const void* Data() const { return bytes.data(); }
    std::size_t Size() const { return bytes.size(); }
};

TEST(DesktopIcon, FromEncodedImageHoldsOneDecodedRepresentation)
{
    png_image image;
    // The simplified libpng API expects a zeroed struct with its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 24;
    image.height = 24;
    image.format = PNG_FORMAT_BGRA;
    const std::vector<std::uint8_t> pixels(24 * 24 * 4, 200);
    png_alloc_size_t size = 0;
    // With a null buffer this call just stores a byte count in size; the second call fills a
    // buffer of that length and updates size, hence the resize afterwards.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    FakeAsset asset { std::vector<std::uint8_t>(size) };
    ASSERT_TRUE(png_image_write_to_memory(&image, asset.bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    asset.bytes.resize(size);

    const std::optional<DesktopIcon> icon = DesktopIcon::FromEncodedImage(asset, BitmapDecodeOptions {});
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(SizesOf(*icon), (std::vector<PixelSize> { { 24, 24 } }));

    // Bytes that cannot be decoded give an empty optional, not an exception.
    const FakeAsset text { { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' } };
    EXPECT_FALSE(DesktopIcon::FromEncodedImage(text, BitmapDecodeOptions {}).has_value());
}

} // namespace
} // namespace Tovalin
