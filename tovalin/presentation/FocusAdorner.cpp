/*
 * Places and draws the focus ring for one control. GetAdornerRect and Render follow the same path:
 * GetShowingElement decides whether there is a ring, GetFocusVisualTarget picks the control or a
 * template part, and GetFocusRect applies the margin, so placement and drawing agree. Nothing is
 * cached between calls, so changes to focus, visibility or properties count the next time either
 * runs. The margin, thicknesses, radii and brushes come from the target, not from the adorned
 * control.
 */
#include "tovalin/presentation/FocusAdorner.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/tree/DrawingContext.h"

#include <algorithm>

namespace Tovalin {

namespace {

double AverageSide(const Thickness& thickness) noexcept
{
    // This average decides whether a ring is drawn at all and how far the inner ring moves in;
    // sides of 1, 1, 3 and 3 count as 2.
    return (thickness.left + thickness.top + thickness.right + thickness.bottom) * 0.25;
}

CornerRadius ShrinkCorners(const CornerRadius& radius, double inset) noexcept
{
    CornerRadius shrunk;
    shrunk.topLeft = std::max(0.0, radius.topLeft - inset);
    shrunk.topRight = std::max(0.0, radius.topRight - inset);
    shrunk.bottomRight = std::max(0.0, radius.bottomRight - inset);
    shrunk.bottomLeft = std::max(0.0, radius.bottomLeft - inset);
    return shrunk;
}

// Depth first, each node before its children, children in visual order.
Control* FindTemplateFocusTarget(Visual& node, const Control& templatedParent)
{
    // The templated-parent test rejects parts that belong to another control's template nested
    // inside this one, although the search still passes through them.
    if (auto* control = dynamic_cast<Control*>(&node); control != nullptr
        && control->GetTemplatedParent() == &templatedParent && TemplatedControl::GetIsTemplateFocusTarget(*control))
        return control;
    for (const std::shared_ptr<Visual>& child : node.GetVisualChildren()) {
        if (Control* found = FindTemplateFocusTarget(*child, templatedParent); found != nullptr)
            return found;
    }
    return nullptr;
}

} // namespace

// The element isn't owned. The weak lifetime tells when the raw pointer may no longer be used, so
// reach it through GetAdornedElement.
FocusAdorner::FocusAdorner(Control& adornedElement)
    : m_adornedElement(&adornedElement), m_adornedLifetime(adornedElement.GetWeakLifetime())
{
    // The ring must not take focus away from the control it marks.
    SetIsFocusable(false);
}

Control* FocusAdorner::GetAdornedElement() const noexcept
{
    return m_adornedLifetime.expired() ? nullptr : m_adornedElement;
}

Control* FocusAdorner::GetShowingElement() const
{
    Control* element = GetAdornedElement();
    // The ring shows only while the element is attached, visible, has visible focus and leaves the
    // system focus visual enabled.
    if (element == nullptr || !element->IsAttachedToVisualTree() || !element->GetIsVisible()
        || !element->GetIsFocusVisible() || !element->GetValue<bool>(Control::IsSystemFocusVisualEnabledProperty()))
        return nullptr;
    return element;
}

Control& FocusAdorner::GetFocusVisualTarget(Control& element)
{
    auto* templated = dynamic_cast<TemplatedControl*>(&element);
    std::shared_ptr<Visual> templateRoot = templated != nullptr ? templated->GetTemplateRoot() : nullptr;
    if (templateRoot == nullptr)
        return element;
    Control* part = FindTemplateFocusTarget(*templateRoot, element);
    // Only the first marked part is considered. If it is hidden or detached, the ring goes round
    // the whole control instead of a later part.
    if (part != nullptr && part->IsAttachedToVisualTree() && part->GetIsVisible())
        return *part;
    return element;
}

Rect FocusAdorner::GetFocusRect(const Control& element)
{
    const Thickness margin = element.GetValue<Thickness>(Control::FocusVisualMarginProperty());
    const Rect bounds = element.GetLocalBounds();
    // Positive margins pull the ring inwards and negative ones push it out: a width of 100 with -2
    // on both sides gives x = -2 and width 104.
    return Rect { bounds.x + margin.left, bounds.y + margin.top,
        std::max(0.0, bounds.width - margin.left - margin.right),
        std::max(0.0, bounds.height - margin.top - margin.bottom) };
}

Rect FocusAdorner::GetAdornerRect(Visual*, const Visual& adornerLayer) const
{
    Control* element = GetShowingElement();
    if (element == nullptr)
        return Rect {};
    Control& target = GetFocusVisualTarget(*element);
    const Rect ring = GetFocusRect(target);
    // A margin that uses up the bounds leaves no ring, and Render makes the same test.
    if (!(ring.width > 0.0) || !(ring.height > 0.0))
        return Rect {};
    return target.TransformRectToVisual(adornerLayer, ring);
}

void FocusAdorner::Render(DrawingContext& context)
{
    Control* element = GetShowingElement();
    if (element == nullptr)
        return;
    Control& target = GetFocusVisualTarget(*element);
    const Rect ring = GetFocusRect(target);
    if (!(ring.width > 0.0) || !(ring.height > 0.0))
        return;

    Matrix toAdorner;
    // The ring is in the target's coordinates but the context draws in the adorner's, so the
    // transform is pushed first. The flag keeps the pop at the end paired with it.
    const bool pushed = target.TryGetTransformToVisual(*this, toAdorner) && !toAdorner.IsIdentity();
    if (pushed)
        context.PushTransform(toAdorner);

    const CornerRadius radius = target.GetValue<CornerRadius>(Control::FocusVisualCornerRadiusProperty());
    const Thickness secondary = target.GetValue<Thickness>(Control::FocusVisualSecondaryThicknessProperty());
    const Thickness primary = target.GetValue<Thickness>(Control::FocusVisualPrimaryThicknessProperty());
    const double outer = AverageSide(secondary);
    if (outer > 0.0)
        context.DrawRoundedBorder(ring, radius, secondary,
            target.GetValue<std::shared_ptr<Brush>>(Control::FocusVisualSecondaryBrushProperty()));
    if (AverageSide(primary) > 0.0) {
        // The inner ring sits inside the outer one, so the two never overlap.
        const double inset = outer > 0.0 ? outer : 0.0;
        // With an average outer thickness of 2, a 100 by 40 ring at the origin gives an inner ring
        // at (2, 2) of 96 by 36, and a corner radius of 4 shrinks to 2.
        const Rect inner { ring.x + inset, ring.y + inset, std::max(0.0, ring.width - 2.0 * inset),
            std::max(0.0, ring.height - 2.0 * inset) };
        context.DrawRoundedBorder(inner, ShrinkCorners(radius, inset), primary,
            target.GetValue<std::shared_ptr<Brush>>(Control::FocusVisualPrimaryBrushProperty()));
    }

    if (pushed)
        context.PopTransform();
}

bool FocusAdorner::HitTestCore(Point)
{
    // No point counts as a hit, so the ring doesn't catch pointer input meant for the control
    // under it.
    return false;
}

Size FocusAdorner::MeasureOverride(Size constraint)
{
    // There is no content to measure, so the adorner asks for all the space it is offered.
    return constraint;
}

} // namespace Tovalin
