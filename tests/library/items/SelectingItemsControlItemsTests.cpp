/*
 * Checks how a selecting list keeps its selection right while its items change, and what it
 * announces on the way. A ScriptedItemsSource plays the collection: the tests select something,
 * start a SelectionLog, change or replace the source, and compare ranges, indices and log entries.
 * The later tests send a request together with a mode or a source in one style frame, or ask for
 * an index the items do not have. In most tests the log is attached after the set-up, because it
 * would otherwise hold the set-up's own announcements too.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/library/items/SelectingItemsTestSupport.h"

#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/properties/FrameHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ScriptedItemsSource;
using Testing::FormatRanges;
using Testing::SelectionLog;
using Testing::TextItem;

// Counts up from first, so NumberRange(10, 3) gives 10, 11 and 12; the result is empty when count
// is zero or less.
std::vector<int> NumberRange(int first, int count)
{
    std::vector<int> values;
    for (int value = first; value < first + count; ++value)
        values.push_back(value);
    return values;
}

void ResetTo(ScriptedItemsSource& source, std::vector<int> values)
{
    // The values are swapped before the reset is announced, so that whoever reads the source in
    // answer to it finds the new items.
    source.values = std::move(values);
    source.Announce(ItemsChange::Reset());
}

class RefreshCountingList : public SelectingItemsControl {
public:
    int refreshed = 0;

protected:
    // Counts the calls of the hook and does nothing else, so a test can tell a refresh that
    // reached the selected item from one that did not.
    void OnSelectedItemRefreshed() override { ++refreshed; }
};

// Taking the pointer as IItemsSource converts a pointer to a derived source at the call, so
// SetValue is handed that type whichever source a test made.
void SetSource(ItemsControl& control, const std::shared_ptr<IItemsSource>& source)
{
    control.SetValue(ItemsControl::ItemsSourceProperty(), source);
}

TEST(SelectingItemsControl, ItemChangesRemapTheSelectionByIndex)
{
    struct Case {
        const char* name;
        SelectionMode mode;
        std::function<void(SelectingItemsControl&)> select;
        std::function<void(ScriptedItemsSource&)> change;
        std::string ranges;
        int selected;
        // Expected log entries in order, each written old>new. SelectionChanged also lists the
        // ranges removed and added, with both ends included; an empty list means the change must
        // pass without an announcement.
        std::vector<std::string> announced;
    };
    // Builds the set-up step for one index. The index is captured by value because the returned
    // function runs long after this call has ended.
    const auto selectIndex = [](int index) { return [index](SelectingItemsControl& list) { list.SelectIndex(index); }; };
    const Case cases[] = {
        {"an insert before the selection", SelectionMode::Single, selectIndex(3),
            [](auto& source) { source.Insert(0, { 100 }); }, "[4,4]", 4,
            {"SelectedIndex 3>4", "SelectionChanged 3>4 -{[3,3]} +{[4,4]}"}},
        {"an insert after the selection", SelectionMode::Single, selectIndex(3),
            [](auto& source) { source.Insert(5, { 100 }); }, "[3,3]", 3, {}},
        {"removing the selected item", SelectionMode::Single, selectIndex(3), [](auto& source) { source.Remove(3, 1); },
            "", -1, {"SelectedIndex 3>-1", "SelectedItem 3>", "SelectionChanged 3>-1 -{[3,3]} +{}"}},
        {"removing the selected item when one must stay selected", SelectionMode::AlwaysSelected, selectIndex(3),
            [](auto& source) { source.Remove(3, 1); }, "[0,0]", 0,
            {"SelectedIndex 3>0", "SelectedItem 3>0", "SelectionChanged 3>0 -{[3,3]} +{[0,0]}"}},
        {"removing the primary of a range", SelectionMode::Multiple,
            [](auto& list) {
                // SelectAdditional makes 3 the primary inside the range 2 to 4. Removing two items
                // at 3 then takes 3 and 4 away, so the primary falls back to 2, the one index
                // left.
                list.SelectRange(2, 4);
                list.SelectAdditional(3);
            },
            [](auto& source) { source.Remove(3, 2); }, "[2,2]", 2,
            {"SelectedIndex 3>2", "SelectedItem 3>2", "SelectionChanged 3>2 -{[3,4]} +{}"}},
        {"a move of the selected item", SelectionMode::Single, selectIndex(2),
            [](auto& source) { source.Move(2, 1, 6); }, "[6,6]", 6,
            {"SelectedIndex 2>6", "SelectionChanged 2>6 -{[2,2]} +{[6,6]}"}},
        {"a replace of the selected item", SelectionMode::Single, selectIndex(2),
            [](auto& source) { source.Replace(2, 1, { 99 }); }, "[2,2]", 2,
            {"SelectedItem 2>99", "SelectionChanged 2>2 -{} +{}"}},
        {"a reset", SelectionMode::Single, selectIndex(2), [](auto& source) { ResetTo(source, NumberRange(0, 3)); }, "",
            -1, {"SelectedIndex 2>-1", "SelectedItem 2>", "SelectionChanged 2>-1 -{[2,2]} +{}"}},
        {"a reset when one must stay selected", SelectionMode::AlwaysSelected, selectIndex(2),
            [](auto& source) { ResetTo(source, NumberRange(0, 3)); }, "[0,0]", 0,
            {"SelectedIndex 2>0", "SelectedItem 2>0", "SelectionChanged 2>0 -{[2,2]} +{[0,0]}"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto source = std::make_shared<ScriptedItemsSource>(NumberRange(0, 8));
        auto list = std::make_shared<SelectingItemsControl>();
        SetSource(*list, source);
        // The mode goes in before the selection, because the range case needs Multiple to hold
        // more than one index.
        list->SetSelectionMode(entry.mode);
        entry.select(*list);
        SelectionLog log(*list);
        // When the selected item only changes place, as in the move from 2 to 6, the index is
        // announced but the item is not. A replace at 2 is the reverse: the item changes from 2 to
        // 99 and SelectionChanged comes with no ranges, as the index stays.
        entry.change(*source);
        EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), entry.ranges);
        EXPECT_EQ(list->GetSelectedIndex(), entry.selected);
        // The current index ends on the primary in each of these cases, and so is -1 when nothing
        // is left selected.
        EXPECT_EQ(list->GetCurrentIndex(), entry.selected);
        EXPECT_EQ(log.entries, entry.announced);
        // The request follows the committed selection, so a later change starts from it.
        EXPECT_EQ(list->GetSelectionRequest(), list->GetSelectionModel().ToSelection());
    }
}

TEST(SelectingItemsControl, ARefreshOfTheSelectedItemCallsTheRefreshHook)
{
    auto source = std::make_shared<ScriptedItemsSource>(NumberRange(0, 4));
    auto list = std::make_shared<RefreshCountingList>();
    SetSource(*list, source);
    list->SelectIndex(1);

    // Item 2 is not selected, so its refresh must not reach the hook; the one at index 1 must.
    source->Refresh(2, { 88 });
    EXPECT_EQ(list->refreshed, 0);
    source->Refresh(1, { 77 });
    EXPECT_EQ(list->refreshed, 1);
    EXPECT_EQ(Testing::ItemText(list->GetSelectedItem()), "77");
    EXPECT_EQ(list->GetSelectedIndex(), 1);
}

TEST(SelectingItemsControl, ReplacingTheItemsSourceClearsTheSelectionOnce)
{
    struct Case {
        const char* name;
        SelectionMode mode;
        int selected;
        std::vector<std::string> announced;
    };
    const Case cases[] = {
        {"Single", SelectionMode::Single, -1,
            {"SelectedIndex 2>-1", "SelectedItem 2>", "SelectionChanged 2>-1 -{[2,2]} +{}"}},
        {"AlwaysSelected picks the first new item", SelectionMode::AlwaysSelected, 0,
            {"SelectedIndex 2>0", "SelectedItem 2>10", "SelectionChanged 2>0 -{[2,2]} +{[0,0]}"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<SelectingItemsControl>();
        SetSource(*list, std::make_shared<ScriptedItemsSource>(NumberRange(0, 5)));
        list->SetSelectionMode(entry.mode);
        list->SelectIndex(2);
        SelectionLog log(*list);

        // The new values start at 10, so the "10" in the log shows that index 0 was picked among
        // the new items and not the old ones.
        auto replacement = std::make_shared<ScriptedItemsSource>(NumberRange(10, 5));
        SetSource(*list, replacement);
        EXPECT_EQ(list->GetSelectedIndex(), entry.selected);
        // The reset that ends the replacement does not remap the selection a second time.
        EXPECT_EQ(log.entries, entry.announced);
        EXPECT_EQ(list->GetSelectionRequest(), list->GetSelectionModel().ToSelection());

        // The new source's own changes remap as usual.
        log.entries.clear();
        list->SelectIndex(1);
        // An insert before index 1 moves the selection to 2, which happens only if the list now
        // listens to the replacement.
        replacement->Insert(0, { 100 });
        EXPECT_EQ(list->GetSelectedIndex(), 2);
    }
}

TEST(SelectingItemsControl, AFailingAnnouncementStillPublishesTheNewItemsSource)
{
    auto list = std::make_shared<SelectingItemsControl>();
    SetSource(*list, std::make_shared<ScriptedItemsSource>(NumberRange(0, 5)));
    list->SelectIndex(2);
    // Captured by reference, so the handler can be made harmless for the last steps without being
    // removed.
    bool failing = true;
    const Subscription handler = list->SubscribeHandler(SelectingItemsControl::SelectionChangedEvent(),
        [&](LogicalObject&, RoutedEventArgs&) {
            if (failing)
                throw std::runtime_error("handler");
        });
    // Attached after the first source is set, so the single Reset expected below is the one that
    // ends the replacement.
    Testing::ItemsChangeRecorder resets(list->GetItemsView());

    auto replacement = std::make_shared<ScriptedItemsSource>(NumberRange(10, 3));
    // The handler's exception comes out of SetValue, but by then the new source must be in place,
    // the selection cleared and the Reset passed on to the view's listeners.
    EXPECT_THROW(SetSource(*list, replacement), std::runtime_error);
    EXPECT_EQ(list->GetItemsView().GetSource(), replacement);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    ASSERT_EQ(resets.Changes().size(), 1U);
    EXPECT_EQ(resets.Changes()[0].Kind, ItemsChangeKind::Reset);

    failing = false;
    list->SelectIndex(1);
    // The failure must not have cost the list its link to the new source: the insert still shifts
    // index 1 to 2.
    replacement->Insert(0, { 100 });
    EXPECT_EQ(list->GetSelectedIndex(), 2);
}

// A style value, for frames that change several properties in one commit.
FrameDeclaration StyleValue(const PropertyBase& property, ValueBox value)
{
    FrameDeclaration declaration;
    // Only the address is kept, so the property has to outlive the declaration.
    declaration.property = &property;
    declaration.source = ValueSource::Style;
    declaration.value = std::move(value);
    return declaration;
}

TEST(SelectingItemsControl, ARequestAndAModeChangedInOneCommitAnnounceOnce)
{
    auto list = std::make_shared<SelectingItemsControl>();
    SetSource(*list, std::make_shared<ScriptedItemsSource>(NumberRange(0, 5)));
    SelectionLog log(*list);
    const std::uint64_t before = list->GetSelectionCount();
    // Both changes are prepared against the same selection; the second plan
    // finds the first committed and commits nothing of its own.
    ValueFrame frame;
    // Without Multiple the requested range 1 to 2 would shrink to its primary, index 2, so the
    // outcome shows that mode and request took effect together.
    frame.push_back(StyleValue(SelectingItemsControl::SelectionModeProperty(), ValueBox::Box(SelectionMode::Multiple)));
    frame.push_back(
        StyleValue(SelectingItemsControl::SelectionRequestProperty(), ValueBox::Box(Testing::MakeSelection({ { 1, 2 } }, 2, 1))));
    FrameHandle handle;
    list->AttachEngineFrameByValue(std::move(frame), handle);

    EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), "[1,2]");
    EXPECT_EQ(list->GetSelectionModel().GetAnchorIndex(), 1);
    EXPECT_EQ(log.entries,
        (std::vector<std::string> { "SelectedIndex -1>2", "SelectedItem >2", "SelectionChanged -1>2 -{} +{[1,2]}" }));
    // Two indices are selected but the count rises by one: it follows commits, not selected items.
    EXPECT_EQ(list->GetSelectionCount(), before + 1);
}

TEST(SelectingItemsControl, ARequestThatChangesWithTheItemsSourceSelectsAmongTheNewItems)
{
    auto list = std::make_shared<SelectingItemsControl>();
    SelectionLog log(*list);

    // Both values arrive in one commit, as a style applies them.
    ValueFrame frame;
    // Boxed as a pointer to IItemsSource, the type that SetSource passes for this property too,
    // and not as a pointer to the scripted class.
    frame.push_back(StyleValue(ItemsControl::ItemsSourceProperty(),
        ValueBox::Box(std::shared_ptr<IItemsSource>(std::make_shared<ScriptedItemsSource>(NumberRange(10, 3))))));
    // The list has no items before the commit, so index 1 can only be found among 10, 11 and 12,
    // which makes the selected item 11.
    frame.push_back(StyleValue(SelectingItemsControl::SelectionRequestProperty(), ValueBox::Box(Selection::FromIndex(1))));
    FrameHandle handle;
    list->AttachEngineFrameByValue(std::move(frame), handle);

    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(Testing::ItemText(list->GetSelectedItem()), "11");
    EXPECT_EQ(list->GetSelectionRequest(), Selection::FromIndex(1));
    EXPECT_EQ(log.entries,
        (std::vector<std::string> { "SelectedIndex -1>1", "SelectedItem >11", "SelectionChanged -1>1 -{} +{[1,1]}" }));
}

TEST(SelectingItemsControl, ARequestBeyondTheItemsIsKeptUntilTheItemsChange)
{
    auto list = std::make_shared<SelectingItemsControl>();
    Testing::TextItems(*list, { "a", "b" });
    // Two items reach only index 1, so nothing is selected, but the request for 3 is remembered.
    list->SetSelectedIndex(3);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetSelectionRequest(), Selection::FromIndex(3));

    // An items change settles the request to what the items allow.
    list->AddItem(TextItem("c"));
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetSelectionRequest(), Selection {});
}

} // namespace
} // namespace Tovalin
