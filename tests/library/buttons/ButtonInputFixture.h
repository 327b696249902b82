/*
 * Lays out one control in a fake window and raises pointer and key events on it, so a test can
 * read back whether the control handled them. Press, Release, KeyDown and KeyUp choose the event
 * and pass it to RaisePointer or RaiseKey, which build the arguments, raise them and return the
 * handled flag. The mouse helpers share one pointer, so capture taken by a press is still in place
 * for the release.
 */
#pragma once

#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>

namespace Tovalin::Testing {

// A control of 100 x 20 at the origin of a window that takes pointer
// capture, with one mouse pointer and raw-like input raised on the control.
// Each input helper answers whether the event came back handled.
template <class T>
struct ButtonInputFixture {
    static constexpr double Width = 100;
    static constexpr double Height = 20;

    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window");
    std::shared_ptr<T> control;
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };

    explicit ButtonInputFixture(std::shared_ptr<T> made = std::make_shared<T>()) : control(std::move(made))
    {
        window->AddChild(control);
        control->Measure(Size { Width, Height });
        // At the origin a point reads the same for window and control: (50, 10) is the middle of
        // the control and (150, 10) lies outside it.
        control->Arrange(Rect { 0, 0, Width, Height });
    }

    bool Press(Point at, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(Visual::PointerPressedEvent(), at, button);
    }
    bool Release(Point at, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(Visual::PointerReleasedEvent(), at, button);
    }
    bool KeyDown(Key key, bool repeat = false) { return RaiseKey(Control::KeyDownEvent(), key, repeat); }
    bool KeyUp(Key key) { return RaiseKey(Control::KeyUpEvent(), key, false); }
    bool IsCaptured() const { return pointer.GetCaptured() == control.get(); }

    bool RaisePointer(const RoutedEventBase* event, Point at, PointerButton button)
    {
        PointerEventArgs args(at, button, 1, &pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            WindowsKeyModifierRoles, window.get());
        // The event goes to the control whatever the point is, so a release outside its bounds
        // still reaches it.
        control->RaiseEvent(event, args);
        return args.IsHandled();
    }
    bool RaiseKey(const RoutedEventBase* event, Key key, bool repeat)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None, repeat);
        control->RaiseEvent(event, args);
        return args.IsHandled();
    }
};

} // namespace Tovalin::Testing
