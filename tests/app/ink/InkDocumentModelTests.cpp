/*
 * Runs the ink document beside a slow, simple reference and compares the two after each random
 * change. The reference finds strokes by id while the document uses indices, so the driver writes
 * the id into a stroke's colour and reads it back from there. A step picks one change, applies it
 * to both sides at the same clock time, asserts that their results agree, and then compares
 * history and visible strokes. In the reference, strokes below the active count are in effect and
 * the rest wait for redo, until a new change discards them.
 */
#include "app/ink/InkDocument.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kMillisecond;
using Testing::kSecond;

// Strokes sit on a grid: a pen stroke spans 40 units of a 100-unit column at
// the height of its 20-unit row, and moves go by whole cells, so an eraser
// drawn down a column either clearly crosses a stroke or clearly misses it.
constexpr double kModelColumn = 100.0;
constexpr double kModelRow = 20.0;
// Cutting erasers go down a column here, whole-stroke erasers further right,
// so a whole-stroke eraser always finds ink next to an earlier cut.
constexpr double kModelCutAt = 10.0;
constexpr double kModelWholeAt = 20.0;

// Stores the low 24 bits of the id in red, green and blue, lowest byte first: id 300 becomes red
// 44, green 1, blue 0. Ids stay unique up to 0xFFFFFF, far more than the 1500 steps of a run can
// use.
Tovalin::Color ModelTagColor(std::uint32_t id)
{
    return Tovalin::Color::FromArgb(255, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(id >> 16));
}

std::uint32_t ModelTagOf(const InkStroke& stroke)
{
    // Each channel is widened to 32 bits before its shift, and << binds tighter than |, so 44, 1
    // and 0 give 44 + 256 = 300 again.
    return std::uint32_t { stroke.color.r } | std::uint32_t { stroke.color.g } << 8 | std::uint32_t { stroke.color.b } << 16;
}

// What a viewer sees of one stroke: who it is, where, and whether it was cut.
using ModelSeen = std::tuple<std::uint32_t, double, double, bool>;

// The reference: strokes by id with counters, undo entries by id, and the
// fade batches with their timing rules, without indices or compaction.
class InkDocumentModel {
public:
    // Pens and erasers share this type; hides and cutsOf are filled only for erasers and hold the
    // ids of the strokes they affect.
    struct Stroke {
        std::uint32_t id = 0;
        bool eraser = false;
        double x = 0.0;
        double y = 0.0;
        // Kept apart from the batch times, because undo and redo set the batch back to the
        // creation time of one of its strokes.
        std::int64_t createdAt = 0;
        // Index into m_batches, or -1 for a stroke that does not fade.
        int batch = -1;
        // Raised by a delete or whole-stroke eraser and lowered when that is undone; the stroke
        // shows only while this is 0.
        std::uint32_t hidden = 0;
        std::uint32_t cuts = 0;
        // Set once the stroke has expired during compaction. Redoing a later stroke of the same
        // batch can move the batch's end forward again, and this flag keeps the freed stroke out
        // of View even then.
        bool freed = false;
        std::vector<std::uint32_t> hides;
        std::vector<std::uint32_t> cutsOf;
    };

    // Looks at the state as it is now but judges fading at the given time, so Check can also ask
    // about a moment in the future.
    bool Visible(std::uint32_t id, std::int64_t time) const
    {
        const std::size_t position = Position(id);
        const Stroke& stroke = m_strokes[position];
        return position < m_active && !stroke.eraser && stroke.hidden == 0 && !Expired(position, time);
    }

    std::vector<std::uint32_t> VisibleIds(std::int64_t time) const
    {
        std::vector<std::uint32_t> ids;
        for (const Stroke& stroke : m_strokes) {
            if (Visible(stroke.id, time))
                ids.push_back(stroke.id);
        }
        return ids;
    }

    // Lists strokes in drawing order, the order in which Check walks the document's indices, so
    // comparing the two lists also compares the stacking.
    std::vector<ModelSeen> View(std::int64_t time) const
    {
        std::vector<ModelSeen> view;
        for (const Stroke& stroke : m_strokes) {
            if (Visible(stroke.id, time) && !stroke.freed)
                view.emplace_back(stroke.id, stroke.x, stroke.y, stroke.cuts > 0);
        }
        return view;
    }

