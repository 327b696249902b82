/*
 * Checks how NativePointerCaptureTracker keeps several capture requests but shows the platform one
 * capture at a time. A fake backend feature records each set and release as text, and a test can
 * script the next CapturePointer call to report a loss or to throw. Each set uses a fresh token,
 * which comes back with a reported loss, so a late report about an earlier capture can be told
 * apart.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Writes "set <token> <pointer id>" and "release <token>"; a test may script
// the next CapturePointer call.
class RecordingCaptureFeature final : public IWindowPointerCaptureBackendFeature {
public:
    // Logs before the step runs, so a call whose step throws is still recorded. The exchange
    // empties the step first, so it runs for one call and not for those after it.
    void CapturePointer(const PointerCaptureOwner& owner) override
    {
        calls.push_back("set " + std::to_string(owner.target) + " " + std::to_string(owner.pointerId));
        if (auto step = std::exchange(onSetCapture, nullptr))
            step(owner);
    }
    void ReleasePointerCapture(std::uint64_t target) override { calls.push_back("release " + std::to_string(target)); }

    std::vector<std::string> calls;
    std::function<void(const PointerCaptureOwner&)> onSetCapture;
};

NativePointerCaptureKey KeyOfOwner(const PointerCaptureOwner& owner)
{
    return { owner.sourceFlag, owner.deviceId, owner.pointerId, owner.deviceKind };
}

NativePointerCaptureKey PenKey(std::int32_t pointerId)
{
    return { 1, nullptr, pointerId, PointerType::Pen };
}

TEST(NativePointerCaptureTracker, ThePlatformCaptureFollowsTheFirstRequest)
{
    RecordingCaptureFeature feature;
    NativePointerCaptureTracker tracker;

    tracker.RequestCapture(feature, PenKey(1), true);
    tracker.RequestCapture(feature, PenKey(2), true);
    tracker.RequestCapture(feature, PenKey(1), true);
    EXPECT_EQ(tracker.GetRequestCount(), 2u) << "a repeated request keeps one entry";
    tracker.RequestCapture(feature, PenKey(3), true);
    tracker.RequestCapture(feature, PenKey(3), false);
    tracker.RequestCapture(feature, PenKey(1), false);
    tracker.RequestCapture(feature, PenKey(2), false);

    // Pen 2 waits while pen 1 holds the capture, and pen 3 comes and goes unseen. When pen 1
    // withdraws, pen 2 takes over with token 2 and no release in between; the release comes with
    // the last request.
    const std::vector<std::string> expected { "set 1 1", "set 2 2", "release 2" };
    EXPECT_EQ(feature.calls, expected);
    EXPECT_FALSE(tracker.HasWork());
}

TEST(NativePointerCaptureTracker, OnlyTheLossOfThePublishedCaptureCounts)
{
    struct Case {
        const char* name;
        std::uint64_t token;
        std::int32_t pointerId;
        bool belongs;
    };
    const Case cases[] = {
        { "current token and key", 2, 1, true },
        { "old token", 1, 1, false },
        { "no token", 0, 1, false },
        { "other pointer", 2, 2, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecordingCaptureFeature feature;
        NativePointerCaptureTracker tracker;
        tracker.RequestCapture(feature, PenKey(1), true);
        tracker.RequestCapture(feature, PenKey(1), false);
        tracker.RequestCapture(feature, PenKey(1), true); // token 2

        // Token and key must both match; a loss that matches drops the request as well as the
        // capture.
        EXPECT_EQ(tracker.OnCaptureLost(testCase.token, PenKey(testCase.pointerId)), testCase.belongs);
        EXPECT_EQ(tracker.IsCaptured(), !testCase.belongs);
        EXPECT_EQ(tracker.GetRequestCount(), testCase.belongs ? 0u : 1u);
    }
}

TEST(NativePointerCaptureTracker, ALossReportedInsideCapturePointerStands)
{
    RecordingCaptureFeature feature;
    NativePointerCaptureTracker tracker;
    // Runs before RequestCapture has returned, so token and key must be recorded before the
    // backend is called. RequestCapture must then not mark the capture as held on its way out.
    feature.onSetCapture = [&](const PointerCaptureOwner& owner) {
        EXPECT_TRUE(tracker.OnCaptureLost(owner.target, KeyOfOwner(owner)));
    };

    tracker.RequestCapture(feature, PenKey(1), true);
    EXPECT_FALSE(tracker.IsCaptured());
    EXPECT_EQ(tracker.GetPublishedToken(), 0u);

    tracker.RequestCapture(feature, PenKey(2), true);
    EXPECT_EQ(feature.calls, (std::vector<std::string> { "set 1 1", "set 2 2" }));
    EXPECT_TRUE(tracker.IsCaptured());
}

TEST(NativePointerCaptureTracker, AThrowingBackendIsRetriedByTheNextPublication)
{
    RecordingCaptureFeature feature;
    NativePointerCaptureTracker tracker;
    feature.onSetCapture = [](const PointerCaptureOwner&) { throw std::runtime_error("capture failed"); };

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { tracker.RequestCapture(feature, PenKey(1), true); }),
        "capture failed");
    // The request survives the failure, so Publish alone tries pen 1 again, this time with token
    // 2.
    tracker.Publish(feature);
    EXPECT_EQ(feature.calls, (std::vector<std::string> { "set 1 1", "set 2 1" }));
    EXPECT_TRUE(tracker.IsCaptured());
}

TEST(NativePointerCaptureTracker, TokensSkipZeroAndReleasingAllFreesTheCapture)
{
    RecordingCaptureFeature feature;
    NativePointerCaptureTracker tracker;
    // Counting on from the highest 64-bit value wraps to 0, which stands for no capture, so the
    // next token is 1.
    tracker.SetTokenCounter(std::numeric_limits<std::uint64_t>::max());
    tracker.RequestCapture(feature, PenKey(1), true);
    tracker.RequestCapture(feature, PenKey(2), true);
    EXPECT_EQ(tracker.GetPublishedToken(), 1u);

    tracker.ReleaseAll(feature);
    // The second call finds nothing held and adds no entry.
    tracker.ReleaseAll(feature);
    EXPECT_EQ(feature.calls, (std::vector<std::string> { "set 1 1", "release 1" }));
    EXPECT_FALSE(tracker.HasWork());
}

} // namespace
} // namespace Tovalin
