/*
 * Lays out visible children in lines, starting a new line when the next item no longer fits, and
 * finds the target of keyboard navigation. Measuring and arranging both read the settings once and
 * apply the same break test, the first against the available extent and the second against the
 * final one. Sizes are turned into extents along and across the line, so one algorithm serves both
 * orientations. Arranging collects a whole line before placing it, because alignment depends on
 * the line's total. Arrow keys score candidates by geometry; the other directions follow candidate
 * order.
 */
#include "tovalin/controls/WrapPanel.h"

#include "tovalin/controls/NavigationCandidates.h"
#include "tovalin/controls/PanelValues.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tovalin {

namespace {

using Internal::IsFiniteNonNegative;

constexpr double BreakTolerance = 1e-9;
// Equals the cost of a gap of 1000 units, since gaps count 100 per unit. An overlapping candidate
// 1200 away scores at least 120000 and so loses to an adjacent one without overlap whose centre is
// 50 off, at 100050.
constexpr double NoOverlapPenalty = 100000.0;

// NaN is accepted because it stands for "not set": the item then keeps its desired size.
bool IsNaNOrFiniteNonNegative(const double& value)
{
    return std::isnan(value) || IsFiniteNonNegative(value);
}

bool IsKnownAlignment(const WrapPanelItemsAlignment& alignment)
{
    const auto value = static_cast<std::int32_t>(alignment);
    // Rejects numbers cast to the enum from outside its range.
    return value >= 0 && value <= 5;
}

// Whether an item of the given extent no longer fits on a line that already
// has lineExtent, with a relative tolerance against rounding noise.
bool BreaksLine(double lineExtent, double spacing, double extent, double available)
{
    // An unlimited extent never forces a break, so everything stays on one line.
    if (!std::isfinite(available))
        return false;
    const double grown = lineExtent + spacing + extent;
    // With 100 available, a line of 60, spacing 10 and an item of 30 grow to exactly 100 and fit,
    // while an item of 31 breaks. The tolerance here is about 1e-7, and the 1.0 keeps it from
    // vanishing for tiny extents.
    return grown - available > BreakTolerance * std::max({ std::abs(available), std::abs(grown), 1.0 });
}

// The six properties, read once per pass.
struct WrapSettings {
    bool horizontal;
    double itemWidth;
    double itemHeight;
    double itemSpacing;
    double lineSpacing;
    WrapPanelItemsAlignment alignment;

    double MainOf(Size size) const { return horizontal ? size.width : size.height; }

