/*
 * Registers the routed events of Visual and hands out their descriptors. An accessor registers its
 * event on the first call, keeps the pointer in a function-local static and returns that same
 * pointer afterwards, so there is no separate setup step and no order between the events. The
 * argument type and the routing strategies are fixed at registration. Pointer input, scrolling and
 * gestures tunnel and bubble, the events on a drop target bubble, and enter, exit and lost capture
 * are direct.
 */
#include "tovalin/input/DragEventArgs.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/NativeGestureEventArgs.h"
#include "tovalin/input/PointerCaptureChangingEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

namespace {

constexpr RoutingStrategies Direct = RoutingStrategies::Direct;
constexpr RoutingStrategies Bubble = RoutingStrategies::Bubble;
// The strategies are flags, so one event can carry both routes under a single registration.
constexpr RoutingStrategies TunnelBubble = RoutingStrategies::Tunnel | RoutingStrategies::Bubble;

// One creation function per argument type. A registration that throws leaves
// the caller's static uninitialised, so the next call tries again.
template <class Args>
RoutedEvent<Visual, Args>* RegisterRoutedEvent(const char* name, RoutingStrategies strategies)
{
    // The owner type is fixed to Visual here; an accessor chooses just the argument type, the name
    // and the strategies.
    return RoutedEvent<Visual, Args>::Register(name, strategies);
}

} // namespace

RoutedEvent<Visual, TapGestureEventArgs>* Visual::DoubleTappedEvent()
{
    // The language runs this initialiser once, even when two threads make the first call together;
    // the later one waits for the result.
    static auto* const event = RegisterRoutedEvent<TapGestureEventArgs>("Visual.DoubleTapped", TunnelBubble);
    return event;
}

RoutedEvent<Visual, DragEventArgs>* Visual::DragEnterEvent()
{
    static auto* const event = RegisterRoutedEvent<DragEventArgs>("Visual.DragEnter", Bubble);
    return event;
}

RoutedEvent<Visual, DragEventArgs>* Visual::DragLeaveEvent()
{
    static auto* const event = RegisterRoutedEvent<DragEventArgs>("Visual.DragLeave", Bubble);
    return event;
}

RoutedEvent<Visual, DragEventArgs>* Visual::DragOverEvent()
{
    static auto* const event = RegisterRoutedEvent<DragEventArgs>("Visual.DragOver", Bubble);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::DragStartingEvent()
{
    // Unlike the enter, leave, over and drop events, this one carries PointerEventArgs and also
    // tunnels, so an ancestor can see it on the way down.
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.DragStarting", TunnelBubble);
    return event;
}

RoutedEvent<Visual, DragEventArgs>* Visual::DropEvent()
{
    static auto* const event = RegisterRoutedEvent<DragEventArgs>("Visual.Drop", Bubble);
    return event;
}

RoutedEvent<Visual, HoldingGestureEventArgs>* Visual::HoldingEvent()
{
    static auto* const event = RegisterRoutedEvent<HoldingGestureEventArgs>("Visual.Holding", TunnelBubble);
    return event;
}

RoutedEvent<Visual, ManipulationGestureEventArgs>* Visual::ManipulationEvent()
{
    static auto* const event = RegisterRoutedEvent<ManipulationGestureEventArgs>("Visual.Manipulation", TunnelBubble);
    return event;
}

RoutedEvent<Visual, NativeGestureEventArgs>* Visual::NativeGestureEvent()
{
    static auto* const event = RegisterRoutedEvent<NativeGestureEventArgs>("Visual.NativeGesture", TunnelBubble);
    return event;
}

RoutedEvent<Visual, PointerCaptureChangingEventArgs>* Visual::PointerCaptureChangingEvent()
{
    // Bubbles with an argument type of its own, while PointerCaptureLost is direct with plain
    // PointerEventArgs. An ancestor that relies on the route therefore gets the first and not the
    // second.
    static auto* const event =
        RegisterRoutedEvent<PointerCaptureChangingEventArgs>("Visual.PointerCaptureChanging", Bubble);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerCaptureLostEvent()
{
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerCaptureLost", Direct);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerEnteredEvent()
{
    // Direct, like PointerExited: neither event is routed through the ancestors, so a handler on a
    // parent does not hear about its children here.
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerEntered", Direct);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerExitedEvent()
{
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerExited", Direct);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerMovedEvent()
{
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerMoved", TunnelBubble);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerPressedEvent()
{
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerPressed", TunnelBubble);
    return event;
}

RoutedEvent<Visual, PointerEventArgs>* Visual::PointerReleasedEvent()
{
    static auto* const event = RegisterRoutedEvent<PointerEventArgs>("Visual.PointerReleased", TunnelBubble);
    return event;
}

RoutedEvent<Visual, ScrollInputEventArgs>* Visual::ScrollEvent()
{
    // Takes both routes, as the pointer press, move and release events do.
    static auto* const event = RegisterRoutedEvent<ScrollInputEventArgs>("Visual.Scroll", TunnelBubble);
    return event;
}

RoutedEvent<Visual, TapGestureEventArgs>* Visual::TappedEvent()
{
    static auto* const event = RegisterRoutedEvent<TapGestureEventArgs>("Visual.Tapped", TunnelBubble);
    return event;
}

} // namespace Tovalin
