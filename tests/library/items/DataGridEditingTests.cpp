/*
 * Drives a DataGrid's cell edit from BeginEdit to its end, with the column's answer to a commit
 * scripted by the test. A test usually opens an editor with Begin, installs a rule in the column's
 * commit, calls TryCommitEdit or EndEdit, and then checks the edit state, the editor, the error
 * text and the order of the published property changes. The answer may come at once, or stay
 * pending through a ControlledCommit whose outcome arrives inside Attach or later through
 * Complete. Several tests let property handlers throw, end the edit or call back into the grid in
 * the middle of a transition.
 */
#include "tests/library/items/DataGridTestSupport.h"
#include "tovalin/input/KeyboardEventArgs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

using DataGridEditing = DataGridFixture;

using Names = std::vector<std::string>;

// Carries no pending operation, so the grid has its final answer as soon as CommitEdit returns.
// The message may be empty; the grid then shows a default text of its own.
DataGridEditResult Refusal(std::string message)
{
    return DataGridEditResult(DataGridEditResultKind::Rejected, std::move(message), nullptr);
}

// True from TryCommitEdit means that no edit stands in the caller's way, not that a value was
// written. Without an open edit both calls must therefore leave the grid as it was.
TEST_F(DataGridEditing, CommitWithoutAnEditGoesOnAndPublishesNothing)
{
    EditPropertyLog log(*grid);
    EXPECT_TRUE(grid->TryCommitEdit());
    grid->EndEdit(true);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::NotEditing);
}

TEST_F(DataGridEditing, BeginOpensTheEditorOverItsCell)
{
    EditPropertyLog log(*grid);
    const auto editor = Begin({ 1, 2 });
    EXPECT_EQ(grid->GetEditingCell(), (DataGridCellIndex { 1, 2 }));
    EXPECT_TRUE(grid->GetIsEditing());
    EXPECT_EQ(EditorPresenter()->GetEditor(), editor);
    // The cell is announced before the flag, both when an edit opens and when it ends.
    EXPECT_EQ(log.Names(), (Names { "EditingCell", "IsEditing" }));
    // A cell that does not exist opens nothing and leaves the open edit alone.
    for (const DataGridCellIndex cell : { DataGridCellIndex { 3, 0 }, DataGridCellIndex { -1, 0 }, DataGridCellIndex { 0, 3 } })
        EXPECT_FALSE(grid->BeginEdit(cell, std::make_shared<Control>(), Rect {}, Rect {})) << cell.Row << "," << cell.Column;
    // The indices above are one past the last row, below the first row and one past the last
    // column. A zero count shows that a bad cell is turned down before the column of the open edit
    // is asked to commit.
    EXPECT_EQ(columns[2]->commitCalls, 0);
    // No second edit while one stays open and refuses to commit.
    columns[2]->commit = [](const ContentValue&, Control&) { return Refusal("No"); };
    // Cell { 0, 0 } exists, so what stops this call is the refusal of column 2, whose edit is
    // still open.
    EXPECT_FALSE(grid->BeginEdit({ 0, 0 }, std::make_shared<Control>(), Rect {}, Rect {}));
    EXPECT_EQ(grid->GetEditor(), editor);
}

TEST_F(DataGridEditing, AnImmediateCommitEndsTheEditAndReturnsFocusToTheGrid)
{
    // The grid has to accept focus itself, or it could not take it over when the editor goes.
    grid->SetIsFocusable(true);
    const auto editor = Begin();
    ASSERT_EQ(Focus().GetFocusedElement(), editor.get());
    ContentValue committedItem;
    columns[0]->commit = [&](const ContentValue& item, Control& control) {
        committedItem = item;
        EXPECT_EQ(&control, editor.get());
        return DataGridEditResult {};
    };
    // Created after Begin, so the changes published on opening are not in the log.
    EditPropertyLog log(*grid);
    EXPECT_TRUE(grid->TryCommitEdit());
    // Begin opens row 1 by default, and the rows are "one", "two" and "three", so the column is
    // handed "two".
    EXPECT_EQ(committedItem.GetData().Unbox<std::string>(), "two");
    EXPECT_EQ(log.Names(), (Names { "EditingCell", "IsEditing" }));
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(EditorPresenter()->GetEditor(), nullptr);
    EXPECT_EQ(Focus().GetFocusedElement(), grid.get());
}

