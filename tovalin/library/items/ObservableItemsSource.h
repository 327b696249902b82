#pragma once

#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/runtime/Signal.h"

namespace Tovalin {

// The base of sources that announce their own changes: a version that rises
// by one with every notification, and the change signal.
class ObservableItemsSource : public IItemsSource {
public:
    ~ObservableItemsSource() override;

    std::uint64_t GetVersion() const override;
    // Empty when the callback is empty or the source is being destroyed.
    Subscription Subscribe(ItemsChangedCallback callback) override;

protected:
    ObservableItemsSource() noexcept = default;

    // Raises the version, then tells the listeners synchronously, so that a
    // listener reading the source sees the state after the change.
    void RaiseItemsChanged(const ItemsChange& change);

private:
    std::uint64_t m_version = 0;
    Signal<const ItemsChangedEventArgs&> m_itemsChanged;
};

} // namespace Tovalin
