#pragma once

#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// An ordered store of style rules with batched change notification. Belongs to
// the thread that created it.
class StyleSheet {
public:
    StyleSheet();
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    void BeginUpdate();
    void EndUpdate();

    // Emits the changed signal now, or once at the end of the current batch.
    void NotifyChanged();

    Subscription ConnectChanged(std::function<void()> handler);

    void Seal();
    bool IsSealed() const noexcept { return m_sealed; }

    // Each deferred theme group gets a block of declaration order of its own,
    // so its rules sort the same whenever it materializes.
    static constexpr std::uint64_t DeferredOrderBlockSize = 1048576;
    std::uint64_t ReserveDeferredOrder();

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    Signal<> m_changed;
    // Deferred blocks sit above every order an immediate rule can take.
    std::uint64_t m_nextDeferredOrder = std::uint64_t { 1 } << 32;
    std::uint32_t m_updateDepth = 0;
    std::uint32_t m_ownerThreadId = 0;
    bool m_sealed = false;
    bool m_changePending = false;
};

} // namespace Tovalin