    // The reference points into m_strokes and must not be used after a call that adds or discards
    // strokes.
    const Stroke& Get(std::uint32_t id) const { return m_strokes[Position(id)]; }
    // Entries before the cursor can be undone, and those from it onward can be redone.
    std::size_t Cursor() const { return m_cursor; }
    std::size_t HistorySize() const { return m_history.size(); }

    void AddPen(std::uint32_t id, double x, double y, InkFadeMode mode, std::int64_t time)
    {
        // Must come before Append, which puts the stroke at the end of m_strokes and raises
        // m_active by one; the two agree only when no redo strokes are left.
        DiscardRedo();
        Stroke stroke;
        stroke.id = id;
        stroke.x = x;
        stroke.y = y;
        stroke.createdAt = time;
        stroke.batch = JoinBatch(mode, time);
        Append(std::move(stroke));
    }

    void AddEraser(std::uint32_t id, std::vector<std::uint32_t> hides, std::vector<std::uint32_t> cutsOf, std::int64_t time)
    {
        DiscardRedo();
        Stroke stroke;
        stroke.id = id;
        stroke.eraser = true;
        stroke.createdAt = time;
        stroke.hides = std::move(hides);
        stroke.cutsOf = std::move(cutsOf);
        // The effect is applied while the local stroke still holds its lists; the next line moves
        // them away.
        ApplyEraser(stroke, true);
        Append(std::move(stroke));
    }

    // The live move restarts the batches even when nothing is recorded.
    bool Move(const std::vector<std::uint32_t>& ids, double dx, double dy, std::int64_t time)
    {
        // Runs before the visibility test, as the driver's live moves reach the document before
        // the commit does. A restart can push the end of a batch past the current time and so
        // change what counts as visible.
        for (std::uint32_t id : ids)
            RestartBatchOf(Position(id), time);
        std::vector<std::uint32_t> moved;
        for (std::uint32_t id : ids) {
            if (Visible(id, time))
                moved.push_back(id);
        }
        if ((dx == 0.0 && dy == 0.0) || moved.empty())
            return false;
        // Reached only when there is something to record, so a refused move leaves the redo
        // entries in place.
        DiscardRedo();
        for (std::uint32_t id : moved)
            Translate(id, dx, dy);
        // Records the ids that really moved with the whole offset, which undo subtracts and redo
        // adds again.
        Push({ Action::Move, 0, moved, dx, dy });
        return true;
    }

    bool Delete(const std::vector<std::uint32_t>& ids, std::int64_t time)
    {
        std::vector<std::uint32_t> deleted;
        for (std::uint32_t id : ids) {
            // A repeated id is taken once, so one entry raises the hidden counter by one and its
            // undo brings it back exactly.
            if (Visible(id, time) && std::find(deleted.begin(), deleted.end(), id) == deleted.end())
                deleted.push_back(id);
        }
        if (deleted.empty())
            return false;
        DiscardRedo();
        for (std::uint32_t id : deleted)
            ++m_strokes[Position(id)].hidden;
        Push({ Action::Delete, 0, deleted, 0.0, 0.0 });
        return true;
    }

    // Steps the cursor back and reverses the entry it then points at. The entry stays in the
    // history for Redo, and a stroke whose add is undone stays in m_strokes above m_active.
    bool Undo()
    {
        if (m_cursor == 0)
            return false;
        --m_cursor;
        const Entry& entry = m_history[m_cursor];
        switch (entry.action) {
        case Action::Add: {
            const std::size_t position = Position(entry.stroke);
            // Does nothing for a pen stroke, whose two lists are empty.
            ApplyEraser(m_strokes[position], false);
            m_active = position;
            // Has to follow the change of m_active, since the search for the batch's newest stroke
            // starts just below it.
            RestoreBatch(m_strokes[position].batch);
            break;
        }
        case Action::Move:
            for (std::uint32_t id : entry.strokes) {
                if (Position(id) < m_active)
                    Translate(id, -entry.dx, -entry.dy);
            }
            break;
        case Action::Delete:
            for (std::uint32_t id : entry.strokes) {
                Stroke& stroke = m_strokes[Position(id)];
                // The counter is unsigned, so lowering it at 0 would wrap round to a huge value
                // and hide the stroke for good.
                if (stroke.hidden > 0)
                    --stroke.hidden;
            }
            break;
        }
        return true;
    }

