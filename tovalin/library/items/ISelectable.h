#pragma once

namespace Tovalin {

// An item container that can be selected. The selecting control pushes and
// reads each container's state through it.
class ISelectable {
public:
    virtual ~ISelectable() = default;

    // Sets the state as a current value, so a binding or style on it stays.
    virtual void SetIsSelected(bool value) = 0;
    virtual bool GetIsSelected() const = 0;
};

} // namespace Tovalin
