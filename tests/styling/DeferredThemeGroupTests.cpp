#include "tovalin/styling/DeferredThemeGroup.h"
#include "tovalin/styling/ThemePackage.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Tovalin;
using Tovalin::Testing::ExceptionMessageOf;

// Appends rather than adds to a literal: g++ 12 warns falsely on literal + string.
std::string Joined(std::string_view first, const std::string& second)
{
    std::string text(first);
    text += second;
    return text;
}

std::string Prefix(const std::string& name)
{
    return Joined("DeferredThemeGroupTests.", name);
}

ResourceKey<> Named(const std::string& name)
{
    return ResourceKey<>(Prefix(name));
}

double Lookup(ThemePackage& package, const ResourceKey<>& key)
{
    ValueBox value;
    if (package.GetResources().TryGetResource(key, &typeid(double), value, ThemeVariant::Light()).status
        != ResourceLookupStatus::Found)
        return -1;
    return value.Unbox<double>();
}

TEST(DeferredKeyIndex, GrowsAtThreeQuartersFull)
{
    DeferredKeyIndex index;
    const std::uint64_t expectedSlots[] = { 4, 4, 4, 8, 8, 8, 16 };
    for (std::uint64_t i = 0; i < 7; ++i) {
        index.Insert(Named(Joined("k", std::to_string(i))), i);
        EXPECT_EQ(index.SlotCount(), expectedSlots[i]) << "after insertion " << i + 1;
        EXPECT_EQ(index.EntryCount(), i + 1);
    }
    for (std::uint64_t i = 0; i < 7; ++i)
        EXPECT_EQ(index.Find(Named(Joined("k", std::to_string(i)))), i);
    EXPECT_EQ(index.Find(Named("absent")), std::nullopt);
    EXPECT_EQ(index.DeletedCount(), 0u);
}

TEST(ResourceKeyHash, SeedsByKindBeforeMixing)
{
    const Detail::ResourceKeyFields nullType { nullptr, 0, ResourceKeyKind::Type };
    const Detail::ResourceKeyFields intType { &typeid(int), 0, ResourceKeyKind::Type };
    EXPECT_EQ(Detail::HashResourceKey(nullType), 0x74797065u);
    EXPECT_EQ(ResourceKeyHash(ResourceKey<>()), Detail::MixResourceKeyHash(0));
    const ResourceKey<> named = Named("hash");
    EXPECT_EQ(ResourceKeyHash(named), Detail::MixResourceKeyHash(std::uint64_t { named.GetName() } ^ 0x6e616d65));
    EXPECT_EQ(ResourceKeyHash(ResourceKey<>::ForType(typeid(int))),
        Detail::MixResourceKeyHash(static_cast<std::uint64_t>(typeid(int).hash_code()) ^ 0x74797065));

    EXPECT_TRUE(Detail::ResourceKeysEqual(nullType, nullType));
    EXPECT_FALSE(Detail::ResourceKeysEqual(nullType, intType));
    EXPECT_FALSE(Detail::ResourceKeysEqual(Detail::ResourceKeyFields {}, nullType));
    EXPECT_FALSE(Detail::ResourceKeysEqual(Named("a").GetFields(), Detail::ResourceKeyFields { nullptr, Named("a").GetName(), ResourceKeyKind::Type }));
    EXPECT_TRUE(Named("a") == Named("a"));
}

