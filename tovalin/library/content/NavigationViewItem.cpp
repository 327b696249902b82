/*
 * Adds an icon and a compact flag to a list box item, with an optional template part to present
 * the icon. Both values are just stored here and flagged as affecting measure; no code in this
 * class reads them to change the layout, so what they do on screen depends on the template.
 */
#include "tovalin/library/content/NavigationViewItem.h"

#include "tovalin/text/ContentPresenter.h"

#include <utility>

namespace Tovalin {

namespace {

constexpr PropertyFlags NavigationViewItemMeasureFlags { .AffectsMeasure = true };

} // namespace

NavigationViewItem::NavigationViewItem() = default;

// Runs before the base destructors, while this class's overrides can still be reached.
NavigationViewItem::~NavigationViewItem() { DetachTemplate(); }

const StyledProperty<bool>& NavigationViewItem::IsCompactProperty()
{
    // The measure flag is there because switching between the two forms can change the item's
    // size.
    static const auto& property = *StyledProperty<bool>::Register<NavigationViewItem>(
        "IsCompact", StyledPropertyMetadata<bool>(false, NavigationViewItemMeasureFlags));
    return property;
}

const StyledProperty<ContentValue>& NavigationViewItem::IconProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<NavigationViewItem>(
        "Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}, NavigationViewItemMeasureFlags));
    return property;
}

const TemplatePartKey& NavigationViewItem::IconPresenterPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_IconPresenter", false);
    return key;
}

bool NavigationViewItem::GetIsCompact() const { return GetValue<bool>(IsCompactProperty()); }
void NavigationViewItem::SetIsCompact(bool value) { SetValue(IsCompactProperty(), value); }
ContentValue NavigationViewItem::GetIcon() const { return GetValue<ContentValue>(IconProperty()); }
void NavigationViewItem::SetIcon(ContentValue value) { SetValue(IconProperty(), std::move(value)); }

void NavigationViewItem::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    // The base class's parts are reported first, so the icon presenter adds to them and does not
    // replace them.
    ListBoxItem::VisitTemplatePartNames(visitor);
    visitor(IconPresenterPartName().CheckedByControl());
}

Control::ControlThemeKey NavigationViewItem::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(NavigationViewItem));
}

} // namespace Tovalin
