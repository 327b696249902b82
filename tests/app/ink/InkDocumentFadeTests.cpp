/*
 * Follows strokes through their fade: a wait set by the mode, a fade-out of 700 ms, then expiry.
 * Strokes drawn close together share one batch, whose group holds the start and end for all of
 * them. Visibility, fading, bounds and the next deadline are asked for a given time, so many
 * checks pass a future time without moving the clock. RestartFade, EndFading and ExpireFaded
 * change the document instead, and undo and redo time a batch again from its last active stroke.
 */
#include "app/ink/InkDocument.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kMillisecond;
using Testing::kSecond;
using Testing::MakeAppliedEraser;
using Testing::MakePenStroke;

using InkDocumentFadeTest = Testing::InkDocumentFixture;

TEST_F(InkDocumentFadeTest, ModesWaitTheirTimeThenFadeForSevenTenths)
{
    struct Case {
        InkFadeMode mode;
        std::int64_t delay;
    };
    const Case cases[] = {
        { InkFadeMode::Short, 5 * kSecond },
        { InkFadeMode::Medium, 15 * kSecond },
        { InkFadeMode::Long, 30 * kSecond },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        Tovalin::Testing::ManualSteadyClock clock;
        // A fresh document for each row makes group 0 the batch of that row's own stroke.
        InkDocument document(clock);
        const std::int64_t t = clock.NowNanoseconds();
        ASSERT_TRUE(document.AddStroke(MakePenStroke(0.0, 0.0), row.mode, t));
        const InkFadeGroup& group = document.FadeGroups().at(0);
        EXPECT_EQ(group.fadeStart, t + row.delay);
        EXPECT_EQ(group.fadeEnd, t + row.delay + 700 * kMillisecond);
        EXPECT_TRUE(document.HasPendingFade());
    }
}

TEST_F(InkDocumentFadeTest, AShortStrokeFadesFromFiveSecondsAndVanishesAtFiveSevenTenths)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));
    struct Case {
        std::int64_t after;
        bool visible;
        bool fading;
    };
    // The fade covers its first instant but not its last: at exactly 5 s the stroke is fading, one
    // nanosecond before 5.7 s it still is, and at 5.7 s it is expired. A fading stroke still
    // counts as visible.
    const Case cases[] = {
        { 0, true, false },
        { 5 * kSecond - 1, true, false },
        { 5 * kSecond, true, true },
        { 5350 * kMillisecond, true, true },
        { 5700 * kMillisecond - 1, true, true },
        { 5700 * kMillisecond, false, false },
        { 60 * kSecond, false, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.after);
        const std::int64_t time = m_start + row.after;
        EXPECT_EQ(m_document.IsVisibleAt(0, time), row.visible);
        EXPECT_EQ(m_document.IsExpired(0, time), !row.visible);
        EXPECT_EQ(m_document.IsStrokeFading(0, time), row.fading);
        EXPECT_EQ(m_document.IsFading(time), row.fading);
        EXPECT_TRUE(m_document.IsVisibleAt(1, time)) << "fading off";
    }
}

TEST_F(InkDocumentFadeTest, NextDeadlineSteersTheFadeTimer)
{
    EXPECT_EQ(m_document.NextFadeDeadline(Now(), true), std::nullopt) << "nothing fades";
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    EXPECT_EQ(m_document.NextFadeDeadline(Now(), true), std::nullopt) << "fading off";
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));

    const std::int64_t start = m_start + 5 * kSecond;
    const std::int64_t end = m_start + 5700 * kMillisecond;
    struct Case {
        std::int64_t time;
        bool animating;
        std::optional<std::int64_t> deadline;
    };
    // While animating, the timer is woken at the fade's start and then every 16 ms; otherwise the
    // end is enough. A step never passes the end: 10 ms before it, 16 ms more would overshoot by 6
    // ms, so the end itself is returned. From the end on there is nothing left to wait for.
    const Case cases[] = {
        { m_start, true, start },
        { m_start, false, end },
        { start, true, start + 16 * kMillisecond },
        { start + 200 * kMillisecond, false, end },
        { end - 10 * kMillisecond, true, end },
        { end, true, std::nullopt },
        { end, false, std::nullopt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.time - m_start << (row.animating ? " animating" : ""));
        EXPECT_EQ(m_document.NextFadeDeadline(row.time, row.animating), row.deadline);
    }
}

