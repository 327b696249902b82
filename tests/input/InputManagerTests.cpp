#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

// An input manager whose dispatchers write what they receive into a log and
// run the step a test scripted for that entry, as a handler would.
class ScriptedInputManager final : public InputManager {
public:
    explicit ScriptedInputManager(const SteadyClock& clock) : InputManager(clock) {}

    std::vector<std::string> log;
    std::vector<std::int64_t> timestamps;
    // Keyed by the logged entry; runs once, inside the dispatch.
    std::vector<std::pair<std::string, std::function<void()>>> steps;
    InputDispatchResult keyResult { false, false };

protected:
    void DispatchPointerFrame(IInputRoot* root, const PointerInputFrame& frame) override
    {
        const PointerInputPoint& point = frame.points[0];
        Record(root, "pointer " + std::to_string(static_cast<int>(point.position.x)), frame.header);
    }
    void DispatchScrollInput(IInputRoot* root, const ScrollInputEvent& input) override
    {
        Record(root, "scroll", input.header);
    }
    InputDispatchResult DispatchKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input) override
    {
        Record(root, "key " + input.text, input.header);
        return keyResult;
    }
    void DispatchTextInput(IInputRoot* root, const PlatformTextInputEvent& input) override
    {
        Record(root, "text " + input.text, input.header);
    }
    void DispatchDragInput(IInputRoot* root, DragInputEvent& input) override
    {
        Record(root, "drag", input.header);
        input.effects &= 2;
    }
    void RefreshPointerOver(IInputRoot* root, std::uint64_t, InputDeviceHandle, std::int32_t pointerId,
        PointerType) override
    {
        Record(root, "capture changed " + std::to_string(pointerId), {});
    }
    void CancelInputWithin(Visual&) override { Record(nullptr, "detached", {}); }
    void CancelInputOfRoot(IInputRoot* root, Point, std::exception_ptr&) override { Record(root, "reset", {}); }

private:
    void Record(IInputRoot* root, const std::string& what, const InputRecordHeader& header)
    {
        auto* named = dynamic_cast<FakeInputRoot*>(root);
        const std::string entry = named != nullptr ? named->name + " " + what : what;
        log.push_back(entry);
        timestamps.push_back(header.timestamp);
        for (auto& [key, step] : steps) {
            if (key == entry && step) {
                auto run = std::move(step);
                step = nullptr;
                run();
                return;
            }
        }
    }
};

PointerInputPoint HoverMove(double x)
{
    PointerInputPoint point;
    point.position = { x, 0 };
    point.properties.validityMask = PointerPropertyValidity::PressedButtons | PointerPropertyValidity::InContact;
    return point;
}

struct InputFixture {
    Testing::ManualSteadyClock clock;
    ScriptedInputManager input { clock };
    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window");
    std::shared_ptr<FakeInputRoot> other = FakeInputRoot::Create("other");

    void Move(IInputRoot* root, double x, std::int64_t timestamp = 0, PointerInputPoint point = HoverMove(0))
    {
        point.position.x = x;
        PointerInputFrame frame;
        frame.header.timestamp = timestamp;
        frame.points = &point;
        frame.count = 1;
        input.ProcessPointerFrame(root, frame);
    }
    InputDispatchResult Key(IInputRoot* root, std::string text, std::int64_t timestamp = 0)
    {
        KeyboardInputEvent key;
        key.header.timestamp = timestamp;
        key.text = std::move(text);
        return input.ProcessKeyboardInput(root, key);
    }
    void Text(IInputRoot* root, std::string text)
    {
        PlatformTextInputEvent event;
        event.text = std::move(text);
        input.ProcessTextInput(root, event);
    }
};

TEST(InputManager, InputRaisedByAHandlerIsDispatchedAfterTheRunningDispatchInArrivalOrder)
{
    InputFixture fixture;
    InputDispatchResult queuedKey;
    fixture.input.steps = {
        { "window pointer 1",
            [&] {
                fixture.Move(fixture.window.get(), 2);
                queuedKey = fixture.Key(fixture.window.get(), "a");
                fixture.Text(fixture.other.get(), "b");
                fixture.input.log.push_back("handler returns");
            } },
        // Raised while the queue drains: waits for the whole batch.
        { "window pointer 2", [&] { fixture.Key(fixture.other.get(), "c"); } },
    };

    fixture.Move(fixture.window.get(), 1);

    const std::vector<std::string> expected { "window pointer 1", "handler returns", "window pointer 2", "window key a",
        "other text b", "other key c" };
    EXPECT_EQ(fixture.input.log, expected);
    EXPECT_EQ(queuedKey, (InputDispatchResult { true, true })) << "a queued key reports handled at once";
    EXPECT_FALSE(fixture.input.IsBusy());
    EXPECT_EQ(fixture.input.GetPendingInputCount(), 0u);
}

