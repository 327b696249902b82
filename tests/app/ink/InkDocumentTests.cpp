/*
 * Pins down the rules of the ink document one by one: which strokes it accepts, what is visible,
 * and how edits, deletions, undo and fading behave. Most tests start from a fixture with an empty
 * document and a manual clock, add strokes and refer to them by index in the order of adding, from
 * 0. Undone strokes keep their index until a new change discards them, so several tests undo a few
 * steps to look at that state. Tests built on a table run one body over named cases, and the name
 * appears in the trace of a failure.
 */
#include "app/ink/InkDocument.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/TestNumbers.h"

#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kSecond;
using Testing::MakeAppliedEraser;
using Testing::MakeInkStroke;
using Testing::MakePenStroke;
using Testing::MakeTextStroke;
using Tovalin::Point;

using InkDocumentTest = Testing::InkDocumentFixture;

// Builds a closed square with a corner at the origin. A side of 0 gives a path that has segments
// but covers no area.
std::shared_ptr<const Tovalin::PathGeometry> InkDocumentTestSquare(double side)
{
    Tovalin::PathGeometryBuilder builder;
    builder.MoveTo({ 0.0, 0.0 });
    builder.LineTo({ side, 0.0 });
    builder.LineTo({ side, side });
    builder.LineTo({ 0.0, side });
    builder.Close();
    return std::make_shared<const Tovalin::PathGeometry>(builder.Build());
}

TEST_F(InkDocumentTest, RefusesStrokesItCannotShowAndStaysUnchanged)
{
    struct Case {
        const char* name;
        InkStroke stroke;
    };
    // Names stroke 0, which exists by the time the cases run, so the failed status is the reason
    // for the refusal.
    InkStroke failedEraser = MakeAppliedEraser({ 0 });
    failedEraser.eraseStatus = 2;
    InkStroke idleWholeEraser = MakeAppliedEraser({});
    InkStroke idleCuttingEraser = MakeAppliedEraser({});
    idleCuttingEraser.eraseWhole = false;
    InkStroke textWithoutPoints = MakeInkStroke(InkTool::Text, {});
    textWithoutPoints.text = "a";
    // Has a point, so the missing cells are what gets it refused.
    InkStroke mosaicWithoutCells = MakeInkStroke(InkTool::Mosaic, { { 1.0, 1.0 } });
    const Case cases[] = {
        { "pen without points", MakeInkStroke(InkTool::Pen, {}) },
        { "text without points", textWithoutPoints },
        { "line with one point", MakeInkStroke(InkTool::Line, { { 1.0, 1.0 } }) },
        { "arrow with one point", MakeInkStroke(InkTool::Arrow, { { 1.0, 1.0 } }) },
        { "rectangle with one point", MakeInkStroke(InkTool::Rectangle, { { 1.0, 1.0 } }) },
        { "ellipse with one point", MakeInkStroke(InkTool::Ellipse, { { 1.0, 1.0 } }) },
        { "empty text", MakeTextStroke({ 1.0, 1.0 }, "") },
        { "mosaic without cells", mosaicWithoutCells },
        { "eraser whose geometry failed", failedEraser },
        { "whole eraser that hid nothing", idleWholeEraser },
        { "cutting eraser that cut nothing", idleCuttingEraser },
    };
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    // Taken after a valid stroke is in place, so the loop can show that a refused stroke leaves no
    // trace in the counters, the history or the fades.
    const std::uint64_t changes = m_document.ChangeCounter();
    const std::uint64_t revision = m_document.Revision();
    const std::uint64_t historyId = m_document.CurrentHistoryId();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Asks for fading on purpose: a fade group opened before the refusal would show up as a
        // pending fade below.
        EXPECT_FALSE(Add(row.stroke, InkFadeMode::Short));
        EXPECT_EQ(m_document.StrokeCount(), 1u);
        EXPECT_EQ(m_document.ChangeCounter(), changes);
        EXPECT_EQ(m_document.Revision(), revision);
        EXPECT_EQ(m_document.CurrentHistoryId(), historyId);
        EXPECT_FALSE(m_document.HasPendingFade());
    }
}

