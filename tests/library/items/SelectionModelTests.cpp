/*
 * Drives the selection model directly, without a control, against a source whose items are plain
 * numbers. A test commits a selection or runs an operation, then compares the selected runs, the
 * selected index, the anchor and the returned delta with what it expects. For items changes the
 * test edits the source first and then passes the matching change, because the model reads its
 * selected item from the source as it is by then. The last test repeats this with random edits and
 * works out the right answer by looking up identities.
 */
#include "tovalin/library/items/SelectionModel.h"

#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/library/items/ItemsChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

using ModelRuns = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Items are numbered identities; a test edits them directly and then hands
// the model the matching change.
class ModelTestSource final : public IItemsSource {
public:
    // Identities start at 100, so the item at index 2 is 102 and an index mistaken for an item
    // shows up at once.
    explicit ModelTestSource(int count = 0)
    {
        for (int i = 0; i < count; ++i)
            ids.push_back(nextId++);
    }

    std::uint64_t GetCount() const override { return ids.size(); }
    ContentValue GetAt(std::uint64_t index) const override
    {
        // Lets a test make reads fail at a chosen moment, while GetCount goes on working.
        if (failReads)
            throw std::runtime_error("source failed");
        // The checked at() throws for an index past the end, so a model that reads outside the
        // items fails the test.
        return ContentValue::FromData(ids.at(static_cast<std::size_t>(index)));
    }
    std::uint64_t GetVersion() const override { return 0; }
    // Hands back an empty subscription and drops the callback, so the model learns of a change
    // only when a test calls ApplyItemsChanges.
    Subscription Subscribe(ItemsChangedCallback) override { return {}; }

    std::vector<int> ids;
    // Only counts up, so an identity taken from here is not handed out twice, even after its item
    // was removed.
    int nextId = 100;
    bool failReads = false;
};

// Both ends of a run are included: { 1, 3 } stands for the indices 1, 2 and 3.
IndexRangeSet ModelSetOf(const ModelRuns& runs)
{
    IndexRangeSet set;
    for (const auto& [start, end] : runs)
        set.Add(IndexRange(start, end));
    return set;
}

// The way back from ModelSetOf, into a type that gtest can compare and print.
ModelRuns ModelRunsOf(const IndexRangeSet& set)
{
    ModelRuns runs;
    for (const IndexRange& range : set.GetRanges())
        runs.emplace_back(range.Start, range.End);
    return runs;
}

// Boxes an int just as GetAt does, so the result can be compared with an item the model read from
// the source.
ContentValue ModelItem(int id)
{
    return ContentValue::FromData(id);
}

// The invariants every commit leaves behind.
void ExpectCommittedModel(const SelectionModel& model, SelectionMode mode, const ModelTestSource& source)
{
    const IndexRangeSet& ranges = model.GetRanges();
    // A commit also brings the current index back to the selected one, so this holds after a
    // commit but not after SetCurrentIndex.
    EXPECT_EQ(model.GetSelectedIndex(), model.GetCurrentIndex());
    // With nothing selected, both indices are -1 and there is no item. The early return also keeps
    // the -1 from being cast to a huge unsigned index in the read at the end.
    if (ranges.IsEmpty()) {
        EXPECT_EQ(-1, model.GetSelectedIndex());
        EXPECT_EQ(-1, model.GetAnchorIndex());
        EXPECT_TRUE(model.GetSelectedItem().IsEmpty());
        return;
    }
    EXPECT_TRUE(model.IsSelected(model.GetSelectedIndex()));
    EXPECT_TRUE(model.IsSelected(model.GetAnchorIndex()));
    // The runs are in ascending order, so the end of the last one is the highest selected index
    // and one comparison covers them all.
    EXPECT_LT(static_cast<std::uint64_t>(ranges.GetRanges().back().End), source.GetCount());
    // Every mode but Multiple holds a single index, including a mode value that the enum does not
    // name.
    if (mode != SelectionMode::Multiple) {
        EXPECT_EQ(1u, ranges.GetSelectedCount());
    }
    EXPECT_EQ(source.GetAt(static_cast<std::uint64_t>(model.GetSelectedIndex())), model.GetSelectedItem());
}

