// Temporary: stands in for the items control's presentation transactions until they land; removed then.
#include "tovalin/controls/items/ItemsControl.h"

namespace Tovalin {

ItemsControl::PresentationTransaction ItemsControl::BeginPresentationTransaction(PresentationTransactionKind kind)
{
    // Raised here and lowered by the commit: two nested transactions take it from 0 to 2 and back.
    ++m_transactionDepth;
    return PresentationTransaction(*this, kind);
}

ItemsControl::PresentationTransaction::PresentationTransaction(ItemsControl& owner, PresentationTransactionKind kind) noexcept
    : m_owner(&owner)
    , m_kind(kind)
{
}

// The source loses its owner, so its destructor does not lower the depth a second time.
ItemsControl::PresentationTransaction::PresentationTransaction(PresentationTransaction&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_kind(other.m_kind)
{
}

ItemsControl::PresentationTransaction::~PresentationTransaction() { Commit(); }

void ItemsControl::PresentationTransaction::Commit()
{
    // The owner is cleared as the depth drops, so an explicit commit followed by the destructor
    // counts once.
    if (m_owner != nullptr)
        --std::exchange(m_owner, nullptr)->m_transactionDepth;
}

void ItemsControl::RequestPresentationReset()
{
    // Only notes the request; nothing is reset here.
    if (!m_destroying)
        m_pendingReset = true;
}

} // namespace Tovalin