// Row 2 is being edited when the list shrinks to a single item, so there is no item left to hand
// to the column. The edit is given up without a CommitEdit call, and TryCommitEdit still answers
// true because nothing is open afterwards.
TEST_F(DataGridEditing, AnEditWhoseRowWentAwayEndsWithoutTheColumn)
{
    Begin({ 2, 0 });
    grid->SetItems({ ContentValue::FromData(std::string("one")) });
    EXPECT_TRUE(grid->TryCommitEdit());
    EXPECT_EQ(columns[0]->commitCalls, 0);
    EXPECT_FALSE(grid->GetIsEditing());
}

// An empty message is replaced by a default text, so a refusal is never shown as a blank error,
// while a given message appears unchanged. In both cases the edit stays open and can be tried
// again.
TEST_F(DataGridEditing, ARefusalShowsItsMessageAndKeepsTheEditorOpen)
{
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = { { "", "The value was rejected." }, { "Too long", "Too long" } };
    for (const Case& c : cases) {
        Begin();
        columns[0]->commit = [&](const ContentValue&, Control&) { return Refusal(c.message); };
        EditPropertyLog log(*grid);
        EXPECT_FALSE(grid->TryCommitEdit());
        EXPECT_EQ(grid->GetEditError(), c.shown);
        EXPECT_TRUE(grid->GetIsEditing());
        EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
        // The same refusal again publishes nothing new.
        EXPECT_FALSE(grid->TryCommitEdit());
        // Two refusals have happened by now, but the second left the error text as it was, so
        // there is one entry.
        EXPECT_EQ(log.Names(), (Names { "EditError" }));
        grid->EndEdit(false);
        // The first entry is the refusal; the other three come from EndEdit, which resets the
        // cell, then the error, then the flag.
        EXPECT_EQ(log.Names(), (Names { "EditError", "EditingCell", "EditError", "IsEditing" }));
        EXPECT_EQ(grid->GetEditError(), "");
    }
}

// An exception is not a refusal: it passes through TryCommitEdit to the caller and sets no pending
// state. The grid must be back in Editing afterwards, or the second attempt below could not
// succeed.
TEST_F(DataGridEditing, AThrowingColumnLeavesTheEditOpen)
{
    Begin();
    columns[0]->commit = [](const ContentValue&, Control&) -> DataGridEditResult { throw std::runtime_error("disk full"); };
    EXPECT_THROW(grid->TryCommitEdit(), std::runtime_error);
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
    // Without a rule ScriptedColumn returns a default result, which the grid takes as committed.
    columns[0]->commit = nullptr;
    EXPECT_TRUE(grid->TryCommitEdit());
}

// A pending result has to bring the operation that will report the outcome. With a null one no
// answer could ever arrive, so the grid turns the result into a refusal with its own message and
// does not start to wait.
TEST_F(DataGridEditing, APendingCommitWithoutAnOperationIsRefused)
{
    Begin();
    columns[0]->commit = [](const ContentValue&, Control&) {
        return DataGridEditResult(DataGridEditResultKind::Pending, {}, nullptr);
    };
    EXPECT_FALSE(grid->TryCommitEdit());
    EXPECT_EQ(grid->GetEditError(), "The asynchronous edit operation is unavailable.");
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
    EXPECT_FALSE(grid->GetIsEditCommitPending());
}

TEST_F(DataGridEditing, ALateCommittedOutcomeEndsTheEdit)
{
    const auto editor = Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EditPropertyLog log(*grid);
    // False means here that the edit is not finished yet; no error has been reported.
    EXPECT_FALSE(grid->TryCommitEdit());
    // The editor is disabled for the wait, so its value cannot be changed by the user while the
    // column is still working on it.
    EXPECT_FALSE(editor->GetIsEnabled());
    EXPECT_TRUE(grid->GetIsEditCommitPending());
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::CommitPending);
    EXPECT_EQ(commit.attaches, 1);
    // While it is pending nothing else may commit.
    EXPECT_FALSE(grid->TryCommitEdit());
    EXPECT_EQ(columns[0]->commitCalls, 1);

    // Complete calls the callback stored by Attach directly, so the result can be checked on the
    // next line without running a message loop.
    commit.Complete({ true, "" });
    EXPECT_TRUE(editor->GetIsEnabled());
    // The pending flag goes on when the wait starts and off when the outcome arrives, and the edit
    // is announced as ended after that.
    EXPECT_EQ(log.Names(), (Names { "IsEditCommitPending", "IsEditCommitPending", "EditingCell", "IsEditing" }));
    EXPECT_FALSE(grid->GetIsEditing());
    // An operation that has delivered its outcome is finished, so ending the edit must not cancel
    // it.
    EXPECT_EQ(commit.cancels, 0);
}

