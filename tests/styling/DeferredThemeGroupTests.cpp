/*
 * Exercises deferred theme groups: a factory is registered with a ThemePackage under exact
 * resource keys, name prefixes or both, stays pending until a lookup misses, then runs and has its
 * resources and style rules merged into the package. The tests declare groups through a small
 * helper, trigger them by a lookup or by MaterializeDeferred, and read the result back from the
 * group state, the stored resources and the rule list. They cover which names trigger a group,
 * which declarations are refused, what is undone when a factory fails, lookups from one factory
 * into another group, and the order given to late rules.
 */
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/DeferredThemeGroup.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemePackage.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::DeferredThemeGroupTesting {
namespace {

using Tovalin::Testing::ExceptionMessageOf;

// Only its typeid is used, to make a resource key that stands for a type and has no name.
struct SplitView {};

// Turns "Size" into "DeferredThemeGroupTests.Size". The expected messages below spell out this
// longer form, so a change of the prefix has to be made there too.
std::string Qualified(std::string_view name)
{
    std::string text("DeferredThemeGroupTests.");
    text += name;
    return text;
}

// The key is typed to double, which lets Add take a plain number. The key lists hold the same keys
// as untyped ResourceKey<>.
ResourceKey<double> Named(std::string_view name)
{
    return ResourceKey<double>(Qualified(name));
}

// A declared group: owns the key and prefix storage the spans point into.
struct GroupDeclaration {
    // The factory has to add each of these keys, otherwise the merge is refused.
    std::vector<ResourceKey<>> keys;
    // A prefix triggers the group and permits names that begin with it, but nothing has to be
    // produced for it.
    std::vector<std::string> prefixTexts;

    // The views made here end with the call, and many tests call this on a temporary declaration
    // that is gone before the factory runs. The package therefore has to take its own copies of
    // keys and prefixes while AddDeferredGroup runs.
    void AddTo(ThemePackage& package, DeferredThemeGroup::Factory factory) const
    {
        std::vector<std::string_view> prefixes(prefixTexts.begin(), prefixTexts.end());
        package.AddDeferredGroup(keys, prefixes, std::move(factory));
    }
};

// Asks for the Light variant and returns -1 for any status but Found, so a test must not store -1
// as a real value. The lookup is also the trigger: a miss on a deferred key runs its group before
// the answer is given.
double LookUpDouble(ThemePackage& package, const ResourceKey<>& key)
{
    ValueBox value;
    if (package.GetResources().TryGetResource(key, &typeid(double), value, ThemeVariant::Light()).status
        != ResourceLookupStatus::Found)
        return -1;
    return value.Unbox<double>();
}

// Groups are numbered by the order of their declaration, so 0 is the one added first.
DeferredGroupState StateOf(const ThemePackage& package, std::size_t group)
{
    return (*package.GetDeferredGroups())[group].state;
}

// Follows one group from pending to materialized. The first lookup misses, runs the factory and
// returns the 12.0 it added; the second finds the stored value, so runs stays at 1.
TEST(DeferredThemeGroup, MaterializesOnTheFirstMissAndOnlyOnce)
{
    ThemePackage package;
    int runs = 0;
    GroupDeclaration { { Named("Size") }, {} }.AddTo(package, [&runs](ThemePackage& target) {
        ++runs;
        target.GetResources().Add(Named("Size"), 12.0);
    });
    // Asking whether a key is deferred does not run the group: the pending count is still 1
    // afterwards.
    EXPECT_TRUE(package.IsDeferredKey(Named("Size")));
    package.Publish();
    EXPECT_EQ(package.GetDeferredGroups()->GetPendingCount(), 1u);

    EXPECT_EQ(LookUpDouble(package, Named("Size")), 12.0) << "a published package still materializes";
    EXPECT_EQ(LookUpDouble(package, Named("Size")), 12.0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(package.IsMaterializing());
    EXPECT_EQ(package.GetDeferredGroups()->GetPendingCount(), 0u);
    EXPECT_EQ(StateOf(package, 0), DeferredGroupState::Materialized);
    // An empty std::function holds no captures, so nothing the lambda kept alive is held by the
    // group any longer.
    EXPECT_FALSE((*package.GetDeferredGroups())[0].factory) << "the factory is released";
    // False means that no group was left to run for this key, not that the key is missing.
    EXPECT_FALSE(package.MaterializeDeferred(Named("Size")));
}

// Declares 4 groups of 5 keys, so the index has to take in 20 keys without losing earlier ones.
// The lookups go backwards through the groups to make a mix-up visible: "Grid.3.4" must answer 3
// and must have run group 3.
TEST(DeferredThemeGroup, EveryExactKeyFindsItsOwnGroupAsTheIndexGrows)
{
    ThemePackage package;
    std::vector<int> ran;
    for (int group = 0; group < 4; ++group) {
        GroupDeclaration declaration;
        for (int key = 0; key < 5; ++key)
            declaration.keys.push_back(Named("Grid." + std::to_string(group) + "." + std::to_string(key)));
        // The keys are copied into the lambda, because the declaration ends with this pass of the
        // loop and the factory runs only after the loop.
        declaration.AddTo(package, [&ran, group, keys = declaration.keys](ThemePackage& target) {
            ran.push_back(group);
            for (const ResourceKey<>& key : keys)
                target.GetResources().Add(key, &typeid(double), ValueBox::Box(static_cast<double>(group)));
        });
    }
    for (int group = 3; group >= 0; --group) {
        EXPECT_EQ(LookUpDouble(package, Named("Grid." + std::to_string(group) + ".4")), group);
        EXPECT_EQ(ran.back(), group);
    }
    // Each lookup asked for one key, yet all 20 are present: a miss on one exact key brings in the
    // whole group.
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_EQ(package.GetResources().GetSize(), 20u);
}

// One group has a type key and a name prefix, and either of them is enough to run it. Prefixes
// compare characters and know no word boundary: "SplitViewer" begins with "SplitView" and matches,
// while "Split" is shorter than the prefix and does not.
TEST(DeferredThemeGroup, TypeKeyAndPrefixOfOneGroupBothTriggerIt)
{
    const ResourceKey<> typeKey = ResourceKey<>::ForType(typeid(SplitView));
    struct Case {
        ResourceKey<> lookedUp;
        bool materializes;
    };
    const Case cases[] = {
        { typeKey, true },
        { ResourceKey<>(Qualified("SplitView.PaneWidth")), true },
        { ResourceKey<>(Qualified("SplitViewer")), true }, // a plain byte prefix
        { ResourceKey<>(Qualified("Split")), false },
        { ResourceKey<>::ForType(typeid(GroupDeclaration)), false }, // type keys never match a prefix
    };
    // Each case needs a fresh package, since a group that has materialized cannot be triggered
    // again.
    for (const Case& c : cases) {
        ThemePackage package;
        GroupDeclaration { { typeKey }, { Qualified("SplitView") } }.AddTo(package, [typeKey](ThemePackage& target) {
            target.GetResources().Add(typeKey, &typeid(double), ValueBox::Box(1.0));
            target.GetResources().Add(Named("SplitView.PaneWidth"), 320.0);
        });
        // The result tells whether a group ran, not whether the key now exists: "SplitViewer"
        // gives true although the factory adds no such key.
        EXPECT_EQ(package.MaterializeDeferred(c.lookedUp), c.materializes) << c.lookedUp.ToString();
        EXPECT_EQ(package.GetResources().Contains(Named("SplitView.PaneWidth")), c.materializes) << c.lookedUp.ToString();
    }
}

// "Brush.Accent" matches both "Brush.Acc" and "Brush.". The group with the longer prefix runs
// first but adds only "Brush.AccentDark"; the wanted key is still missing, so the search goes on
// to the shorter prefix, which supplies it.
TEST(DeferredThemeGroup, TheLongestPrefixRunsFirstAndTheSearchGoesOnForTheKey)
{
    ThemePackage package;
    std::vector<std::string> ran;
    GroupDeclaration { {}, { Qualified("Brush.") } }.AddTo(package, [&](ThemePackage& target) {
        ran.push_back("short");
        target.GetResources().Add(Named("Brush.Accent"), 1.0);
    });
    // Nothing is ever added under "Other.", which is allowed for a prefix but would be an error
    // for an exact key.
    GroupDeclaration { {}, { Qualified("Brush.Acc"), Qualified("Other.") } }.AddTo(package, [&](ThemePackage& target) {
        ran.push_back("long");
        target.GetResources().Add(Named("Brush.AccentDark"), 2.0);
    });
    EXPECT_EQ(LookUpDouble(package, Named("Brush.Accent")), 1.0);
    EXPECT_EQ(ran, (std::vector<std::string> { "long", "short" }));
    EXPECT_EQ(LookUpDouble(package, Named("Brush.AccentDark")), 2.0);
    EXPECT_EQ(LookUpDouble(package, Named("Unrelated")), -1);
    // "Brush.AccentDark" was already there from the first lookup and "Unrelated" matches no
    // prefix, so neither ran a factory.
    EXPECT_EQ(ran.size(), 2u);
}

// Tries one bad declaration after another on the same package and checks that none leaves a trace.
// The "Taken" group is what the later ones collide with, and "Present" is a key that already has a
// value.
TEST(DeferredThemeGroup, DeclarationsAreRefusedBeforeAnythingIsStored)
{
    ThemePackage package;
    auto noop = [](ThemePackage&) {};
    GroupDeclaration { { Named("Taken") }, { Qualified("Taken.") } }.AddTo(package, noop);
    package.GetResources().Add(Named("Present"), 1.0);
    struct Case {
        GroupDeclaration declaration;
        // When false, an empty std::function is passed, which is refused although the key is
        // valid.
        bool withFactory;
        std::string message;
    };
    // The cases with "b" and "c" put a good new key ahead of the offending entry. If entries were
    // stored while they are being checked, that key would stay behind, which the IsDeferredKey
    // calls after the loop would show.
    const Case cases[] = {
        { { { Named("a") }, {} }, false, "A deferred theme group requires a factory." },
        { { {}, {} }, true, "A deferred theme group requires at least one resource trigger." },
        { { { ResourceKey<>() }, {} }, true, "A deferred theme group cannot contain an invalid resource key." },
        { { { Named("a"), Named("a") }, {} }, true, "A deferred theme group contains a duplicate exact resource key." },
        { { { Named("Present") }, {} }, true, "A deferred theme resource key is already materialized: DeferredThemeGroupTests.Present" },
        { { { Named("b"), Named("Taken") }, {} }, true,
            "A deferred theme resource key is registered by more than one group: DeferredThemeGroupTests.Taken" },
        { { {}, { "" } }, true, "A deferred theme resource prefix cannot be empty." },
        { { {}, { "p", "p" } }, true, "A deferred theme group contains a duplicate resource prefix." },
        { { { Named("c") }, { Qualified("Taken.") } }, true,
            "A deferred theme resource prefix is registered by more than one group: DeferredThemeGroupTests.Taken." },
    };
    for (const Case& c : cases) {
        DeferredThemeGroup::Factory factory;
        if (c.withFactory)
            factory = noop;
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { c.declaration.AddTo(package, std::move(factory)); }), c.message);
    }
    // Nine refusals later, the group declared at the start is still the only one.
    EXPECT_EQ(package.GetDeferredGroups()->GetGroupCount(), 1u);
    EXPECT_FALSE(package.IsDeferredKey(Named("b")));
    EXPECT_FALSE(package.IsDeferredKey(Named("c")));
    GroupDeclaration { {}, { Qualified("Taken.Longer") } }.AddTo(package, noop); // overlapping prefixes are allowed
    EXPECT_EQ(package.GetDeferredGroups()->GetGroupCount(), 2u);

    package.Publish();
    // Publishing ends the time for declarations. The declaration itself would be valid, and the
    // error is a logic_error where the cases above give invalid_argument.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { GroupDeclaration { { Named("d") }, {} }.AddTo(package, noop); }),
        "A published ThemePackage cannot add a deferred group.");
}

