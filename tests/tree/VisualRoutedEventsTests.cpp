/*
 * Checks the routed events that visuals declare, first as registrations and then in use. A table
 * pairs each accessor with the name, strategies and argument type its event must report, and one
 * loop runs the same checks on every row. The second test raises one of these events on the leaf
 * of a three-element chain and compares the order in which the handlers were called.
 */
#include "tests/tree/RoutingTestSupport.h"
#include "tovalin/input/DragEventArgs.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/NativeGestureEventArgs.h"
#include "tovalin/input/PointerCaptureChangingEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

TEST(VisualRoutedEvents, EachAccessorRegistersItsEventOnceWithTheDesignedNameStrategiesAndArgs)
{
    struct Case {
        // Each row wraps its accessor in a lambda without captures, which returns the event as a
        // base pointer. That gives all rows one function type, so a single table can hold events
        // with different argument types.
        const RoutedEventBase* (*accessor)();
        const char* name;
        int strategies;
        // A type_info cannot be copied, so the row keeps a reference; the object that typeid
        // refers to lives until the program ends.
        const std::type_info& args;
    };
    const Case cases[] = {
        {[]() -> const RoutedEventBase* { return Visual::DoubleTappedEvent(); }, "Visual.DoubleTapped", 6,
            typeid(TapGestureEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::DragEnterEvent(); }, "Visual.DragEnter", 4, typeid(DragEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::DragLeaveEvent(); }, "Visual.DragLeave", 4, typeid(DragEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::DragOverEvent(); }, "Visual.DragOver", 4, typeid(DragEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::DragStartingEvent(); }, "Visual.DragStarting", 6,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::DropEvent(); }, "Visual.Drop", 4, typeid(DragEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::HoldingEvent(); }, "Visual.Holding", 6,
            typeid(HoldingGestureEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::ManipulationEvent(); }, "Visual.Manipulation", 6,
            typeid(ManipulationGestureEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::NativeGestureEvent(); }, "Visual.NativeGesture", 6,
            typeid(NativeGestureEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerCaptureChangingEvent(); },
            "Visual.PointerCaptureChanging", 4, typeid(PointerCaptureChangingEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerCaptureLostEvent(); }, "Visual.PointerCaptureLost", 1,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerEnteredEvent(); }, "Visual.PointerEntered", 1,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerExitedEvent(); }, "Visual.PointerExited", 1,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerMovedEvent(); }, "Visual.PointerMoved", 6,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerPressedEvent(); }, "Visual.PointerPressed", 6,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::PointerReleasedEvent(); }, "Visual.PointerReleased", 6,
            typeid(PointerEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::ScrollEvent(); }, "Visual.Scroll", 6,
            typeid(ScrollInputEventArgs)},
        {[]() -> const RoutedEventBase* { return Visual::TappedEvent(); }, "Visual.Tapped", 6,
            typeid(TapGestureEventArgs)},
    };
    // A logical object that is no visual, used as the counterexample for the source check at the
    // end of the loop.
    LogicalObject plain;
    Visual visual;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const RoutedEventBase* event = entry.accessor();
        // Stops the test on a null event, since the checks below dereference the pointer.
        ASSERT_NE(event, nullptr);
        // A second call must return the same pointer, which shows that the event is registered
        // once and not on each call.
        EXPECT_EQ(entry.accessor(), event);
        EXPECT_EQ(event->GetName(), entry.name);
        // The strategies are bit flags: 6 combines 4 and 2. The next test shows an event
        // registered with 6 visiting its handlers in both the tunnel and the bubble phase.
        EXPECT_EQ(static_cast<int>(event->GetStrategies()), entry.strategies);
        EXPECT_EQ(event->GetArgsType(), entry.args);
        EXPECT_EQ(event->GetOwnerType(), typeid(Visual));
        EXPECT_NE(event->GetId(), 0u);
        // The event accepts a visual as its source but refuses a plain logical object, in line
        // with the owner type checked above.
        EXPECT_TRUE(event->IsCompatibleSource(&visual));
        EXPECT_FALSE(event->IsCompatibleSource(&plain));
    }
}

TEST(VisualRoutedEvents, PointerPressedTunnelsToTheSourceThenBubblesBack)
{
    Testing::ProbeChain chain;
    std::vector<std::string> log;
    for (const auto& element : chain.All()) {
        // One registration for all phases makes the same handler run twice on each element, once
        // on the way down and once on the way back, and the phase in the log tells the two calls
        // apart.
        element->AddHandler(Visual::PointerPressedEvent(), [&](LogicalObject& current, RoutedEventArgs& args) {
            // The cast relies on this event being registered with PointerEventArgs, which the
            // table in the previous test checks.
            auto& pointer = static_cast<PointerEventArgs&>(args);
            log.push_back(Testing::NameOf(current) + ":" + Testing::PhaseName(args.GetPhase()) + ":"
                + std::to_string(static_cast<int>(pointer.GetButton())));
        }, nullptr, Testing::AllPhases);
    }
    // The right button has the value 3, which is the number at the end of each log entry; seeing
    // it six times shows that the arguments reach every handler intact.
    PointerEventArgs args(Point{4, 5}, PointerButton::Right);
    chain.leaf->RaiseEvent(Visual::PointerPressedEvent(), args);
    // Three elements in two phases give six entries. The leaf, as the source, comes last in the
    // tunnel phase and first in the bubble phase.
    EXPECT_EQ(log, (std::vector<std::string>{"root:Tunnel:3", "middle:Tunnel:3", "leaf:Tunnel:3", "leaf:Bubble:3",
                       "middle:Bubble:3", "root:Bubble:3"}));
}

} // namespace
} // namespace Tovalin
