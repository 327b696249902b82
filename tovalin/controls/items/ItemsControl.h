#pragma once

#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"

#include <vector>

namespace Tovalin {

// A control that holds a list of items; element items become its logical
// children. How the items are shown is the subclass's matter.
class ItemsControl : public TemplatedControl {
public:
    ItemsControl();
    ~ItemsControl() override;

    const std::vector<ContentValue>& GetItems() const noexcept { return m_items; }
    bool HasItems() const noexcept { return !m_items.empty(); }
    void AddItem(ContentValue item);
    // Replaces every item.
    void SetItems(std::vector<ContentValue> items);
    void ClearItems();

protected:
    ControlThemeKey GetStyleKey() const override;
    // After the item list changed.
    virtual void OnItemsChanged();

private:
    void ReleaseItems() noexcept;

    std::vector<ContentValue> m_items;
};

} // namespace Tovalin
