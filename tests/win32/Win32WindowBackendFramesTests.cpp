/*
 * Checks how a backend window turns frame requests into pixels on the screen and when it lets
 * frames, ticks and memory go. A FrameRecorder answers the backend's prepare and render calls, a
 * Cairo CPU target does the drawing, and the window tests read the window's pixels back or count
 * what was asked for. The usual order is to create the backend, show it, pump until idle, change a
 * recorder field, request a frame and pump again before looking. Simulator switches such as
 * failing GetDC or timers are set by free functions, so the tests put them back before the next
 * case. The last two tests use no real window: one checks the timing arithmetic, the other the
 * lending of the CPU buffer.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/FakeCpuFrameProvider.h"

#include "tovalin/win32/Win32CpuPresentationSurface.h"
#include "tovalin/win32/Win32FrameClock.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/PaintTesting.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

namespace Simulated = Win32Compat::Testing;
using Platform::Win32::FrameTimingFromClock;
using Platform::Win32::Win32CpuPresentationSurface;

// Frame colours as the window shows them: B, G, R, A read little-endian.
constexpr std::uint32_t ClearPixel = 0xFF202020u;
// Opaque red is stored as the bytes 00 00 FF FF, which read little-endian give 0xFFFF0000.
constexpr std::uint32_t RedPixel = 0xFFFF0000u;
constexpr std::uint32_t GreenPixel = 0xFF00FF00u;

// Draws every frame whole in the clear colour the backend asks for, with a
// rectangle of `fill` over it; counts what the backend asked for.
struct FrameRecorder {
    CountingHost host;
    // Grows by one with each prepare call, so its size is the frame count the tests compare, and
    // its entries show what size, background and retained state the backend offered.
    std::vector<RenderTargetFrameInfo> prepared;
    // Covers columns and rows 10 to 29. The render lambda reads it, like the fill, when a frame is
    // drawn, so a test can change it between frames.
    Rect rect { 10, 10, 20, 20 };
    Color fill = Color::FromArgb(255, 255, 0, 0);
    // Damage the next frames present; full when unset.
    std::optional<PixelRect> damage;

    // Both lambdas capture `this`, so the recorder must stay where it is for as long as the
    // backend may ask for a frame. The damage is decided in prepare and the drawing done in
    // render, with the prepared frame carrying the state between them.
    WindowRenderHandler Handler()
    {
        WindowRenderHandler handler;
        handler.prepare = [this](const RenderTargetFrameInfo& info) {
            prepared.push_back(info);
            FrameDamage frameDamage;
            if (damage)
                frameDamage.rects.Add(*damage);
            else
                frameDamage.full = 1;
            // Render gets only the prepared frame and not `info`, so the background and size must
            // travel inside it.
            PresentationRenderFrame frame;
            frame.background = info.background;
            frame.surfaceSize = info.size;
            return PreparedPresentationFrame(frameDamage, frame, host);
        };
        // Fills the whole surface whatever the damage says. That lets a test tell the part that
        // was drawn from the part that was presented.
        handler.render = [this](DrawingContext& context, PreparedPresentationFrame& frame) {
            context.BeginRenderFrame(frame.renderFrame);
            const PixelSize size = frame.renderFrame.surfaceSize;
            context.FillRectangle(Rect { 0, 0, double(size.width), double(size.height) }, frame.renderFrame.background);
            context.FillRectangle(rect, fill);
            context.EndRenderFrame();
            return PresentationTransaction(frame);
        };
        return handler;
    }
};

// Adds to the window fixture a backend wired to a recorder, a way to read single client pixels,
// and a wait with a time limit for work that depends on timers.
class WindowFramesTest : public WindowBackendTest {
protected:
    // Leaves the window hidden, so the caller decides when the first frame is due. The reference
    // must not be used after the test clears `backends`.
    Backend& CreateDrawnBackend(FrameRecorder& recorder, Size clientSize = Size { 200, 120 })
    {
        WindowPlatformState state;
        state.clientSize = clientSize;
        Backend& backend = CreateBackend(state);
        backend.SetFrameSource(std::make_unique<Rendering::Cairo::CairoCpuRenderTarget>(&backend));
        backend.SetRenderHandler(recorder.Handler());
        return backend;
    }

    // The client area's pixel at (x, y) as the window last presented it.
    static std::uint32_t ClientPixel(HWND window, int x, int y)
    {
        // The image is indexed from the window's outer corner, so client coordinates are shifted
        // by the distance to the client origin. With an origin 8 right of and 31 below that
        // corner, client pixel (10, 10) is column 18, row 41.
        RECT frame {};
        POINT origin {};
        GetWindowRect(window, &frame);
        ClientToScreen(window, &origin);
        const std::optional<Simulated::PixelImage> image = Simulated::ReadWindowPixels(window);
        // Without an image the result is 0, which matches none of the three opaque colours, so a
        // failed read fails the comparison instead of passing unnoticed.
        if (!image)
            return 0;
        const int column = origin.x - frame.left + x;
        const int row = origin.y - frame.top + y;
        std::uint32_t pixel = 0;
        // Rows are packed at four bytes a pixel. The point must lie inside the client area, since
        // the offset is used as it is; memcpy reads the four bytes without asking for alignment.
        std::memcpy(&pixel, image->bgra.data() + (static_cast<std::size_t>(row) * image->width + column) * 4, 4);
        return pixel;
    }

    // Pumps until the predicate holds or a second passed.
    template <typename Predicate>
    static bool PumpUntil(Predicate done)
    {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Sleeps until input comes, but for 20 ms at most, so a predicate that turns true
            // without a message is noticed soon. MWMO_INPUTAVAILABLE also wakes for input that was
            // seen earlier and is still queued.
            MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            PumpUntilIdle();
        }
        return true;
    }
};

TEST_F(WindowFramesTest, ShowPresentsTheFirstFrameOnTheClearColourPixelExact)
{
    FrameRecorder recorder;
    Backend& backend = CreateDrawnBackend(recorder);
    backend.Show(true);
    PumpUntilIdle();
    const HWND window = backend.GetHandle();
    ASSERT_TRUE(IsWindowVisible(window));
    // The test must stop here when no frame was prepared, because front() needs at least one
    // entry.
    ASSERT_FALSE(recorder.prepared.empty());
    const RenderTargetFrameInfo& first = recorder.prepared.front();
    RECT client {};
    GetClientRect(window, &client);
    EXPECT_EQ(first.size.width, client.right);
    EXPECT_EQ(first.size.height, client.bottom);
    // This constructor takes alpha in the lowest byte, while the pixel constants have it in the
    // highest: 0x202020FF here is the same colour as 0xFF202020.
    EXPECT_EQ(first.background, Color(0x202020FFu));
    EXPECT_FALSE(first.retainedContent);
    EXPECT_EQ(ClientPixel(window, 0, 0), ClearPixel);
    // The next points pin the rectangle's edges: column 9 is the last one before it, (10, 10) and
    // (29, 29) are its corners, and 10 + 20 = 30 is the first column after it.
    EXPECT_EQ(ClientPixel(window, 9, 10), ClearPixel);
    EXPECT_EQ(ClientPixel(window, 10, 10), RedPixel);
    EXPECT_EQ(ClientPixel(window, 29, 29), RedPixel);
    EXPECT_EQ(ClientPixel(window, 30, 29), ClearPixel);
    EXPECT_EQ(ClientPixel(window, client.right - 1, client.bottom - 1), ClearPixel);
    // Starts at 1 so that a call that writes nothing fails the check. A value of 0 means the
    // compositor is not keeping the window out of sight.
    DWORD cloaked = 1;
    DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked));
    EXPECT_EQ(cloaked, 0u);
}

TEST_F(WindowFramesTest, AFramePresentedWhileHiddenIsShownWithoutDrawingAgain)
{
    FrameRecorder recorder;
    Backend& backend = CreateDrawnBackend(recorder);
    PumpUntilIdle();
    // Pumping the new window may already have prepared frames, so the counts below are relative to
    // this one.
    const std::size_t before = recorder.prepared.size();
    // Nothing is pumped between this call and the count, so the frame has to be prepared before
    // PresentHidden returns.
    backend.PresentHidden();
    ASSERT_EQ(recorder.prepared.size(), before + 1);
    const HWND window = backend.GetHandle();
    EXPECT_FALSE(IsWindowVisible(window));
    // A second call has nothing to add.
    backend.PresentHidden();
    EXPECT_EQ(recorder.prepared.size(), before + 1);
    backend.Show(true);
    // Again checked without a pump: Show has to use the frame presented while hidden, and the
    // pixels below must already be there.
    EXPECT_EQ(recorder.prepared.size(), before + 1);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(ClientPixel(window, 15, 15), RedPixel);
    EXPECT_EQ(ClientPixel(window, 5, 5), ClearPixel);
    // Hidden and shown again, the window draws a fresh first frame.
    backend.Hide();
    EXPECT_FALSE(IsWindowVisible(window));
    backend.Show(false);
    // Only more than before is asked for, not an exact count; what matters is that the earlier
    // hidden frame is not used a second time.
    EXPECT_GT(recorder.prepared.size(), before + 1);
}

TEST_F(WindowFramesTest, ADamagedFramePresentsOnlyItsBand)
{
    FrameRecorder recorder;
    Backend& backend = CreateDrawnBackend(recorder);
    backend.Show(true);
    PumpUntilIdle();
    const HWND window = backend.GetHandle();
    // The next frame draws green everywhere but presents one 64 x 64 band.
    recorder.rect = Rect { 0, 0, 200, 120 };
    recorder.fill = Color::FromArgb(255, 0, 255, 0);
    // The band covers columns 50 to 113 and rows 20 to 83. So (113, 83) is its last pixel, while
    // (114, 83) and (50, 84) are the first ones outside.
    recorder.damage = PixelRect { 50, 20, 64, 64 };
    backend.RequestFrame();
    PumpUntilIdle();
    // A partial present is right only if the backend still holds the previous frame, which it
    // reports here.
    EXPECT_TRUE(recorder.prepared.back().retainedContent);
    EXPECT_EQ(ClientPixel(window, 50, 20), GreenPixel);
    EXPECT_EQ(ClientPixel(window, 113, 83), GreenPixel);
    EXPECT_EQ(ClientPixel(window, 49, 20), ClearPixel);
    EXPECT_EQ(ClientPixel(window, 114, 83), ClearPixel);
    EXPECT_EQ(ClientPixel(window, 50, 84), ClearPixel);
    // Render painted green here too, so the red left from the first frame shows that presenting
    // stopped at the damage.
    EXPECT_EQ(ClientPixel(window, 15, 15), RedPixel);
}

TEST_F(WindowFramesTest, FrameRequestsBeforeTheRedrawArrivesRenderOnce)
{
    FrameRecorder recorder;
    Backend& backend = CreateDrawnBackend(recorder);
    backend.Show(true);
    PumpUntilIdle();
    const std::size_t before = recorder.prepared.size();
    // No message is handled between the three requests, so they have to share a single redraw.
    backend.RequestFrame();
    backend.RequestFrame();
    backend.RequestFrame();
    PumpUntilIdle();
    EXPECT_EQ(recorder.prepared.size(), before + 1);
}

// A failed GetDC while presenting leaves nothing retained and asks for one
// more frame, which is drawn whole; a GetDC that keeps failing is retried
// once per request, never in a loop.
TEST_F(WindowFramesTest, AFailedGetDcGivesExactlyOneMoreFrameThenTheRightPixels)
{
    struct Case {
        const char* name;
        int failures;
        std::size_t expectedRenders;
        bool expectGreen;
    };
    // Two renders are expected either way: the one whose GetDC fails and the single retry. With
    // one failure the retry reaches the window and turns it green; with 1000 it fails as well, and
    // the red of the first frame stays.
    const Case cases[] { { "one failure", 1, 2, true }, { "failing on", 1000, 2, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecorder recorder;
        Backend& backend = CreateDrawnBackend(recorder);
        backend.Show(true);
        PumpUntilIdle();
        const HWND window = backend.GetHandle();
        // Takes the first frame out of the count, so that index 0 is the failing frame and index 1
        // the retry.
        recorder.prepared.clear();
        recorder.fill = Color::FromArgb(255, 0, 255, 0);
        // Only the rectangle is damaged: a frame that retained nothing must still show it all.
        recorder.damage = PixelRect { 10, 10, 20, 20 };
        Simulated::FailNextGetDc(c.failures);
        backend.RequestFrame();
        // The bound catches a retry that keeps asking for redraws, which would go on for as long
        // as GetDC fails.
        EXPECT_LT(PumpUntilIdle(), 100);
        ASSERT_EQ(recorder.prepared.size(), c.expectedRenders);
        EXPECT_FALSE(recorder.prepared[1].retainedContent);
        EXPECT_EQ(ClientPixel(window, 15, 15), c.expectGreen ? GreenPixel : RedPixel);
        // Failures left over from the second case would otherwise disturb whatever next asks for a
        // device context.
        Simulated::FailNextGetDc(0);
        backends.clear();
    }
}

TEST_F(WindowFramesTest, InASizeMoveLoopRedrawsWaitForTheRedrawTimer)
{
    struct Case {
        const char* name;
        bool timersFail;
        bool rendersAtOnce;
    };
    // With working timers nothing may be drawn by the time the queue is idle, and the frame comes
    // later from the timer. When no timer can be set the redraw is posted instead, or it would not
    // come before the loop ends.
    const Case cases[] { { "paced by the timer", false, false }, { "posted without timers", true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecorder recorder;
        Backend& backend = CreateDrawnBackend(recorder);
        backend.Show(true);
        PumpUntilIdle();
        const HWND window = backend.GetHandle();
        // Only the message is sent; no modal loop runs, so the test keeps pumping by itself.
        SendMessageW(window, 0x0231 /* WM_ENTERSIZEMOVE */, 0, 0);
        Simulated::SetTimerFails(c.timersFail);
        const std::size_t before = recorder.prepared.size();
        backend.RequestFrame();
        // A paint in the loop with a redraw pending draws nothing either.
        InvalidateRect(window, nullptr, FALSE);
        // UpdateWindow has the paint handled at once instead of waiting for the queue, so it
        // surely happens while the redraw is still pending.
        UpdateWindow(window);
        PumpUntilIdle();
        EXPECT_EQ(recorder.prepared.size(), before + (c.rendersAtOnce ? 1 : 0));
        // The request and the forced paint together must end in exactly one frame. A second one
        // would make the count miss before + 1.
        EXPECT_TRUE(PumpUntil([&] { return recorder.prepared.size() == before + 1; }));
        Simulated::SetTimerFails(false);
        SendMessageW(window, 0x0232 /* WM_EXITSIZEMOVE */, 0, 0);
        PumpUntilIdle();
        backends.clear();
    }
}

