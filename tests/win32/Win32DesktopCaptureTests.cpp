/*
 * Checks desktop captures pixel by pixel against a simulated desktop with its own displays,
 * windows, cursor and GDI failures. The capture service works on another thread and delivers
 * through the dispatcher; the fixture sleeps until the dispatcher is woken, then runs the callback
 * on the test thread. Expected pixels come from window patterns or are read back from the
 * simulation, with alpha forced to opaque. The number of GDI objects is noted at the start and
 * compared once the results are gone, since an image still held counts as a bitmap.
 */
#include "tovalin/win32/Win32DesktopCapture.h"

#include "tests/platform/win32/compat/GdiTestSupport.h"
#include "tovalin/win32/FormatHexU64.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using GdiTestSupport::PatternPixel;
using GdiTestSupport::PresentingWindow;
using Tovalin::DesktopCaptureKind;
using Tovalin::DesktopCaptureRequest;
using Tovalin::DesktopCaptureResult;
using Tovalin::DesktopCaptureStatus;
using Tovalin::Platform::Win32::Win32DesktopCapture;

// Blue is the low byte. The alpha is 0 here but set in a capture, so a captured background pixel
// has the bytes 10 20 30 FF in memory.
constexpr std::uint32_t CaptureBackground = 0x00302010u;
constexpr const char* FirstDisplay = "\\\\.\\DISPLAY1";
constexpr const char* SecondDisplay = "\\\\.\\DISPLAY2";

std::string IdOf(HWND window)
{
    return Tovalin::Platform::Win32::FormatHexU64(reinterpret_cast<std::uintptr_t>(window));
}

DesktopCaptureRequest DisplayRequest(const char* display, bool cursor = false)
{
    DesktopCaptureRequest request;
    request.Kind = DesktopCaptureKind::Display;
    request.DisplayId = display;
    request.IncludeCursor = cursor;
    return request;
}

// The region is relative to the display's top left corner, not to the desktop. On the second
// display, whose origin is (200, 0), the region 5, 15, 20, 10 is the screen area from (205, 15) up
// to but not including (225, 25).
DesktopCaptureRequest RegionRequest(const char* display, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height)
{
    DesktopCaptureRequest request;
    request.Kind = DesktopCaptureKind::DisplayRegion;
    request.DisplayId = display;
    request.Region = { x, y, width, height };
    return request;
}

DesktopCaptureRequest WindowRequest(std::string id)
{
    DesktopCaptureRequest request;
    request.Kind = DesktopCaptureKind::Window;
    request.WindowId = std::move(id);
    return request;
}

// Finds the row by the stride and the column by 4 bytes per pixel: (10, 10) in an image with a
// stride of 800 is at 8000 + 40 = 8040. The result reads as 0xAARRGGBB on a little-endian machine.
// The coordinates are not checked and must lie inside the image.
std::uint32_t BitmapPixel(const Tovalin::Bitmap& bitmap, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bitmap.GetPixels() + static_cast<std::size_t>(y) * bitmap.GetStride() + x * 4, 4);
    return pixel;
}

