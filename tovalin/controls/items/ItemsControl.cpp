/*
 * Registers the properties and the activation event of an items control and supplies the default
 * behaviour its subclasses override. Property accessors go through the styled property store,
 * while HasItems is computed from the items and announced by hand: a change of items reaches
 * OnItemsChanged, which by default calls OnItemsViewChanged to compare and publish it.
 */
#include "tovalin/controls/items/ItemsControl.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/items/ItemsPresenter.h"
#include "tovalin/input/ItemActivatedEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin {

// ---- Properties and events ----

const StyledProperty<std::shared_ptr<IItemsSource>>& ItemsControl::ItemsSourceProperty()
{
    // Registration runs on the first call only; later calls return the same property object, so
    // its address can serve as its identity.
    static const auto& property = *StyledProperty<std::shared_ptr<IItemsSource>>::Register<ItemsControl>(
        "ItemsSource", StyledPropertyMetadata<std::shared_ptr<IItemsSource>>({}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& ItemsControl::ItemTemplateProperty()
{
    static const auto& property = *StyledProperty<DataTemplateRef>::Register<ItemsControl>(
        "ItemTemplate", StyledPropertyMetadata<DataTemplateRef>(DataTemplateRef {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& ItemsControl::SpacingProperty()
{
    // The validator refuses negative values and also NaN, since NaN >= 0.0 is false; 0 and
    // positive infinity pass.
    static const auto& property = *StyledProperty<double>::Register<ItemsControl>("Spacing",
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator([](const double& value) {
            return value >= 0.0;
        }));
    return property;
}

const DirectProperty<ItemsControl, bool>& ItemsControl::HasItemsProperty()
{
    // The getter asks GetHasItems for the live answer, whereas m_hasItems holds the value last
    // published.
    static const auto& property = *DirectProperty<ItemsControl, bool>::Register(
        "HasItems", [](const ItemsControl& control) { return control.GetHasItems(); });
    return property;
}

RoutedEvent<ItemsControl, ItemActivatedEventArgs>* ItemsControl::ItemActivatedEvent()
{
    static auto* const event = RoutedEvent<ItemsControl, ItemActivatedEventArgs>::Register(
        "ItemsControl.ItemActivated", RoutingStrategies::Bubble);
    return event;
}

const TemplatePartKey& ItemsControl::ItemsPresenterPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ItemsPresenter>("PART_ItemsPresenter", false);
    return key;
}

std::shared_ptr<IItemsSource> ItemsControl::GetItemsSource() const
{
    return GetValue<std::shared_ptr<IItemsSource>>(ItemsSourceProperty());
}

void ItemsControl::SetItemsSource(std::shared_ptr<IItemsSource> source)
{
    SetValue(ItemsSourceProperty(), std::move(source));
}

DataTemplateRef ItemsControl::GetItemTemplate() const { return GetValue<DataTemplateRef>(ItemTemplateProperty()); }
void ItemsControl::SetItemTemplate(DataTemplateRef value) { SetValue(ItemTemplateProperty(), std::move(value)); }
double ItemsControl::GetSpacing() const { return GetValue<double>(SpacingProperty()); }
void ItemsControl::SetSpacing(double value) { SetValue(SpacingProperty(), value); }

void ItemsControl::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    TemplatedControl::VisitTemplatePartNames(visitor);
    visitor(ItemsPresenterPartKey());
}

Control::ControlThemeKey ItemsControl::GetStyleKey() const
{
    // Names the type outright instead of using typeid(*this), so a subclass that does not override
    // this is styled as an ItemsControl.
    return ControlThemeKey::ForType(typeid(ItemsControl));
}

bool ItemsControl::RaiseItemActivated(const ContentValue& item, std::uint64_t index, std::uint32_t activationKind,
    std::int32_t modifiers)
{
    ItemActivatedEventArgs args(item, index, activationKind, modifiers);
    // Without handlers the event is not raised, and the result is the handled flag of the
    // untouched arguments.
    if (HasEventHandlers(ItemActivatedEvent()))
        RaiseEvent(ItemActivatedEvent(), args);
    return args.IsHandled();
}

bool ItemsControl::ItemsEqual(const ContentValue& a, const ContentValue& b) const
{
    // A comparer that is set replaces content equality entirely; it is not combined with ==.
    if (m_itemEqualityComparer)
        return m_itemEqualityComparer(a, b);
    return a == b;
}

// ---- Virtual operations: defaults ----

void ItemsControl::SetItemEqualityComparer(ItemEqualityComparer comparer)
{
    // Changes are confined to the owner thread. Storing an empty comparer brings back ==, and
    // items compared earlier are not compared again here.
    VerifyOwnerThread(*this);
    m_itemEqualityComparer = std::move(comparer);
}

std::shared_ptr<Panel> ItemsControl::CreateItemsPanel() { return std::make_shared<StackPanel>(); }

// The default ignores which items changed and only brings HasItems up to date. An override that
// does not call it must call OnItemsViewChanged itself, or HasItems changes go unannounced.
void ItemsControl::OnItemsChanged(std::span<const ItemsChange>) { OnItemsViewChanged(); }
void ItemsControl::OnViewportChanged(Point, Size, Point, Size) {}
ItemSelectionState ItemsControl::GetItemSelectionState(std::uint64_t) const { return {}; }
std::uint64_t ItemsControl::GetSelectionCount() const { return 0; }

std::unique_ptr<ItemsControl::ItemsSourceChangePlan> ItemsControl::PrepareItemsSourceReplacement(const IItemsSource&,
    std::unique_ptr<ItemsSourceChangePlan> plan)
{
    // Ownership passes straight through: the caller gets back the plan it gave, unless an override
    // returns another.
    return plan;
}

ItemsControl::ContainerCallback ItemsControl::GetContainerCallback() const { return m_containerCallback; }

// Publishes HasItems only on a real change.
void ItemsControl::OnItemsViewChanged()
{
    const bool hasItems = GetHasItems();
    // Going from 3 items to 5 compares true with true and stops here; going from 3 to none
    // compares false with true and publishes.
    if (hasItems == m_hasItems)
        return;
    // Prepared while m_hasItems still holds the old value. The field is then updated before
    // Publish, so a handler that re-enters this method compares against the new value and does not
    // publish the same change twice.
    PreparedDirectPropertyChange<bool> change(*this, HasItemsProperty());
    const bool oldValue = m_hasItems;
    m_hasItems = hasItems;
    change.Publish(oldValue, hasItems);
}

} // namespace Tovalin
