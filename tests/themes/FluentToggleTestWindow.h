#pragma once

#include "tests/themes/FluentThemedWindow.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {

// Mode 1 builds the light variant, mode 2 the dark one.
inline const char* FluentToggleModeName(std::int32_t mode) { return mode == 2 ? "Dark" : "Light"; }

// A control of type T at its own size at the top left of a themed window,
// so that its template parts lie at fixed places; its theme is found under
// its type key, so the first frame builds its deferred group.
template <class T>
class FluentToggleTestWindow : public FluentThemedWindow {
public:
    // The preparation runs before the control is shown.
    explicit FluentToggleTestWindow(std::int32_t mode, const std::function<void(T&)>& prepare = {})
        : FluentThemedWindow(mode)
    {
        if (prepare)
            prepare(*control);
        control->SetHorizontalAlignment(HorizontalAlignment::Left);
        control->SetVerticalAlignment(VerticalAlignment::Top);
        Show(control);
    }

    // Onto the point, pressed and released there: the pointer stays over it.
    void Click(Point at)
    {
        Move(at);
        Press(at);
        Release(at);
    }
    // Into the window's far corner, which the control does not reach.
    void MoveAway() { Move(Point { 399, 299 }); }

    // A part of the control's applied template.
    template <class P>
    std::shared_ptr<P> Part(const std::string& name) const
    {
        auto part = std::dynamic_pointer_cast<P>(control->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(name + " is missing or of another type");
        return part;
    }

    // Where an element of the template lies in the control, render transform included.
    Rect BoundsInControl(const Visual& element) const
    {
        return element.TransformRectToVisual(*control, element.GetLocalBounds());
    }

    std::shared_ptr<T> control = std::make_shared<T>();
};

} // namespace Tovalin::Testing