// Two displays side by side, and a UI thread's dispatcher that the test pumps
// until its captures are delivered.
class DesktopCaptureTest : public ::testing::Test {
protected:
    DesktopCaptureTest()
    {
        Simulated::ResetState();
        Simulated::SetDisplays({
            { u"\\\\.\\DISPLAY1", { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, 96, 96, true },
            { u"\\\\.\\DISPLAY2", { 200, 0, 360, 120 }, { 200, 0, 360, 120 }, 96, 96, false },
        });
        Simulated::SetDesktopBackground(CaptureBackground);
        // The wake can come from the capture thread, so the flag is set under the mutex. It also
        // keeps a wake that arrives while the test is not waiting.
        dispatcher.SetWakeCallback([this] {
            std::lock_guard lock(mutex);
            woken = true;
            wake.notify_all();
        });
        before = Simulated::CountGdiObjects();
    }
    ~DesktopCaptureTest() override
    {
        // Removed first: the mutex and the condition variable are declared after the dispatcher
        // and the service, so they are destroyed before them, and a late wake must not touch them.
        dispatcher.SetWakeCallback({});
        Simulated::ResetState();
    }

    // Pumps the dispatcher until `done` holds or 10 s pass.
    template <typename Done>
    bool PumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Queue, condition, wait, in this order. A wake during the first two steps leaves the
            // flag set and the wait returns at once, so it is not lost. The condition is looked at
            // again only after a wake, so it has to depend on what the callbacks do.
            dispatcher.ProcessQueue();
            if (done())
                return true;
            std::unique_lock lock(mutex);
            if (!wake.wait_until(lock, deadline, [this] { return woken; }))
                return false;
            woken = false;
        }
    }

    DesktopCaptureResult Capture(const DesktopCaptureRequest& request)
    {
        std::optional<DesktopCaptureResult> result;
        Tovalin::AsyncOperation operation
            = service.CaptureAsync(request, [&](DesktopCaptureResult delivered) { result = std::move(delivered); });
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
        return result.value_or(DesktopCaptureResult {});
    }

    // Call it only when no result with an image is alive, as each one owns a bitmap that would be
    // counted.
    void ExpectNothingLeaked()
    {
        const Simulated::GdiObjectCounts after = Simulated::CountGdiObjects();
        EXPECT_EQ(after.bitmaps, before.bitmaps);
        EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    }

    Tovalin::Dispatcher dispatcher;
    Win32DesktopCapture service { dispatcher.GetHandle() };
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    Simulated::GdiObjectCounts before;
};

