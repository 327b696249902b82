/*
 * Checks what a backend puts into its window and how it answers activation and DPI messages. In
 * the drawing test a frame runs from the prepare handler to the render handler and through a Cairo
 * render target into the window, whose pixels are then read back and compared. The other two tests
 * send the messages directly, so they need neither a real pointer nor a second monitor.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/FakeCpuFrameProvider.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/cairo/CairoRenderDevice.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Tovalin::Testing {
namespace {

using WindowBackendPresentTest = WindowBackendTest;

// A backend with the real Cairo render target shows what its render handler
// drew, pixel for pixel, once it is shown.
TEST_F(WindowBackendPresentTest, ShowingPresentsTheDrawnFrameExactly)
{
    WindowPlatformState state;
    state.clientSize = Size{ 48, 24 };
    Backend& backend = CreateBackend(state);
    Rendering::Cairo::CairoRenderDevice device;
    backend.SetFrameSource(device.CreateRenderTarget(&backend));
    CountingHost host;
    WindowRenderHandler handler;
    handler.prepare = [&](const RenderTargetFrameInfo&) {
        FrameDamage damage;
        // Full damage asks for the whole surface, so no pixel depends on what was there before.
        damage.full = 1;
        return PreparedPresentationFrame(damage, PresentationRenderFrame {}, host);
    };
    handler.render = [](DrawingContext& context, PreparedPresentationFrame& prepared) {
        context.BeginRenderFrame(prepared.renderFrame);
        context.FillRectangle(Rect { 0, 0, 48, 24 }, Color::FromArgb(255, 0x20, 0x40, 0x60));
        // Drawn second and only in the top left corner, so a flipped, shifted or wrongly ordered
        // frame would put red in the wrong place.
        context.FillRectangle(Rect { 0, 0, 8, 4 }, Color::FromArgb(255, 0xFF, 0x00, 0x00));
        context.EndRenderFrame();
        return PresentationTransaction(prepared);
    };
    backend.SetRenderHandler(handler);
    backend.Show(true);
    PumpUntilIdle();
    EXPECT_GE(host.commits, 1);

    const HWND window = backend.GetHandle();
    const std::optional<Win32Compat::Testing::PixelImage> pixels = Win32Compat::Testing::ReadWindowPixels(window);
    ASSERT_TRUE(pixels.has_value());
    RECT windowRect {};
    GetWindowRect(window, &windowRect);
    POINT origin { 0, 0 };
    ClientToScreen(window, &origin);
    // The captured image covers the whole window including its frame. These offsets lead from
    // client coordinates to positions in that image.
    const int offsetX = origin.x - windowRect.left;
    const int offsetY = origin.y - windowRect.top;
    const auto pixelAt = [&](int x, int y) {
        // Four bytes per pixel, row by row. With an image 64 pixels wide and offsets of 8 and 31,
        // client pixel 0,0 starts at (31 * 64 + 8) * 4 = 7968.
        const std::size_t at = (static_cast<std::size_t>(y + offsetY) * static_cast<std::size_t>(pixels->width)
                                   + static_cast<std::size_t>(x + offsetX))
            * 4;
        // Packs blue, green, red and alpha from the lowest byte up, so the bytes 60 40 20 FF read
        // as 0xFF204060, the same form as the expected colours.
        return std::uint32_t(pixels->bgra[at]) | (std::uint32_t(pixels->bgra[at + 1]) << 8)
            | (std::uint32_t(pixels->bgra[at + 2]) << 16) | (std::uint32_t(pixels->bgra[at + 3]) << 24);
    };
    // Counting gives one failure with a total instead of up to 1152 separate ones.
    int wrong = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            const std::uint32_t expected = (x < 8 && y < 4) ? 0xFFFF0000u : 0xFF204060u;
            if (pixelAt(x, y) != expected)
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(47, 23), 0xFF204060u);
}

TEST_F(WindowBackendPresentTest, APointerPressOnAWindowThatMayNotActivateLeavesTheForeground)
{
    WindowPlatformState state;
    state.activatable = false;
    Backend& backend = CreateBackend(state);
    Backend& other = CreateBackend();
    other.Show(true);
    PumpUntilIdle();
    const HWND foreground = GetForegroundWindow();
    // For this message the low word carries the hit-test result and the high word the mouse
    // message that caused it.
    const LPARAM hitAndMessage = static_cast<LPARAM>(HTCLIENT | (WM_LBUTTONDOWN << 16));
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(backend.GetHandle()),
                  hitAndMessage),
        MA_NOACTIVATE);
    // Pointer input asks with a message of its own, so both must refuse activation.
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_POINTERACTIVATE, 0, 0), PA_NOACTIVATE);
    EXPECT_EQ(GetForegroundWindow(), foreground);
}

TEST_F(WindowBackendPresentTest, ADpiChangeIsReadFromTheWindowNotFromTheMessage)
{
    Backend& backend = CreateBackend();
    std::vector<DpiScale> heard;
    backend.SetDpiChangedHandler([&](DpiScale scale) { heard.push_back(scale); });
    // The message claims 144 DPI; the window is still on the 96 DPI monitor.
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_DPICHANGED, 0x00900090, 0), 0);
    // The scale read from the window has not changed, so there is nothing to report to the
    // handler.
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace Tovalin::Testing
