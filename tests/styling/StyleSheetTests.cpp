/*
 * Checks how a style sheet numbers its rules, announces changes, refuses edits and finds candidate
 * rules for a control type. Rules are told apart by one Width constant, so most expectations
 * compare lists of widths or orders read back from the sheet. Two numbers matter: ids, which are
 * unique in the process, and declaration orders, which each sheet counts from its own base. The
 * deferred tests follow one path: reserve a range in the main sheet, fill a group sheet based on
 * that range, check and seal it, then prepare and commit the splice.
 */
#include "tovalin/styling/StyleSheet.h"

#include "tovalin/controls/Control.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleRuleId.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Counters and bases are started at or near this value to reach the overflow checks without adding
// rules in bulk.
constexpr std::uint64_t SheetMaxOrder = std::numeric_limits<std::uint64_t>::max();

class SheetButton : public Control {};
// Derives from SheetButton so that a rule for the base type must also be found for the derived
// one, but not the other way round.
class SheetToggle : public SheetButton {};

// A rule told apart by its Width constant.
StyleRule SheetWidthRule(Selector selector, double width)
{
    StyleRule rule(std::move(selector));
    rule.AddSetter(Control::WidthProperty(), width);
    return rule;
}

// Reads the first setter as a double, so the rule needs at least one setter and its first must
// hold a Width constant; rules made with a bare StyleRule() must not be passed here.
double SheetWidthOf(const SharedStyleRule& rule)
{
    return rule->GetSetters()[0].GetConstantValue().Unbox<double>();
}

std::vector<double> SheetWidthsOf(std::span<const SharedStyleRule> rules)
{
    std::vector<double> widths;
    for (const SharedStyleRule& rule : rules)
        widths.push_back(SheetWidthOf(rule));
    return widths;
}

std::vector<std::uint64_t> SheetOrdersOf(std::span<const SharedStyleRule> rules)
{
    std::vector<std::uint64_t> orders;
    for (const SharedStyleRule& rule : rules)
        orders.push_back(rule->GetDeclarationOrder());
    return orders;
}

// Each case runs on a counter of its own, so the ids of other tests are not disturbed. A counter
// at the maximum minus 1 gives out that value and moves to the maximum. At the maximum, or at 0,
// the call throws and leaves the counter as it was, so it cannot wrap round and give out an old
// id.
TEST(StyleRuleId, CounterHandsOutItsValueAndNeverZeroOrTheLastValue)
{
    struct Case {
        std::uint64_t start;
        bool handedOut;
    };
    const Case cases[] = {
        { 1, true },
        { 41, true },
        { SheetMaxOrder - 1, true },
        { SheetMaxOrder, false },
        { 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::atomic<std::uint64_t> counter { c.start };
        if (c.handedOut) {
            EXPECT_EQ(Internal::TakeStyleRuleId(counter), c.start);
            EXPECT_EQ(counter.load(), c.start + 1);
        } else {
            EXPECT_EQ(ExceptionMessageOf<std::overflow_error>([&] { Internal::TakeStyleRuleId(counter); }),
                "The process StyleRuleId space is exhausted.");
            EXPECT_EQ(counter.load(), c.start);
        }
    }
}

TEST(StyleRuleId, ThreadsAddingToTheirOwnSheetsNeverShareAnId)
{
    constexpr int RulesPerThread = 200;
    std::vector<StyleRuleId> ids[4];
    std::vector<std::thread> threads;
    for (auto& list : ids) {
        // The sheet is created inside the thread because a sheet refuses calls from a thread other
        // than its creator. Each thread writes to its own list, so the lists need no lock, and
        // they are read after the joins.
        threads.emplace_back([&list] {
            StyleSheet sheet;
            for (int i = 0; i < RulesPerThread; ++i)
                list.push_back(sheet.AddRule(StyleRule()));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<StyleRuleId> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    // Sorting puts equal ids side by side, so adjacent_find reaching the end shows that all 800
    // ids differ. The smallest id is then at the front, and checking it alone rules out 0 for the
    // rest.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_NE(all.front(), 0u);
}

TEST(StyleSheet, AddedRulesTakeTheNextOrderAndAnIdAndBecomeShared)
{
    StyleSheet sheet;
    EXPECT_TRUE(sheet.IsEmpty());
    const StyleRuleId first = sheet.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 1));
    const StyleRuleId second = sheet.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 2));

    EXPECT_FALSE(sheet.IsEmpty());
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_EQ(SheetOrdersOf(sheet.GetRules()), (std::vector<std::uint64_t> { 1, 2 }));
    EXPECT_EQ(std::vector<StyleRuleId>(sheet.GetRuleIds().begin(), sheet.GetRuleIds().end()),
        (std::vector<StyleRuleId> { first, second }));
    EXPECT_EQ(SheetWidthsOf(sheet.GetRules()), (std::vector<double> { 1, 2 }));

    // A second sheet starts its orders at 1 again while its id goes on from the ids of the first
    // sheet.
    StyleSheet other;
    EXPECT_GT(other.AddRule(StyleRule()), second) << "ids are unique in the process, not per sheet";
    EXPECT_EQ(other.GetRules()[0]->GetDeclarationOrder(), 1u);
}

