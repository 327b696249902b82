/*
 * Sends pointer input through a test window to an ink surface and checks what reaches the
 * document, the selection and the callbacks. Each test, or each row of a table, starts with a new
 * window, fills the document through Add, picks a tool and then plays presses, moves and releases
 * in the order a user would make them. SurfaceEvents is attached before the input and counts the
 * callbacks, so a test can tell a real change from an interaction that came to nothing. Some tests
 * stop in the middle of a drag to look at the pending stroke, the drawn frame or the effect of a
 * cancellation.
 */
#include "app/canvas/InkSurface.h"

#include "app/ink/InkMosaicSource.h"
#include "tests/app/canvas/InkSurfaceTestWindow.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::InkSurfaceTestWindow;
using Tovalin::Color;
using Tovalin::Point;
using Tovalin::PointerButton;
using Tovalin::Rect;

// The default thickness of 4 sets how far a line reaches to each side; tests that look at pixels
// or cuts pass 6 for a wider target.
InkStroke PointerStroke(InkTool kind, std::initializer_list<Point> points, double thickness = 4)
{
    InkStroke stroke = Testing::MakeInkStroke(kind, points);
    stroke.thickness = thickness;
    return stroke;
}

void Add(InkSurfaceTestWindow& w, InkStroke stroke)
{
    ASSERT_TRUE(w.document->AddStroke(std::move(stroke), InkFadeMode::Off, w.clock.NowNanoseconds()));
    // The stroke goes into the document without the surface taking part, so the surface has to be
    // told. Call Add before selecting or dragging, because a change from outside ends both.
    w.surface->RefreshFromDocument();
}

// What the callbacks reported.
struct SurfaceEvents {
    int documentChanged = 0;
    int activations = 0;
    int interactionsEnded = 0;
    // Each entry holds the position of the request and the index of the note to edit; the index is
    // empty when a new note is wanted.
    std::vector<std::pair<Point, std::optional<std::size_t>>> textNotes;
    std::vector<InkStroke> mosaics;
    int mosaicCaptures = 0;

    // The handlers keep a pointer to this object, so it has to stay where it is once attached. A
    // copy would not receive any events.
    void Attach(InkSurface& surface)
    {
        surface.SetDocumentChangedHandler([this] { ++documentChanged; });
        surface.SetActivationRequestedHandler([this] { ++activations; });
        surface.SetInteractionEndedHandler([this] { ++interactionsEnded; });
        surface.SetTextNoteRequestedHandler(
            [this](Point at, std::optional<std::size_t> index) { textNotes.emplace_back(at, index); });
        surface.SetMosaicCompletedHandler([this](InkStroke stroke) { mosaics.push_back(std::move(stroke)); });
        surface.SetMosaicCaptureRequestedHandler([this] { ++mosaicCaptures; });
    }
};

// Coordinates go through additions and subtractions during a drag, so they are compared with a
// small tolerance instead of exactly.
bool Near(Point a, Point b)
{
    return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6;
}

