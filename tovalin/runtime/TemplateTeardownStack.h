#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/Subscription.h"

#include <cstddef>
#include <memory>

namespace Tovalin {

// The subscriptions of one data-template instance, ended last-in first-out
// when the instance is torn down or recycled. No lock: only the presenter that
// owns the instance uses it.
class TemplateTeardownStack {
public:
    // Storage above this many entries is released after a run; smaller storage is kept for reuse.
    static constexpr std::size_t RetainedCapacity = 8;

    TemplateTeardownStack() noexcept = default;
    TemplateTeardownStack(const TemplateTeardownStack&) = delete;
    TemplateTeardownStack& operator=(const TemplateTeardownStack&) = delete;
    ~TemplateTeardownStack() { Run(); }

    // The subscription ended after all entries. A base set earlier is ended now.
    void SetBase(Subscription subscription) noexcept;
    void Add(Subscription subscription);

    // Ends the entries from the most recent, then the base, including anything
    // added while they end. The stack stays usable.
    void Run() noexcept;

    bool IsEmpty() const noexcept { return entries.empty() && !base; }
    std::size_t EntryCount() const noexcept { return entries.size(); }
    std::size_t EntryCapacity() const noexcept { return entries.capacity(); }

private:
    bool EndMostRecent() noexcept;
    void ReleaseLargeStorage() noexcept;

    Subscription base;
    Internal::InlineVector<Subscription, 0> entries;
};

// Runs the stack when there is one.
void RunTemplateTeardown(TemplateTeardownStack* stack) noexcept;
// Moves the source's stack into the slot, then runs and destroys the stack the slot held before.
void ResetTemplateTeardown(std::unique_ptr<TemplateTeardownStack>& slot,
    std::unique_ptr<TemplateTeardownStack>& source) noexcept;
// Runs and frees the slot's stack; the slot is empty before the stack's subscriptions end.
void DestroyTemplateTeardown(std::unique_ptr<TemplateTeardownStack>& slot) noexcept;

} // namespace Tovalin