TEST_F(InkDocumentTest, AddsEveryDrawableKindAsOneUndoableEntry)
{
    const InkStroke strokes[] = {
        MakeInkStroke(InkTool::Pen, { { 5.0, 5.0 } }),
        MakeInkStroke(InkTool::Highlighter, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
        MakeInkStroke(InkTool::Line, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
        MakeInkStroke(InkTool::Arrow, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
        MakeInkStroke(InkTool::Rectangle, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
        MakeInkStroke(InkTool::Ellipse, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
        MakeTextStroke({ 3.0, 4.0 }, "note"),
        Testing::MakeMosaicStroke({ 6.0, 6.0 }),
    };
    // Starts at 0, so the first entry must already have an id above 0, and later ids must keep
    // rising.
    std::uint64_t previousId = 0;
    for (const InkStroke& stroke : strokes) {
        SCOPED_TRACE(static_cast<int>(stroke.kind));
        ASSERT_TRUE(Add(stroke));
        const std::uint64_t index = m_document.StrokeCount() - 1;
        EXPECT_TRUE(m_document.IsVisible(index));
        EXPECT_EQ(m_document.StrokeKind(index), stroke.kind);
        EXPECT_GT(m_document.CurrentHistoryId(), previousId);
        previousId = m_document.CurrentHistoryId();
        // Valid only until the next add, so it is fetched again for each stroke.
        const InkHistoryEntry& entry = m_document.History().back();
        EXPECT_EQ(entry.action, InkHistoryAction::Add);
        EXPECT_EQ(entry.strokeIndex, index);
    }
    // Mosaic cells carry their own colours, so only the other kinds get a brush.
    for (std::uint64_t index = 0; index < m_document.StrokeCount(); ++index) {
        const InkStroke& stroke = m_document.Strokes()[index];
        EXPECT_EQ(stroke.brush != nullptr, stroke.kind != InkTool::Mosaic) << index;
    }
    // Index 6 is the text note in the list above, whose layout has to be ready once it is added.
    EXPECT_NE(m_document.Strokes()[6].textLayout, nullptr);
}

TEST_F(InkDocumentTest, PreparedBrushCarriesTheStrokeColour)
{
    InkStroke stroke = MakePenStroke(0.0, 0.0);
    // A half-transparent colour with four different channels shows up both a lost alpha and
    // swapped channels.
    stroke.color = Tovalin::Color::FromArgb(128, 10, 20, 30);
    ASSERT_TRUE(Add(stroke));
    Tovalin::Color color;
    ASSERT_TRUE(m_document.Strokes()[0].brush->TryGetSolidColor(color));
    EXPECT_EQ(color, stroke.color);
}

TEST_F(InkDocumentTest, PreparingDropsEffectListsOfOtherKinds)
{
    InkStroke stroke = MakePenStroke(0.0, 0.0);
    // This will be the first stroke, so there is no earlier one that these indices could refer to.
    // Left in place, they would make a pen look like an eraser with effects.
    stroke.erasedStrokes = { 0, 1 };
    stroke.cutRecords.push_back({});
    stroke.erasedPointCount = 7;
    ASSERT_TRUE(Add(stroke));
    const InkStroke& added = m_document.Strokes()[0];
    EXPECT_TRUE(added.erasedStrokes.empty());
    EXPECT_TRUE(added.cutRecords.empty());
    EXPECT_EQ(added.erasedPointCount, 0u);
}

TEST_F(InkDocumentTest, AddedStrokeAdvancesOnlyTheChangeCounterButAnEraserTheRevision)
{
    const std::uint64_t revision = m_document.Revision();
    const std::uint64_t changes = m_document.ChangeCounter();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    EXPECT_EQ(m_document.Revision(), revision);
    EXPECT_GT(m_document.ChangeCounter(), changes);

    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 })));
    // When the revision moves it takes the value of the change counter, so a viewer can compare
    // the two.
    EXPECT_EQ(m_document.Revision(), m_document.ChangeCounter());
    EXPECT_GT(m_document.Revision(), revision);
    // Only the eraser's effect is kept, not its path.
    EXPECT_TRUE(m_document.Strokes()[1].points.empty());
    EXPECT_EQ(m_document.Strokes()[1].erasedPointCount, 0u);
}

// Viewers redraw everything when the revision changes and draw only the
// new stroke when just the change counter moved.
TEST(InkDocumentCounters, TellViewersWhatToRedraw)
{
    struct Case {
        const char* name;
        // Returns whether the change went as intended, so the refused stroke negates its result.
        // The lambdas capture nothing and therefore convert to plain function pointers.
        bool (*change)(InkDocument&, std::int64_t now);
        bool revision;
        bool counter;
    };
    // Times follow the fading pen at index 1, which still shows after 5 s and is gone after 5.7 s.
    // At 5.2 s there is a fade to end; by 6 s the stroke is invisible, so freeing it changes no
    // counter, while compacting shifts indices and does.
    const Case cases[] = {
        { "pen stroke added", [](InkDocument& d, std::int64_t now) { return d.AddStroke(MakePenStroke(0.0, 90.0), InkFadeMode::Short, now); }, false, true },
        { "note added", [](InkDocument& d, std::int64_t now) { return d.AddStroke(MakeTextStroke({ 0.0, 90.0 }, "n"), InkFadeMode::Off, now); }, false, true },
        { "eraser added", [](InkDocument& d, std::int64_t now) { return d.AddStroke(MakeAppliedEraser({ 1 }), InkFadeMode::Off, now); }, true, true },
        { "refused stroke", [](InkDocument& d, std::int64_t now) { return !d.AddStroke(MakeInkStroke(InkTool::Line, { { 0.0, 0.0 } }), InkFadeMode::Off, now); }, false, false },
        { "note edited", [](InkDocument& d, std::int64_t) { return d.ReplaceText(0, MakeTextStroke({ 0.0, 0.0 }, "edited")); }, true, true },
        { "strokes deleted", [](InkDocument& d, std::int64_t) { return d.DeleteStrokes(std::vector<std::uint64_t> { 1 }); }, true, true },
        { "undo", [](InkDocument& d, std::int64_t) { return d.Undo(); }, true, true },
        { "undo and redo", [](InkDocument& d, std::int64_t) { return d.Undo() && d.Redo(); }, true, true },
        { "cleared", [](InkDocument& d, std::int64_t) { d.Clear(); return true; }, true, true },
        { "fades ended", [](InkDocument& d, std::int64_t now) { return d.EndFading(now + 5200 * Testing::kMillisecond); }, true, true },
        { "faded strokes freed", [](InkDocument& d, std::int64_t now) { d.ExpireFaded(now + 6 * kSecond); return true; }, false, false },
        { "compacted", [](InkDocument& d, std::int64_t now) { d.ExpireFaded(now + 6 * kSecond); return !d.Compact(now + 6 * kSecond).empty(); }, true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Tovalin::Testing::ManualSteadyClock clock;
        InkDocument document(clock);
        const std::int64_t now = clock.NowNanoseconds();
        // Each case gets its own document with a note at index 0 and a fading pen at index 1, the
        // indices used in the table.
        ASSERT_TRUE(document.AddStroke(MakeTextStroke({ 0.0, 0.0 }, "note"), InkFadeMode::Off, now));
        ASSERT_TRUE(document.AddStroke(MakePenStroke(0.0, 50.0), InkFadeMode::Short, now));
        const std::uint64_t revision = document.Revision();
        const std::uint64_t counter = document.ChangeCounter();
        ASSERT_TRUE(row.change(document, now));
        // Asks only whether the counters moved, since one case may raise them more than once.
        EXPECT_EQ(document.Revision() != revision, row.revision);
        EXPECT_EQ(document.ChangeCounter() != counter, row.counter);
        if (row.revision) {
            EXPECT_EQ(document.Revision(), document.ChangeCounter());
        }
    }
}

// Walks one document through the reasons for a stroke not to show: kind, deletion, fading, a
// missing index, waiting for redo, and emptied text.
TEST_F(InkDocumentTest, VisibilityFollowsActiveCountKindCutHidingAndExpiry)
{
    // Indices from here on: 0 pen, 1 note, 2 fading pen, 3 pen to be deleted, 4 last pen, 5
    // eraser.
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    ASSERT_TRUE(Add(MakeTextStroke({ 0.0, 50.0 }, "kept")));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 100.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 150.0)));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 200.0)));
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 3 }));
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 })));
    EXPECT_FALSE(m_document.IsVisible(5)) << "an eraser is never visible";
    EXPECT_FALSE(m_document.IsVisible(3)) << "deleted";
    EXPECT_TRUE(m_document.IsVisible(4));
    EXPECT_FALSE(m_document.IsVisible(99)) << "past the end";
    // The clock stands still during this test, so both times count from the moment the stroke was
    // added.
    EXPECT_TRUE(m_document.IsVisibleAt(2, Now() + 5 * kSecond));
    EXPECT_FALSE(m_document.IsVisibleAt(2, Now() + 5700 * Testing::kMillisecond)) << "faded";

    ASSERT_TRUE(m_document.Undo()); // the eraser
    ASSERT_TRUE(m_document.Undo()); // the deletion
    ASSERT_TRUE(m_document.Undo()); // stroke 4
    EXPECT_FALSE(m_document.IsVisible(4)) << "kept only for redo";
    // The stroke is still stored above the active count, yet its kind reads as none.
    EXPECT_EQ(m_document.StrokeKind(4), InkTool::None);
    EXPECT_TRUE(m_document.IsVisible(3));

    // An edit is a new change, so strokes 4 and 5, kept until now for redo, are removed and four
    // are left.
    ASSERT_TRUE(m_document.ReplaceText(1, MakeTextStroke({ 0.0, 50.0 }, "")));
    EXPECT_FALSE(m_document.IsVisible(1)) << "a note whose text was emptied";
    EXPECT_EQ(m_document.StrokeCount(), 4u) << "the edit dropped the redo side";
    EXPECT_FALSE(m_document.Redo());
}

