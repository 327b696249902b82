/*
 * Checks how a ResourceDictionary stores values by key and variant, resolves them through variants
 * and a parent, announces changes and merges with another dictionary. The fixture owns one
 * dictionary and records its change events, so a test can compare what a caller reads with what a
 * listener hears. Tests that need a different owner thread or several target tables build their
 * own dictionaries instead. Keys carry long, test-specific names. Several tests lean on exact
 * versions and capacities, so a change to the growth rule or to when the version advances shows up
 * here first.
 */
#include "tovalin/styling/ResourceDictionary.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::ResourceDictionaryTesting {
namespace {

using Tovalin::Testing::ExceptionMessageOf;

// A value type that is not double, for making one key clash on type.
struct Margin {
    double left = 0;
    friend bool operator==(const Margin&, const Margin&) = default;
};

const ThemeVariant Dark = ThemeVariant::Dark();
const ThemeVariant Light = ThemeVariant::Light();
const ThemeVariant DefaultVariant = ThemeVariant::Default();

// The second field says whether the answer is final. It is false just in NeedsVariant, the answer
// of a probe that met the key but found nothing except variant values. Comparing the status alone
// would confuse that with a plain NotFound.
constexpr ResourceLookupResult Found { ResourceLookupStatus::Found, true };
constexpr ResourceLookupResult NotFound { ResourceLookupStatus::NotFound, true };
constexpr ResourceLookupResult TypeMismatch { ResourceLookupStatus::TypeMismatch, true };
constexpr ResourceLookupResult NeedsVariant { ResourceLookupStatus::NotFound, false };

// Demands both the exception type and its exact text. An exception of another type passes through:
// GoogleTest reports it on the test's own thread, but inside a std::thread it would end the
// process.
template <typename Exception>
void ExpectThrowsWithMessage(const std::function<void()>& action, const char* message)
{
    try {
        action();
        // Reached when the action returns normally. The failure is non-fatal, so the calling test
        // goes on.
        ADD_FAILURE() << "expected: " << message;
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

class ResourceDictionaryTest : public ::testing::Test {
protected:
    // Asks for a double and checks the full result, then hands back the value. A wrong result is
    // reported without stopping the caller, which still gets a number to compare.
    double LookUp(ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant, ResourceLookupResult expected)
    {
        ValueBox value;
        EXPECT_EQ(dictionary.TryGetResource(key, &typeid(double), value, variant), expected) << "variant " << variant.GetId();
        // -1.0 stands for "nothing was written", so tests that use this helper must not store -1.0
        // as a real value.
        return value.IsEmpty() ? -1.0 : value.Unbox<double>();
    }

    ResourceDictionary dictionary;
    std::vector<ResourceChangedEventArgs> events;
    // Declared last because it needs the finished dictionary and its handler writes to events.
    // Members are destroyed in reverse order, so the subscription goes before the objects it uses.
    Subscription subscription = dictionary.ConnectChanged([this](const ResourceChangedEventArgs& args) { events.push_back(args); });
};

TEST_F(ResourceDictionaryTest, VariantOnlyEntryNeverFallsBackToTheParent)
{
    ResourceDictionary parent;
    const ResourceKey<double> key("ResourceDictionaryTests.Opacity");
    parent.Add(key, 0.25);
    dictionary.SetParent(&parent);
    dictionary.Add(key, 0.5, &Dark);

    // The dictionary knows the key but has only a Dark value for it. The search ends there, and
    // the parent's 0.25 stays hidden; -1.0 is the helper's mark for no value.
    EXPECT_EQ(LookUp(dictionary, key, Light, NotFound), -1.0);
    EXPECT_EQ(LookUp(dictionary, key, Dark, Found), 0.5);

    // 9.0 is a marker: if the probe cleared or overwrote its out value, the check below would see
    // it.
    ValueBox untouched = ValueBox::Box(9.0);
    EXPECT_EQ(dictionary.ProbeResource(key, &typeid(double), untouched), NeedsVariant);
    EXPECT_EQ(untouched.Unbox<double>(), 9.0) << "a probe that needs a variant leaves the out value alone";

    // The contrast to the first key: this one is absent from the child, so the search does move on
    // to the parent. The value there has no variant, so even a probe can give a final answer.
    const ResourceKey<double> onlyInParent("ResourceDictionaryTests.OnlyInParent");
    parent.Add(onlyInParent, 3.0);
    ValueBox value;
    EXPECT_EQ(dictionary.ProbeResource(onlyInParent, &typeid(double), value), Found);
    EXPECT_EQ(value.Unbox<double>(), 3.0);
}

TEST_F(ResourceDictionaryTest, ResolvesVariantsThroughBasesThenDefaultThenTheVariantlessValue)
{
    const ThemeVariant dim = ThemeVariantRegistry::Instance().Register("ResourceDictionaryTests.Dim", Dark);
    const ResourceKey<double> defaultOnly("ResourceDictionaryTests.DefaultOnly");
    // Stored under the Default variant by name, which is a different slot from an Add without a
    // variant.
    dictionary.Add(defaultOnly, 1.0, &DefaultVariant);
    const ResourceKey<double> layered("ResourceDictionaryTests.Layered");
    dictionary.Add(layered, 2.0, &Dark);
    dictionary.Add(layered, 3.0);

    // Each row asks for a key under one variant. For example, layered under dim has no dim value,
    // so its base Dark gives 2.0; under Light there is neither a Light nor a Default value, so the
    // variantless 3.0 is used.
    struct Case {
        ResourceKey<> key;
        ThemeVariant variant;
        double value;
    };
    const Case cases[] = {
        { defaultOnly, Light, 1.0 },
        { defaultOnly, Dark, 1.0 },
        { defaultOnly, ThemeVariant::HighContrast(), 1.0 },
        { defaultOnly, dim, 1.0 },
        { defaultOnly, DefaultVariant, 1.0 },
        { layered, Dark, 2.0 },
        { layered, dim, 2.0 }, // through the registered base
        { layered, Light, 3.0 },
        { layered, ThemeVariant(), 3.0 }, // no variant given
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUp(dictionary, c.key, c.variant, Found), c.value) << c.key.ToString() << " / " << c.variant.GetId();

    ValueBox value;
    // An id that was not registered is an error, even though the key has a variantless value that
    // could have served as a fallback.
    EXPECT_THROW(dictionary.TryGetResource(layered, &typeid(double), value, ThemeVariant(100000)), std::out_of_range);
}

TEST_F(ResourceDictionaryTest, KeepsOneValueTypePerKey)
{
    ResourceDictionary parent;
    // An untyped key, wrapped below as two differently typed keys with the same identity. That is
    // how one key can meet two value types.
    const ResourceKey<> key("ResourceDictionaryTests.Typed");
    parent.Add(ResourceKey<Margin>(key), Margin { 4 });
    dictionary.SetParent(&parent);
    // Accepted although the parent holds a Margin under this key: the one-type rule applies within
    // a single dictionary.
    dictionary.Add(ResourceKey<double>(key), 1.0);

    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.Add(ResourceKey<Margin>(key), Margin { 2 }); }, "A resource key cannot be reused with a different value type.");
    ValueBox value;
    // The parent does hold a Margin that would fit the request, but the child's double entry
    // settles the matter as a mismatch.
    EXPECT_EQ(dictionary.TryGetResource(key, &typeid(Margin), value, Light), TypeMismatch) << "the parent is not consulted";
    EXPECT_EQ(dictionary.ProbeResource(key, &typeid(Margin), value), TypeMismatch);
    // Neither failed call has written to the out value.
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(ResourceDictionaryTest, RefusedAddsChangeNothing)
{
    const ResourceKey<> key("ResourceDictionaryTests.Refused");
    // Taken before the refused calls, to show afterwards that none of them advanced the version.
    const std::uint64_t version = dictionary.GetVersion();
    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.Add(ResourceKey<>(), &typeid(double), ValueBox::Box(1.0)); }, "A resource requires a valid key and value type.");
    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.Add(key, nullptr, ValueBox::Box(1.0)); }, "A resource requires a valid key and value type.");
    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.Add(key, &typeid(double), ValueBox()); }, "Resource value does not match its ResourceKey<T> type.");
    // Box(1) holds an int. The types must be the same; no numeric conversion to double takes
    // place.
    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.Add(key, &typeid(double), ValueBox::Box(1)); }, "Resource value does not match its ResourceKey<T> type.");
    ValueBox value;
    ExpectThrowsWithMessage<std::invalid_argument>(
        [&] { dictionary.ProbeResource(key, nullptr, value); }, "A resource requires a valid key and value type.");

    // Sealing comes last, because the Add after it is valid in all other respects and the seal is
    // then the one reason to refuse it.
    dictionary.Seal();
    ExpectThrowsWithMessage<std::logic_error>(
        [&] { dictionary.Add(ResourceKey<double>(key), 1.0); }, "A sealed ResourceDictionary is immutable.");
    // Covers Seal as well: sealing neither advances the version nor raises an event.
    EXPECT_EQ(dictionary.GetVersion(), version);
    EXPECT_EQ(dictionary.GetSize(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(ResourceDictionaryTest, ReportsAdditionsAndReplacements)
{
    const ResourceKey<double> key("ResourceDictionaryTests.Events");
    dictionary.Add(key, 1.0);
    dictionary.Add(key, 2.0);
    dictionary.Add(key, 3.0, &Dark);
    dictionary.Add(key, 4.0, &Dark);
    // Added or Replaced is decided per slot, not per key. This key already exists with a Light
    // value when its first variantless value arrives, yet that still counts as an addition.
    const ResourceKey<double> variantFirst("ResourceDictionaryTests.VariantFirst");
    dictionary.Add(variantFirst, 5.0, &Light);
    dictionary.Add(variantFirst, 6.0); // first default value: an addition

    struct Expected {
        ResourceChangeKind kind;
        ResourceKey<> key;
        ThemeVariant variant;
        bool hasVariant;
    };
    // A variantless change reports the Default variant with hasVariant false. A listener needs the
    // flag to tell it from a value stored under Default explicitly.
    const Expected expected[] = {
        { ResourceChangeKind::Added, key, DefaultVariant, false },
        { ResourceChangeKind::Replaced, key, DefaultVariant, false },
        { ResourceChangeKind::Added, key, Dark, true },
        { ResourceChangeKind::Replaced, key, Dark, true },
        { ResourceChangeKind::Added, variantFirst, Light, true },
        { ResourceChangeKind::Added, variantFirst, DefaultVariant, false },
    };
    // Fatal on purpose, since the loop below indexes expected by the number of events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].key, expected[i].key) << i;
        EXPECT_EQ(events[i].variant, expected[i].variant) << i;
        EXPECT_EQ(events[i].hasVariant, expected[i].hasVariant) << i;
        // A new dictionary starts at version 0 and an Add raises it by one, so event 0 carries
        // version 1 and event 5 carries version 6.
        EXPECT_EQ(events[i].version, i + 1);
    }
    EXPECT_EQ(LookUp(dictionary, key, Dark, Found), 4.0);
    EXPECT_EQ(LookUp(dictionary, key, Light, Found), 2.0);
}

TEST_F(ResourceDictionaryTest, BatchesAnnounceOneResetAtTheOutermostEnd)
{
    // Leaves the version at 1 rather than 0, so the check on the batch's version cannot pass by
    // starting from nothing.
    dictionary.Add(ResourceKey<double>("ResourceDictionaryTests.Before"), 0.0);
    events.clear();
    const std::uint64_t before = dictionary.GetVersion();

    dictionary.BeginUpdate();
    dictionary.BeginUpdate();
    dictionary.Add(ResourceKey<double>("ResourceDictionaryTests.BatchA"), 1.0);
    // Brings the nesting from two to one. The batch is still open, so the next Add must stay
    // silent too.
    dictionary.EndUpdate();
    dictionary.Add(ResourceKey<double>("ResourceDictionaryTests.BatchB"), 2.0);
    EXPECT_TRUE(events.empty());
    dictionary.EndUpdate();

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ResourceChangeKind::Reset);
    // A Reset names no key; the invalid key tells listeners to look everything up again.
    EXPECT_FALSE(events[0].key.IsValid());
    EXPECT_EQ(events[0].variant, DefaultVariant);
    EXPECT_FALSE(events[0].hasVariant);
    // The version counts the two additions, not the batch calls or the Reset: 1 before, 2 after
    // BatchA, 3 after BatchB, and the single event reports 3.
    EXPECT_EQ(events[0].version, before + 2);
    EXPECT_TRUE(events[0].ConcernsEveryKey());

    dictionary.BeginUpdate();
    dictionary.EndUpdate();
    EXPECT_EQ(events.size(), 1u) << "a batch without changes is silent";
}

