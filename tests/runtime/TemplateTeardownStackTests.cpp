/*
 * Checks the order in which the clean-up of a template runs. A TemplateTeardownStack holds
 * subscriptions and ends them last first, followed by a base one; free functions run, replace or
 * destroy a stack held in a unique_ptr slot. The helper releases write to a shared log, so each
 * test compares the log with the expected order. Some of them add to the stack or destroy it while
 * it is running, so the stack must put itself in order before it calls out.
 */
#include "tovalin/runtime/TemplateTeardownStack.h"

#include "tovalin/properties/IDataTemplate.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Log = std::vector<std::string>;

// Keeps plain pointers, so the log must be declared before whatever holds the subscription.
struct LoggingRelease {
    Log* log;
    const char* name;
    void Release() noexcept { log->push_back(name); }
};

Subscription Logged(Log& log, const char* name)
{
    return Subscription::Create(LoggingRelease {&log, name});
}

// Ends by adding another entry to the stack it belongs to.
struct AddingRelease {
    Log* log;
    TemplateTeardownStack* stack;
    const char* name;
    void Release() noexcept
    {
        log->push_back(name);
        // Runs while the stack is working through its entries, so a loop over a count taken at the
        // start would miss the new one.
        stack->Add(Logged(*log, "D"));
    }
};

// Ends by destroying the stack that holds it, through its owner's slot.
struct DestroyingRelease {
    Log* log;
    std::unique_ptr<TemplateTeardownStack>* slot;
    void Release() noexcept
    {
        log->push_back(*slot ? "slot still set" : "slot empty");
        DestroyTemplateTeardown(*slot);
    }
};

TEST(TemplateTeardownStack, EndsEntriesLastFirstThenBaseIncludingLateAdditions)
{
    Log log;
    TemplateTeardownStack stack;
    stack.SetBase(Logged(log, "S"));
    stack.Add(Logged(log, "A"));
    stack.Add(Subscription::Create(AddingRelease {&log, &stack, "B"}));
    stack.Add(Logged(log, "C"));

    stack.Run();
    // C ends first, then B, which adds D. D is now the last entry, so it ends before A, and the
    // base S waits until no entries are left.
    EXPECT_EQ(log, (Log {"C", "B", "D", "A", "S"}));
    EXPECT_TRUE(stack.IsEmpty());

    // Still usable, and its destruction ends what is left.
    log.clear();
    {
        TemplateTeardownStack later;
        later.Add(Logged(log, "E"));
        later.SetBase(Logged(log, "T"));
        later.SetBase(Logged(log, "U")); // replaces and ends T
        EXPECT_EQ(log, Log {"T"});
    }
    // T ended when U replaced it; destroying the stack then ends E, and after it the base U.
    EXPECT_EQ(log, (Log {"T", "E", "U"}));
}

TEST(TemplateTeardownStack, ReleasesOnlyLargeStorageAfterARun)
{
    struct Case {
        int entries;
        std::size_t capacityBefore;
        std::size_t capacityAfter;
    } cases[] = {
        {5, 8, 8},
        {8, 8, 8},
        {9, 16, 0},
    };
    for (const Case& c : cases) {
        Log log;
        TemplateTeardownStack stack;
        for (int i = 0; i < c.entries; ++i)
            stack.Add(Logged(log, "x"));
        EXPECT_EQ(stack.EntryCapacity(), c.capacityBefore) << c.entries;
        stack.Run();
        EXPECT_EQ(log.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(stack.EntryCapacity(), c.capacityAfter) << c.entries;
    }
}

TEST(TemplateTeardownSlots, ResetRunsThePreviousStackAndDestroyEmptiesTheSlotFirst)
{
    Log log;
    // A null stack is accepted, so callers need not test for one.
    RunTemplateTeardown(nullptr);

    std::unique_ptr<TemplateTeardownStack> slot = std::make_unique<TemplateTeardownStack>();
    slot->Add(Logged(log, "old"));
    auto source = std::make_unique<TemplateTeardownStack>();
    TemplateTeardownStack* incoming = source.get();
    incoming->Add(Logged(log, "new"));

    // Ends the entries of the old stack, then leaves the incoming one in the slot with its own
    // entries untouched and the source empty.
    ResetTemplateTeardown(slot, source);
    EXPECT_EQ(log, Log {"old"});
    EXPECT_EQ(slot.get(), incoming);
    EXPECT_EQ(source, nullptr);

    // Resetting a slot from itself must keep the stack, not free it under the slot.
    ResetTemplateTeardown(slot, slot);
    ASSERT_EQ(slot.get(), incoming);
    EXPECT_EQ(log, Log {"old"});

    // Running empties the stack but leaves it in the slot, which is why it can be filled again
    // below.
    RunTemplateTeardown(slot.get());
    EXPECT_EQ(log, (Log {"old", "new"}));

    // A release that destroys the stack again finds the slot already empty.
    log.clear();
    slot->Add(Subscription::Create(DestroyingRelease {&log, &slot}));
    slot->Add(Logged(log, "last"));
    // Takes the stack out of the slot before running it. The nested call then finds an empty slot
    // and does nothing; otherwise it would destroy a stack that is still running.
    DestroyTemplateTeardown(slot);
    EXPECT_EQ(log, (Log {"last", "slot empty"}));
    EXPECT_EQ(slot, nullptr);
    DestroyTemplateTeardown(slot);
}

TEST(DataTemplateInstance, EndsTeardownThenSubscriptionsThenStateThenRoot)
{
    Log log;
    {
        DataTemplateInstance instance;
        // The deleters log the moment at which the instance lets go of the root and the state, as
        // it is their sole owner.
        instance.root = std::shared_ptr<Visual>(new Visual, [&log](Visual* root) {
            log.push_back("root");
            delete root;
        });
        instance.state = std::shared_ptr<int>(new int(0), [&log](int* state) {
            log.push_back("state");
            delete state;
        });
        instance.subscriptions.push_back(Logged(log, "subscription"));
        instance.teardown = std::make_unique<TemplateTeardownStack>();
        instance.teardown->SetBase(Logged(log, "teardown"));
    }
    // The root goes last, so clean-up code that still refers to the visual tree or the state finds
    // them alive.
    EXPECT_EQ(log, (Log {"teardown", "subscription", "state", "root"}));
}

} // namespace
} // namespace Tovalin
