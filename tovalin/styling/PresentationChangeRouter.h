#pragma once

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/PresentationVisualUpdateHost.h"

namespace Tovalin {

class AccessKeyManager;
class AnimationManager;
class FocusManager;
class InputManager;
class LayoutManager;
class LogicalObject;
class OverlayManager;
class PopupManager;
class RenderManager;
class StyleApplicationQueue;
class Visual;
class VisualLayerManager;
struct PropertyChangedEventArgs;

// The window's managers the router tells about changes, in field order.
// None is owned; all outlive the router.
struct PresentationChangeTargets {
    IVisualRoot& root;
    PopupManager& popupManager;
    OverlayManager& overlayManager;
    VisualLayerManager& layerManager;
    FocusManager& focusManager;
    AccessKeyManager& accessKeyManager;
    InputManager& inputManager;
    LayoutManager& layoutManager;
    RenderManager& renderManager;
    AnimationManager& animationManager;
    StyleApplicationQueue& styleQueue;
    Internal::PresentationVisualUpdateHost& updateHost;
};

// Fans the tree notifications of one window's elements out to its managers
// in a fixed order, and starts the implicit transitions of style, resource
// and local value changes. Elements of other windows or outside any tree
// reach no manager. Owner (UI) thread only.
class PresentationChangeRouter {
public:
    explicit PresentationChangeRouter(const PresentationChangeTargets& targets) noexcept : m_targets(targets) {}

    PresentationChangeRouter(const PresentationChangeRouter&) = delete;
    PresentationChangeRouter& operator=(const PresentationChangeRouter&) = delete;

    void OnPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args);
    // Every manager is told even when one fails; the first failure is rethrown.
    void OnVisualDetached(Visual& element);
    void Invalidate(Visual& element, VisualInvalidationKind kind);

private:
    bool BelongsHere(const LogicalObject& element) const;
    void UpdateFocusVisualsAndAdorners(Visual& element, const PropertyChangedEventArgs& args);
    void StartTransitionCandidate(LogicalObject& element, const PropertyChangedEventArgs& args);

    PresentationChangeTargets m_targets;
};

} // namespace Tovalin
