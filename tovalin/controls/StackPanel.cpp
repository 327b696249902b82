/*
 * Stacks visible children one after another and moves keyboard navigation along the same axis.
 * Measuring adds up the children's sizes and the gaps; arranging then places them by the desired
 * sizes that measuring left behind, so it relies on that pass having run. Navigation turns a key
 * into a forward or backward step and picks from the collected candidates. Layout and navigation
 * both test for Horizontal, so any other orientation value acts as vertical.
 */
#include "tovalin/controls/StackPanel.h"

#include "tovalin/controls/NavigationCandidates.h"
#include "tovalin/controls/PanelValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Tovalin {

namespace {

using Internal::IsFiniteNonNegative;
using Internal::Infinity;


enum class Step { Forward, Backward };

// Null for the arrow keys that cross the stacking axis.
std::optional<Step> StepFor(NavigationDirection direction, bool vertical, bool rightToLeft)
{
    switch (direction) {
    case NavigationDirection::Left:
        // Left and Right have no meaning in a vertical stack. In a horizontal one they swap under
        // right-to-left flow, where Left steps forward.
        if (vertical)
            return std::nullopt;
        return rightToLeft ? Step::Forward : Step::Backward;
    case NavigationDirection::Right:
        if (vertical)
            return std::nullopt;
        return rightToLeft ? Step::Backward : Step::Forward;
    case NavigationDirection::Up:
        if (!vertical)
            return std::nullopt;
        return Step::Backward;
    case NavigationDirection::Down:
        if (!vertical)
            return std::nullopt;
        return Step::Forward;
    case NavigationDirection::Previous:
        return Step::Backward;
    default:
        // First and Last end up here too. Their step is never used, but it must not be empty, or
        // GetNavigationTarget would return before handling them.
        return Step::Forward;
    }
}

} // namespace

StackPanel::StackPanel() = default;
StackPanel::~StackPanel() = default;

const StyledProperty<Orientation>& StackPanel::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<StackPanel>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Vertical, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& StackPanel::SpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<StackPanel>(
        "Spacing", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsFiniteNonNegative));
    return property;
}

void StackPanel::SetOrientation(Orientation orientation)
{
    SetValue(OrientationProperty(), orientation);
}

void StackPanel::SetSpacing(double spacing)
{
    SetValue(SpacingProperty(), spacing);
}

// Layout

Size StackPanel::MeasureOverride(Size available)
{
    const bool horizontal = GetValue<Orientation>(OrientationProperty()) == Orientation::Horizontal;
    const double spacing = GetValue<double>(SpacingProperty());
    // The stacking axis is unbounded; the other passes through as given.
    const Size constraint = horizontal ? Size { Infinity, available.height } : Size { available.width, Infinity };

    Size desired;
    bool first = true;
    // The gap goes before each child except the first, so none trails the last. Vertical children
    // 10, 20 and 30 high with spacing 5 add 10, 25 and 35, which makes 70.
    MeasureVisibleChildren(SnapshotVisualChildren(), constraint, [&](Visual&, Size childSize) {
        const double gap = first ? 0.0 : spacing;
        first = false;
        if (horizontal) {
            desired.width += childSize.width + gap;
            desired.height = std::max(desired.height, childSize.height);
        } else {
            desired.width = std::max(desired.width, childSize.width);
            desired.height += childSize.height + gap;
        }
    });
    return desired;
}

void StackPanel::ArrangeOverride(const Rect& finalRect)
{
    const bool horizontal = GetValue<Orientation>(OrientationProperty()) == Orientation::Horizontal;
    const double spacing = GetValue<double>(SpacingProperty());
    double offset = 0.0;
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    ArrangeVisibleChildren(children, [&](Visual& child, std::size_t index) {
        // Children 10, 20 and 30 high with spacing 5 start at offsets 0, 15 and 40.
        const Size childSize = child.GetDesiredSize();
        // Never narrower than desired across the stacking axis, even past the panel's edge.
        if (horizontal)
            child.Arrange(Rect { finalRect.x + offset, finalRect.y, childSize.width,
                std::max(childSize.height, finalRect.height) });
        else
            child.Arrange(Rect { finalRect.x, finalRect.y + offset, std::max(childSize.width, finalRect.width),
                childSize.height });
        // Asked after Arrange, which may change the children. A child that is no longer current
        // adds no offset, so the next one takes its place.
        if (children.IsCurrent(index))
            offset += (horizontal ? childSize.width : childSize.height) + spacing;
    });
}

// Keyboard navigation

std::shared_ptr<Control> StackPanel::GetNavigationTarget(NavigationDirection direction, Control* current, bool wrap)
{
    const bool vertical = GetValue<Orientation>(OrientationProperty()) != Orientation::Horizontal;
    const bool rightToLeft = GetFlowDirection() == FlowDirection::RightToLeft;
    const std::optional<Step> step = StepFor(direction, vertical, rightToLeft);
    // The key crosses the stacking axis, so this panel has no target for it.
    if (!step)
        return nullptr;

    const NavigationCandidateList candidates = CollectNavigationCandidates(*this);
    // The front and back calls below need at least one candidate.
    if (candidates.empty())
        return nullptr;
    // First and Last ignore both the current element and wrapping.
    if (direction == NavigationDirection::First)
        return candidates.front().element;
    if (direction == NavigationDirection::Last)
        return candidates.back().element;
    return StepThroughCandidates(candidates, current, *step == Step::Forward, wrap);
}

} // namespace Tovalin
