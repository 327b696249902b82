/*
 * Checks that the process can keep its own windows out of desktop captures and give them back
 * afterwards, on a simulated Win32 desktop. The windows paint a numbered pixel pattern, so one
 * captured pixel tells whether a window was seen or the background showed through. Two ways in are
 * covered: a guard that is restored explicitly, and holds that may be nested, where the last one
 * to end lifts the exclusion. The simulated desktop is shared state, so the fixture resets it
 * around each test. The last test adds a dispatcher and a capture worker.
 */
#include "app/canvas/CaptureExclusion.h"

#include "tests/platform/win32/compat/GdiTestSupport.h"
#include "tovalin/win32/Win32DesktopCapture.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using GdiTestSupport::PatternPixel;
using GdiTestSupport::PresentingWindow;
using Scrivlet::CaptureExclusion;
using Scrivlet::CaptureExclusionHold;

// What a capture must show where an excluded window lies, as if the window were not there.
constexpr std::uint32_t ExclusionBackground = 0xFF203040u;
// Given to windows that must count as another process's, which the exclusion has to leave alone.
constexpr DWORD ExclusionForeignProcess = 4242;

DWORD AffinityOf(HWND window)
{
    // No display affinity has the value 0xFFFF, so a read that fails cannot pass for a real one in
    // the comparisons.
    DWORD affinity = 0xFFFF;
    EXPECT_TRUE(GetWindowDisplayAffinity(window, &affinity));
    return affinity;
}

// What a capture of the desktop shows at a screen point.
std::uint32_t CapturedAt(int x, int y)
{
    // Right and bottom are exclusive, so this is one pixel of four bytes. The bytes 40 30 20 FF
    // read on a little-endian machine as 0xFF203040, the form the expected colours have.
    const Simulated::PixelImage image = Simulated::ReadDesktopPixels({ x, y, x + 1, y + 1 });
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, image.bgra.data(), 4);
    return pixel;
}

class CaptureExclusionTest : public ::testing::Test {
protected:
    CaptureExclusionTest()
    {
        // The reset comes before the background is set, so nothing an earlier test left behind
        // reaches this one.
        Simulated::ResetState();
        Simulated::SetDesktopBackground(ExclusionBackground);
    }
    ~CaptureExclusionTest() override { Simulated::ResetState(); }

    // Five windows of this process side by side, each 10 wide.
    std::vector<std::unique_ptr<PresentingWindow>> MakeOwnWindows(int count)
    {
        std::vector<std::unique_ptr<PresentingWindow>> windows;
        for (int i = 0; i < count; ++i) {
            // Window 0 spans 10 to 20 and window 4 spans 90 to 100, with 10 free between
            // neighbours. The point (15, 15) is therefore pixel (5, 5) of window 0, whose pattern
            // number is 1.
            const LONG left = 10 + i * 20;
            windows.push_back(std::make_unique<PresentingWindow>(RECT { left, 10, left + 10, 20 }, i + 1));
        }
        return windows;
    }
};