TEST_F(WindowFramesTest, RequestFrameTickAnswersWhyNoTickComes)
{
    struct Case {
        const char* name;
        bool show;
        bool handler;
        bool minimize;
        bool compositorOn;
        // As the table shows, 0 means a tick is armed, 1 that composition is off, and 2 that the
        // window is hidden or minimized or has no tick handler.
        std::int32_t expected;
    };
    const Case cases[] {
        { "hidden", false, true, false, true, 2 },
        { "no handler", true, false, false, true, 2 },
        { "minimized", true, true, true, true, 2 },
        { "composition off", true, true, false, false, 1 },
        { "armed", true, true, false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecorder recorder;
        Backend& backend = CreateDrawnBackend(recorder);
        std::vector<FrameTick> ticks;
        if (c.handler)
            backend.SetFrameTickHandler([&](const FrameTick& tick) { ticks.push_back(tick); });
        if (c.show)
            backend.Show(true);
        if (c.minimize)
            ShowWindow(backend.GetHandle(), SW_MINIMIZE);
        PumpUntilIdle();
        Simulated::SetDwmClock(60.0, 0, c.compositorOn);
        EXPECT_EQ(backend.RequestFrameTick(), c.expected);
        if (c.expected == 0) {
            // Asking again while a tick is armed also answers 0 but adds no tick: two requests,
            // one entry in `ticks`.
            EXPECT_EQ(backend.RequestFrameTick(), 0);
            ASSERT_TRUE(PumpUntil([&] { return !ticks.empty(); }));
            EXPECT_EQ(ticks.size(), 1u);
            EXPECT_EQ(ticks[0].frameNumber, 1u);
            ASSERT_TRUE(ticks[0].refreshPeriod.has_value());
            // At 60 Hz a period is 10,000,000 / 60, rounded to 166,667 units of 100 ns. Times 100
            // that is 16,666,700 ns.
            EXPECT_EQ(*ticks[0].refreshPeriod, 16'666'700);
            // A tick is delivered once per arming, so the second one needs a new request.
            EXPECT_EQ(backend.RequestFrameTick(), 0);
            ASSERT_TRUE(PumpUntil([&] { return ticks.size() == 2; }));
            EXPECT_EQ(ticks[1].frameNumber, 2u);
            EXPECT_GT(ticks[1].timestamp, ticks[0].timestamp);
        }
        // The tick handler refers to this round's `ticks`, so the backend has to go before the
        // round ends.
        backends.clear();
        Simulated::SetDwmClock(60.0, 0, true);
    }
}

TEST_F(WindowFramesTest, AStoppedFrameClockTicksNoMore)
{
    FrameRecorder recorder;
    Backend& backend = CreateDrawnBackend(recorder);
    int ticks = 0;
    backend.SetFrameTickHandler([&](const FrameTick&) { ++ticks; });
    backend.Show(true);
    PumpUntilIdle();
    ASSERT_EQ(backend.RequestFrameTick(), 0);
    backend.StopFrameClock();
    // 50 ms is about three periods at 60 Hz and longer than the 33 ms ceiling on a tick's wait, so
    // an armed tick would have come by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PumpUntilIdle();
    EXPECT_EQ(ticks, 0);
    // Clearing the handler stops the clock too.
    ASSERT_EQ(backend.RequestFrameTick(), 0);
    backend.SetFrameTickHandler(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PumpUntilIdle();
    EXPECT_EQ(ticks, 0);
}

TEST_F(WindowFramesTest, HidingTrimsAtOnceAndAgainAfterTheDelay)
{
    // A target that draws nothing and only logs trim levels. The log lives in the test because the
    // target itself is handed over to the backend.
    struct TrimRecorder final : IRenderTarget {
        std::vector<std::uint8_t>* trims;
        explicit TrimRecorder(std::vector<std::uint8_t>& log) : trims(&log) { }
        RenderTargetKind GetKind() const override { return {}; }
        RenderTargetStatus Render(const RenderTargetRequest&, RenderTargetCallbacks&) override
        {
            return RenderTargetStatus::Presented;
        }
        void Trim(std::uint8_t level) override { trims->push_back(level); }
    };
    std::vector<std::uint8_t> trims;
    Backend& backend = CreateBackend();
    backend.SetFrameSource(std::make_unique<TrimRecorder>(trims));
    RendererOptions options;
    options.hiddenReleaseDelayMs = 20;
    backend.SetGpuOptions(options);
    backend.Show(true);
    PumpUntilIdle();
    backend.Hide();
    EXPECT_FALSE(IsWindowVisible(backend.GetHandle()));
    // Nothing was pumped since Hide, so level 0 must come from inside that call. Level 1 follows
    // once the 20 ms delay has passed.
    EXPECT_EQ(trims, std::vector<std::uint8_t> { 0 });
    EXPECT_TRUE(PumpUntil([&] { return trims.size() == 2; }));
    EXPECT_EQ(trims, (std::vector<std::uint8_t> { 0, 1 }));
}

// A shown window that draws nothing for the trim delay gives a large CPU
// frame back: the window keeps showing what it presented, and its next frame
// is drawn whole. A small frame is kept.
TEST_F(WindowFramesTest, AnIdleShownWindowGivesALargeFrameBackAndDrawsTheNextWhole)
{
    struct Case {
        Size clientSize;
        bool givesBack;
    };
    // At four bytes a pixel the frames take 1,228,800 and 96,000 bytes, so the size from which a
    // frame is given back lies between the two.
    const Case cases[] = { { Size { 640, 480 }, true }, { Size { 200, 120 }, false } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.clientSize.width);
        FrameRecorder recorder;
        Backend& backend = CreateDrawnBackend(recorder, row.clientSize);
        RendererOptions options;
        options.hiddenReleaseDelayMs = 20;
        backend.SetGpuOptions(options);
        backend.Show(true);
        PumpUntilIdle();
        const HWND window = backend.GetHandle();
        ASSERT_GT(backend.CpuFrameCapacity(), 0u);
        // The release may take up to 10 seconds on a slow machine, as the loop ends as soon as it
        // happens. Keeping the small frame can only be shown by waiting: 300 ms is fifteen times
        // the delay.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(row.givesBack ? 10000 : 300);
        while (std::chrono::steady_clock::now() < deadline && backend.CpuFrameCapacity() != 0) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            PumpUntilIdle();
        }
        EXPECT_EQ(backend.CpuFrameCapacity() == 0, row.givesBack);
        EXPECT_EQ(ClientPixel(window, 15, 15), RedPixel);
        EXPECT_EQ(ClientPixel(window, 5, 5), ClearPixel);
        // A green square over a band: drawn alone onto a kept frame, whole onto a fresh one.
        recorder.fill = Color::FromArgb(255, 0, 255, 0);
        recorder.rect = Rect { 50, 20, 64, 64 };
        recorder.damage = PixelRect { 50, 20, 64, 64 };
        backend.RequestFrame();
        PumpUntilIdle();
        // A frame given back cannot be retained, so the backend must ask for a whole one although
        // the damage names only the band.
        EXPECT_EQ(recorder.prepared.back().retainedContent, !row.givesBack);
        EXPECT_GT(backend.CpuFrameCapacity(), 0u);
        EXPECT_EQ(ClientPixel(window, 50, 20), GreenPixel);
        EXPECT_EQ(ClientPixel(window, 5, 5), ClearPixel);
        backends.clear();
        PumpUntilIdle();
    }
}

