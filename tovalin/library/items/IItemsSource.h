#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

using ItemsChangedCallback = std::function<void(const ItemsChangedEventArgs&)>;

// An indexable, versioned list of items that tells its listeners about every
// change. A UI object: every operation runs on the thread that built it.
class IItemsSource {
public:
    virtual ~IItemsSource() = default;

    virtual std::uint64_t GetCount() const = 0;
    virtual ContentValue GetAt(std::uint64_t index) const = 0;
    // Changes with every announced change of the contents.
    virtual std::uint64_t GetVersion() const = 0;
    // The callback runs for every later notification until the subscription ends.
    virtual Subscription Subscribe(ItemsChangedCallback callback) = 0;

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

protected:
    IItemsSource() noexcept;
    IItemsSource(const IItemsSource&) = delete;
    IItemsSource& operator=(const IItemsSource&) = delete;

    void VerifyOwnerThread() const;

private:
    const std::uint32_t m_ownerThreadId;
};

} // namespace Tovalin
