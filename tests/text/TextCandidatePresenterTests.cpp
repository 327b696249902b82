#include "tovalin/text/TextCandidatePresenter.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTextControlThemes.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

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
    for (std::int32_t refused : { -1, 3, INT32_MIN, INT32_MAX })
        EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { presenter.SelectCandidate(refused); }), message) << refused;
    presenter.SelectCandidate(0);
    presenter.SelectCandidate(2);
    EXPECT_EQ(picked, (std::vector<std::int32_t> { 0, 2 }));
    EXPECT_EQ(presenter.GetCandidates().candidates.size(), 3u) << "the list stays as it was";

    TextCandidatePresenter empty(CandidateList(0), [&](std::int32_t index) { picked.push_back(index); });
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { empty.SelectCandidate(0); }), message);

    TextCandidatePresenter silent(CandidateList(2), nullptr);
    EXPECT_NO_THROW(silent.SelectCandidate(1));
    EXPECT_EQ(picked.size(), 2u);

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
    const Case cases[] = {
        { "a page of three from five", 10, 5, 3, 5, 8 },
        { "no page size: to the last", 10, 5, 0, 5, 10 },
        { "a negative page size: to the last", 10, 5, -4, 5, 10 },
        { "a negative first starts at 0", 10, -2, 4, 0, 2 },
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
    EXPECT_EQ(&TextCandidatePresenter::ItemHeightKey(), &TextCandidatePresenter::ItemHeightKey());
}

// A presenter with the Fluent candidate template, below a host that holds
// the template's resources with colours of its own.
struct CandidateRows {
    explicit CandidateRows(TextCandidateEvent list)
        : presenter(std::make_shared<TextCandidatePresenter>(std::move(list), [this](std::int32_t index) { picked.push_back(index); }))
    {
        ResourceDictionary& resources = host->GetOrCreateResources();
        resources.Add(ResourceKey<std::shared_ptr<Brush>>("TextCandidateBackground"), background);
        resources.Add(ResourceKey<std::shared_ptr<Brush>>("TextCandidateItemBackground"), itemBackground);
        resources.Add(ResourceKey<std::shared_ptr<Brush>>("TextCandidateItemForeground"), itemForeground);
        resources.Add(ResourceKey<std::shared_ptr<Brush>>("TextCandidateItemBackgroundSelected"), selectedBackground);
        resources.Add(ResourceKey<std::shared_ptr<Brush>>("TextCandidateItemForegroundSelected"), selectedForeground);
        resources.Add(ResourceKey<double>("TextCandidateItemHeight"), 27.0);
        host->AddLogicalChild(presenter);
        presenter->SetTemplate(Themes::Fluent::CreateTextCandidateTemplate());
        presenter->ApplyTemplate();
    }

    std::shared_ptr<Border> Root() const { return std::dynamic_pointer_cast<Border>(presenter->GetTemplateRoot()); }
    std::shared_ptr<StackPanel> Panel() const { return std::dynamic_pointer_cast<StackPanel>(Root()->GetChild()); }
    std::vector<std::shared_ptr<Border>> Items() const
    {
        std::vector<std::shared_ptr<Border>> items;
        for (const std::shared_ptr<Visual>& child : Panel()->GetChildren())
            items.push_back(std::dynamic_pointer_cast<Border>(child));
        return items;
    }
    static std::shared_ptr<TextBlock> TextOf(const std::shared_ptr<Border>& item)
    {
        return std::dynamic_pointer_cast<TextBlock>(item->GetChild());
    }

    std::shared_ptr<Brush> background = SolidColorBrush::Create(Color::FromArgb(255, 1, 1, 1));
    std::shared_ptr<Brush> itemBackground = SolidColorBrush::Create(Color::FromArgb(255, 2, 2, 2));
    std::shared_ptr<Brush> itemForeground = SolidColorBrush::Create(Color::FromArgb(255, 3, 3, 3));
    std::shared_ptr<Brush> selectedBackground = SolidColorBrush::Create(Color::FromArgb(255, 4, 4, 4));
    std::shared_ptr<Brush> selectedForeground = SolidColorBrush::Create(Color::FromArgb(255, 5, 5, 5));
    std::shared_ptr<Control> host = std::make_shared<Control>();
    std::vector<std::int32_t> picked;
    std::shared_ptr<TextCandidatePresenter> presenter;
};

TEST(TextCandidatePresenter, TemplateShowsThePageWithTheSelectedRowHighlighted)
{
    TextCandidateEvent list = CandidateList(10, 5, 3);
    list.values[0] = 6;
    list.candidates[7].second = "note";
    CandidateRows rows(std::move(list));
    ASSERT_NE(rows.Root(), nullptr);
    EXPECT_EQ(rows.Root()->GetBackground(), rows.background);
    EXPECT_EQ(rows.Panel()->GetValue<Orientation>(StackPanel::OrientationProperty()), Orientation::Vertical);

    const std::vector<std::shared_ptr<Border>> items = rows.Items();
    ASSERT_EQ(items.size(), 3u);
    const char* texts[] = { "c5", "c6", "c7 note" };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool selected = i == 1;
        EXPECT_EQ(CandidateRows::TextOf(items[i])->GetText(), texts[i]);
        EXPECT_EQ(items[i]->GetBackground(), selected ? rows.selectedBackground : rows.itemBackground) << i;
        EXPECT_EQ(TextElement::GetForeground(*CandidateRows::TextOf(items[i])),
            selected ? rows.selectedForeground : rows.itemForeground) << i;
        EXPECT_EQ(items[i]->GetMinHeight(), 27.0) << "rows take the item height resource";
    }

    TextCandidateEvent horizontal = CandidateList(2);
    horizontal.flags[1] = true;
    CandidateRows row(std::move(horizontal));
    EXPECT_EQ(row.Panel()->GetValue<Orientation>(StackPanel::OrientationProperty()), Orientation::Horizontal);
    EXPECT_EQ(row.Items().size(), 2u);
}

TEST(TextCandidatePresenter, APrimaryPressOnARowSelectsItsCandidate)
{
    CandidateRows rows(CandidateList(10, 5, 3));
    const std::vector<std::shared_ptr<Border>> items = rows.Items();
    ASSERT_EQ(items.size(), 3u);

    PointerEventArgs secondary(Point {}, PointerButton::Right);
    items[2]->RaiseEvent(Visual::PointerPressedEvent(), secondary);
    EXPECT_TRUE(rows.picked.empty());
    EXPECT_FALSE(secondary.IsHandled());

    PointerEventArgs primary(Point {}, PointerButton::Left);
    CandidateRows::TextOf(items[2])->RaiseEvent(Visual::PointerPressedEvent(), primary);
    EXPECT_EQ(rows.picked, (std::vector<std::int32_t> { 7 })) << "the row's own index, from a press on its text";
    EXPECT_TRUE(primary.IsHandled());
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
