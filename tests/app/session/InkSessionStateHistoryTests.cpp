/*
 * Checks how the session state keeps one undo order across the documents of several displays.
 * Draw() adds a stroke to a display's document and then records the change, which puts an entry
 * naming that display on the shared undo stack. Undo() and Redo() pick an entry, act on the
 * document it names and return the display id. The tests read both the stacks and the visible
 * strokes, because the two must agree. Fading depends on a clock that the test moves.
 */
#include "app/session/InkSessionState.h"

#include "app/ink/InkDocument.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::MakePenStroke;

// Two displays' documents under one session order, on a clock the test moves.
class InkSessionHistoryTest : public ::testing::Test {
protected:
    // The state keeps only a pointer to the clock, so the clock is declared first and outlives it.
    InkSessionHistoryTest() { state.clock = &clock; }

    // Draws one stroke on the display and records it, as a canvas does after a change.
    void Draw(const std::string& displayId, InkFadeMode fade = InkFadeMode::Off)
    {
        InkDocument& document = *state.GetOrCreateDocument(displayId);
        ASSERT_TRUE(document.AddStroke(MakePenStroke(10, 10), fade, clock.NowNanoseconds()));
        // RecordChange() has to follow the change at once; it answers true only when the document
        // has something new to record.
        ASSERT_TRUE(state.RecordChange(displayId));
    }

    // Strokes of the display in effect now.
    std::uint64_t Shown(const std::string& displayId) const
    {
        const InkDocument* document = state.DocumentFor(displayId);
        std::uint64_t shown = 0;
        // A display without a document counts as 0 strokes.
        for (std::uint64_t i = 0; document && i < document->ActiveCount(); ++i)
            shown += document->IsVisible(i) ? 1 : 0;
        return shown;
    }

    Tovalin::Testing::ManualSteadyClock clock;
    InkSessionState state;
};

TEST_F(InkSessionHistoryTest, UndoAndRedoFollowTheOrderOfChangesAcrossDisplays)
{
    Draw("A");
    Draw("B");
    // B changed last, so it is undone first, whichever display the user is looking at.
    EXPECT_EQ(state.Undo(), std::optional<std::string>("B"));
    EXPECT_EQ(Shown("B"), 0u);
    EXPECT_EQ(Shown("A"), 1u);
    EXPECT_EQ(state.Undo(), std::optional<std::string>("A"));
    EXPECT_EQ(Shown("A"), 0u);
    EXPECT_FALSE(state.CanUndo());
    EXPECT_EQ(state.Undo(), std::nullopt);

    // Redo brings back the change undone last.
    EXPECT_EQ(state.Redo(), std::optional<std::string>("A"));
    EXPECT_EQ(Shown("A"), 1u);
    EXPECT_EQ(Shown("B"), 0u);
    EXPECT_EQ(state.Redo(), std::optional<std::string>("B"));
    EXPECT_EQ(Shown("B"), 1u);
    EXPECT_FALSE(state.CanRedo());
}

TEST_F(InkSessionHistoryTest, AnUnpluggedDisplaysChangesWaitOnTheStackUntilItReturns)
{
    Draw("A");
    Draw("B");
    state.SetCurrentDisplays({"A"});
    EXPECT_FALSE(state.IsCurrentDisplay("B"));
    // B's entry is on top, but its display is away, so Undo() passes over it and takes A's.
    EXPECT_EQ(state.Undo(), std::optional<std::string>("A"));
    EXPECT_EQ(Shown("B"), 1u);
    // B's change is still there, but not for now.
    EXPECT_FALSE(state.CanUndo());
    EXPECT_EQ(state.undoStack.size(), 1u);

    state.SetCurrentDisplays({"A", "B"});
    EXPECT_TRUE(state.CanUndo());
    EXPECT_EQ(state.Undo(), std::optional<std::string>("B"));
    EXPECT_EQ(Shown("B"), 0u);
}

TEST_F(InkSessionHistoryTest, ANewChangeAnywhereEndsRedoEverywhere)
{
    Draw("A");
    Draw("B");
    // Puts B's change on the redo stack, so the next stroke on A has something to end.
    ASSERT_TRUE(state.Undo());
    ASSERT_TRUE(state.CanRedo());
    Draw("A");
    EXPECT_FALSE(state.CanRedo());
    EXPECT_TRUE(state.redoStack.empty());
    // B's undone stroke is gone from its document too.
    const InkDocument& b = *state.DocumentFor("B");
    // Equal counts mean the document no longer stores a stroke that has been undone; the cursor at
    // the end of its history says the same.
    EXPECT_EQ(b.StrokeCount(), b.ActiveCount());
    EXPECT_EQ(b.HistoryCursor(), b.History().size());
}