TEST(WindowFrameTiming, TheTickIsDueJustPastTheNextVerticalBlank)
{
    // At ten million counts a second one count is 100 ns, so the cases need no conversion between
    // counter and result.
    constexpr std::int64_t f = 10'000'000;
    constexpr std::int64_t period = 166'667; // 60 Hz
    constexpr std::int64_t now = 50'000'000;
    struct Case {
        const char* name;
        std::int64_t vblank;
        std::int64_t expectedDue;
    };
    // The next blank is found by adding periods to the last one: 160,000 counts after it, 6,667
    // remain, and the floor raises that to 30,000. With 3,000 left, one period is added, giving
    // 169,667. A blank that is too old or in the future is not used, and a whole period is waited.
    // Counting on from the old one would leave 39 counts and give 166,706.
    const Case cases[] {
        // 0.67 ms to the next blank is above the half-millisecond threshold: the 3 ms floor.
        { "16 ms after the last blank", now - 160'000, 30'000 },
        // 0.3 ms is below it: a whole period more (about 16.97 ms).
        { "0.3 ms before the next blank", now - (period - 3'000), 169'667 },
        { "on the blank", now, 166'667 },
        { "more than two seconds old", now - 2 * f - 1, 166'667 },
        { "in the future", now + 1000, 166'667 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Platform::Win32::FrameTiming> timing = FrameTimingFromClock(now, f, c.vblank, period);
        ASSERT_TRUE(timing.has_value());
        EXPECT_EQ(timing->dueTime, c.expectedDue);
        EXPECT_EQ(timing->refreshPeriod, period);
    }
    // A 10 Hz display would wait 100 ms: the ceiling is 33 ms.
    EXPECT_EQ(FrameTimingFromClock(now, f, now, 1'000'000)->dueTime, 330'000);
    // A counter of another frequency converts to 100-nanosecond units.
    EXPECT_EQ(FrameTimingFromClock(1000, 1000, 1000, 16)->refreshPeriod, 160'000);
    // A zero period or frequency or a negative counter gives no timing at all, so callers must
    // test the result before reading it.
    EXPECT_FALSE(FrameTimingFromClock(now, f, now, 0));
    EXPECT_FALSE(FrameTimingFromClock(now, 0, now, period));
    EXPECT_FALSE(FrameTimingFromClock(-1, f, now, period));
}

TEST(WindowCpuSurface, AcquiringLendsOneFrameAndReusesTheBufferWhileItFits)
{
    // Acquiring asks only for a handle that is not null. This one names no window, so the test
    // must discard its frames and not present them.
    const HWND window = reinterpret_cast<HWND>(0x1234);
    Win32CpuPresentationSurface surface;
    EXPECT_EQ(surface.Acquire(nullptr, 10, 10).status, CpuFrameAcquireResult::NoNativeWindow);
    EXPECT_EQ(surface.Acquire(window, 0, 10).status, CpuFrameAcquireResult::NotAcquired);
    // Both sides are positive, but at four bytes a pixel the size comes close to 2^64 bytes, so it
    // has to be refused.
    EXPECT_EQ(surface.Acquire(window, 0x7FFFFFFF, 0x7FFFFFFF).status, CpuFrameAcquireResult::NotAcquired);

    CpuFrameAcquireResult first = surface.Acquire(window, 100, 100);
    ASSERT_EQ(first.status, CpuFrameAcquireResult::Acquired);
    // While one frame is lent a second is refused, so two callers cannot draw into the same
    // buffer.
    EXPECT_EQ(surface.Acquire(window, 100, 100).status, CpuFrameAcquireResult::NotAcquired);
    const CpuFrameDescription large = first.frame->Describe();
    // 100 pixels of four bytes make a stride of 400, and 100 rows of it make 40,000 bytes.
    EXPECT_EQ(large.stride, 400u);
    EXPECT_EQ(large.sizeInBytes, 40'000u);
    const std::uint64_t generation = first.frame->Generation();
    first.frame->Discard();

    struct Case {
        std::int32_t width;
        bool sameBuffer;
    };
    // Half the bytes still fits in place; less would waste more than half.
    const Case cases[] { { 50, true }, { 49, false } };
    // The limit is half of the 40,000 bytes: 50 columns need exactly 20,000 and stay in place, 49
    // need 19,600 and get a new buffer.
    std::uint64_t lastGeneration = generation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Each round starts again from the large size, or the second case would be measured
        // against the first one's result.
        ASSERT_EQ(surface.Acquire(window, 100, 100).status, CpuFrameAcquireResult::Acquired);
        surface.Describe().pixels[0] = 0xAB;
        surface.Discard();
        // The surface still describes its buffer after the discard. This pointer is only compared
        // and not read, since the next Acquire may replace the buffer.
        const std::uint8_t* before = surface.Describe().pixels;
        ASSERT_EQ(surface.Acquire(window, c.width, 100).status, CpuFrameAcquireResult::Acquired);
        const CpuFrameDescription description = surface.Describe();
        EXPECT_EQ(description.sizeInBytes, static_cast<std::uint64_t>(c.width) * 400u);
        EXPECT_EQ(description.pixels == before, c.sameBuffer);
        // The generation must rise even when the address stays the same, so the pointer alone does
        // not tell two lent frames apart.
        EXPECT_GT(surface.Generation(), lastGeneration);
        lastGeneration = surface.Generation();
        // Resized or not, the buffer starts zeroed.
        EXPECT_EQ(description.pixels[0], 0);
        surface.Discard();
    }
}

} // namespace
} // namespace Tovalin::Testing
