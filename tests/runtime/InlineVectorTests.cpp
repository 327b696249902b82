/*
 * Checks a vector that keeps its first elements inside the object and moves to a heap block when
 * they no longer fit. The tests watch capacity and the data address to tell which storage is in
 * use, and a counting element type to find leaked or doubly destroyed objects. Growth,
 * self-insertion, moves, copies and failures are each checked for what they leave behind in both
 * source and target.
 */
#include "tovalin/runtime/InlineVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Tovalin::Internal::InlineVector;

namespace {

// Storage is inline when the data address falls within the vector object's own bytes.
template <typename Vector>
bool StoresInline(const Vector& vector)
{
    const auto* begin = reinterpret_cast<const std::byte*>(&vector);
    const auto* data = reinterpret_cast<const std::byte*>(vector.data());
    return data >= begin && data < begin + sizeof(Vector);
}

// Records the capacity after each append, so the result shows the exact append that caused a
// growth.
template <std::size_t N>
std::vector<std::size_t> CapacitiesAfterAppends(int appends)
{
    InlineVector<std::string, N> vector;
    std::vector<std::size_t> capacities;
    for (int i = 0; i < appends; ++i) {
        vector.push_back(std::to_string(i));
        capacities.push_back(vector.capacity());
    }
    return capacities;
}

// Counts live instances and can be told to fail the n-th copy.
struct Tracked {
    static inline int live = 0;
    // Set to 2, it lets two copies succeed and fails the third. It then stays at 0, failing
    // further copies, until it is set back to -1, which turns failures off.
    static inline int copiesBeforeFailure = -1;

    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value)
    {
        // Throws before live is raised: no destructor runs for an object whose constructor failed,
        // so counting it would leave the total too high.
        if (copiesBeforeFailure == 0)
            throw std::runtime_error("copy failed");
        if (copiesBeforeFailure > 0)
            --copiesBeforeFailure;
        ++live;
    }
    // A move adds an instance as well, because the moved-from object still exists until it is
    // destroyed.
    Tracked(Tracked&& other) noexcept : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() { --live; }

    int value;
};

} // namespace

TEST(InlineVector, GrowsByDoublingOnceInlineStorageIsFull)
{
    // With two inline slots the third append grows to 4 and the fifth to 8. With none, the first
    // append allocates 1 and doubling goes on from there.
    EXPECT_EQ(CapacitiesAfterAppends<2>(5), (std::vector<std::size_t>{2, 2, 4, 4, 8}));
    EXPECT_EQ(CapacitiesAfterAppends<0>(5), (std::vector<std::size_t>{1, 2, 4, 4, 8}));

    InlineVector<int, 2> vector;
    vector.push_back(1);
    vector.push_back(2);
    EXPECT_TRUE(StoresInline(vector));
    vector.push_back(3);
    EXPECT_FALSE(StoresInline(vector));
    EXPECT_EQ(vector[0], 1);
    EXPECT_EQ(vector[2], 3);
}

TEST(InlineVector, AppendingItsOwnElementWhileFullStoresTheRightValue)
{
    InlineVector<std::string, 2> vector;
    vector.push_back(std::string(40, 'a'));
    vector.push_back(std::string(40, 'b'));
    // The argument refers to storage that this append replaces, so the new element must take its
    // value before the old ones are moved or freed. Forty characters exceed the usual small-string
    // buffer, so a moved-from source would show up as a wrong value.
    vector.push_back(vector[0]);
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[2], std::string(40, 'a'));

    InlineVector<std::string, 0> heapOnly;
    heapOnly.push_back(std::string(40, 'c'));
    heapOnly.push_back(heapOnly[0]);
    EXPECT_EQ(heapOnly[1], std::string(40, 'c'));
}