    // Mirror of Undo: the entry at the cursor is the next one to apply, so the cursor moves on
    // only after the work is done.
    bool Redo()
    {
        if (m_cursor == m_history.size())
            return false;
        const Entry& entry = m_history[m_cursor];
        switch (entry.action) {
        case Action::Add: {
            const std::size_t position = Position(entry.stroke);
            ApplyEraser(m_strokes[position], true);
            // Strokes are undone from the top down, so the redone one is the first above the
            // active part and the count ends just past it.
            m_active = position + 1;
            RestoreBatch(m_strokes[position].batch);
            break;
        }
        case Action::Move:
            for (std::uint32_t id : entry.strokes) {
                if (Position(id) < m_active)
                    Translate(id, entry.dx, entry.dy);
            }
            break;
        case Action::Delete:
            for (std::uint32_t id : entry.strokes)
                ++m_strokes[Position(id)].hidden;
            break;
        }
        ++m_cursor;
        return true;
    }

    // Ends the batches that are in their fade-out at this moment and leaves those still waiting
    // alone. Once a batch is done its other strokes count as expired, so the loop skips them.
    bool EndFading(std::int64_t time)
    {
        bool ended = false;
        for (std::size_t position = 0; position < m_active; ++position) {
            const Stroke& stroke = m_strokes[position];
            if (stroke.batch < 0 || !Visible(stroke.id, time))
                continue;
            Batch& batch = m_batches[stroke.batch];
            // The window includes its start but not its end: with a start at 5000 ms and an end at
            // 5700 ms, 5000 and 5699 qualify while 4999 and 5700 do not.
            if (batch.start <= time && time < batch.end) {
                batch.done = true;
                batch.end = time;
                ended = true;
            }
        }
        return ended;
    }

    // Frees expired strokes and drops history entries that no longer affect anything. The strokes
    // themselves stay in m_strokes, so their positions hold, whereas the document may renumber its
    // own.
    void ExpireAndCompact(std::int64_t time)
    {
        const auto expired = [&](std::uint32_t id) { return Expired(Position(id), time); };
        for (std::size_t position = 0; position < m_strokes.size(); ++position) {
            Stroke& stroke = m_strokes[position];
            // Erasers forget expired targets first, so the history pass below can tell which of
            // them have no effect left.
            std::erase_if(stroke.hides, expired);
            std::erase_if(stroke.cutsOf, expired);
            if (stroke.batch >= 0 && Expired(position, time))
                stroke.freed = true;
        }
        std::deque<Entry> kept;
        std::size_t cursor = 0;
        for (std::size_t position = 0; position < m_history.size(); ++position) {
            const Entry& entry = m_history[position];
            bool gone = false;
            if (entry.action == Action::Add) {
                const Stroke& stroke = Get(entry.stroke);
                // all_of is true for an empty list, so an eraser whose targets have all expired
                // goes, while one with a single live target stays.
                gone = stroke.eraser ? std::all_of(stroke.hides.begin(), stroke.hides.end(), expired)
                        && std::all_of(stroke.cutsOf.begin(), stroke.cutsOf.end(), expired)
                                     : expired(entry.stroke);
            } else {
                // A move or delete stays whole as long as one of its strokes has not expired.
                gone = std::all_of(entry.strokes.begin(), entry.strokes.end(), expired);
            }
            if (gone)
                continue;
            // Counts the kept entries on the undo side. With five entries, the cursor at 3 and
            // entries 0 and 4 gone, three remain and the cursor becomes 2.
            if (position < m_cursor)
                ++cursor;
            kept.push_back(entry);
        }
        m_history = std::move(kept);
        m_cursor = cursor;
    }

private:
    enum class Action { Add, Move, Delete };
    // An add uses stroke; a move or delete uses strokes, and only a move has an offset.
    struct Entry {
        Action action;
        std::uint32_t stroke;
        std::vector<std::uint32_t> strokes;
        double dx;
        double dy;
    };
    // Strokes that fade together. Until EndFading steps in, start is last plus the delay of the
    // mode and end is 700 ms after start.
    struct Batch {
        InkFadeMode mode;
        std::int64_t start;
        std::int64_t end;
        std::int64_t last;
        bool done;
    };

