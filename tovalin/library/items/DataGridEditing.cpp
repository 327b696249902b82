/*
 * Runs the edit of one grid cell through the states NotEditing, Editing, CommitPending and Ending.
 * Beginning first commits an edit already open, then stores the cell and its editor; committing
 * asks the column, which accepts, refuses or hands back an operation that finishes later. Property
 * handlers and the column's code can call back into the grid, so the state, the editor and the
 * pending record are read again after such calls. Ending clears the members first and notifies
 * afterwards, collecting exceptions so that one failing handler does not stop the remaining
 * notifications.
 */
#include "tovalin/library/items/DataGrid.h"

#include "tovalin/library/items/DataGridCellEditorPresenter.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* kDataGridValueRejected = "The value was rejected.";
constexpr const char* kDataGridEditUnavailable = "The asynchronous edit operation is unavailable.";
// The programmatic focus navigation method.
constexpr std::int32_t kDataGridFocusMethod = 1;

} // namespace

template <class T>
void DataGrid::PublishEditChange(const DirectProperty<DataGrid, T>& property, const T& oldValue, const T& newValue)
{
    RaiseDirectPropertyChanged(property, ValueBox::BoxCopy(oldValue), ValueBox::BoxCopy(newValue));
}

FocusManager* DataGrid::GetHostFocusManager() const
{
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    return root != nullptr ? root->GetFocusManager() : nullptr;
}

bool DataGrid::IsFocusWithin(const Control& element) const
{
    // Walks up from the focused element, so focus on a part inside the element counts too. Without
    // a focus manager the answer is false.
    FocusManager* focus = GetHostFocusManager();
    const Visual* focused = focus != nullptr ? focus->GetFocusedElement() : nullptr;
    for (; focused != nullptr; focused = focused->GetVisualParent()) {
        if (focused == &element)
            return true;
    }
    return false;
}

bool DataGrid::IsEditedCellGone() const
{
    // Rows or columns may have been removed since the edit began, so the stored indices are
    // compared with the current counts before they are used. The test is about ranges, not about
    // which item now sits in the row.
    return m_editingCell.Row < 0 || m_editingCell.Column == DataGridCellIndex::NoColumn
        || static_cast<std::uint64_t>(m_editingCell.Row) >= GetItemCount() || m_editingCell.Column >= m_columns.size();
}

// A commit that failed or was refused leaves the editor open, unless a
// handler meanwhile ended or replaced the edit: that outcome stands.
void DataGrid::ReturnToEditing(const std::shared_ptr<Control>& editor) noexcept
{
    if (m_editState == DataGridEditState::CommitPending && m_editor == editor)
        m_editState = DataGridEditState::Editing;
}

// Beginning

bool DataGrid::BeginEdit(DataGridCellIndex cell, std::shared_ptr<Control> editor, Rect cellBounds, Rect viewportBounds)
{
    VerifyOwnerThread(GetOwnerThreadId());
    if (editor == nullptr)
        throw std::invalid_argument("A DataGrid edit requires an editor.");
    const auto designatesCell = [&] {
        return cell.Row >= 0 && static_cast<std::uint64_t>(cell.Row) < GetItemCount() && cell.Column < m_columns.size();
    };
    // Checked again after the commit, whose handlers may change the items.
    if (!designatesCell() || !TryCommitEdit() || m_editState != DataGridEditState::NotEditing || !designatesCell())
        return false;
    const DataGridCellIndex noCell;
    m_editingCell = cell;
    m_editor = editor;
    m_editState = DataGridEditState::Editing;
    SubscribeToEditor(*editor);
    if (const std::shared_ptr<DataGridCellEditorPresenter> presenter = m_cellEditorPresenter.lock()) {
        presenter->CellBounds = cellBounds;
        presenter->ViewportBounds = viewportBounds;
        presenter->SetEditor(editor);
    }
    // A handler's exception is rethrown with the edit left open. A return of true means that the
    // edit began; a handler may have ended it already.
    std::exception_ptr first;
    Internal::CollectFirstException(first, [&] { PublishEditChange(EditingCellProperty(), noCell, cell); });
    Internal::CollectFirstException(first, [&] { PublishEditChange(IsEditingProperty(), false, true); });
    Internal::RethrowIfFailed(first);
    return true;
}

