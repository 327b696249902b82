/*
 * Drives the undo history of InkDocument, in which each change adds an entry with its own id and a
 * cursor separates what can be undone from what can be redone. Undone strokes stay stored beyond
 * the active count until a new change drops them. UndoThrough and RedoThrough move the cursor
 * towards an id, passing over entries whose strokes have faded but stopping at a live one in
 * between. Further tests cover the history limit, forgetting, and how undo and redo time fading
 * batches again.
 */
#include "app/ink/InkDocument.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace Scrivlet {
namespace {

using Testing::kMillisecond;
using Testing::kSecond;
using Testing::MakeAppliedEraser;
using Testing::MakePenStroke;
using Testing::MakeTextStroke;

using InkDocumentHistoryTest = Testing::InkDocumentFixture;

TEST_F(InkDocumentHistoryTest, KeepsTheNewest256EntriesUndoable)
{
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(Add(MakePenStroke(0.0, i)));
    EXPECT_EQ(m_document.History().size(), InkDocument::HistoryLimit);
    // Ids start at 1, so 300 additions use 1 to 300. Keeping 256 of them forgets the oldest 44,
    // which leaves 45 in front.
    EXPECT_EQ(m_document.History().front().id, 45u);
    for (std::uint64_t i = 0; i < InkDocument::HistoryLimit; ++i)
        ASSERT_TRUE(m_document.Undo()) << i;
    EXPECT_FALSE(m_document.Undo());
    EXPECT_FALSE(m_document.CanUndo());
    // Id 0 stands for having nothing to undo. Strokes 0 to 43 belong to forgotten entries and can
    // no longer be withdrawn, so index 44 is the first one hidden.
    EXPECT_EQ(m_document.CurrentHistoryId(), 0u);
    EXPECT_EQ(m_document.ActiveCount(), 44u) << "the forgotten additions stay";
    EXPECT_TRUE(m_document.IsVisible(43));
    EXPECT_FALSE(m_document.IsVisible(44));
    for (std::uint64_t i = 0; i < InkDocument::HistoryLimit; ++i)
        ASSERT_TRUE(m_document.Redo()) << i;
    EXPECT_FALSE(m_document.Redo());
    EXPECT_EQ(m_document.ActiveCount(), 300u);
}

TEST_F(InkDocumentHistoryTest, UndoHidesAnAdditionAndANewChangeDropsItForGood)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0, 1)));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0, 2)));
    const std::uint64_t revision = m_document.Revision();
    ASSERT_TRUE(m_document.Undo());
    EXPECT_GT(m_document.Revision(), revision) << "undo redraws everything";
    EXPECT_EQ(m_document.StrokeCount(), 2u) << "kept for redo";
    EXPECT_FALSE(m_document.IsVisible(1));
    ASSERT_TRUE(m_document.Redo());
    EXPECT_TRUE(m_document.IsVisible(1));
    ASSERT_TRUE(m_document.Undo());

    // The new stroke takes index 1 from the undone one, so the count stays at 2 and the tag, not
    // the count, shows the replacement.
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0, 3)));
    EXPECT_EQ(m_document.StrokeCount(), 2u);
    EXPECT_EQ(Testing::StrokeTag(m_document.Strokes()[1]), 3);
    EXPECT_FALSE(m_document.Redo());
    EXPECT_EQ(m_document.History().size(), 2u);
}

TEST_F(InkDocumentHistoryTest, EveryActionIsWithdrawnAndAppliedAgain)
{
    ASSERT_TRUE(Add(MakeTextStroke({ 0.0, 0.0 }, "before")));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));
    ASSERT_TRUE(m_document.ReplaceText(0, MakeTextStroke({ 0.0, 0.0 }, "after")));
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 0, 1 }));
    // An empty deletion is refused and adds no entry; otherwise the four undos below would not
    // reach an empty document.
    EXPECT_FALSE(m_document.DeleteStrokes(std::vector<std::uint64_t> {}));

    struct State {
        std::uint64_t activeCount;
        const char* text;
        bool visible;
    };
    // After each undo, newest first.
    const State undone[] = {
        { 2, "after", true },
        { 2, "before", true },
        { 1, "before", true },
        { 0, "before", false },
    };
    // The undos take back the deletion, the text edit, the pen stroke and the note, in that order.
    // Deleting and editing leave the active count at 2; it falls when an addition is withdrawn.
    // Even at 0 the note keeps its text, ready for redo.
    for (const State& state : undone) {
        SCOPED_TRACE(state.activeCount);
        ASSERT_TRUE(m_document.Undo());
        EXPECT_EQ(m_document.ActiveCount(), state.activeCount);
        EXPECT_EQ(m_document.Strokes()[0].text, state.text);
        EXPECT_EQ(m_document.IsVisible(0), state.visible);
    }
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(m_document.Redo());
    EXPECT_EQ(m_document.ActiveCount(), 2u);
    EXPECT_EQ(m_document.Strokes()[0].text, "after");
    EXPECT_FALSE(m_document.IsVisible(0));
    EXPECT_FALSE(m_document.IsVisible(1));
    // Deleting, undoing and redoing must leave one hiding per stroke; a count of 2 would survive
    // the next undo and keep the stroke hidden.
    EXPECT_EQ(m_document.HiddenCount(0), 1u);
}

