#pragma once

namespace Tovalin {

class LogicalObject;
class TemplatedControl;

namespace Internal {

// How a window's style application queue tells templated controls about
// style application; the presentation services provide the window's host.
class PresentationStyleHost {
public:
    virtual ~PresentationStyleHost() = default;

    // A template change while styles apply is only recorded...
    virtual void BeginTemplateDeferral(TemplatedControl& control);
    // ...and acted on when the last deferral ends.
    virtual void EndTemplateDeferral(TemplatedControl& control);
    // The element's styles are in place; an attached control then schedules
    // its "Control.Loaded" event.
    virtual void OnStylesApplied(LogicalObject& element);
};

} // namespace Internal
} // namespace Tovalin