TEST_F(InkDocumentTest, CutGeometryHidesOnlyWhenNothingIsLeft)
{
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    ASSERT_TRUE(Add(MakeTextStroke({ 0.0, 50.0 }, "note")));
    InkDocument& document = m_document;
    // The document keeps cut strokes that still show something.
    const_cast<InkStroke&>(document.Strokes()[0]).cut.geometry = InkDocumentTestSquare(10.0);
    EXPECT_TRUE(document.IsVisible(0));
    // A path with segments but no area counts as nothing left, just like the path without segments
    // below.
    const_cast<InkStroke&>(document.Strokes()[0]).cut.geometry = InkDocumentTestSquare(0.0);
    EXPECT_FALSE(document.IsVisible(0));
    const_cast<InkStroke&>(document.Strokes()[1]).cut.geometry = std::make_shared<const Tovalin::PathGeometry>();
    EXPECT_FALSE(document.IsVisible(1));
    // A note cut away completely cannot be opened for editing either.
    EXPECT_EQ(document.TextStrokeAt(1), nullptr);
}

TEST_F(InkDocumentTest, EditableTextAndEndpointsOnlyForActiveStrokes)
{
    ASSERT_TRUE(Add(MakeTextStroke({ 1.0, 2.0 }, "note")));
    // Three points show that the end is the last point and not the second one.
    ASSERT_TRUE(Add(MakeInkStroke(InkTool::Line, { { 1.0, 2.0 }, { 5.0, 6.0 }, { 7.0, 8.0 } })));
    ASSERT_TRUE(Add(MakeInkStroke(InkTool::Pen, { { 3.0, 3.0 } })));
    // Compares addresses: the result is the stored stroke itself, not a copy.
    EXPECT_EQ(m_document.TextStrokeAt(0), &m_document.Strokes()[0]);
    EXPECT_EQ(m_document.TextStrokeAt(1), nullptr);

    Point start;
    Point end;
    ASSERT_TRUE(m_document.GetEndpoints(1, start, end));
    EXPECT_EQ(start, (Point { 1.0, 2.0 }));
    EXPECT_EQ(end, (Point { 7.0, 8.0 }));
    EXPECT_FALSE(m_document.GetEndpoints(2, start, end)) << "a single point";

    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 0 }));
    EXPECT_EQ(m_document.TextStrokeAt(0), nullptr);
    // Four entries exist, so three undos take back the deletion, the pen and the line. Only the
    // note stays active, and the line, though still stored, has no endpoints to offer.
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(m_document.Undo());
    EXPECT_FALSE(m_document.GetEndpoints(1, start, end));
    EXPECT_EQ(m_document.TextStrokeAt(0), &m_document.Strokes()[0]);
}

