#include "GdiTestSupport.h"

#include "tests/support/ChildTestProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Tovalin::Testing::ChildTestProcess;
using Tovalin::Testing::ChildTestRole;

void PresentSolid(HWND window, int width, int height, std::uint32_t pixel)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, pixel);
    const BITMAPINFO info = GdiTestSupport::DibInfo(width, -height);
    HDC dc = GetDC(window);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
}

// The child: presents red, then blue right after, and exits; the layer
// writes the first at once and the second, still pending, at exit.
TEST(DesktopScreenshot, ChildPresentsTwiceAndExits)
{
    if (ChildTestRole() != "screenshot")
        GTEST_SKIP() << "Runs only as the child of the desktop picture test.";
    Win32Compat::Testing::ResetState();
    GdiTestSupport::PresentingWindow window(RECT { 0, 0, 100, 50 }, 1, false);
    PresentSolid(window.Get(), 100, 50, 0xFFFF0000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PresentSolid(window.Get(), 100, 50, 0xFF0000FFu);
    // Ends the process with the window still there, as a program's exit does.
    std::exit(0);
}

std::uint32_t PngPixel(cairo_surface_t* surface, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel,
        cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) + x * 4,
        4);
    return pixel;
}

TEST(DesktopScreenshot, TheLayerWritesTheDesktopAfterPresentsAndThePendingOneAtExit)
{
    if (ChildTestRole())
        GTEST_SKIP();
    Tovalin::Testing::TemporaryDirectory folder;
    const std::string picture = (folder.Path() / "desktop.png").string();
    ChildTestProcess child("DesktopScreenshot.ChildPresentsTwiceAndExits", "screenshot",
        { { "TOVALIN_COMPAT_SCREENSHOT", picture } });
    ASSERT_EQ(child.Wait(std::chrono::seconds(20)), 0);
    ASSERT_TRUE(std::filesystem::exists(picture));
    EXPECT_FALSE(std::filesystem::exists(picture + ".partial"));
    cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 1920);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 1080);
    // The last present, which came within the half second after the first.
    EXPECT_EQ(PngPixel(surface, 10, 10), 0xFF0000FFu);
    // The desktop's own colour around the window.
    EXPECT_EQ(PngPixel(surface, 500, 500), 0xFFA56E3Au);
    cairo_surface_destroy(surface);
}

} // namespace