TEST_F(DataGridEditing, ALateRefusalReopensTheEditorWithItsMessage)
{
    const auto editor = Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EXPECT_FALSE(grid->TryCommitEdit());
    // Focus is sent elsewhere during the wait, so its return to the editor below must be the
    // grid's doing. The move itself neither ends the edit nor starts a second commit.
    Focus().Focus(other.get(), 1, KeyModifier::None);
    commit.Complete({ false, "" });
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
    EXPECT_EQ(grid->GetEditError(), "The value was rejected.");
    EXPECT_TRUE(editor->GetIsEnabled());
    EXPECT_FALSE(grid->GetIsEditCommitPending());
    // Focus was in the editor when the commit started, so it goes back there.
    EXPECT_EQ(Focus().GetFocusedElement(), editor.get());
}

// Attach may call back before it returns. The outcome is then known while TryCommitEdit is still
// running, so the call answers as for an immediate commit: true with the edit ended, or false with
// the message shown and the editor open.
TEST_F(DataGridEditing, AnOutcomeDeliveredDuringAttachDecidesTheResult)
{
    struct Case {
        DataGridEditOutcome outcome;
        bool result;
        bool editing;
        std::string error;
    };
    const Case cases[] = {
        { { true, "" }, true, false, "" },
        { { false, "No" }, false, true, "No" },
    };
    for (const Case& c : cases) {
        const auto editor = Begin();
        ControlledCommit commit;
        commit.immediate = c.outcome;
        columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
        EXPECT_EQ(grid->TryCommitEdit(), c.result) << c.error;
        EXPECT_EQ(grid->GetIsEditing(), c.editing) << c.error;
        EXPECT_EQ(grid->GetEditError(), c.error);
        EXPECT_FALSE(grid->GetIsEditCommitPending());
        EXPECT_TRUE(editor->GetIsEnabled());
        // The refused case leaves its edit open, and the next Begin needs a free grid. After the
        // committed case this call does nothing.
        grid->EndEdit(false);
    }
}

TEST_F(DataGridEditing, AnOutcomeAfterTheEditEndedIsDropped)
{
    Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EXPECT_FALSE(grid->TryCommitEdit());
    grid->EndEdit(false);
    EXPECT_EQ(commit.cancels, 1);
    EditPropertyLog log(*grid);
    // ControlledCommit keeps its callback after a cancel, so both calls really reach the grid.
    // Neither a success nor a refusal may touch an edit that is over.
    commit.Complete({ true, "" });
    commit.Complete({ false, "late" });
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(grid->GetEditError(), "");
}

// A handler that ends the edit while the pending state is being announced
// takes the commit before its callback was attached: nobody would ever
// hear its outcome, so it is cancelled.
TEST_F(DataGridEditing, EndingTheEditWhileThePendingStateIsAnnouncedCancelsTheCommit)
{
    Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    const Subscription ender = grid->SubscribePropertyChanged(DataGrid::IsEditCommitPendingProperty(),
        [&](const PropertyChangedEventArgs& args) {
            // The flag changes twice, to true and back to false. The test on the new value makes
            // the handler act on the announcement and not on the reset.
            if (args.newValue.Unbox<bool>())
                grid->EndEdit(false);
        });
    // True because no edit is open when the call returns, although the column never confirmed the
    // value.
    EXPECT_TRUE(grid->TryCommitEdit());
    EXPECT_EQ(commit.attaches, 0);
    EXPECT_EQ(commit.cancels, 1);
    EXPECT_FALSE(grid->GetIsEditing());
    EXPECT_FALSE(grid->GetIsEditCommitPending());
}