TEST(StyleSheet, AdditionsInsideABatchNotifyOnceAtTheOutermostEnd)
{
    StyleSheet sheet;
    int changes = 0;
    Subscription subscription = sheet.ConnectChanged([&] { ++changes; });

    sheet.AddRule(StyleRule());
    EXPECT_EQ(changes, 1) << "outside a batch every addition notifies";

    // Two begins need two ends. The inner end brings the depth from 2 to 1 and stays silent; the
    // outer one turns the three additions into a single notification, so the count goes from 1 to
    // 2.
    sheet.BeginUpdate();
    sheet.BeginUpdate();
    for (int i = 0; i < 3; ++i)
        sheet.AddRule(StyleRule());
    sheet.EndUpdate();
    EXPECT_EQ(changes, 1);
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2);

    sheet.BeginUpdate();
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2) << "a batch without additions is silent";
}

TEST(StyleSheet, BatchesChangesIntoOneNotification)
{
    StyleSheet sheet;
    int changes = 0;
    Subscription subscription = sheet.ConnectChanged([&] { ++changes; });

    sheet.NotifyChanged();
    EXPECT_EQ(changes, 1);

    // One request is made at depth 2 and one at depth 1, after the inner end. Both are remembered
    // and merge into the one notification sent when the depth reaches 0.
    sheet.BeginUpdate();
    sheet.BeginUpdate();
    sheet.NotifyChanged();
    sheet.EndUpdate();
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 1);
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2);

    sheet.BeginUpdate();
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2);

    try {
        sheet.EndUpdate();
        ADD_FAILURE();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "StyleSheet::EndUpdate called without BeginUpdate.");
    }
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 3) << "the depth stayed at 0";

    // The callback lives as long as its subscription: after the reset the sheet still accepts
    // NotifyChanged, but the count stays at 3.
    subscription.Reset();
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 3);
}

