/*
 * Keeps one items view between the control and its list: the view reads either the control's own
 * collection or the source set through ItemsSource, and reports changes to OnViewItemsChanged.
 * Direct edits and a set source exclude each other, which is checked both when items are edited
 * and when the property changes. A source change is staged: a prepared replacement goes into a
 * plan, subclasses may wrap that plan, Apply commits it to the view, and Complete or Publish
 * announces it. The remaining code registers the properties, the event and the template part, and
 * gives the virtual operations their defaults.
 */
#include "tovalin/library/items/ItemsControl.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ObservableCollection.h"
#include "tovalin/input/ItemActivatedEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Gives null both for a box that holds no source pointer and for one that holds a null pointer, so
// callers treat the two alike as no source.
std::shared_ptr<IItemsSource> ItemsControlSourceIn(const ValueBox& value)
{
    const auto* source = value.TryUnbox<std::shared_ptr<IItemsSource>>();
    return source != nullptr ? *source : nullptr;
}

} // namespace

// The new source as the items view will show it, for subclasses preparing
// their own state before the replacement is committed.
class ItemsControl::ItemsSourceChangePlan::Snapshot final : public IItemsSource {
public:
    explicit Snapshot(const PreparedSourceReplacement& replacement) : m_replacement(replacement) {}

    std::uint64_t GetCount() const override
    {
        VerifyOwnerThread();
        return m_replacement.GetPreparedCount();
    }

    // The index counts positions in the view as prepared, and GetPreparedSourceIndex turns it into
    // a position in the new source. With a prepared count of 3, index 2 is read and index 3 throws
    // before the source is asked.
    ContentValue GetAt(std::uint64_t index) const override
    {
        VerifyOwnerThread();
        if (index >= m_replacement.GetPreparedCount())
            throw std::out_of_range("Prepared item index is out of range.");
        return m_replacement.GetNewSource()->GetAt(m_replacement.GetPreparedSourceIndex(index));
    }

    std::uint64_t GetVersion() const override
    {
        VerifyOwnerThread();
        return 0;
    }

    // The callback is dropped, so a holder of the snapshot hears of no later change through it.
    Subscription Subscribe(ItemsChangedCallback) override
    {
        VerifyOwnerThread();
        return Subscription {};
    }

private:
    // Only a reference, so the replacement must outlive the snapshot. The plan declares
    // m_replacement before m_snapshot, which destroys the snapshot first.
    const PreparedSourceReplacement& m_replacement;
};

// ---- Construction ----

ItemsControl::ItemsControl()
    : m_directItems(std::make_shared<ObservableCollection>())
{
    // The source is set before the subscription exists, so this first assignment does not call
    // OnViewItemsChanged during construction.
    m_itemsView.SetSource(m_directItems);
    m_viewSubscription = m_itemsView.Subscribe([this](const ItemsChangedEventArgs& args) { OnViewItemsChanged(args); });
}

ItemsControl::~ItemsControl()
{
    // The callback holds a bare this pointer, so it is cut off before any other state is taken
    // down.
    m_viewSubscription.Reset();
    m_destroying = true;
    m_pendingReset = false;
    m_pendingPanelRefresh = false;
    // The member is already null when ForgetOwner runs, so a call back into this control from
    // there finds no presenter.
    if (ItemsPresenter* presenter = std::exchange(m_itemsPresenter, nullptr)) {
        m_ownsPanel = false;
        // No container hook may run: the derived parts are already gone.
        presenter->ForgetOwner();
    }
    DetachTemplate();
}

// ---- Items ----

void ItemsControl::EnsureDirectItemsMutable() const
{
    if (GetItemsSource() != nullptr)
        throw std::logic_error("ItemsControl items cannot be modified directly while ItemsSource is set.");
}

void ItemsControl::AddItem(ContentValue item)
{
    EnsureDirectItemsMutable();
    m_directItems->Add(std::move(item));
}

void ItemsControl::SetItems(std::vector<ContentValue> items)
{
    EnsureDirectItemsMutable();
    m_directItems->ReplaceAll(std::move(items));
}

std::uint64_t ItemsControl::GetItemCount() const { return m_itemsView.GetCount(); }
ContentValue ItemsControl::GetItemAt(std::uint64_t index) const { return m_itemsView.GetAt(index); }
bool ItemsControl::GetHasItems() const { return !m_itemsView.IsEmpty(); }

bool ItemsControl::IsItemsSourceChangePending() const
{
    const std::shared_ptr<IItemsSource> source = GetItemsSource();
    const IItemsSource* effective = source != nullptr ? source.get() : m_directItems.get();
    // Compares identity, not content. While the view still reads another object than the property
    // asks for, with the direct items standing in for a null property, the change is pending.
    return m_itemsView.GetSource().get() != effective;
}

// ---- Staging an ItemsSource change ----

bool ItemsControl::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &ItemsSourceProperty() || TemplatedControl::RequiresPreparedChange(property);
}

void ItemsControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    TemplatedControl::ValidatePropertyChange(args);
    if (args.property != &ItemsSourceProperty())
        return;
    // Only a non-null source is refused: with two direct items a new source throws here, while a
    // change to null passes whatever the collection holds.
    if (ItemsControlSourceIn(args.newValue) != nullptr && m_directItems->GetCount() != 0)
        throw std::logic_error("ItemsControl direct items must be empty before ItemsSource becomes effective.");
}

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> ItemsControl::PrepareEffectiveValueChange(
    const PropertyChangedEventArgs& args)
{
    if (args.property != &ItemsSourceProperty())
        return TemplatedControl::PrepareEffectiveValueChange(args);
    std::shared_ptr<IItemsSource> source = ItemsControlSourceIn(args.newValue);
    if (source == nullptr)
        source = m_directItems;
    PreparedSourceReplacement prepared = m_itemsView.PrepareReplacement(std::move(source));
    // Without a valid replacement there is no plan, and the subclass hook below is not called.
    if (!prepared.IsValid())
        return nullptr;
    auto plan = std::make_unique<ItemsSourceChangePlan>(*this, std::move(prepared));
    // Taken in its own statement because the order of evaluating call arguments is not fixed, and
    // the plan could already be moved from. The reference stays good after the move, since the
    // snapshot lives on the heap and only the plan's owner changes.
    const IItemsSource& snapshot = plan->GetSnapshot();
    return PrepareItemsSourceReplacement(snapshot, std::move(plan));
}