TEST(InputManager, TheFirstExceptionOfADispatchAndItsQueueWinsAndTheBatchGoesOn)
{
    struct Case {
        const char* name;
        std::vector<std::string> throwingEntries;
        const char* expectedMessage;
    };
    const Case cases[] = {
        { "outer dispatch first", { "window pointer 1", "window key b" }, "window pointer 1 failed" },
        { "queued entries only", { "window key b", "window text c" }, "window key b failed" },
        { "last queued entry", { "window text c" }, "window text c failed" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        InputFixture fixture;
        fixture.input.steps.emplace_back("window pointer 1", [&] {
            fixture.Key(fixture.window.get(), "b");
            fixture.Text(fixture.window.get(), "c");
            for (const std::string& entry : testCase.throwingEntries) {
                if (entry == "window pointer 1")
                    throw std::runtime_error(entry + " failed");
            }
        });
        for (const std::string& entry : testCase.throwingEntries) {
            if (entry != "window pointer 1")
                fixture.input.steps.emplace_back(entry, [entry] { throw std::runtime_error(entry + " failed"); });
        }

        EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.Move(fixture.window.get(), 1); }),
            testCase.expectedMessage);
        EXPECT_EQ(fixture.input.log,
            (std::vector<std::string> { "window pointer 1", "window key b", "window text c" }));
        EXPECT_FALSE(fixture.input.IsBusy());

        fixture.input.log.clear();
        fixture.Move(fixture.window.get(), 5);
        EXPECT_EQ(fixture.input.log, std::vector<std::string> { "window pointer 5" }) << "usable afterwards";
    }
}