// Covers the comparison that decides whether an edited note differs enough to be recorded, with
// values on both sides of each tolerance.
TEST(InkStroke, SameContentComparesWhatANoteShows)
{
    struct Case {
        const char* name;
        void (*edit)(InkStroke&);
        bool same;
    };
    // The anchor tolerance is open at half a unit: 0.49 counts as the same, 0.5 as different. The
    // rows for thickness use 0.009 and 0.011, so rounding in the sum cannot tip the result.
    const Case cases[] = {
        { "unchanged", [](InkStroke&) {}, true },
        { "anchor moved less than half a unit", [](InkStroke& s) { s.points[0].x += 0.49; s.points[0].y -= 0.49; }, true },
        { "anchor moved half a unit", [](InkStroke& s) { s.points[0].y += 0.5; }, false },
        { "later points differ", [](InkStroke& s) { s.points.push_back({ 90.0, 90.0 }); }, true },
        { "one colour channel", [](InkStroke& s) { s.color.a = 254; }, false },
        { "thickness within 0.01", [](InkStroke& s) { s.thickness += 0.009; }, true },
        { "thickness by 0.01", [](InkStroke& s) { s.thickness += 0.011; }, false },
        { "font family", [](InkStroke& s) { s.fontFamily = "Serif"; }, false },
        { "font size within 0.01", [](InkStroke& s) { s.fontSize += 0.009; }, true },
        { "font size", [](InkStroke& s) { s.fontSize += 0.02; }, false },
        { "bold", [](InkStroke& s) { s.bold = true; }, false },
        { "italic", [](InkStroke& s) { s.italic = true; }, false },
        { "finite wrapping width", [](InkStroke& s) { s.maxTextWidth = 200.0; }, false },
        { "text", [](InkStroke& s) { s.text = "other"; }, false },
        { "no points", [](InkStroke& s) { s.points.clear(); }, false },
        { "kind and style of other tools", [](InkStroke& s) { s.shapeMode = InkShapeMode::Fill; }, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const InkStroke original = MakeTextStroke({ 10.0, 10.0 }, "note");
        InkStroke edited = original;
        row.edit(edited);
        EXPECT_EQ(InkStroke::HasSameContent(original, edited), row.same);
        // Compared the other way round as well, since the answer must not depend on which note
        // comes first.
        EXPECT_EQ(InkStroke::HasSameContent(edited, original), row.same);
    }

    struct WidthCase {
        double a;
        double b;
        bool same;
    };
    // A width may differ by exactly 0.5, unlike the anchor. Infinity minus infinity is NaN, so two
    // unlimited widths need to match without relying on their difference, whereas NaN matches
    // nothing, not even itself.
    const WidthCase widths[] = {
        { 100.0, 100.5, true },
        { 100.0, 100.51, false },
        { kInfinity, kInfinity, true },
        { kInfinity, 1e300, false },
        { kNaN, kNaN, false },
    };
    for (const WidthCase& row : widths) {
        SCOPED_TRACE(::testing::Message() << row.a << " vs " << row.b);
        InkStroke a = MakeTextStroke({ 10.0, 10.0 }, "note");
        InkStroke b = a;
        a.maxTextWidth = row.a;
        b.maxTextWidth = row.b;
        EXPECT_EQ(InkStroke::HasSameContent(a, b), row.same);
    }
}

TEST_F(InkDocumentTest, ReplacingTextRecordsAnUndoableEdit)
{
    ASSERT_TRUE(Add(MakeTextStroke({ 10.0, 10.0 }, "first")));
    const std::uint64_t revision = m_document.Revision();
    // The text stays the same and only the colour changes, so the recorded edit shows that colour
    // alone is enough.
    InkStroke edited = MakeTextStroke({ 10.0, 10.0 }, "first");
    // A wrong kind is passed in on purpose, to show that the document does not take it over.
    edited.kind = InkTool::Pen;
    edited.color.g = 200;
    ASSERT_TRUE(m_document.ReplaceText(0, edited));
    const InkStroke& stored = m_document.Strokes()[0];
    EXPECT_EQ(stored.kind, InkTool::Text) << "forced to text";
    EXPECT_EQ(stored.color.g, 200);
    // The old brush still has the former colour, so keeping it would draw the edited note wrongly.
    Tovalin::Color brushColor;
    ASSERT_TRUE(stored.brush->TryGetSolidColor(brushColor));
    EXPECT_EQ(brushColor, edited.color) << "a fresh brush of the new colour";
    EXPECT_NE(stored.textLayout, nullptr);
    EXPECT_GT(m_document.Revision(), revision);
    EXPECT_EQ(m_document.History().back().action, InkHistoryAction::EditText);

    ASSERT_TRUE(m_document.Undo());
    // 72 is the green of the unedited note, so undo has put the former content back.
    EXPECT_EQ(m_document.Strokes()[0].color.g, 72);
    ASSERT_TRUE(m_document.Redo());
    EXPECT_EQ(m_document.Strokes()[0].color.g, 200);

    // A nudge of the anchor alone changes nothing and records nothing.
    const std::uint64_t id = m_document.CurrentHistoryId();
    // A copy of the stored note, moved by 0.3 and so within the tolerance of half a unit.
    InkStroke nudged = m_document.Strokes()[0];
    nudged.points[0].x += 0.3;
    EXPECT_FALSE(m_document.ReplaceText(0, nudged));
    EXPECT_EQ(m_document.CurrentHistoryId(), id);
    // The refused edit does not slip the new position in either.
    EXPECT_EQ(m_document.Strokes()[0].points[0].x, 10.0);
}

TEST_F(InkDocumentTest, ReplacingTextRefusesWhatIsNotAnEditableNote)
{
    ASSERT_TRUE(Add(MakeTextStroke({ 10.0, 10.0 }, "note")));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    ASSERT_TRUE(Add(MakeTextStroke({ 10.0, 90.0 }, "deleted")));
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 2 }));
    // The entry id stays the same through the four refusals, which shows that none of them was
    // recorded.
    const std::uint64_t id = m_document.CurrentHistoryId();
    EXPECT_FALSE(m_document.ReplaceText(1, MakeTextStroke({ 0.0, 0.0 }, "x"))) << "not a note";
    EXPECT_FALSE(m_document.ReplaceText(2, MakeTextStroke({ 10.0, 90.0 }, "x"))) << "hidden";
    EXPECT_FALSE(m_document.ReplaceText(3, MakeTextStroke({ 0.0, 0.0 }, "x"))) << "past the end";
    // Stroke 0 is an editable note, so the missing points are the reason here.
    EXPECT_FALSE(m_document.ReplaceText(0, MakeInkStroke(InkTool::Text, {}))) << "no points";
    EXPECT_EQ(m_document.CurrentHistoryId(), id);

    // Redo-only strokes are not editable either.
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(m_document.Undo());
    ASSERT_TRUE(m_document.Undo());
    EXPECT_FALSE(m_document.ReplaceText(2, MakeTextStroke({ 10.0, 90.0 }, "x")));
    EXPECT_TRUE(m_document.Redo()) << "a refused edit keeps the redo side";
}

