#pragma once

namespace Tovalin {

class IInputRoot;
class IVisualRoot;

// Queries across the roots of a window and the roots it hosts.
class VisualTree {
public:
    VisualTree() = delete;

    // The input root of the outermost root hosting the given root (following
    // popups to their host window), or null.
    static IInputRoot* GetHostInputRoot(IVisualRoot* root);
};

} // namespace Tovalin
