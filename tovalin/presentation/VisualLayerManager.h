#pragma once

#include "tovalin/controls/Control.h"

#include <array>
#include <memory>

namespace Tovalin {

class AdornerLayer;
class LightDismissOverlayLayer;
class OverlayLayer;
class PopupLayer;
class PopupManager;

// The single visual child of a top level: its presented content under the
// layers that float above it (adorners, overlays, the light-dismiss barrier
// and in-window popups). Layers appear on first use and stay; a window
// without any has its content as the only child.
class VisualLayerManager : public Control {
public:
    explicit VisualLayerManager(PopupManager* popupManager = nullptr);
    ~VisualLayerManager() override;

    void SetContent(std::shared_ptr<Visual> content);
    std::shared_ptr<Visual> GetContent() const { return m_positions[ContentPosition]; }

    // Layers inherit from the owner (the top level) while one is set.
    void AttachOwner(Visual& owner);
    void DetachOwner();

    std::shared_ptr<OverlayLayer> GetOverlayLayer();
    std::shared_ptr<LightDismissOverlayLayer> GetLightDismissOverlayLayer();
    std::shared_ptr<PopupLayer> GetPopupLayer();
    // The adorner layer just above the layer that holds the element.
    std::shared_ptr<AdornerLayer> GetAdornerLayerFor(Visual& element);

    // Point in top-level coordinates; the topmost element under it or null.
    virtual Visual* HitTestWithLightDismiss(Point point);
    virtual Visual* HitTestSkippingLightDismiss(Point point);
    Visual* HitTestBelowLightDismiss(Point point);
    // Whether the top adorner layer or the popup layer has an element there.
    virtual bool IsOverPopupLayers(Point point);
    virtual bool IsInOverlayLayer(const Visual& element) const;

    virtual void InvalidateAdorners(Visual& element);
    virtual void RemoveAdornersUnder(Visual& element);
    void RemoveFocusAdornerElsewhere(Visual& element, const AdornerLayer* keep);
    // Moves the element's focus visual into the adorner layer that serves it
    // and lets that layer create, refresh or remove it.
    virtual void RefreshFocusAdorner(Visual& element);

    // Presentation teardown: adorners, overlays and the barrier go; the
    // popup layer is left to the popup manager.
    void CloseAll();
    // Whether the window shows anything; styles wait until it does.
    virtual bool HasLayerContent() const;

    void Render(DrawingContext& context) override;
    bool HitTestCore(Point point) override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    enum Position : std::size_t {
        ContentPosition = 0,
        BottomAdorners = 1,
        Overlays = 2,
        MiddleAdorners = 3,
        LightDismiss = 4,
        Popups = 5,
        TopAdorners = 6,
        PositionCount = 7,
    };

    std::shared_ptr<Visual> CreateLayer(Position position);
    std::shared_ptr<Visual> GetOrCreateLayer(Position position);
    void InsertLayer(Position position, const std::shared_ptr<Visual>& layer);
    void ApplyInheritanceParent(Visual& layer);
    std::size_t ChildIndexOf(Position position) const noexcept;
    bool LayerContains(Position position, const Visual& element) const noexcept;
    AdornerLayer* GetAdornerLayerAt(Position position) const noexcept;
    Visual* HitTestAdornerLayer(Position position, Point point) const;
    // Teardown steps shared by CloseAll and the destructor.
    void ClearAdornerLayer(Position position, std::exception_ptr& failure);
    void CloseOverlayLayer(std::exception_ptr& failure);

    PopupManager* m_popupManager;
    Visual* m_owner = nullptr;
    std::array<std::shared_ptr<Visual>, PositionCount> m_positions;
};

} // namespace Tovalin
