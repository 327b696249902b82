/*
 * Ends a group of subscriptions in reverse order of adding, with the base last. Run has
 * EndMostRecent end one at a time until none is left, and the free functions do this for stacks
 * held by pointer, where null means nothing to do.
 */
#include "tovalin/runtime/TemplateTeardownStack.h"

#include <utility>

namespace Tovalin {

void TemplateTeardownStack::SetBase(Subscription subscription) noexcept
{
    base = std::move(subscription);
}

void TemplateTeardownStack::Add(Subscription subscription)
{
    entries.push_back(std::move(subscription));
}

void TemplateTeardownStack::Run() noexcept
{
    // Each round looks at the entries before the base, so an entry added while the base ends is
    // ended too.
    while (EndMostRecent()) {
    }
    ReleaseLargeStorage();
}

// The token leaves the stack before it ends, so its release may add entries or
// run the stack again without seeing it twice.
bool TemplateTeardownStack::EndMostRecent() noexcept
{
    if (!entries.empty()) {
        Subscription last = std::move(entries.back());
        entries.pop_back();
        last.Reset();
        return true;
    }
    if (base) {
        Subscription last = std::move(base);
        last.Reset();
        return true;
    }
    return false;
}

void TemplateTeardownStack::ReleaseLargeStorage() noexcept
{
    if (entries.capacity() > RetainedCapacity && entries.empty())
        entries.clear();
}

void RunTemplateTeardown(TemplateTeardownStack* stack) noexcept
{
    if (stack)
        stack->Run();
}

void ResetTemplateTeardown(std::unique_ptr<TemplateTeardownStack>& slot,
    std::unique_ptr<TemplateTeardownStack>& source) noexcept
{
    // Without this check the exchange would leave the slot empty and its own stack would be
    // destroyed.
    if (&slot == &source)
        return;
    std::unique_ptr<TemplateTeardownStack> previous = std::exchange(slot, std::move(source));
    DestroyTemplateTeardown(previous);
}

void DestroyTemplateTeardown(std::unique_ptr<TemplateTeardownStack>& slot) noexcept
{
    std::unique_ptr<TemplateTeardownStack> stack = std::move(slot);
    if (stack)
        stack->Run();
}

} // namespace Tovalin