TEST(InkSurfacePointer, EachDrawingToolAddsItsStrokeOnRelease)
{
    struct Case {
        const char* label;
        InkTool tool;
        PointerButton button;
        std::function<void(const InkDocument&)> check;
    };
    // The middle point shows the difference between the tools: the pen keeps all three points,
    // while a line keeps only the press and the last position.
    const std::vector<Point> path { { 20, 20 }, { 60, 40 }, { 100, 30 } };
    const Case cases[] = {
        { "pen keeps its points", InkTool::Pen, PointerButton::Left,
            [](const InkDocument& d) {
                ASSERT_EQ(d.ActiveCount(), 1u);
                EXPECT_EQ(d.StrokeKind(0), InkTool::Pen);
                EXPECT_EQ(d.Strokes()[0].points.size(), 3u);
                EXPECT_EQ(d.Strokes()[0].color, Color::FromArgb(255, 0xFF, 0x48, 0x48));
            } },
        { "highlighter takes alpha 88", InkTool::Highlighter, PointerButton::Left,
            [](const InkDocument& d) {
                ASSERT_EQ(d.ActiveCount(), 1u);
                EXPECT_EQ(d.Strokes()[0].color.a, 88);
                EXPECT_EQ(d.Strokes()[0].thickness, 14);
            } },
        { "a line keeps the press and the last position", InkTool::Line, PointerButton::Left,
            [](const InkDocument& d) {
                Point start;
                Point end;
                ASSERT_TRUE(d.GetEndpoints(0, start, end));
                EXPECT_TRUE(Near(start, { 20, 20 }));
                EXPECT_TRUE(Near(end, { 100, 30 }));
                EXPECT_EQ(d.Strokes()[0].points.size(), 2u);
            } },
        { "a rectangle spans the drag", InkTool::Rectangle, PointerButton::Left,
            [](const InkDocument& d) {
                ASSERT_EQ(d.ActiveCount(), 1u);
                EXPECT_EQ(d.StrokeKind(0), InkTool::Rectangle);
                EXPECT_TRUE(Near(d.Strokes()[0].points.back(), { 100, 30 }));
            } },
        { "an arrow takes the head style", InkTool::Arrow, PointerButton::Left,
            [](const InkDocument& d) {
                ASSERT_EQ(d.ActiveCount(), 1u);
                EXPECT_EQ(d.Strokes()[0].arrowHeadStyle, InkArrowHeadStyle::Filled);
            } },
        { "the right button draws nothing with the pen", InkTool::Pen, PointerButton::Right,
            [](const InkDocument& d) { EXPECT_EQ(d.ActiveCount(), 0u); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InkSurfaceTestWindow w;
        SurfaceEvents events;
        events.Attach(*w.surface);
        // The same styles are set for every tool before the drag, but only the arrow case looks at
        // the head style.
        InkToolStyles styles;
        styles.arrowHeadStyle = InkArrowHeadStyle::Filled;
        w.surface->SetToolStyles(styles);
        w.surface->SetTool(c.tool);

        w.Drag(path, c.button);

        // A failed ASSERT in a check leaves only that function, so the checks on the surface below
        // still run.
        c.check(*w.document);
        EXPECT_TRUE(w.surface->IsIdle());
        EXPECT_FALSE(w.surface->GetPendingStroke().has_value());
        // A finished stroke is reported once, however many moves it took. The right button adds
        // nothing with the pen, so that row expects no report.
        EXPECT_EQ(events.documentChanged, w.document->ActiveCount() > 0 ? 1 : 0);
    }
}

TEST(InkSurfacePointer, TheEraserCutsWithTheLeftButtonAndRemovesWholeStrokesWithTheRight)
{
    struct Case {
        const char* label;
        PointerButton button;
        bool wholeStrokeGone;
    };
    const Case cases[] = {
        { "left button cuts", PointerButton::Left, false },
        { "right button removes the whole stroke", PointerButton::Right, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InkSurfaceTestWindow w;
        // A level line at y = 60, 6 units thick. The eraser comes down across it at x = 100,
        // starting at y = 20, clear of the line.
        Add(w, PointerStroke(InkTool::Pen, { { 20, 60 }, { 200, 60 } }, 6));
        w.surface->SetTool(InkTool::Eraser);

        w.Press({ 100, 20 }, c.button);
        w.Move({ 100, 60 });
        // The pending stroke exists only while the button is down, so this has to be checked
        // before the release. The button of the press already decides how the eraser will work.
        ASSERT_TRUE(w.surface->GetPendingStroke().has_value());
        EXPECT_EQ(w.surface->GetPendingStroke()->eraseWhole, c.wholeStrokeGone);
        w.Move({ 100, 100 });
        w.Release({ 100, 100 }, c.button);

        ASSERT_EQ(w.document->ActiveCount(), 2u) << "the eraser is recorded";
        // A cut stroke still counts as visible, since parts of it remain; only the right button
        // hides it altogether.
        EXPECT_EQ(w.document->IsVisible(0), !c.wholeStrokeGone);
        if (!c.wholeStrokeGone) {
            const InkCutGeometry& cut = w.document->Strokes()[0].cut;
            ASSERT_TRUE(cut.geometry);
            EXPECT_FALSE(w.document->HitTest({ 100, 60 }).has_value()) << "the cut leaves a gap";
            // The point at x = 40 is 60 units from the eraser's path, so it shows that the rest of
            // the line can still be hit.
            EXPECT_TRUE(w.document->HitTest({ 40, 60 }).has_value());
        }
        // The eraser and its effect on the line are one step in the history, so a single undo
        // brings back the full stroke in both cases.
        ASSERT_TRUE(w.document->Undo());
        EXPECT_TRUE(w.document->IsVisible(0));
    }
}

TEST(InkSurfacePointer, SelectingMovesTheStrokeOnlyPastTheThreshold)
{
    struct Case {
        const char* label;
        double drag;
        bool moved;
    };
    // The two distances lie on either side of the threshold. A drag of 2.9 goes over 81.45 to 82.9
    // and leaves the line at 40; a drag of 20 takes its start from 40 to 60.
    const Case cases[] = {
        { "2.9 units leave it in place", 2.9, false },
        { "20 units move it", 20.0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InkSurfaceTestWindow w;
        SurfaceEvents events;
        events.Attach(*w.surface);
        Add(w, PointerStroke(InkTool::Line, { { 40, 40 }, { 120, 40 } }));
        w.surface->SetTool(InkTool::Select);
        // Comparing the history before and after shows that a drag below the threshold leaves no
        // empty step for the user to undo.
        const std::uint64_t historyBefore = w.document->CurrentHistoryId();

        w.Drag({ { 80, 40 }, { 80 + c.drag / 2, 40 }, { 80 + c.drag, 40 } });

        Point start;
        Point end;
        ASSERT_TRUE(w.document->GetEndpoints(0, start, end));
        EXPECT_TRUE(Near(start, { c.moved ? 40 + c.drag : 40, 40 }));
        // The press selects the stroke whether or not a move follows, and the single activation
        // below is expected in both cases too.
        EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0 }));
        EXPECT_EQ(w.document->CurrentHistoryId() != historyBefore, c.moved);
        EXPECT_EQ(events.documentChanged, c.moved ? 1 : 0);
        EXPECT_EQ(events.activations, 1);
    }
}

TEST(InkSurfacePointer, ADraggedStrokeLeavesItsOldPlaceAndShowsAtItsNewOneWhileMoving)
{
    InkSurfaceTestWindow w;
    InkStroke line = PointerStroke(InkTool::Line, { { 40, 40 }, { 120, 40 } }, 6);
    line.color = Color::FromArgb(255, 0, 0, 255);
    Add(w, std::move(line));
    InkStroke other = PointerStroke(InkTool::Line, { { 20, 130 }, { 220, 130 } }, 6);
    other.color = Color::FromArgb(255, 0, 0, 255);
    Add(w, std::move(other));
    w.surface->SetTool(InkTool::Select);
    w.frames->Render();
    // The bytes of a pixel are in the order blue, green, red, alpha. The match is exact, so a
    // pixel that is only partly covered by the line does not pass.
    const auto blue = [&w](std::int32_t x, std::int32_t y) {
        const std::uint8_t* pixel = w.frames->PixelAt(x, y);
        return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255;
    };
    // Makes sure the line was drawn before the drag; otherwise its absence from the old place
    // later would prove nothing.
    ASSERT_TRUE(blue(80, 40));

    w.Press({ 80, 40 });
    w.Move({ 85, 50 });
    // Drawing a frame half way means the next one has to clear the line from this place too, not
    // just start from where the drag began.
    w.frames->Render();
    w.Move({ 100, 80 });
    ASSERT_EQ(w.frames->Render(), Tovalin::RenderTargetStatus::Presented);

    EXPECT_FALSE(w.frames->surface.presented.back().full) << "only the old and new places repaint";
    // The line covered y = 37 to 43 before the drag, so y = 42 was blue then and must be clear
    // now.
    EXPECT_FALSE(blue(80, 42));
    // Beside the dashed frame drawn along a selected line.
    EXPECT_TRUE(blue(100, 82));
    EXPECT_TRUE(blue(80, 130)) << "the stroke below the damage is untouched";
    w.Release({ 100, 80 });
}

TEST(InkSurfacePointer, EscapeDuringAMovePutsTheStrokesBackAndKeepsThemSelected)
{
    InkSurfaceTestWindow w;
    Add(w, PointerStroke(InkTool::Line, { { 40, 40 }, { 120, 40 } }));
    w.surface->SetTool(InkTool::Select);
    w.Press({ 80, 40 });
    w.Move({ 100, 70 });

    // Escape reports true because it had a move to call off.
    EXPECT_TRUE(w.surface->Escape());

    Point start;
    Point end;
    ASSERT_TRUE(w.document->GetEndpoints(0, start, end));
    EXPECT_TRUE(Near(start, { 40, 40 }));
    EXPECT_TRUE(Near(end, { 120, 40 }));
    EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0 }));
    EXPECT_TRUE(w.surface->IsIdle());
    // The button is still down after Escape, so a release follows. It must not carry out the move
    // that was just called off.
    w.Release({ 100, 70 });
    EXPECT_TRUE(Near(w.document->Strokes()[0].points.front(), { 40, 40 }));
}