    // Throws for an id that DiscardRedo has removed, so a mix-up of ids stops the test instead of
    // reading another stroke.
    std::size_t Position(std::uint32_t id) const { return m_positions.at(id); }

    bool Expired(std::size_t position, std::int64_t time) const
    {
        const Stroke& stroke = m_strokes[position];
        if (stroke.batch < 0)
            return false;
        const Batch& batch = m_batches[stroke.batch];
        if (batch.done)
            return true;
        // A stroke waiting for redo goes by its own creation time, since undoing it set the batch
        // back to an older stroke. With strokes at 0 and 800 ms, undoing the second moves the
        // batch's end 800 ms earlier but not the second stroke's own expiry.
        if (position >= m_active)
            return time >= stroke.createdAt + InkDocument::FadeDelayNanoseconds(batch.mode) + 700 * kMillisecond;
        return time >= batch.end;
    }

    // Leaves done as it is, so a batch that was ended early stays expired whatever is restarted
    // later.
    void SetBatchTime(int batch, std::int64_t last)
    {
        Batch& target = m_batches[batch];
        target.last = last;
        target.start = last + InkDocument::FadeDelayNanoseconds(target.mode);
        target.end = target.start + 700 * kMillisecond;
    }

    // Only the stroke directly below the active count is a candidate. An eraser or a stroke that
    // does not fade has batch -1 there, so the next pen stroke after it opens a new batch.
    int JoinBatch(InkFadeMode mode, std::int64_t time)
    {
        if (mode == InkFadeMode::Off)
            return -1;
        if (m_active > 0) {
            const int previous = m_strokes[m_active - 1].batch;
            if (previous >= 0) {
                const Batch& batch = m_batches[previous];
                // A gap of exactly one second still joins; one nanosecond more does not.
                if (!batch.done && batch.mode == mode && time >= batch.last && time - batch.last <= kSecond) {
                    SetBatchTime(previous, time);
                    return previous;
                }
            }
        }
        // Batches are never removed, so the index held by a stroke stays valid.
        m_batches.push_back({ mode, 0, 0, 0, false });
        SetBatchTime(static_cast<int>(m_batches.size() - 1), time);
        return static_cast<int>(m_batches.size() - 1);
    }

    void RestartBatchOf(std::size_t position, std::int64_t time)
    {
        if (position < m_active && m_strokes[position].batch >= 0)
            SetBatchTime(m_strokes[position].batch, time);
    }

    // A batch takes the timing of its newest stroke still in effect.
    void RestoreBatch(int batch)
    {
        if (batch < 0)
            return;
        // Counts down from m_active - 1 and does nothing when no stroke is active. If the batch
        // has no active stroke left its times stay, and redoing one of its strokes sets them
        // again.
        for (std::size_t position = m_active; position-- > 0;) {
            if (m_strokes[position].batch == batch) {
                SetBatchTime(batch, m_strokes[position].createdAt);
                return;
            }
        }
    }

    void ApplyEraser(const Stroke& eraser, bool apply)
    {
        for (std::uint32_t id : eraser.hides) {
            Stroke& target = m_strokes[Position(id)];
            if (apply)
                ++target.hidden;
            else if (target.hidden > 0)
                --target.hidden;
        }
        for (std::uint32_t id : eraser.cutsOf) {
            Stroke& target = m_strokes[Position(id)];
            // A flag rather than a count, which is enough because Erase does not cut a stroke that
            // already has a cut.
            target.cuts = apply ? 1 : 0;
        }
    }

