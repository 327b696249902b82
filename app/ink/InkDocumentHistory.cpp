/*
 * Keeps one linear history in which the cursor counts the applied entries: those before it can be
 * undone, those from it on can be redone. Undo and Redo move the cursor and run WithdrawEntry or
 * ApplyEntry, which are inverses of each other. A new change is made first, then DiscardRedo drops
 * the undone tail and PushHistory records it. Old entries leave only at the front, which shifts
 * the cursor with them. Undone strokes stay in m_strokes past m_activeCount until DiscardRedo
 * removes them.
 */
#include "app/ink/InkDocument.h"

#include <algorithm>

namespace Scrivlet {

// Returns 0 when no entry is applied.
std::uint64_t InkDocument::CurrentHistoryId() const noexcept
{
    return m_historyCursor == 0 ? 0 : m_history[m_historyCursor - 1].id;
}

// Records a change that has already been made and does not apply it. The redo tail must be gone by
// now: the entry goes to the very end, and the cursor has to land just behind it.
void InkDocument::PushHistory(InkHistoryEntry entry)
{
    entry.id = m_nextHistoryId;
    ++m_nextHistoryId;
    // Zero is skipped on wrap-around because CurrentHistoryId uses it for an empty history.
    if (m_nextHistoryId == 0)
        m_nextHistoryId = 1;
    m_history.push_back(std::move(entry));
    ++m_historyCursor;
    TrimHistory();
}

// The oldest entry must exist and be applied. Lowering the cursor keeps it at the same entry:
// cursor 3 of 5 becomes 2 of 4, with the same entry next for redo.
void InkDocument::PopOldestHistoryEntry()
{
    const InkHistoryEntry& oldest = m_history.front();
    if (oldest.action == InkHistoryAction::Add && oldest.strokeIndex < m_strokes.size()) {
        InkStroke& stroke = m_strokes[oldest.strokeIndex];
        // The eraser's effect stays applied but can no longer be withdrawn.
        if (stroke.kind == InkTool::Eraser) {
            // These lists serve to withdraw the eraser, which is impossible once its entry is
            // gone, so their memory is released.
            std::vector<InkCutRecord>().swap(stroke.cutRecords);
            std::vector<std::uint64_t>().swap(stroke.erasedStrokes);
        }
    }
    m_history.pop_front();
    --m_historyCursor;
    ++m_changesSinceCompaction;
}

void InkDocument::TrimHistory()
{
    bool popped = false;
    // Only applied entries count towards the limit, so the redo tail is not trimmed here.
    while (m_historyCursor > HistoryLimit) {
        PopOldestHistoryEntry();
        popped = true;
    }
    // Nothing refers to old strokes any more: let the next compaction run.
    if (popped && m_history.empty())
        m_changesSinceCompaction = CompactionChanges;
}

// Drops applied entries from the front up to the given id, and stops at the cursor so that redo
// entries survive. With ids 4 to 7, cursor 3 and id 9, it drops 4, 5 and 6 and keeps 7.
void InkDocument::ForgetHistoryThrough(std::uint64_t id)
{
    bool popped = false;
    while (m_historyCursor > 0 && m_history.front().id <= id) {
        PopOldestHistoryEntry();
        popped = true;
    }
    if (popped && m_history.empty())
        m_changesSinceCompaction = CompactionChanges;
}

void InkDocument::DiscardRedo()
{
    if (m_strokes.size() > m_activeCount) {
        m_strokes.resize(m_activeCount);
        // The arrays kept beside the strokes are cut to the same length. The minimum stops resize
        // from growing one that is shorter.
        m_hiddenCounts.resize(std::min<std::uint64_t>(m_hiddenCounts.size(), m_activeCount));
        m_fadeGroupOf.resize(std::min<std::uint64_t>(m_fadeGroupOf.size(), m_activeCount));
        m_createdAt.resize(std::min<std::uint64_t>(m_createdAt.size(), m_activeCount));
        // Groups are dropped only behind the highest one still used, so stored group numbers stay
        // valid. If the strokes left use groups 0, 0 and 2 out of five, three are kept, including
        // the unused group 1.
        std::uint64_t groupsUsed = 0;
        for (std::uint32_t group : m_fadeGroupOf) {
            // The widening to 64 bits keeps the addition of one from wrapping.
            if (group != NoFadeGroup)
                groupsUsed = std::max<std::uint64_t>(groupsUsed, std::uint64_t { group } + 1);
        }
        if (groupsUsed < m_fadeGroups.size())
            m_fadeGroups.resize(groupsUsed);
    }
    if (m_historyCursor < m_history.size())
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_historyCursor), m_history.end());
}