    // The item's extents along the line (Width) and across it (Height).
    Size ItemExtents(Size desired) const
    {
        const double width = std::isnan(itemWidth) ? desired.width : itemWidth;
        const double height = std::isnan(itemHeight) ? desired.height : itemHeight;
        // An item of 40 by 20 becomes { 40, 20 } in a horizontal panel and { 20, 40 } in a
        // vertical one, so Width is the extent along the line either way.
        return horizontal ? Size { width, height } : Size { height, width };
    }
};

struct LineItem {
    Visual* child;
    // Position in the children snapshot, needed to ask later whether the child is still current.
    std::size_t index;
    // Extent along the line before any stretching.
    double main;
};

WrapSettings ReadWrapSettings(const WrapPanel& panel)
{
    return WrapSettings {
        .horizontal = panel.GetValue<Orientation>(WrapPanel::OrientationProperty()) == Orientation::Horizontal,
        .itemWidth = panel.GetValue<double>(WrapPanel::ItemWidthProperty()),
        .itemHeight = panel.GetValue<double>(WrapPanel::ItemHeightProperty()),
        .itemSpacing = panel.GetValue<double>(WrapPanel::ItemSpacingProperty()),
        .lineSpacing = panel.GetValue<double>(WrapPanel::LineSpacingProperty()),
        .alignment = panel.GetValue<WrapPanelItemsAlignment>(WrapPanel::ItemsAlignmentProperty()),
    };
}

// Where a line's items start, the gap between them and the factor they are
// stretched by along the line.
struct LinePlacement {
    double start = 0.0;
    double gap = 0.0;
    double scale = 1.0;
};

// Turns the space left on a line into a start, a gap and a scale. Take a limit of 200, three items
// of 40 and spacing 10: total is 120 and free is 60. Center starts at 30 and End at 60;
// SpaceBetween widens the gap to (200 - 120) / 2 = 40; Stretch scales by (200 - 20) / 120 = 1.5.
LinePlacement PlanLine(const std::vector<LineItem>& line, const WrapSettings& settings, double lineLimit, bool isLast)
{
    const std::size_t count = line.size();
    // The test for zero matters because count is unsigned and count - 1 would wrap to a huge
    // number.
    const double gaps = count > 0 ? static_cast<double>(count - 1) : 0.0;
    double total = 0.0;
    for (const LineItem& item : line)
        total += item.main;
    const double free = lineLimit - (gaps * settings.itemSpacing + total);
    WrapPanelItemsAlignment alignment = settings.alignment;
    if (isLast && alignment == WrapPanelItemsAlignment::StretchExceptLastLine)
        alignment = WrapPanelItemsAlignment::Start;
    // Without a finite extent there is nothing to centre, spread or stretch against.
    if (!std::isfinite(lineLimit))
        alignment = WrapPanelItemsAlignment::Start;

    LinePlacement placement { .gap = settings.itemSpacing };
    switch (alignment) {
    case WrapPanelItemsAlignment::Center:
        // Clamped so that a line longer than the limit starts at the edge rather than before it.
        placement.start = std::max(free / 2.0, 0.0);
        break;
    case WrapPanelItemsAlignment::End:
        placement.start = std::max(free, 0.0);
        break;
    case WrapPanelItemsAlignment::SpaceBetween:
        // A single item has no gap to widen, and gaps would be a zero divisor; it stays at the
        // start.
        if (count >= 2)
            placement.gap = std::max((lineLimit - total) / gaps, 0.0);
        break;
    case WrapPanelItemsAlignment::StretchExceptLastLine:
    case WrapPanelItemsAlignment::Stretch:
        // Items that all have zero extent cannot be stretched, and dividing by their total must be
        // avoided. The scale can also shrink: one item of 300 against a limit of 200 gets about
        // 0.67.
        if (total > 0.0)
            placement.scale = std::max((lineLimit - gaps * settings.itemSpacing) / total, 0.0);
        break;
    default:
        break;
    }
    return placement;
}

} // namespace

WrapPanel::WrapPanel() = default;
WrapPanel::~WrapPanel() = default;

// Properties

const StyledProperty<Orientation>& WrapPanel::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<WrapPanel>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Horizontal, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& WrapPanel::ItemWidthProperty()
{
    static const auto& property = *StyledProperty<double>::Register<WrapPanel>("ItemWidth",
        StyledPropertyMetadata<double>(std::nan(""), MeasureAndRenderFlags).SetValidator(&IsNaNOrFiniteNonNegative));
    return property;
}

const StyledProperty<double>& WrapPanel::ItemHeightProperty()
{
    static const auto& property = *StyledProperty<double>::Register<WrapPanel>("ItemHeight",
        StyledPropertyMetadata<double>(std::nan(""), MeasureAndRenderFlags).SetValidator(&IsNaNOrFiniteNonNegative));
    return property;
}

const StyledProperty<double>& WrapPanel::ItemSpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<WrapPanel>(
        "ItemSpacing", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsFiniteNonNegative));
    return property;
}

const StyledProperty<double>& WrapPanel::LineSpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<WrapPanel>(
        "LineSpacing", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsFiniteNonNegative));
    return property;
}

const StyledProperty<WrapPanelItemsAlignment>& WrapPanel::ItemsAlignmentProperty()
{
    static const auto& property = *StyledProperty<WrapPanelItemsAlignment>::Register<WrapPanel>("ItemsAlignment",
        StyledPropertyMetadata<WrapPanelItemsAlignment>(WrapPanelItemsAlignment::Start, ArrangeAndRenderFlags)
            .SetValidator(&IsKnownAlignment));
    return property;
}

void WrapPanel::SetItemSpacing(double spacing)
{
    SetValue(ItemSpacingProperty(), spacing);
}

void WrapPanel::SetLineSpacing(double spacing)
{
    SetValue(LineSpacingProperty(), spacing);
}

void WrapPanel::SetItemsAlignment(WrapPanelItemsAlignment alignment)
{
    SetValue(ItemsAlignmentProperty(), alignment);
}

// Layout

