#pragma once

namespace Tovalin {

// A button that a window clicks for Enter without modifiers (its default
// button) or for Escape (its cancel button). Buttons rank above the window,
// so the window finds them through this interface.
class IWindowDialogButton {
public:
    virtual ~IWindowDialogButton() = default;
    virtual bool IsDefaultButton() const = 0;
    virtual bool IsCancelButton() const = 0;
};

} // namespace Tovalin