// Takes one entry back. It relies on later entries having been withdrawn already, because the
// eraser and text cases put back stored states.
void InkDocument::WithdrawEntry(const InkHistoryEntry& entry)
{
    switch (entry.action) {
    case InkHistoryAction::Add:
        // ApplyEraser returns at once for other kinds of stroke, so no check of the kind is
        // needed.
        if (entry.strokeIndex < m_strokes.size())
            ApplyEraser(m_strokes[entry.strokeIndex], false);
        // Withdrawing stroke 4 leaves strokes 0 to 3 active and keeps stroke 4 for redo. The count
        // must drop before the fade restarts, or the group would still be timed by the stroke
        // being withdrawn.
        m_activeCount = entry.strokeIndex;
        RestartFadeGroup(FadeGroupOf(entry.strokeIndex));
        break;
    case InkHistoryAction::Move:
        for (std::uint64_t index : entry.indices) {
            if (index < m_activeCount)
                m_strokes[index].Translate(Tovalin::Point { -entry.offsetX, -entry.offsetY }, true);
        }
        break;
    case InkHistoryAction::Reshape:
        if (entry.strokeIndex < m_strokes.size())
            m_strokes[entry.strokeIndex].SetEndpoints(entry.startBefore, entry.endBefore);
        break;
    case InkHistoryAction::EditText:
        if (entry.texts && entry.strokeIndex < m_strokes.size())
            m_strokes[entry.strokeIndex] = entry.texts->first;
        break;
    case InkHistoryAction::Delete:
        for (std::uint64_t index : entry.indices) {
            if (index < m_hiddenCounts.size() && m_hiddenCounts[index] != 0)
                --m_hiddenCounts[index];
        }
        break;
    }
}

// Mirrors WithdrawEntry case by case; a change to one needs its counterpart in the other, or undo
// and redo drift apart.
void InkDocument::ApplyEntry(const InkHistoryEntry& entry)
{
    switch (entry.action) {
    case InkHistoryAction::Add:
        if (entry.strokeIndex < m_strokes.size())
            ApplyEraser(m_strokes[entry.strokeIndex], true);
        // Raised before the fade restarts so that the search for the group's last stroke includes
        // the one coming back.
        m_activeCount = entry.strokeIndex + 1;
        RestartFadeGroup(FadeGroupOf(entry.strokeIndex));
        break;
    case InkHistoryAction::Move:
        for (std::uint64_t index : entry.indices) {
            if (index < m_activeCount)
                m_strokes[index].Translate(Tovalin::Point { entry.offsetX, entry.offsetY }, true);
        }
        break;
    case InkHistoryAction::Reshape:
        if (entry.strokeIndex < m_strokes.size())
            m_strokes[entry.strokeIndex].SetEndpoints(entry.startAfter, entry.endAfter);
        break;
    case InkHistoryAction::EditText:
        if (entry.texts && entry.strokeIndex < m_strokes.size())
            m_strokes[entry.strokeIndex] = entry.texts->second;
        break;
    case InkHistoryAction::Delete:
        for (std::uint64_t index : entry.indices) {
            if (index < m_hiddenCounts.size())
                ++m_hiddenCounts[index];
        }
        break;
    }
}