void DataGrid::SubscribeToEditor(Control& editor)
{
    // Both handlers hold a bare pointer to the grid, so the subscriptions must not outlive it;
    // EndEdit resets them. The cast relies on this event being raised with KeyboardEventArgs.
    m_editorSubscriptions[0] = editor.SubscribeHandler(Control::KeyDownEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnEditorKeyDown(static_cast<KeyboardEventArgs&>(args)); });
    m_editorSubscriptions[1] = editor.SubscribeLostFocus([this] { OnEditorLostFocus(); });
}

void DataGrid::OnEditorKeyDown(KeyboardEventArgs& args)
{
    if (args.IsHandled())
        return;
    if (args.GetKey() == Key::Enter) {
        // The result is ignored: Enter counts as handled even when the value is refused and the
        // editor stays open.
        TryCommitEdit();
        args.SetHandled();
    } else if (args.GetKey() == Key::Escape) {
        // Ends the edit without asking the column to commit, so the typed value is dropped.
        EndEdit(true);
        args.SetHandled();
    }
}

void DataGrid::OnEditorLostFocus()
{
    // Focus moving between parts of the editor is not a loss. The state test keeps a focus change
    // during a commit or while the edit is ending from starting a second commit.
    if (m_editState == DataGridEditState::Editing && m_editor != nullptr && !IsFocusWithin(*m_editor))
        TryCommitEdit();
}

// Committing

bool DataGrid::TryCommitEdit()
{
    VerifyOwnerThread(GetOwnerThreadId());
    // During EndEdit's notifications the state is already NotEditing, so this test has to come
    // before the next one. Answering false makes BeginEdit refuse, and a handler cannot open a new
    // edit halfway through the notifications.
    if (m_isRaisingEditNotifications)
        return false;
    if (m_editState == DataGridEditState::NotEditing)
        return true;
    if (m_editState != DataGridEditState::Editing || m_editor == nullptr)
        return false;
    // With its row or column gone the value has nowhere to go, and indexing m_columns below would
    // run past the end. The edit is dropped and counts as finished.
    if (IsEditedCellGone()) {
        EndEdit(false);
        return true;
    }
    // This copy keeps the editor alive across the column's call and identifies the edit
    // afterwards: if m_editor differs from it, a handler has ended or replaced this edit.
    const std::shared_ptr<Control> editor = m_editor;
    const ContentValue item = GetItemAt(static_cast<std::uint64_t>(m_editingCell.Row));
    // Read before the commit, because the focus may have moved by the time the edit ends.
    const bool restoreFocus = IsFocusWithin(*editor);
    // Held across the call: a handler may remove the column meanwhile.
    const std::shared_ptr<DataGridColumn> column = m_columns[m_editingCell.Column];
    // Set before the call, so that a nested TryCommitEdit, such as one from a handler the column
    // triggers, returns false instead of asking the column twice.
    m_editState = DataGridEditState::CommitPending;

    DataGridEditResult result;
    try {
        result = column->CommitEdit(item, *editor);
    } catch (...) {
        ReturnToEditing(editor);
        throw;
    }
    // The edit that asked is over, so the result applies to nothing. True tells the caller that
    // this edit no longer stands in the way.
    if (m_editState == DataGridEditState::NotEditing || m_editor != editor)
        return true;

    if (result.IsRejected()) {
        // The state is still CommitPending while the error is published, so a handler that tries
        // to commit gets false. Both paths then go back to Editing.
        try {
            SetEditError(result.Message.empty() ? std::string(kDataGridValueRejected) : std::move(result.Message));
        } catch (...) {
            ReturnToEditing(editor);
            throw;
        }
        ReturnToEditing(editor);
        return false;
    }
    if (result.IsPending()) {
        std::shared_ptr<DataGridPendingEdit> pendingEdit = result.GetPendingEdit();
        // Without a handle no outcome could ever arrive to leave CommitPending, so this is treated
        // as a refusal.
        if (pendingEdit == nullptr) {
            m_editState = DataGridEditState::Editing;
            SetEditError(kDataGridEditUnavailable);
            return false;
        }
        return StartPendingCommit(editor, std::move(pendingEdit), restoreFocus);
    }
    EndEdit(restoreFocus);
    return true;
}

