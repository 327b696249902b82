/*
 * Checks StringInterner, which gives each distinct string a small number and keeps one copy of its
 * text. A hash table finds the number for a text, while the text itself sits null-terminated in
 * arena blocks. Numbers run from 1 in order of first use, and 0 means that a string was not found.
 * The methods ending in Locked are used here on interners local to one test and one thread; the
 * last test calls the static functions on the shared table from several threads.
 */
#include "tovalin/runtime/StringInterner.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Tovalin;

TEST(StringInterner, AssignsDenseIdsAndReturnsTheSameIdForEqualBytes)
{
    StringInterner interner;
    EXPECT_EQ(interner.InternLocked("Width"), 1u);
    EXPECT_EQ(interner.InternLocked("Width"), 1u);
    EXPECT_EQ(interner.InternLocked("Height"), 2u);
    EXPECT_EQ(interner.InternLocked("width"), 3u) << "comparison is byte-exact, not case-folded";
    EXPECT_EQ(interner.GetStringLocked(2), "Height");
    EXPECT_EQ(interner.GetEntryCount(), 3u);
}

TEST(StringInterner, InternsTheEmptyStringAsAnOrdinaryValue)
{
    StringInterner interner;
    interner.InternLocked("a");
    const StringInternerId id = interner.InternLocked("");
    // The empty string gets a real id, which keeps it apart from the 0 that reports an absent
    // string.
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(interner.InternLocked(""), id);
    const std::string_view text = interner.GetStringLocked(id);
    EXPECT_TRUE(text.empty());
    // Even an empty text points at stored memory with a terminator, so its data can be passed on
    // as a C string.
    EXPECT_EQ(text.data()[0], '\0');
}

TEST(StringInterner, KeepsEveryIdWhenTheTableGrows)
{
    StringInterner interner;
    std::vector<std::string> names;
    // Eleven entries are the most that 16 slots take; the twelfth doubles the table to 32.
    for (int i = 0; i < 11; ++i) {
        names.push_back("name" + std::to_string(i));
        interner.InternLocked(names.back());
    }
    EXPECT_EQ(interner.GetSlotCount(), 16u);

    names.push_back("name11");
    EXPECT_EQ(interner.InternLocked(names.back()), 12u);
    EXPECT_EQ(interner.GetSlotCount(), 32u);

    for (std::size_t i = 0; i < names.size(); ++i) {
        // Ids follow insertion order from 1, so names[i] has id i + 1. Growing moves entries to
        // other slots, and both directions of lookup must still agree afterwards.
        const auto id = static_cast<StringInternerId>(i + 1);
        EXPECT_EQ(interner.GetStringLocked(id), names[i]);
        EXPECT_EQ(interner.TryFindLocked(names[i]), id);
    }

    // Adds name12 to name22, eleven strings on top of twelve, which makes 23.
    for (int i = 12; i < 23; ++i)
        interner.InternLocked("name" + std::to_string(i));
    EXPECT_EQ(interner.GetSlotCount(), 64u) << "the 23rd string passes the 22-entry limit of 32 slots";
}

TEST(StringInterner, GivesALongStringABlockOfItsOwnAndStartsANewBlockAfterIt)
{
    StringInterner interner;
    interner.InternLocked("short");
    const std::string longText(5000, 'x');
    const StringInternerId longId = interner.InternLocked(longText);
    const StringInternerId nextId = interner.InternLocked("next");

    const auto& blocks = interner.GetArenaBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].capacity, 4096u);
    // Five characters and the terminator make 6 bytes.
    EXPECT_EQ(blocks[0].used, 6u);
    // The long text needs 5000 + 1 bytes, more than a normal block of 4096, so its block is made
    // to measure and is full at once.
    EXPECT_EQ(blocks[1].capacity, 5001u);
    EXPECT_EQ(blocks[1].used, 5001u);
    // The first block still has 4090 bytes free, but only the last block is tried for room, so
    // "next" opens a third one.
    EXPECT_EQ(blocks[2].capacity, 4096u);
    EXPECT_EQ(blocks[2].used, 5u);
    EXPECT_EQ(interner.GetStringLocked(longId), longText);
    EXPECT_EQ(interner.GetStringLocked(longId).data()[5000], '\0');
    EXPECT_EQ(interner.GetStringLocked(nextId), "next");
}

TEST(StringInterner, PacksShortStringsIntoTheLastBlock)
{
    StringInterner interner;
    const StringInternerId a = interner.InternLocked("abc");
    const StringInternerId b = interner.InternLocked("de");
    ASSERT_EQ(interner.GetArenaBlocks().size(), 1u);
    // "abc" and "de" take 4 and 3 bytes with their terminators, so the second text starts 4 bytes
    // after the first.
    EXPECT_EQ(interner.GetArenaBlocks()[0].used, 7u);
    EXPECT_EQ(interner.GetStringLocked(b).data(), interner.GetStringLocked(a).data() + 4);
}

TEST(StringInterner, RejectsIdsItNeverIssued)
{
    StringInterner interner;
    interner.InternLocked("one");
    // With one string stored the valid id is 1, so 0 and 2 are the nearest ids on either side of
    // it.
    for (StringInternerId id : { 0u, 2u }) {
        try {
            interner.GetStringLocked(id);
            ADD_FAILURE() << "id " << id << " was accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "StringInternerId does not belong to this StringInterner.");
        }
    }
}

TEST(StringInterner, TryFindNeverAdds)
{
    StringInterner interner;
    EXPECT_EQ(interner.TryFindLocked("absent"), 0u) << "empty table";
    interner.InternLocked("present");
    EXPECT_EQ(interner.TryFindLocked("absent"), 0u);
    EXPECT_EQ(interner.TryFindLocked(""), 0u);
    EXPECT_EQ(interner.GetEntryCount(), 1u);
    // The failed lookups used up no id, so the next new string still gets 2.
    EXPECT_EQ(interner.InternLocked("absent"), 2u);
}

TEST(StringInterner, ProcessWideInterningAgreesAcrossThreads)
{
    // The shared table lives as long as the process, so the prefix keeps these names apart from
    // strings interned elsewhere.
    const std::string prefix = "StringInternerTests.Concurrent.";
    constexpr int ThreadCount = 4;
    constexpr int NameCount = 200;
    // Sized in full beforehand: each thread writes only its own row and nothing reallocates, so
    // the results need no lock.
    std::vector<std::vector<StringInternerId>> ids(ThreadCount, std::vector<StringInternerId>(NameCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        // The thread number is captured by value because the loop changes it while earlier threads
        // are running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < NameCount; ++i)
                ids[t][i] = StringInterner::Intern(prefix + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<StringInternerId> distinct;
    for (int i = 0; i < NameCount; ++i) {
        for (int t = 1; t < ThreadCount; ++t)
            ASSERT_EQ(ids[t][i], ids[0][i]);
        distinct.insert(ids[0][i]);
        EXPECT_EQ(StringInterner::GetString(ids[0][i]), prefix + std::to_string(i));
        EXPECT_EQ(StringInterner::TryFind(prefix + std::to_string(i)), ids[0][i]);
    }
    // Equal ids across threads are not enough, as one id for all the names would pass too; the 200
    // names must have 200 different ids.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(NameCount));
    EXPECT_EQ(StringInterner::TryFind(prefix + "never"), 0u);
    EXPECT_THROW(StringInterner::GetString(0), std::out_of_range);
}
