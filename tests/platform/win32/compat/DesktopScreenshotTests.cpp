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
#include <string>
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

// Waits, with a deadline far beyond the half second between pictures, until
// the picture exists and its pixel at (x, y) is `wanted`.
bool WaitForPicturePixel(const std::string& picture, int x, int y, std::uint32_t wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::exists(picture, error)) {
            cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.c_str());
            const bool read = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            const bool matches = read && PngPixel(surface, x, y) == wanted;
            cairo_surface_destroy(surface);
            if (matches)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The child: presents red while its window does not show (how the variable
// says), waits until that desktop is written, then lets the window show
// without presenting again; the picture must follow while it runs.
TEST(DesktopScreenshot, ChildShowsAPresentedWindowLater)
{
    if (ChildTestRole() != "screenshot-reveal")
        GTEST_SKIP() << "Runs only as the child of the desktop picture test.";
    Win32Compat::Testing::ResetState();
    const char* reveal = std::getenv("TOVALIN_TEST_REVEAL");
    const char* written = std::getenv("TOVALIN_COMPAT_SCREENSHOT");
    ASSERT_TRUE(reveal != nullptr && written != nullptr);
    const std::string how = reveal;
    const std::string picture = written;
    GdiTestSupport::PresentingWindow window(RECT { 0, 0, 100, 50 }, 1, false);
    const HWND handle = window.Get();
    // Hides the window from the desktop, or shows it again, without presenting.
    const auto conceal = [&](bool concealed) {
        if (how == "cloak") {
            const BOOL value = concealed ? TRUE : FALSE;
            EXPECT_EQ(DwmSetWindowAttribute(handle, DWMWA_CLOAK, &value, sizeof(value)), S_OK);
        } else if (how == "hide") {
            ShowWindow(handle, concealed ? SW_HIDE : SW_SHOWNA);
        } else {
            if (concealed)
                SetWindowLongPtrW(handle, GWL_EXSTYLE, GetWindowLongPtrW(handle, GWL_EXSTYLE) | WS_EX_LAYERED);
            EXPECT_TRUE(SetLayeredWindowAttributes(handle, 0, concealed ? 0 : 255, LWA_ALPHA));
        }
    };
    conceal(true);
    PresentSolid(handle, 100, 50, 0xFFFF0000u);
    ASSERT_TRUE(WaitForPicturePixel(picture, 10, 10, 0xFFA56E3Au)) << "the concealed window shows";
    conceal(false);
    EXPECT_TRUE(WaitForPicturePixel(picture, 10, 10, 0xFFFF0000u)) << how;
}

TEST(DesktopScreenshot, APictureFollowsAPresentedWindowThatShowsLater)
{
    if (ChildTestRole())
        GTEST_SKIP();
    for (const char* how : { "cloak", "hide", "layered" }) {
        SCOPED_TRACE(how);
        Tovalin::Testing::TemporaryDirectory folder;
        ChildTestProcess child("DesktopScreenshot.ChildShowsAPresentedWindowLater", "screenshot-reveal",
            { { "TOVALIN_COMPAT_SCREENSHOT", (folder.Path() / "desktop.png").string() },
                { "TOVALIN_TEST_REVEAL", how } });
        EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
    }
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