bool DataGrid::StartPendingCommit(
    const std::shared_ptr<Control>& editor, std::shared_ptr<DataGridPendingEdit> pendingEdit, bool restoreFocus)
{
    // The record is stored before any handler runs, so that EndEdit can take and cancel the commit
    // from inside one. Its completion object identifies the commit and links it to the grid; once
    // Grid is null, a late callback does nothing. The method returns true if the edit is already
    // over on return, as when Attach delivers a successful outcome at once, and false while the
    // commit is still running.
    auto state = std::make_unique<PendingEditState>();
    state->Completion = std::make_shared<PendingEditCompletion>();
    state->Completion->Grid = this;
    state->PendingEdit = pendingEdit;
    state->RestoreFocus = restoreFocus;
    state->EditorWasEnabled = editor->GetIsEnabled();
    const std::shared_ptr<PendingEditCompletion> completion = state->Completion;
    const bool editorWasEnabled = state->EditorWasEnabled;
    m_pendingEditState = std::move(state);

    try {
        // The editor stays disabled while its value is being committed.
        if (editorWasEnabled)
            editor->SetIsEnabled(false);
        PublishEditChange(IsEditCommitPendingProperty(), false, true);
    } catch (...) {
        const std::shared_ptr<DataGridPendingEdit> taken = TakePendingEdit();
        if (m_editor == editor)
            editor->SetIsEnabled(editorWasEnabled);
        ReturnToEditing(editor);
        // Nobody will wait for the commit's outcome now.
        if (taken != nullptr)
            taken->Cancel();
        throw;
    }
    // A handler ended or replaced the edit; ending it took and cancelled the commit.
    const bool stillHeld = m_pendingEditState != nullptr && m_pendingEditState->Completion == completion;
    if (!stillHeld || m_editState == DataGridEditState::NotEditing)
        return m_editState == DataGridEditState::NotEditing;

    m_pendingEditState->CompletionAttached = true;
    // The callback holds the completion weakly, so a column that keeps the callback after the edit
    // has ended neither keeps the completion alive nor reaches the grid through it.
    std::weak_ptr<PendingEditCompletion> weakCompletion = completion;
    DataGridPendingEdit::CompletionCallback callback = [weakCompletion](DataGridEditOutcome outcome) {
        const std::shared_ptr<PendingEditCompletion> locked = weakCompletion.lock();
        if (locked == nullptr || locked->Grid == nullptr)
            return;
        locked->Grid->OnPendingEditCompleted(locked, std::move(outcome));
    };
    try {
        pendingEdit->OnCompleted(std::move(callback));
    } catch (...) {
        // The record is gone if the outcome arrived, or the edit was ended, before Attach threw.
        // The commit is then settled, so the exception is dropped and the state gives the answer.
        const bool outcomeArrived = m_pendingEditState == nullptr || m_pendingEditState->Completion != completion;
        if (outcomeArrived)
            return m_editState == DataGridEditState::NotEditing;
        TakePendingEdit();
        if (m_editor == editor)
            editor->SetIsEnabled(editorWasEnabled);
        m_editState = DataGridEditState::Editing;
        // The exception is kept while the notification runs, so that the commit can still be
        // cancelled before it is rethrown. An exception from a handler takes its place.
        std::exception_ptr failure = std::current_exception();
        try {
            PublishEditChange(IsEditCommitPendingProperty(), true, false);
        } catch (...) {
            failure = std::current_exception();
        }
        pendingEdit->Cancel();
        std::rethrow_exception(failure);
    }
    return m_editState == DataGridEditState::NotEditing;
}

void DataGrid::OnPendingEditCompleted(const std::shared_ptr<PendingEditCompletion>& completion, DataGridEditOutcome outcome)
{
    VerifyOwnerThread(GetOwnerThreadId());
    // An outcome counts for the commit on record alone; one for a commit already taken or finished
    // is ignored.
    if (m_pendingEditState == nullptr || m_pendingEditState->Completion != completion
        || m_editState != DataGridEditState::CommitPending)
        return;
    const bool restoreFocus = m_pendingEditState->RestoreFocus;
    const bool editorWasEnabled = m_pendingEditState->EditorWasEnabled;
    completion->Grid = nullptr;
    // Moving the record out before any handler runs hides the finished commit from EndEdit, which
    // would otherwise cancel it and publish the end of the pending state a second time.
    const std::unique_ptr<PendingEditState> finished = std::move(m_pendingEditState);

    if (m_editor != nullptr)
        m_editor->SetIsEnabled(editorWasEnabled);
    // After a success the state stays CommitPending until EndEdit, so a handler of the next
    // notification cannot commit the same value again.
    if (!outcome.Committed)
        m_editState = DataGridEditState::Editing;

    std::exception_ptr first;
    Internal::CollectFirstException(first, [&] { PublishEditChange(IsEditCommitPendingProperty(), true, false); });
    // That notification's handlers may have ended the edit, so both are tested again.
    if (m_editState != DataGridEditState::NotEditing && m_editor != nullptr) {
        if (!outcome.Committed) {
            Internal::CollectFirstException(first, [&] {
                SetEditError(outcome.Message.empty() ? std::string(kDataGridValueRejected) : std::move(outcome.Message));
            });
            // The editor gets the focus back if it held it when the commit began, provided that
            // the error's handlers left the edit open and the window is active.
            if (m_editState == DataGridEditState::Editing && m_editor != nullptr && restoreFocus) {
                FocusManager* focus = GetHostFocusManager();
                if (focus != nullptr && focus->IsWindowActive())
                    focus->Focus(m_editor.get(), kDataGridFocusMethod, KeyModifier::None);
            }
        } else {
            Internal::CollectFirstException(first, [&] { EndEdit(restoreFocus); });
        }
    }
    Internal::RethrowIfFailed(first);
}