TEST_F(InkDocumentTest, EmptyingANoteKeepsItUndoably)
{
    ASSERT_TRUE(Add(MakeTextStroke({ 10.0, 10.0 }, "note")));
    // Empty text is refused for a new stroke but accepted as an edit. The stroke keeps its place,
    // so later indices do not shift and undo can bring the text back.
    ASSERT_TRUE(m_document.ReplaceText(0, MakeTextStroke({ 10.0, 10.0 }, "")));
    EXPECT_EQ(m_document.StrokeCount(), 1u);
    EXPECT_FALSE(m_document.IsVisible(0));
    EXPECT_EQ(m_document.Strokes()[0].textLayout, nullptr);
    ASSERT_TRUE(m_document.Undo());
    EXPECT_TRUE(m_document.IsVisible(0));
    EXPECT_EQ(m_document.Strokes()[0].text, "note");
}

TEST_F(InkDocumentTest, DeletingHidesVisibleStrokesOnceAndUndoes)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0 * i)));
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 1 }));
    const std::uint64_t revision = m_document.Revision();
    // Duplicates, unsorted input, a hidden stroke and an index past the end.
    ASSERT_TRUE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 3, 1, 0, 3, 17 }));
    EXPECT_GT(m_document.Revision(), revision);
    EXPECT_EQ(m_document.History().back().indices, (std::vector<std::uint64_t> { 0, 3 }));
    // Still 1 from the first deletion. A second count would keep the stroke hidden after that
    // deletion is undone.
    EXPECT_EQ(m_document.HiddenCount(1), 1u);
    EXPECT_FALSE(m_document.IsVisible(0));
    EXPECT_FALSE(m_document.IsVisible(3));
    EXPECT_TRUE(m_document.IsVisible(2));

    const std::uint64_t id = m_document.CurrentHistoryId();
    // With nothing left to hide, no entry is written and undo will still act on the deletion
    // before.
    EXPECT_FALSE(m_document.DeleteStrokes(std::vector<std::uint64_t> { 0, 1, 3 })) << "nothing visible";
    EXPECT_FALSE(m_document.DeleteStrokes({}));
    EXPECT_EQ(m_document.CurrentHistoryId(), id);

    ASSERT_TRUE(m_document.Undo());
    EXPECT_TRUE(m_document.IsVisible(0));
    EXPECT_TRUE(m_document.IsVisible(3));
    // Hidden by the first deletion, which has not been undone.
    EXPECT_FALSE(m_document.IsVisible(1));
}

