#include "tovalin/controls/items/ItemsControl.h"

#include <utility>

namespace Tovalin {

ItemsControl::ItemsControl() = default;

ItemsControl::~ItemsControl() { ReleaseItems(); }

void ItemsControl::AddItem(ContentValue item)
{
    if (const std::shared_ptr<Visual> element = item.GetElement())
        AddLogicalChild(element);
    m_items.push_back(std::move(item));
    OnItemsChanged();
}

void ItemsControl::SetItems(std::vector<ContentValue> items)
{
    ClearItems();
    // An item that cannot be adopted leaves the ones before it in place.
    for (ContentValue& item : items) {
        if (const std::shared_ptr<Visual> element = item.GetElement())
            AddLogicalChild(element);
        m_items.push_back(std::move(item));
    }
    OnItemsChanged();
}

void ItemsControl::ClearItems()
{
    if (m_items.empty())
        return;
    std::vector<ContentValue> items = std::move(m_items);
    m_items.clear();
    for (const ContentValue& item : items) {
        const std::shared_ptr<Visual> element = item.GetElement();
        if (element != nullptr && element->GetLogicalParent() == this)
            RemoveLogicalChild(element.get());
    }
    OnItemsChanged();
}

void ItemsControl::OnItemsChanged() { InvalidateMeasure(); }

void ItemsControl::ReleaseItems() noexcept
{
    for (const ContentValue& item : m_items) {
        try {
            const std::shared_ptr<Visual> element = item.GetElement();
            if (element != nullptr && element->GetLogicalParent() == this)
                DetachLogicalChild(element.get());
        } catch (...) {
            // Nothing can report it from a destructor.
        }
    }
    m_items.clear();
}

Control::ControlThemeKey ItemsControl::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ItemsControl));
}

} // namespace Tovalin
