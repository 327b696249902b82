/*
 * Checks how the compat layer collects update regions, turns them into WM_PAINT, hands them out
 * through BeginPaint and blends a layered window into the desktop. Most tests create a window that
 * writes what it receives to a TestWindowLog, then compare that log, the message queue or
 * GetUpdateRect with the expected outcome. A new window can already have messages and a region of
 * its own, so tests that depend on either pump or validate first and set up their case afterwards.
 * Tests that read the queue run their body through OnFreshThread.
 */
#include "GdiTestSupport.h"
#include "TestWindows.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/PaintTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using TestWindows::CreateLoggingWindow;
using TestWindows::OnFreshThread;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

// The reset runs on both sides of a test, so neither what ran earlier nor an injected failure left
// on by a failed assertion reaches the next test.
class PaintingTest : public ::testing::Test {
protected:
    PaintingTest() { Simulated::ResetState(); }
    ~PaintingTest() override { Simulated::ResetState(); }
};

// Takes and dispatches everything the queue offers now, WM_PAINT included
// (which stays until validated), at most `limit` messages.
std::vector<UINT> PumpMessages(int limit = 20)
{
    std::vector<UINT> taken;
    MSG message {};
    // The limit ends the loop when a window procedure leaves WM_PAINT unvalidated, since each peek
    // would offer it again. The count is tested before the peek, so with 20 the twenty-first
    // message stays in the queue.
    while (limit-- > 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(message.message);
        DispatchMessageW(&message);
    }
    return taken;
}

// Compares edges, not areas: two empty rectangles at different places differ. A check for "no
// region" therefore needs exactly 0, 0, 0, 0.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PaintingTest, PaintComesAfterPostedMessagesAndBeforeTimersUntilTheWindowIsValidated)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        // Clears away what creating and showing the window queued, so that the three sources set
        // up below are the ones being ordered.
        PumpMessages();
        ValidateRect(window.Get(), nullptr);
        // Timer, paint and post are requested in the reverse of the order in which they must
        // arrive, so arrival in request order would fail.
        ASSERT_NE(SetTimer(window.Get(), 5, 0, nullptr), 0u);
        ASSERT_TRUE(InvalidateRect(window.Get(), nullptr, FALSE));
        ASSERT_TRUE(PostMessageW(window.Get(), WM_USER + 1, 0, 0));
        MSG message {};
        ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
        EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 1));
        ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
        EXPECT_EQ(message.message, WM_PAINT);
        EXPECT_EQ(message.hwnd, window.Get());
        // The logging procedure leaves WM_PAINT to DefWindowProcW, which validates.
        DispatchMessageW(&message);
        // GetMessageW blocks until the timer is due, so no sleep is needed. Had the paint not been
        // validated, WM_PAINT would come back here instead.
        ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
        EXPECT_EQ(message.message, WM_TIMER);
        // The timer repeats, so it has to be gone before the queue can be expected to be empty.
        KillTimer(window.Get(), 5);
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    });
}

TEST_F(PaintingTest, AHiddenWindowKeepsItsRegionButGetsNoPaintAndTheQueueStaysQuiet)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW));
        PumpMessages();
        ASSERT_TRUE(InvalidateRect(window.Get(), nullptr, TRUE));
        MSG message {};
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        // An idle wait must not wake for a window that cannot be painted.
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 30, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
            static_cast<DWORD>(WAIT_TIMEOUT));
        RECT update {};
        // The region is read last, which shows that it survived both the peek and the wait.
        EXPECT_TRUE(GetUpdateRect(window.Get(), &update, FALSE));
    });
}