// The snapshot must bind to the member, not to the parameter, which has been moved from and ends
// with this call. Declaration order makes the member ready first.
ItemsControl::ItemsSourceChangePlan::ItemsSourceChangePlan(ItemsControl& owner, PreparedSourceReplacement replacement)
    : m_owner(&owner)
    , m_replacement(std::move(replacement))
    , m_snapshot(std::make_unique<Snapshot>(m_replacement))
{
}

// Defined here, where Snapshot is a complete type, because unique_ptr needs the full type to
// delete it.
ItemsControl::ItemsSourceChangePlan::~ItemsSourceChangePlan() = default;

void ItemsControl::ItemsSourceChangePlan::Apply() { m_owner->m_itemsView.CommitReplacement(m_replacement); }

// Dropping the plan releases what was prepared.
void ItemsControl::ItemsSourceChangePlan::Cancel() {}

void ItemsControl::ItemsSourceChangePlan::Complete() { Publish(nullptr); }

void ItemsControl::ItemsSourceChangePlan::Publish(std::uint64_t* versionOut)
{
    m_owner->m_itemsView.PublishReplacement(m_replacement, versionOut);
}

const IItemsSource& ItemsControl::ItemsSourceChangePlan::GetSnapshot() const { return *m_snapshot; }

// ---- Properties and events ----

const StyledProperty<std::shared_ptr<IItemsSource>>& ItemsControl::ItemsSourceProperty()
{
    // Registered on the first call and kept, so each call returns the same object. The staging
    // methods compare property addresses and rely on that.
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
    static const auto& property = *StyledProperty<double>::Register<ItemsControl>("Spacing",
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator([](const double& value) {
            return value >= 0.0;
        }));
    return property;
}

const DirectProperty<ItemsControl, bool>& ItemsControl::HasItemsProperty()
{
    // The getter asks the view, while m_hasItems holds the value last announced. The two can
    // differ until OnItemsViewChanged runs.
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
    visitor(ItemsPresenterPartKey().CheckedByControl());
}

Control::ControlThemeKey ItemsControl::GetStyleKey() const
{
    // Names ItemsControl itself rather than the dynamic type, so a subclass that does not override
    // this uses the same theme key.
    return ControlThemeKey::ForType(typeid(ItemsControl));
}

bool ItemsControl::RaiseItemActivated(const ContentValue& item, std::uint64_t index, std::uint32_t activationKind,
    std::int32_t modifiers)
{
    ItemActivatedEventArgs args(item, index, activationKind, modifiers);
    if (HasEventHandlers(ItemActivatedEvent()))
        RaiseEvent(ItemActivatedEvent(), args);
    return args.IsHandled();
}

bool ItemsControl::ItemsEqual(const ContentValue& a, const ContentValue& b) const
{
    // A comparer, when set, decides alone; setting an empty one brings back the plain comparison.
    if (m_itemEqualityComparer)
        return m_itemEqualityComparer(a, b);
    return a == b;
}

// ---- Virtual operations: defaults ----

void ItemsControl::SetItemEqualityComparer(ItemEqualityComparer comparer)
{
    VerifyOwnerThread(*this);
    m_itemEqualityComparer = std::move(comparer);
}

std::shared_ptr<Panel> ItemsControl::CreateItemsPanel() { return std::make_shared<StackPanel>(); }

void ItemsControl::OnItemsChanging(std::span<const ItemsChange>) {}
// The default ignores the change list and only brings HasItems up to date, so an override that
// still wants this must call the base or OnItemsViewChanged.
void ItemsControl::OnItemsChanged(std::span<const ItemsChange>) { OnItemsViewChanged(); }
void ItemsControl::OnViewportChanged(Point, Size, Point, Size) {}
ItemSelectionState ItemsControl::GetItemSelectionState(std::uint64_t) const { return {}; }
std::uint64_t ItemsControl::GetSelectionCount() const { return 0; }

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> ItemsControl::PrepareItemsSourceReplacement(
    const IItemsSource&, std::unique_ptr<ItemsSourceChangePlan> plan)
{
    // The snapshot belongs to the plan, so an override that keeps the reference must keep the plan
    // alive too.
    return plan;
}

ItemsControl::ContainerCallback ItemsControl::GetContainerCallback() const { return m_containerCallback; }

// Publishes HasItems only on a real change.
void ItemsControl::OnItemsViewChanged()
{
    const bool hasItems = GetHasItems();
    if (hasItems == m_hasItems)
        return;
    // Built before the field changes: if this throws, m_hasItems keeps its old value and a later
    // call tries again. The field is set before Publish, so a handler that leads back here finds
    // equal values and stops. Going from 0 to 1 item publishes false to true; going from 1 to 2
    // returned above.
    PreparedDirectPropertyChange<bool> change(*this, HasItemsProperty());
    const bool oldValue = m_hasItems;
    m_hasItems = hasItems;
    change.Publish(oldValue, hasItems);
}

} // namespace Tovalin