// Each case brings a fresh sheet into a state, notes its rule count and last order, and then
// expects the change to throw with the given message. Both numbers must be the same afterwards, so
// a refused change must fail before it alters the sheet.
TEST(StyleSheet, SealedAndExhaustedSheetsRefuseChanges)
{
    struct Case {
        const char* name;
        std::function<void(StyleSheet&)> prepare;
        std::function<void(StyleSheet&)> change;
        std::string message;
    };
    const auto seal = [](StyleSheet& sheet) { sheet.Seal(); };
    const auto addRule = [](StyleSheet& sheet) { sheet.AddRule(StyleRule()); };
    // The two exhaustion cases sit right at the edge. With the base at the maximum, the next order
    // would be one past it. With the base at the maximum minus the range size plus 1, a whole
    // range would also end one past the maximum, so the reservation is refused rather than
    // wrapped.
    const Case cases[] = {
        { "add to sealed", seal, addRule, "A sealed StyleSheet is immutable." },
        { "reserve on sealed", seal, [](StyleSheet& sheet) { sheet.ReserveDeferredOrderRange(); },
            "A sealed StyleSheet cannot reserve deferred style order." },
        { "base on sealed", seal, [](StyleSheet& sheet) { sheet.SetDeferredOrderBase(5); },
            "A deferred StyleSheet order base requires an empty mutable sheet." },
        { "base on a sheet with rules", addRule, [](StyleSheet& sheet) { sheet.SetDeferredOrderBase(5); },
            "A deferred StyleSheet order base requires an empty mutable sheet." },
        { "add after the last order", [](StyleSheet& sheet) { sheet.SetDeferredOrderBase(SheetMaxOrder); }, addRule,
            "The StyleSheet declaration order is exhausted." },
        { "reserve past the last range",
            [](StyleSheet& sheet) { sheet.SetDeferredOrderBase(SheetMaxOrder - StyleSheet::DeferredOrderRangeSize + 1); },
            [](StyleSheet& sheet) { sheet.ReserveDeferredOrderRange(); }, "The StyleSheet deferred declaration order is exhausted." },
        { "end without begin", [](StyleSheet&) {}, [](StyleSheet& sheet) { sheet.EndUpdate(); },
            "StyleSheet::EndUpdate called without BeginUpdate." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleSheet sheet;
        c.prepare(sheet);
        const std::size_t rules = sheet.GetRules().size();
        const std::uint64_t order = sheet.GetLastDeclarationOrder();
        EXPECT_EQ(ExceptionMessageOf(std::function<void()>([&] { c.change(sheet); })), c.message);
        EXPECT_EQ(sheet.GetRules().size(), rules);
        EXPECT_EQ(sheet.GetLastDeclarationOrder(), order);
    }
}

TEST(StyleSheet, TheLastWholeRangeCanStillBeReserved)
{
    StyleSheet sheet;
    // One lower than the base refused above: base plus range size is exactly the maximum, so the
    // range still fits.
    sheet.SetDeferredOrderBase(SheetMaxOrder - StyleSheet::DeferredOrderRangeSize);
    EXPECT_EQ(sheet.ReserveDeferredOrderRange(), SheetMaxOrder - StyleSheet::DeferredOrderRangeSize);
    EXPECT_EQ(sheet.GetLastDeclarationOrder(), SheetMaxOrder);
}

TEST(StyleSheet, ReservedRangeKeepsLaterRulesAfterIt)
{
    StyleSheet sheet;
    // The reservation returns the old last order, 5, and moves the last order to 5 + 1048576 =
    // 1048581. Orders 6 to 1048581 are thus left for a group based on 5, and the next rule takes
    // 1048582.
    sheet.SetDeferredOrderBase(5);
    EXPECT_EQ(sheet.ReserveDeferredOrderRange(), 5u);
    EXPECT_EQ(sheet.GetLastDeclarationOrder(), 1048581u);
    sheet.AddRule(StyleRule());
    EXPECT_EQ(sheet.GetRules()[0]->GetDeclarationOrder(), 1048582u);
}

TEST(StyleSheet, GroupMustStayInsideItsReservedRange)
{
    struct Case {
        const char* name;
        std::uint64_t groupBase;
        int rules;
        std::uint64_t checkedBase;
        bool fits;
    };
    // For base 5 the range holds the orders from 6 to 5 plus the range size. A group based one
    // below that end puts its first rule on the last order, which fits, and a second rule one past
    // it, which does not. A base of 4 is refused even without rules, because it lies below the
    // checked base.
    const Case cases[] = {
        { "empty group", 5, 0, 5, true },
        { "ends on the last order of the range", 5 + StyleSheet::DeferredOrderRangeSize - 1, 1, 5, true },
        { "one past the range", 5 + StyleSheet::DeferredOrderRangeSize - 1, 2, 5, false },
        { "below the base", 4, 0, 5, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleSheet group;
        group.SetDeferredOrderBase(c.groupBase);
        for (int i = 0; i < c.rules; ++i)
            group.AddRule(StyleRule());
        // The helper returns "<no exception>" when nothing is thrown, so one comparison covers
        // both outcomes.
        const std::string message = ExceptionMessageOf<std::overflow_error>([&] { group.CheckDeferredOrderRange(c.checkedBase); });
        EXPECT_EQ(message, c.fits ? "<no exception>" : "A deferred theme group exceeded its reserved style order range.");
    }
}

// main: rule 1, a range reserved at base 1, rule 2 after the range.
struct DeferredSheets {
    StyleSheet main;
    std::uint64_t base = 0;
    int changes = 0;
    // Must stay below main and changes: members are built in order and destroyed in reverse, so
    // the connection is made on a finished sheet and released before the sheet and the counter go.
    // The callback captures this, so an instance must not be copied or moved.
    Subscription subscription = main.ConnectChanged([this] { ++changes; });

    DeferredSheets()
    {
        // Rule 1 takes order 1, the reservation returns base 1 and moves the last order up by the
        // range size, and rule 2 lands on the range size plus 2. A group based on 1 therefore
        // numbers its rules from 2, between the two.
        main.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 1));
        base = main.ReserveDeferredOrderRange();
        main.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 2));
        // The additions above notified as they were made; starting again from 0 lets a test count
        // what the splice itself causes.
        changes = 0;
    }

    // The order of steps is fixed: a base is refused once the sheet has rules, the range check has
    // to see all the rules, and a sealed sheet refuses both a base and additions. The caller owns
    // the group.
    std::unique_ptr<StyleSheet> Group(std::uint64_t groupBase, std::vector<double> widths)
    {
        auto group = std::make_unique<StyleSheet>();
        group->SetDeferredOrderBase(groupBase);
        for (double width : widths)
            group->AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), width));
        group->CheckDeferredOrderRange(groupBase);
        group->Seal();
        return group;
    }
};

