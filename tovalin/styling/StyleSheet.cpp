#include "tovalin/styling/StyleSheet.h"

#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>

namespace Tovalin {

StyleSheet::StyleSheet()
    : m_ownerThreadId(CurrentThreadId())
{
}

StyleSheet::~StyleSheet()
{
    m_changed.DisconnectAll();
}

void StyleSheet::BeginUpdate()
{
    VerifyOwnerThread(*this);
    ++m_updateDepth;
}

void StyleSheet::EndUpdate()
{
    VerifyOwnerThread(*this);
    if (m_updateDepth == 0)
        throw std::logic_error("StyleSheet::EndUpdate called without BeginUpdate.");
    if (--m_updateDepth != 0 || !m_changePending)
        return;
    m_changePending = false;
    m_changed.Emit();
}

void StyleSheet::NotifyChanged()
{
    if (m_updateDepth > 0) {
        m_changePending = true;
        return;
    }
    m_changed.Emit();
}

Subscription StyleSheet::ConnectChanged(std::function<void()> handler)
{
    VerifyOwnerThread(*this);
    return m_changed.Connect(std::move(handler));
}

std::uint64_t StyleSheet::ReserveDeferredOrder()
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed StyleSheet cannot reserve deferred style order.");
    if (m_nextDeferredOrder > UINT64_MAX - DeferredOrderBlockSize)
        throw std::overflow_error("The StyleSheet deferred declaration order is exhausted.");
    const std::uint64_t base = m_nextDeferredOrder;
    m_nextDeferredOrder += DeferredOrderBlockSize;
    return base;
}

void StyleSheet::Seal()
{
    VerifyOwnerThread(*this);
    m_sealed = true;
}

} // namespace Tovalin
