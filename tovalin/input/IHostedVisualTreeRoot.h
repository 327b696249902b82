#pragma once

namespace Tovalin {

class IVisualRoot;

// A visual root hosted inside another tree, such as a popup's own native
// window. Its input belongs to the window that hosts it, so services follow
// the host to find it.
class IHostedVisualTreeRoot {
public:
    virtual ~IHostedVisualTreeRoot() = default;

    // The root of the tree that hosts this one; null while unhosted.
    virtual IVisualRoot* GetHostRoot() const = 0;
};

} // namespace Tovalin