TEST(InputManager, QueuedHoverMovesOfOneMouseMergeIntoTheLatest)
{
    struct Case {
        const char* name;
        std::function<void(PointerInputPoint&)> changeSecond;
        bool sameDevice;
        bool merges;
    };
    const Case cases[] = {
        { "plain hover moves", [](PointerInputPoint&) {}, true, true },
        { "button held", [](PointerInputPoint& point) { point.properties.pressedButtons = 1; }, true, false },
        { "pen", [](PointerInputPoint& point) { point.pointerType = PointerType::Pen; }, true, false },
        { "press", [](PointerInputPoint& point) { point.action = PointerAction::Press; }, true, false },
        { "mouse message without button state",
            [](PointerInputPoint& point) { point.properties.validityMask = 0; }, true, false },
        { "platform data set", [](PointerInputPoint& point) { point.platformData = &point; }, true, false },
        { "other pointer id", [](PointerInputPoint& point) { point.pointerId = 2; }, true, false },
        { "other device", [](PointerInputPoint&) {}, false, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        InputFixture fixture;
        std::size_t pendingAfterBoth = 0;
        fixture.input.steps.emplace_back("window key a", [&] {
            fixture.Move(fixture.window.get(), 10, 100);
            PointerInputPoint second = HoverMove(0);
            testCase.changeSecond(second);
            second.position.x = 20;
            PointerInputFrame frame;
            frame.header.timestamp = 200;
            frame.header.deviceId = testCase.sameDevice ? 0 : 5;
            frame.points = &second;
            frame.count = 1;
            fixture.input.ProcessPointerFrame(fixture.window.get(), frame);
            pendingAfterBoth = fixture.input.GetPendingInputCount();
        });

        fixture.Key(fixture.window.get(), "a", 50);

        if (testCase.merges) {
            EXPECT_EQ(pendingAfterBoth, 1u);
            EXPECT_EQ(fixture.input.log, (std::vector<std::string> { "window key a", "window pointer 20" }));
            EXPECT_EQ(fixture.input.timestamps.back(), 200);
        } else {
            EXPECT_EQ(pendingAfterBoth, 2u);
            EXPECT_EQ(fixture.input.log,
                (std::vector<std::string> { "window key a", "window pointer 10", "window pointer 20" }));
        }
    }
}

TEST(InputManager, DragInputWhileBusyAcceptsNothingAndIsNeverDispatched)
{
    InputFixture fixture;
    DragInputEvent refused;
    refused.effects = 3;
    fixture.input.steps.emplace_back(
        "window pointer 1", [&] { fixture.input.ProcessDragInput(fixture.window.get(), refused); });

    fixture.Move(fixture.window.get(), 1);
    EXPECT_EQ(refused.effects, 0);
    EXPECT_EQ(fixture.input.log, std::vector<std::string> { "window pointer 1" });

    DragInputEvent accepted;
    accepted.effects = 3;
    fixture.input.ProcessDragInput(fixture.window.get(), accepted);
    EXPECT_EQ(accepted.effects, 2) << "the target's answer is written back";
}

TEST(InputManager, TimestampsNeverGoBackAndMissingOnesFollowTheClock)
{
    struct Step {
        std::int64_t advanceMicroseconds;
        std::int64_t timestamp;
        std::int64_t expected;
    };
    const Step steps[] = {
        { 0, 0, 1 },          // the very first missing timestamp
        { 0, 500, 500 },      // a real one takes over
        { 10, 400, 500 },     // smaller than the last: raised to it
        { 25, 0, 535 },       // missing: last plus the time since the last one was set
        { 0, 0, 535 },        // no time passed
        { 0, 900, 900 },
    };
    InputFixture fixture;
    for (const Step& step : steps) {
        fixture.clock.AdvanceMicroseconds(step.advanceMicroseconds);
        fixture.Key(fixture.window.get(), "k", step.timestamp);
    }
    std::vector<std::int64_t> expected;
    for (const Step& step : steps)
        expected.push_back(step.expected);
    EXPECT_EQ(fixture.input.timestamps, expected);
}

TEST(InputManager, InputQueuedForAWindowThatAHandlerClosedIsDropped)
{
    InputFixture fixture;
    fixture.input.steps.emplace_back("window pointer 1", [&] {
        fixture.Key(fixture.other.get(), "lost");
        fixture.Key(fixture.window.get(), "kept");
        fixture.other.reset();
    });

    fixture.Move(fixture.window.get(), 1);
    EXPECT_EQ(fixture.input.log, (std::vector<std::string> { "window pointer 1", "window key kept" }));
}

TEST(InputManager, ElementsDetachedDuringADispatchAreCancelledInOrderUnlessTheyDied)
{
    InputFixture fixture;
    auto kept = fixture.window->AddElement();
    // Queued entries keep shared owners alive; an element without one can die.
    auto dies = std::make_unique<Visual>();
    fixture.input.steps.emplace_back("window pointer 1", [&] {
        fixture.window->RemoveChild(kept);
        fixture.input.OnElementDetached(*kept);
        kept.reset();
        fixture.Key(fixture.window.get(), "a");
        fixture.input.OnElementDetached(*dies);
        dies.reset();
    });

    fixture.Move(fixture.window.get(), 1);
    EXPECT_EQ(fixture.input.log, (std::vector<std::string> { "window pointer 1", "detached", "window key a" }));
}

TEST(InputManager, ResetsRequestedDuringAResetRunOnceRightAfterIt)
{
    InputFixture fixture;
    fixture.input.steps.emplace_back("window reset", [&] {
        fixture.input.ResetInputRoot(fixture.other.get(), {});
        fixture.input.ResetInputRoot(fixture.other.get(), {});
        fixture.input.ResetInputRoot(fixture.window.get(), {});
        fixture.Move(fixture.window.get(), 1);
        fixture.Key(fixture.window.get(), "during reset");
        EXPECT_TRUE(fixture.input.IsResetting());
    });

    fixture.input.ResetInputRoot(fixture.window.get(), {});
    EXPECT_EQ(fixture.input.log,
        (std::vector<std::string> { "window reset", "window key during reset", "other reset" }));
    EXPECT_FALSE(fixture.input.IsResetting());
}

TEST(InputManager, AFailingResetDropsTheRestOfItsBatchButKeepsResetsAskedForLater)
{
    InputFixture fixture;
    auto third = FakeInputRoot::Create("third");
    auto fourth = FakeInputRoot::Create("fourth");
    auto fifth = FakeInputRoot::Create("fifth");
    fixture.input.steps = {
        { "window reset",
            [&] {
                fixture.input.ResetInputRoot(fixture.other.get(), {});
                fixture.input.ResetInputRoot(third.get(), {});
            } },
        { "other reset",
            [&] {
                fixture.input.ResetInputRoot(fourth.get(), {});
                throw std::runtime_error("other reset failed");
            } },
    };

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.input.ResetInputRoot(fixture.window.get(), {}); }),
        "other reset failed");
    EXPECT_FALSE(fixture.input.IsResetting());
    EXPECT_EQ(fixture.input.log, (std::vector<std::string> { "window reset", "other reset" }));

    fixture.input.log.clear();
    fixture.input.ResetInputRoot(fifth.get(), {});
    EXPECT_EQ(fixture.input.log, (std::vector<std::string> { "fifth reset", "fourth reset" }));
}

TEST(InputManager, ModifierRolesComeFromThePlatformSettingsOrAreWindows)
{
    InputFixture fixture;
    EXPECT_EQ(fixture.input.GetKeyModifierRoles(), WindowsKeyModifierRoles);

    auto settings = std::make_shared<Testing::FakePlatformSettings>();
    settings->modifierRoles = { KeyModifier::Super, KeyModifier::Alt, KeyModifier::Super, 0, 0 };
    fixture.input.SetPlatformSettings(settings);
    EXPECT_EQ(fixture.input.GetKeyModifierRoles(),
        (KeyModifierRoleMap { KeyModifier::Super, KeyModifier::Alt, KeyModifier::Super, 0, 0 }));
}

TEST(InputManager, CaptureChangeNoticesRaisedDuringADispatchAreQueued)
{
    InputFixture fixture;
    fixture.input.steps.emplace_back("window key a", [&] {
        fixture.input.OnPointerCaptureChanged(fixture.window.get(), nullptr, 3, PointerType::Pen, true, 0);
        fixture.input.log.push_back("handler returns");
    });

    fixture.Key(fixture.window.get(), "a");
    EXPECT_EQ(fixture.input.log,
        (std::vector<std::string> { "window key a", "handler returns", "window capture changed 3" }));
}

} // namespace
} // namespace Tovalin
