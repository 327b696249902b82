#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/ranges/ThumbDragEventArgs.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/RoutedEvent.h"

namespace Tovalin {

class PointerEventArgs;
class RoutedEventArgs;

// The small control the user drags with the primary pointer button. A press,
// the moves that follow and the release become "Thumb.DragStarted",
// "Thumb.DragDelta" and "Thumb.DragCompleted" (bubbling); a capture lost
// during a drag completes it as cancelled. It knows nothing of values: the
// slider, track and scroll bar turn the reported movement into them.
class Thumb : public TemplatedControl {
public:
    Thumb();
    ~Thumb() override;

    // Read-only; true from an accepted press until the drag ends.
    static const StyledProperty<bool>& IsDraggingProperty();
    static RoutedEvent<Thumb, ThumbDragEventArgs>* DragStartedEvent();
    static RoutedEvent<Thumb, ThumbDragEventArgs>* DragDeltaEvent();
    static RoutedEvent<Thumb, ThumbDragEventArgs>* DragCompletedEvent();

    bool GetIsDragging() const;

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    static const ReadOnlyPropertyKey<bool>& IsDraggingPropertyKey();
    static void RegisterClassHandlers();

    // Writes "IsDragging" and the "pressed" pseudo-class in one step.
    void SetIsDragging(bool value);
    // In the visual parent's space, else the event's root.
    Point DragPointOf(const PointerEventArgs& args) const;
    void RaiseDragEvent(RoutedEvent<Thumb, ThumbDragEventArgs>* event, Point delta, bool canceled);

    void OnPressed(PointerEventArgs& args);
    void OnMoved(PointerEventArgs& args);
    void OnReleased(PointerEventArgs& args);
    void OnCaptureLost();

    Point m_lastDragPoint;
    Subscription m_moveSubscription;
};

} // namespace Tovalin