TEST_F(PaintingTest, TheUpdateRegionGrowsAndShrinksAsInvalidatedAndValidated)
{
    struct Step {
        bool invalidate;
        // Empty stands for the null pointer, which makes either call cover the whole client area.
        std::optional<RECT> rect;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The bounding box of what remains, not the exact region. Empty means GetUpdateRect must
        // return FALSE and give back a zeroed rectangle.
        std::optional<RECT> expected;
    };
    // The logging window is 300 x 200 and its client area the whole window here.
    const std::vector<Case> cases {
        { "nothing invalidated", {}, std::nullopt },
        { "one rectangle", { { true, RECT { 10, 20, 30, 40 } } }, RECT { 10, 20, 30, 40 } },
        { "two rectangles bound each other", { { true, RECT { 10, 20, 30, 40 } }, { true, RECT { 50, 5, 60, 25 } } },
            RECT { 10, 5, 60, 40 } },
        { "clipped to the client area", { { true, RECT { -10, -10, 400, 50 } } }, RECT { 0, 0, 300, 50 } },
        { "outside the client area", { { true, RECT { 400, 400, 500, 500 } } }, std::nullopt },
        { "the whole client area", { { true, std::nullopt } }, RECT { 0, 0, 300, 200 } },
        { "validated whole", { { true, std::nullopt }, { false, std::nullopt } }, std::nullopt },
        { "a covering rectangle validates", { { true, RECT { 10, 10, 20, 20 } }, { false, RECT { 0, 0, 50, 50 } } },
            std::nullopt },
        { "a band off the top", { { true, RECT { 10, 10, 50, 50 } }, { false, RECT { 0, 0, 100, 30 } } },
            RECT { 10, 30, 50, 50 } },
        { "a hole leaves the bounds", { { true, RECT { 10, 10, 50, 50 } }, { false, RECT { 20, 20, 30, 30 } } },
            RECT { 10, 10, 50, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        ValidateRect(window.Get(), nullptr);
        for (const Step& step : c.steps) {
            const RECT* rect = step.rect ? &*step.rect : nullptr;
            if (step.invalidate)
                ASSERT_TRUE(InvalidateRect(window.Get(), rect, FALSE));
            else
                ASSERT_TRUE(ValidateRect(window.Get(), rect));
        }
        // Starts with values that no case expects, so a GetUpdateRect that leaves the rectangle
        // untouched is noticed.
        RECT update { 1, 2, 3, 4 };
        const BOOL hasRegion = GetUpdateRect(window.Get(), &update, FALSE);
        EXPECT_EQ(hasRegion != FALSE, c.expected.has_value());
        EXPECT_TRUE(SameRect(update, c.expected.value_or(RECT {})));
    }
}

TEST_F(PaintingTest, BeginPaintErasesWhenAskedHandsOutTheRegionAndValidatesIt)
{
    struct Case {
        const char* name;
        BOOL erase;
        // The window's answer to WM_ERASEBKGND: nonzero says the background is done, zero leaves
        // it to the painter, which BeginPaint reports as fErase TRUE.
        std::optional<LRESULT> eraseAnswer;
        bool expectEraseMessage;
        BOOL expectedFErase;
    };
    const Case cases[] {
        { "no erase asked", FALSE, std::nullopt, false, FALSE },
        { "the window erased", TRUE, LRESULT { 1 }, true, FALSE },
        { "the window left it", TRUE, LRESULT { 0 }, true, TRUE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&] {
            TestWindowLog log;
            log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message == WM_ERASEBKGND)
                    return c.eraseAnswer;
                return std::nullopt;
            };
            ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
            ValidateRect(window.Get(), nullptr);
            const RECT area { 5, 6, 70, 80 };
            InvalidateRect(window.Get(), &area, c.erase);
            {
                // Cleared after the invalidation, so an erase message found later was sent by
                // BeginPaint. The mutex guards the message list.
                std::lock_guard lock(log.mutex);
                log.messages.clear();
            }
            PAINTSTRUCT paint {};
            HDC dc = BeginPaint(window.Get(), &paint);
            ASSERT_NE(dc, nullptr);
            EXPECT_EQ(paint.hdc, dc);
            EXPECT_TRUE(SameRect(paint.rcPaint, area));
            EXPECT_EQ(paint.fErase, c.expectedFErase);
            const std::vector<TestWindows::LoggedMessage> erases = log.Between(WM_ERASEBKGND, WM_ERASEBKGND);
            ASSERT_EQ(erases.size(), c.expectEraseMessage ? 1u : 0u);
            if (c.expectEraseMessage) {
                // The erase message must carry the DC that BeginPaint returns, so that background
                // and painting land on the same surface.
                EXPECT_EQ(erases[0].wParam, reinterpret_cast<WPARAM>(dc));
            }
            EXPECT_TRUE(EndPaint(window.Get(), &paint));
            RECT update {};
            EXPECT_FALSE(GetUpdateRect(window.Get(), &update, FALSE));
            MSG message {};
            // The filter looks at this window's WM_PAINT alone, so other queued messages do not
            // disturb the check.
            EXPECT_FALSE(PeekMessageW(&message, window.Get(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
        });
    }
}

TEST_F(PaintingTest, UpdateWindowPaintsAtOnceOnlyWhenThereIsSomethingToPaint)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        PumpMessages();
        ValidateRect(window.Get(), nullptr);
        const auto paints = [&] { return log.Between(WM_PAINT, WM_PAINT).size(); };
        // The pump above may have logged paints already, so the counts below are relative to this
        // one. Nothing is pumped from here on: a higher count means that UpdateWindow reached the
        // procedure without the queue.
        const std::size_t before = paints();
        EXPECT_TRUE(UpdateWindow(window.Get()));
        EXPECT_EQ(paints(), before);
        InvalidateRect(window.Get(), nullptr, FALSE);
        EXPECT_TRUE(UpdateWindow(window.Get()));
        EXPECT_EQ(paints(), before + 1);
        // Cleared first, so that the error read below must come from this call.
        SetLastError(0);
        EXPECT_FALSE(UpdateWindow(reinterpret_cast<HWND>(0x7777)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    });
}

TEST_F(PaintingTest, ALayeredWindowComposesWithItsAlphaOverWhatLiesBelow)
{
    struct Case {
        BYTE alpha;
        std::uint8_t expectedBlue;
    };
    // Below: blue 0x00; above: blue 0xFF.
    const Case cases[] { { 0, 0x00 }, { 128, 0x80 }, { 255, 0xFF } };
    // Each channel is above * alpha / 255 + below * (255 - alpha) / 255. With blue 255 over 0 and
    // alpha 128 that gives 128, or 0x80.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alpha));
        GdiTestSupport::PresentingWindow below(RECT { 100, 100, 140, 140 }, 1, false);
        // Made second on the same rectangle, so it lies on top and covers the other window
        // completely.
        GdiTestSupport::PresentingWindow above(RECT { 100, 100, 140, 140 }, 2, false);
        // Fills the whole 40 x 40 window with one colour. A pixel is 0xAARRGGBB with blue in the
        // low byte, so 0xFF0000FF is opaque blue and 0xFF000000 opaque black.
        const auto fill = [](HWND window, std::uint32_t pixel) {
            std::vector<std::uint32_t> pixels(40 * 40, pixel);
            const BITMAPINFO info = GdiTestSupport::DibInfo(40, -40);
            HDC dc = GetDC(window);
            StretchDIBits(dc, 0, 0, 40, 40, 0, 0, 40, 40, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            ReleaseDC(window, dc);
        };
        fill(below.Get(), 0xFF000000u);
        fill(above.Get(), 0xFF0000FFu);
        // The style must be set before the attributes, which are refused without it. Or-ing it in
        // keeps the other extended styles.
        SetWindowLongPtrW(above.Get(), GWL_EXSTYLE, GetWindowLongPtrW(above.Get(), GWL_EXSTYLE) | WS_EX_LAYERED);
        ASSERT_TRUE(SetLayeredWindowAttributes(above.Get(), 0, c.alpha, LWA_ALPHA));
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(above.Get(), nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, c.alpha);
        EXPECT_EQ(flags, LWA_ALPHA);
        // One pixel inside both windows: four bytes in the order blue, green, red, alpha.
        const Simulated::PixelImage desktop = Simulated::ReadDesktopPixels(RECT { 110, 110, 111, 111 });
        ASSERT_EQ(desktop.bgra.size(), 4u);
        EXPECT_EQ(desktop.bgra[0], c.expectedBlue);
    }
}

TEST_F(PaintingTest, LayeredAttributesNeedTheLayeredStyle)
{
    GdiTestSupport::PresentingWindow window(RECT { 0, 0, 10, 10 }, 1, false);
    SetLastError(0);
    EXPECT_FALSE(SetLayeredWindowAttributes(window.Get(), 0, 10, LWA_ALPHA));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The window is layered from here on but has no attributes yet, so reading them must still
    // fail.
    SetWindowLongPtrW(window.Get(), GWL_EXSTYLE, WS_EX_LAYERED);
    BYTE alpha = 0;
    SetLastError(0);
    EXPECT_FALSE(GetLayeredWindowAttributes(window.Get(), nullptr, &alpha, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PaintingTest, InjectedFailuresOfGetDcSetTimerAndPostMessageEndWhenReset)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        // Counts calls: one GetDC fails and the next succeeds without a reset.
        Simulated::FailNextGetDc(1);
        SetLastError(0);
        EXPECT_EQ(GetDC(window.Get()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DC_NOT_FOUND));
        HDC dc = GetDC(window.Get());
        EXPECT_NE(dc, nullptr);
        ReleaseDC(window.Get(), dc);
        // Unlike the GetDC count, these two are switches that stay on until ResetPaintState turns
        // them off.
        Simulated::SetTimerFails(true);
        Simulated::SetPostMessageFails(true);
        EXPECT_EQ(SetTimer(window.Get(), 1, 10, nullptr), 0u);
        EXPECT_FALSE(PostMessageW(window.Get(), WM_USER, 0, 0));
        Simulated::ResetPaintState();
        EXPECT_NE(SetTimer(window.Get(), 1, 10, nullptr), 0u);
        EXPECT_TRUE(PostMessageW(window.Get(), WM_USER, 0, 0));
        KillTimer(window.Get(), 1);
    });
}

} // namespace