// Lets a factory fail in each of the listed ways and checks that the package is as it was before:
// same keys, same resource version, same rules, and the group pending again. A second attempt then
// succeeds, so a failure is not final.
TEST(DeferredThemeGroup, AFailedGroupLeavesThePackageUnchangedAndRunsAgainLater)
{
    struct Case {
        const char* name;
        // Takes the place of the regular work during the first run.
        std::function<void(ThemePackage&)> produce;
        std::string message;
    };
    const Case cases[] = {
        { "throws", [](ThemePackage&) { throw std::runtime_error("factory failed"); }, "factory failed" },
        { "forgets a key", [](ThemePackage&) {},
            "A deferred theme group did not produce its declared exact resource key: DeferredThemeGroupTests.Made" },
        { "adds an undeclared key",
            [](ThemePackage& target) {
                // "Made" is supplied so that no exact key is missing and "Extra" alone is at
                // fault: it is neither declared nor does it begin with "Made.".
                target.GetResources().Add(Named("Made"), 1.0);
                target.GetResources().Add(Named("Extra"), 1.0);
            },
            "A deferred theme group produced an undeclared resource key: DeferredThemeGroupTests.Extra" },
        { "nests a group",
            [](ThemePackage& target) {
                // "Made" is not added here, nor in the two cases that follow, so these errors are
                // reported ahead of the one about a missing key.
                GroupDeclaration { { Named("Nested") }, {} }.AddTo(target, [](ThemePackage&) {});
            },
            "A deferred theme group cannot register nested deferred groups." },
        { "publishes a data template", [](ThemePackage& target) { target.GetDataTemplates().Add(nullptr); },
            "A deferred theme group cannot publish data templates." },
        { "changes the variant", [](ThemePackage& target) { target.SetThemeVariant(ThemeVariant::Dark()); },
            "A deferred theme group cannot change the package theme variant." },
        { "asks for its own key first",
            [](ThemePackage& target) {
                ValueBox value;
                // The group is already running, so this lookup would lead back into the same
                // factory. It ends in an error instead of endless recursion.
                target.GetResources().TryGetResource(Named("Made"), &typeid(double), value, ThemeVariant::Light());
            },
            "A deferred theme resource group recursively requested itself: DeferredThemeGroupTests.Made" },
        { "runs past its order range",
            [](ThemePackage& target) {
                target.GetResources().Add(Named("Made"), 1.0);
                // Its rules start where the reserved range ends.
                StyleSheet& styles = target.GetStyles();
                // The surrounding factory adds one rule after this function returns. With the base
                // moved on by a whole range size, that rule gets an order outside the range
                // reserved for the group.
                styles.SetDeferredOrderBase(styles.GetLastDeclarationOrder() + StyleSheet::DeferredOrderRangeSize);
            },
            "A deferred theme group exceeded its reserved style order range." },
        { "makes a key the package already holds",
            [](ThemePackage& target) {
                target.GetResources().Add(Named("Made"), 1.0);
                // The name is allowed by the prefix "Made.", but the package already holds it with
                // 7.0. The group is refused rather than replacing that value.
                target.GetResources().Add(Named("Made.Present"), 1.0);
            },
            "A deferred theme group produced a resource key that is already present: DeferredThemeGroupTests.Made.Present" },
    };
    for (const Case& c : cases) {
        ThemePackage package;
        package.GetResources().Add(Named("Made.Present"), 7.0); // matches only the group's prefix: allowed
        package.GetStyles().AddRule(StyleRule());
        int runs = 0;
        // The factory captures this by reference, so clearing it later lets the same registered
        // factory succeed.
        bool fail = true;
        GroupDeclaration { { Named("Made") }, { Qualified("Made.") } }.AddTo(package, [&](ThemePackage& target) {
            ++runs;
            if (fail)
                c.produce(target);
            else
                target.GetResources().Add(Named("Made"), 3.0);
            // Reached unless produce throws, so an incomplete undo would show up as a second rule
            // in the package.
            target.GetStyles().AddRule(StyleRule());
        });
        // Comparing the version also catches an attempt that adds keys and takes them out again,
        // which the size alone would miss.
        const std::uint64_t version = package.GetResources().GetVersion();

        EXPECT_EQ(ExceptionMessageOf([&] { package.MaterializeDeferred(Named("Made")); }), c.message) << c.name;
        EXPECT_FALSE(package.IsMaterializing()) << c.name;
        EXPECT_EQ(StateOf(package, 0), DeferredGroupState::Pending) << c.name;
        EXPECT_FALSE(package.GetResources().Contains(Named("Made"))) << c.name;
        EXPECT_EQ(package.GetResources().GetSize(), 1u) << c.name;
        EXPECT_EQ(package.GetResources().GetVersion(), version) << c.name;
        EXPECT_EQ(package.GetStyles().GetRules().size(), 1u) << c.name;

        fail = false;
        // The retry needs no special call: an ordinary lookup finds the group pending and runs it.
        EXPECT_EQ(LookUpDouble(package, Named("Made")), 3.0) << c.name;
        EXPECT_EQ(runs, 2) << c.name;
        EXPECT_EQ(StateOf(package, 0), DeferredGroupState::Materialized) << c.name;
        // One rule comes from the setup and one from the successful run; the rule of the failed
        // run is not kept.
        EXPECT_EQ(package.GetStyles().GetRules().size(), 2u) << c.name;
    }
}

