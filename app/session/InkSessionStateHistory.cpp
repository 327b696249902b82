/*
 * Keeps one undo and redo order across the documents of several displays. The stacks hold only a
 * display id and a history id, while the documents hold the changes themselves and do the undoing.
 * A change is made in its document first and then reported through RecordChange; Undo and Redo
 * move entries between the stacks. Entries of displays that are not current stay in place and are
 * passed over.
 */
#include "app/session/InkSessionState.h"

#include "app/ink/InkDocument.h"

#include <algorithm>

namespace Scrivlet {

namespace {

// Removes the newest entry of a current display, searching from the back; entries of other displays stay.
std::optional<InkSessionChange> TakeNewestCurrentChange(std::deque<InkSessionChange>& stack,
    const InkSessionState& state)
{
    // With entries A1, B1, A2 and only display B current, B1 is taken and A1, A2 keep their order.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!state.IsCurrentDisplay(it->displayId))
            continue;
        InkSessionChange change = std::move(*it);
        // A reverse iterator's base lies one element after it, so the next one's base is the
        // element itself. The erase invalidates the iterators, hence the return right after it.
        stack.erase(std::next(it).base());
        return change;
    }
    return std::nullopt;
}

bool HoldsCurrentChange(const std::deque<InkSessionChange>& stack, const InkSessionState& state)
{
    return std::any_of(stack.begin(), stack.end(),
        [&state](const InkSessionChange& change) { return state.IsCurrentDisplay(change.displayId); });
}

} // namespace

std::shared_ptr<InkDocument> InkSessionState::GetOrCreateDocument(const std::string& displayId)
{
    // The lookup inserts an empty slot for a new display, which the next lines fill.
    std::shared_ptr<InkDocument>& document = documents[displayId];
    if (!document)
        document = std::make_shared<InkDocument>(*clock);
    return document;
}

InkDocument* InkSessionState::DocumentFor(const std::string& displayId) const
{
    const auto it = documents.find(displayId);
    // The map keeps ownership, so the pointer must not outlive the entry. Unlike
    // GetOrCreateDocument, a lookup adds nothing.
    return it == documents.end() ? nullptr : it->second.get();
}

void InkSessionState::SetCurrentDisplays(const std::vector<std::string>& displayIds)
{
    // An empty list makes no display current, whereas an unset currentDisplays makes every display
    // current.
    currentDisplays.emplace(displayIds.begin(), displayIds.end());
    const std::int64_t now = clock->NowNanoseconds();
    // Documents of displays that went away keep only what can still be undone.
    for (const auto& [displayId, document] : documents) {
        if (document && !currentDisplays->contains(displayId))
            document->Compact(now);
    }
}

bool InkSessionState::IsCurrentDisplay(const std::string& displayId) const
{
    return !currentDisplays || currentDisplays->contains(displayId);
}

bool InkSessionState::RecordChange(const std::string& displayId)
{
    InkDocument* document = DocumentFor(displayId);
    // The document must already contain the change; without one there is nothing to record and
    // redo survives.
    if (!document || !document->CanUndo())
        return false;
    // A new change anywhere ends redo everywhere.
    if (!redoStack.empty()) {
        for (const auto& entry : documents) {
            if (entry.second)
                entry.second->DiscardRedo();
        }
        redoStack.clear();
    }
    // Read after the redo entries are gone. An id of 0 is not recorded, though redo has been
    // dropped by then.
    const std::uint64_t historyId = document->CurrentHistoryId();
    if (historyId == 0)
        return false;
    undoStack.push_back({displayId, historyId});
    TrimUndoStack();
    return true;
}

void InkSessionState::TrimUndoStack()
{
    const std::int64_t now = clock->NowNanoseconds();
    // With the limit of 256, the 257th entry pushes out the oldest. Its document has to forget
    // that history too, as no session entry could reach it any more.
    while (undoStack.size() > MaxSessionChanges) {
        const InkSessionChange oldest = std::move(undoStack.front());
        undoStack.pop_front();
        InkDocument* document = DocumentFor(oldest.displayId);
        if (!document)
            continue;
        document->ForgetHistoryThrough(oldest.historyId);
        if (!IsCurrentDisplay(oldest.displayId))
            document->Compact(now);
    }
}