bool InkDocument::Undo()
{
    if (m_historyCursor == 0)
        return false;
    // The cursor moves first here because the entry to withdraw lies just before it; Redo applies
    // its entry first and then moves on.
    --m_historyCursor;
    WithdrawEntry(m_history[m_historyCursor]);
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

bool InkDocument::Redo()
{
    if (m_historyCursor >= m_history.size())
        return false;
    ApplyEntry(m_history[m_historyCursor]);
    ++m_historyCursor;
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

// Undoes up to and including the given entry, but passes over others only if they have expired.
// With ids 5, 6 and 7 applied and 5 wanted, an expired 7 is undone, and a live 6 then stops the
// walk with false; 7 stays undone. True means that the wanted entry was undone and had not
// expired.
bool InkDocument::UndoThrough(std::uint64_t id)
{
    const std::int64_t now = Now();
    while (m_historyCursor > 0) {
        const std::uint64_t current = m_history[m_historyCursor - 1].id;
        // Must be read before Undo, which changes the active count and the fade times that the
        // answer depends on.
        const bool expired = IsHistoryEntryExpired(current, now);
        if (current != id && !expired)
            return false;
        Undo();
        if (current == id)
            return !expired;
    }
    return false;
}

// The counterpart of UndoThrough, with the same rule for expired entries and the same return
// value.
bool InkDocument::RedoThrough(std::uint64_t id)
{
    const std::int64_t now = Now();
    while (m_historyCursor < m_history.size()) {
        const std::uint64_t next = m_history[m_historyCursor].id;
        const bool expired = IsHistoryEntryExpired(next, now);
        if (next != id && !expired)
            return false;
        Redo();
        if (next == id)
            return !expired;
    }
    return false;
}

// The pointer leads into m_history, so it holds only until the history changes.
const InkHistoryEntry* InkDocument::FindHistoryEntry(std::uint64_t id) const noexcept
{
    // Ids increase along the history.
    const auto found = std::lower_bound(m_history.begin(), m_history.end(), id,
        [](const InkHistoryEntry& entry, std::uint64_t wanted) { return entry.id < wanted; });
    if (found == m_history.end() || found->id != id)
        return nullptr;
    return &*found;
}

// An empty list counts as expired.
bool InkDocument::AllExpired(std::span<const std::uint64_t> indices, std::int64_t time) const noexcept
{
    return std::all_of(indices.begin(), indices.end(), [&](std::uint64_t index) { return IsExpired(index, time); });
}

// An unknown id also counts as expired, since no entry is left to act on.
bool InkDocument::IsHistoryEntryExpired(std::uint64_t id, std::int64_t time) const
{
    const InkHistoryEntry* entry = FindHistoryEntry(id);
    if (!entry)
        return true;
    switch (entry->action) {
    case InkHistoryAction::Add: {
        // An eraser has no fade group and would never expire by itself, so it is judged by the
        // strokes it touched: once they have all expired, undoing it would show nothing. With both
        // its lists empty it counts as expired.
        if (entry->strokeIndex >= m_strokes.size() || m_strokes[entry->strokeIndex].kind != InkTool::Eraser)
            return IsExpired(entry->strokeIndex, time);
        const InkStroke& eraser = m_strokes[entry->strokeIndex];
        if (!AllExpired(eraser.erasedStrokes, time))
            return false;
        return std::all_of(eraser.cutRecords.begin(), eraser.cutRecords.end(),
            [&](const InkCutRecord& record) { return IsExpired(record.index, time); });
    }
    case InkHistoryAction::Reshape:
        return IsExpired(entry->strokeIndex, time);
    case InkHistoryAction::Move:
    case InkHistoryAction::Delete:
        return AllExpired(entry->indices, time);
    case InkHistoryAction::EditText:
        return false;
    }
    return false;
}

} // namespace Scrivlet