// The handler's exception stops the commit between the announcement and Attach. The grid takes
// back what it had done so far, enabling the editor and clearing the flag, cancels the operation
// it will no longer listen to, and lets the exception out to the caller.
TEST_F(DataGridEditing, AFailingAnnouncementRollsBackAndCancelsTheCommit)
{
    const auto editor = Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    const Subscription thrower = grid->SubscribePropertyChanged(DataGrid::IsEditCommitPendingProperty(),
        [](const PropertyChangedEventArgs& args) {
            // Throws for true alone, so that the rollback's own change to false does not add a
            // second failure.
            if (args.newValue.Unbox<bool>())
                throw std::runtime_error("handler failed");
        });
    EXPECT_THROW(grid->TryCommitEdit(), std::runtime_error);
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
    EXPECT_TRUE(editor->GetIsEnabled());
    EXPECT_FALSE(grid->GetIsEditCommitPending());
    EXPECT_EQ(commit.attaches, 0);
    EXPECT_EQ(commit.cancels, 1);
}

TEST_F(DataGridEditing, AFailingAttachRollsBackAndCancels)
{
    const auto editor = Begin();
    ControlledCommit commit;
    commit.edit->Attach = [](DataGridPendingEdit::CompletionCallback) { throw std::runtime_error("no timer"); };
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EditPropertyLog log(*grid);
    EXPECT_THROW(grid->TryCommitEdit(), std::runtime_error);
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
    EXPECT_TRUE(editor->GetIsEnabled());
    // One entry for entering the pending state and one for the rollback.
    EXPECT_EQ(log.Names(), (Names { "IsEditCommitPending", "IsEditCommitPending" }));
    EXPECT_EQ(commit.cancels, 1);

    // An Attach that delivered the outcome before failing has done its work.
    commit.edit->Attach = [](DataGridPendingEdit::CompletionCallback callback) {
        callback({ true, "" });
        throw std::runtime_error("late failure");
    };
    // The committed outcome has already ended the edit, so the later exception does not reach the
    // caller and the result is true.
    EXPECT_TRUE(grid->TryCommitEdit());
    EXPECT_FALSE(grid->GetIsEditing());
}

// After the wait the grid restores the enabled state it found instead of setting it to true. The
// editor is made by hand here because Begin would supply an enabled one.
TEST_F(DataGridEditing, AnAlreadyDisabledEditorStaysDisabled)
{
    auto editor = std::make_shared<Control>();
    editor->SetIsEnabled(false);
    ASSERT_TRUE(grid->BeginEdit({ 0, 0 }, editor, Rect { 0, 0, 100, 24 }, Rect { 0, 0, 400, 200 }));
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EXPECT_FALSE(grid->TryCommitEdit());
    commit.Complete({ false, "No" });
    EXPECT_FALSE(editor->GetIsEnabled());
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::Editing);
}

