#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/presentation/IFocusScope.h"
#include "tovalin/presentation/PopupPlacement.h"

#include <memory>

namespace Tovalin {

// Content shown above other content, placed against a target. This form
// holds the placement request and the placement the popup manager computed;
// opening, hosting, light dismissal and closing arrive with the popup work.
class Popup : public ContentControl, public IFocusScope {
public:
    // When set on an open popup's placement target's chain, the popup's
    // content is drawn at the target's scale.
    static const AttachedProperty<Popup, Control, bool>& InheritsTransformProperty();
    static bool GetInheritsTransform(const Control& control);
    static void SetInheritsTransform(Control& control, bool value);

    PlacementMode GetPlacement() const noexcept { return m_placement; }
    void SetPlacement(PlacementMode placement);
    PopupPlacementAlignment GetPlacementAlignment() const noexcept { return m_placementAlignment; }
    void SetPlacementAlignment(PopupPlacementAlignment alignment);
    // Used by PlacementMode::Point, in root coordinates.
    Point GetPlacementPoint() const noexcept { return m_placementPoint; }
    void SetPlacementPoint(Point point);
    Point GetPlacementOffset() const noexcept { return m_placementOffset; }
    void SetPlacementOffset(Point offset);
    // Null once the target died.
    Visual* GetPlacementTarget() const noexcept;
    void SetPlacementTarget(Visual* target);
    // The element the popup was opened for; null once it died.
    Visual* GetOwner() const noexcept;
    void SetOwner(Visual* owner);

    // What the popup manager last computed.
    PlacementMode GetActualPlacement() const noexcept { return m_actualPlacement; }
    void SetActualPlacement(PlacementMode placement) noexcept { m_actualPlacement = placement; }
    Rect GetPlacementRect() const noexcept { return m_placementRect; }
    void SetPlacementRect(const Rect& rect) noexcept { m_placementRect = rect; }

    Visual* GetFocusScopeRoot() const override { return const_cast<Popup*>(this); }

private:
    struct WeakVisual {
        Visual* element = nullptr;
        std::weak_ptr<void> lifetime;

        Visual* Get() const noexcept { return lifetime.expired() ? nullptr : element; }
    };

    static WeakVisual Capture(Visual* element);

    PlacementMode m_placement = PlacementMode::Point;
    PopupPlacementAlignment m_placementAlignment = PopupPlacementAlignment::Start;
    Point m_placementPoint;
    Point m_placementOffset;
    WeakVisual m_placementTarget;
    WeakVisual m_owner;
    PlacementMode m_actualPlacement = PlacementMode::Point;
    Rect m_placementRect;
};

} // namespace Tovalin