// Ending

void DataGrid::EndEdit(bool restoreFocus)
{
    VerifyOwnerThread(GetOwnerThreadId());
    if (m_editState == DataGridEditState::NotEditing)
        return;
    if (m_isRaisingEditNotifications) {
        m_isEndEditRequested = true;
        return;
    }
    // The old values are copied out because the members are cleared before the notifications that
    // report them.
    const std::shared_ptr<Control> editor = m_editor;
    const DataGridCellIndex oldCell = m_editingCell;
    const std::string oldError = m_editError;
    const bool wasPending = m_pendingEditState != nullptr;

    // In this state a lost focus starts no commit and an arriving outcome is ignored, so taking
    // the editor out of the presenter cannot set off either.
    m_editState = DataGridEditState::Ending;
    const std::shared_ptr<DataGridPendingEdit> pendingEdit = TakePendingEdit();
    for (Subscription& subscription : m_editorSubscriptions)
        subscription.Reset();
    if (const std::shared_ptr<DataGridCellEditorPresenter> presenter = m_cellEditorPresenter.lock())
        presenter->ClearEditor();
    m_editor.reset();
    m_editingCell = DataGridCellIndex {};
    m_editError.clear();
    m_editState = DataGridEditState::NotEditing;

    // Every member holds its final value before any handler runs.
    std::exception_ptr first;
    m_isRaisingEditNotifications = true;
    const DataGridCellIndex noCell;
    const std::string noError;
    if (oldCell != noCell)
        Internal::CollectFirstException(first, [&] { PublishEditChange(EditingCellProperty(), oldCell, noCell); });
    if (!oldError.empty())
        Internal::CollectFirstException(first, [&] { PublishEditChange(EditErrorProperty(), oldError, noError); });
    if (wasPending)
        Internal::CollectFirstException(first, [&] { PublishEditChange(IsEditCommitPendingProperty(), true, false); });
    Internal::CollectFirstException(first, [&] { PublishEditChange(IsEditingProperty(), true, false); });
    // A request made meanwhile needs nothing more: the edit has ended.
    m_isRaisingEditNotifications = false;
    m_isEndEditRequested = false;

    if (const std::shared_ptr<Visual> rows = m_rowsVisual.lock())
        rows->InvalidateVisual();
    // Cancelling comes after the members and notifications are done, because it runs the column's
    // code, which may call back into the grid.
    if (pendingEdit != nullptr)
        Internal::CollectFirstException(first, [&] { pendingEdit->Cancel(); });
    // The editor has left the presenter by now, so the focus goes to the grid itself.
    if (restoreFocus && editor != nullptr) {
        if (FocusManager* focus = GetHostFocusManager())
            focus->Focus(this, kDataGridFocusMethod, KeyModifier::None);
    }
    Internal::RethrowIfFailed(first);
}

// Every taken commit goes to the caller, attached or not: a commit whose
// callback was never attached still runs, and only its taker can stop it.
std::shared_ptr<DataGridPendingEdit> DataGrid::TakePendingEdit()
{
    if (m_pendingEditState == nullptr)
        return nullptr;
    const std::unique_ptr<PendingEditState> state = std::move(m_pendingEditState);
    // Cuts the link to the grid: a callback that still arrives finds a null Grid and returns.
    state->Completion->Grid = nullptr;
    return std::move(state->PendingEdit);
}

void DataGrid::SetEditError(std::string text)
{
    if (text == m_editError)
        return;
    // The member changes before the notification, so a handler that reads the error sees the new
    // text.
    const std::string oldError = std::exchange(m_editError, std::move(text));
    PublishEditChange(EditErrorProperty(), oldError, m_editError);
}

} // namespace Tovalin