TEST_F(ResourceDictionaryTest, EndUpdateWithoutBeginUpdateThrowsAndKeepsDepthZero)
{
    ExpectThrowsWithMessage<std::logic_error>([&] { dictionary.EndUpdate(); }, "ResourceDictionary::EndUpdate called without BeginUpdate.");
    // If the refused call had changed the nesting depth, this Add would be taken for part of a
    // batch and its event held back.
    dictionary.Add(ResourceKey<double>("ResourceDictionaryTests.AfterBadEnd"), 1.0);
    EXPECT_EQ(events.size(), 1u) << "still outside any batch";
}

TEST_F(ResourceDictionaryTest, GrowsItsTableAtThreeQuartersLoad)
{
    // No table is allocated until the first entry arrives.
    EXPECT_EQ(dictionary.GetCapacity(), 0u);
    std::vector<ResourceKey<double>> keys;
    for (int i = 0; i < 100; ++i)
        keys.emplace_back("ResourceDictionaryTests.Grow." + std::to_string(i));
    // Three entries fill a table of 4 to exactly three quarters, which is still allowed. The
    // fourth would exceed it, so the table doubles to 8.
    for (int i = 0; i < 3; ++i)
        dictionary.Add(keys[i], static_cast<double>(i));
    EXPECT_EQ(dictionary.GetCapacity(), 4u);
    dictionary.Add(keys[3], 3.0);
    EXPECT_EQ(dictionary.GetCapacity(), 8u);
    for (std::size_t i = 4; i < keys.size(); ++i)
        dictionary.Add(keys[i], static_cast<double>(i));
    EXPECT_EQ(dictionary.GetSize(), 100u);
    // A table of 128 takes 96 entries, so the 97th moves everything to 256, which has room for
    // 192.
    EXPECT_EQ(dictionary.GetCapacity(), 256u);

    // A local type gives a key made from a type, which shares the table with the named keys.
    struct Bogus {};
    dictionary.Add(ResourceKey<double>::ForType(typeid(Bogus)), -5.0);
    // Reads back all the keys, since an entry lost or misplaced while the table grew would show up
    // as a missing or wrong value.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(LookUp(dictionary, keys[i], Light, Found), static_cast<double>(i));
    EXPECT_EQ(LookUp(dictionary, ResourceKey<>::ForType(typeid(Bogus)), Light, Found), -5.0);
    EXPECT_EQ(LookUp(dictionary, ResourceKey<>("ResourceDictionaryTests.Grow.missing"), Light, NotFound), -1.0);
}