    void Translate(std::uint32_t id, double dx, double dy)
    {
        Stroke& stroke = m_strokes[Position(id)];
        stroke.x += dx;
        stroke.y += dy;
    }

    void Append(Stroke stroke)
    {
        // Copied first, because the stroke is moved from before the history entry needs its id.
        const std::uint32_t id = stroke.id;
        m_positions[id] = m_strokes.size();
        m_strokes.push_back(std::move(stroke));
        ++m_active;
        Push({ Action::Add, id, {}, 0.0, 0.0 });
    }

    void Push(Entry entry)
    {
        m_history.push_back(std::move(entry));
        ++m_cursor;
        // The redo side is already gone here, so the cursor equals the history size and both
        // shrink together.
        while (m_cursor > InkDocument::HistoryLimit) {
            const Entry& oldest = m_history.front();
            if (oldest.action == Action::Add) {
                Stroke& stroke = m_strokes[Position(oldest.stroke)];
                // An add that leaves the history can no longer be undone, so the eraser's lists go
                // while the hiding and cutting it did remain.
                stroke.hides.clear();
                stroke.cutsOf.clear();
            }
            m_history.pop_front();
            --m_cursor;
        }
    }

    // Removes strokes above the active count together with their ids, then cuts the history at the
    // cursor. Their batches stay behind, as indices into m_batches must not shift.
    void DiscardRedo()
    {
        while (m_strokes.size() > m_active) {
            m_positions.erase(m_strokes.back().id);
            m_strokes.pop_back();
        }
        m_history.resize(m_cursor);
    }

    std::vector<Stroke> m_strokes;
    std::unordered_map<std::uint32_t, std::size_t> m_positions;
    std::size_t m_active = 0;
    std::deque<Entry> m_history;
    std::size_t m_cursor = 0;
    std::vector<Batch> m_batches;
};

// Drives a document and the reference with the same random changes and
// compares what they show after each one.
class InkDocumentModelRun {
public:
    explicit InkDocumentModelRun(std::uint32_t seed) : m_random(seed) { }

    void Step()
    {
        // The bounds below are running totals in percent: a roll of 60 lies between 57 and 71 and
        // means undo, which gives undo a share of 15.
        const int roll = Pick(0, 99);
        if (roll < 28)
            AddPen();
        else if (roll < 36)
            Erase(true);
        else if (roll < 42)
            Erase(false);
        else if (roll < 52)
            Move();
        else if (roll < 57)
            Delete();
        else if (roll < 72)
            Undo();
        else if (roll < 83)
            Redo();
        else if (roll < 92)
            m_clock.Advance(Pick(50, 2500) * kMillisecond);
        else if (roll < 98)
            Compact();
        else
            EndFading();
        // An ASSERT in a helper returns only from that helper, so this still runs after a failed
        // change.
        Check();
    }

private:
    std::int64_t Now() const { return m_clock.NowNanoseconds(); }
    // Both bounds are included. The standard leaves the algorithm of the distribution open, so a
    // seed gives the same run only with the same standard library.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // Built afresh for each use, since compaction and discarded redo strokes change which index
    // belongs to an id.
    std::unordered_map<std::uint32_t, std::uint64_t> DocumentIndices() const
    {
        std::unordered_map<std::uint32_t, std::uint64_t> indices;
        for (std::uint64_t index = 0; index < m_document.StrokeCount(); ++index)
            indices[ModelTagOf(m_document.Strokes()[index])] = index;
        return indices;
    }

    std::vector<std::uint32_t> PickVisible(int most)
    {
        std::vector<std::uint32_t> visible = m_model.VisibleIds(Now());
        std::shuffle(visible.begin(), visible.end(), m_random);
        // The smaller size wins, so resize cannot pad the list with id 0; with nothing visible the
        // result is empty.
        visible.resize(std::min<std::size_t>(visible.size(), static_cast<std::size_t>(Pick(1, most))));
        return visible;
    }

