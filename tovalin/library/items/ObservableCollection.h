#pragma once

#include "tovalin/library/items/ObservableItemsSource.h"

#include <vector>

namespace Tovalin {

// The list of items that application code fills and every items control holds
// as its direct items. It only grows by appending or is replaced wholesale.
class ObservableCollection : public ObservableItemsSource {
public:
    ObservableCollection() noexcept = default;
    ~ObservableCollection() override;

    std::uint64_t GetCount() const override;
    ContentValue GetAt(std::uint64_t index) const override;

    // Appends and raises one Add at the old count.
    void Add(ContentValue item);
    // Takes the items in place of the current ones and raises one Reset.
    void ReplaceAll(std::vector<ContentValue> items);

private:
    void ReserveOneMore();

    std::vector<ContentValue> m_items;
};

} // namespace Tovalin