TEST_F(InkDocumentTest, ClearingDropsEverythingButKeepsCountingIds)
{
    EXPECT_EQ(m_document.Revision(), 1u);
    m_document.Clear();
    EXPECT_EQ(m_document.ChangeCounter(), 1u) << "an empty document does not change";

    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0)));
    // Leaves an entry for redo and its stroke, so clearing has to drop both sides of the history.
    ASSERT_TRUE(m_document.Undo());
    // The undone entry has the highest id given out so far, which makes it the one to count on
    // from.
    const std::uint64_t lastId = m_document.History().back().id;
    m_document.Clear();
    EXPECT_EQ(m_document.StrokeCount(), 0u);
    EXPECT_EQ(m_document.ActiveCount(), 0u);
    EXPECT_TRUE(m_document.History().empty());
    EXPECT_TRUE(m_document.FadeGroups().empty());
    EXPECT_FALSE(m_document.CanUndo());
    EXPECT_FALSE(m_document.HasPendingFade());
    EXPECT_FALSE(m_document.Redo());
    EXPECT_EQ(m_document.Revision(), m_document.ChangeCounter());

    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    // Numbering goes on after a clear, so an id remembered from before cannot match a newer entry.
    EXPECT_EQ(m_document.CurrentHistoryId(), lastId + 1);
}