Size WrapPanel::MeasureOverride(Size available)
{
    const WrapSettings settings = ReadWrapSettings(*this);
    const double lineLimit = settings.MainOf(available);
    // A fixed item size replaces the available one on its axis, so children measure against the
    // cell they will get. Otherwise each child is offered the full available extent, not what is
    // left of the line.
    const Size constraint { std::isnan(settings.itemWidth) ? available.width : settings.itemWidth,
        std::isnan(settings.itemHeight) ? available.height : settings.itemHeight };

    std::size_t lines = 0;
    double lineMain = 0.0;
    double lineCross = 0.0;
    double longest = 0.0;
    double finishedCross = 0.0;
    MeasureVisibleChildren(SnapshotVisualChildren(), constraint, [&](Visual&, Size desired) {
        const Size extents = settings.ItemExtents(desired);
        // The line count marks the first child, not lineMain, because a first child of zero extent
        // still opens a line and is followed by spacing.
        if (lines == 0) {
            lines = 1;
            lineMain = extents.width;
            lineCross = extents.height;
        } else if (BreaksLine(lineMain, settings.itemSpacing, extents.width, lineLimit)) {
            longest = std::max(longest, lineMain);
            // Line spacing is added with each line after the first. For lines of 20, 30 and 10
            // with spacing 5, the first break gives 20, the second 20 + 30 + 5 = 55, and the final
            // sum below 55 + 10 + 5 = 70.
            finishedCross += lineCross + (lines > 1 ? settings.lineSpacing : 0.0);
            ++lines;
            lineMain = extents.width;
            lineCross = extents.height;
        } else {
            lineMain += settings.itemSpacing + extents.width;
            lineCross = std::max(lineCross, extents.height);
        }
    });

    double main = std::max(longest, lineMain);
    const bool finiteLimit = std::isfinite(lineLimit);
    // Every line but the last will be scaled to the limit, so their natural lengths no longer
    // matter; only the last can exceed it. With a single line, that line is the last and keeps its
    // natural length. SpaceBetween and Stretch claim the whole limit even for one line.
    if (settings.alignment == WrapPanelItemsAlignment::StretchExceptLastLine && lines > 1 && finiteLimit)
        main = std::max(lineMain, lineLimit);
    else if ((settings.alignment == WrapPanelItemsAlignment::SpaceBetween || settings.alignment == WrapPanelItemsAlignment::Stretch)
        && finiteLimit)
        main = std::max(main, lineLimit);
    const double cross = lines == 0 ? 0.0 : finishedCross + lineCross + (lines > 1 ? settings.lineSpacing : 0.0);
    return settings.horizontal ? Size { main, cross } : Size { cross, main };
}

void WrapPanel::ArrangeOverride(const Rect& finalRect)
{
    const WrapSettings settings = ReadWrapSettings(*this);
    const double lineLimit = settings.MainOf(Size { finalRect.width, finalRect.height });
    const VisualChildrenSnapshot children = SnapshotVisualChildren();

    std::vector<LineItem> line;
    double lineCross = 0.0;
    double lineOffset = 0.0;
    double lineMain = 0.0;

    // Places the collected line at the current lineOffset. Each item receives the full lineCross,
    // so items in a line share the extent of the largest one.
    const auto placeLine = [&](bool isLast) {
        const LinePlacement placement = PlanLine(line, settings, lineLimit, isLast);
        double position = placement.start;
        for (std::size_t item = 0; item < line.size(); ++item) {
            if (item > 0)
                position += placement.gap;
            const double extent = line[item].main * placement.scale;
            if (settings.horizontal)
                line[item].child->Arrange(Rect { finalRect.x + position, finalRect.y + lineOffset, extent, lineCross });
            else
                line[item].child->Arrange(Rect { finalRect.x + lineOffset, finalRect.y + position, lineCross, extent });
            // The position advances only if the snapshot still reports the child as current after
            // its Arrange; the gap before the next item is added regardless.
            if (children.IsCurrent(line[item].index))
                position += extent;
        }
    };

    ArrangeVisibleChildren(children, [&](Visual& child, std::size_t index) {
        const Size extents = settings.ItemExtents(child.GetDesiredSize());
        if (!line.empty() && BreaksLine(lineMain, settings.itemSpacing, extents.width, lineLimit)) {
            // The finished line must be placed before the offset moves on, since placeLine reads
            // lineOffset and lineCross as they stand for that line.
            placeLine(false);
            lineOffset += lineCross + settings.lineSpacing;
            line.clear();
        }
        if (line.empty()) {
            lineMain = extents.width;
            lineCross = extents.height;
        } else {
            lineMain += settings.itemSpacing + extents.width;
            lineCross = std::max(lineCross, extents.height);
        }
        line.push_back(LineItem { &child, index, extents.width });
    });
    // The loop places a line only when a later item breaks it, so the last one is still waiting
    // here. A lone line also counts as last.
    if (!line.empty())
        placeLine(true);
}

