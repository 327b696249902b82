#pragma once

namespace Tovalin {

class IInputRoot;
class ILauncherHost;
class IOverlayHost;
class IVisualRoot;
class Visual;

// Queries across the roots of a window and the roots it hosts.
class VisualTree {
public:
    VisualTree() = delete;

    // The outermost root hosting the given root, following popups to their
    // host window; the root itself when it is not hosted; null on a host
    // cycle, which would otherwise never end.
    static IVisualRoot* GetOutermostRoot(IVisualRoot* root);
    // The input root of that outermost root, or null.
    static IInputRoot* GetHostInputRoot(IVisualRoot* root);
    // The hosts of the outermost root of the element's visual root, or null
    // (also for an element outside any tree).
    static ILauncherHost* GetLauncherHost(const Visual* element);
    static IOverlayHost* GetOverlayHost(const Visual* element);
};

} // namespace Tovalin