TEST(DeferredThemeGroup, ListsGrowByDoublingAndMovesHandOverTheirBlocks)
{
    DeferredThemeGroup group;
    for (int i = 0; i < 5; ++i)
        group.exactKeys.push_back(Named(Joined("key", std::to_string(i))));
    EXPECT_EQ(group.exactKeys.capacity(), 8u);
    for (int i = 0; i < 3; ++i)
        group.prefixes.emplace_back(Joined("prefix", std::to_string(i)));
    EXPECT_EQ(group.prefixes.capacity(), 4u);
    group.factory = [](ThemePackage&) {};
    group.state = DeferredThemeGroup::Materializing;

    const ResourceKey<>* keyBlock = group.exactKeys.data();
    DeferredThemeGroup moved(std::move(group));
    EXPECT_EQ(moved.exactKeys.data(), keyBlock);
    EXPECT_EQ(moved.exactKeys.size(), 5u);
    EXPECT_EQ(moved.prefixes[2], "prefix2");
    EXPECT_TRUE(static_cast<bool>(moved.factory));
    EXPECT_EQ(moved.state, DeferredThemeGroup::Materializing);
    EXPECT_EQ(group.exactKeys.size(), 0u);
    EXPECT_EQ(group.exactKeys.capacity(), 4u);
    EXPECT_EQ(group.prefixes.capacity(), 2u);
    EXPECT_FALSE(static_cast<bool>(group.factory));
}

TEST(ThemePackage, StartsWithoutDeferredGroups)
{
    ThemePackage package;
    EXPECT_EQ(package.GetThemeVariant(), ThemeVariant::Light());
    EXPECT_EQ(package.GetDeferredGroups(), nullptr);
    EXPECT_EQ(package.GetMaterializingDepth(), 0);
    EXPECT_FALSE(package.IsPublished());
    EXPECT_EQ(package.GetResources().GetOwningPackage(), &package);
}

TEST(ThemePackage, MaterializesADeferredGroupOnFirstLookupAndKeepsTheDepthBalanced)
{
    ThemePackage package;
    int runs = 0;
    package.AddDeferredGroup({ Named("Size") }, {}, [&runs](ThemePackage& target) {
        ++runs;
        target.GetResources().Add(ResourceKey<double>(Named("Size")), 12.0);
    });
    package.Publish();
    EXPECT_EQ(package.GetDeferredGroups()->pendingCount, 1u);

    EXPECT_EQ(Lookup(package, Named("Size")), 12.0);
    EXPECT_EQ(Lookup(package, Named("Size")), 12.0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(package.GetMaterializingDepth(), 0) << "a successful materialization lowers the depth exactly once";
    EXPECT_FALSE(package.IsMaterializing());
    EXPECT_EQ(package.GetDeferredGroups()->pendingCount, 0u);
    EXPECT_EQ(package.GetDeferredGroups()->groups[0].state, DeferredThemeGroup::Materialized);
    EXPECT_FALSE(package.MaterializeDeferredGroup(Named("Size")));
}

TEST(ThemePackage, AFailedFactoryLeavesTheGroupPendingForTheNextRequest)
{
    ThemePackage package;
    int runs = 0;
    int depthInFactory = 0;
    package.AddDeferredGroup({ Named("Flaky") }, {}, [&](ThemePackage& target) {
        depthInFactory = package.GetMaterializingDepth();
        if (++runs == 1)
            throw std::runtime_error("first run fails");
        target.GetResources().Add(ResourceKey<double>(Named("Flaky")), 3.0);
    });
    EXPECT_THROW(Lookup(package, Named("Flaky")), std::runtime_error);
    EXPECT_EQ(depthInFactory, 1);
    EXPECT_EQ(package.GetMaterializingDepth(), 0);
    EXPECT_EQ(package.GetDeferredGroups()->groups[0].state, DeferredThemeGroup::Pending);
    EXPECT_EQ(Lookup(package, Named("Flaky")), 3.0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(package.GetMaterializingDepth(), 0);
}

TEST(ThemePackage, PrefixesPickTheLongestAndKeepSearching)
{
    ThemePackage package;
    std::vector<std::string> ran;
    package.AddDeferredGroup({}, { Prefix("Brush.") }, [&](ThemePackage& target) {
        ran.push_back("short");
        target.GetResources().Add(ResourceKey<double>(Named("Brush.Accent")), 1.0);
    });
    package.AddDeferredGroup({}, { Prefix("Brush.Acc"), Prefix("Other.") }, [&](ThemePackage&) { ran.push_back("long"); });
    EXPECT_EQ(Lookup(package, Named("Brush.Accent")), 1.0);
    EXPECT_EQ(ran, (std::vector<std::string> { "long", "short" }));
    EXPECT_EQ(Lookup(package, Named("Unrelated")), -1);
}

TEST(ThemePackage, RefusesABadDeferredGroup)
{
    ThemePackage package;
    auto noop = [](ThemePackage&) {};
    package.AddDeferredGroup({ Named("Taken") }, { Prefix("Taken.") }, noop);
    package.GetResources().Add(ResourceKey<double>(Named("Present")), 1.0);
    struct Case {
        std::vector<ResourceKey<>> keys;
        std::vector<std::string> prefixes;
        bool factory;
        std::string message;
    };
    const Case cases[] = {
        { { Named("a") }, {}, false, "A deferred theme group requires a factory." },
        { {}, {}, true, "A deferred theme group requires at least one resource trigger." },
        { { ResourceKey<>() }, {}, true, "A deferred theme group cannot contain an invalid resource key." },
        { { Named("a"), Named("a") }, {}, true, "A deferred theme group contains a duplicate exact resource key." },
        { { Named("Present") }, {}, true,
            "A deferred theme resource key is already materialized: DeferredThemeGroupTests.Present" },
        { { Named("Taken") }, {}, true,
            "A deferred theme resource key is registered by more than one group: DeferredThemeGroupTests.Taken" },
        { {}, { "" }, true, "A deferred theme resource prefix cannot be empty." },
        { {}, { "p", "p" }, true, "A deferred theme group contains a duplicate resource prefix." },
        { {}, { Prefix("Taken.") }, true,
            "A deferred theme resource prefix is registered by more than one group: DeferredThemeGroupTests.Taken." },
    };
    for (const Case& c : cases) {
        DeferredThemeGroup::Factory factory;
        if (c.factory)
            factory = noop;
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { package.AddDeferredGroup(c.keys, c.prefixes, factory); }),
            c.message);
    }
    EXPECT_EQ(package.GetDeferredGroups()->groups.size(), 1u);
    package.Publish();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.AddDeferredGroup({ Named("b") }, {}, noop); }),
        "A published ThemePackage cannot add a deferred group.");
}