TEST_F(DesktopCaptureTest, CapturesExactlyWhatWindowsPresentedByDisplayRegionAndWindow)
{
    // The pattern depends on the window's number and on the position inside the window, so a pixel
    // tells which window it came from and where it was. A window made later lies in front.
    PresentingWindow first({ 10, 10, 60, 40 }, 1);
    PresentingWindow second({ 210, 20, 260, 50 }, 2);
    // Covers half of `first`, which a window capture still sees whole.
    PresentingWindow cover({ 35, 10, 80, 40 }, 3);
    // Alpha as a window presents it is anything; captures are opaque.
    std::optional<Simulated::PixelImage> transparent = Simulated::ReadWindowPixels(second.Get());
    ASSERT_TRUE(transparent.has_value());
    // Visits the alpha bytes at 3, 7, 11 and so on. Cast to a byte, the index runs from 3 to 255
    // and starts again at 3, so the alpha varies across the window.
    for (std::size_t i = 3; i < transparent->bgra.size(); i += 4)
        transparent->bgra[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(Simulated::SetWindowPixels(second.Get(), *transparent));

    struct Case {
        const char* name;
        DesktopCaptureRequest request;
        // The screen area the image must show, or the window whose pixels it must be.
        RECT area;
        HWND window;
        std::optional<std::string> displayId;
    };
    // In the window rows the area gives only the expected size. Their requests name no display,
    // yet the result must say which one the window is on.
    const Case cases[] = {
        { "first display", DisplayRequest(FirstDisplay), { 0, 0, 200, 100 }, nullptr, FirstDisplay },
        { "second display", DisplayRequest(SecondDisplay), { 200, 0, 360, 120 }, nullptr, SecondDisplay },
        { "region", RegionRequest(SecondDisplay, 5, 15, 20, 10), { 205, 15, 225, 25 }, nullptr, SecondDisplay },
        { "covered window", WindowRequest(IdOf(first.Get())), { 10, 10, 60, 40 }, first.Get(), FirstDisplay },
        { "window on the second display", WindowRequest(IdOf(second.Get())), { 210, 20, 260, 50 }, second.Get(),
            SecondDisplay },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopCaptureResult result = Capture(c.request);
        ASSERT_EQ(result.Status, DesktopCaptureStatus::Succeeded);
        EXPECT_EQ(result.DisplayId, c.displayId);
        ASSERT_NE(result.Image, nullptr);
        const int width = c.area.right - c.area.left;
        const int height = c.area.bottom - c.area.top;
        ASSERT_EQ(result.Image->GetPixelSize(), (Tovalin::PixelSize { width, height }));
        EXPECT_EQ(result.Image->GetStride(), width * 4);
        EXPECT_EQ(result.Image->GetPixelFormat(), Tovalin::Bitmap::FormatBgra8888);
        // For a window the expected image is its own content, even where another window hides it;
        // for a display or a region it is the composed desktop.
        const Simulated::PixelImage expected = c.window != nullptr ? *Simulated::ReadWindowPixels(c.window)
                                                                   : Simulated::ReadDesktopPixels(c.area);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t want = 0;
                std::memcpy(&want, expected.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
                // The alpha of the expected pixel is overwritten, because the stored one can be
                // anything. The assertion stops at the first wrong pixel instead of reporting
                // thousands.
                ASSERT_EQ(BitmapPixel(*result.Image, x, y), want | 0xFF000000u) << x << "," << y;
            }
        }
    }
    // Spot checks that the composition is what the windows drew, row 0 on top.
    const DesktopCaptureResult display = Capture(DisplayRequest(FirstDisplay));
    ASSERT_EQ(display.Status, DesktopCaptureStatus::Succeeded);
    // The expected values here do not come from ReadDesktopPixels, so they also catch an error
    // shared by the capture and the read back. The pixel (79, 39) further down is the last one of
    // `cover`: 79 - 35 = 44 and 39 - 10 = 29.
    EXPECT_EQ(BitmapPixel(*display.Image, 10, 10), PatternPixel(1, 0, 0));
    EXPECT_EQ(BitmapPixel(*display.Image, 35, 10), PatternPixel(3, 0, 0));
    EXPECT_EQ(BitmapPixel(*display.Image, 0, 0), CaptureBackground | 0xFF000000u);
    EXPECT_EQ(BitmapPixel(*display.Image, 79, 39), PatternPixel(3, 44, 29));
}

