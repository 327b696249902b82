#pragma once

#include "tovalin/presentation/OverlayHostedElement.h"
#include "tovalin/presentation/PopupPlacement.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class ContentPresenter;
class IOverlayHost;
class RoutedEventArgs;

// What kind of popup this is; the managers treat tooltips, menus and
// drop-downs differently.
enum class PopupRole : std::int32_t {
    Plain = 0,
    ToolTip = 1,
    MenuFlyout = 2,
    DropDown = 3,
    Flyout = 4,
};

// Which host the popup manager may show the popup in.
enum class PopupHostMode : std::int32_t {
    Any = 0,
    NativeOnly = 1,
    PopupLayerOnly = 2,
};

// With PopupAndScopeElement, a press passed through to the scope element
// keeps the popup open (when its whole pass-through chain agrees); with
// PopupOnly it closes.
enum class PopupLightDismissScope : std::int32_t {
    PopupOnly = 0,
    PopupAndScopeElement = 1,
};

// Content shown above other content, in a native popup window or the
// window's popup layer, placed against a target. It is opened and closed
// through the window's overlay host; while open, every setting change is
// passed to the host at once so that it takes effect in the same frame.
class Popup : public OverlayHostedElement<Popup> {
public:
    Popup();
    ~Popup() override;

    static RoutedEvent<Popup, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<Popup, RoutedEventArgs>* ClosedEvent();
    // When set on an open popup's placement target's chain, the popup's
    // content is drawn at the target's scale.
    static const AttachedProperty<Popup, Control, bool>& InheritsTransformProperty();
    static bool GetInheritsTransform(const Control& control);
    static void SetInheritsTransform(Control& control, bool value);

    PlacementMode GetPlacement() const noexcept { return m_placement; }
    void SetPlacement(PlacementMode placement);
    PopupPlacementAlignment GetPlacementAlignment() const noexcept { return m_placementAlignment; }
    void SetPlacementAlignment(PopupPlacementAlignment alignment);
    // Used by PlacementMode::Pointer, in root coordinates.
    Point GetPlacementPoint() const noexcept { return m_placementPoint; }
    void SetPlacementPoint(Point point);
    Point GetPlacementOffset() const noexcept { return m_placementOffset; }
    void SetPlacementOffset(Point offset);
    // Null once the target died.
    Visual* GetPlacementTarget() const noexcept;
    void SetPlacementTarget(Visual* target);
    // Clears the placement target when it lies in the subtree, without telling the host.
    void ForgetPlacementTargetUnder(const Visual& subtree) noexcept;

    PopupRole GetRole() const noexcept { return m_role; }
    void SetRole(PopupRole role);
    PopupHostMode GetHostMode() const noexcept { return m_hostMode; }
    void SetHostMode(PopupHostMode mode) noexcept { m_hostMode = mode; }
    bool GetIsLightDismissEnabled() const noexcept { return m_lightDismissEnabled; }
    void SetIsLightDismissEnabled(bool enabled);
    bool GetOverlayDismissEventPassThrough() const noexcept { return m_overlayDismissPassThrough; }
    void SetOverlayDismissEventPassThrough(bool passThrough);
    // Null unless alive.
    Visual* GetOverlayDismissPassThroughElement() const noexcept;
    void SetOverlayDismissPassThroughElement(Visual* element);
    PopupLightDismissScope GetLightDismissScope() const noexcept { return m_lightDismissScope; }
    void SetLightDismissScope(PopupLightDismissScope scope);

    // For the popup manager: what it last computed.
    PlacementMode GetActualPlacement() const noexcept { return m_actualPlacement; }
    void SetActualPlacement(PlacementMode placement) noexcept { m_actualPlacement = placement; }
    Rect GetPlacementRect() const noexcept { return m_placementRect; }
    void SetPlacementRect(const Rect& rect) noexcept { m_placementRect = rect; }
    // The placement target and its visual ancestors, each counting this popup
    // among its geometry observers while the popup is open.
    std::vector<ElementReference>& GetObservedVisuals() noexcept { return m_observedVisuals; }

    void Render(DrawingContext& context) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    bool AcceptsCustomTemplate() const override { return false; }
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    friend class OverlayHostedElement<Popup>;
    static constexpr RoutingStrategies EscapeKeyRouting = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    static constexpr const char* FocusPolicyLockedMessage = "Popup focus policy cannot change while the popup is open.";
    static void DismissThroughHost(IOverlayHost& host, Popup& popup);

    void VerifyTargetStaysOnSurface(const Visual& target) const;

    ElementReference m_placementTarget;
    Point m_placementPoint;
    Point m_placementOffset;
    PlacementMode m_placement = PlacementMode::Pointer;
    PopupPlacementAlignment m_placementAlignment = PopupPlacementAlignment::Start;
    PlacementMode m_actualPlacement = PlacementMode::Pointer;
    Rect m_placementRect;
    PopupLightDismissScope m_lightDismissScope = PopupLightDismissScope::PopupOnly;
    PopupHostMode m_hostMode = PopupHostMode::Any;
    PopupRole m_role = PopupRole::Plain;
    bool m_lightDismissEnabled = true;
    bool m_overlayDismissPassThrough = false;
    ElementReference m_passThroughElement;
    std::vector<ElementReference> m_observedVisuals;
    std::shared_ptr<ContentPresenter> m_ownPresenter;
};

} // namespace Tovalin
