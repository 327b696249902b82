#pragma once

namespace Tovalin {

class AccessKeyManager;
class Control;
class FocusManager;
class Visual;

// The input side of a top level: the element at its root, the content that
// receives hot-key bindings, and the presentation domain's focus and
// access-key managers.
class IInputRoot {
public:
    virtual ~IInputRoot() = default;

    // The top level itself.
    virtual Visual* GetRootElement() const = 0;
    // The top level's content when that is a Control, else null.
    virtual Control* GetRootControl() const = 0;
    virtual FocusManager* GetFocusManager() const = 0;
    virtual AccessKeyManager* GetAccessKeyManager() const = 0;
};

} // namespace Tovalin