// The callback checks which thread calls it and throws there. The lambda has to catch the
// exception itself, since one that leaves a std::thread function terminates the process. The join
// makes it valid to read the message afterwards.
TEST_F(DataGridEditing, AnOutcomeFromAnotherThreadIsRefused)
{
    Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EXPECT_FALSE(grid->TryCommitEdit());
    std::string message;
    std::thread([&] {
        try {
            commit.Complete({ true, "" });
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_TRUE(grid->GetIsEditCommitPending());
    // The refused call did not use up the callback: the same outcome from the owning thread still
    // completes the commit.
    commit.Complete({ true, "" });
    EXPECT_FALSE(grid->GetIsEditing());
}

// The handler calls back while the outer EndEdit is still running. The nested EndEdit publishes
// nothing, so endings stays at 1, and the nested TryCommitEdit answers false because the ending is
// not complete. Once the outer call has returned, TryCommitEdit answers true again.
TEST_F(DataGridEditing, EndEditFromItsOwnNotificationsDoesNothingFurther)
{
    Begin();
    int endings = 0;
    const Subscription reentrant = grid->SubscribePropertyChanged(DataGrid::IsEditingProperty(),
        [&](const PropertyChangedEventArgs&) {
            ++endings;
            grid->EndEdit(true);
            EXPECT_FALSE(grid->TryCommitEdit());
        });
    grid->EndEdit(false);
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::NotEditing);
    EXPECT_TRUE(grid->TryCommitEdit());
}

TEST_F(DataGridEditing, FailingHandlersNeverLeaveTheEditHalfEnded)
{
    Begin();
    columns[0]->commit = [](const ContentValue&, Control&) { return Refusal("No"); };
    // The refusal sets an error text, which gives EndEdit three properties to reset; the handler
    // below throws at the first of them.
    EXPECT_FALSE(grid->TryCommitEdit());
    EditPropertyLog log(*grid);
    const Subscription thrower = grid->SubscribePropertyChanged(DataGrid::EditingCellProperty(),
        [](const PropertyChangedEventArgs&) { throw std::runtime_error("first"); });
    try {
        grid->EndEdit(false);
        FAIL() << "the handler's failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    // The remaining changes are still published after the first handler has thrown, and the
    // exception reaches the caller once the edit is fully closed.
    EXPECT_EQ(log.Names(), (Names { "EditingCell", "EditError", "IsEditing" }));
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::NotEditing);
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(EditorPresenter()->GetEditor(), nullptr);
}

// Ending the edit from a handler of the refusal's message must not let the
// refusal reopen an edit that has no editor any more.
TEST_F(DataGridEditing, ARefusalDoesNotReviveAnEditEndedByItsHandler)
{
    Begin();
    columns[0]->commit = [](const ContentValue&, Control&) { return Refusal("No"); };
    // EndEdit clears the message and so triggers this handler a second time. The nested EndEdit
    // then has to be without effect, or the two would call each other endlessly.
    const Subscription ender = grid->SubscribePropertyChanged(DataGrid::EditErrorProperty(),
        [&](const PropertyChangedEventArgs&) { grid->EndEdit(false); });
    grid->TryCommitEdit();
    EXPECT_EQ(grid->GetEditState(), DataGridEditState::NotEditing);
    EXPECT_FALSE(grid->GetIsEditing());
    // The grid is free for the next edit and for sorting.
    EXPECT_TRUE(grid->TryCommitEdit());
}

TEST_F(DataGridEditing, DestroyingTheGridCancelsItsCommitAndDropsTheOutcome)
{
    Begin();
    ControlledCommit commit;
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    EXPECT_FALSE(grid->TryCommitEdit());
    // The window and the board are let go first, so that grid.reset() gives up the last reference
    // and really destroys the grid.
    window->RemoveLogicalChild(board.get());
    window->SetPresentedRoot(nullptr);
    board.reset();
    grid.reset();
    EXPECT_EQ(commit.cancels, 1);
    // The stored callback outlives the grid, so it must notice that the grid is gone and do
    // nothing.
    commit.Complete({ true, "" });
}

TEST_F(DataGridEditing, EnterCommitsAndEscapeEnds)
{
    struct Case {
        Key key;
        int commitCalls;
    };
    const Case cases[] = { { Key::Enter, 1 }, { Key::Escape, 0 } };
    for (const Case& c : cases) {
        // The column counts on across the cases; without the reset the one commit from Enter would
        // also show up under Escape.
        columns[0]->commitCalls = 0;
        const auto editor = Begin();
        KeyboardEventArgs args(c.key, PhysicalKey::None, KeyModifier::None, false);
        // Raised on the editor, where the focus is during an edit, so the grid has to pick the key
        // up from there and mark it as handled.
        editor->RaiseEvent(Control::KeyDownEvent(), args);
        EXPECT_TRUE(args.IsHandled());
        EXPECT_EQ(columns[0]->commitCalls, c.commitCalls);
        EXPECT_FALSE(grid->GetIsEditing());
    }
}

// Begin puts the focus into the editor, so moving it to the other control is a real departure. No
// commit is requested by the test: the focus change alone makes the grid ask the column, exactly
// once.
TEST_F(DataGridEditing, FocusLeavingTheEditorCommits)
{
    Begin();
    Focus().Focus(other.get(), 1, KeyModifier::None);
    EXPECT_EQ(columns[0]->commitCalls, 1);
    EXPECT_FALSE(grid->GetIsEditing());
}

} // namespace
} // namespace Tovalin::Testing