    void AddPen()
    {
        const std::uint32_t id = m_nextId++;
        // Four columns by ten rows give 40 cells, so strokes soon share cells and one eraser can
        // hit several.
        const double x = Pick(0, 3) * kModelColumn;
        const double y = Pick(0, 9) * kModelRow;
        const InkFadeMode mode = Pick(0, 2) == 0 ? InkFadeMode::Off : InkFadeMode::Short;
        InkStroke stroke = Testing::MakePenStroke(x, y);
        stroke.color = ModelTagColor(id);
        ASSERT_TRUE(m_document.AddStroke(std::move(stroke), mode, Now()));
        m_model.AddPen(id, x, y, mode, Now());
    }

    // An eraser drawn down one column over a few rows, point by point as the surface feeds it.
    void Erase(bool whole)
    {
        const std::vector<std::uint32_t> visible = m_model.VisibleIds(Now());
        if (visible.empty())
            return;
        const InkDocumentModel::Stroke& aim = m_model.Get(visible[Pick(0, static_cast<int>(visible.size()) - 1)]);
        const double column = aim.x;
        const double top = aim.y - Pick(0, 2) * kModelRow;
        const double bottom = aim.y + Pick(0, 2) * kModelRow;
        std::vector<std::uint32_t> hits;
        for (std::uint32_t id : visible) {
            const InkDocumentModel::Stroke& stroke = m_model.Get(id);
            // Comparing doubles exactly works because positions are sums of small whole numbers,
            // which a double holds without rounding.
            if (stroke.x == column && stroke.y >= top && stroke.y <= bottom)
                hits.push_back(id);
        }
        // A second cut through the same gap meets only slivers; keep cuts to uncut ink.
        if (!whole && std::any_of(hits.begin(), hits.end(), [&](std::uint32_t id) { return m_model.Get(id).cuts > 0; }))
            return;

        const std::uint32_t id = m_nextId++;
        InkStroke eraser = Testing::MakeInkStroke(InkTool::Eraser, {});
        eraser.color = ModelTagColor(id);
        eraser.thickness = 2.0;
        eraser.eraseWhole = whole;
        const double x = column + (whole ? kModelWholeAt : kModelCutAt);
        // The line reaches 5 units past the outer rows, well short of the next row 20 units on.
        // For top 40 and bottom 60 the points are at 35, 45, 55 and 65.
        for (double y = top - 5.0; y <= bottom + 5.0; y += kModelRow / 2) {
            eraser.points.push_back({ x, y });
            m_document.UpdateEraser(eraser);
        }
        eraser.points.push_back({ x, bottom + 5.0 });
        m_document.UpdateEraser(eraser);
        // The document must accept the eraser exactly when the reference expects it to hit
        // something.
        ASSERT_EQ(m_document.AddStroke(std::move(eraser), InkFadeMode::Off, Now()), !hits.empty());
        if (hits.empty())
            return;
        if (whole)
            m_model.AddEraser(id, hits, {}, Now());
        else
            m_model.AddEraser(id, {}, hits, Now());
    }

    void Move()
    {
        const std::vector<std::uint32_t> ids = PickVisible(3);
        // Both offsets can be zero, one time in 15, which covers the commit that has to be
        // refused.
        const double dx = Pick(-1, 1) * kModelColumn;
        const double dy = Pick(-2, 2) * kModelRow;
        const auto indices = DocumentIndices();
        std::vector<std::uint64_t> selection;
        for (std::uint32_t id : ids) {
            selection.push_back(indices.at(id));
            // The drag arrives in two steps.
            m_document.MoveStroke(selection.back(), { dx / 2, dy / 2 });
            m_document.MoveStroke(selection.back(), { dx / 2, dy / 2 });
        }
        // The reference applies the whole offset here in one go, while the document got it in two
        // halves above.
        ASSERT_EQ(m_document.CommitMove(selection, { dx, dy }), m_model.Move(ids, dx, dy, Now()));
    }