TEST(InkSurfacePointer, TheMarqueeSelectsStrokesWhollyInsideAndShiftAddsToTheSelection)
{
    InkSurfaceTestWindow w;
    Add(w, PointerStroke(InkTool::Line, { { 20, 20 }, { 40, 30 } }));
    Add(w, PointerStroke(InkTool::Line, { { 60, 20 }, { 80, 30 } }));
    Add(w, PointerStroke(InkTool::Line, { { 150, 20 }, { 230, 30 } }));
    w.surface->SetTool(InkTool::Select);

    // The marquee covers x = 10 to 100 and y = 10 to 60. The first two lines lie inside it, while
    // the third starts at x = 150.
    w.Drag({ { 10, 10 }, { 50, 60 }, { 100, 60 } });
    EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0, 1 })) << "the third sticks out";

    // This marquee is drawn upwards from its lower left corner and covers x = 140 to 235 and y = 5
    // to 100, so the direction of the drag must not matter. Shift keeps the two strokes already
    // selected.
    w.Drag({ { 140, 100 }, { 200, 60 }, { 235, 5 } }, PointerButton::Left, Tovalin::KeyModifier::Shift);
    EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0, 1, 2 }));

    // Shift-click on a selected stroke takes it out.
    w.Press({ 70, 25 }, PointerButton::Left, Tovalin::KeyModifier::Shift);
    w.Release({ 70, 25 });
    EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0, 2 }));
}

