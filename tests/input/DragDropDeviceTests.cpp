/*
 * Feeds raw drag input to a drag-and-drop device and checks which elements hear of it and which
 * effect goes back to the sender. The device looks for the element under the position, climbs to
 * one that accepts drops, and remembers it per pointer so that later input becomes enter, over,
 * leave or drop. Handlers placed on each element log the event and answer with a number of their
 * own, so the returned effect identifies the element that was asked. A second fixture sends the
 * same input through the input manager.
 */
#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/DragDrop.h"
#include "tovalin/input/DragDropDevice.h"
#include "tovalin/input/DragEventArgs.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A window with a drop area at the left holding a child at its top, and a
// second drop area at the right; each element answers with its own effect.
class DragDropDeviceTest : public ::testing::Test {
protected:
    DragDropDeviceTest()
    {
        content = Place("content", root.get(), Rect { 0, 0, 400, 200 });
        left = Place("left", content.get(), Rect { 0, 0, 200, 200 });
        leftChild = Place("leftChild", left.get(), Rect { 0, 0, 200, 100 });
        right = Place("right", content.get(), Rect { 200, 0, 200, 200 });
        DragDrop::SetAllowDrop(*left, true);
        DragDrop::SetAllowDrop(*right, true);
        // The property is inherited: the child refuses drops explicitly.
        DragDrop::SetAllowDrop(*leftChild, false);
        payload->SetText("dragged");
    }

    std::shared_ptr<Control> Place(const std::string& name, Visual* parent, Rect bounds)
    {
        auto control = std::make_shared<Control>();
        parent->AddChild(control);
        control->Measure(Size { bounds.width, bounds.height });
        control->Arrange(bounds);
        // The number is taken before the name is stored, so it follows the order of placement:
        // content 1, left 2, leftChild 3 and right 4.
        effects[control.get()] = static_cast<std::uint32_t>(names.size() + 1);
        names[control.get()] = name;
        for (auto* routedEvent :
            { Visual::DragEnterEvent(), Visual::DragOverEvent(), Visual::DragLeaveEvent(), Visual::DropEvent() }) {
            control->AddHandler(routedEvent, [this, name, routedEvent](LogicalObject& current, RoutedEventArgs& raw) {
                auto& args = static_cast<DragEventArgs&>(raw);
                // Events that bubble up from a descendant are ignored, so one event gives one log
                // entry, made by its source.
                if (&current != raw.GetSource())
                    return;
                // Keeps the part of the event name after the first dot. If there is no dot, find
                // returns npos, adding 1 wraps to 0, and the whole name is kept.
                log.push_back(routedEvent->GetName().substr(routedEvent->GetName().find('.') + 1) + " " + name);
                args.SetEffects(effects.at(static_cast<Visual*>(&current)));
                if (onEvent)
                    onEvent();
            });
        }
        return control;
    }

    DragInputEvent Send(std::int32_t kind, Point position, std::uint64_t pointerId = 1)
    {
        DragInputEvent input;
        input.kind = kind;
        input.position = position;
        input.payload = payload;
        // No element answers with 7, so any other value in the result shows that the device wrote
        // it. The device changes the input in place, and the copy returned carries its answer.
        input.effects = 7;
        input.pointerId = pointerId;
        device.HandleDragInput(root.get(), input);
        return input;
    }

    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<DataTransfer> payload = std::make_shared<DataTransfer>();
    std::shared_ptr<Control> content, left, leftChild, right;
    std::map<Visual*, std::uint32_t> effects;
    std::map<Visual*, std::string> names;
    std::vector<std::string> log;
    std::function<void()> onEvent;
    DragDropDevice device;
};

using Log = std::vector<std::string>;

TEST_F(DragDropDeviceTest, OneTargetAtATimeWithItsEffectReported)
{
    // The child refuses drops: its drop area takes them.
    EXPECT_EQ(Send(0, Point { 10, 10 }).effects, 2);
    EXPECT_EQ(Send(1, Point { 20, 150 }).effects, 2);
    // Moving from one area to the other gives a leave and an enter but no over, because an over is
    // raised for a target that was already entered.
    EXPECT_EQ(Send(1, Point { 300, 50 }).effects, 4);
    // Nowhere to drop: leave and effect 0.
    EXPECT_EQ(Send(1, Point { 500, 50 }).effects, 0);
    // The position outside the window content ended the visit to the right area, so coming back is
    // a new enter.
    EXPECT_EQ(Send(1, Point { 300, 50 }).effects, 4);
    const DragInputEvent dropped = Send(3, Point { 300, 50 });
    EXPECT_EQ(dropped.effects, 4);
    EXPECT_TRUE(dropped.handled == false);
    // A drop ends the tracking by itself, and no leave follows it in the log.
    EXPECT_EQ(device.GetTrackedDragCount(), 0u);
    EXPECT_EQ(log, (Log { "DragEnter left", "DragOver left", "DragLeave left", "DragEnter right", "DragLeave right",
                       "DragEnter right", "Drop right" }));
}

TEST_F(DragDropDeviceTest, ChildThatAllowsDropsWinsAndDisabledControlsPassToTheirAncestor)
{
    // The child covers the top half of the left area, so the point 10,10 lies on both. Once the
    // child accepts drops, the nearer element wins and its effect 3 comes back.
    DragDrop::SetAllowDrop(*leftChild, true);
    EXPECT_EQ(Send(0, Point { 10, 10 }).effects, 3);
    leftChild->SetIsEnabled(false);
    // Disabled: the nearest enabled ancestor that allows drops takes over.
    EXPECT_EQ(Send(1, Point { 10, 10 }).effects, 2);
    // The child still gets its leave after being disabled, so a target that was entered is told
    // when the drag moves on.
    EXPECT_EQ(log, (Log { "DragEnter leftChild", "DragLeave leftChild", "DragEnter left" }));
}

