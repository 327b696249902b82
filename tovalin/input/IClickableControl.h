#pragma once

namespace Tovalin {

// A control that can be clicked from code as a pointer click would click it
// (a button raises its click event and executes its command).
class IClickableControl {
public:
    virtual ~IClickableControl() = default;
    virtual void PerformClick() = 0;
};

} // namespace Tovalin
