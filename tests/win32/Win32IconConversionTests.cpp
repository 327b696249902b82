/*
 * Converts bitmaps to icon and cursor handles and reads the results back from a simulated GDI to
 * compare size, pixels and hot spot. The fixture counts bitmaps, device contexts and icons before
 * and after each test, so a conversion that leaks fails even if its picture is right. For the same
 * reason each test has to destroy the handles it receives and the GDI objects it creates itself.
 * Failing GDI calls are switched on by name to reach the error paths.
 */
#include "tovalin/win32/Win32IconConversion.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using Tovalin::Bitmap;
using Tovalin::DesktopIcon;
using Tovalin::PixelSize;
using Tovalin::Platform::Win32::CreateCursorFromBitmap;
using Tovalin::Platform::Win32::CreateIconFromImage;

// A bitmap whose every pixel is `pixel`, with rows padded to `stride`.
std::shared_ptr<Bitmap> SolidBitmap(int width, int height, std::uint32_t pixel, int stride = 0)
{
    // A stride of 0 means tightly packed rows of four bytes per pixel. Padding keeps the 0xEE
    // filler, so reading it as pixels would show up as a wrong colour.
    const int rowBytes = stride == 0 ? width * 4 : stride;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rowBytes) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            std::memcpy(&bytes[static_cast<std::size_t>(y) * rowBytes + x * 4], &pixel, 4);
    }
    return std::make_shared<Bitmap>(PixelSize { width, height }, Bitmap::FormatBgra8888, std::move(bytes), stride);
}

// Expects tightly packed rows and a coordinate inside the image: in an image 3 wide, pixel (2, 1)
// starts at byte (1 * 3 + 2) * 4 = 20. The bytes B, G, R, A read as 0xAARRGGBB on a little-endian
// machine.
std::uint32_t IconPixel(const Simulated::IconImage& image, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, image.color.bgra.data() + (static_cast<std::size_t>(y) * image.color.width + x) * 4, 4);
    return pixel;
}

class IconConversionTest : public ::testing::Test {
protected:
    IconConversionTest()
    {
        Simulated::ResetState();
        before = Simulated::CountGdiObjects();
    }
    ~IconConversionTest() override
    {
        // Counting has to come before the reset, so that it sees what the test left behind.
        const Simulated::GdiObjectCounts after = Simulated::CountGdiObjects();
        EXPECT_EQ(after.bitmaps, before.bitmaps) << "the conversion deletes its bitmaps";
        EXPECT_EQ(after.deviceContexts, before.deviceContexts);
        EXPECT_EQ(after.icons, before.icons);
        Simulated::ResetState();
    }

    Simulated::GdiObjectCounts before;
};

TEST_F(IconConversionTest, PicksTheRepresentationThatFitsAndResamplesToTheRequestedSize)
{
    // Each representation in its own colour, so the chosen one shows.
    const auto icon = std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Bitmap>> {
        SolidBitmap(16, 16, 0xFF000010u), SolidBitmap(32, 32, 0xFF000020u), SolidBitmap(256, 256, 0xFF000100u) });
    struct Case {
        int width;
        int height;
        int expectedSize;
        std::uint32_t color;
    };
    // The smallest representation that covers the request is used, and the largest if none does:
    // 24 is scaled down from 32, 48 from 256, and 300 is scaled up from 256. A request of 0 takes
    // the largest at its own size.
    const Case cases[] = {
        { 32, 32, 32, 0xFF000020u },
        { 24, 24, 24, 0xFF000020u },
        { 48, 48, 48, 0xFF000100u },
        { 16, 16, 16, 0xFF000010u },
        { 0, 0, 256, 0xFF000100u },
        { 300, 300, 300, 0xFF000100u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        HICON handle = CreateIconFromImage(icon, c.width, c.height);
        ASSERT_NE(handle, nullptr);
        const auto image = Simulated::ReadIconImage(handle);
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->isIcon);
        EXPECT_EQ(image->color.width, c.expectedSize);
        EXPECT_EQ(image->color.height, c.expectedSize);
        // Resampling a solid colour leaves it unchanged, so the centre pixel tells which
        // representation was the source.
        EXPECT_EQ(IconPixel(*image, c.expectedSize / 2, c.expectedSize / 2), c.color);
        EXPECT_TRUE(DestroyIcon(handle));
    }
}