TEST(StyleSheet, DeferredGroupIsSplicedWhereItsRangeSits)
{
    DeferredSheets sheets;
    SheetButton button;
    // Looking the type up before the splice makes the sheet build its candidates with two rules,
    // so the same lookup after the commit would expose a stale index.
    EXPECT_EQ(sheets.main.GetRulesForType(button).all.size(), 2u);
    auto group = sheets.Group(sheets.base, { 10, 11 });

    // The group's orders 2 and 3 come after order 1 and before that of the second main rule, hence
    // index 1. The position is worked out here, and the sheet changes in the commit.
    DeferredRuleInsertion insertion = sheets.main.PrepareDeferredInsertion(*group);
    EXPECT_EQ(insertion.insertionIndex, 1u);
    EXPECT_EQ(SheetWidthsOf(sheets.main.GetRules()), (std::vector<double> { 1, 2 })) << "prepare changes nothing";

    // Gathered before the commit, while main still has its two ids. Rules keep the ids they got in
    // the group, so after the splice the ids no longer rise along the list, although the orders
    // do.
    std::vector<StyleRuleId> expectedIds { sheets.main.GetRuleIds()[0], group->GetRuleIds()[0], group->GetRuleIds()[1],
        sheets.main.GetRuleIds()[1] };
    sheets.main.CommitDeferredInsertion(std::move(insertion));
    EXPECT_EQ(SheetWidthsOf(sheets.main.GetRules()), (std::vector<double> { 1, 10, 11, 2 }));
    EXPECT_EQ(SheetOrdersOf(sheets.main.GetRules()), (std::vector<std::uint64_t> { 1, 2, 3, sheets.base + StyleSheet::DeferredOrderRangeSize + 1 }));
    EXPECT_EQ(std::vector<StyleRuleId>(sheets.main.GetRuleIds().begin(), sheets.main.GetRuleIds().end()), expectedIds);
    EXPECT_EQ(sheets.changes, 0) << "the caller notifies";
    EXPECT_EQ(SheetWidthsOf(sheets.main.GetRulesForType(button).all), (std::vector<double> { 1, 10, 11, 2 }))
        << "the type index was rebuilt";
    EXPECT_EQ(sheets.main.GetRules()[1], group->GetRules()[0]) << "rules are shared, not copied";
}

TEST(StyleSheet, DeferredCommitIgnoresTheSealOfAPublishedSheet)
{
    DeferredSheets sheets;
    // Sealing first means that both prepare and commit run on a sheet that would refuse AddRule.
    sheets.main.Seal();
    auto group = sheets.Group(sheets.base, { 10 });
    sheets.main.CommitDeferredInsertion(sheets.main.PrepareDeferredInsertion(*group));
    EXPECT_EQ(SheetWidthsOf(sheets.main.GetRules()), (std::vector<double> { 1, 10, 2 }));
}