TEST_F(InkDocumentTest, StrokesDrawnWithinASecondShareAFadeGroup)
{
    struct Case {
        const char* name;
        // In nanoseconds, counted from the first stroke, which is drawn in Short mode.
        std::int64_t gap;
        InkFadeMode secondMode;
        bool joins;
    };
    const Case cases[] = {
        { "one second apart", kSecond, InkFadeMode::Short, true },
        { "a nanosecond later", kSecond + 1, InkFadeMode::Short, false },
        { "another mode", 10, InkFadeMode::Medium, false },
        { "fading off", 10, InkFadeMode::Off, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh clock and document for each case, so no earlier stroke can be the one that is
        // joined.
        Tovalin::Testing::ManualSteadyClock clock;
        InkDocument document(clock);
        ASSERT_TRUE(document.AddStroke(MakePenStroke(0.0, 0.0), InkFadeMode::Short, clock.NowNanoseconds()));
        clock.Advance(row.gap);
        ASSERT_TRUE(document.AddStroke(MakePenStroke(0.0, 50.0), row.secondMode, clock.NowNanoseconds()));
        EXPECT_EQ(document.FadeGroupOf(1) == document.FadeGroupOf(0), row.joins);
        if (row.secondMode == InkFadeMode::Off) {
            // Not just a different group but none at all.
            EXPECT_EQ(document.FadeGroupOf(1), InkDocument::NoFadeGroup);
        }
    }
}

TEST_F(InkDocumentTest, FadeGroupCandidateIsTheStrokeBelowTheActiveCount)
{
    const std::int64_t first = Now();
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0), InkFadeMode::Short));
    m_clock.Advance(500 * Testing::kMillisecond);
    ASSERT_TRUE(Add(MakePenStroke(0.0, 50.0), InkFadeMode::Short));
    ASSERT_TRUE(m_document.Undo());
    // The undone stroke no longer counts: the gap is measured from the first.
    ASSERT_TRUE(m_document.AddStroke(MakePenStroke(0.0, 100.0), InkFadeMode::Short, first + kSecond + 1));
    EXPECT_NE(m_document.FadeGroupOf(1), m_document.FadeGroupOf(0));

    ASSERT_TRUE(m_document.Undo());
    // The time is passed in rather than read from the clock, which puts this stroke exactly one
    // second after the first, the longest gap that still joins.
    ASSERT_TRUE(m_document.AddStroke(MakePenStroke(0.0, 100.0), InkFadeMode::Short, first + kSecond));
    EXPECT_EQ(m_document.FadeGroupOf(1), m_document.FadeGroupOf(0));
    EXPECT_EQ(m_document.FadeGroups().size(), 1u) << "the undone stroke's group went with it";
}

