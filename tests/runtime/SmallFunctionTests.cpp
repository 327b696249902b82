/*
 * Checks that SmallFunction owns its callable properly through copying, moving, resetting and
 * destruction, both for small callables and for ones too large for its inline storage. Ownership
 * is observed from outside, through a destructor that counts or through the owner count of a
 * captured shared_ptr. An empty function can be reset again, but calling it throws.
 */
#include "tovalin/runtime/SmallFunction.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using Tovalin::Internal::SmallFunction;

namespace {

// Declaring the copy constructor suppresses the implicit move, so moving one makes a copy and
// every object's destruction is counted. The counter must outlive them all.
struct DestroyCounter {
    int* destroyed;
    void operator()() const {}
    DestroyCounter(int* counter) : destroyed(counter) {}
    DestroyCounter(const DestroyCounter&) = default;
    ~DestroyCounter() { ++*destroyed; }
};

} // namespace

TEST(SmallFunction, ResetDestroysTheCallableOnce)
{
    SmallFunction<void()> empty;
    empty.Reset();
    EXPECT_TRUE(empty.IsEmpty());

    int destroyed = 0;
    {
        SmallFunction<void()> function(DestroyCounter{&destroyed});
        destroyed = 0; // the temporary counted
        function.Reset();
        function.Reset();
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(function.IsEmpty());
    }
    // Leaving the scope destroys an already empty function, which must not destroy the callable a
    // second time.
    EXPECT_EQ(destroyed, 1);
}

TEST(SmallFunction, CopiesShareCapturedReferencesAndReleaseThemAll)
{
    auto shared = std::make_shared<int>(41);
    {
        SmallFunction<int(int)> function([shared](int x) { return *shared + x; });
        // One owner is the local pointer, the other the stored callable; the temporary lambda is
        // already gone.
        EXPECT_EQ(shared.use_count(), 2);
        SmallFunction<int(int)> copy(function);
        EXPECT_EQ(shared.use_count(), 3);
        EXPECT_EQ(copy(1), 42);
        EXPECT_EQ(function(2), 43);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(SmallFunction, MovedFromFunctionIsEmpty)
{
    auto shared = std::make_shared<int>(1);
    SmallFunction<int()> source([shared] { return *shared; });
    SmallFunction<int()> destination(std::move(source));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(destination(), 1);
    // Still 2 after the move: the callable was handed over, and no leftover copy stays in the
    // source.
    EXPECT_EQ(shared.use_count(), 2);

    SmallFunction<int()> assigned([] { return 2; });
    assigned = std::move(destination);
    EXPECT_TRUE(destination.IsEmpty());
    EXPECT_EQ(assigned(), 1);
    // The assignment also dropped the lambda that returned 2; the count shows the moved callable
    // still has a single holder.
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(SmallFunction, HoldsCallablesLargerThanItsInlineStorage)
{
    std::array<int, 16> values{};
    values[15] = 7;
    auto shared = std::make_shared<int>(0);
    // Sixteen ints and a shared_ptr exceed the inline storage, so copy, move and release are
    // exercised on the other storage path.
    SmallFunction<int()> function([values, shared] { return values[15]; });
    SmallFunction<int()> copy = function;
    SmallFunction<int()> moved = std::move(function);
    EXPECT_EQ(copy(), 7);
    EXPECT_EQ(moved(), 7);
    // The owners are the local pointer, the copy and the moved function; the moved-from one holds
    // nothing.
    EXPECT_EQ(shared.use_count(), 3);
    copy.Reset();
    moved.Reset();
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(SmallFunction, EmptySourcesGiveAnEmptyFunction)
{
    void (*nullFunction)() = nullptr;
    // A null pointer or empty std::function must not be wrapped as a callable, or IsEmpty would be
    // false and the failure would surface only at the call.
    EXPECT_TRUE(SmallFunction<void()>(nullFunction).IsEmpty());
    EXPECT_TRUE(SmallFunction<void()>(std::function<void()>()).IsEmpty());
    EXPECT_TRUE(SmallFunction<void()>(nullptr).IsEmpty());
    EXPECT_THROW(SmallFunction<void()>()(), std::bad_function_call);
}

TEST(SmallFunction, DestroyThatReentersSeesTheFunctionEmpty)
{
    struct Reentrant {
        SmallFunction<void()>* owner;
        bool* sawEmpty;
        void operator()() const {}
        ~Reentrant()
        {
            if (owner != nullptr)
                *sawEmpty = owner->IsEmpty();
        }
    };
    bool sawEmpty = false;
    SmallFunction<void()> function(Reentrant{nullptr, &sawEmpty});
    SmallFunction<void()> wired(Reentrant{&wired, &sawEmpty});
    // Reset must mark the function empty before destroying the callable, whose destructor looks
    // back at its owner. In the other order it would see a function that still claims to hold
    // something.
    wired.Reset();
    EXPECT_TRUE(sawEmpty);
}
