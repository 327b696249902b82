/*
 * Checks how NativeManipulationRecognizer turns platform gestures into manipulation events on an
 * element above the one that was hit. A fixture sends gestures at a child and writes each event
 * the panel raises as one line of text, so the handler's format and the expected strings must
 * change together. The recognizer keeps state between sends: a begin (phase 1) creates a tracker,
 * updates (2) add to it, and an end (3) or a cancellation removes it.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/NativeManipulationRecognizer.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

constexpr std::uint8_t NativeCarriesAll = 7;

// A manipulable panel with a plain child that receives the platform gestures.
struct NativeFixture {
    // Declared first and so destroyed last: the handler on the panel captures this and writes
    // here. A copied or moved fixture would leave that handler pointing at the old one.
    std::vector<std::string> log;
    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window");
    std::shared_ptr<Visual> panel = window->AddElement();
    std::shared_ptr<Visual> child = window->AddElement(panel);
    NativeManipulationRecognizer recognizer;

    explicit NativeFixture(ManipulationComponents components = ManipulationComponents::Translate
                               | ManipulationComponents::Scale | ManipulationComponents::Rotate)
    {
        panel->SetValue(Visual::EnabledManipulationComponentsProperty(), components);
        panel->AddHandler(Visual::ManipulationEvent(), [this](LogicalObject&, RoutedEventArgs& raw) {
            const auto& args = static_cast<const ManipulationGestureEventArgs&>(raw);
            std::ostringstream text;
            text << "state " << args.GetState() << " id " << args.GetGestureId() << " d=("
                 << args.GetDeltaTranslation().x << "," << args.GetDeltaTranslation().y << ") s="
                 << args.GetDeltaScale() << " r=" << args.GetDeltaRotation() << " total=("
                 << args.GetCumulativeTranslation().x << "," << args.GetCumulativeTranslation().y
                 << ") s=" << args.GetCumulativeScale() << " r=" << args.GetCumulativeRotation()
                 << " source " << args.GetSourceKind();
            log.push_back(text.str());
        });
    }

    // The defaults are the neutral values, 0 for movement and turning and 1 for scale, so a test
    // names just what changes. The y translation is not set here, which is why it is 0 in the
    // expected lines.
    static NativeGestureInputEvent Gesture(std::int32_t phase, std::uint64_t id, double dx = 0, double scale = 1,
        double rotation = 0)
    {
        NativeGestureInputEvent input;
        input.header.deviceId = 1;
        input.phase = phase;
        input.gestureId = id;
        input.components = NativeCarriesAll;
        input.translationX = dx;
        input.scale = scale;
        input.rotation = rotation;
        return input;
    }

    // Aims at the child while the panel is the manipulable one, so the recognizer has to look
    // upward for its target. Passing false for unhandled stands for input that was already handled
    // elsewhere.
    void Send(const NativeGestureInputEvent& input, bool unhandled = true)
    {
        recognizer.ProcessNativeGesture(window.get(), *child, input, unhandled);
    }
};

TEST(NativeManipulationRecognizer, APlatformGestureBecomesAManipulationOfTheNearestManipulableElement)
{
    NativeFixture fixture;
    fixture.Send(NativeFixture::Gesture(1, 9, 2, 1.5, 10));
    fixture.Send(NativeFixture::Gesture(2, 9, 3, 2, -4));
    fixture.Send(NativeFixture::Gesture(3, 9));

    // Translations and rotations add up while scales multiply: 2 + 3 = 5, 10 - 4 = 6 and 1.5 * 2 =
    // 3. The end event brings neutral deltas and repeats those totals.
    const std::vector<std::string> expected {
        "state 1 id 9 d=(2,0) s=1.5 r=10 total=(2,0) s=1.5 r=10 source 1",
        "state 2 id 9 d=(3,0) s=2 r=-4 total=(5,0) s=3 r=6 source 1",
        "state 3 id 9 d=(0,0) s=1 r=0 total=(5,0) s=3 r=6 source 1",
    };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.recognizer.GetTrackerCount(), 0u);

    fixture.log.clear();
    fixture.Send(NativeFixture::Gesture(0, 0, 1, 1.25));
    EXPECT_EQ(fixture.log, std::vector<std::string> { "state 0 id 0 d=(1,0) s=1.25 r=0 total=(1,0) s=1.25 r=0 source 1" })
        << "a single event is reported without a tracker";
    EXPECT_EQ(fixture.recognizer.GetTrackerCount(), 0u);
}

TEST(NativeManipulationRecognizer, ValuesTheTargetCannotTakeAreReportedAsNoChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ManipulationComponents components;
        double dx;
        double scale;
        double rotation;
        const char* expected;
    };
    // A bad or disabled value becomes the neutral one, and the event is still raised. In the
    // rotation row, 3 passes because Translate is enabled, while scale 2 and rotation 45 turn into
    // 1 and 0.
    const Case cases[] = {
        { "zero scale", ManipulationComponents::Scale, 0, 0.0, 0, "d=(0,0) s=1 r=0" },
        { "negative scale", ManipulationComponents::Scale, 0, -2.0, 0, "d=(0,0) s=1 r=0" },
        { "NaN scale", ManipulationComponents::Scale, 0, nan, 0, "d=(0,0) s=1 r=0" },
        { "rotation without Rotate", ManipulationComponents::Translate, 3, 2.0, 45, "d=(3,0) s=1 r=0" },
        { "NaN translation", ManipulationComponents::Translate, nan, 1.0, 0, "d=(0,0) s=1 r=0" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        NativeFixture fixture(testCase.components);
        fixture.Send(NativeFixture::Gesture(1, 4, testCase.dx, testCase.scale, testCase.rotation));
        ASSERT_EQ(fixture.log.size(), 1u);
        // The searched text starts at "d=(", which "total=(" cannot match, so the deltas alone are
        // compared.
        EXPECT_NE(fixture.log[0].find(testCase.expected), std::string::npos) << fixture.log[0];
    }
}

TEST(NativeManipulationRecognizer, GesturesWithoutAManipulableTargetOrOfAnotherKindAreIgnored)
{
    NativeFixture fixture(ManipulationComponents::None);
    fixture.Send(NativeFixture::Gesture(1, 3, 5));
    fixture.Send(NativeFixture::Gesture(2, 3, 5));
    fixture.Send(NativeFixture::Gesture(0, 0, 5));
    EXPECT_EQ(fixture.recognizer.GetTrackerCount(), 0u);

    NativeFixture other;
    NativeGestureInputEvent swipe = NativeFixture::Gesture(1, 3, 5);
    // The kind is the one field changed from what Gesture builds, so it is what makes the
    // recognizer pass over this begin.
    swipe.kind = 2;
    other.Send(swipe);
    other.Send(NativeFixture::Gesture(2, 8, 5));
    EXPECT_TRUE(fixture.log.empty());
    EXPECT_TRUE(other.log.empty()) << "an update of an unknown gesture finds no tracker";
}

TEST(NativeManipulationRecognizer, AnEarlierManipulationEndsAsCanceled)
{
    struct Case {
        const char* name;
        std::function<void(NativeFixture&)> end;
        // Null means the cancellation is the whole outcome; otherwise this line must follow it and
        // one tracker must remain.
        const char* expected;
    };
    const Case cases[] = {
        { "second begin with the same id",
            [](NativeFixture& fixture) { fixture.Send(NativeFixture::Gesture(1, 5, 7)); },
            "state 1 id 5 d=(7,0) s=1 r=0 total=(7,0) s=1 r=0 source 1" },
        { "handled update", [](NativeFixture& fixture) { fixture.Send(NativeFixture::Gesture(2, 5, 7), false); },
            nullptr },
        { "subtree detached", [](NativeFixture& fixture) { fixture.recognizer.CancelWithin(*fixture.panel); }, nullptr },
        { "root reset", [](NativeFixture& fixture) { fixture.recognizer.CancelForRoot(fixture.window.get()); }, nullptr },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        NativeFixture fixture;
        fixture.Send(NativeFixture::Gesture(1, 5, 2, 2));
        fixture.log.clear();

        testCase.end(fixture);

        // The cancel carries no new movement and reports the totals reached by the begin,
        // translation 2 and scale 2. A second begin with id 5 starts from fresh totals, so its 7
        // is not added to the 2.
        std::vector<std::string> expected { "state 4 id 5 d=(0,0) s=1 r=0 total=(2,0) s=2 r=0 source 1" };
        if (testCase.expected != nullptr)
            expected.push_back(testCase.expected);
        EXPECT_EQ(fixture.log, expected);
        EXPECT_EQ(fixture.recognizer.GetTrackerCount(), testCase.expected != nullptr ? 1u : 0u);
    }
}

TEST(NativeManipulationRecognizer, AThrowingCancellationStillReportsTheNewGesture)
{
    NativeFixture fixture;
    fixture.Send(NativeFixture::Gesture(1, 5, 2));
    // Added after the fixture's own handler, so the cancel is logged before this one throws. The
    // exception has to wait until the new begin is raised and tracked.
    fixture.panel->AddHandler(Visual::ManipulationEvent(), [](LogicalObject&, RoutedEventArgs& raw) {
        if (static_cast<GestureEventArgs&>(raw).GetState() == 4)
            throw std::runtime_error("cancel failed");
    });
    fixture.log.clear();

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.Send(NativeFixture::Gesture(1, 5, 3)); }), "cancel failed");
    ASSERT_EQ(fixture.log.size(), 2u);
    EXPECT_EQ(fixture.log[1].substr(0, 12), "state 1 id 5");
    EXPECT_EQ(fixture.recognizer.GetTrackerCount(), 1u);
}

} // namespace
} // namespace Tovalin
