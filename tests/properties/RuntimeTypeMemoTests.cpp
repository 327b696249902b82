/*
 * Checks a memo that keeps one answer per runtime type: Add returns the stored answer, Find its
 * address or null. One test runs on a single thread, the other lets eight threads add the same
 * three types. Both compare addresses, so a stored answer must stay in place while others are
 * added.
 */
#include "tovalin/properties/RuntimeTypeMemo.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <typeinfo>
#include <vector>

using Tovalin::Detail::RuntimeTypeMemo;

namespace {

struct MemoFirstType {};
struct MemoSecondType {};
struct MemoThirdType {};

} // namespace

TEST(RuntimeTypeMemo, AnswersEachTypeWithItsFirstAnswer)
{
    const RuntimeTypeMemo<int> memo;
    EXPECT_EQ(memo.Find(typeid(MemoFirstType)), nullptr);

    const int& first = memo.Add(typeid(MemoFirstType), 1);
    EXPECT_EQ(memo.Add(typeid(MemoSecondType), 2), 2);
    EXPECT_EQ(memo.Add(typeid(MemoFirstType), 10), 1) << "a later answer for a known type is dropped";

    EXPECT_EQ(memo.Find(typeid(MemoFirstType)), &first);
    EXPECT_EQ(*memo.Find(typeid(MemoSecondType)), 2);
    EXPECT_EQ(memo.Find(typeid(MemoThirdType)), nullptr);
}

// Threads racing to add the same types must all end up with one answer per
// type, the one every later Find returns.
TEST(RuntimeTypeMemo, RacingAdditionsKeepOneAnswerPerType)
{
    const RuntimeTypeMemo<int> memo;
    const std::array<const std::type_info*, 3> types { &typeid(MemoFirstType), &typeid(MemoSecondType),
        &typeid(MemoThirdType) };
    constexpr int ThreadCount = 8;
    // Each thread writes its own row, and the rows are read after the joins, so no lock is needed.
    std::array<std::array<const int*, 3>, ThreadCount> seen {};
    // Holds early threads back until the last one has been created, so that their additions
    // overlap.
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([&, thread] {
            while (!go.load())
                std::this_thread::yield();
            for (std::size_t index = 0; index < types.size(); ++index)
                seen[thread][index] = &memo.Add(*types[index], thread);
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    for (std::size_t index = 0; index < types.size(); ++index) {
        // Which thread wins is open, so the test asks for the same address everywhere instead of a
        // particular value.
        const int* kept = memo.Find(*types[index]);
        ASSERT_NE(kept, nullptr);
        for (int thread = 0; thread < ThreadCount; ++thread)
            EXPECT_EQ(seen[thread][index], kept);
    }
}
