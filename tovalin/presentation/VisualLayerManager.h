#pragma once

#include "tovalin/properties/Point.h"

namespace Tovalin {

class OverlayLayer;
class Visual;

// The layers of a window above its content (adorners, light dismiss,
// overlays, popups). This form knows only the content visual; the layers
// join it with the top-level work.
class VisualLayerManager {
public:
    explicit VisualLayerManager(Visual* content = nullptr) noexcept : m_content(content) {}
    virtual ~VisualLayerManager() = default;

    VisualLayerManager(const VisualLayerManager&) = delete;
    VisualLayerManager& operator=(const VisualLayerManager&) = delete;

    // Whether the window shows anything: its content has visual children or
    // one of its layers is attached.
    virtual bool HasContent() const;
    // The adorner layers drop the adorners of the element's subtree.
    virtual void OnElementDetached(Visual& element);
    // Rebuilds the element's focus adorner in the layer that contains it.
    virtual void RefreshFocusAdorner(Visual& element);
    // Every adorner layer updates the adorners of the element.
    virtual void UpdateAdorners(Visual& element);

    // The topmost element under the point among the layers, from the
    // topmost layer down; null when no layer has one.
    virtual Visual* HitTestLayers(Point /*point*/) { return nullptr; }
    // The same for the client decoration, without the overlay layer's filter.
    virtual Visual* HitTestLayersForDecoration(Point /*point*/) { return nullptr; }
    // Whether one of the two topmost layers has an element under the point.
    virtual bool IsLayerHitAt(Point /*point*/) { return false; }
    virtual bool IsInOverlayLayer(const Visual& /*element*/) const { return false; }
    // Null until the window shows an overlay.
    virtual OverlayLayer* GetOverlayLayer() { return nullptr; }

private:
    Visual* m_content;
};

} // namespace Tovalin