TEST(ResourceDictionary, RefusesEveryOperationFromAnotherThread)
{
    ResourceDictionary dictionary;
    const ResourceKey<double> key("ResourceDictionaryTests.Thread");
    // The dictionary belongs to the thread that constructs it. The thread check has to come before
    // other checks: EndUpdate without BeginUpdate would otherwise give its own logic_error, and
    // the empty dictionary would let the visits pass without a word.
    const std::vector<std::function<void()>> operations = {
        [&] { dictionary.Add(key, 1.0); },
        [&] { ValueBox value; dictionary.TryGetResource(key, &typeid(double), value, ThemeVariant::Light()); },
        [&] { ValueBox value; dictionary.ProbeResource(key, &typeid(double), value); },
        [&] { dictionary.ForEachValue([](const ValueBox&) {}); },
        [&] { dictionary.ForEachKey([](const ResourceKey<>&) {}); },
        [&] { (void)dictionary.Contains(key); },
        [&] { dictionary.CheckMergeConflicts(dictionary); },
        [&] { dictionary.BeginUpdate(); },
        [&] { dictionary.EndUpdate(); },
        [&] { dictionary.Seal(); },
        [&] { dictionary.SetParent(nullptr); },
        [&] { (void)dictionary.ConnectChanged([](const ResourceChangedEventArgs&) {}); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        // Joined at once, so the calls run one after another and the captured index stays valid
        // and unchanged while the thread uses it.
        std::thread([&] {
            ExpectThrowsWithMessage<std::runtime_error>(operations[i], "Tovalin UI object was accessed from a non-owner thread.");
        }).join();
    }
    // Read on the owner thread after the refused calls: neither the Add nor the Seal took effect.
    EXPECT_EQ(dictionary.GetSize(), 0u);
    EXPECT_FALSE(dictionary.IsSealed());
}

TEST_F(ResourceDictionaryTest, VisitsEachDefaultValueBeforeItsVariantValues)
{
    const ResourceKey<double> key("ResourceDictionaryTests.Visit");
    // The Dark value goes in before the variantless one, so the expected order below cannot be
    // mere insertion order.
    dictionary.Add(key, 2.0, &Dark);
    dictionary.Add(key, 1.0);
    dictionary.Add(key, 3.0, &Light);
    std::vector<double> seen;
    dictionary.ForEachValue([&seen](const ValueBox& value) { seen.push_back(value.Unbox<double>()); });
    EXPECT_EQ(seen, (std::vector<double> { 1.0, 2.0, 3.0 }));
    dictionary.ForEachValue({}); // an empty function does nothing
}

TEST_F(ResourceDictionaryTest, MergesOnlyAbsentKeysAfterAConflictCheckThatReservesRoom)
{
    const ResourceKey<double> shared("ResourceDictionaryTests.Merge.Shared");
    dictionary.Add(shared, 1.0);
    ResourceDictionary other;
    other.Add(shared, 2.0);
    // With the shared key this makes seven entries. Entry 0 gets a Dark value and no variantless
    // one, to show later that variants survive the move.
    for (int i = 0; i < 6; ++i)
        other.Add(ResourceKey<double>("ResourceDictionaryTests.Merge." + std::to_string(i)), static_cast<double>(i), i == 0 ? &Dark : nullptr);

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { dictionary.CheckMergeConflicts(other); }),
        "A deferred theme group produced a resource key that is already present: ResourceDictionaryTests.Merge.Shared");
    EXPECT_EQ(dictionary.GetCapacity(), 4u) << "a refused merge reserves nothing";

    // A second target whose incoming set lacks the shared key, so the check passes and reserves
    // room for 1 + 6 = 7 entries. A table of 8 holds 6, a table of 16 holds 12.
    ResourceDictionary fresh;
    fresh.Add(shared, 1.0);
    ResourceDictionary produced;
    for (int i = 0; i < 6; ++i)
        produced.Add(ResourceKey<double>("ResourceDictionaryTests.Merge." + std::to_string(i)), static_cast<double>(i), i == 0 ? &Dark : nullptr);
    fresh.CheckMergeConflicts(produced);
    EXPECT_EQ(fresh.GetCapacity(), 16u) << "the smallest power of two whose three quarters hold 7 entries, at least 8";

    std::vector<ResourceChangedEventArgs> freshEvents;
    Subscription freshSubscription = fresh.ConnectChanged([&](const ResourceChangedEventArgs& args) { freshEvents.push_back(args); });
    const std::uint64_t version = fresh.GetVersion();
    // Merges other rather than the checked set. It has the same six keys plus the shared one,
    // which is skipped, so the size becomes 7 and the reserved table is enough.
    fresh.MergeMissing(other); // keeps its own value of the shared key
    EXPECT_EQ(fresh.GetSize(), 7u);
    EXPECT_EQ(fresh.GetCapacity(), 16u);
    // This includes the shared entry that was not taken over: the source ends up empty either way.
    EXPECT_EQ(other.GetSize(), 0u) << "the entries moved out";
    // Merging is silent: listeners get no event and the version stays put, so neither can be used
    // to notice merged entries.
    EXPECT_TRUE(freshEvents.empty());
    EXPECT_EQ(fresh.GetVersion(), version);
    EXPECT_EQ(LookUp(fresh, shared, Light, Found), 1.0);
    EXPECT_EQ(LookUp(fresh, ResourceKey<>("ResourceDictionaryTests.Merge.5"), Light, Found), 5.0);
    // Entry 0 still answers to Dark alone after the move; the Light lookup below finds nothing.
    EXPECT_EQ(LookUp(fresh, ResourceKey<>("ResourceDictionaryTests.Merge.0"), Dark, Found), 0.0);
    EXPECT_EQ(LookUp(fresh, ResourceKey<>("ResourceDictionaryTests.Merge.0"), Light, NotFound), -1.0);
}