TEST(InkSurfacePointer, ControlWithThePenSelectsInsteadOfDrawing)
{
    InkSurfaceTestWindow w;
    Add(w, PointerStroke(InkTool::Line, { { 20, 20 }, { 40, 30 } }));
    // Changes the modifier keys without any pointer input; the cursor has to follow at once.
    w.surface->UpdateModifiers(Tovalin::KeyModifier::Control);
    EXPECT_EQ(w.surface->GetCursor(), Tovalin::Cursor::FromStandard(0));
    w.surface->UpdateModifiers(Tovalin::KeyModifier::Control | Tovalin::KeyModifier::Alt);
    EXPECT_EQ(w.surface->GetCursor()->GetKind(), Tovalin::Cursor::Image) << "with Alt it stays the pen";

    // The drag spans 10 to 60 both ways and so encloses the line. With the pen chosen it would
    // have added a second stroke; the count of 1 shows that it selected instead.
    w.Drag({ { 10, 10 }, { 60, 60 } }, PointerButton::Left, Tovalin::KeyModifier::Control);

    EXPECT_EQ(w.document->ActiveCount(), 1u);
    EXPECT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0 }));
    // Letting go of Control ends the temporary selecting and brings back the pen's cursor.
    w.surface->UpdateModifiers(0);
    EXPECT_FALSE(w.surface->IsSelectionModeActive());
    EXPECT_EQ(w.surface->GetCursor()->GetKind(), Tovalin::Cursor::Image);
}

