/*
 * Follows one pointer drag from press to release and reports it as bubbling start, delta and
 * completed events. OnPressed records the starting point, captures the pointer and subscribes to
 * moves; OnMoved reports each movement; OnReleased or OnCaptureLost ends the drag. IsDragging is
 * the state they share: whichever ending comes first clears it, and the other then does nothing.
 */
#include "tovalin/library/ranges/Thumb.h"

#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"

namespace Tovalin {

namespace {

// Bubbling lets the thumb receive presses that land on elements inside its own template.
constexpr RoutingStrategies kThumbHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

RoutedEvent<Thumb, ThumbDragEventArgs>* RegisterThumbDragEvent(const char* name)
{
    return RoutedEvent<Thumb, ThumbDragEventArgs>::Register(name, RoutingStrategies::Bubble);
}

} // namespace

Thumb::Thumb()
{
    RegisterClassHandlers();
}

Thumb::~Thumb()
{
    // Runs here because the Thumb part is still intact; a base destructor could no longer reach
    // its overrides.
    DetachTemplate();
}

const ReadOnlyPropertyKey<bool>& Thumb::IsDraggingPropertyKey()
{
    // Writing IsDragging takes this private key, while other code gets only the readable property
    // from IsDraggingProperty.
    static const ReadOnlyPropertyKey<bool> key(
        *StyledProperty<bool>::RegisterReadOnly<Thumb>("IsDragging", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

const StyledProperty<bool>& Thumb::IsDraggingProperty()
{
    return IsDraggingPropertyKey().GetProperty();
}

RoutedEvent<Thumb, ThumbDragEventArgs>* Thumb::DragStartedEvent()
{
    // Registered on first use. The same pointer is returned from then on, so subscribers and
    // RaiseDragEvent mean the same event.
    static auto* const event = RegisterThumbDragEvent("Thumb.DragStarted");
    return event;
}

RoutedEvent<Thumb, ThumbDragEventArgs>* Thumb::DragDeltaEvent()
{
    static auto* const event = RegisterThumbDragEvent("Thumb.DragDelta");
    return event;
}

RoutedEvent<Thumb, ThumbDragEventArgs>* Thumb::DragCompletedEvent()
{
    static auto* const event = RegisterThumbDragEvent("Thumb.DragCompleted");
    return event;
}

bool Thumb::GetIsDragging() const
{
    return GetValue<bool>(IsDraggingProperty());
}

Control::ControlThemeKey Thumb::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(Thumb));
}

void Thumb::RegisterClassHandlers()
{
    // A throwing registration leaves the static uninitialised, so the next
    // construction tries again.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<Thumb>(
            [](Thumb& thumb, PointerEventArgs& args) { thumb.OnPressed(args); }, kThumbHandlerPhases);
        Visual::PointerReleasedEvent()->RegisterClassHandler<Thumb>(
            [](Thumb& thumb, PointerEventArgs& args) { thumb.OnReleased(args); }, kThumbHandlerPhases);
        // Capture can be lost without a release, and the drag has to end then too.
        Visual::PointerCaptureLostEvent()->RegisterClassHandler<Thumb>(
            [](Thumb& thumb, PointerEventArgs&) { thumb.OnCaptureLost(); }, kThumbHandlerPhases);
        return true;
    }();
    (void)registered;
}

void Thumb::SetIsDragging(bool value)
{
    IsDraggingPropertyKey().SetValue(*this, value);
    SetPseudoClass("pressed", value);
}

Point Thumb::DragPointOf(const PointerEventArgs& args) const
{
    // The parent's space, so that moving the thumb itself during the drag
    // does not feed back into the deltas.
    if (const Visual* parent = GetVisualParent())
        return args.GetPosition(*parent);
    return args.GetPosition();
}

void Thumb::RaiseDragEvent(RoutedEvent<Thumb, ThumbDragEventArgs>* event, Point delta, bool canceled)
{
    // The arguments live on the stack for this one call, so a handler must copy what it wants to
    // keep.
    ThumbDragEventArgs args(delta, canceled);
    RaiseEvent(event, args);
}

void Thumb::OnPressed(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left)
        return;
    // Deltas are measured from here, so the first move reports only the travel since the press.
    m_lastDragPoint = DragPointOf(args);
    // Capture keeps moves and the release coming to the thumb when the pointer leaves it. On a
    // fresh press IsDragging is still false here, so a capture loss raised meanwhile does not end
    // the new drag.
    if (Pointer* pointer = args.GetPointer())
        pointer->Capture(this);
    // Dropped before the new subscription is made, so two move handlers never exist side by side
    // and no movement is reported twice.
    m_moveSubscription.Reset();
    m_moveSubscription = SubscribeHandler(
        Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs& moved) { OnMoved(static_cast<PointerEventArgs&>(moved)); }, nullptr,
        kThumbHandlerPhases, false);
    // Set before the event goes out, so handlers of DragStarted already see IsDragging as true.
    SetIsDragging(true);
    RaiseDragEvent(DragStartedEvent(), Point {}, false);
    // Stops the press here; a slider around the thumb would otherwise treat it as a press on its
    // track and move Value.
    args.SetHandled();
}

void Thumb::OnMoved(PointerEventArgs& args)
{
    if (!GetIsDragging())
        return;
    const Point position = DragPointOf(args);
    // The step since the previous move, not since the press: positions 100, 104 and 110 give 4 and
    // then 6. Receivers have to add the steps up.
    const Point delta { position.x - m_lastDragPoint.x, position.y - m_lastDragPoint.y };
    // Stored before the event is raised, so a move that arrives while handlers run is measured
    // from the new position.
    m_lastDragPoint = position;
    RaiseDragEvent(DragDeltaEvent(), delta, false);
    args.SetHandled();
}

void Thumb::OnReleased(PointerEventArgs& args)
{
    // A release that ends no drag is left unhandled for other controls.
    if (args.GetButton() != PointerButton::Left || !GetIsDragging())
        return;
    m_moveSubscription.Reset();
    // Cleared before the release so that the capture loss it causes finds
    // no drag: each drag completes exactly once.
    SetIsDragging(false);
    if (Pointer* pointer = args.GetPointer())
        pointer->ReleaseCapture();
    RaiseDragEvent(DragCompletedEvent(), Point {}, false);
    args.SetHandled();
}

void Thumb::OnCaptureLost()
{
    if (!GetIsDragging())
        return;
    m_moveSubscription.Reset();
    SetIsDragging(false);
    // Reported as cancelled, so receivers can tell it from a normal release. The capture is
    // already gone and needs no releasing.
    RaiseDragEvent(DragCompletedEvent(), Point {}, true);
}

} // namespace Tovalin
