/*
 * Checks a box that holds one value of some type, either inside itself or in a reference-counted
 * heap block, and that can also borrow a value living elsewhere. The tests build boxes with Box,
 * BoxCopy or Borrow, then copy, move, clone or reset them and read the result back through the
 * descriptor, the reference count and typed access. Small helper types steer the storage choice,
 * the equality rules and the count of live instances. That count is a static shared by two tests,
 * so each of them has to begin with it at zero.
 */
#include "tovalin/properties/ValueBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Tovalin::ValueBox;

namespace {

// Two doubles take 16 bytes, which the storage test expects to fit inline. The defaulted
// comparison uses double equality member by member, so a NaN in x or y makes two otherwise
// identical points unequal.
struct TestPoint {
    double x = 0;
    double y = 0;
    bool operator==(const TestPoint&) const = default;
};

// 32 bytes: too large for the inline storage.
struct TestThickness {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TestThickness&) const = default;
};

// Small, but pinned to the heap the way KeyGesture is.
struct PinnedGesture {
    int Key = 0;
    bool operator==(const PinnedGesture&) const = default;
};

// Counts live instances so leaks and double destruction show up.
struct Tracked {
    // One counter serves the whole program, so an instance left over from one test would shift the
    // numbers in the next.
    static inline int Live = 0;
    std::vector<int> Payload { 1, 2, 3 };
    Tracked() { ++Live; }
    Tracked(const Tracked& other) : Payload(other.Payload) { ++Live; }
    // A moved-from instance still counts until its own destructor runs, so a move raises Live by
    // one and the end of the source lowers it again.
    Tracked(Tracked&& other) noexcept : Payload(std::move(other.Payload)) { ++Live; }
    ~Tracked() { --Live; }
    bool operator==(const Tracked&) const = default;
};

// Has no equality operator on purpose: boxing it must still compile, and two such boxes compare
// unequal even when both hold 1.
struct NotComparable {
    int Value = 0;
};

} // namespace

// The specialization has to appear before the first use that boxes a PinnedGesture, because a
// template may not be specialized after it has been implicitly instantiated.
template <>
struct Tovalin::ValueBoxForceHeap<PinnedGesture> : std::true_type {};

TEST(ValueBox, ChoosesInlineOrHeapStorageByType)
{
    EXPECT_EQ(ValueBox::Box(1.5).GetDescriptor()->IsInline, 1);
    EXPECT_EQ(ValueBox::Box(TestPoint { 1, 2 }).GetDescriptor()->IsInline, 1);
    // A shared pointer has a non-trivial copy and destructor yet is expected inline, so inline
    // storage is not limited to plain data.
    EXPECT_EQ(ValueBox::Box(std::make_shared<int>(3)).GetDescriptor()->IsInline, 1);
    EXPECT_EQ(ValueBox::Box(std::optional<bool>(true)).GetDescriptor()->IsInline, 1);
    EXPECT_EQ(ValueBox::Box(std::string("text")).GetDescriptor()->IsInline, 0);
    EXPECT_EQ(ValueBox::Box(TestThickness {}).GetDescriptor()->IsInline, 0);
    // A single int would fit inline by size, so the zero here comes from the ValueBoxForceHeap
    // specialization.
    EXPECT_EQ(ValueBox::Box(PinnedGesture { 4 }).GetDescriptor()->IsInline, 0);
}

TEST(ValueBox, EveryBoxOfOneTypeSharesOneDescriptor)
{
    EXPECT_EQ(ValueBox::Box(1).GetDescriptor(), ValueBox::Box(2).GetDescriptor());
    // Descriptors are compared by address: For must return the same object each time, which lets a
    // descriptor pointer stand for the type.
    EXPECT_EQ(ValueBox::Box(1).GetDescriptor(), &ValueBox::TypeDescriptor::For<int>());
    EXPECT_NE(ValueBox::Box(1).GetDescriptor(), ValueBox::Box(1u).GetDescriptor());
}