// Asks for fading on several kinds and checks which of them get a group: the rectangle does, while
// the note, the mosaic and the eraser do not.
TEST_F(InkDocumentTest, OnlyLineArtFades)
{
    const InkStroke strokes[] = {
        MakeTextStroke({ 0.0, 0.0 }, "note"),
        Testing::MakeMosaicStroke({ 0.0, 0.0 }),
        MakeInkStroke(InkTool::Rectangle, { { 0.0, 0.0 }, { 10.0, 10.0 } }),
    };
    // Gives the eraser below a stroke to hide; without one it would be refused.
    ASSERT_TRUE(Add(MakePenStroke(0.0, 0.0)));
    for (const InkStroke& stroke : strokes)
        ASSERT_TRUE(Add(stroke, InkFadeMode::Short));
    ASSERT_TRUE(Add(MakeAppliedEraser({ 0 }), InkFadeMode::Short));
    EXPECT_EQ(m_document.FadeGroupOf(1), InkDocument::NoFadeGroup);
    EXPECT_EQ(m_document.FadeGroupOf(2), InkDocument::NoFadeGroup);
    EXPECT_NE(m_document.FadeGroupOf(3), InkDocument::NoFadeGroup);
    EXPECT_EQ(m_document.FadeGroupOf(4), InkDocument::NoFadeGroup);
}

} // namespace
} // namespace Scrivlet