// A pending group owns its exact keys, so setting one directly throws; otherwise the factory would
// later meet a value already in its place. A prefix owns no names: "Owned.Free" can be set by
// hand, and looking it up leaves the group pending.
TEST(DeferredThemeGroup, ExactKeysCannotBeSetDirectlyButPrefixedNamesCan)
{
    ThemePackage package;
    GroupDeclaration { { Named("Owned") }, { Qualified("Owned.") } }.AddTo(package, [](ThemePackage& target) {
        target.GetResources().Add(Named("Owned"), 1.0);
    });
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.GetResources().Add(Named("Owned"), 2.0); }),
        "A resource key owned by a deferred theme group cannot be set directly: DeferredThemeGroupTests.Owned");
    package.GetResources().Add(Named("Owned.Free"), 2.0);
    EXPECT_EQ(LookUpDouble(package, Named("Owned.Free")), 2.0);
    EXPECT_EQ(StateOf(package, 0), DeferredGroupState::Pending) << "a present key needs no group";
}

// The lookup of "Outer" runs its factory, whose own lookup of "Inner" misses and materializes that
// group before the outer factory goes on. The sum 10.0 + 2.0 gives the 12.0 expected below.
TEST(DeferredThemeGroup, AFactoryMayLookUpOtherGroupsWhichMaterializeFirst)
{
    ThemePackage package;
    package.GetResources().Add(Named("Base"), 2.0);
    std::vector<bool> materializingSeen;
    GroupDeclaration { { Named("Inner") }, {} }.AddTo(package, [&](ThemePackage& target) {
        // Runs while the outer factory is still unfinished, and the package has to report a
        // materialization at that point.
        materializingSeen.push_back(package.IsMaterializing());
        target.GetResources().Add(Named("Inner"), 10.0);
    });
    GroupDeclaration { { Named("Outer") }, {} }.AddTo(package, [&](ThemePackage& target) {
        ValueBox inner;
        target.GetResources().TryGetResource(Named("Inner"), &typeid(double), inner, ThemeVariant::Light());
        ValueBox base;
        // "Base" belongs to no group; a factory can read such plain values of the package through
        // its target too.
        target.GetResources().TryGetResource(Named("Base"), &typeid(double), base, ThemeVariant::Light());
        target.GetResources().Add(Named("Outer"), inner.Unbox<double>() + base.Unbox<double>());
    });
    package.Publish();
    EXPECT_EQ(LookUpDouble(package, Named("Outer")), 12.0);
    EXPECT_EQ(materializingSeen, std::vector<bool> { true });
    // Holds only if the inner and the outer run have both been counted as ended.
    EXPECT_FALSE(package.IsMaterializing());
    EXPECT_EQ(package.GetDeferredGroups()->GetPendingCount(), 0u);
}

