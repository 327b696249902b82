/*
 * Plays the same changes into two documents, compacts one, and checks that a viewer could not tell
 * them apart. Compact drops strokes that no reachable state needs and returns a table from old to
 * new stroke indices. Both documents expire their faded strokes first; they are then compared at
 * several times and at each step of a walk down and back up the history. The walk goes by history
 * id, because the two histories may differ in length. A separate test counts changes to find when
 * Compact starts to act.
 */
#include "app/ink/InkDocument.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kMillisecond;
using Testing::kSecond;
using Testing::MakeAppliedEraser;
using Testing::MakePenStroke;
using Testing::MakeTextStroke;
using Testing::StrokeTag;

// What a viewer can tell of a document: the tags of the visible strokes in
// drawing order, with the text of notes.
std::vector<std::string> CompactionTestView(const InkDocument& document, std::int64_t time)
{
    // Indices are left out of the result, since compaction renumbers strokes and the two documents
    // would then differ without looking different.
    std::vector<std::string> view;
    for (std::uint64_t index = 0; index < document.StrokeCount(); ++index) {
        if (document.IsVisibleAt(index, time))
            view.push_back(std::to_string(StrokeTag(document.Strokes()[index])) + document.Strokes()[index].text);
    }
    return view;
}

using CompactionTestChanges = std::function<void(InkDocument&, Tovalin::Testing::ManualSteadyClock&)>;