TEST(ValueBox, EqualityFollowsTypeAndValueRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto shared = std::make_shared<int>(7);
    struct Case {
        const char* Name;
        ValueBox A;
        ValueBox B;
        bool Equal;
    };
    // Types must match exactly before values count, so int 1 differs from bool true. After that
    // the type's own equality decides: shared pointers compare addresses, so two separate sevens
    // differ, and a point with NaN differs from its twin although the bytes match. A box holding
    // an optional without a value is not itself an empty box.
    const Case cases[] = {
        { "empty and empty", ValueBox(), ValueBox(), true },
        { "empty and full", ValueBox(), ValueBox::Box(0), false },
        { "full and empty", ValueBox::Box(0), ValueBox(), false },
        { "int 1 and bool true", ValueBox::Box(1), ValueBox::Box(true), false },
        { "equal doubles", ValueBox::Box(2.5), ValueBox::Box(2.5), true },
        { "NaN and NaN", ValueBox::Box(nan), ValueBox::Box(nan), false },
        { "point with NaN", ValueBox::Box(TestPoint { nan, 1 }), ValueBox::Box(TestPoint { nan, 1 }), false },
        { "same pointer", ValueBox::Box(shared), ValueBox::Box(shared), true },
        { "equal pointees", ValueBox::Box(std::make_shared<int>(7)), ValueBox::Box(std::make_shared<int>(7)), false },
        { "empty optionals", ValueBox::Box(std::optional<int>()), ValueBox::Box(std::optional<int>()), true },
        { "empty and set optional", ValueBox::Box(std::optional<int>()), ValueBox::Box(std::optional<int>(0)), false },
        { "equal strings", ValueBox::Box(std::string("ab")), ValueBox::Box(std::string("ab")), true },
        { "string prefix", ValueBox::Box(std::string("ab")), ValueBox::Box(std::string("abc")), false },
        { "equal heap structures", ValueBox::Box(TestThickness { 1, 2, 3, 4 }), ValueBox::Box(TestThickness { 1, 2, 3, 4 }), true },
        { "no equality operator", ValueBox::Box(NotComparable { 1 }), ValueBox::Box(NotComparable { 1 }), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.A == c.B, c.Equal) << c.Name;
}

TEST(ValueBox, NaNBoxIsUnequalToItsOwnCopy)
{
    ValueBox box = ValueBox::Box(std::numeric_limits<double>::quiet_NaN());
    ValueBox copy = box;
    EXPECT_FALSE(box == copy);
    // Comparing a box with itself must not take a shortcut on identity, or NaN would come out
    // equal here.
    EXPECT_FALSE(box == box);
}

TEST(ValueBox, CopiesOfHeapValueShareOneCountedBlock)
{
    // Held through a unique_ptr so that the first box can be destroyed in the middle of the test
    // while the second lives on.
    auto first = std::make_unique<ValueBox>(ValueBox::Box(std::string("shared text")));
    EXPECT_EQ(first->HeapReferenceCount(), 1);
    ValueBox second = *first;
    EXPECT_EQ(first->HeapReferenceCount(), 2);
    // Equal addresses show that the copy shares the string itself and not just an equal text.
    EXPECT_EQ(&first->Unbox<std::string>(), &second.Unbox<std::string>());

    first.reset();
    EXPECT_EQ(second.HeapReferenceCount(), 1);
    EXPECT_EQ(second.Unbox<std::string>(), "shared text");
}

TEST(ValueBox, HeapBlockIsFreedWithTheLastReference)
{
    ASSERT_EQ(Tracked::Live, 0);
    {
        // The temporary Tracked is gone by the end of this statement, so just the boxed instance
        // remains in the count. Three boxes then share it, and Live stays at 1 rather than 3.
        ValueBox a = ValueBox::Box(Tracked {});
        ValueBox b = a;
        ValueBox c;
        c = b;
        EXPECT_EQ(Tracked::Live, 1);
        a.Reset();
        b.Reset();
        // Two of the three references are gone, and c still keeps the block alive until the scope
        // closes.
        EXPECT_EQ(Tracked::Live, 1);
    }
    EXPECT_EQ(Tracked::Live, 0);
}

TEST(ValueBox, CloneStartsAnIndependentBlock)
{
    ValueBox original = ValueBox::Box(TestThickness { 1, 2, 3, 4 });
    ValueBox clone = original.Clone();
    EXPECT_EQ(original.HeapReferenceCount(), 1);
    EXPECT_EQ(clone.HeapReferenceCount(), 1);
    EXPECT_NE(&original.Unbox<TestThickness>(), &clone.Unbox<TestThickness>());
    EXPECT_TRUE(original == clone);

    // Unbox on a non-const box gives a writable reference into its storage. With a shared block
    // this write would show through the original, which must still read 1.
    clone.Unbox<TestThickness>().Left = 9;
    EXPECT_EQ(original.Unbox<TestThickness>().Left, 1);
}

TEST(ValueBox, MovedFromBoxIsEmpty)
{
    // Captureless lambdas convert to plain function pointers, so one loop covers a heap value (the
    // string) and an inline one (the shared pointer).
    ValueBox (*const makers[])() = {
        [] { return ValueBox::Box(std::string("heap")); },
        [] { return ValueBox::Box(std::make_shared<int>(1)); },
    };
    for (auto make : makers) {
        ValueBox source = make();
        // The type is read before the move, since the source reports null afterwards.
        const std::type_info* type = source.Type();
        ValueBox target = std::move(source);
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_EQ(source.Type(), nullptr);
        // Resetting an emptied source must not release what the target now owns; the checks below
        // would catch a lost value or a wrong count.
        source.Reset();
        EXPECT_EQ(target.Type(), type);
        // The count is checked just for the heap case. It stays 1 because the move hands the
        // reference over instead of adding one.
        if (!target.GetDescriptor()->IsInline) {
            EXPECT_EQ(target.HeapReferenceCount(), 1);
        }
    }
}

TEST(ValueBox, MovingASharedPointerKeepsOneReference)
{
    auto pointer = std::make_shared<int>(5);
    ValueBox source = ValueBox::BoxCopy(pointer);
    ValueBox target;
    target = std::move(source);
    // One reference belongs to the local pointer and one to the target. A move that left a copy
    // behind in the source would give 3.
    EXPECT_EQ(pointer.use_count(), 2);
    target.Reset();
    EXPECT_EQ(pointer.use_count(), 1);
}

TEST(ValueBox, SelfAssignmentKeepsTheValue)
{
    ValueBox box = ValueBox::Box(std::string("keep"));
    ValueBox& alias = box;
    // The block has a single reference here, so releasing the old value before taking the new one
    // would free the very string being assigned.
    box = alias;
    EXPECT_EQ(box.HeapReferenceCount(), 1);
    // Unlike a move into another box, a self-move must leave the value in place.
    box = std::move(alias);
    EXPECT_EQ(box.Unbox<std::string>(), "keep");
}

TEST(ValueBox, TypedAccessFailsForEmptyOrOtherType)
{
    ValueBox integer = ValueBox::Box(3);
    EXPECT_THROW((void)integer.Unbox<double>(), std::bad_cast);
    EXPECT_EQ(integer.TryUnbox<double>(), nullptr);
    // No numeric conversion takes place: asking for a double in a box holding int 3 gives the
    // default 0.0, not 3.0.
    EXPECT_EQ(integer.TryGet<double>(), 0.0);
    EXPECT_EQ(integer.Unbox<int>(), 3);
    EXPECT_EQ(integer.Unbox<int>(), 3) << "a failed unbox leaves the box unchanged";

    ValueBox empty;
    EXPECT_THROW((void)empty.Unbox<int>(), std::bad_cast);
    EXPECT_EQ(empty.TryGet<std::shared_ptr<int>>(), nullptr);
    EXPECT_EQ(empty.Type(), nullptr);
}

TEST(ValueBox, DestroyPairResetsTheSecondBoxFirst)
{
    // Declared before the boxes because the Recorder destructors write into it through a raw
    // pointer.
    std::vector<int> order;
    struct Recorder {
        std::vector<int>* Log;
        int Id;
        Recorder(std::vector<int>* log, int id) : Log(log), Id(id) {}
        Recorder(const Recorder&) = default;
        ~Recorder()
        {
            if (Log != nullptr)
                Log->push_back(Id);
        }
        bool operator==(const Recorder&) const = default;
    };
    // The box holds the one remaining reference after this statement, so resetting it destroys the
    // Recorder and logs its id once.
    ValueBox first = ValueBox::Box(std::make_shared<Recorder>(&order, 1));
    ValueBox second = ValueBox::Box(std::make_shared<Recorder>(&order, 2));
    ValueBox::DestroyPair(first, second);
    EXPECT_EQ(order, (std::vector<int> { 2, 1 }));
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
}

TEST(ValueBox, BorrowedBoxReadsTheValueWhereItLives)
{
    const TestThickness value { 1, 2, 3, 4 };
    const ValueBox borrowed = ValueBox::Borrow(value);
    // The address is that of the local value, which proves that borrowing made no copy. The value
    // must therefore outlive the box.
    EXPECT_EQ(borrowed.TryUnbox<TestThickness>(), &value);
    EXPECT_EQ(borrowed.Type(), &typeid(TestThickness));
    EXPECT_EQ(borrowed.HeapReferenceCount(), 0);
    EXPECT_EQ(borrowed.TryUnbox<TestPoint>(), nullptr);

    EXPECT_TRUE(borrowed == ValueBox::BoxCopy(value));
    EXPECT_TRUE(ValueBox::BoxCopy(value) == borrowed);
    // The borrowed temporary lives until the end of the full expression, long enough for the
    // comparison to read it.
    EXPECT_TRUE(borrowed == ValueBox::Borrow(TestThickness { 1, 2, 3, 4 }));
    EXPECT_FALSE(borrowed == ValueBox::Box(TestThickness { 1, 2, 3, 5 }));
    EXPECT_FALSE(borrowed == ValueBox());
}

// A handler that keeps a copy of a borrowed box must not keep a reference to
// a value that is gone once the notification ends.
TEST(ValueBox, CopiesOfABorrowedBoxOwnTheirValue)
{
    struct Case {
        const char* name;
        ValueBox (*copy)(const ValueBox& borrowed);
    };
    const Case cases[] = {
        { "copy construction", [](const ValueBox& borrowed) { return ValueBox(borrowed); } },
        { "copy assignment", [](const ValueBox& borrowed) {
             // The target starts with an int, so the assignment also has to replace an existing
             // value of another type.
             ValueBox target = ValueBox::Box(7);
             target = borrowed;
             return target;
         } },
        { "clone", [](const ValueBox& borrowed) { return borrowed.Clone(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both boxes are declared outside the inner block so that they outlive the values they
        // were copied from.
        ValueBox heapCopy;
        ValueBox inlineCopy;
        {
            TestThickness large { 1, 2, 3, 4 };
            TestPoint small { 5, 6 };
            heapCopy = c.copy(ValueBox::Borrow(large));
            inlineCopy = c.copy(ValueBox::Borrow(small));
            // Changing the originals after the copy exposes a box that still refers to them: it
            // would read 100 instead of 1 or 5.
            large.Left = 100;
            small.x = 100;
        }
        EXPECT_EQ(heapCopy.GetDescriptor(), &ValueBox::TypeDescriptor::For<TestThickness>());
        EXPECT_EQ(heapCopy.HeapReferenceCount(), 1);
        EXPECT_EQ(heapCopy.Unbox<TestThickness>(), (TestThickness { 1, 2, 3, 4 }));
        EXPECT_EQ(inlineCopy.GetDescriptor(), &ValueBox::TypeDescriptor::For<TestPoint>());
        EXPECT_EQ(inlineCopy.Unbox<TestPoint>(), (TestPoint { 5, 6 }));
    }
}

TEST(ValueBox, BorrowedBoxNeverOwnsOrDestroysItsValue)
{
    // Sets a known start, since the counter is shared with the other test that uses Tracked.
    Tracked::Live = 0;
    {
        Tracked value;
        ValueBox borrowed = ValueBox::Borrow(value);
        // Moving a borrowed box passes on the borrow, so the address stays that of value and no
        // instance is created.
        ValueBox moved = std::move(borrowed);
        EXPECT_TRUE(borrowed.IsEmpty());
        EXPECT_EQ(moved.TryUnbox<Tracked>(), &value);
        EXPECT_EQ(Tracked::Live, 1);
        {
            // Copying, in contrast, builds an owned instance, so Live goes from 1 to 2 and back to
            // 1 when the copy leaves its scope.
            const ValueBox copy = moved;
            EXPECT_EQ(Tracked::Live, 2);
        }
        // Dropping the borrow must not run the destructor of value, which is still a live local;
        // Live would fall to 0 if it did.
        moved.Reset();
        EXPECT_EQ(Tracked::Live, 1);
    }
    EXPECT_EQ(Tracked::Live, 0);
}