// A group's rules are ordered by when the group was declared, not by when it ran. The first rule
// gets 1, the group then reserves a whole range of numbers, and the rule added after it starts
// behind that range.
TEST(DeferredThemeGroup, RulesTakeTheOrderReservedWhenTheGroupWasDeclared)
{
    ThemePackage package;
    package.GetStyles().AddRule(StyleRule());
    GroupDeclaration { { Named("Ruled") }, {} }.AddTo(package, [](ThemePackage& target) {
        target.GetResources().Add(Named("Ruled"), 1.0);
        target.GetStyles().AddRule(StyleRule());
        target.GetStyles().AddRule(StyleRule());
    });
    package.GetStyles().AddRule(StyleRule());
    package.Publish();
    int changes = 0;
    Subscription subscription = package.GetStyles().ConnectChanged([&changes] { ++changes; });

    ASSERT_TRUE(package.MaterializeDeferred(Named("Ruled")));
    // Two rules were merged, but the handler is told once for the whole group.
    EXPECT_EQ(changes, 1);
    std::vector<std::uint64_t> orders;
    for (const SharedStyleRule& rule : package.GetStyles().GetRules())
        orders.push_back(rule->GetDeclarationOrder());
    // The group's rules take 2 and 3 from the start of its range, and the last rule has the number
    // just after the range. The list is in this order too, so the late rules stand between the two
    // early ones.
    EXPECT_EQ(orders, (std::vector<std::uint64_t> { 1, 2, 3, 1 + StyleSheet::DeferredOrderRangeSize + 1 }));
}

