/*
 * Lays out a path of items in a horizontal row, wraps those that are not yet BreadcrumbBarItem
 * objects, and marks the container of the final item with two pseudo-classes. Preparing or
 * renumbering a container marks just that one, whereas a change to the items or their view goes
 * over all realized containers. All of these paths end in MarkPathEnd, which compares an index
 * with the current item count. The overrides that set marks call the base class first, and the one
 * that clears them calls it last.
 */
#include "tovalin/library/items/BreadcrumbBar.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/BreadcrumbBarItem.h"
#include "tovalin/library/items/ContainerPolicy.h"

#include <cmath>

namespace Tovalin {

namespace {

constexpr PropertyFlags BreadcrumbBarMeasureFlags { .AffectsMeasure = true };

// The finite test turns away NaN and both infinities, the comparison zero and negative widths. As
// a validator it judges a value without altering it, so nothing is clamped here.
bool BreadcrumbBarIsWidth(const double& value) { return std::isfinite(value) && value > 0.0; }

} // namespace

BreadcrumbBar::BreadcrumbBar() = default;

// Detached while the object is still a BreadcrumbBar; once the base destructor runs, virtual calls
// no longer reach the overrides below.
BreadcrumbBar::~BreadcrumbBar() { DetachTemplate(); }

const StyledProperty<double>& BreadcrumbBar::MinimumItemWidthProperty()
{
    static const auto& property = *StyledProperty<double>::Register<BreadcrumbBar>("MinimumItemWidth",
        StyledPropertyMetadata<double>(32.0, BreadcrumbBarMeasureFlags).SetValidator(BreadcrumbBarIsWidth));
    return property;
}

const StyledProperty<double>& BreadcrumbBar::OverflowButtonWidthProperty()
{
    static const auto& property = *StyledProperty<double>::Register<BreadcrumbBar>("OverflowButtonWidth",
        StyledPropertyMetadata<double>(32.0, BreadcrumbBarMeasureFlags).SetValidator(BreadcrumbBarIsWidth));
    return property;
}

const TemplatePartKey& BreadcrumbBar::LeadingOverflowButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Button>("PART_LeadingOverflowButton", true);
    return key;
}

const TemplatePartKey& BreadcrumbBar::TrailingOverflowButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Button>("PART_TrailingOverflowButton", true);
    return key;
}

Control::ControlThemeKey BreadcrumbBar::OverflowListThemeKey()
{
    static const ControlThemeKey key("Tovalin.BreadcrumbBar.OverflowList");
    return key;
}

double BreadcrumbBar::GetMinimumItemWidth() const { return GetValue<double>(MinimumItemWidthProperty()); }
void BreadcrumbBar::SetMinimumItemWidth(double value) { SetValue(MinimumItemWidthProperty(), value); }
double BreadcrumbBar::GetOverflowButtonWidth() const { return GetValue<double>(OverflowButtonWidthProperty()); }
void BreadcrumbBar::SetOverflowButtonWidth(double value) { SetValue(OverflowButtonWidthProperty(), value); }

void BreadcrumbBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ItemsControl::VisitTemplatePartNames(visitor);
    // The base class's names come first, then the two buttons this control adds, so a derived
    // class that calls this version passes on the whole set.
    visitor(LeadingOverflowButtonPartName().CheckedByControl());
    visitor(TrailingOverflowButtonPartName().CheckedByControl());
}

std::shared_ptr<Panel> BreadcrumbBar::CreateItemsPanel()
{
    auto panel = std::make_shared<StackPanel>();
    panel->SetOrientation(Orientation::Horizontal);
    return panel;
}

void BreadcrumbBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ItemsControl::OnApplyTemplate(args);
    GetTemplatePart<Button>(args, LeadingOverflowButtonPartName());
    GetTemplatePart<Button>(args, TrailingOverflowButtonPartName());
}

Control::ControlThemeKey BreadcrumbBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(BreadcrumbBar)); }

bool BreadcrumbBar::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // For plain data the element pointer is null, the cast yields null and the item gets a
    // wrapper. An item that is already a BreadcrumbBarItem, or derives from it, serves as its own
    // container, so the policy is reset and the answer is false.
    if (dynamic_cast<BreadcrumbBarItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    // The type named here has to match what CreateContainerForItem builds; change the two
    // together.
    policy = ContainerPolicy { &typeid(BreadcrumbBarItem), 0 };
    return true;
}

std::shared_ptr<Control> BreadcrumbBar::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<BreadcrumbBarItem>();
}

// ---- The path's end ----

void BreadcrumbBar::OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index)
{
    ItemsControl::OnContainerPrepared(container, item, index);
    // The mark is set to true or false each time, so whatever the container carried before is
    // overwritten.
    MarkPathEnd(container, index);
}

void BreadcrumbBar::OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex)
{
    ItemsControl::OnContainerIndexChanged(container, oldIndex, newIndex);
    // The old index plays no part, since the mark depends only on the new position and the count.
    MarkPathEnd(container, newIndex);
}

void BreadcrumbBar::ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    // Both marks come off before the base class clears the container, so one that is used again
    // does not carry the path's end to another item.
    container.SetPseudoClass("last", false);
    container.SetPseudoClass("current", false);
    ItemsControl::ClearContainerForItem(container, item, index);
}

// A change at the end moves the end without moving the containers before it.
void BreadcrumbBar::OnItemsChanged(std::span<const ItemsChange> changes)
{
    // The base class handles the change first, so the marks are worked out from the state it
    // leaves behind.
    ItemsControl::OnItemsChanged(changes);
    MarkRealizedContainers();
}

void BreadcrumbBar::OnItemsViewChanged()
{
    // A different view can put another item at the end, so all realized containers are checked
    // again, not only those that moved.
    ItemsControl::OnItemsViewChanged();
    MarkRealizedContainers();
}

// The bar shows every item, so its final item is also its final visible one.
void BreadcrumbBar::MarkPathEnd(Control& container, std::uint64_t index)
{
    // One is added to the index instead of being taken from the unsigned count, which would wrap
    // round at 0. With three items, index 2 is the end; after a fourth is appended, 2 + 1 no
    // longer equals 4 and the mark moves to index 3.
    const bool end = index + 1 == GetItemCount();
    container.SetPseudoClass("last", end);
    container.SetPseudoClass("current", end);
}

void BreadcrumbBar::MarkRealizedContainers()
{
    for (const std::shared_ptr<Visual>& visual : GetRealizedContainers()) {
        auto* container = dynamic_cast<Control*>(visual.get());
        // A visual that is no Control is given -1 here and skipped, as is any container whose
        // lookup yields a negative index.
        const std::int64_t index = container != nullptr ? IndexFromContainer(*container) : -1;
        // The test has to come before the cast: -1 would become the largest unsigned value, and
        // adding 1 in MarkPathEnd would wrap to 0, which equals the count of an empty bar.
        if (index >= 0)
            MarkPathEnd(*container, static_cast<std::uint64_t>(index));
    }
}

} // namespace Tovalin