TEST_F(DragDropDeviceTest, DetachedTargetIsForgottenWithoutLeave)
{
    Send(0, Point { 300, 50 });
    content->RemoveChild(right);
    // The device is told after the element has left the tree. It drops the drag without raising a
    // leave, and the next move then enters the left area as if the drag were new.
    device.OnElementDetached(*right);
    EXPECT_EQ(device.GetTrackedDragCount(), 0u);
    Send(1, Point { 10, 50 });
    EXPECT_EQ(log, (Log { "DragEnter right", "DragEnter left" }));
}

TEST_F(DragDropDeviceTest, DragsAreTrackedPerPointerAndDropsWithoutTargetRaiseNothing)
{
    Send(0, Point { 10, 50 }, 1);
    Send(0, Point { 300, 50 }, 2);
    EXPECT_EQ(device.GetTrackedDragCount(), 2u);
    Send(2, Point { 10, 50 }, 1);
    // Pointer 1 has already left, so its drop finds no target and raises nothing, although the
    // position lies over the left area. The drag of pointer 2 isn't touched by this.
    EXPECT_EQ(Send(3, Point { 10, 50 }, 1).effects, 0);
    EXPECT_EQ(log, (Log { "DragEnter left", "DragEnter right", "DragLeave left" }));
}

TEST_F(DragDropDeviceTest, InputWithoutDataOrRootRaisesNothing)
{
    DragInputEvent input;
    input.kind = 0;
    input.position = Point { 10, 10 };
    input.effects = 7;
    // The input arrives with handled and effects already set. Both must be cleared even when
    // nothing is raised, or the sender would read its own values as an answer.
    input.handled = true;
    device.HandleDragInput(root.get(), input);
    EXPECT_EQ(input.effects, 0);
    EXPECT_FALSE(input.handled);
    // The data is now present and the root is null, so each of the two conditions is tested
    // without the other.
    input.payload = payload;
    input.effects = 7;
    device.HandleDragInput(nullptr, input);
    EXPECT_EQ(input.effects, 0);
    EXPECT_TRUE(log.empty());
}

// The hook sends a second input while the first is still raising its enter event, and the device
// refuses it with a logic_error. The exception is caught inside the handler, so the outer input
// completes, and the last Send shows that the device accepts input again afterwards.
TEST_F(DragDropDeviceTest, ReentrantDragIsRefused)
{
    std::string refusal;
    onEvent = [&] {
        onEvent = nullptr;
        try {
            Send(1, Point { 10, 10 });
        } catch (const std::logic_error& error) {
            refusal = error.what();
        }
    };
    Send(0, Point { 10, 10 });
    EXPECT_EQ(refusal, "DragDropDevice rejects reentrant raw input.");
    EXPECT_EQ(Send(1, Point { 10, 10 }).effects, 2);
}

// The same window reached the way a platform drag reaches it: through the
// input manager's entry.
class DragThroughInputManagerTest : public DragDropDeviceTest {
protected:
    DragInputEvent SendToManager(std::int32_t kind, Point position, bool handledIn = false)
    {
        DragInputEvent input;
        input.kind = kind;
        input.position = position;
        input.payload = payload;
        input.effects = 7;
        input.handled = handledIn;
        manager.ProcessDragInput(root.get(), input);
        return input;
    }

    // Input sent to the manager doesn't pass through the device inherited from the base fixture,
    // so each keeps its own drag state.
    InputManager manager;
};

TEST_F(DragThroughInputManagerTest, TheHandlersVerdictAndEffectReachThePlatform)
{
    // This handler joins the logging one and listens for over alone, which is why the enter row
    // below stays unhandled on the same element.
    right->AddHandler(Visual::DragOverEvent(), [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); });
    struct Case {
        const char* name;
        std::int32_t kind;
        Point position;
        bool handledIn;
        std::int32_t effects;
        bool handled;
    };
    const Case cases[] = {
        { "enter, not handled", 0, Point { 300, 50 }, false, 4, false },
        { "over, handled", 1, Point { 300, 50 }, false, 4, true },
        { "an unknown kind counts as over", 7, Point { 300, 50 }, false, 4, true },
        { "a stale incoming verdict is not kept", 1, Point { 10, 50 }, true, 2, false },
    };
    // The rows share one manager and build on each other, so their order matters. The first enters
    // the right area, the next two move within it, and the last crosses to the left area, which
    // gives the leave and the enter at the end of the log.
    for (const Case& c : cases) {
        const DragInputEvent result = SendToManager(c.kind, c.position, c.handledIn);
        EXPECT_EQ(result.effects, c.effects) << c.name;
        EXPECT_EQ(result.handled, c.handled) << c.name;
    }
    EXPECT_EQ(log,
        (Log { "DragEnter right", "DragOver right", "DragOver right", "DragLeave right", "DragEnter left" }));
}

TEST_F(DragThroughInputManagerTest, ATargetReportedDetachedIsEnteredAfreshByTheNextMove)
{
    SendToManager(0, Point { 300, 50 });
    // The notice comes while the element still stands: the next move over
    // it is a new entry, not a move within the forgotten one.
    manager.OnElementDetached(*right);
    SendToManager(1, Point { 300, 50 });
    EXPECT_EQ(log, (Log { "DragEnter right", "DragEnter right" }));
}

} // namespace
} // namespace Tovalin