TEST_F(InkDocumentHistoryTest, UndoThroughPassesOverFadedEntries)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    const std::uint64_t target = m_document.CurrentHistoryId();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0), InkFadeMode::Short));
    m_clock.Advance(5700 * kMillisecond);

    // The ids are 1, 2 and 3, and at 5.7 s exactly the last two have expired. Going through 1
    // passes over 3 and 2 and then withdraws 1, which leaves the cursor at 0.
    EXPECT_TRUE(m_document.UndoThrough(target));
    EXPECT_EQ(m_document.HistoryCursor(), 0u);
    EXPECT_EQ(m_document.ActiveCount(), 0u);

    EXPECT_TRUE(m_document.RedoThrough(target)) << "the target is the first entry above the cursor";
    EXPECT_EQ(m_document.HistoryCursor(), 1u);
    EXPECT_FALSE(m_document.RedoThrough(target + 2)) << "a faded target reports no success";
    EXPECT_EQ(m_document.HistoryCursor(), 3u);
}

TEST_F(InkDocumentHistoryTest, ThroughStopsAtALiveEntryThatIsNotTheTarget)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    const std::uint64_t first = m_document.CurrentHistoryId();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0), InkFadeMode::Short));
    m_clock.Advance(6 * kSecond);

    const std::uint64_t revision = m_document.Revision();
    // Entry 3 has faded and is passed over, but entry 2 is live and is not the target, so the call
    // stops there. False therefore does not mean that nothing changed: the cursor moved from 3 to
    // 2 and the revision rose.
    EXPECT_FALSE(m_document.UndoThrough(first));
    EXPECT_EQ(m_document.HistoryCursor(), 2u) << "only the faded entry was passed over";
    EXPECT_GT(m_document.Revision(), revision);
    EXPECT_FALSE(m_document.UndoThrough(first));
    EXPECT_EQ(m_document.HistoryCursor(), 2u);
    EXPECT_FALSE(m_document.UndoThrough(12345)) << "an unknown id";

    ASSERT_TRUE(m_document.UndoThrough(first + 1));
    ASSERT_TRUE(m_document.UndoThrough(first));
    EXPECT_FALSE(m_document.UndoThrough(first)) << "at the bottom";
    EXPECT_FALSE(m_document.RedoThrough(first + 1)) << "the first entry stands in the way";
    EXPECT_EQ(m_document.HistoryCursor(), 0u);
}

TEST_F(InkDocumentHistoryTest, ExpiredEntriesByAction)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short)); // 0, fades
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));                   // 1, stays
    m_clock.Advance(2 * kSecond);
    ASSERT_TRUE(Add(MakeTextStroke({ 0.0, 100.0 }, "note")));     // 2
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 0 }));
    const std::uint64_t deleteFaded = m_document.CurrentHistoryId();
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 1 }));
    const std::uint64_t deleteLive = m_document.CurrentHistoryId();
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 })));
    const std::uint64_t eraserOfFaded = m_document.CurrentHistoryId();
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0, 1 })));
    const std::uint64_t eraserOfBoth = m_document.CurrentHistoryId();
    ASSERT_TRUE(m_document.ReplaceText(2, MakeTextStroke({ 0.0, 100.0 }, "edited")));
    const std::uint64_t edit = m_document.CurrentHistoryId();
    const std::uint64_t addFaded = m_document.History().front().id;

    // This is 12 s after the first stroke, well past its end at 5.7 s.
    const std::int64_t later = Now() + 10 * kSecond;
    struct Case {
        const char* name;
        std::uint64_t id;
        bool expired;
    };
    const Case cases[] = {
        { "addition of a faded stroke", addFaded, true },
        { "addition of a lasting stroke", addFaded + 1, false },
        { "eraser of faded strokes only", eraserOfFaded, true },
        { "eraser of a lasting stroke too", eraserOfBoth, false },
        { "text edit", edit, false },
        { "unknown id", 999, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_document.IsHistoryEntryExpired(row.id, later), row.expired);
    }
    // The deletions went with the redo side.
    EXPECT_TRUE(m_document.IsHistoryEntryExpired(deleteFaded, later));
    // The two deletions held ids 4 and 5. Ids must not be used twice: if the erasers had taken
    // over 4 and 5, this id would name the eraser of both strokes, which has not expired.
    EXPECT_TRUE(m_document.IsHistoryEntryExpired(deleteLive, later));
    EXPECT_FALSE(m_document.IsHistoryEntryExpired(addFaded, Now())) << "not faded yet";
}