TEST(InlineVector, RejectsOutOfRangePositionsAndStaysUnchanged)
{
    InlineVector<int, 2> vector;
    vector.push_back(10);
    vector.push_back(20);
    vector.push_back(30);
    InlineVector<int, 2> empty;

    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    // The size is 3, so data() + 3 would still be a valid place to insert and data() + 4 is the
    // first bad one. Erasing needs an existing element, which is why end() is refused there.
    const Case cases[] = {
        {"index equal to size", [&] { (void)vector[3]; }, "InlineVector index is out of range."},
        {"insert beyond size", [&] { vector.insert(vector.data() + 4, 1); }, "InlineVector insert position is out of range."},
        {"erase end position", [&] { vector.erase(vector.end()); }, "InlineVector erase position is out of range."},
        {"erase from empty", [&] { empty.erase(empty.begin()); }, "InlineVector erase position is out of range."},
        {"erase reversed range", [&] { vector.erase(vector.data() + 2, vector.data() + 1); }, "InlineVector erase range is out of range."},
        {"erase range past end", [&] { vector.erase(vector.data() + 1, vector.data() + 4); }, "InlineVector erase range is out of range."},
        {"erase range before begin", [&] { vector.erase(vector.data() - 1, vector.data() + 1); }, "InlineVector erase range is out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The cases share one vector, so each refusal must leave it intact for the next.
        EXPECT_EQ(std::vector<int>(vector.begin(), vector.end()), (std::vector<int>{10, 20, 30}));
    }
    // Unlike erasing one element, erasing an empty range is allowed on an empty vector.
    EXPECT_EQ(empty.erase(empty.begin(), empty.end()), empty.begin());
}

TEST(InlineVector, InsertAndEraseKeepTheOrderOfTheRest)
{
    InlineVector<std::string, 2> vector;
    for (const char* text : {"a", "b", "c", "d", "e"})
        vector.push_back(text);

    // Removes "b" and "c" and returns the position of the element that followed them, leaving a,
    // d, e.
    std::string* next = vector.erase(vector.data() + 1, vector.data() + 3);
    EXPECT_EQ(*next, "d");
    vector.insert(vector.data() + 1, "x");
    vector.insert(vector.end(), "y");
    // The vector is a, x, d, e, y by now, and the argument is its own "d", one of the elements
    // that shift to make room. It must be read before the shift.
    vector.insert(vector.begin(), vector[2]);

    EXPECT_EQ(std::vector<std::string>(vector.begin(), vector.end()),
              (std::vector<std::string>{"d", "a", "x", "d", "e", "y"}));
}

TEST(InlineVector, MovingAHeapBlockHandsOverTheVeryBlock)
{
    InlineVector<int, 0> source;
    for (int i = 0; i < 3; ++i)
        source.push_back(i);
    const int* block = source.data();

    InlineVector<int, 0> destination(std::move(source));
    // The same address means the block itself changed hands and no element was moved.
    EXPECT_EQ(destination.data(), block);
    EXPECT_EQ(destination.size(), 3u);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(source.data(), nullptr);

    InlineVector<int, 2> grown;
    for (int i = 0; i < 3; ++i)
        grown.push_back(i);
    const int* grownBlock = grown.data();
    InlineVector<int, 2> taken(std::move(grown));
    EXPECT_EQ(taken.data(), grownBlock);
    // With inline slots the emptied source falls back to them and can be filled again; with none
    // it has a null data pointer and no capacity.
    EXPECT_TRUE(StoresInline(grown));
    grown.push_back(7);
    EXPECT_EQ(grown[0], 7);
}

TEST(InlineVector, MovingInlineElementsMovesThemOneByOne)
{
    Tracked::live = 0;
    {
        InlineVector<Tracked, 2> source;
        source.emplace_back(1);
        source.emplace_back(2);
        // Inline elements live inside the source object and cannot be handed over, so each is
        // moved and its original destroyed. The live count therefore stays at 2, not 4.
        InlineVector<Tracked, 2> destination(std::move(source));
        EXPECT_EQ(source.size(), 0u);
        ASSERT_EQ(destination.size(), 2u);
        EXPECT_EQ(destination[1].value, 2);
        EXPECT_EQ(Tracked::live, 2);

        InlineVector<Tracked, 2> assigned;
        assigned.emplace_back(9);
        // The element holding 9 must be destroyed by the assignment, or three would be live.
        assigned = std::move(destination);
        EXPECT_EQ(assigned[0].value, 1);
        EXPECT_EQ(Tracked::live, 2);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(InlineVector, CopiesCarryNoSpareCapacityAndLeaveNothingWhenACopyFails)
{
    Tracked::live = 0;
    {
        InlineVector<Tracked, 0> source;
        for (int i = 0; i < 5; ++i)
            source.emplace_back(i);
        ASSERT_EQ(source.capacity(), 8u);

        InlineVector<Tracked, 0> copy(source);
        // The source grew through 1, 2 and 4 to 8 for five elements; the copy allocates exactly 5.
        EXPECT_EQ(copy.capacity(), 5u);
        EXPECT_EQ(copy[4].value, 4);

        Tracked::copiesBeforeFailure = 2;
        using Vector = InlineVector<Tracked, 0>;
        EXPECT_THROW(Vector{source}, std::runtime_error);
        Tracked::copiesBeforeFailure = -1;
        // Five in the source and five in the first copy. The two elements built before the third
        // copy threw must have been destroyed again.
        EXPECT_EQ(Tracked::live, 10);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(InlineVector, FailedGrowthLeavesTheVectorUnchanged)
{
    using Vector = InlineVector<int, 0>;
    Vector vector;
    vector.push_back(5);
    // One element over the limit is refused before anything changes, so size, capacity and content
    // stay as they were.
    EXPECT_THROW(vector.reserve(Vector::MaxSize() + 1), std::bad_array_new_length);
    EXPECT_EQ(vector.size(), 1u);
    EXPECT_EQ(vector.capacity(), 1u);
    EXPECT_EQ(vector[0], 5);
    // The limit keeps the block's byte count within a signed 64-bit integer.
    EXPECT_EQ(Vector::MaxSize(), static_cast<std::size_t>(INT64_MAX) / sizeof(int));
}

TEST(InlineVector, ClearReleasesTheHeapBlockAndReturnsToInlineStorage)
{
    auto shared = std::make_shared<int>(1);
    InlineVector<std::shared_ptr<int>, 2> vector;
    for (int i = 0; i < 3; ++i)
        vector.push_back(shared);
    // The local pointer plus the three stored copies.
    EXPECT_EQ(shared.use_count(), 4);

    vector.clear();
    EXPECT_EQ(shared.use_count(), 1);
    // Clearing also frees the heap block, so the capacity drops from 4 to the two inline slots.
    EXPECT_EQ(vector.capacity(), 2u);
    EXPECT_TRUE(StoresInline(vector));

    // Reserving allocates the requested 5, whereas appending would have doubled to 4 and then 8.
    vector.reserve(5);
    EXPECT_EQ(vector.capacity(), 5u);
}
