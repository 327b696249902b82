#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <functional>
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

// Which host the popup manager may show the popup in. Any lets it choose a
// native popup window with the popup layer as fallback.
enum class PopupHostKind : std::int32_t {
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

// Handed to close-requested callbacks; setting Cancel keeps the popup open.
struct PopupCloseRequestedEventArgs {
    bool Cancel = false;
};

// Content shown above other content, in a native popup window or the
// window's popup layer, placed against a target. It is opened and closed
// through the window's overlay host; while open, every setting change is
// passed to the host at once so that it takes effect in the same frame.
// The popup shows its Content through a presenter of its own, without a
// template.
class Popup : public ContentControl, public IFocusScope {
public:
    // Focus policies: whether focus moves into the popup when it opens.
    static constexpr std::int32_t FocusPolicyNone = 0;
    static constexpr std::int32_t FocusPolicyTakesFocus = 1;

    using CloseRequestedCallback = std::function<void(Popup&, PopupCloseRequestedEventArgs&)>;

    Popup();
    ~Popup() override;

    // Read-only: the popup manager changes the open flag and publishes it.
    static const DirectProperty<Popup, bool>& IsOpenProperty();
    // When set on an open popup's placement target's chain, the popup's
    // content is drawn at the target's scale.
    static const AttachedProperty<Popup, Control, bool>& InheritsTransformProperty();
    static RoutedEvent<Popup, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<Popup, RoutedEventArgs>* ClosedEvent();

    // IsOpen of any property object, with the property system's checks.
    static bool GetIsOpen(const PropertyObject& object);
    bool GetIsOpen() const;
    static bool GetInheritsTransform(const Control& control);
    static void SetInheritsTransform(Control& control, bool value);
    bool GetInheritsTransform() const;

    // Empty for an empty callback.
    Subscription SubscribeCloseRequested(CloseRequestedCallback callback);
    // True when no callback set Cancel.
    bool RaiseCloseRequested();
    // Called right after the open flag changed: publishes IsOpen, then raises
    // Opened or Closed.
    void PublishOpenState();

    // The host it is open in; null when closed.
    IOverlayHost* GetHost() const noexcept { return m_host; }
    // Stores the host only while open; answers whether host or open flag changed.
    bool SetOpenState(IOverlayHost* host, bool open) noexcept;
    // The element it was last opened for; null once that died.
    Visual* GetOwner() const noexcept;
    const ElementReference& GetOwnerReference() const noexcept { return m_owner; }
    void SetOwnerReference(ElementReference owner) noexcept { m_owner = std::move(owner); }
    // The owner that took it as a logical child when it opened without a logical parent.
    std::shared_ptr<LogicalObject> GetAdoptedLogicalParent() const noexcept { return m_adoptedParent.lock(); }
    void SetAdoptedLogicalParent(std::weak_ptr<LogicalObject> parent) noexcept { m_adoptedParent = std::move(parent); }
    bool IsClosing() const noexcept { return m_isClosing; }
    void SetClosing(bool closing) noexcept { m_isClosing = closing; }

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
    // Drops the placement target when it lies in the subtree leaving the
    // tree, without telling the host.
    void ForgetPlacementTargetWithin(const Visual& subtree) noexcept;

    PopupRole GetRole() const noexcept { return m_role; }
    void SetRole(PopupRole role);
    std::int32_t GetFocusPolicy() const noexcept { return m_focusPolicy; }
    // Refused while open.
    void SetFocusPolicy(std::int32_t policy);
    PopupHostKind GetHostKind() const noexcept { return m_hostKind; }
    void SetHostKind(PopupHostKind kind) noexcept { m_hostKind = kind; }
    bool IsLightDismissEnabled() const noexcept { return m_lightDismissEnabled; }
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

    Visual* GetFocusScopeRoot() const override { return const_cast<Popup*>(this); }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    bool AcceptsCustomTemplate() const override { return false; }

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    void OnKeyDown(RoutedEventArgs& args);
    void VerifyTargetStaysOnSurface(const Visual& target) const;
    // The host when open and hosted, else null.
    IOverlayHost* GetOpenHost() const noexcept { return m_isOpen ? m_host : nullptr; }

    IOverlayHost* m_host = nullptr;
    ElementReference m_owner;
    ElementReference m_placementTarget;
    Point m_placementPoint;
    Point m_placementOffset;
    Signal<Popup&, PopupCloseRequestedEventArgs&> m_closeRequested;
    Subscription m_escapeKeySubscription;
    PlacementMode m_placement = PlacementMode::Pointer;
    PopupPlacementAlignment m_placementAlignment = PopupPlacementAlignment::Start;
    PlacementMode m_actualPlacement = PlacementMode::Pointer;
    Rect m_placementRect;
    bool m_isOpen = false;
    std::int32_t m_focusPolicy = FocusPolicyTakesFocus;
    PopupLightDismissScope m_lightDismissScope = PopupLightDismissScope::PopupOnly;
    PopupHostKind m_hostKind = PopupHostKind::Any;
    PopupRole m_role = PopupRole::Plain;
    bool m_lightDismissEnabled = true;
    bool m_overlayDismissPassThrough = false;
    ElementReference m_passThroughElement;
    std::vector<ElementReference> m_observedVisuals;
    std::shared_ptr<ContentPresenter> m_presenter;
    std::weak_ptr<LogicalObject> m_adoptedParent;
    bool m_isClosing = false;
};

} // namespace Tovalin