TEST(InkSurfacePointer, APressAndReleaseInOnePlaceAddsAOnePointStroke)
{
    InkSurfaceTestWindow w;
    w.Press({ 50, 50 });
    // This step is about 0.36 units long, the root of 0.3 squared plus 0.2 squared, too short to
    // add a second point.
    w.Move({ 50.3, 50.2 });
    w.Release({ 50.3, 50.2 });

    ASSERT_EQ(w.document->ActiveCount(), 1u);
    EXPECT_EQ(w.document->Strokes()[0].points.size(), 1u) << "steps under 0.6 units are skipped";
}

TEST(InkSurfacePointer, DraggingAHandleReshapesAndATinyReshapeIsNotAChange)
{
    InkSurfaceTestWindow w;
    Add(w, PointerStroke(InkTool::Rectangle, { { 40, 40 }, { 100, 90 } }));
    w.surface->SetTool(InkTool::Select);
    // A click on the left side of the rectangle, between its corners, selects it; its handles can
    // be dragged only afterwards.
    w.Press({ 40, 60 });
    w.Release({ 40, 60 });
    ASSERT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0 }));
    // The handle is found at the corner of the stroke's bounds, which need not be the end point
    // (100, 90) itself. The drag below therefore works with distances from this corner.
    const Rect bounds = *w.document->StrokeBounds(0);
    const Point corner { bounds.Right(), bounds.Bottom() };

    w.Press(corner);
    w.Move({ corner.x + 0.2, corner.y + 0.2 });
    EXPECT_TRUE(w.surface->IsReshaping());
    // The reshape has begun, but a move of 0.2 each way is too small to count, so discarding it
    // reports that nothing was lost.
    EXPECT_FALSE(w.surface->DiscardInteraction()) << "below the threshold nothing moved";

    // The button is still down after the discard; the release closes that press before a new drag
    // starts.
    w.Release(corner);
    // The drag of (30, 20) is added to the end point, so (100, 90) becomes (130, 110), and the
    // opposite corner stays at (40, 40).
    w.Drag({ corner, { corner.x + 30, corner.y + 20 } });
    Point start;
    Point end;
    ASSERT_TRUE(w.document->GetEndpoints(0, start, end));
    EXPECT_TRUE(Near(start, { 40, 40 }));
    EXPECT_TRUE(Near(end, { 130, 110 }));
    // The whole drag is one step in the history, so one undo restores the end point.
    ASSERT_TRUE(w.document->Undo());
    ASSERT_TRUE(w.document->GetEndpoints(0, start, end));
    EXPECT_TRUE(Near(end, { 100, 90 }));
}

TEST(InkSurfacePointer, TextNotesAreRequestedByTheTextToolAndByDoubleClicksOnText)
{
    InkSurfaceTestWindow w;
    SurfaceEvents events;
    events.Attach(*w.surface);
    // The note has index 0, the index that a double click on it has to report.
    InkStroke note = PointerStroke(InkTool::Text, { { 40, 40 } });
    note.text = "note";
    Add(w, std::move(note));

    w.surface->SetTool(InkTool::Text);
    // The text tool is used away from the existing note, so this request carries a position and no
    // index.
    w.Press({ 150, 100 });
    w.Release({ 150, 100 });
    w.surface->SetTool(InkTool::Select);
    // The last argument is the click count. The same double click is sent again with the pen
    // below, where it draws a stroke and asks for no note.
    w.Press({ 45, 45 }, PointerButton::Left, 0, 2);
    w.Release({ 45, 45 });
    w.surface->SetTool(InkTool::Pen);
    w.Press({ 45, 45 }, PointerButton::Left, 0, 2);
    w.Release({ 45, 45 });

    ASSERT_EQ(events.textNotes.size(), 2u) << "with the pen a double click draws";
    EXPECT_TRUE(Near(events.textNotes[0].first, { 150, 100 }));
    EXPECT_FALSE(events.textNotes[0].second.has_value());
    EXPECT_EQ(events.textNotes[1].second, std::optional<std::size_t>(0));
    EXPECT_EQ(w.document->StrokeKind(1), InkTool::Pen);
}