TEST_F(IconConversionTest, KeepsAlphaAndRowOrderAndSkipsRowPadding)
{
    // 3×2 with rows padded to 16 bytes; one half-transparent pixel.
    std::vector<std::uint8_t> bytes(32, 0xEE);
    // All six values differ, so swapped rows, shifted columns or lost alpha would each break a
    // comparison. Index 4, for instance, is column 1 of row 1.
    const std::uint32_t pixels[6] = { 0xFF0000FFu, 0x80FFFFFFu, 0xFF00FF00u, 0x00000000u, 0xFFFF0000u, 0x40102030u };
    for (int y = 0; y < 2; ++y)
        std::memcpy(&bytes[static_cast<std::size_t>(y) * 16], &pixels[y * 3], 12);
    const auto icon = std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Bitmap>> {
        std::make_shared<Bitmap>(PixelSize { 3, 2 }, Bitmap::FormatBgra8888, std::move(bytes), 16) });
    HICON handle = CreateIconFromImage(icon, 3, 2);
    ASSERT_NE(handle, nullptr);
    const auto image = Simulated::ReadIconImage(handle);
    ASSERT_TRUE(image.has_value());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IconPixel(*image, i % 3, i / 3), pixels[i]) << i;
    // Drawn over white, the half-transparent pixel blends: the mask hides nothing.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info {};
    // The negative height makes the canvas top-down, so drawn[3] is the first pixel of the second
    // row. Three pixels of four bytes by two rows give the 24 bytes filled with white below.
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, canvas);
    std::memset(bits, 0xFF, 24);
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, which keeps icon
    // and canvas pixels one to one.
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, handle, 0, 0, 0, nullptr, DI_NORMAL));
    const auto* drawn = static_cast<const std::uint32_t*>(bits);
    EXPECT_EQ(drawn[1], 0xFFFFFFFFu);
    EXPECT_EQ(drawn[3], 0xFFFFFFFFu) << "a transparent pixel leaves the background";
    EXPECT_EQ(drawn[0], 0xFF0000FFu);
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
    EXPECT_TRUE(DestroyIcon(handle));
}

TEST_F(IconConversionTest, GivesNoIconForWhatCannotBeConverted)
{
    EXPECT_EQ(CreateIconFromImage(nullptr, 16, 16), nullptr);
    EXPECT_EQ(CreateIconFromImage(std::make_shared<DesktopIcon>(), 16, 16), nullptr);
    const auto icon = std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Bitmap>> { SolidBitmap(8, 8, 0xFF000000u) });
    Simulated::SetGdiCallFails("CreateDIBSection", true);
    EXPECT_EQ(CreateIconFromImage(icon, 8, 8), nullptr);
    // Must be switched off again before the next check, or the conversion would still stop here
    // and not get as far as CreateIconIndirect. When that later call fails, bitmaps already exist,
    // and the fixture's counts show whether they were released.
    Simulated::SetGdiCallFails("CreateDIBSection", false);
    Simulated::SetGdiCallFails("CreateIconIndirect", true);
    EXPECT_EQ(CreateIconFromImage(icon, 8, 8), nullptr);
    Simulated::SetGdiCallFails("CreateIconIndirect", false);
    EXPECT_EQ(CreateCursorFromBitmap(Bitmap(), 0, 0), nullptr);
}

TEST_F(IconConversionTest, CursorsKeepTheirSizeAndARoundedClampedHotSpot)
{
    struct Case {
        double x;
        double y;
        DWORD hotX;
        DWORD hotY;
    };
    // The hot spot is rounded first and then limited to 0 to 31 for this 32-pixel bitmap. 2.5
    // becomes 3 and 2.49 becomes 2; 40 and infinity end at 31, while -3 and NaN end at 0.
    const Case cases[] = {
        { 40.0, -3.0, 31, 0 },
        { 2.5, 2.5, 3, 3 },
        { 2.49, 30.5, 2, 31 },
        { -0.5, 0.4, 0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 31 },
    };
    const std::shared_ptr<Bitmap> bitmap = SolidBitmap(32, 32, 0xFF123456u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        HCURSOR cursor = CreateCursorFromBitmap(*bitmap, c.x, c.y);
        ASSERT_NE(cursor, nullptr);
        ICONINFO info {};
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, c.hotX);
        EXPECT_EQ(info.yHotspot, c.hotY);
        // GetIconInfo hands out copies of both bitmaps that the caller must delete; left alone,
        // they would count as leaks in the fixture.
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
        const auto image = Simulated::ReadIconImage(cursor);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->color.width, 32);
        EXPECT_EQ(IconPixel(*image, 31, 31), 0xFF123456u);
        EXPECT_TRUE(DestroyCursor(cursor));
    }
}

} // namespace