    void Delete()
    {
        std::vector<std::uint32_t> ids = PickVisible(3);
        const auto indices = DocumentIndices();
        std::vector<std::uint64_t> selection;
        for (std::uint32_t id : ids)
            selection.push_back(indices.at(id));
        // Stale selections hold strokes that are no longer visible.
        if (m_document.StrokeCount() > 0)
            selection.push_back(static_cast<std::uint64_t>(Pick(0, static_cast<int>(m_document.StrokeCount()) - 1)));
        // Adds the id of the extra index, so the reference is asked about the same strokes. That
        // index may repeat a picked stroke or name an eraser or a redo stroke, none of which may
        // count again.
        for (std::uint64_t index : selection) {
            const std::uint32_t id = ModelTagOf(m_document.Strokes()[index]);
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        ASSERT_EQ(m_document.DeleteStrokes(selection), m_model.Delete(ids, Now()));
    }

    void Undo() { ASSERT_EQ(m_document.Undo(), m_model.Undo()); }
    void Redo() { ASSERT_EQ(m_document.Redo(), m_model.Redo()); }
    void EndFading() { ASSERT_EQ(m_document.EndFading(Now()), m_model.EndFading(Now())); }

    void Compact()
    {
        // Tags are taken before compaction because the returned table is indexed by the old stroke
        // positions.
        std::vector<std::uint32_t> tags;
        for (const InkStroke& stroke : m_document.Strokes())
            tags.push_back(ModelTagOf(stroke));
        m_document.ExpireFaded(Now());
        const std::vector<std::uint64_t> table = m_document.Compact(Now());
        m_model.ExpireAndCompact(Now());
        if (table.empty())
            return;
        ASSERT_EQ(table.size(), tags.size());
        for (std::uint64_t old = 0; old < table.size(); ++old) {
            if (table[old] != InkDocument::DroppedStroke) {
                ASSERT_EQ(ModelTagOf(m_document.Strokes().at(table[old])), tags[old]);
            }
        }
    }

    void Check()
    {
        ASSERT_EQ(m_document.HistoryCursor(), m_model.Cursor());
        ASSERT_EQ(m_document.History().size(), m_model.HistorySize());
        // Looking three seconds ahead exposes a wrong fade time before the clock gets there.
        for (std::int64_t later : { std::int64_t { 0 }, 3 * kSecond }) {
            const std::int64_t time = Now() + later;
            std::vector<ModelSeen> seen;
            for (std::uint64_t index = 0; index < m_document.StrokeCount(); ++index) {
                const InkStroke& stroke = m_document.Strokes()[index];
                // A stroke freed after fading has no points left, which matches the freed flag in
                // the reference.
                if (m_document.IsVisibleAt(index, time) && !stroke.points.empty())
                    seen.emplace_back(ModelTagOf(stroke), stroke.points.front().x, stroke.points.front().y, stroke.cut.geometry != nullptr);
            }
            ASSERT_EQ(seen, m_model.View(time)) << "seen " << later / kMillisecond << " ms ahead";
        }
        const std::uint64_t count = m_document.StrokeCount();
        for (std::uint64_t index = 0; index < count; ++index) {
            // An eraser may refer only to strokes below it, and compaction has to keep that true
            // when it renumbers. The loop covers redo strokes too.
            for (std::uint64_t target : m_document.Strokes()[index].erasedStrokes)
                ASSERT_LT(target, index);
            for (const InkCutRecord& record : m_document.Strokes()[index].cutRecords)
                ASSERT_LT(record.index, index);
        }
    }

    std::mt19937 m_random;
    // Declared before the document, which is built with it and so must be destroyed first.
    Tovalin::Testing::ManualSteadyClock m_clock;
    InkDocument m_document { m_clock };
    InkDocumentModel m_model;
    std::uint32_t m_nextId = 1;
};

TEST(InkDocumentModel, RandomChangesMatchTheReference)
{
    for (std::uint32_t seed : { 1u, 2u, 3u, 4u, 5u }) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        InkDocumentModelRun run(seed);
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            run.Step();
            // After a mismatch the two sides have drifted apart, so further steps would only
            // report follow-up errors.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace
} // namespace Scrivlet