TEST_F(CaptureExclusionTest, SupportFollowsTheReportedWindowsVersion)
{
    struct Case {
        const char* name;
        std::optional<Simulated::SystemVersion> version;
        bool procedureAvailable;
        bool supported;
    };
    // The major version counts before the build: 19041 is the first build of 10 that will do, 11
    // does at build 0, and 6.3 does not even at 99999. When the version cannot be asked for, the
    // answer is no.
    const Case cases[] = {
        { "Windows 10 build 19040", Simulated::SystemVersion { 10, 0, 19040 }, true, false },
        { "Windows 10 build 19041", Simulated::SystemVersion { 10, 0, 19041 }, true, true },
        { "Windows 11 at any build", Simulated::SystemVersion { 11, 0, 0 }, true, true },
        { "Windows 8.1 with a high build", Simulated::SystemVersion { 6, 3, 99999 }, true, false },
        { "no RtlGetVersion", Simulated::SystemVersion { 10, 0, 22000 }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are made in each pass, so no row depends on what the row before it left.
        Simulated::SetSystemVersion(c.version);
        Simulated::SetProcedureAvailable("RtlGetVersion", c.procedureAvailable);
        EXPECT_EQ(Scrivlet::DetectCaptureExclusionSupport(), c.supported);
    }
}

TEST_F(CaptureExclusionTest, ExcludesOwnVisibleWindowsFromCapturesAndRestoresTheirAffinity)
{
    PresentingWindow own({ 10, 10, 30, 30 }, 1);
    PresentingWindow monitorOnly({ 40, 10, 60, 30 }, 2);
    PresentingWindow hidden({ 70, 10, 90, 30 }, 3);
    ShowWindow(hidden.Get(), SW_HIDE);
    PresentingWindow foreign({ 100, 10, 120, 30 }, 4);
    Simulated::SetWindowProcessId(foreign.Get(), ExclusionForeignProcess);
    // This window starts with an affinity of its own, so a restore that simply wrote WDA_NONE
    // everywhere would show.
    ASSERT_TRUE(SetWindowDisplayAffinity(monitorOnly.Get(), WDA_MONITOR));

    CaptureExclusion guard = Scrivlet::ExcludeOwnWindowsFromCapture(true);
    ASSERT_FALSE(guard.IsEmpty());
    // Two of the four windows count: the hidden one cannot be captured anyway and the foreign one
    // is not ours.
    ASSERT_EQ(guard.Entries()->size(), 2u);
    EXPECT_EQ(AffinityOf(own.Get()), WDA_EXCLUDEFROMCAPTURE);
    EXPECT_EQ(AffinityOf(monitorOnly.Get()), WDA_EXCLUDEFROMCAPTURE);
    EXPECT_EQ(AffinityOf(hidden.Get()), WDA_NONE);
    EXPECT_EQ(CapturedAt(15, 15), ExclusionBackground);
    EXPECT_EQ(CapturedAt(45, 15), ExclusionBackground);
    EXPECT_EQ(CapturedAt(105, 15), PatternPixel(4, 5, 5));

    Scrivlet::RestoreCaptureExclusion(guard);
    EXPECT_TRUE(guard.IsEmpty());
    EXPECT_EQ(AffinityOf(own.Get()), WDA_NONE);
    EXPECT_EQ(AffinityOf(monitorOnly.Get()), WDA_MONITOR);
    EXPECT_EQ(CapturedAt(15, 15), PatternPixel(1, 5, 5));
    // Restoring twice does nothing.
    Scrivlet::RestoreCaptureExclusion(guard);
    EXPECT_EQ(AffinityOf(monitorOnly.Get()), WDA_MONITOR);
}

TEST_F(CaptureExclusionTest, EveryFailureLeavesNothingExcluded)
{
    struct Case {
        const char* name;
        bool supported;
        int windows;
        // Index of the window that refuses the exclusion, or -1.
        int refusing;
        bool affinityUnreadable;
        // Whether a hold taken afterwards excludes (a refusal lasts; an unreadable affinity was passing).
        bool holdTaken;
    };
    const Case cases[] = {
        { "unsupported Windows", false, 3, -1, false, false },
        { "no visible window of the process", true, 0, -1, false, false },
        { "the third of five refuses", true, 5, 2, false, false },
        { "an affinity that cannot be read", true, 3, -1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentingWindow foreign({ 200, 10, 220, 30 }, 9);
        Simulated::SetWindowProcessId(foreign.Get(), ExclusionForeignProcess);
        std::vector<std::unique_ptr<PresentingWindow>> windows = MakeOwnWindows(c.windows);
        if (!windows.empty()) {
            // One window starts as WDA_MONITOR, so the check below tells putting back the earlier
            // value from clearing it.
            ASSERT_TRUE(SetWindowDisplayAffinity(windows[0]->Get(), WDA_MONITOR));
        }
        // Whether the windows are visited from the first or from the last, two come before the
        // third of five. Those have to be put back when it refuses.
        if (c.refusing >= 0)
            Simulated::SetDisplayAffinityRefused(windows[static_cast<std::size_t>(c.refusing)]->Get(), true);
        Simulated::SetGdiCallFails("GetWindowDisplayAffinity", c.affinityUnreadable);

        CaptureExclusion guard = Scrivlet::ExcludeOwnWindowsFromCapture(c.supported);
        // Reading works again before the checks, because AffinityOf uses the same call and would
        // fail with it.
        Simulated::SetGdiCallFails("GetWindowDisplayAffinity", false);
        EXPECT_TRUE(guard.IsEmpty());
        for (std::size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ(AffinityOf(windows[i]->Get()), i == 0 ? WDA_MONITOR : WDA_NONE) << i;
        EXPECT_EQ(CapturedAt(205, 15), PatternPixel(9, 5, 5));
        CaptureExclusionHold hold = CaptureExclusionHold::Acquire(c.supported);
        EXPECT_EQ(hold.IsHeld(), c.holdTaken);
        // Also called on holds that were never taken, for which it must do nothing. A taken one
        // ends here, before this pass destroys its windows.
        hold.Release();
    }
}

TEST_F(CaptureExclusionTest, AWindowClosedWhileExcludedIsSkippedOnRestore)
{
    std::vector<std::unique_ptr<PresentingWindow>> windows = MakeOwnWindows(3);
    CaptureExclusion guard = Scrivlet::ExcludeOwnWindowsFromCapture(true);
    ASSERT_FALSE(guard.IsEmpty());
    // The guard still lists this window. The restore must pass over the dead handle and go on to
    // the window after it.
    windows[1].reset();
    Scrivlet::RestoreCaptureExclusion(guard);
    EXPECT_EQ(AffinityOf(windows[0]->Get()), WDA_NONE);
    EXPECT_EQ(AffinityOf(windows[2]->Get()), WDA_NONE);
    EXPECT_EQ(CapturedAt(15, 15), PatternPixel(1, 5, 5));
}

TEST_F(CaptureExclusionTest, NestedHoldsKeepTheExclusionUntilTheLastEnds)
{
    PresentingWindow first({ 10, 10, 30, 30 }, 1);
    ASSERT_TRUE(SetWindowDisplayAffinity(first.Get(), WDA_MONITOR));
    CaptureExclusionHold outer = CaptureExclusionHold::Acquire(true);
    ASSERT_TRUE(outer.IsHeld());
    // A window shown while the first hold lives is taken by the next one.
    PresentingWindow later({ 40, 10, 60, 30 }, 2);
    // The later window did not exist when the first hold was taken, so it is still captured.
    EXPECT_EQ(CapturedAt(45, 15), PatternPixel(2, 5, 5));
    CaptureExclusionHold inner = CaptureExclusionHold::Acquire(true);
    ASSERT_TRUE(inner.IsHeld());
    EXPECT_EQ(CapturedAt(45, 15), ExclusionBackground);

    // Moving hands the hold over without ending it.
    CaptureExclusionHold moved = std::move(outer);
    EXPECT_FALSE(outer.IsHeld());
    // The first hold ends here while the inner one lives, so the window that only the first hold
    // found must stay excluded too.
    moved.Release();
    EXPECT_EQ(CapturedAt(15, 15), ExclusionBackground);
    EXPECT_EQ(CapturedAt(45, 15), ExclusionBackground);
    EXPECT_EQ(AffinityOf(first.Get()), WDA_EXCLUDEFROMCAPTURE);

    // Assigning an empty hold ends the one held before. It was the last, so each window gets back
    // the affinity it had: WDA_MONITOR for the first, WDA_NONE for the later one.
    inner = CaptureExclusionHold();
    EXPECT_EQ(AffinityOf(first.Get()), WDA_MONITOR);
    EXPECT_EQ(AffinityOf(later.Get()), WDA_NONE);
    EXPECT_EQ(CapturedAt(45, 15), PatternPixel(2, 5, 5));
}

TEST_F(CaptureExclusionTest, AHoldKeptUntilTheCaptureArrivesKeepsOwnWindowsOutOfIt)
{
    Tovalin::Dispatcher dispatcher;
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    dispatcher.SetWakeCallback([&] {
        std::lock_guard lock(mutex);
        woken = true;
        wake.notify_all();
    });
    Tovalin::Platform::Win32::Win32DesktopCapture service(dispatcher.GetHandle());
    PresentingWindow own({ 10, 10, 30, 30 }, 1);
    PresentingWindow foreign({ 40, 10, 60, 30 }, 2);
    Simulated::SetWindowProcessId(foreign.Get(), ExclusionForeignProcess);

    // The worker is kept from taking its pixels until after the request returned.
    Simulated::SetGdiCallHeld("CreateCompatibleDC", true);
    // Taken before the request and released only when the result is delivered. Ended any earlier,
    // the worker could still find the window on the desktop.
    auto hold = std::make_shared<CaptureExclusionHold>(CaptureExclusionHold::Acquire(true));
    ASSERT_TRUE(hold->IsHeld());
    Tovalin::DesktopCaptureRequest request;
    request.Kind = Tovalin::DesktopCaptureKind::DisplayRegion;
    request.DisplayId = "\\\\.\\DISPLAY1";
    request.Region = { 0, 0, 80, 40 };
    std::optional<Tovalin::DesktopCaptureResult> result;
    Tovalin::AsyncOperation operation = service.CaptureAsync(request, [&](Tovalin::DesktopCaptureResult delivered) {
        result = std::move(delivered);
        hold->Release();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the worker stands at the held call, which proves that the request returned
    // before any pixel was copied.
    while (Simulated::CountWaitingGdiCalls() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    Simulated::SetGdiCallHeld("CreateCompatibleDC", false);
    for (;;) {
        // Runs without the mutex, since the wake callback locks it and may be called by the work
        // itself.
        dispatcher.ProcessQueue();
        if (result.has_value())
            break;
        std::unique_lock lock(mutex);
        // The flag catches a wake that came between processing the queue and taking the lock,
        // which the condition variable alone would miss.
        ASSERT_TRUE(wake.wait_until(lock, deadline, [&] { return woken; }));
        woken = false;
    }
    // The callback refers to locals that are destroyed before the dispatcher, so it is taken off
    // first.
    dispatcher.SetWakeCallback({});

    ASSERT_EQ(result->Status, Tovalin::DesktopCaptureStatus::Succeeded);
    std::uint32_t ownPixel = 0;
    std::uint32_t foreignPixel = 0;
    const Tovalin::Bitmap& image = *result->Image;
    // The region starts at (0, 0), so desktop and image coordinates agree: row 15, then 15 pixels
    // of 4 bytes.
    std::memcpy(&ownPixel, image.GetPixels() + 15 * image.GetStride() + 15 * 4, 4);
    std::memcpy(&foreignPixel, image.GetPixels() + 15 * image.GetStride() + 45 * 4, 4);
    EXPECT_EQ(ownPixel, ExclusionBackground);
    EXPECT_EQ(foreignPixel, PatternPixel(2, 5, 5));
    EXPECT_EQ(AffinityOf(own.Get()), WDA_NONE);
}

} // namespace