TEST(InkSurfacePointer, AMosaicStrokeIsHandedOverNotAdded)
{
    InkSurfaceTestWindow w;
    SurfaceEvents events;
    events.Attach(*w.surface);
    // The capture has the size of the canvas, 240 x 160 with four bytes per pixel, and all of its
    // bytes are the same; the test asks only whether cells appear, not what colour they have.
    std::vector<std::uint8_t> pixels(std::size_t(240) * 160 * 4, 0x80);
    const Tovalin::Bitmap capture({ 240, 160 }, Tovalin::Bitmap::FormatBgra8888, std::move(pixels), 0);
    w.surface->SetMosaicSource(InkMosaicSource::Create(capture, { 240, 160 }));
    w.surface->SetTool(InkTool::Mosaic);

    w.Press({ 50, 50 });
    // The press asks for a capture even though a source has already been set.
    EXPECT_EQ(events.mosaicCaptures, 1);
    w.Move({ 120, 60 });
    ASSERT_TRUE(w.surface->GetPendingStroke().has_value());
    EXPECT_FALSE(w.surface->GetPendingStroke()->mosaicCells.empty()) << "the preview paints as it goes";
    w.Release({ 120, 60 });

    // The finished stroke goes to the handler with its cells filled in, and the document stays
    // empty: adding the stroke is left to whoever receives it.
    ASSERT_EQ(events.mosaics.size(), 1u);
    EXPECT_EQ(events.mosaics[0].kind, InkTool::Mosaic);
    EXPECT_FALSE(events.mosaics[0].mosaicCells.empty());
    EXPECT_EQ(w.document->ActiveCount(), 0u);
}

TEST(InkSurfacePointer, ASecondPointerIsIgnoredWhileTheFirstDraws)
{
    InkSurfaceTestWindow w;
    w.Press({ 20, 20 });
    w.Move({ 60, 30 });
    // The last argument makes this input come from pointer 2. Its press, move and release all fall
    // in the middle of the first pointer's stroke.
    w.Send(Tovalin::PointerAction::Press, { 150, 150 }, PointerButton::Left, 0, 1, 2);
    w.Send(Tovalin::PointerAction::Move, { 200, 150 }, PointerButton::None, 0, 1, 2);
    w.Send(Tovalin::PointerAction::Release, { 200, 150 }, PointerButton::Left, 0, 1, 2);
    w.Move({ 100, 20 });
    w.Release({ 100, 20 });

    ASSERT_EQ(w.document->ActiveCount(), 1u);
    // The three points are (20, 20), (60, 30) and (100, 20), all from the first pointer. The
    // release of the second one did not end the stroke either.
    EXPECT_EQ(w.document->Strokes()[0].points.size(), 3u);
    EXPECT_TRUE(Near(w.document->Strokes()[0].points.back(), { 100, 20 }));
}

TEST(InkSurfacePointer, LosingTheCaptureMidStrokeKeepsWhatWasDrawn)
{
    InkSurfaceTestWindow w;
    SurfaceEvents events;
    events.Attach(*w.surface);
    Tovalin::Pointer* pointer = nullptr;
    // Picks up the pointer object from the press, because the test has to cancel its capture
    // later. The handler must be added before the press is sent.
    w.surface->AddHandler(Tovalin::Visual::PointerPressedEvent(), [&pointer](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
        pointer = static_cast<Tovalin::PointerEventArgs&>(args).GetPointer();
    }, nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, true);
    w.Press({ 20, 20 });
    w.Move({ 60, 30 });
    ASSERT_NE(pointer, nullptr);
    // If the surface did not hold the capture at this point, cancelling it would test nothing.
    ASSERT_EQ(pointer->GetCaptured(), w.surface.get());

    pointer->CancelCapture();

    EXPECT_TRUE(w.surface->IsIdle());
    ASSERT_EQ(w.document->ActiveCount(), 1u);
    // The press and the one move before the loss give two points. The stroke is finished as if the
    // button had been released, and both the change and the end of the interaction are reported
    // once.
    EXPECT_EQ(w.document->Strokes()[0].points.size(), 2u);
    EXPECT_EQ(events.documentChanged, 1);
    EXPECT_EQ(events.interactionsEnded, 1);
    // The rest of the drag draws nothing more.
    w.Move({ 100, 40 });
    w.Release({ 100, 40 });
    EXPECT_EQ(w.document->ActiveCount(), 1u);
}