TEST_F(DesktopCaptureTest, CapturesADisplayLeftOfAndAboveThePrimary)
{
    Simulated::SetDisplays({
        { u"\\\\.\\DISPLAY1", { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, 96, 96, true },
        { u"\\\\.\\DISPLAY2", { -160, -120, 0, 0 }, { -160, -120, 0, 0 }, 96, 96, false },
    });
    PresentingWindow window({ -150, -110, -100, -80 }, 4);
    const DesktopCaptureResult result = Capture(DisplayRequest(SecondDisplay));
    ASSERT_EQ(result.Status, DesktopCaptureStatus::Succeeded);
    ASSERT_EQ(result.Image->GetPixelSize(), (Tovalin::PixelSize { 160, 120 }));
    // Desktop coordinates are negative here, but the image still starts at (0, 0): column 10 is
    // -160 + 10 = -150 and row 10 is -120 + 10 = -110, the window's top left corner.
    EXPECT_EQ(BitmapPixel(*result.Image, 10, 10), PatternPixel(4, 0, 0));
    EXPECT_EQ(BitmapPixel(*result.Image, 59, 39), PatternPixel(4, 49, 29));
    EXPECT_EQ(BitmapPixel(*result.Image, 0, 0), CaptureBackground | 0xFF000000u);
    const DesktopCaptureResult region = Capture(RegionRequest(SecondDisplay, 10, 10, 5, 5));
    ASSERT_EQ(region.Status, DesktopCaptureStatus::Succeeded);
    EXPECT_EQ(BitmapPixel(*region.Image, 0, 0), PatternPixel(4, 0, 0));
}

TEST_F(DesktopCaptureTest, LeavesOutExcludedAndCloakedWindows)
{
    PresentingWindow under({ 0, 0, 50, 50 }, 1);
    PresentingWindow over({ 0, 0, 50, 50 }, 2);
    struct Case {
        const char* name;
        DWORD affinity;
        BOOL cloaked;
        std::uint32_t seen;
    };
    const Case cases[] = {
        { "shown", WDA_NONE, FALSE, PatternPixel(2, 5, 5) },
        { "excluded from capture", WDA_EXCLUDEFROMCAPTURE, FALSE, PatternPixel(1, 5, 5) },
        { "cloaked", WDA_NONE, TRUE, PatternPixel(1, 5, 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets both attributes, so the cloaked row also undoes the exclusion made by the
        // row before it.
        ASSERT_TRUE(SetWindowDisplayAffinity(over.Get(), c.affinity));
        ASSERT_EQ(DwmSetWindowAttribute(over.Get(), DWMWA_CLOAK, &c.cloaked, sizeof(c.cloaked)), S_OK);
        const DesktopCaptureResult result = Capture(RegionRequest(FirstDisplay, 0, 0, 10, 10));
        ASSERT_EQ(result.Status, DesktopCaptureStatus::Succeeded);
        EXPECT_EQ(BitmapPixel(*result.Image, 5, 5), c.seen);
    }
}

TEST_F(DesktopCaptureTest, ZOrderDecidesWhichWindowShows)
{
    PresentingWindow first({ 0, 0, 20, 20 }, 1);
    PresentingWindow second({ 0, 0, 20, 20 }, 2);
    EXPECT_EQ(BitmapPixel(*Capture(RegionRequest(FirstDisplay, 0, 0, 20, 20)).Image, 3, 3), PatternPixel(2, 3, 3));
    ASSERT_TRUE(SetWindowPos(first.Get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(BitmapPixel(*Capture(RegionRequest(FirstDisplay, 0, 0, 20, 20)).Image, 3, 3), PatternPixel(1, 3, 3));
    ShowWindow(first.Get(), SW_MINIMIZE);
    EXPECT_EQ(BitmapPixel(*Capture(RegionRequest(FirstDisplay, 0, 0, 20, 20)).Image, 3, 3), PatternPixel(2, 3, 3));
}

TEST_F(DesktopCaptureTest, RequestsThatCannotBeCapturedReportWhy)
{
    PresentingWindow window({ 0, 0, 10, 10 }, 1);
    // The temporary object dies at the end of this statement and its window with it, which leaves
    // a handle value that names no window.
    HWND destroyed = PresentingWindow({ 0, 0, 10, 10 }, 2).Get();
    DesktopCaptureRequest displayWithWindow = DisplayRequest(FirstDisplay);
    displayWithWindow.WindowId = IdOf(window.Get());
    DesktopCaptureRequest wholeDesktop;
    wholeDesktop.Kind = DesktopCaptureKind::WholeDesktop;
    DesktopCaptureRequest wholeDesktopOfDisplay = wholeDesktop;
    wholeDesktopOfDisplay.DisplayId = FirstDisplay;
    DesktopCaptureRequest kindSeven = DisplayRequest(FirstDisplay);
    kindSeven.Kind = static_cast<DesktopCaptureKind>(7);
    struct Case {
        const char* name;
        DesktopCaptureRequest request;
        DesktopCaptureStatus status;
    };
    // The second display is 160×120. A region may end on its edge, 140 + 20 = 160, but not past
    // it, 141 + 20 = 161. The sum 0x7FFFFFF0 + 100 does not fit in 32 signed bits; wrapped to a
    // negative number, it would pass a plain comparison with the width. An unknown display is
    // reported before its region is judged, and a wrong combination of fields before an
    // unsupported kind.
    const Case cases[] = {
        { "display with a window id", displayWithWindow, DesktopCaptureStatus::InvalidRequest },
        { "region one pixel past the right edge", RegionRequest(SecondDisplay, 141, 0, 20, 10),
            DesktopCaptureStatus::InvalidRequest },
        { "region ending on the right edge", RegionRequest(SecondDisplay, 140, 0, 20, 10),
            DesktopCaptureStatus::Succeeded },
        { "region ending on the bottom edge", RegionRequest(SecondDisplay, 0, 110, 10, 10),
            DesktopCaptureStatus::Succeeded },
        { "region one pixel past the bottom edge", RegionRequest(SecondDisplay, 0, 111, 10, 10),
            DesktopCaptureStatus::InvalidRequest },
        { "region larger than the display", RegionRequest(FirstDisplay, 0, 0, 201, 10),
            DesktopCaptureStatus::InvalidRequest },
        { "region whose end overflows", RegionRequest(FirstDisplay, 0x7FFFFFF0, 0, 100, 10),
            DesktopCaptureStatus::InvalidRequest },
        { "disconnected display, before its region", RegionRequest("\\\\.\\DISPLAY9", 0, 0, 5000, 5000),
            DesktopCaptureStatus::NotFound },
        { "display id differing in case", DisplayRequest("\\\\.\\display1"), DesktopCaptureStatus::NotFound },
        { "whole desktop", wholeDesktop, DesktopCaptureStatus::Unsupported },
        { "whole desktop of a display", wholeDesktopOfDisplay, DesktopCaptureStatus::InvalidRequest },
        { "kind 7", kindSeven, DesktopCaptureStatus::InvalidRequest },
        { "window id not hexadecimal", WindowRequest("zz"), DesktopCaptureStatus::InvalidRequest },
        // Read as strtoull reads it: "-1" wraps to a handle that names no window.
        { "window id with a sign", WindowRequest("-1"), DesktopCaptureStatus::NotFound },
        { "destroyed window", WindowRequest(IdOf(destroyed)), DesktopCaptureStatus::NotFound },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopCaptureResult result = Capture(c.request);
        EXPECT_EQ(result.Status, c.status);
        EXPECT_EQ(result.Image != nullptr, c.status == DesktopCaptureStatus::Succeeded);
        EXPECT_EQ(result.DisplayId.has_value(), c.status == DesktopCaptureStatus::Succeeded);
    }
    struct Support {
        std::int32_t kind;
        std::int32_t answer;
    };
    // Kinds 7 and -1 get the same answer as kind 1, so this number alone does not tell them apart.
    const Support supports[] = { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 }, { 7, 1 }, { -1, 1 } };
    for (const Support& s : supports)
        EXPECT_EQ(service.GetCaptureSupport(static_cast<DesktopCaptureKind>(s.kind)), s.answer) << s.kind;
    ExpectNothingLeaked();
}

TEST_F(DesktopCaptureTest, FailingGdiCallsGiveFailedAndReleaseEverything)
{
    // Both windows fill the same area, so pixel (1, 1) shows whether a window was drawn by itself,
    // pattern 1, or copied from the screen, pattern 2.
    PresentingWindow covered({ 0, 0, 10, 10 }, 1);
    PresentingWindow cover({ 0, 0, 10, 10 }, 2);
    struct Case {
        const char* name;
        std::vector<const char*> failing;
        DesktopCaptureRequest request;
        DesktopCaptureStatus status;
        // The pixel (1, 1) of a successful capture.
        std::uint32_t seen;
    };
    // The rows stop the capture at different GDI calls, so the count at the end also covers
    // captures given up halfway. A failing PrintWindow alone does not fail the capture, because
    // BitBlt is tried next; only both together do.
    const Case cases[] = {
        { "no memory DC", { "CreateCompatibleDC" }, DisplayRequest(FirstDisplay), DesktopCaptureStatus::Failed, 0 },
        { "no DIB section", { "CreateDIBSection" }, DisplayRequest(FirstDisplay), DesktopCaptureStatus::Failed, 0 },
        { "no selection", { "SelectObject" }, DisplayRequest(FirstDisplay), DesktopCaptureStatus::Failed, 0 },
        { "no copy", { "BitBlt" }, DisplayRequest(FirstDisplay), DesktopCaptureStatus::Failed, 0 },
        { "no flush", { "GdiFlush" }, WindowRequest(IdOf(covered.Get())), DesktopCaptureStatus::Failed, 0 },
        // Without PrintWindow the window's area of the screen is copied, cover and all.
        { "screen copy instead", { "PrintWindow" }, WindowRequest(IdOf(covered.Get())),
            DesktopCaptureStatus::Succeeded, PatternPixel(2, 1, 1) },
        { "neither copy", { "PrintWindow", "BitBlt" }, WindowRequest(IdOf(covered.Get())),
            DesktopCaptureStatus::Failed, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched on just for the capture and off again before the checks, so one row's failures
        // do not carry over to the next.
        for (const char* name : c.failing)
            Simulated::SetGdiCallFails(name, true);
        const DesktopCaptureResult result = Capture(c.request);
        for (const char* name : c.failing)
            Simulated::SetGdiCallFails(name, false);
        EXPECT_EQ(result.Status, c.status);
        if (result.Status == DesktopCaptureStatus::Succeeded) {
            EXPECT_EQ(BitmapPixel(*result.Image, 1, 1), c.seen);
        }
    }
    ExpectNothingLeaked();
}

TEST_F(DesktopCaptureTest, TheImageOwnsItsDibSectionUntilReleased)
{
    DesktopCaptureResult result = Capture(DisplayRequest(FirstDisplay));
    ASSERT_EQ(result.Status, DesktopCaptureStatus::Succeeded);
    // One bitmap more but no extra device context: contexts are released before the result is
    // delivered, while the image keeps the DIB section that holds its pixels.
    EXPECT_EQ(Simulated::CountGdiObjects().bitmaps, before.bitmaps + 1);
    EXPECT_EQ(Simulated::CountGdiObjects().deviceContexts, before.deviceContexts);
    result.Image.reset();
    ExpectNothingLeaked();
}

TEST_F(DesktopCaptureTest, DrawsTheCursorOnlyWhenAskedAndWithinReach)
{
    // An 80×80 red cursor with its hot spot at (0, 0), larger than the
    // 64-pixel allowance so that a partly visible cursor shows; with alpha
    // (opaque red), or without (its AND mask clears what lies below and its
    // colour, alpha 0, is XORed in): the capture is opaque either way.
    const auto makeCursor = [](std::uint32_t redPixel) {
        std::vector<std::uint32_t> red(80 * 80, redPixel);
        const BITMAPINFO info = GdiTestSupport::DibInfo(80, -80);
        void* bits = nullptr;
        HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::memcpy(bits, red.data(), red.size() * 4);
        // At one bit per pixel, 80 pixels take 10 bytes per row, an even number as CreateBitmap
        // requires.
        std::vector<std::uint8_t> zeros(10 * 80, 0);
        HBITMAP mask = CreateBitmap(80, 80, 1, 1, zeros.data());
        ICONINFO iconInfo { FALSE, 0, 0, mask, color };
        HCURSOR made = CreateIconIndirect(&iconInfo);
        // CreateIconIndirect copies both bitmaps, so the originals are still the caller's to
        // delete.
        DeleteObject(mask);
        DeleteObject(color);
        return made;
    };
    HCURSOR cursor = makeCursor(0xFFFF0000u);
    HCURSOR withoutAlpha = makeCursor(0x00FF0000u);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(withoutAlpha, nullptr);

    struct Case {
        const char* name;
        bool include;
        bool showing;
        POINT position;
        // Captured from the second display (origin 200, 0); the pixel looked at.
        int x;
        int y;
        bool red;
        bool alpha = true;
    };
    // Positions are on the desktop, x and y in the image. At 136 the cursor spans 136 to 215,
    // which is image columns 0 to 15, so column 15 is red. At 135 it would still reach column 14,
    // but it starts more than 64 pixels outside and is left out, so column 0 is not red. Rows
    // behave the same: -64 reaches row 15, and -65 is not drawn.
    const Case cases[] = {
        { "asked", true, true, { 250, 30 }, 50, 30, true },
        { "a cursor without alpha", true, true, { 250, 30 }, 50, 30, true, false },
        { "not asked", false, true, { 250, 30 }, 50, 30, false },
        { "hidden", true, false, { 250, 30 }, 50, 30, false },
        { "64 pixels left of the area", true, true, { 136, 30 }, 15, 30, true },
        { "65 pixels left of the area", true, true, { 135, 30 }, 0, 30, false },
        { "64 pixels above the area", true, true, { 250, -64 }, 50, 15, true },
        { "65 pixels above the area", true, true, { 250, -65 }, 50, 0, false },
        { "on the last column", true, true, { 359, 119 }, 159, 119, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCursor(c.alpha ? cursor : withoutAlpha);
        Simulated::SetCursorPosition(c.position);
        Simulated::SetCursorShowing(c.showing);
        const DesktopCaptureResult result = Capture(DisplayRequest(SecondDisplay, c.include));
        ASSERT_EQ(result.Status, DesktopCaptureStatus::Succeeded);
        EXPECT_EQ(BitmapPixel(*result.Image, c.x, c.y) == 0xFFFF0000u, c.red);
        // A cursor without alpha leaves alpha 0 in the pixels it touches, so the capture has to
        // make the image opaque after drawing the cursor, not before.
        EXPECT_EQ(BitmapPixel(*result.Image, c.x, c.y) >> 24, 0xFFu);
    }
    // A cursor must not be destroyed while it is in use, so it is taken off first.
    SetCursor(nullptr);
    DestroyCursor(cursor);
    DestroyCursor(withoutAlpha);
}

TEST_F(DesktopCaptureTest, CapturesRunOneAtATimeAndAFullQueueRefusesTheNext)
{
    // Stops the worker inside this GDI call until it is let go below, which keeps the queue from
    // draining.
    Simulated::SetGdiCallHeld("CreateCompatibleDC", true);
    std::vector<DesktopCaptureStatus> delivered;
    std::vector<Tovalin::AsyncOperation> operations;
    const auto submit = [&] {
        operations.push_back(service.CaptureAsync(RegionRequest(FirstDisplay, 0, 0, 4, 4),
            [&](DesktopCaptureResult result) { delivered.push_back(result.Status); }));
    };
    submit();
    // The first capture waits inside GDI on the worker; 64 more fill the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first capture must have left the queue before more are added; still waiting there, it
    // would take one of the 64 places and an earlier submission would be refused.
    while (Simulated::CountWaitingGdiCalls() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Simulated::CountWaitingGdiCalls(), 1u);
    for (int i = 0; i < 64; ++i)
        submit();
    // A queued capture that is cancelled is never delivered.
    operations[10].Cancel();
    // The cancelled capture keeps its place until the worker reaches it, so the queue still counts
    // as full and this one is refused.
    submit();
    // Only the refusal can arrive while the worker is held, so it comes ahead of the captures
    // submitted before it.
    ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0], DesktopCaptureStatus::Failed) << "the 66th capture is refused";
    Simulated::SetGdiCallHeld("CreateCompatibleDC", false);
    // Of 66 submitted, the cancelled one is missing, which makes 65: the refusal and 64 captures
    // that succeed.
    ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 65; }));
    for (std::size_t i = 1; i < delivered.size(); ++i)
        EXPECT_EQ(delivered[i], DesktopCaptureStatus::Succeeded) << i;
    operations.clear();
    ExpectNothingLeaked();
}

} // namespace