TEST_F(InkSessionHistoryTest, TheOldestOfTooManyChangesBecomesFinal)
{
    // One more than the limit. Even turns draw on A, so the oldest change, the one pushed out, is
    // A's.
    const std::size_t changes = InkSessionState::MaxSessionChanges + 1;
    for (std::size_t i = 0; i < changes; ++i)
        Draw(i % 2 == 0 ? "A" : "B");
    EXPECT_EQ(state.undoStack.size(), InkSessionState::MaxSessionChanges);
    // Undoes until nothing is left; the work is in the condition.
    while (state.Undo()) {
    }
    // Only the very first stroke (on A) could not be undone.
    EXPECT_EQ(Shown("A"), 1u);
    EXPECT_EQ(Shown("B"), 0u);
    EXPECT_FALSE(state.DocumentFor("A")->CanUndo());
    EXPECT_EQ(state.redoStack.size(), InkSessionState::MaxSessionChanges);
}

TEST_F(InkSessionHistoryTest, ChangesWhoseStrokesFadedAwayArePruned)
{
    Draw("A", InkFadeMode::Short);
    Draw("B");
    EXPECT_TRUE(state.HasPendingFade());
    ASSERT_TRUE(state.NextFadeDeadline(clock.NowNanoseconds()).has_value());
    EXPECT_FALSE(state.PruneExpired(clock.NowNanoseconds()));

    // At 5,701 ms the Short stroke on A has run out, so its entry goes. B's stroke does not fade
    // and stays.
    clock.AdvanceMilliseconds(5'700 + 1);
    EXPECT_TRUE(state.PruneExpired(clock.NowNanoseconds()));
    ASSERT_EQ(state.undoStack.size(), 1u);
    EXPECT_EQ(state.undoStack.front().displayId, "B");
    EXPECT_FALSE(state.HasPendingFade());
}

TEST_F(InkSessionHistoryTest, ClearingEmptiesEveryDocumentAndBothStacks)
{
    Draw("A");
    Draw("B");
    Draw("B");
    // Leaves an entry on the redo stack, so that clearing has both stacks to empty.
    ASSERT_TRUE(state.Undo());
    // B is unplugged: its marks are cleared too.
    state.SetCurrentDisplays({"A"});
    state.ClearAllDocuments();
    EXPECT_EQ(Shown("A"), 0u);
    EXPECT_EQ(Shown("B"), 0u);
    EXPECT_TRUE(state.undoStack.empty());
    EXPECT_TRUE(state.redoStack.empty());
    // B is brought back because CanUndo() would ignore entries of an absent display and hide a
    // leftover.
    state.SetCurrentDisplays({"A", "B"});
    EXPECT_FALSE(state.CanUndo());
    EXPECT_FALSE(state.CanRedo());
}

TEST_F(InkSessionHistoryTest, EntriesTheirDocumentCanNoLongerUndoAreDropped)
{
    Draw("A");
    Draw("B");
    // B's document forgot its history behind the session's back.
    state.DocumentFor("B")->Clear();
    // B's entry is on top but has nothing behind it, so the same call drops it and goes on to A.
    // The dropped entry does not move to the redo stack, which ends with one.
    EXPECT_EQ(state.Undo(), std::optional<std::string>("A"));
    EXPECT_TRUE(state.undoStack.empty());
    EXPECT_EQ(state.redoStack.size(), 1u);
}

TEST_F(InkSessionHistoryTest, ResetDropsDocumentsDisplaysAndStacks)
{
    Draw("A");
    state.SetCurrentDisplays({"A"});
    state.Reset();
    EXPECT_EQ(state.DocumentFor("A"), nullptr);
    // Only A was current before. After the reset no set of displays is in force, and any id counts
    // as current.
    EXPECT_TRUE(state.IsCurrentDisplay("B"));
    EXPECT_TRUE(state.undoStack.empty());
    // A document made again starts empty.
    EXPECT_EQ(state.GetOrCreateDocument("A")->StrokeCount(), 0u);
    // The new document has no change yet, so there is nothing to record.
    EXPECT_FALSE(state.RecordChange("A"));
}

} // namespace
} // namespace Scrivlet