TEST(StyleSheet, OverlappingOrEmptyGroupsLeaveTheMainSheetAlone)
{
    DeferredSheets sheets;
    // Based one below the second main rule: its first order collides.
    auto overlapping = sheets.Group(sheets.base + StyleSheet::DeferredOrderRangeSize, { 10 });
    // The group's rule takes order base + range size + 1, the very order of the second main rule.
    // The group passed its own check because that compares it with its own base, so it is prepare
    // that has to find the collision.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { sheets.main.PrepareDeferredInsertion(*overlapping); }),
        "Deferred StyleSheet declaration ranges overlap.");

    StyleSheet empty;
    // A group without rules gives an empty insertion, which can be committed like any other and
    // changes nothing.
    DeferredRuleInsertion insertion = sheets.main.PrepareDeferredInsertion(empty);
    EXPECT_TRUE(insertion.IsEmpty());
    sheets.main.CommitDeferredInsertion(std::move(insertion));
    EXPECT_EQ(SheetWidthsOf(sheets.main.GetRules()), (std::vector<double> { 1, 2 }));
}

// A rule is filed under its first class alone: rule 3 asks for "accent" and "wide" but sits under
// "accent", which leaves rule 5 by itself under "wide". For a button, rule 2 is left out because
// it asks for the derived type, while rule 4, without a type, and rule 5, for the base Control,
// both stay in.
TEST(StyleSheet, TypeIndexFilesRulesByTypeAndFirstClass)
{
    StyleSheet sheet;
    sheet.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 1));
    sheet.AddRule(SheetWidthRule(Selector::OfType<SheetToggle>(), 2));
    sheet.AddRule(SheetWidthRule(Selector::OfType<SheetButton>().Class("accent").Class("wide"), 3));
    sheet.AddRule(SheetWidthRule(Selector(), 4));
    sheet.AddRule(SheetWidthRule(Selector::OfType<Control>().Class("wide"), 5));

    SheetButton button;
    // The reference is used up to the next addition; after that the test asks again, because an
    // addition rebuilds the candidates.
    const TypeRuleCandidates& forButton = sheet.GetRulesForType(button);
    EXPECT_EQ(SheetWidthsOf(forButton.all), (std::vector<double> { 1, 3, 4, 5 }));
    EXPECT_EQ(SheetWidthsOf(forButton.withoutClasses), (std::vector<double> { 1, 4 }));
    ASSERT_EQ(forButton.byFirstClass.size(), 2u);
    EXPECT_EQ(SheetWidthsOf(forButton.byFirstClass.at(StringInterner::TryFind("accent"))), (std::vector<double> { 3 }));
    EXPECT_EQ(SheetWidthsOf(forButton.byFirstClass.at(StringInterner::TryFind("wide"))), (std::vector<double> { 5 }));
    EXPECT_EQ(&sheet.GetRulesForType(button), &forButton) << "built once per type";

    // A toggle is also a button and a control, so all five rules are candidates, still in
    // declaration order.
    SheetToggle toggle;
    EXPECT_EQ(SheetWidthsOf(sheet.GetRulesForType(toggle).all), (std::vector<double> { 1, 2, 3, 4, 5 }));

    sheet.AddRule(SheetWidthRule(Selector::OfType<SheetButton>(), 6));
    EXPECT_EQ(SheetWidthsOf(sheet.GetRulesForType(button).withoutClasses), (std::vector<double> { 1, 4, 6 }))
        << "an addition rebuilds the candidates";
}

TEST(StyleSheet, BelongsToItsCreatingThread)
{
    StyleSheet sheet;
    StyleSheet group;
    SheetButton button;
    // Joined within the same statement, so the captured references stay valid and the checks below
    // run after the thread has ended.
    std::thread([&] {
        const std::string foreign = "Tovalin UI object was accessed from a non-owner thread.";
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { (void)sheet.ConnectChanged([] {}); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { sheet.BeginUpdate(); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { sheet.Seal(); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { sheet.AddRule(StyleRule()); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { sheet.ReserveDeferredOrderRange(); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { sheet.PrepareDeferredInsertion(group); }), foreign);
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { (void)sheet.GetRulesForType(button); }), foreign);
    }).join();
    // The refused calls included Seal, AddRule and a reservation; none of them may have taken
    // effect before the thread check threw.
    EXPECT_FALSE(sheet.IsSealed());
    EXPECT_TRUE(sheet.IsEmpty());
    EXPECT_EQ(sheet.GetLastDeclarationOrder(), 0u);
}

} // namespace
} // namespace Tovalin