TEST(ResourceDictionary, MergesFromAnyThreadWithoutAnOwnerCheck)
{
    ResourceDictionary target;
    ResourceDictionary source;
    source.Add(ResourceKey<double>("ResourceDictionaryTests.Merged"), 1.0);
    // Unlike the operations refused above, this runs on a thread that owns neither dictionary. The
    // join finishes the merge before the test thread reads the target.
    std::thread([&] { target.MergeMissing(source); }).join();
    EXPECT_TRUE(target.Contains(ResourceKey<>("ResourceDictionaryTests.Merged")));
}

TEST(ResourceDictionary, ReservationRoundsUpToAPowerOfTwo)
{
    struct Case {
        int existing;
        int incoming;
        std::size_t capacity;
    };
    // The sum of both counts must fit three quarters of the table. 2 + 4 = 6 just fits a table of
    // 8, while 5 + 8 = 13 is one more than the 12 a table of 16 takes, so it needs 32.
    const Case cases[] = {
        { 0, 3, 4 }, // three entries fit the first table
        { 0, 4, 8 },
        { 2, 4, 8 },
        { 3, 4, 16 }, // 7 entries: 8 holds only 6
        { 5, 8, 32 },
    };
    for (const Case& c : cases) {
        // New dictionaries for each row, because a merge empties its source and a table keeps its
        // earlier size.
        ResourceDictionary target;
        ResourceDictionary incoming;
        for (int i = 0; i < c.existing; ++i)
            target.Add(ResourceKey<double>("ResourceDictionaryTests.Reserve.Own." + std::to_string(i)), 0.0);
        for (int i = 0; i < c.incoming; ++i)
            incoming.Add(ResourceKey<double>("ResourceDictionaryTests.Reserve.In." + std::to_string(i)), 0.0);
        // The two key prefixes keep the sets apart; a common key would make this call throw
        // instead of reserving.
        target.CheckMergeConflicts(incoming);
        EXPECT_EQ(target.GetCapacity(), c.capacity) << c.existing << " + " << c.incoming;
        target.MergeMissing(incoming);
        EXPECT_EQ(target.GetCapacity(), c.capacity) << "merging after the reservation never grows the table";
        EXPECT_EQ(target.GetSize(), static_cast<std::size_t>(c.existing + c.incoming));
    }
}

} // namespace
} // namespace Tovalin::ResourceDictionaryTesting