// A refused stroke ends this helper alone: the calling lambda goes on with its remaining changes,
// though the test is already marked as failed.
void CompactionTestAdd(
    InkDocument& document, Tovalin::Testing::ManualSteadyClock& clock, InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
{
    ASSERT_TRUE(document.AddStroke(std::move(stroke), fade, clock.NowNanoseconds()));
}

// Two documents given the same changes: one is compacted, the other is not,
// and both must look the same through every undo and redo afterwards.
class CompactionTwins {
public:
    // The changes run twice, so they must do the same each time and depend on nothing but the
    // document and clock they are handed. Now() reads one clock for both twins.
    explicit CompactionTwins(const CompactionTestChanges& changes)
    {
        changes(m_compacted, m_compactedClock);
        changes(m_reference, m_referenceClock);
    }

    std::int64_t Now() const { return m_compactedClock.NowNanoseconds(); }

    // Expires and compacts as the fade timer does; checks that every kept
    // stroke moved to the index the table gives.
    std::vector<std::uint64_t> ExpireAndCompact()
    {
        // Copied before Compact runs, because afterwards an old index no longer leads to its
        // stroke.
        std::vector<std::uint8_t> tagsBefore;
        for (const InkStroke& stroke : m_compacted.Strokes())
            tagsBefore.push_back(StrokeTag(stroke));
        m_compacted.ExpireFaded(Now());
        m_reference.ExpireFaded(Now());
        const std::uint64_t revision = m_compacted.Revision();
        std::vector<std::uint64_t> table = m_compacted.Compact(Now());
        if (!table.empty()) {
            EXPECT_GT(m_compacted.Revision(), revision);
            EXPECT_EQ(table.size(), tagsBefore.size());
            // The size check above does not stop the test, so the loop is bounded by both sizes.
            // If tags 1, 2, 3 shrink to 2 alone, the table reads dropped, 0, dropped, and new
            // index 0 is compared with tag 2.
            for (std::uint64_t old = 0; old < table.size() && old < tagsBefore.size(); ++old) {
                if (table[old] != InkDocument::DroppedStroke) {
                    EXPECT_EQ(StrokeTag(m_compacted.Strokes().at(table[old])), tagsBefore[old]) << old;
                }
            }
        }
        ExpectConsistentIndices();
        return table;
    }

    std::vector<std::uint8_t> Tags() const
    {
        std::vector<std::uint8_t> tags;
        for (const InkStroke& stroke : m_compacted.Strokes())
            tags.push_back(StrokeTag(stroke));
        return tags;
    }

    // An index left unrenumbered would point at another stroke or past the end. Erasers and cut
    // records must refer to earlier strokes, so their limit is the stroke's own index, not the
    // count.
    void ExpectConsistentIndices() const
    {
        const std::uint64_t count = m_compacted.StrokeCount();
        EXPECT_LE(m_compacted.ActiveCount(), count);
        EXPECT_LE(m_compacted.HistoryCursor(), m_compacted.History().size());
        for (std::uint64_t index = 0; index < count; ++index) {
            for (std::uint64_t target : m_compacted.Strokes()[index].erasedStrokes)
                EXPECT_LT(target, index);
            for (const InkCutRecord& record : m_compacted.Strokes()[index].cutRecords)
                EXPECT_LT(record.index, index);
            if (m_compacted.FadeGroupOf(index) != InkDocument::NoFadeGroup) {
                EXPECT_LT(m_compacted.FadeGroupOf(index), m_compacted.FadeGroups().size());
            }
        }
        for (const InkHistoryEntry& entry : m_compacted.History()) {
            for (std::uint64_t index : entry.indices)
                EXPECT_LT(index, count);
            // The strokeIndex of Move and Delete entries is not held to the range; their listed
            // indices are checked above like those of other entries.
            if (entry.action != InkHistoryAction::Move && entry.action != InkHistoryAction::Delete) {
                EXPECT_LT(entry.strokeIndex, count);
            }
        }
    }

    // Walks both documents down to the bottom of their history and back up.
    // Ids survive compaction; only expired entries are missing from the
    // compacted history, and going through an id passes over those anyway.
    void ExpectSameThroughHistory()
    {
        ExpectSameView("after compaction");
        // The compacted twin chooses the id. With entries 1, 2 and 3 of which 1 and 3 have faded,
        // its history holds just 2; undoing through 2 passes over 3 in the reference and leaves 1
        // for the loop below. This loop ends because each call withdraws the entry it names.
        while (m_compacted.CanUndo()) {
            const std::uint64_t id = m_compacted.CurrentHistoryId();
            EXPECT_EQ(m_compacted.UndoThrough(id), m_reference.UndoThrough(id));
            ExpectSameView("undo");
        }
        while (m_reference.Undo()) { }
        ExpectSameView("bottom");
        // The cursor is the index of the next entry to redo, so this condition also keeps the
        // lookup in range.
        while (m_compacted.HistoryCursor() < m_compacted.History().size()) {
            const std::uint64_t id = m_compacted.History()[m_compacted.HistoryCursor()].id;
            EXPECT_EQ(m_compacted.RedoThrough(id), m_reference.RedoThrough(id));
            ExpectSameView("redo");
        }
        while (m_reference.Redo()) { }
        ExpectSameView("top");
    }

    InkDocument& Compacted() { return m_compacted; }

private:
    // Now and later, so that batches renumbered by compaction keep their timing.
    void ExpectSameView(const char* step) const
    {
        SCOPED_TRACE(step);
        // In the last case below the clock stands at 6 s. Once stroke 4 is redone, strokes 2, 3
        // and 4 are visible now, 4 alone at 18 s because the Medium pair ended at 17.7 s, and none
        // at 46 s because the Long one ended at 34.7 s.
        for (std::int64_t later : { std::int64_t { 0 }, 12 * kSecond, 40 * kSecond })
            EXPECT_EQ(CompactionTestView(m_compacted, Now() + later), CompactionTestView(m_reference, Now() + later)) << later;
    }

    // Members are built in the order declared and each document is given its clock on
    // construction, so the clocks must stay above the documents.
    Tovalin::Testing::ManualSteadyClock m_compactedClock;
    Tovalin::Testing::ManualSteadyClock m_referenceClock;
    InkDocument m_compacted { m_compactedClock };
    InkDocument m_reference { m_referenceClock };
};

TEST(InkDocumentCompaction, WaitsFor256Changes)
{
    CompactionTwins twins([](InkDocument& document, auto& clock) {
        CompactionTestAdd(document, clock, MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short);
        CompactionTestAdd(document, clock, MakePenStroke(0.0, 50.0, 2));
        clock.Advance(10 * kSecond);
    });
    InkDocument& document = twins.Compacted();
    const std::uint64_t changes = document.ChangeCounter();
    EXPECT_TRUE(document.Compact(twins.Now()).empty());
    EXPECT_EQ(document.StrokeCount(), 2u);
    EXPECT_EQ(document.History().size(), 2u);
    EXPECT_EQ(document.ChangeCounter(), changes);

    // Two additions and 253 further changes: one short.
    ASSERT_TRUE(document.Undo());
    // The undo before the loop is change 3, and 126 rounds of two add 252, which makes 255. The
    // loop leaves stroke 2 undone, so the redo that follows is change 256 and makes it active
    // again.
    for (int i = 0; i < 126; ++i) {
        ASSERT_TRUE(document.Redo());
        ASSERT_TRUE(document.Undo());
    }
    EXPECT_TRUE(document.Compact(twins.Now()).empty()) << "255 changes";
    ASSERT_TRUE(document.Redo());
    const std::vector<std::uint64_t> table = document.Compact(twins.Now());
    EXPECT_EQ(table, (std::vector<std::uint64_t> { InkDocument::DroppedStroke, 0 }));
    EXPECT_EQ(twins.Tags(), (std::vector<std::uint8_t> { 2 }));
    EXPECT_TRUE(document.Compact(twins.Now()).empty()) << "the count starts again";
}

TEST(InkDocumentCompaction, KeepsWhatEveryStateStillNeeds)
{
    struct Case {
        const char* name;
        CompactionTestChanges changes;
        // Tags of the strokes expected to survive, in order.
        std::vector<std::uint8_t> kept;
    };
    const Case cases[] = {
        { "faded strokes go, lasting ones stay",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 20.0, 3), InkFadeMode::Short);
                c.Advance(6 * kSecond);
            },
            { 2 } },
        { "strokes kept for redo stay while they can come back",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 20.0, 3));
                d.Undo();
                d.Undo();
            },
            { 1, 2, 3 } },
        { "deleted strokes stay for their undo",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                d.DeleteStrokes(std::vector<std::uint64_t> { 0 });
            },
            { 1, 2 } },
        { "deleted strokes go with their forgotten history",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                d.DeleteStrokes(std::vector<std::uint64_t> { 0 });
                CompactionTestAdd(d, c, MakePenStroke(0.0, 20.0, 3));
                // Index 2 in the history is the deletion, after the two additions. Once it is
                // forgotten no undo can bring tag 1 back, while the addition of tag 3 stays
                // undoable.
                d.ForgetHistoryThrough(d.History()[2].id);
            },
            { 2, 3 } },
        { "a kept eraser takes its targets along",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                CompactionTestAdd(d, c, MakePenStroke(0.0, 20.0, 3));
                InkStroke eraser = MakeAppliedEraser({ 0, 2 });
                eraser.color.r = 4;
                CompactionTestAdd(d, c, eraser);
                d.ForgetHistoryThrough(d.History()[2].id);
                // At 3 s the Short stroke has not begun to fade. The eraser's own entry was not
                // forgotten, so its undo must still be able to show tags 1 and 3.
                c.Advance(3 * kSecond);
            },
            { 1, 2, 3, 4 } },
        { "an eraser of faded strokes only goes with them",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2));
                InkStroke eraser = MakeAppliedEraser({ 0 });
                eraser.color.r = 3;
                CompactionTestAdd(d, c, eraser);
                // The eraser's single target ended at 5.7 s, so withdrawing the eraser would bring
                // nothing back.
                c.Advance(6 * kSecond);
            },
            { 2 } },
        { "an emptied note stays for its undo",
            [](InkDocument& d, auto& c) {
                InkStroke note = MakeTextStroke({ 0.0, 0.0 }, "note");
                note.color.r = 1;
                CompactionTestAdd(d, c, note);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2), InkFadeMode::Short);
                InkStroke emptied = note;
                emptied.text.clear();
                d.ReplaceText(0, emptied);
                c.Advance(6 * kSecond);
            },
            { 1 } },
        { "a cleared document compacts to nothing",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1));
                d.Clear();
            },
            {} },
        { "undone fading strokes keep the batches renumbered",
            [](InkDocument& d, auto& c) {
                CompactionTestAdd(d, c, MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short);
                c.Advance(2 * kSecond);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 10.0, 2), InkFadeMode::Medium);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 20.0, 3), InkFadeMode::Medium);
                c.Advance(2 * kSecond);
                CompactionTestAdd(d, c, MakePenStroke(0.0, 30.0, 4), InkFadeMode::Long);
                d.Undo();
                // At 6 s the Short batch is over, while the Medium batch runs on and the Long
                // stroke waits for redo. Dropping the first batch shifts the later ones down, and
                // their strokes' group numbers must follow.
                c.Advance(2 * kSecond);
            },
            { 2, 3, 4 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CompactionTwins twins(row.changes);
        twins.ExpireAndCompact();
        EXPECT_EQ(twins.Tags(), row.kept);
        twins.ExpectSameThroughHistory();
    }
}

} // namespace
} // namespace Scrivlet
