#pragma once

namespace Tovalin {

class DispatcherHandle;

// What a logical root offers the elements attached to it.
class IRoot {
public:
    virtual ~IRoot() = default;

    // The dispatcher of the window that owns the root. Throws
    // std::logic_error when the top level has no presentation services or its
    // application has shut down.
    virtual const DispatcherHandle* GetDispatcher() const = 0;
};

} // namespace Tovalin