TEST(ThemePackage, RefusesWhatAFactoryMustNotProduce)
{
    struct Case {
        DeferredThemeGroup::Factory factory;
        std::string message;
    };
    const Case cases[] = {
        { [](ThemePackage&) {}, "A deferred theme group did not produce its declared exact resource key: DeferredThemeGroupTests.Made" },
        { [](ThemePackage& target) {
             target.GetResources().Add(ResourceKey<double>(Named("Made")), 1.0);
             target.GetResources().Add(ResourceKey<double>(Named("Extra")), 1.0);
         },
            "A deferred theme group produced an undeclared resource key: DeferredThemeGroupTests.Extra" },
        { [](ThemePackage& target) { target.AddDeferredGroup({ Named("Nested") }, {}, [](ThemePackage&) {}); },
            "A deferred theme group cannot register nested deferred groups." },
        { [](ThemePackage& target) { target.GetDataTemplates().Add(nullptr); },
            "A deferred theme group cannot publish data templates." },
        { [](ThemePackage& target) { target.SetThemeVariant(ThemeVariant::Dark()); },
            "A deferred theme group cannot change the package theme variant." },
        { [](ThemePackage& target) {
             ValueBox value;
             target.GetResources().TryGetResource(Named("Made"), &typeid(double), value, ThemeVariant::Light());
         },
            "A deferred theme resource group recursively requested itself: DeferredThemeGroupTests.Made" },
    };
    for (const Case& c : cases) {
        ThemePackage package;
        package.AddDeferredGroup({ Named("Made") }, {}, c.factory);
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.MaterializeDeferredGroup(Named("Made")); }), c.message);
        EXPECT_EQ(package.GetMaterializingDepth(), 0);
        EXPECT_EQ(package.GetDeferredGroups()->groups[0].state, DeferredThemeGroup::Pending);
        EXPECT_FALSE(package.GetResources().ContainsOwnEntry(Named("Made")));
    }
}

} // namespace