TEST_F(InkDocumentFadeTest, StrokesKeptForRedoExpireOnTheirOwnTime)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    m_clock.Advance(500 * kMillisecond);
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    ASSERT_TRUE(m_document.Undo());
    // With the second stroke undone, the batch is timed from the first and ends at 5.7 s. The
    // undone stroke keeps its own end, 0.5 s + 5.7 s = 6.2 s, so that a redo before then can still
    // show it.
    const std::int64_t firstEnd = m_start + 5700 * kMillisecond;
    const std::int64_t secondEnd = firstEnd + 500 * kMillisecond;

    EXPECT_TRUE(m_document.IsExpired(0, firstEnd));
    EXPECT_FALSE(m_document.IsExpired(1, firstEnd));
    EXPECT_TRUE(m_document.IsExpired(1, secondEnd));
    EXPECT_EQ(m_document.NextFadeDeadline(firstEnd, false), secondEnd);
    // A hidden stroke gives its end even while animating.
    EXPECT_EQ(m_document.NextFadeDeadline(firstEnd, true), secondEnd);
}

TEST_F(InkDocumentFadeTest, FadingBoundsCoverOnlyStrokesInTheirFadeOut)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(300.0, 200.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(600.0, 600.0)));
    ASSERT_TRUE(Add(MakePenStroke(900.0, 900.0), InkFadeMode::Medium));
    EXPECT_EQ(m_document.FadingBounds(Now()), std::nullopt) << "before the fade starts";

    // At 5.2 s the two Short strokes are between 5 s and 5.7 s, while the Medium one waits until
    // 15 s.
    const std::optional<Tovalin::Rect> bounds = m_document.FadingBounds(Now() + 5200 * kMillisecond);
    ASSERT_TRUE(bounds.has_value());
    const auto covers = [&](const Tovalin::Rect& inner) {
        return bounds->x <= inner.x && bounds->y <= inner.y && inner.Right() <= bounds->Right()
            && inner.Bottom() <= bounds->Bottom();
    };
    EXPECT_TRUE(covers(PaddedBounds(m_document.Strokes()[0])));
    EXPECT_TRUE(covers(PaddedBounds(m_document.Strokes()[1])));
    EXPECT_FALSE(bounds->Contains({ 610.0, 600.0 })) << "a stroke that does not fade";
    EXPECT_FALSE(bounds->Contains({ 910.0, 900.0 })) << "a stroke that fades later";

    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 1 }));
    // Stroke 0 is still fading at this time, so there is a rectangle to ask; it just no longer
    // reaches the deleted stroke.
    EXPECT_FALSE(m_document.FadingBounds(Now() + 5200 * kMillisecond)->Contains({ 310.0, 200.0 })) << "hidden";
    EXPECT_EQ(m_document.FadingBounds(Now() + 5700 * kMillisecond), std::nullopt) << "faded";
}

TEST_F(InkDocumentFadeTest, RestartingAStrokeRestartsItsWholeBatch)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0)));
    m_clock.Advance(5200 * kMillisecond);
    ASSERT_TRUE(m_document.IsFading(Now()));

    // Restarting stroke 1 at 5.2 s moves the shared batch to fade from 10.2 s to 10.9 s. Stroke 0
    // was not named, yet it stops fading and follows the new times.
    m_document.RestartFade(1, Now());
    EXPECT_FALSE(m_document.IsFading(Now()));
    EXPECT_TRUE(m_document.IsVisibleAt(0, Now() + 5 * kSecond));
    EXPECT_FALSE(m_document.IsVisibleAt(0, Now() + 5700 * kMillisecond));

    // A copy, not a reference, so that it keeps the old times. The clock then moves on by 1 s,
    // because a wrongly accepted restart at the same instant would leave fadeStart unchanged and
    // go unnoticed.
    const InkFadeGroup before = m_document.FadeGroups()[0];
    m_clock.Advance(kSecond);
    m_document.RestartFade(2, Now());  // no group
    m_document.RestartFade(99, Now()); // past the end
    ASSERT_TRUE(m_document.Undo());
    m_document.RestartFade(2, Now()); // kept only for redo
    EXPECT_EQ(m_document.FadeGroups()[0].fadeStart, before.fadeStart);
}