// Keyboard navigation

std::shared_ptr<Control> WrapPanel::GetNavigationTarget(NavigationDirection direction, Control* current, bool wrap)
{
    switch (direction) {
    case NavigationDirection::First:
    case NavigationDirection::Last:
    case NavigationDirection::Next:
    case NavigationDirection::Previous: {
        const NavigationCandidateList candidates = CollectNavigationCandidates(*this);
        if (candidates.empty())
            return nullptr;
        // First and Last depend on neither the current element nor wrap.
        if (direction == NavigationDirection::First)
            return candidates.front().element;
        if (direction == NavigationDirection::Last)
            return candidates.back().element;
        return StepThroughCandidates(candidates, current, direction == NavigationDirection::Next, wrap);
    }
    case NavigationDirection::Left:
    case NavigationDirection::Right:
    case NavigationDirection::Up:
    case NavigationDirection::Down:
        // Arrow directions ignore wrap: with no candidate on that side the result is null.
        return FindGeometricTarget(direction, current);
    default:
        return nullptr;
    }
}

// The candidate nearest along the direction, preferring those that overlap
// the current element across it; earlier candidates win ties.
std::shared_ptr<Control> WrapPanel::FindGeometricTarget(NavigationDirection direction, Control* current) const
{
    if (current == nullptr)
        return nullptr;
    // Both rectangles are converted to the panel's coordinates, which makes elements with
    // different parents or transforms comparable.
    const Rect from = current->TransformRectToVisual(*this, current->GetLocalBounds());
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(from.width > 0.0) || !(from.height > 0.0))
        return nullptr;
    const bool alongX = direction == NavigationDirection::Left || direction == NavigationDirection::Right;

    std::shared_ptr<Control> best;
    double bestScore = 0.0;
    for (const NavigationCandidate& candidate : CollectNavigationCandidates(*this)) {
        if (candidate.element.get() == current)
            continue;
        const Rect to = candidate.element->TransformRectToVisual(*this, candidate.element->GetLocalBounds());
        if (!(to.width > 0.0) || !(to.height > 0.0))
            continue;
        // Distance between the facing edges along the direction. Going Right from an element
        // spanning 0 to 50, a candidate at 60 has a gap of 10, while one at 40 has -10 and is
        // skipped as not lying fully beyond the edge.
        double gap = 0.0;
        switch (direction) {
        case NavigationDirection::Left:
            gap = from.x - (to.x + to.width);
            break;
        case NavigationDirection::Right:
            gap = to.x - (from.x + from.width);
            break;
        case NavigationDirection::Up:
            gap = from.y - (to.y + to.height);
            break;
        default:
            gap = to.y - (from.y + from.height);
            break;
        }
        if (gap < 0.0)
            continue;
        const double fromStart = alongX ? from.y : from.x;
        const double fromLength = alongX ? from.height : from.width;
        const double toStart = alongX ? to.y : to.x;
        const double toLength = alongX ? to.height : to.width;
        // Shared length on the axis across the direction. Spans 0 to 20 and 15 to 40 share 5;
        // spans that merely touch share 0 and take the penalty.
        const double overlap = std::max(std::min(toStart + toLength, fromStart + fromLength) - std::max(toStart, fromStart), 0.0);
        const double offset = std::abs((toStart + toLength / 2.0) - (fromStart + fromLength / 2.0));
        // The gap dominates and the distance between centres decides among similar gaps. A gap of
        // 10 with centres 5 apart scores 1005, ahead of a gap of 11 with aligned centres at 1100.
        const double score = gap * 100.0 + offset + (overlap == 0.0 ? NoOverlapPenalty : 0.0);
        if (best == nullptr || score < bestScore) {
            best = candidate.element;
            bestScore = score;
        }
    }
    return best;
}

} // namespace Tovalin
