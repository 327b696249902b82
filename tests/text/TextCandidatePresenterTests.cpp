/*
 * Checks a presenter that holds a list of text candidates, passes a chosen index to a handler and
 * works out which slice of the list a page shows. One test drives selection with good and bad
 * indices, one compares the half-open ranges computed from page settings, and one builds the
 * Fluent theme and looks up the resources by name. The tests share no state, so they can run in
 * any order.
 */
#include "tovalin/text/TextCandidatePresenter.h"

#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// The candidates are named c0, c1 and so on. `first` and `visible` go into the second and third
// slots of `values`, which the paging cases below treat as the first row of the page and the page
// size.
TextCandidateEvent CandidateList(std::size_t count, std::int32_t first = 0, std::int32_t visible = 0)
{
    TextCandidateEvent list;
    list.sessionId = 7;
    list.flags = { true, false };
    for (std::size_t i = 0; i < count; ++i)
        list.candidates.push_back(TextCandidate { "c" + std::to_string(i), {} });
    list.values = { 0, first, visible };
    return list;
}

TEST(TextCandidatePresenter, SelectingReportsValidIndicesAndRefusesOthers)
{
    const std::string message = "Text candidate selection index is out of range.";
    std::vector<std::int32_t> picked;
    TextCandidatePresenter presenter(CandidateList(3), [&](std::int32_t index) { picked.push_back(index); });
    // With three candidates the valid indices are 0 to 2, so -1 and 3 are the nearest misses, and
    // the two extremes would expose a conversion that wraps.
    for (std::int32_t refused : { -1, 3, INT32_MIN, INT32_MAX })
        EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { presenter.SelectCandidate(refused); }), message) << refused;
    presenter.SelectCandidate(0);
    presenter.SelectCandidate(2);
    EXPECT_EQ(picked, (std::vector<std::int32_t> { 0, 2 }));
    EXPECT_EQ(presenter.GetCandidates().candidates.size(), 3u) << "the list stays as it was";

    TextCandidatePresenter empty(CandidateList(0), [&](std::int32_t index) { picked.push_back(index); });
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { empty.SelectCandidate(0); }), message);

    // A null handler is allowed: the valid index is accepted and nothing is called, so `picked`
    // keeps its two entries from the first presenter.
    TextCandidatePresenter silent(CandidateList(2), nullptr);
    EXPECT_NO_THROW(silent.SelectCandidate(1));
    EXPECT_EQ(picked.size(), 2u);

    // What the handler throws must reach the caller unchanged, not swallowed or turned into the
    // out-of-range error.
    TextCandidatePresenter failing(CandidateList(1), [](std::int32_t) { throw std::runtime_error("handler failed"); });
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { failing.SelectCandidate(0); }), "handler failed");
}

TEST(TextCandidatePresenter, KeepsTheMovedListAndItsRowsFollowThePage)
{
    TextCandidateEvent source = CandidateList(10, 5, 3);
    TextCandidatePresenter presenter(std::move(source), nullptr);
    EXPECT_TRUE(source.candidates.empty());
    EXPECT_EQ(presenter.GetCandidates().sessionId, 7u);
    EXPECT_EQ(presenter.GetCandidates().candidates.size(), 10u);

    struct Case {
        const char* name;
        std::size_t count;
        std::int32_t first;
        std::int32_t visible;
        std::size_t begin;
        std::size_t end;
    };
    // The first row is raised to 0 before the page size is added: -2 with a page of 4 gives 0 to
    // 4, not 0 to 2. The end is then cut to the count, so 8 plus 5 stops at 10.
    const Case cases[] = {
        { "a page of three from five", 10, 5, 3, 5, 8 },
        { "no page size: to the last", 10, 5, 0, 5, 10 },
        { "a negative page size: to the last", 10, 5, -4, 5, 10 },
        { "a negative first starts at 0 and keeps the page size", 10, -2, 4, 0, 4 },
        { "first -1 and a page of two from three", 3, -1, 2, 0, 2 },
        { "a page past the end is cut", 10, 8, 5, 8, 10 },
        { "a first past the end shows nothing", 10, 12, 3, 10, 10 },
        { "huge values do not wrap", 10, INT32_MAX, INT32_MAX, 10, 10 },
        { "an empty list", 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const TextCandidatePresenter::PageRange page
            = TextCandidatePresenter::GetVisiblePage(CandidateList(c.count, c.first, c.visible));
        EXPECT_EQ(page.begin, c.begin) << c.name;
        EXPECT_EQ(page.end, c.end) << c.name;
    }

    EXPECT_EQ(TextCandidatePresenter::GetItemText(TextCandidate { "kanji", "" }), "kanji");
    EXPECT_EQ(TextCandidatePresenter::GetItemText(TextCandidate { "kanji", "note" }), "kanji note");
    EXPECT_EQ(TextCandidatePresenter::ItemHeightKey().ToString(), ResourceKey<double>("TextCandidateItemHeight").ToString());
    // Comparing addresses proves that both calls return one key object, not equal copies.
    EXPECT_EQ(&TextCandidatePresenter::ItemHeightKey(), &TextCandidatePresenter::ItemHeightKey());
}

TEST(TextCandidatePresenter, FluentThemeProvidesTheRowResources)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    ValueBox height;
    const auto found = package.GetResources().TryGetResource(
        TextCandidatePresenter::ItemHeightKey(), &typeid(double), height, ThemeVariant());
    ASSERT_EQ(found.status, ResourceLookupStatus::Found);
    EXPECT_GT(height.Unbox<double>(), 0.0);
    for (const char* name : { "TextCandidateBackground", "TextCandidateItemBackground", "TextCandidateItemForeground",
             "TextCandidateItemBackgroundSelected", "TextCandidateItemForegroundSelected" }) {
        ValueBox brush;
        EXPECT_EQ(package.GetResources().TryGetResource(ResourceKey<>(name), &typeid(std::shared_ptr<Brush>), brush, ThemeVariant()).status,
            ResourceLookupStatus::Found) << name;
    }
}

} // namespace
} // namespace Tovalin