TEST_F(InkDocumentFadeTest, EndingFadesHidesFadingBatchesAtOnce)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    m_clock.Advance(2 * kSecond);
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    const std::uint64_t revision = m_document.Revision();
    EXPECT_FALSE(m_document.EndFading(Now())) << "nothing fades yet";
    EXPECT_EQ(m_document.Revision(), revision);

    // At 5.2 s the first batch is in its fade-out, while the second, drawn 2 s later as a batch of
    // its own, starts at 7 s. EndFading must finish the one and leave the other's times alone.
    m_clock.Advance(3200 * kMillisecond);
    ASSERT_TRUE(m_document.IsStrokeFading(0, Now()));
    ASSERT_FALSE(m_document.IsStrokeFading(1, Now()));
    EXPECT_TRUE(m_document.EndFading(Now()));
    EXPECT_GT(m_document.Revision(), revision);
    EXPECT_FALSE(m_document.IsVisible(0));
    EXPECT_TRUE(m_document.IsVisible(1));
    EXPECT_TRUE(m_document.FadeGroups()[0].done);
    EXPECT_EQ(m_document.FadeGroups()[0].fadeEnd, Now());
    EXPECT_EQ(m_document.NextFadeDeadline(Now(), true), m_start + 2 * kSecond + 5 * kSecond);

    // A finished batch stays finished even when asked to restart.
    m_document.RestartFade(0, Now());
    EXPECT_FALSE(m_document.IsVisible(0));
}

TEST_F(InkDocumentFadeTest, ExpiringFreesFadedContentButKeepsIndices)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0, 1), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0, 2)));
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 })));
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0, 1 })));
    m_clock.Advance(3 * kSecond);
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0, 3), InkFadeMode::Short));

    m_clock.Advance(3 * kSecond);
    // At 6 s stroke 0 is over, while stroke 4, drawn at 3 s, lasts until 8.7 s. Freeing stroke 0
    // also takes it out of the erasers' lists, so { 0 } becomes empty and { 0, 1 } becomes { 1 }.
    // The emptied stroke keeps its place, tag and group, so the other indices stay valid.
    m_document.ExpireFaded(Now());
    const InkStroke& faded = m_document.Strokes()[0];
    EXPECT_TRUE(faded.points.empty());
    EXPECT_EQ(faded.path, nullptr);
    EXPECT_EQ(faded.brush, nullptr);
    EXPECT_EQ(Testing::StrokeTag(faded), 1);
    EXPECT_NE(m_document.FadeGroupOf(0), InkDocument::NoFadeGroup);
    EXPECT_FALSE(m_document.Strokes()[4].points.empty()) << "still fading later";
    EXPECT_TRUE(m_document.Strokes()[2].erasedStrokes.empty());
    EXPECT_EQ(m_document.Strokes()[3].erasedStrokes, (std::vector<std::uint64_t> { 1 }));
    EXPECT_TRUE(m_document.HasPendingFade());

    m_clock.Advance(3 * kSecond);
    m_document.ExpireFaded(Now());
    EXPECT_FALSE(m_document.HasPendingFade());
    EXPECT_EQ(m_document.NextFadeDeadline(Now(), true), std::nullopt);
    EXPECT_EQ(m_document.StrokeCount(), 5u);
}

// Undo times a batch from its last stroke left, so an earlier stroke may
// fade and be freed; redoing the later one times the batch again from it.
TEST_F(InkDocumentFadeTest, AFreedStrokeBroughtBackByRedoIsNeitherVisibleNorSelectable)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    m_clock.Advance(kSecond);
    ASSERT_TRUE(Add(MakePenStroke(300.0, 300.0), InkFadeMode::Short));
    ASSERT_EQ(m_document.FadeGroupOf(0), m_document.FadeGroupOf(1));
    ASSERT_TRUE(m_document.Undo());
    // This makes it 6 s. After the undo the batch ended at 5.7 s, so stroke 0 is freed; stroke 1
    // was drawn at 1 s and would end at 6.7 s, so it keeps its points for the redo.
    m_clock.Advance(5 * kSecond);
    m_document.ExpireFaded(Now());
    ASSERT_TRUE(m_document.Strokes()[0].points.empty());
    ASSERT_FALSE(m_document.Strokes()[1].points.empty());

    // The batch now fades from 6 s to 6.7 s again, so by timing alone stroke 0 would be visible.
    // Its points are gone, and the checks below must all treat it as absent.
    ASSERT_TRUE(m_document.Redo());
    EXPECT_TRUE(m_document.IsVisible(1));
    EXPECT_FALSE(m_document.IsVisible(0));
    EXPECT_FALSE(m_document.IsReshapable(0));
    EXPECT_EQ(m_document.HitTest({ 0.0, 0.0 }), std::nullopt);
    std::vector<std::uint64_t> marquee;
    m_document.StrokesInRect({ -1.0, -1.0, 2.0, 2.0 }, marquee);
    EXPECT_TRUE(marquee.empty());
    // This rectangle takes in the places of both strokes, so index 0 is missing because it was
    // freed, not because it lies outside.
    m_document.StrokesInRect({ -10.0, -10.0, 500.0, 500.0 }, marquee);
    EXPECT_EQ(marquee, (std::vector<std::uint64_t> { 1 }));
}

} // namespace
} // namespace Scrivlet
