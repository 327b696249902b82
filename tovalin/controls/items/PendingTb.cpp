// Temporary: stands in for the items view and the presenter until their classes land; removed then.
#include "tovalin/controls/items/ItemsControl.h"

#include "tovalin/controls/ContentPresenter.h"

#include <map>
#include <string>
#include <stdexcept>

namespace Tovalin {

namespace {

// Items are kept beside the controls, keyed by address. An entry must go when its control does, or
// a later control at the same address would start with foreign items.
std::map<const ItemsControl*, std::vector<ContentValue>>& PendingTbItems()
{
    static std::map<const ItemsControl*, std::vector<ContentValue>> items;
    return items;
}

} // namespace

ItemsControl::ItemsControl() = default;

ItemsControl::~ItemsControl()
{
    // Set before any child is detached, so a presentation reset requested during teardown is
    // ignored.
    m_destroying = true;
    auto found = PendingTbItems().find(this);
    if (found == PendingTbItems().end())
        return;
    for (const ContentValue& item : found->second) {
        // Caught per item: nothing may escape the destructor, and one failing child does not keep
        // the rest from being detached.
        try {
            const std::shared_ptr<Visual> element = item.GetElement();
            // An element that has since moved to another logical parent is left alone.
            if (element != nullptr && element->GetLogicalParent() == this)
                DetachLogicalChild(element.get());
        } catch (...) {
        }
    }
    PendingTbItems().erase(found);
}

void ItemsControl::AddItem(ContentValue item)
{
    // Attached before it is stored, so an element the tree refuses with an exception does not end
    // up in the list.
    if (const std::shared_ptr<Visual> element = item.GetElement())
        AddLogicalChild(element);
    PendingTbItems()[this].push_back(std::move(item));
    // Comes after storing because overrides read the items back, as the menu's presenter does to
    // rebuild its children.
    OnItemsViewChanged();
    InvalidateMeasure();
}

void ItemsControl::SetItems(std::vector<ContentValue> items)
{
    // Creates an empty entry when there is none. The reference stays valid even if other controls
    // add entries, since a map does not move its elements.
    std::vector<ContentValue>& stored = PendingTbItems()[this];
    for (const ContentValue& item : stored) {
        const std::shared_ptr<Visual> element = item.GetElement();
        if (element != nullptr && element->GetLogicalParent() == this)
            RemoveLogicalChild(element.get());
    }
    // The old items are all detached and dropped before the new ones are attached, so an element
    // found in both lists is removed and then added again. If attaching throws midway, the items
    // before that one stay stored.
    stored.clear();
    for (ContentValue& item : items) {
        if (const std::shared_ptr<Visual> element = item.GetElement())
            AddLogicalChild(element);
        stored.push_back(std::move(item));
    }
    OnItemsViewChanged();
    InvalidateMeasure();
}

void ItemsControl::EnsureDirectItemsMutable() const {}

std::uint64_t ItemsControl::GetItemCount() const
{
    // Looked up with find, so asking for the count does not create an entry.
    auto found = PendingTbItems().find(this);
    return found == PendingTbItems().end() ? 0 : found->second.size();
}

ContentValue ItemsControl::GetItemAt(std::uint64_t index) const
{
    auto found = PendingTbItems().find(this);
    // With three items, indexes 0 to 2 pass and 3 throws; a control that never had items throws
    // for any index.
    if (found == PendingTbItems().end() || index >= found->second.size())
        throw std::out_of_range("ItemsSourceView index is out of range.");
    return found->second[index];
}

bool ItemsControl::GetHasItems() const { return GetItemCount() != 0; }

// From here to the template hooks, each override hands its call on to TemplatedControl and adds
// nothing of its own.
bool ItemsControl::RequiresPreparedChange(const PropertyBase& property) const
{
    return TemplatedControl::RequiresPreparedChange(property);
}

void ItemsControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    TemplatedControl::ValidatePropertyChange(args);
}

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> ItemsControl::PrepareEffectiveValueChange(
    const PropertyChangedEventArgs& args)
{
    return TemplatedControl::PrepareEffectiveValueChange(args);
}

void ItemsControl::OnPropertyChanged(const PropertyChangedEventArgs& args) { TemplatedControl::OnPropertyChanged(args); }

Size ItemsControl::MeasureOverride(Size constraint) { return TemplatedControl::MeasureOverride(constraint); }
void ItemsControl::OnTemplateApplying() { TemplatedControl::OnTemplateApplying(); }
void ItemsControl::OnTemplateChanging() { TemplatedControl::OnTemplateChanging(); }
void ItemsControl::OnApplyTemplate(TemplateAppliedEventArgs& args) { TemplatedControl::OnApplyTemplate(args); }

bool ItemsControl::IsItemsSourceChangePending() const { return false; }

} // namespace Tovalin
