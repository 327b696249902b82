#include "tovalin/presentation/Popup.h"

#include <stdexcept>

namespace Tovalin {

const AttachedProperty<Popup, Control, bool>& Popup::InheritsTransformProperty()
{
    static const auto& property
        = *AttachedProperty<Popup, Control, bool>::Register("InheritsTransform", StyledPropertyMetadata<bool>(false));
    return property;
}

bool Popup::GetInheritsTransform(const Control& control)
{
    return control.GetValue<bool>(InheritsTransformProperty());
}

void Popup::SetInheritsTransform(Control& control, bool value)
{
    control.SetValue<bool>(InheritsTransformProperty(), value);
}

Popup::WeakVisual Popup::Capture(Visual* element)
{
    if (element == nullptr)
        return {};
    VerifyOwnerThread(*element);
    return WeakVisual { element, element->GetWeakLifetime() };
}

void Popup::SetPlacement(PlacementMode placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    InvalidateArrange();
}

void Popup::SetPlacementAlignment(PopupPlacementAlignment alignment)
{
    const auto value = static_cast<std::int32_t>(alignment);
    if (value < 0 || value > 2)
        throw std::invalid_argument("Invalid popup placement alignment.");
    if (alignment == m_placementAlignment)
        return;
    m_placementAlignment = alignment;
    InvalidateArrange();
}

void Popup::SetPlacementPoint(Point point)
{
    // A NaN coordinate never compares equal, so it always counts as a change.
    if (point.x == m_placementPoint.x && point.y == m_placementPoint.y)
        return;
    m_placementPoint = point;
    InvalidateArrange();
}

void Popup::SetPlacementOffset(Point offset)
{
    if (offset.x == m_placementOffset.x && offset.y == m_placementOffset.y)
        return;
    m_placementOffset = offset;
    InvalidateArrange();
}

Visual* Popup::GetPlacementTarget() const noexcept
{
    return m_placementTarget.Get();
}

void Popup::SetPlacementTarget(Visual* target)
{
    if (target == GetPlacementTarget())
        return;
    if (target != nullptr && Visual::IsVisualAncestorOrSelf(this, target))
        throw std::invalid_argument("Popup placement target cannot be the popup or one of its descendants.");
    m_placementTarget = Capture(target);
    InvalidateArrange();
}

Visual* Popup::GetOwner() const noexcept
{
    return m_owner.Get();
}

void Popup::SetOwner(Visual* owner)
{
    m_owner = Capture(owner);
}

} // namespace Tovalin