// A style-change handler that throws at the end of a materialization must not
// leave the package counting: a package that stays "materializing" refuses
// every later theme replacement for good.
TEST(DeferredThemeGroup, AThrowingStyleChangeHandlerStillEndsTheMaterialization)
{
    ThemePackage package;
    GroupDeclaration { { Named("Styled") }, {} }.AddTo(package, [](ThemePackage& target) {
        target.GetResources().Add(Named("Styled"), 4.0);
        target.GetStyles().AddRule(StyleRule());
    });
    GroupDeclaration { { Named("Later") }, {} }.AddTo(package, [](ThemePackage& target) {
        target.GetResources().Add(Named("Later"), 5.0);
    });
    package.Publish();
    Subscription subscription = package.GetStyles().ConnectChanged([] { throw std::runtime_error("handler failed"); });

    // The handler's exception reaches the caller even though resources, rules and state have
    // already been stored.
    EXPECT_EQ(ExceptionMessageOf([&] { package.MaterializeDeferred(Named("Styled")); }), "handler failed");
    EXPECT_FALSE(package.IsMaterializing());
    EXPECT_EQ(StateOf(package, 0), DeferredGroupState::Materialized) << "the merge had completed";
    EXPECT_EQ(package.GetStyles().GetRules().size(), 1u);
    // The group counts as materialized, so this reads the stored 4.0 without running the factory
    // or calling the throwing handler again.
    EXPECT_EQ(LookUpDouble(package, Named("Styled")), 4.0);
    EXPECT_EQ(LookUpDouble(package, Named("Later")), 5.0) << "a group without rules announces nothing";
    EXPECT_FALSE(package.IsMaterializing());
}

} // namespace
} // namespace Tovalin::DeferredThemeGroupTesting
