/*
 * Exercises Bitmap construction, ownership of its pixels, and ResampleBitmap. Construction either
 * takes a vector or shares a pointer with a live owner, and bad layouts throw
 * std::invalid_argument. Resampling reports an unusable source or target through an empty optional
 * instead of an exception.
 */
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Returns the exception text, or an empty string when construction succeeds; other exception types
// pass through and fail the test.
std::string ConstructionError(PixelSize size, std::int32_t format, std::size_t bytes, std::int32_t stride)
{
    try {
        Bitmap bitmap(size, format, std::vector<std::uint8_t>(bytes), stride);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

TEST(Bitmap, ValidatesLayoutInOrder)
{
    struct Case {
        PixelSize size;
        std::int32_t format;
        std::size_t bytes;
        std::int32_t stride;
        std::string error;
    };
    // The first row breaks both size and format, so its message proves that size is checked first.
    // In the third, 536870912 pixels times 4 bytes is 2147483648, one more than a 32-bit signed
    // stride can hold.
    const Case cases[] = {
        { { -1, 1 }, 7, 4, 0, "Bitmap size cannot be negative." },
        { { 1, 1 }, 1, 4, 0, "Only BGRA8888 bitmaps are supported." },
        { { 536870912, 1 }, 0, 0, 0, "Bitmap row size is not representable." },
        { { 10, 1 }, 0, 40, 39, "Bitmap stride is smaller than one pixel row." },
        { { 10, 1 }, 0, 40, -4, "Bitmap stride is smaller than one pixel row." },
        { { 10, 10 }, 0, 399, 40, "Bitmap pixel buffer is smaller than size and stride require." },
        { { 10, 10 }, 0, 400, 40, "" },
        { { 0, 10 }, 0, 0, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstructionError(c.size, c.format, c.bytes, c.stride), c.error) << c.size.width << "x" << c.size.height;
}

TEST(Bitmap, EmptySizesTakeNoPixelsAndStrideZeroMeansTightRows)
{
    std::vector<std::uint8_t> bytes(16);
    // The vector is moved in and given up by the caller even though a 0 by 0 bitmap exposes no
    // pixels.
    Bitmap empty({ 0, 0 }, 0, std::move(bytes), 0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetPixels(), nullptr);
    EXPECT_EQ(empty.GetIdentityToken(), nullptr);
    EXPECT_TRUE(bytes.empty());

    Bitmap tight({ 10, 2 }, 0, std::vector<std::uint8_t>(80), 0);
    EXPECT_EQ(tight.GetStride(), 40);
    EXPECT_FALSE(tight.IsEmpty());
    EXPECT_NE(tight.GetIdentityToken(), nullptr);
    EXPECT_EQ(tight.GetSize(), (Size { 10.0, 2.0 }));
}

TEST(Bitmap, SharedPixelsNeedALiveOwnerAndAreNotCopied)
{
    auto storage = std::make_shared<std::vector<std::uint8_t>>(16);
    // The aliasing constructor points at the bytes while sharing ownership of the whole vector.
    const std::shared_ptr<const std::uint8_t> pixels(storage, storage->data());
    Bitmap wrapped({ 2, 2 }, 0, pixels, 16, 0);
    EXPECT_EQ(wrapped.GetPixels(), storage->data());

    // This pointer is non-null but owns nothing, so testing it for null would not reveal the
    // missing owner.
    const std::shared_ptr<const std::uint8_t> ownerless(std::shared_ptr<void>(), storage->data());
    EXPECT_THROW(Bitmap({ 2, 2 }, 0, ownerless, 16, 0), std::invalid_argument);
    try {
        Bitmap({ 2, 2 }, 0, std::shared_ptr<const std::uint8_t>(), 16, 0);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Bitmap pixels need a live shared owner.");
    }
}

TEST(Bitmap, NeverAnnouncesChanges)
{
    Bitmap bitmap({ 1, 1 }, 0, std::vector<std::uint8_t>(4), 0);
    bool called = false;
    Subscription subscription = bitmap.SubscribeChanged([&](int) { called = true; });
    EXPECT_FALSE(called);
}

TEST(ResampleBitmap, InterpolatesEachByteWithAlignedPixelCentres)
{
    Bitmap source({ 2, 1 }, 0, std::vector<std::uint8_t> { 0, 0, 0, 0, 255, 255, 255, 255 }, 0);
    const std::optional<Bitmap> result = ResampleBitmap(source, { 4, 1 });
    ASSERT_TRUE(result);
    const std::uint8_t* p = result->GetPixels();
    // Target centres fall at -0.25, 0.25, 0.75 and 1.25 between the two source pixels. The ends
    // clamp to 0 and 255; the middle gives 63.75 and 191.25, rounded to 64 and 191.
    const std::uint8_t expected[] = { 0, 64, 191, 255 };
    for (int i = 0; i < 4; ++i) {
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(p[i * 4 + channel], expected[i]) << "pixel " << i;
    }
}

TEST(ResampleBitmap, SameSizeCopiesTightlyAndBadTargetsGiveNothing)
{
    // Rows are 12 bytes apart but use 8. A tight copy puts the second row's first byte, 11, at
    // index 8, where the source holds padding.
    std::vector<std::uint8_t> bytes(2 * 12, 0);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = std::uint8_t(i + 1);
        bytes[12 + i] = std::uint8_t(i + 11);
    }
    Bitmap padded({ 2, 2 }, 0, std::move(bytes), 12);
    const std::optional<Bitmap> copy = ResampleBitmap(padded, { 2, 2 });
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetStride(), 8);
    EXPECT_EQ(copy->GetPixels()[8], 11);

    EXPECT_FALSE(ResampleBitmap(padded, { 0, 2 }));
    EXPECT_FALSE(ResampleBitmap(padded, { 2, -1 }));
    EXPECT_FALSE(ResampleBitmap(Bitmap {}, { 2, 2 }));
}

} // namespace
} // namespace Tovalin