TEST(InkSurfacePointer, DiscardReportsWhetherTheInteractionHadChangedSomething)
{
    struct Case {
        const char* label;
        // Each start function leaves the button down, so the interaction is still open when it is
        // discarded.
        std::function<void(InkSurfaceTestWindow&)> start;
        bool changed;
    };
    // A single point does not count as a change, but a second one does. A marquee counts from the
    // press on, even though it never touches the document.
    const Case cases[] = {
        { "idle", [](InkSurfaceTestWindow&) {}, false },
        { "a press without a move", [](InkSurfaceTestWindow& w) { w.Press({ 20, 20 }); }, false },
        { "a stroke with two points", [](InkSurfaceTestWindow& w) { w.Press({ 20, 20 }); w.Move({ 40, 20 }); }, true },
        { "a marquee", [](InkSurfaceTestWindow& w) { w.surface->SetTool(InkTool::Select); w.Press({ 150, 150 }); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InkSurfaceTestWindow w;
        c.start(w);
        EXPECT_EQ(w.surface->DiscardInteraction(), c.changed);
        EXPECT_TRUE(w.surface->IsIdle());
        // Whatever the answer was, nothing of the discarded interaction may stay behind in the
        // document.
        EXPECT_EQ(w.document->ActiveCount(), 0u);
    }
}

TEST(InkSurfacePointer, DeleteRemovesTheSelectionAndRefusesAnEmptyOne)
{
    InkSurfaceTestWindow w;
    SurfaceEvents events;
    events.Attach(*w.surface);
    Add(w, PointerStroke(InkTool::Line, { { 20, 20 }, { 80, 20 } }));
    // Nothing is selected yet, so the call reports false and must not raise a change.
    EXPECT_FALSE(w.surface->DeleteSelection());

    w.surface->SetTool(InkTool::Select);
    w.Press({ 50, 20 });
    w.Release({ 50, 20 });
    EXPECT_TRUE(w.surface->DeleteSelection());

    // The deleted stroke keeps its index and is only hidden, so index 0 can still be asked about.
    EXPECT_FALSE(w.document->IsVisible(0));
    EXPECT_TRUE(w.surface->GetSelection().empty());
    // Only the successful deletion is counted: neither the refused call nor the stroke put in by
    // Add was reported.
    EXPECT_EQ(events.documentChanged, 1);
}

TEST(InkSurfacePointer, AnOutsideRevisionChangeEndsTheInteractionAndTheSelection)
{
    InkSurfaceTestWindow w;
    Add(w, PointerStroke(InkTool::Line, { { 20, 20 }, { 80, 20 } }));
    Add(w, PointerStroke(InkTool::Line, { { 20, 80 }, { 80, 80 } }));
    w.surface->SetTool(InkTool::Select);
    w.Press({ 50, 20 });
    w.Move({ 50, 40 });
    ASSERT_TRUE(w.surface->IsMoving());

    // The undo takes away the second stroke, added last, while the first one is still being
    // dragged. The change therefore comes from outside and does not concern the stroke in hand.
    ASSERT_TRUE(w.document->Undo());
    // The surface learns of the new revision here; it has to end the drag and undo the shift of 20
    // units down, since that move was never committed.
    w.surface->RefreshFromDocument();

    EXPECT_TRUE(w.surface->IsIdle());
    EXPECT_TRUE(w.surface->GetSelection().empty());
    EXPECT_TRUE(Near(w.document->Strokes()[0].points.front(), { 20, 20 })) << "the live move was put back";
}

} // namespace
} // namespace Scrivlet