std::optional<std::string> InkSessionState::Undo()
{
    // An entry whose document is gone or cannot undo it is dropped, and the search goes on with
    // the next older one.
    while (std::optional<InkSessionChange> change = TakeNewestCurrentChange(undoStack, *this)) {
        InkDocument* document = DocumentFor(change->displayId);
        if (!document || !document->UndoThrough(change->historyId))
            continue;
        // Copied first, because the move below empties the change.
        std::string displayId = change->displayId;
        redoStack.push_back(std::move(*change));
        while (redoStack.size() > MaxSessionChanges)
            redoStack.pop_front();
        return displayId;
    }
    return std::nullopt;
}

std::optional<std::string> InkSessionState::Redo()
{
    while (std::optional<InkSessionChange> change = TakeNewestCurrentChange(redoStack, *this)) {
        InkDocument* document = DocumentFor(change->displayId);
        if (!document || !document->RedoThrough(change->historyId))
            continue;
        std::string displayId = change->displayId;
        // Pushed directly rather than through RecordChange, which would clear the remaining redo
        // entries.
        undoStack.push_back(std::move(*change));
        TrimUndoStack();
        return displayId;
    }
    return std::nullopt;
}

bool InkSessionState::CanUndo() const
{
    return HoldsCurrentChange(undoStack, *this);
}

bool InkSessionState::CanRedo() const
{
    return HoldsCurrentChange(redoStack, *this);
}

bool InkSessionState::PruneExpired(std::int64_t now)
{
    const auto gone = [this, now](const InkSessionChange& change) {
        InkDocument* document = DocumentFor(change.displayId);
        return !document || document->IsHistoryEntryExpired(change.historyId, now);
    };
    // Both stacks are filtered before the documents expire their faded strokes. The result counts
    // stack entries only, so it stays false when nothing but document content expired.
    const std::size_t removed = std::erase_if(undoStack, gone) + std::erase_if(redoStack, gone);
    for (const auto& [displayId, document] : documents) {
        if (!document || !document->HasPendingFade())
            continue;
        document->ExpireFaded(now);
        if (!IsCurrentDisplay(displayId))
            document->Compact(now);
    }
    return removed > 0;
}

void InkSessionState::ClearAllDocuments()
{
    // The documents are emptied but stay in the map, so shared pointers to them remain the
    // session's documents; Reset drops them instead.
    for (const auto& entry : documents) {
        if (entry.second)
            entry.second->Clear();
    }
    undoStack.clear();
    redoStack.clear();
}

bool InkSessionState::EndAllFading(std::int64_t now)
{
    bool ended = false;
    for (const auto& entry : documents) {
        // EndFading has to run on every document, so the loop does not stop at the first success.
        if (entry.second && entry.second->EndFading(now))
            ended = true;
    }
    return ended;
}

bool InkSessionState::HasPendingFade() const
{
    return std::any_of(documents.begin(), documents.end(),
        [](const auto& entry) { return entry.second && entry.second->HasPendingFade(); });
}

std::optional<std::int64_t> InkSessionState::NextFadeDeadline(std::int64_t now) const
{
    std::optional<std::int64_t> earliest;
    for (const auto& entry : documents) {
        if (!entry.second)
            continue;
        const std::optional<std::int64_t> deadline = entry.second->NextFadeDeadline(now, false);
        // With deadlines 900 and 400 the result is 400; documents without a deadline do not count,
        // and none at all gives an empty result.
        if (deadline && (!earliest || *deadline < *earliest))
            earliest = deadline;
    }
    return earliest;
}

bool InkSessionState::SetFadeMode(InkFadeMode mode)
{
    if (fadeMode == mode)
        return false;
    fadeMode = mode;
    return true;
}

void InkSessionState::Reset()
{
    // The current mode, styles and last tools survive. The saved mode is cleared, so showing
    // hidden marks later does not bring it back.
    documents.clear();
    currentDisplays.reset();
    undoStack.clear();
    redoStack.clear();
    savedDrawingActive = false;
    savedBoard = InkBoardMode::None;
    savedTool = InkTool::None;
    hasSavedState = false;
}

} // namespace Scrivlet