TEST_F(InkDocumentHistoryTest, ForgettingKeepsChangesButNotTheirUndo)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 })));
    const std::uint64_t eraser = m_document.CurrentHistoryId();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));
    // Entries 1 and 2 go and entry 3 stays, so the cursor drops from 3 to 1 along with the list,
    // while the active count keeps all three strokes.
    m_document.ForgetHistoryThrough(eraser);
    EXPECT_EQ(m_document.History().size(), 1u);
    EXPECT_EQ(m_document.HistoryCursor(), 1u);
    EXPECT_EQ(m_document.ActiveCount(), 3u);
    // A forgotten eraser can no longer be withdrawn.
    EXPECT_TRUE(m_document.Strokes()[1].erasedStrokes.empty());

    ASSERT_TRUE(m_document.Undo());
    EXPECT_FALSE(m_document.Undo());
    EXPECT_EQ(m_document.ActiveCount(), 2u);
    // The redo side is not forgotten.
    m_document.ForgetHistoryThrough(eraser + 1);
    EXPECT_EQ(m_document.History().size(), 1u);
    EXPECT_TRUE(m_document.Redo());
}

TEST_F(InkDocumentHistoryTest, UndoingAnAdditionRestoresTheBatchTimingOfItsPreviousStroke)
{
    const std::int64_t first = Now();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    m_clock.Advance(800 * kMillisecond);
    const std::int64_t second = Now();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    // A reference, so the checks below see the group change with each undo and redo. No stroke is
    // added after this point.
    const InkFadeGroup& group = m_document.FadeGroups()[0];
    EXPECT_EQ(group.fadeStart, second + 5 * kSecond) << "both fade 5 s after the second";

    ASSERT_TRUE(m_document.Undo());
    EXPECT_EQ(group.lastStrokeTime, first);
    EXPECT_EQ(group.fadeStart, first + 5 * kSecond);
    EXPECT_EQ(group.fadeEnd, first + 5700 * kMillisecond);

    // Redone after its fade time, the stroke is gone at once.
    m_clock.Advance(10 * kSecond);
    // It is now 10.8 s. Redo brings back the timing of the second stroke, drawn at 0.8 s, so the
    // batch ended at 6.5 s.
    ASSERT_TRUE(m_document.Redo());
    EXPECT_EQ(group.fadeStart, second + 5 * kSecond);
    EXPECT_FALSE(m_document.IsVisible(1));
}

// Text, erasers, mosaics and strokes drawn with fading off have no fade group;
// undoing and redoing them must leave the other batches' timing alone.
TEST_F(InkDocumentHistoryTest, UndoAndRedoOfStrokesWithoutAGroupLeaveBatchesAlone)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    // A copy to compare with. The clock then moves on 3 s, so a batch timed again by mistake would
    // show different values.
    const InkFadeGroup before = m_document.FadeGroups()[0];
    m_clock.Advance(3 * kSecond);
    const InkStroke strokes[] = {
        MakeTextStroke({ 0.0, 50.0 }, "note"),
        Testing::MakeMosaicStroke({ 0.0, 0.0 }),
        MakePenStroke(0.0, 100.0),
        MakeAppliedEraser({ 0 }),
    };
    for (const InkStroke& stroke : strokes) {
        SCOPED_TRACE(static_cast<int>(stroke.kind));
        // Only the pen stroke needs fading switched off. The other kinds are added with Short and
        // must still end up without a group.
        ASSERT_TRUE(Add(stroke, stroke.kind == InkTool::Pen ? InkFadeMode::Off : InkFadeMode::Short));
        ASSERT_EQ(m_document.FadeGroupOf(m_document.ActiveCount() - 1), InkDocument::NoFadeGroup);
        ASSERT_TRUE(m_document.Undo());
        ASSERT_TRUE(m_document.Redo());
        ASSERT_EQ(m_document.FadeGroups().size(), 1u);
        const InkFadeGroup& after = m_document.FadeGroups()[0];
        EXPECT_EQ(after.lastStrokeTime, before.lastStrokeTime);
        EXPECT_EQ(after.fadeStart, before.fadeStart);
        EXPECT_EQ(after.fadeEnd, before.fadeEnd);
    }
}

} // namespace
} // namespace Scrivlet
