/*
 * Remembers the constructing thread's id, against which a derived source can check its callers.
 */
#include "tovalin/library/items/IItemsSource.h"

#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin {

IItemsSource::IItemsSource() noexcept : m_ownerThreadId(CurrentThreadId()) {}

void IItemsSource::VerifyOwnerThread() const
{
    Tovalin::VerifyOwnerThread(m_ownerThreadId);
}

} // namespace Tovalin