TEST(SelectionModel, CommitFitsTheRequestToTheModeAndTheItems)
{
    // The first runs, primary and anchor are the request; the committed runs and the two indices
    // after them are what the model should make of it.
    struct Case {
        const char* name;
        int count;
        SelectionMode mode;
        ModelRuns runs;
        std::int32_t primary;
        std::int32_t anchor;
        ModelRuns committed;
        std::int32_t selectedIndex;
        std::int32_t anchorIndex;
    };
    // A primary outside the committed runs gives way to the last selected index, and an anchor
    // outside them to the primary. Clipping { 3, 9 } to five items leaves { 3, 4 }, so primary 8
    // becomes 4 and anchor 8 follows it to 4. In the next row primary 8 falls back to 2, while
    // anchor 1 is still selected and stays.
    const Case cases[] = {
        { "single keeps the primary", 5, SelectionMode::Single, { { 1, 3 } }, 2, 2, { { 2, 2 } }, 2, 2 },
        { "single without the primary keeps the last", 5, SelectionMode::Single, { { 1, 3 } }, 7, 7, { { 3, 3 } }, 3,
            3 },
        { "always selected selects the first item", 5, SelectionMode::AlwaysSelected, {}, -1, -1, { { 0, 0 } }, 0, 0 },
        { "always selected without items", 0, SelectionMode::AlwaysSelected, {}, -1, -1, {}, -1, -1 },
        { "multiple is clipped to the items", 5, SelectionMode::Multiple, { { 3, 9 } }, 8, 8, { { 3, 4 } }, 4, 4 },
        { "runs past the items are dropped", 5, SelectionMode::Multiple, { { 1, 2 }, { 7, 9 } }, 8, 1, { { 1, 2 } }, 2,
            1 },
        { "an unselected anchor becomes the primary", 5, SelectionMode::Multiple, { { 1, 3 } }, 2, 4, { { 1, 3 } }, 2,
            2 },
        { "nothing without items", 0, SelectionMode::Multiple, { { 0, 3 } }, 1, 1, {}, -1, -1 },
        { "other modes act as single", 5, static_cast<SelectionMode>(7), { { 0, 4 } }, 1, 1, { { 1, 1 } }, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTestSource source(c.count);
        SelectionModel model;
        // The model starts empty, so the delta must list all committed indices as added and none
        // as removed, and a commit that ends up empty is no change.
        const SelectionDelta delta = model.Commit(ModelSetOf(c.runs), c.primary, c.anchor, c.mode, source);
        EXPECT_EQ(c.committed, ModelRunsOf(model.GetRanges()));
        EXPECT_EQ(c.selectedIndex, model.GetSelectedIndex());
        EXPECT_EQ(c.anchorIndex, model.GetAnchorIndex());
        ExpectCommittedModel(model, c.mode, source);
        EXPECT_EQ(c.committed, ModelRunsOf(delta.Added));
        EXPECT_TRUE(delta.Removed.IsEmpty());
        EXPECT_EQ(c.selectedIndex, delta.NewSelectedIndex);
        EXPECT_EQ(!c.committed.empty(), delta.Changed);
    }
}

TEST(SelectionModel, DeltaReportsWhatChangedAndWhetherFocusMoved)
{
    ModelTestSource source(8);
    SelectionModel model;
    model.Commit(ModelSetOf({ { 1, 3 } }), 2, 1, SelectionMode::Multiple, source);

    // Going from 1-3 to 2-5 drops 1 and adds 4 and 5. The shared indices 2 and 3 appear in neither
    // set.
    SelectionDelta delta = model.Commit(ModelSetOf({ { 2, 5 } }), 5, 2, SelectionMode::Multiple, source);
    EXPECT_TRUE(delta.Changed);
    EXPECT_TRUE(delta.FocusChanged);
    EXPECT_EQ((ModelRuns { { 1, 1 } }), ModelRunsOf(delta.Removed));
    EXPECT_EQ((ModelRuns { { 4, 5 } }), ModelRunsOf(delta.Added));
    EXPECT_EQ(2, delta.OldSelectedIndex);
    EXPECT_EQ(5, delta.NewSelectedIndex);
    EXPECT_EQ(ModelItem(source.ids[2]), delta.OldSelectedItem);
    EXPECT_EQ(ModelItem(source.ids[5]), delta.NewSelectedItem);

    // Repeating the same request must come back as no change at all, or listeners would be told
    // about nothing.
    delta = model.Commit(ModelSetOf({ { 2, 5 } }), 5, 2, SelectionMode::Multiple, source);
    EXPECT_FALSE(delta.Changed);
    EXPECT_FALSE(delta.FocusChanged);
    EXPECT_TRUE(delta.Removed.IsEmpty());
    EXPECT_TRUE(delta.Added.IsEmpty());

    // Moves the current index alone to 4 while 5 stays selected. The commit that follows selects
    // the same indices, so Changed stays false, yet it draws the current index back to 5 and
    // reports that as FocusChanged.
    EXPECT_TRUE(model.SetCurrentIndex(4, source));
    EXPECT_EQ(4, model.GetCurrentIndex());
    EXPECT_EQ(5, model.GetSelectedIndex());
    delta = model.Commit(ModelSetOf({ { 2, 5 } }), 5, 2, SelectionMode::Multiple, source);
    EXPECT_FALSE(delta.Changed);
    EXPECT_TRUE(delta.FocusChanged);
    EXPECT_EQ(5, model.GetCurrentIndex());

    // Only the anchor moves.
    delta = model.Commit(ModelSetOf({ { 2, 5 } }), 5, 3, SelectionMode::Multiple, source);
    // FocusChanged covers the anchor as well: it goes from 2 to 3 here while the selected index
    // stays 5.
    EXPECT_FALSE(delta.Changed);
    EXPECT_TRUE(delta.FocusChanged);

    // Same indices, another item at the selected index.
    source.ids[5] = 999;
    // The commit reads the item at 5 again and compares it with the one it held, 105 against 999,
    // so the selection counts as changed although no index moved.
    delta = model.Commit(ModelSetOf({ { 2, 5 } }), 5, 3, SelectionMode::Multiple, source);
    EXPECT_TRUE(delta.Changed);
    EXPECT_EQ(ModelItem(999), model.GetSelectedItem());
}

TEST(SelectionModel, CurrentIndexMovesAloneAndOnlyWithinTheItems)
{
    ModelTestSource source(3);
    SelectionModel model;
    model.Commit(ModelSetOf({ { 1, 1 } }), 1, 1, SelectionMode::Single, source);
    // The commit left the current index at 1, so there is nothing to move; the result tells
    // whether the index changed.
    EXPECT_FALSE(model.SetCurrentIndex(1, source));
    // With three items 3 is one past the end. It is turned into -1, which still counts as a move
    // from 1.
    EXPECT_TRUE(model.SetCurrentIndex(3, source));
    EXPECT_EQ(-1, model.GetCurrentIndex());
    // -5 also becomes -1, and the index is -1 already, so the result is false.
    EXPECT_FALSE(model.SetCurrentIndex(-5, source));
    EXPECT_TRUE(model.SetCurrentIndex(0, source));
    EXPECT_EQ(0, model.GetCurrentIndex());
    // The selected index, the anchor and the runs are where the commit put them; only the current
    // index moved.
    EXPECT_EQ(1, model.GetSelectedIndex());
    EXPECT_EQ(1, model.GetAnchorIndex());
    EXPECT_EQ((ModelRuns { { 1, 1 } }), ModelRunsOf(model.GetRanges()));
}

TEST(SelectionModel, OperationsBuildTheirRequests)
{
    enum class Operation { Deselect, SelectAdditional, SelectRange, SelectAll, Clear };
    struct Case {
        const char* name;
        int count;
        SelectionMode mode;
        // The selection in place before the operation runs. It goes through Commit too, so it
        // should already fit the mode and the count, or the operation starts from something else.
        ModelRuns start;
        std::int32_t startPrimary;
        std::int32_t startAnchor;
        Operation operation;
        // Deselect and SelectAdditional take a as their index, SelectRange takes a and b as its
        // two bounds, and SelectAll and Clear use neither.
        std::int32_t a;
        std::int32_t b;
        ModelRuns committed;
        std::int32_t selectedIndex;
        std::int32_t anchorIndex;
    };
    // Selecting 1 to 3 makes the first bound the anchor and the second the primary. With -2 to 20
    // over five items neither bound survives the clipping to { 0, 4 }, so the primary falls back
    // to the last index, 4, and the anchor follows it. Outside Multiple only the second bound is
    // selected. An index or a range wholly outside the items leaves the selection as it was, and
    // clearing under AlwaysSelected goes back to index 0.
    const Case cases[] = {
        { "deselect the primary falls back to the last selected", 5, SelectionMode::Multiple, { { 1, 2 }, { 4, 4 } }, 4,
            1, Operation::Deselect, 4, 0, { { 1, 2 } }, 2, 1 },
        { "deselect the anchor moves it to the primary", 5, SelectionMode::Multiple, { { 1, 4 } }, 4, 1,
            Operation::Deselect, 1, 0, { { 2, 4 } }, 4, 4 },
        { "deselect the last index", 5, SelectionMode::Single, { { 3, 3 } }, 3, 3, Operation::Deselect, 3, 0, {}, -1,
            -1 },
        { "deselect outside the items", 5, SelectionMode::Multiple, { { 1, 2 } }, 2, 1, Operation::Deselect, 9, 0,
            { { 1, 2 } }, 2, 1 },
        { "select additional in multiple adds", 5, SelectionMode::Multiple, { { 0, 0 } }, 0, 0,
            Operation::SelectAdditional, 3, 0, { { 0, 0 }, { 3, 3 } }, 3, 3 },
        { "select additional in single replaces", 5, SelectionMode::Single, { { 0, 0 } }, 0, 0,
            Operation::SelectAdditional, 3, 0, { { 3, 3 } }, 3, 3 },
        { "select additional outside the items", 5, SelectionMode::Multiple, { { 0, 1 } }, 1, 0,
            Operation::SelectAdditional, 9, 0, { { 0, 1 } }, 1, 0 },
        { "select range adds in multiple", 8, SelectionMode::Multiple, { { 6, 6 } }, 6, 6, Operation::SelectRange, 1, 3,
            { { 1, 3 }, { 6, 6 } }, 3, 1 },
        { "select range is clipped", 5, SelectionMode::Multiple, {}, -1, -1, Operation::SelectRange, -2, 20,
            { { 0, 4 } }, 4, 4 },
        { "select range in single selects the index", 5, SelectionMode::Single, { { 0, 0 } }, 0, 0,
            Operation::SelectRange, 1, 3, { { 3, 3 } }, 3, 3 },
        { "select range wholly outside", 5, SelectionMode::Multiple, { { 0, 0 } }, 0, 0, Operation::SelectRange, 7, 9,
            { { 0, 0 } }, 0, 0 },
        { "select all keeps the primary", 5, SelectionMode::Multiple, { { 2, 2 } }, 2, 2, Operation::SelectAll, 0, 0,
            { { 0, 4 } }, 2, 2 },
        { "select all from nothing", 5, SelectionMode::Multiple, {}, -1, -1, Operation::SelectAll, 0, 0, { { 0, 4 } },
            0, 0 },
        { "select all outside multiple keeps one", 5, SelectionMode::Single, { { 2, 2 } }, 2, 2, Operation::SelectAll,
            0, 0, { { 2, 2 } }, 2, 2 },
        { "select all without items", 0, SelectionMode::Multiple, {}, -1, -1, Operation::SelectAll, 0, 0, {}, -1, -1 },
        { "clear", 5, SelectionMode::Multiple, { { 1, 3 } }, 2, 1, Operation::Clear, 0, 0, {}, -1, -1 },
        { "clear always selected", 5, SelectionMode::AlwaysSelected, { { 3, 3 } }, 3, 3, Operation::Clear, 0, 0,
            { { 0, 0 } }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTestSource source(c.count);
        SelectionModel model;
        // The delta of this first commit is ignored; only the state after the operation counts.
        model.Commit(ModelSetOf(c.start), c.startPrimary, c.startAnchor, c.mode, source);
        switch (c.operation) {
        case Operation::Deselect:
            model.Deselect(c.a, c.mode, source);
            break;
        case Operation::SelectAdditional:
            model.SelectAdditional(c.a, c.mode, source);
            break;
        case Operation::SelectRange:
            model.SelectRange(c.a, c.b, c.mode, source);
            break;
        case Operation::SelectAll:
            model.SelectAll(c.mode, source);
            break;
        case Operation::Clear:
            model.Clear(c.mode, source);
            break;
        }
        // Runs, primary and anchor are compared separately, because an operation can get the runs
        // right and still leave the wrong primary or anchor, as deselecting either of them shows.
        EXPECT_EQ(c.committed, ModelRunsOf(model.GetRanges()));
        EXPECT_EQ(c.selectedIndex, model.GetSelectedIndex());
        EXPECT_EQ(c.anchorIndex, model.GetAnchorIndex());
        ExpectCommittedModel(model, c.mode, source);
    }
}

TEST(SelectionModel, SelectAllPrefersTheCurrentIndexOverTheFirst)
{
    ModelTestSource source(6);
    SelectionModel model;
    // Nothing is selected yet, so this sets only the current index. SelectAll has no primary to
    // keep and takes 4 for both primary and anchor, where a new model would give 0.
    model.SetCurrentIndex(4, source);
    model.SelectAll(SelectionMode::Multiple, source);
    EXPECT_EQ((ModelRuns { { 0, 5 } }), ModelRunsOf(model.GetRanges()));
    EXPECT_EQ(4, model.GetSelectedIndex());
    EXPECT_EQ(4, model.GetAnchorIndex());
}

TEST(SelectionModel, ItemsChangesMoveTheSelectionWithItsItems)
{
    struct Case {
        const char* name;
        SelectionMode mode;
        ModelRuns start;
        // Serves as the anchor too, so each case starts with both at the same index.
        std::int32_t primary;
        ItemsChange change;
        ModelRuns committed;
        std::int32_t selectedIndex;
    };
    // Adding two items at 0 shifts 2-4 to 4-6 and the primary from 3 to 5. Removing two at 3 takes
    // the primary along with 4, so the remaining index 2 becomes primary. Moving the selected item
    // from 1 to 4 takes the selection with it, while replacing it leaves index 1 selected. A reset
    // drops everything, after which AlwaysSelected picks index 0 again.
    const Case cases[] = {
        { "add before", SelectionMode::Multiple, { { 2, 4 } }, 3, ItemsChange::Add(0, 2), { { 4, 6 } }, 5 },
        { "remove the primary", SelectionMode::Multiple, { { 2, 4 } }, 3, ItemsChange::Remove(3, 2), { { 2, 2 } }, 2 },
        { "reset", SelectionMode::Multiple, { { 2, 4 } }, 3, ItemsChange::Reset(), {}, -1 },
        { "reset while always selected", SelectionMode::AlwaysSelected, { { 3, 3 } }, 3, ItemsChange::Reset(),
            { { 0, 0 } }, 0 },
        { "move the primary", SelectionMode::Single, { { 1, 1 } }, 1, ItemsChange::Move(1, 1, 4), { { 4, 4 } }, 4 },
        { "replace the primary", SelectionMode::Single, { { 1, 1 } }, 1, ItemsChange::Replace(1, 1, 1), { { 1, 1 } },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTestSource source(8);
        SelectionModel model;
        model.Commit(ModelSetOf(c.start), c.primary, c.primary, c.mode, source);
        // ApplyItemsChanges takes a batch; here it holds one change, and the refresh test below
        // sends two in order.
        Internal::InlineVector<ItemsChange, 2> changes;
        changes.push_back(c.change);
        // The insert has to come before ApplyItemsChanges, which reads the selected item at its
        // new index. With two items put in front, 103 moves from 3 to 5, where the model should
        // find it.
        if (c.change.Kind == ItemsChangeKind::Add)
            source.ids.insert(source.ids.begin(), 2, 7);
        const SelectionDelta delta = model.ApplyItemsChanges(changes, c.mode, source);
        EXPECT_EQ(c.committed, ModelRunsOf(model.GetRanges()));
        EXPECT_EQ(c.selectedIndex, model.GetSelectedIndex());
        // The old index is the one before the change, not the shifted one: 3 for the first case,
        // although the primary ends up at 5.
        EXPECT_EQ(c.primary, delta.OldSelectedIndex);
        // None of these changes is a refresh, so the flag must stay false even where the selected
        // item moved or was replaced.
        EXPECT_FALSE(delta.SelectedItemRefreshed);
        ExpectCommittedModel(model, c.mode, source);
    }
}

TEST(SelectionModel, RefreshOfTheSelectedItemIsReported)
{
    struct Case {
        const char* name;
        // Applied as one batch, in this order.
        std::vector<ItemsChange> changes;
        // Decides whether the item at 2 gets another identity before the changes are sent, and
        // doubles as the expected value of Changed.
        bool itemChanged;
        bool refreshed;
    };
    // Index 2 is selected. Refreshing three items from 1 covers it, refreshing two from 4 does
    // not. The flag is about the refresh, not about a different item, so an equal item still
    // reports it while Changed stays false. A later shift keeps the flag, as the item only moves
    // from 2 to 3, but a replace or a reset of the selected item cancels it.
    const Case cases[] = {
        { "refresh of the selected item", { ItemsChange::Refresh(2, 1) }, true, true },
        { "refresh with an equal item", { ItemsChange::Refresh(1, 3) }, false, true },
        { "refresh elsewhere", { ItemsChange::Refresh(4, 2) }, false, false },
        { "refresh then replace", { ItemsChange::Refresh(2, 1), ItemsChange::Replace(2, 1, 1) }, true, false },
        { "refresh then a shift", { ItemsChange::Refresh(2, 1), ItemsChange::Add(0, 1) }, true, true },
        { "refresh then reset", { ItemsChange::Refresh(2, 1), ItemsChange::Reset() }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTestSource source(6);
        SelectionModel model;
        model.ApplyRequest(Selection::FromIndex(2), SelectionMode::Single, source);
        // This must happen before the loop below: after an insert at the front, index 2 would be
        // another item and the selected one would be at 3.
        if (c.itemChanged)
            source.ids[2] = 555;
        Internal::InlineVector<ItemsChange, 2> changes;
        for (const ItemsChange& change : c.changes) {
            changes.push_back(change);
            if (change.Kind == ItemsChangeKind::Add)
                source.ids.insert(source.ids.begin(), 1, 9);
        }
        // After a refresh and a reset nothing is selected any more, so Changed is true there
        // because the selection is lost.
        const SelectionDelta delta = model.ApplyItemsChanges(changes, SelectionMode::Single, source);
        EXPECT_EQ(c.refreshed, delta.SelectedItemRefreshed);
        EXPECT_EQ(c.itemChanged, delta.Changed);
    }
}

TEST(SelectionModel, SourceThatFailsToReadLeavesTheModelAsItWas)
{
    ModelTestSource source(5);
    SelectionModel model;
    model.Commit(ModelSetOf({ { 1, 2 } }), 2, 1, SelectionMode::Multiple, source);
    // Fails only after the first commit, so there is a good state to lose. SelectAll needs the
    // selected item from the source, and that read has to come before the model writes any of its
    // own fields, or the checks below would find a mix of old and new.
    source.failReads = true;
    EXPECT_THROW(model.SelectAll(SelectionMode::Multiple, source), std::runtime_error);
    EXPECT_EQ((ModelRuns { { 1, 2 } }), ModelRunsOf(model.GetRanges()));
    EXPECT_EQ(2, model.GetSelectedIndex());
    EXPECT_EQ(1, model.GetAnchorIndex());
    // The expected item is built from the identity directly, because GetAt would still throw here.
    EXPECT_EQ(ModelItem(source.ids[2]), model.GetSelectedItem());
}

TEST(SelectionModel, ToSelectionDescribesTheCommittedModel)
{
    ModelTestSource source(5);
    SelectionModel model;
    // A model that has committed nothing equals a default Selection.
    EXPECT_EQ(Selection(), model.ToSelection());
    model.Commit(ModelSetOf({ { 1, 3 } }), 2, 1, SelectionMode::Multiple, source);
    // Runs, primary and anchor all come back; they are three different values here, so swapping
    // primary and anchor would show.
    EXPECT_EQ(Selection(ModelSetOf({ { 1, 3 } }), 2, 1), model.ToSelection());
}

// A plain model of identities: which items are selected, and which one is primary.
TEST(SelectionModel, RandomItemsChangesKeepTheSelectedItems)
{
    // The fixed seed gives the same generator output on every run. The distribution below may turn
    // it into other numbers under another standard library, so a failing step number need not
    // carry over.
    std::mt19937 random(1912);
    ModelTestSource source(25);
    SelectionModel model;
    // These two are the expected state, kept by identity so that no index arithmetic is needed. A
    // primary of -1 means none; real identities start at 100.
    std::vector<int> selectedIds;
    int primaryId = -1;
    const SelectionMode mode = SelectionMode::Multiple;

    // The bound is included. pick(count) can therefore return the position past the last item,
    // which is fine for an insert or an empty range; choosing an existing item needs size() - 1
    // and a list that is not empty.
    auto pick = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound)(random);
    };
    for (int step = 0; step < 2500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (!source.ids.empty() && random() % 3 == 0) {
            const auto index = static_cast<std::int32_t>(pick(source.ids.size() - 1));
            model.SelectAdditional(index, mode, source);
            const int id = source.ids[static_cast<std::size_t>(index)];
            // Selecting an index that is already selected only makes it the primary, so the
            // identity must not be listed twice.
            if (std::find(selectedIds.begin(), selectedIds.end(), id) == selectedIds.end())
                selectedIds.push_back(id);
            primaryId = id;
        }

        ItemsChange change;
        // Taken before the edit, because the positions in a change refer to the list as it was.
        const std::size_t count = source.ids.size();
        switch (random() % 5) {
        case 0: {
            const std::size_t at = pick(count);
            // May be 0, so a change that covers no items is tried as well; the remove, move and
            // refresh cases can produce one too.
            const std::size_t added = pick(3);
            for (std::size_t k = 0; k < added; ++k)
                source.ids.insert(source.ids.begin() + static_cast<std::ptrdiff_t>(at), source.nextId++);
            change = ItemsChange::Add(at, added);
            break;
        }
        case 1: {
            const std::size_t at = pick(count);
            // At most three, and no more than there are items from here to the end; at the end
            // itself that leaves 0.
            const std::size_t removed = pick(std::min<std::size_t>(count - at, 3));
            source.ids.erase(source.ids.begin() + static_cast<std::ptrdiff_t>(at),
                source.ids.begin() + static_cast<std::ptrdiff_t>(at + removed));
            change = ItemsChange::Remove(at, removed);
            break;
        }
        case 2: {
            const std::size_t at = pick(count);
            const std::size_t moved = pick(std::min<std::size_t>(count - at, 3));
            // Counted in the list with the block already taken out. With five items and two moved,
            // three remain and the target lies between 0 and 3, where 3 puts the block at the end.
            const std::size_t to = pick(count - moved);
            std::vector<int> block(source.ids.begin() + static_cast<std::ptrdiff_t>(at),
                source.ids.begin() + static_cast<std::ptrdiff_t>(at + moved));
            source.ids.erase(source.ids.begin() + static_cast<std::ptrdiff_t>(at),
                source.ids.begin() + static_cast<std::ptrdiff_t>(at + moved));
            source.ids.insert(source.ids.begin() + static_cast<std::ptrdiff_t>(to), block.begin(), block.end());
            change = ItemsChange::Move(at, moved, to);
            break;
        }
        case 3: {
            const std::size_t at = pick(count);
            // Changes no identity, so the selected indices must stay as they are.
            change = ItemsChange::Refresh(at, pick(count - at));
            break;
        }
        default:
            // One time in ten the whole list is replaced with new identities, so no selected item
            // survives; otherwise one item is appended at the old count.
            if (random() % 10 == 0) {
                source.ids.clear();
                for (int k = 0; k < 15; ++k)
                    source.ids.push_back(source.nextId++);
                change = ItemsChange::Reset();
            } else {
                source.ids.push_back(source.nextId++);
                change = ItemsChange::Add(count, 1);
            }
            break;
        }

        Internal::InlineVector<ItemsChange, 2> changes;
        changes.push_back(change);
        model.ApplyItemsChanges(changes, mode, source);

        // The surviving selected items, wherever they went.
        IndexRangeSet expected;
        // Looking each identity up gives the expected indices without repeating the shifting that
        // the model does.
        std::vector<int> survivors;
        for (int id : selectedIds) {
            const auto found = std::find(source.ids.begin(), source.ids.end(), id);
            if (found != source.ids.end()) {
                const auto index = static_cast<std::int32_t>(found - source.ids.begin());
                expected.Add(IndexRange(index, index));
                survivors.push_back(id);
            }
        }
        selectedIds = std::move(survivors);
        // Asserts rather than expects: a later step builds on this state, so going on after a
        // mismatch would only bury the first failure.
        ASSERT_EQ(ModelRunsOf(expected), ModelRunsOf(model.GetRanges()));
        const auto primary = std::find(source.ids.begin(), source.ids.end(), primaryId);
        // A primary that is still in the list has to stay primary at its new index.
        if (primary != source.ids.end() && !selectedIds.empty()) {
            ASSERT_EQ(primary - source.ids.begin(), model.GetSelectedIndex());
        } else {
            // Otherwise the last selected index takes over. With 1, 4 and 6 selected and the
            // primary at 4 removed alone, 1 and 5 remain and 5 is expected.
            const std::int32_t fallback = expected.IsEmpty() ? -1 : expected.GetRanges().back().End;
            ASSERT_EQ(fallback, model.GetSelectedIndex());
            // The expected state takes on the fallback as its primary, so later steps follow the
            // same item as the model.
            primaryId = fallback < 0 ? -1 : source.ids[static_cast<std::size_t>(fallback)];
        }
        ExpectCommittedModel(model, mode, source);
    }
}

} // namespace
} // namespace Tovalin
