/*
 * Gives item sources a version counter and a change signal that move together, with every access
 * after construction checked against the owner thread.
 */
#include "tovalin/library/items/ObservableItemsSource.h"

namespace Tovalin {

ObservableItemsSource::~ObservableItemsSource()
{
    m_itemsChanged.DisconnectAll();
}

std::uint64_t ObservableItemsSource::GetVersion() const
{
    VerifyOwnerThread();
    return m_version;
}

Subscription ObservableItemsSource::Subscribe(ItemsChangedCallback callback)
{
    VerifyOwnerThread();
    return m_itemsChanged.Connect(std::move(callback));
}

void ObservableItemsSource::RaiseItemsChanged(const ItemsChange& change)
{
    VerifyOwnerThread();
    ItemsChangedEventArgs args;
    args.OldVersion = m_version;
    args.Version = m_version + 1;
    args.Changes.push_back(change);
    // Stored before the signal is emitted, so a listener calling GetVersion gets the same number
    // as args.Version, and the version stays raised if Emit throws.
    m_version = args.Version;
    m_itemsChanged.Emit(args);
}

} // namespace Tovalin
