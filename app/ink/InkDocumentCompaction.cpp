/*
 * Drops strokes that nothing needs any more and closes the gaps they leave. Compact removes
 * expired history entries first, because an entry keeps its strokes alive, then lets
 * MarkStrokesToKeep choose the survivors. These move down in their old order, and
 * RenumberStoredIndices rewrites the indices held by erasers and history. Code that holds stroke
 * indices of its own must map them through the returned table.
 */
#include "app/ink/InkDocument.h"

#include <unordered_map>

namespace Scrivlet {

void InkDocument::MarkStrokesToKeep(std::int64_t time, std::vector<bool>& keep) const
{
    keep.assign(m_strokes.size(), false);
    for (std::uint64_t index = 0; index < m_activeCount; ++index) {
        if (IsVisibleAt(index, time))
            keep[index] = true;
    }
    const auto mark = [&](std::uint64_t index) {
        if (index < keep.size())
            keep[index] = true;
    };
    // Entries on the redo side count as well; they are what keeps strokes at or above
    // m_activeCount, which the loop above leaves out.
    for (const InkHistoryEntry& entry : m_history) {
        if (entry.action == InkHistoryAction::Move || entry.action == InkHistoryAction::Delete) {
            for (std::uint64_t index : entry.indices)
                mark(index);
        } else {
            mark(entry.strokeIndex);
        }
    }
    // Erasers refer only to strokes below them, so one downward pass carries
    // a kept eraser's targets along, and theirs in turn.
    for (std::uint64_t index = m_strokes.size(); index-- > 0;) {
        if (!keep[index])
            continue;
        for (std::uint64_t target : m_strokes[index].erasedStrokes)
            mark(target);
        for (const InkCutRecord& record : m_strokes[index].cutRecords)
            mark(record.index);
    }
}

// Must run once, after the compacted strokes and history are in place: a second pass would take
// new numbers for old ones.
void InkDocument::RenumberStoredIndices(const std::vector<std::uint64_t>& table)
{
    const auto renumber = [&](std::uint64_t index) { return index < table.size() ? table[index] : DroppedStroke; };
    for (InkStroke& stroke : m_strokes) {
        for (std::uint64_t& target : stroke.erasedStrokes)
            target = renumber(target);
        std::erase(stroke.erasedStrokes, DroppedStroke);
        for (InkCutRecord& record : stroke.cutRecords)
            record.index = renumber(record.index);
        std::erase_if(stroke.cutRecords, [](const InkCutRecord& record) { return record.index == DroppedStroke; });
    }
    for (InkHistoryEntry& entry : m_history) {
        if (entry.action == InkHistoryAction::Move || entry.action == InkHistoryAction::Delete) {
            for (std::uint64_t& index : entry.indices)
                index = renumber(index);
            std::erase(entry.indices, DroppedStroke);
        } else {
            entry.strokeIndex = renumber(entry.strokeIndex);
        }
    }
}

std::vector<std::uint64_t> InkDocument::Compact(std::int64_t time)
{
    if (m_changesSinceCompaction < CompactionChanges)
        return {};
    // Reset even if nothing can be dropped, so the next scan waits for another 256 changes.
    m_changesSinceCompaction = 0;

    // Expiry is looked up by id in m_history, so all answers are gathered before the loop below
    // moves entries out.
    std::vector<bool> expiredEntries(m_history.size());
    for (std::uint64_t position = 0; position < m_history.size(); ++position)
        expiredEntries[position] = IsHistoryEntryExpired(m_history[position].id, time);
    std::deque<InkHistoryEntry> history;
    std::uint64_t cursor = 0;
    for (std::uint64_t position = 0; position < m_history.size(); ++position) {
        if (expiredEntries[position])
            continue;
        // The cursor counts surviving entries on the undo side. With five entries, cursor 3 and
        // positions 0 and 3 expired, three entries remain and the cursor becomes 2.
        if (position < m_historyCursor)
            ++cursor;
        history.push_back(std::move(m_history[position]));
    }
    m_history = std::move(history);
    m_historyCursor = cursor;

    std::vector<bool> keep;
    MarkStrokesToKeep(time, keep);
    std::vector<std::uint64_t> table(m_strokes.size(), DroppedStroke);
    std::uint64_t kept = 0;
    std::uint64_t activeCount = 0;
    // If strokes 0, 2 and 3 of four are kept and three were active, the table reads 0,
    // DroppedStroke, 1, 2 and the active count becomes 2.
    for (std::uint64_t index = 0; index < m_strokes.size(); ++index) {
        if (!keep[index])
            continue;
        if (index < m_activeCount)
            ++activeCount;
        table[index] = kept++;
    }
    // History entries may have gone by now, but no index changed, so the counters stay as they
    // are.
    if (kept == m_strokes.size())
        return {};

    std::vector<InkStroke> strokes;
    std::vector<std::uint32_t> hiddenCounts;
    std::vector<std::uint32_t> fadeGroupOf;
    std::vector<std::int64_t> createdAt;
    std::vector<InkFadeGroup> fadeGroups;
    strokes.reserve(kept);
    hiddenCounts.reserve(kept);
    fadeGroupOf.reserve(kept);
    createdAt.reserve(kept);
    std::unordered_map<std::uint32_t, std::uint32_t> groupNumbers;
    for (std::uint64_t index = 0; index < m_strokes.size(); ++index) {
        if (!keep[index])
            continue;
        strokes.push_back(std::move(m_strokes[index]));
        hiddenCounts.push_back(HiddenCount(index));
        createdAt.push_back(index < m_createdAt.size() ? m_createdAt[index] : 0);
        const std::uint32_t group = FadeGroupOf(index);
        if (!IsValidGroup(group)) {
            fadeGroupOf.push_back(NoFadeGroup);
            continue;
        }
        // Batches are renumbered in order of first use: kept strokes in groups 5, 5, 2 end up in
        // 0, 0, 1. Batches without a kept stroke vanish.
        const auto [found, added] = groupNumbers.try_emplace(group, static_cast<std::uint32_t>(fadeGroups.size()));
        if (added)
            fadeGroups.push_back(m_fadeGroups[group]);
        fadeGroupOf.push_back(found->second);
    }
    // The members are replaced only now because HiddenCount, FadeGroupOf and IsValidGroup read the
    // old vectors during the loop.
    m_strokes = std::move(strokes);
    m_hiddenCounts = std::move(hiddenCounts);
    m_fadeGroupOf = std::move(fadeGroupOf);
    m_createdAt = std::move(createdAt);
    m_fadeGroups = std::move(fadeGroups);
    RenumberStoredIndices(table);
    m_activeCount = activeCount;
    AdvanceRevision();
    return table;
}

} // namespace Scrivlet
