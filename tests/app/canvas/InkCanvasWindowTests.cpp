/*
 * Tests the window that ink is drawn on, over a whole display. Most tests run on a fake window
 * backend, where the clock, the delayed callbacks and the posted work move only when a test moves
 * them. The text note fixtures build on that: a note is opened, typed into and ended, and the
 * stroke left in the document is compared with the box. With a theme set, the editor also has a
 * presenter, so its lines can be compared and the shaping calls counted. The last fixture uses the
 * Win32 backend on simulated displays and pumps real window messages.
 */
#include "app/canvas/InkCanvasWindow.h"

#include "app/ink/InkDocument.h"
#include "app/canvas/InkNoteMeasurement.h"
#include "app/canvas/InkSurface.h"
#include "tests/support/CountingShaper.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ImmediateTextClipboard.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/TwoSimulatedDisplays.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/rendering/cairo/CairoRenderDevice.h"
#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Scrivlet::InkBoardMode;
using Scrivlet::InkCanvasWindow;
using Scrivlet::InkDocument;
using Scrivlet::InkStroke;
using Scrivlet::InkTool;
using Tovalin::Color;
using Tovalin::Key;
namespace KeyModifier = Tovalin::KeyModifier;
using Tovalin::Testing::FakeWindowBackend;
using Tovalin::Testing::WindowTestApplication;

// The one level the canvas asks for. The fixture's backends grant it unless a test sets another
// before the canvas is realized.
constexpr auto CanvasTestTransparent = static_cast<Tovalin::WindowTransparencyLevel>(1);

// Only the id and the size matter to these tests; the rest of the display keeps its defaults.
Tovalin::PlatformDisplay CanvasTestDisplay(std::string id, double width, double height)
{
    Tovalin::PlatformDisplay display;
    display.Id = std::move(id);
    display.Name = "Display";
    display.Size = { width, height };
    return display;
}

// The middle point (40, 30) is also where the selection test clicks, so moving it means changing
// that test too.
InkStroke CanvasTestPenStroke()
{
    InkStroke stroke;
    stroke.kind = InkTool::Pen;
    stroke.points = { { 10, 10 }, { 40, 30 }, { 80, 20 } };
    return stroke;
}

// A missing brush, or one that is not a plain colour, gives a default Color. The mode table uses
// the same value for "no background".
Color BackgroundColorOf(const InkCanvasWindow& canvas)
{
    Color color;
    const std::shared_ptr<Tovalin::Brush> brush = canvas.GetBackground();
    if (brush != nullptr)
        brush->TryGetSolidColor(color);
    return color;
}

// Canvases on the fake window backend, whose windows can be transparent
// unless a test says otherwise, with a manual clock for the announcement.
class InkCanvasWindowTest : public ::testing::Test {
protected:
    InkCanvasWindowTest()
    {
        // The lambda reads the transparency when a backend is created, not when it is installed. A
        // test may therefore change the member for each canvas, as long as it does so before the
        // canvas is realized.
        app.platformBackend->onWindowBackendCreated = [this](FakeWindowBackend& backend) {
            backend.transparencyLevel = transparency;
            // As a real backend sizes the window to the display it covers.
            backend.clientPixelSize = { 1920, 1080 };
        };
    }

    ~InkCanvasWindowTest() override
    {
        // The canvases are closed while the application still lives, and the posted work is run
        // afterwards, so that what closing posts does not outlast the objects it refers to.
        for (const std::shared_ptr<InkCanvasWindow>& canvas : canvases)
            canvas->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    // Runs the posted work, a long paste's landing among it, until the
    // condition holds or a generous deadline passes.
    bool RunPostedUntil(const std::function<bool()>& condition)
    {
        // Real time, not the manual clock: a long paste is laid out on another thread, which the
        // manual clock does not move.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app.RunPosted();
            // The short sleep leaves the processor to the thread being waited for.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    InkCanvasWindow& MakeCanvas(Tovalin::PlatformDisplay display = CanvasTestDisplay("MAIN", 1920, 1080),
        std::shared_ptr<InkDocument> document = nullptr)
    {
        // A document made here runs on the fixture's clock. A caller that passes its own document
        // can share it between several canvases.
        if (document == nullptr)
            document = std::make_shared<InkDocument>(clock);
        // The vector holds pointers, so when it grows the windows themselves stay where they are.
        // References returned earlier stay valid while a test makes more canvases.
        canvases.push_back(std::make_shared<InkCanvasWindow>(std::move(display), std::move(document)));
        InkCanvasWindow& canvas = *canvases.back();
        // With the manual scheduler an announcement comes down when the test advances it, not
        // after a real wait.
        canvas.SetDelayedCallbackScheduler(delayed.Scheduler());
        return canvas;
    }

    // A drawing canvas, shown and laid out at its display's size.
    InkCanvasWindow& MakeDrawingCanvas()
    {
        InkCanvasWindow& canvas = MakeCanvas();
        // The mode comes first because it realizes and shows the window; the layout then works on
        // a canvas that is already up.
        canvas.ApplyMode(true, InkBoardMode::None);
        LayOut(canvas);
        return canvas;
    }

    static void LayOut(InkCanvasWindow& canvas)
    {
        // Measure comes before Arrange in both passes, as layout requires, and both use the size
        // asked for rather than one a backend reported.
        const Tovalin::Size size = canvas.GetRequestedClientSize();
        canvas.Measure(size);
        canvas.Arrange({ 0, 0, size.width, size.height });
        // Elements added since are laid out by the next frame; the grid is laid out here at once.
        Tovalin::Visual& root = *canvas.GetSurface().GetVisualParent();
        root.Measure(size);
        root.Arrange({ 0, 0, size.width, size.height });
    }

    // Raises the key on the drawing surface itself, so no keyboard focus is needed, and returns
    // whether anyone marked it handled. A handler that only looks at the key leaves the answer
    // false.
    static bool PressKey(InkCanvasWindow& canvas, Key key, Tovalin::KeyModifiers modifiers = KeyModifier::None,
        bool repeat = false)
    {
        Tovalin::KeyboardEventArgs args(key, Tovalin::PhysicalKey::None, modifiers, repeat);
        canvas.GetSurface().RaiseEvent(Tovalin::Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    WindowTestApplication app;
    Tovalin::Testing::ManualSteadyClock clock;
    Tovalin::Testing::ManualDelayedCallbacks delayed;
    // Read by the backend hook; changing it later has no effect on canvases already realized.
    Tovalin::WindowTransparencyLevel transparency = CanvasTestTransparent;
    // Declared last and so destroyed first, because the canvases use the clock, the scheduler and
    // the application above.
    std::vector<std::shared_ptr<InkCanvasWindow>> canvases;
};

TEST_F(InkCanvasWindowTest, CoversItsDisplayAsATransparentTopMostToolSurface)
{
    struct Case {
        const char* name;
        Tovalin::PlatformDisplay display;
        // Empty when the display has no id, since a screen point names its display by id and there
        // is nothing to name.
        std::optional<Tovalin::ScreenPoint> position;
    };
    const Case cases[] = {
        { "primary", CanvasTestDisplay("MAIN", 1920, 1080), Tovalin::ScreenPoint { "MAIN", 0, 0 } },
        { "second display", CanvasTestDisplay("SIDE", 1280, 1024), Tovalin::ScreenPoint { "SIDE", 0, 0 } },
        { "display without an id", CanvasTestDisplay("", 800, 600), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkCanvasWindow& canvas = MakeCanvas(c.display);
        EXPECT_EQ(canvas.GetRequestedClientSize(), (Tovalin::Size { c.display.Size.width, c.display.Size.height }));
        EXPECT_EQ(canvas.GetPosition(), c.position);
        EXPECT_EQ(canvas.GetDisplay().Id, c.display.Id);
        EXPECT_EQ(canvas.GetKind(), Tovalin::WindowKind::Tool);
        EXPECT_TRUE(canvas.GetTopmost());
        EXPECT_TRUE(canvas.GetDesktopOverlay());
        EXPECT_FALSE(canvas.GetActivatable());
        EXPECT_FALSE(canvas.GetShowInTaskbar());
        EXPECT_FALSE(canvas.GetCanResize());
        EXPECT_EQ(canvas.GetDecorations(), Tovalin::WindowDecorations::None);
        EXPECT_EQ(canvas.GetTransparencyLevels(),
            std::vector<Tovalin::WindowTransparencyLevel> { CanvasTestTransparent });
        // The window starts without a background; ApplyMode gives it one only for a board.
        EXPECT_EQ(canvas.GetBackground(), nullptr);
        // The controller decides when a canvas shows.
        EXPECT_FALSE(canvas.IsRealized());
    }
}

TEST_F(InkCanvasWindowTest, ModeTogglesPassthroughBoardAndVisibility)
{
    struct Case {
        const char* name;
        Tovalin::WindowTransparencyLevel transparency;
        bool drawing;
        InkBoardMode board;
        bool passthrough;
        Color background;
        bool visible;
    };
    // The default colour stands for no background, which is what BackgroundColorOf gives for a
    // null brush.
    const Color none;
    const Color white = Color::FromArgb(255, 0xF8, 0xF8, 0xF6);
    const Color black = Color::FromArgb(255, 0x14, 0x14, 0x16);
    // Input passes through only when the canvas neither draws nor shows a board. It is visible
    // when the window can be transparent or a board covers it; an opaque window without a board
    // would hide the desktop.
    const Case cases[] = {
        { "drawing", CanvasTestTransparent, true, InkBoardMode::None, false, none, true },
        { "passive", CanvasTestTransparent, false, InkBoardMode::None, true, none, true },
        { "whiteboard while passive keeps input", CanvasTestTransparent, false, InkBoardMode::Whiteboard, false, white,
            true },
        { "blackboard", CanvasTestTransparent, true, InkBoardMode::Blackboard, false, black, true },
        { "opaque window, no board", Tovalin::WindowTransparencyLevel::None, true, InkBoardMode::None, false, none,
            false },
        { "opaque window with a board", Tovalin::WindowTransparencyLevel::None, true, InkBoardMode::Blackboard, false,
            black, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the first ApplyMode below, which creates the backend that takes it
        // over.
        transparency = c.transparency;
        InkCanvasWindow& canvas = MakeCanvas();
        // Realized by a first mode, then switched, as the controller does.
        canvas.ApplyMode(false, InkBoardMode::Whiteboard);
        // In the row with the opaque window and no board, the whiteboard had made the window
        // visible just before. The row therefore checks that it is taken down, not merely that it
        // was never shown.
        canvas.ApplyMode(c.drawing, c.board);
        const FakeWindowBackend& backend = WindowTestApplication::BackendOf(canvas);
        EXPECT_EQ(canvas.GetInputPassthrough(), c.passthrough);
        EXPECT_EQ(backend.inputPassthrough, c.passthrough);
        EXPECT_EQ(BackgroundColorOf(canvas), c.background);
        EXPECT_EQ(canvas.GetIsPlatformVisible(), c.visible);
        EXPECT_EQ(backend.activatable, false);
        EXPECT_EQ(canvas.GetSurface().GetBoardMode(), c.board);
        // Shown without taking activation.
        for (bool activate : backend.shows)
            EXPECT_FALSE(activate);
    }
}

TEST_F(InkCanvasWindowTest, AnnouncementHidesAfterTheLatestCallAndWithPassthrough)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    // The announcement's element is made by the first call that shows one, so tests must not ask
    // for its text before that.
    EXPECT_EQ(canvas.GetAnnouncement(), nullptr);
    canvas.ShowAnnouncement("Pen");
    ASSERT_NE(canvas.GetAnnouncement(), nullptr);
    EXPECT_TRUE(canvas.GetAnnouncement()->GetIsVisible());
    // It must not catch the pointer, or a stroke that starts under it would be lost.
    EXPECT_FALSE(canvas.GetAnnouncement()->GetIsHitTestVisible());
    EXPECT_EQ(canvas.GetAnnouncementText()->GetText(), "Pen");

    delayed.AdvanceMilliseconds(1000);
    canvas.ShowAnnouncement("Highlighter");
    EXPECT_EQ(canvas.GetAnnouncementText()->GetText(), "Highlighter");
    // The second call starts the wait again: 1599 ms after it the text still stands, and the next
    // millisecond takes it down. The first call's hide, due at 1600 ms, would have fell 600 ms
    // after the second call and so inside this step.
    delayed.AdvanceMilliseconds(1599);
    EXPECT_TRUE(canvas.GetAnnouncement()->GetIsVisible());
    delayed.AdvanceMilliseconds(1);
    EXPECT_FALSE(canvas.GetAnnouncement()->GetIsVisible());
    // The first call's hide was cancelled rather than left to run out, so nothing is pending now.
    EXPECT_EQ(delayed.PendingCount(), 0u);

    // Passthrough takes it down at once and drops the pending hide.
    canvas.ShowAnnouncement("Eraser");
    // Only the mode changes here and no time passes, so a hide that waited for the scheduler would
    // fail the next check.
    canvas.ApplyMode(false, InkBoardMode::None);
    EXPECT_FALSE(canvas.GetAnnouncement()->GetIsVisible());
    EXPECT_EQ(delayed.PendingCount(), 0u);
}

// The announcement's place is the top centre unless the toolbar lies there: then just below it, when it fits.
TEST_F(InkCanvasWindowTest, AnnouncementAvoidsTheToolbar)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    const Tovalin::Size size = canvas.GetClientContentSize();
    // The rows place toolbars at fixed heights down to 300, which needs a display clearly taller
    // than that.
    ASSERT_GT(size.height, 400);
    const double centre = size.width / 2;
    struct Case {
        const char* where;
        std::optional<Tovalin::Rect> toolbar;
        double top;
    };
    // The usual top margin is 32. A toolbar from 16 to 58 at the centre moves it to 58 + 16 = 74.
    // Toolbars that miss the place at the top centre, to the side or further down, leave it at 32.
    const Case cases[] = {
        { "no toolbar on this display", std::nullopt, 32 },
        { "toolbar at the bottom centre", Tovalin::Rect { centre - 300, size.height - 70, 600, 42 }, 32 },
        { "toolbar at the top left", Tovalin::Rect { 0, 0, 40, 300 }, 32 },
        { "toolbar at the top centre", Tovalin::Rect { centre - 300, 16, 600, 42 }, 16 + 42 + 16 },
        { "toolbar reaching the bottom", Tovalin::Rect { centre - 20, 300, 40, size.height - 300 }, 32 },
    };
    // The rows share one canvas, so the row after the moved one also checks that the margin goes
    // back to 32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        canvas.ShowAnnouncement("Pen · Red · Size 4", c.toolbar);
        EXPECT_EQ(canvas.GetAnnouncement()->GetMargin().top, c.top);
    }
    // A toolbar down the whole middle leaves no room under it: the top place stays.
    canvas.ShowAnnouncement("Pen", Tovalin::Rect { centre - 300, 20, 600, size.height - 60 });
    EXPECT_EQ(canvas.GetAnnouncement()->GetMargin().top, 32);
}

TEST_F(InkCanvasWindowTest, AnnouncementThatCannotBeScheduledIsNotLeftOnScreen)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    // An empty subscription is how a scheduler says that it took nothing on. Shown all the same,
    // the text would have nothing to take it down, so the canvas hides it at once.
    canvas.SetDelayedCallbackScheduler(
        [](const Tovalin::DispatcherHandle&, std::int64_t, std::function<void()>) { return Tovalin::Subscription(); });
    canvas.ShowAnnouncement("Pen");
    ASSERT_NE(canvas.GetAnnouncement(), nullptr);
    EXPECT_FALSE(canvas.GetAnnouncement()->GetIsVisible());
}

TEST_F(InkCanvasWindowTest, DocumentChangesReachTheHandler)
{
    auto document = std::make_shared<InkDocument>(clock);
    InkCanvasWindow& canvas = MakeCanvas(CanvasTestDisplay("MAIN", 1920, 1080), document);
    EXPECT_EQ(canvas.GetDocument(), document);
    int changes = 0;
    // Counts calls, so that one added stroke can be told from a change reported twice.
    canvas.SetDocumentChangedHandler([&] { ++changes; });

    EXPECT_TRUE(canvas.AddStroke(CanvasTestPenStroke()));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(document->ActiveCount(), 1u);
    InkStroke empty = CanvasTestPenStroke();
    empty.points.clear();
    // A stroke without points is refused, and a refusal must not be reported as a change.
    EXPECT_FALSE(canvas.AddStroke(empty));
    EXPECT_EQ(changes, 1);

    // A rebuilt canvas of the display gets the same document; one without a document makes its own.
    InkCanvasWindow& rebuilt = MakeCanvas(CanvasTestDisplay("MAIN", 1920, 1080), document);
    EXPECT_EQ(rebuilt.GetDocument(), document);
    InkCanvasWindow& fresh = MakeCanvas(CanvasTestDisplay("SIDE", 800, 600), nullptr);
    EXPECT_NE(fresh.GetDocument(), nullptr);
    EXPECT_NE(fresh.GetDocument(), document);

    // An empty function takes the handler off. Strokes must still be accepted afterwards, and the
    // count stays as it was.
    canvas.SetDocumentChangedHandler({});
    EXPECT_TRUE(canvas.AddStroke(CanvasTestPenStroke()));
    EXPECT_EQ(changes, 1);
}

TEST_F(InkCanvasWindowTest, KeysGoToTheSurfaceThenTheControllersHandlers)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    std::vector<std::string> seen;
    canvas.SetEscapeHandler([&] { seen.push_back("escape"); });
    // The handler notes the key but does not mark it handled, which is why the delete rows expect
    // it to be seen and still come back unhandled.
    canvas.SetKeyHandler([&](Tovalin::KeyboardEventArgs& args) {
        seen.push_back("key " + std::to_string(static_cast<int>(args.GetKey())));
    });

    struct Case {
        const char* name;
        Key key;
        Tovalin::KeyModifiers modifiers;
        bool repeat;
        bool handled;
        std::vector<std::string> seen;
    };
    const std::string deleteKey = "key " + std::to_string(static_cast<int>(Key::Delete));
    // Escape is handled even when it repeats, but a held key reaches the escape handler only for
    // its first press. Keys that find no selection to work on go on to the key handler.
    const Case cases[] = {
        { "escape with nothing to cancel", Key::Escape, KeyModifier::None, false, true, { "escape" } },
        { "auto-repeated escape", Key::Escape, KeyModifier::None, true, true, {} },
        { "delete without a selection", Key::Delete, KeyModifier::None, false, false, { deleteKey } },
        { "control+delete", Key::Delete, KeyModifier::Control, false, false, { deleteKey } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        EXPECT_EQ(PressKey(canvas, c.key, c.modifiers, c.repeat), c.handled);
        EXPECT_EQ(seen, c.seen);
    }

    // While the canvas lets input through, keys are not its business.
    canvas.ApplyMode(false, InkBoardMode::None);
    // Emptied again, so that what the last row recorded is not taken for a call made in
    // passthrough.
    seen.clear();
    EXPECT_FALSE(PressKey(canvas, Key::Escape));
    EXPECT_TRUE(seen.empty());
}

TEST_F(InkCanvasWindowTest, EscapeAndDeleteServeASelectionBeforeTheHandlers)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    std::vector<std::string> seen;
    canvas.SetEscapeHandler([&] { seen.push_back("escape"); });
    canvas.SetKeyHandler([&](Tovalin::KeyboardEventArgs&) { seen.push_back("key"); });
    ASSERT_TRUE(canvas.AddStroke(CanvasTestPenStroke()));
    canvas.SetTool(InkTool::Select);
    // A click on the pen stroke: a press and a release at its middle point, raised on the surface.
    // It returns whether exactly one stroke is selected, so a click that missed stops the test
    // before the keys are tried.
    const auto selectTheStroke = [&] {
        for (const Tovalin::RoutedEventBase* event :
            { static_cast<const Tovalin::RoutedEventBase*>(Tovalin::Visual::PointerPressedEvent()),
                static_cast<const Tovalin::RoutedEventBase*>(Tovalin::Visual::PointerReleasedEvent()) }) {
            // Each event gets new arguments, since a handled mark left by the press would
            // otherwise go along with the release.
            Tovalin::PointerEventArgs args({ 40, 30 }, Tovalin::PointerButton::Left, KeyModifier::None, 1);
            canvas.GetSurface().RaiseEvent(event, args);
        }
        return canvas.GetSurface().GetSelection().size() == 1;
    };

    ASSERT_TRUE(selectTheStroke());
    // Escape first gives up the selection and counts as handled, so the escape handler is not
    // called for it.
    EXPECT_TRUE(PressKey(canvas, Key::Escape));
    EXPECT_TRUE(canvas.GetSurface().GetSelection().empty());
    ASSERT_TRUE(selectTheStroke());
    // Backspace deletes a selection just as Delete does. The stroke stops being visible under its
    // index, which is what the next line asks.
    EXPECT_TRUE(PressKey(canvas, Key::Backspace));
    EXPECT_FALSE(canvas.GetDocument()->IsVisible(0));
    EXPECT_TRUE(seen.empty());
}

TEST_F(InkCanvasWindowTest, DisplayScaleAndDeactivationReachTheSurface)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    FakeWindowBackend& backend = WindowTestApplication::BackendOf(canvas);
    // The two scales differ, so a mix-up of the axes would show in the next check.
    backend.SendDpiChanged({ 1.5, 1.25 });
    EXPECT_EQ(canvas.GetSurface().GetRenderScale(), (Tovalin::Point { 1.5, 1.25 }));

    // Control held with the pen selects; a release the canvas never saw must not leave it so.
    backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
    PressKey(canvas, Key::LeftCtrl, KeyModifier::Control);
    ASSERT_TRUE(canvas.GetSurface().IsSelectionModeActive());
    // No key-up is sent: the window's loss of activation alone has to end the selection mode.
    backend.SendInputState({ 0, Tovalin::WindowInputState::FocusInWindow });
    EXPECT_FALSE(canvas.GetSurface().IsSelectionModeActive());
}

TEST_F(InkCanvasWindowTest, APressActivatesTheCanvasOnlyWhileItTakesInput)
{
    InkCanvasWindow& canvas = MakeDrawingCanvas();
    int asked = 0;
    // Counts how often the canvas asks to be activated and agrees each time. ActivateForInput
    // passes that answer on.
    canvas.SetActivationHandler([&] {
        ++asked;
        return true;
    });
    Tovalin::PointerEventArgs press({ 50, 50 }, Tovalin::PointerButton::Middle);
    canvas.GetSurface().RaiseEvent(Tovalin::Visual::PointerPressedEvent(), press);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(canvas.ActivateForInput());
    EXPECT_EQ(asked, 2);

    canvas.ApplyMode(false, InkBoardMode::None);
    // In passthrough the answer is no without asking, so the count stays at 2.
    EXPECT_FALSE(canvas.ActivateForInput());
    EXPECT_EQ(asked, 2);
}

// Text notes: a drawing canvas whose document and handler calls the tests read.
class InkCanvasTextNoteTest : public InkCanvasWindowTest {
public:
    // The base fixture is ready by the time the members are initialized, so MakeDrawingCanvas can
    // be called here. The handlers are set afterwards, so both counts start from an open canvas
    // with no note.
    InkCanvasTextNoteTest()
        : canvas(MakeDrawingCanvas())
        , document(canvas.GetDocument())
    {
        canvas.SetDocumentChangedHandler([this] { ++documentChanges; });
        canvas.SetTextEditingChangedHandler([this] { ++editingChanges; });
    }

    // For use while a note is open; the pointer is not checked.
    Tovalin::TextBox& Editor() const { return *canvas.GetTextNoteEditor(); }
    Tovalin::Thickness EditorMargin() const { return Editor().GetMargin(); }

    // Presses on the surface, not on the editor, even at a point the editor covers. Returns
    // whether the canvas took the press for itself.
    bool Press(Tovalin::Point point, Tovalin::PointerButton button)
    {
        Tovalin::PointerEventArgs args(point, button, KeyModifier::None, 1);
        canvas.GetSurface().RaiseEvent(Tovalin::Visual::PointerPressedEvent(), args);
        return args.IsHandled();
    }

    // Puts the stroke straight into the document, past the canvas, so the change handler is not
    // called and documentChanges still counts only what the canvas did. Returns the index of the
    // new stroke, 0 for the first.
    std::uint64_t AddTextStroke(Tovalin::Point origin, std::string text, double wrapWidth)
    {
        InkStroke stroke;
        stroke.kind = InkTool::Text;
        stroke.points = { origin };
        stroke.text = std::move(text);
        stroke.maxTextWidth = wrapWidth;
        stroke.color = Color::FromArgb(255, 0x0A, 0x84, 0xFF);
        stroke.fontSize = 18;
        EXPECT_TRUE(document->AddStroke(std::move(stroke), Scrivlet::InkFadeMode::Off, clock.NowNanoseconds()));
        return document->ActiveCount() - 1;
    }

    // Must stay declared before the document: members are initialized in this order, and the
    // document is read from the canvas.
    InkCanvasWindow& canvas;
    std::shared_ptr<InkDocument> document;
    int documentChanges = 0;
    int editingChanges = 0;
};

TEST_F(InkCanvasTextNoteTest, ANewNoteStaysInsideTheDisplay)
{
    struct Case {
        const char* name;
        Tovalin::Point press;
        double fontSize;
        double minWidth;
        // Expected corner; a negative value means "the far limit" (size - minimum - 7).
        double left;
        double top;
    };
    // A margin of 7 is kept at each edge. A press at x 1915 puts the box at 1920 - 24 - 7 = 1889,
    // and a press at (2, 3) is moved to (7, 7). The larger font also has a larger least width, 36
    // instead of 24.
    const Case cases[] = {
        { "in the open", { 100, 200 }, 28, 24, 100, 200 },
        { "near the lower-right corner", { 1915, 1075 }, 28, 24, -1, -1 },
        { "near the top-left corner", { 2, 3 }, 48, 36, 7, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The styles are set before the note opens, because its least size and its place depend on
        // the font.
        Scrivlet::InkToolStyles styles;
        styles.textFontSize = c.fontSize;
        canvas.SetToolStyles(styles);
        canvas.BeginTextNote(c.press, std::nullopt);
        ASSERT_TRUE(canvas.IsEditingText());
        const double minHeight = Editor().GetMinHeight();
        EXPECT_GE(minHeight, 36);
        EXPECT_EQ(Editor().GetMinWidth(), c.minWidth);
        EXPECT_EQ(Editor().GetFontSize(), c.fontSize);
        EXPECT_EQ(EditorMargin().left, c.left < 0 ? 1920 - c.minWidth - 7 : c.left);
        EXPECT_EQ(EditorMargin().top, c.top < 0 ? 1080 - minHeight - 7 : c.top);
        // The box may grow to the right margin: 1920 - 100 - 7 = 1813 for the press at 100. At the
        // lower-right corner 1920 - 1889 - 7 = 24 is left, which is just the least width.
        EXPECT_EQ(Editor().GetMaxWidth(), std::max(1920 - EditorMargin().left - 7, c.minWidth));
        // The surface frames the box and hides no stroke for a new note.
        EXPECT_EQ(canvas.GetSurface().GetTextEditFrame(),
            (Tovalin::Rect { EditorMargin().left, EditorMargin().top, Editor().GetWidth(), Editor().GetHeight() }));
        // A new note replaces no stroke, so the surface has none to leave out while it is edited.
        EXPECT_EQ(canvas.GetSurface().GetEditedStroke(), std::nullopt);
        canvas.CancelTextNote();
    }
}

TEST_F(InkCanvasTextNoteTest, TypedTextIsCommittedAsATextStrokeAtTheTextOrigin)
{
    canvas.BeginTextNote({ 100, 200 }, std::nullopt);
    EXPECT_EQ(editingChanges, 1);
    // The size of the empty box, against which a longer line must make it wider and a second line
    // must make it taller.
    const double emptyHeight = Editor().GetHeight();
    const double emptyWidth = Editor().GetWidth();
    Editor().SetText("Hello");
    EXPECT_GT(Editor().GetWidth(), emptyWidth);
    Editor().SetText("Hello\nWorld");
    EXPECT_GT(Editor().GetHeight(), emptyHeight);
    // The frame is drawn by the surface and the text by the editor, so the two sizes have to
    // change together.
    EXPECT_EQ(canvas.GetSurface().GetTextEditFrame()->height, Editor().GetHeight());

    canvas.CommitTextNote();
    EXPECT_FALSE(canvas.IsEditingText());
    EXPECT_EQ(editingChanges, 2);
    EXPECT_EQ(documentChanges, 1);
    EXPECT_EQ(canvas.GetSurface().GetTextEditFrame(), std::nullopt);
    ASSERT_EQ(document->ActiveCount(), 1u);
    const InkStroke& stroke = document->Strokes().front();
    EXPECT_EQ(stroke.kind, InkTool::Text);
    EXPECT_EQ(stroke.text, "Hello\nWorld");
    // The box opened at (100, 200) and its text starts 8 to the right and 5 down, at (108, 205).
    // Storing the box's corner instead would make the text jump when the note ends.
    EXPECT_EQ(stroke.points, (std::vector<Tovalin::Point> { { 108, 205 } }));
    EXPECT_EQ(stroke.color, Color::FromArgb(255, 0xFF, 0x48, 0x48));
    EXPECT_EQ(stroke.fontSize, 28);
    EXPECT_FALSE(stroke.fontFamily.empty());
    // The box may be 1920 - 100 - 7 = 1813 wide and keeps 8 free on either side of its text, so
    // the stroke wraps at 1797.
    EXPECT_EQ(stroke.maxTextWidth, 1920 - 100 - 7 - 16);
    // The stroke takes a finished layout with it, so drawing it need not lay the text out first.
    EXPECT_NE(stroke.textLayout, nullptr);
    EXPECT_TRUE(document->IsVisible(0));
}

TEST_F(InkCanvasTextNoteTest, ANoteHoldsAMillionCharactersAndAPasteBeyondThemIsCutAndTold)
{
    auto clipboard = std::make_shared<Tovalin::Testing::ImmediateTextClipboard>();
    // The application's clipboard and the windows' are the same object here, so the text is found
    // whichever one the editor asks.
    app.platformBackend->clipboard = clipboard;
    app.platformBackend->windowClipboard = clipboard;
    int told = 0;
    canvas.SetNotePasteTruncatedHandler([&told] { ++told; });
    struct Case {
        const char* what;
        std::size_t pasted;
        std::size_t kept;
        int told;
    };
    // "hello" and then as many x as pasted, up to 1,048,576 characters in all.
    const Case cases[] = {
        { "fills the note", 1048571, 1048571, 0 },
        { "one too many", 1048572, 1048571, 1 },
        { "far too many", 3000000, 1048571, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told = 0;
        canvas.BeginTextNote({ 100, 200 }, std::nullopt);
        Editor().SetText("hello");
        // The caret goes behind "hello" with nothing selected, so the paste is added to the text
        // and replaces none of it.
        Editor().SetCaretAndSelection({ 5, 5, 5 });
        clipboard->text.assign(c.pasted, 'x');
        Editor().Paste();
        // A long paste goes in only after its layout is done, so the posted work is run until the
        // text grows beyond the 5 characters typed.
        EXPECT_TRUE(RunPostedUntil([&] { return Editor().Text().size() > 5; }));
        // Compared with == inside EXPECT_TRUE, so that a failure prints the size and not a million
        // characters.
        EXPECT_TRUE(Editor().Text() == "hello" + std::string(c.kept, 'x')) << Editor().Text().size() << " bytes";
        EXPECT_EQ(told, c.told);
        // Cancelled and not committed, so the rows leave no strokes of a megabyte behind.
        canvas.CancelTextNote();
    }
}

TEST_F(InkCanvasTextNoteTest, AnEmptyNewNoteAddsNothingButReportsTheEditingChange)
{
    canvas.BeginTextNote({ 100, 200 }, std::nullopt);
    canvas.CommitTextNote();
    EXPECT_EQ(document->ActiveCount(), 0u);
    EXPECT_EQ(documentChanges, 0);
    // Opening and ending count once each, also when the note leaves no stroke.
    EXPECT_EQ(editingChanges, 2);
}

TEST_F(InkCanvasTextNoteTest, WhatClosesANoteAndWhetherItKeepsTheText)
{
    struct Case {
        const char* name;
        // Gets the fixture as an argument, so the lambdas in the table need no captures.
        std::function<void(InkCanvasTextNoteTest&)> act;
        bool open;
        std::uint64_t strokes;
    };
    const Case cases[] = {
        { "commit", [](InkCanvasTextNoteTest& f) { f.canvas.CommitTextNote(); }, false, 1 },
        { "controller commits", [](InkCanvasTextNoteTest& f) { f.canvas.CommitEditing(); }, false, 1 },
        { "switching to the pen", [](InkCanvasTextNoteTest& f) { f.canvas.SetTool(InkTool::Pen); }, false, 1 },
        { "switching to text", [](InkCanvasTextNoteTest& f) { f.canvas.SetTool(InkTool::Text); }, true, 0 },
        { "hiding the marks", [](InkCanvasTextNoteTest& f) { f.canvas.SetAnnotationsVisible(false); }, false, 1 },
        { "passthrough", [](InkCanvasTextNoteTest& f) { f.canvas.ApplyMode(false, InkBoardMode::None); }, false, 1 },
        { "a board keeps input", [](InkCanvasTextNoteTest& f) { f.canvas.ApplyMode(false, InkBoardMode::Whiteboard); },
            true, 0 },
        { "another note", [](InkCanvasTextNoteTest& f) { f.canvas.BeginTextNote({ 600, 600 }, std::nullopt); }, true,
            1 },
        { "escape", [](InkCanvasTextNoteTest& f) {
              // Raised on the editor and not on the surface, as the editor is where keys go while
              // a note is being typed.
              Tovalin::KeyboardEventArgs args(Key::Escape, Tovalin::PhysicalKey::None, KeyModifier::None);
              f.Editor().RaiseEvent(Tovalin::Control::KeyDownEvent(), args);
              EXPECT_TRUE(args.IsHandled());
          },
            false, 0 },
        { "controller discards", [](InkCanvasTextNoteTest& f) { f.canvas.DiscardEditing(); }, false, 0 },
        { "cancel", [](InkCanvasTextNoteTest& f) { f.canvas.CancelTextNote(); }, false, 0 },
        { "right press outside", [](InkCanvasTextNoteTest& f) {
              EXPECT_TRUE(f.Press({ 900, 900 }, Tovalin::PointerButton::Right));
          },
            false, 1 },
        { "middle press outside", [](InkCanvasTextNoteTest& f) {
              EXPECT_FALSE(f.Press({ 900, 900 }, Tovalin::PointerButton::Middle));
          },
            true, 0 },
        { "left press on the box's far edge", [](InkCanvasTextNoteTest& f) {
              // The far edge still belongs to the box: a press at exactly left + width, one below
              // the top, is not an outside press and leaves the note open.
              const Tovalin::Thickness margin = f.EditorMargin();
              const Tovalin::Point farEdge { margin.left + f.Editor().GetWidth(), margin.top + 1 };
              EXPECT_FALSE(f.Press(farEdge, Tovalin::PointerButton::Left));
          },
            true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows change the tool, the mode and the document, so all three are set back first.
        // With the document empty, the note a row commits gets index 0.
        document->Clear();
        canvas.SetTool(InkTool::Text);
        canvas.ApplyMode(true, InkBoardMode::None);
        canvas.BeginTextNote({ 100, 200 }, std::nullopt);
        Editor().SetText("Note");
        LayOut(canvas);
        c.act(*this);
        EXPECT_EQ(canvas.IsEditingText(), c.open);
        // Only index 0 is asked for, so the result is 1 when the first note became a visible
        // stroke and 0 when it did not. A second note that is still open adds nothing.
        EXPECT_EQ(document->VisibleStrokes(std::vector<std::uint64_t> { 0 }).size(), c.strokes);
        // Closes the notes that a row left open; without it the next row would begin by committing
        // one.
        canvas.CancelTextNote();
    }
}

TEST_F(InkCanvasTextNoteTest, RestylingAnOpenNoteReachesTheCommittedStroke)
{
    canvas.BeginTextNote({ 100, 200 }, std::nullopt);
    Editor().SetText("Styled");
    // Taken before the restyling: 1813, as the box opened at 100. A larger font must not work it
    // out anew.
    const double maxWidth = Editor().GetMaxWidth();
    Scrivlet::InkToolStyles styles;
    styles.textColor = Color::FromArgb(255, 0x4C, 0xD9, 0x64);
    styles.textFontSize = 48;
    styles.textBold = true;
    styles.textItalic = true;
    canvas.SetToolStyles(styles);
    EXPECT_EQ(Editor().GetFontSize(), 48);
    // 700 is the weight of bold.
    EXPECT_EQ(Editor().GetFontWeight().Value, 700);
    EXPECT_EQ(Editor().GetFontStyle(), Tovalin::FontStyle::Italic);
    // The limits stay those of the opening.
    EXPECT_EQ(Editor().GetMaxWidth(), maxWidth);

    // Nothing is typed after the restyling, so the stroke can have the new look only from the open
    // note.
    canvas.CommitTextNote();
    ASSERT_EQ(document->ActiveCount(), 1u);
    const InkStroke& stroke = document->Strokes().front();
    EXPECT_EQ(stroke.color, styles.textColor);
    EXPECT_EQ(stroke.fontSize, 48);
    EXPECT_TRUE(stroke.bold);
    EXPECT_TRUE(stroke.italic);
}

TEST_F(InkCanvasTextNoteTest, EditingAStrokeKeepsItsTextWhereItWas)
{
    // The stroke's own size, colour and wrap width all differ from the tool's defaults, so a value
    // taken from the tool would show below.
    const std::uint64_t index = AddTextStroke({ 300, 400 }, "Note", 200);
    canvas.BeginTextNote({ 310, 410 }, index);
    ASSERT_TRUE(canvas.IsEditingText());
    EXPECT_EQ(Editor().Text(), "Note");
    EXPECT_EQ(Editor().GetFontSize(), 18);
    // The box is placed by the stroke and not by the press at (310, 410): 300 - 8 = 292 and 400 -
    // 5 = 395, so the text stays where it was drawn. Its width limit is the stroke's 200 plus the
    // 16 of padding.
    EXPECT_EQ(EditorMargin().left, 292);
    EXPECT_EQ(EditorMargin().top, 395);
    EXPECT_EQ(Editor().GetMaxWidth(), 216);
    // The text opens with nothing selected, so the first key typed does not replace it.
    EXPECT_EQ(Editor().SelectionStart(), Editor().SelectionEnd());
    // The surface is told which stroke is being edited, so that it is not drawn under the box.
    EXPECT_EQ(canvas.GetSurface().GetEditedStroke(), std::optional<std::size_t>(index));

    Editor().SetText("Changed");
    canvas.CommitTextNote();
    EXPECT_EQ(documentChanges, 1);
    ASSERT_NE(document->TextStrokeAt(index), nullptr);
    const InkStroke& stroke = *document->TextStrokeAt(index);
    EXPECT_EQ(stroke.text, "Changed");
    // Opening took 8 and 5 off the origin and committing adds them again. The point must come back
    // exactly, or a note would wander a little with each edit.
    EXPECT_EQ(stroke.points, (std::vector<Tovalin::Point> { { 300, 400 } }));
    EXPECT_EQ(stroke.maxTextWidth, 200);
    EXPECT_EQ(stroke.color, Color::FromArgb(255, 0x0A, 0x84, 0xFF));

    // Escape while editing leaves the stroke as it was.
    canvas.BeginTextNote({ 310, 410 }, index);
    // This text must reach neither the document nor the next note.
    Editor().SetText("Discarded");
    canvas.DiscardEditing();
    EXPECT_EQ(document->TextStrokeAt(index)->text, "Changed");
    EXPECT_EQ(canvas.GetSurface().GetEditedStroke(), std::nullopt);
}

TEST_F(InkCanvasTextNoteTest, AnIndexThatNamesNoTextStrokeOpensNothing)
{
    ASSERT_TRUE(canvas.AddStroke(CanvasTestPenStroke()));
    canvas.BeginTextNote({ 100, 200 }, std::nullopt);
    Editor().SetText("Kept");
    // Index 0 is the pen stroke, which has no text to edit. The open note is still ended and
    // stored, at index 1 behind it.
    canvas.BeginTextNote({ 10, 10 }, 0);
    EXPECT_FALSE(canvas.IsEditingText());
    // The open note was committed first.
    EXPECT_NE(document->TextStrokeAt(1), nullptr);
    // An index past the last stroke is turned down in the same way.
    canvas.BeginTextNote({ 10, 10 }, 99);
    EXPECT_FALSE(canvas.IsEditingText());
}

TEST_F(InkCanvasTextNoteTest, CompositionTextGrowsTheBoxBeforeItIsCommitted)
{
    canvas.BeginTextNote({ 100, 200 }, std::nullopt);
    Editor().SetText("ab");
    // The width with only the typed text. The composition is not part of the text yet, but the box
    // must already have room for it.
    const double typedWidth = Editor().GetWidth();
    Tovalin::TextCompositionEventArgs composing({}, 1, "composition", 0, 0);
    Editor().RaiseEvent(Tovalin::Control::TextCompositionEvent(), composing);
    EXPECT_GT(Editor().GetWidth(), typedWidth);
    // Committed text replaces the composition.
    Editor().SetText("abc");
    // The limit leaves room for the one letter added and not for the eleven of the composition, so
    // a box that kept the composition's width would fail.
    EXPECT_LT(Editor().GetWidth(), typedWidth + 20);
}

// Notes in the program's own text box template, typed a character at a time
// as the input method commits them, so the caret follows the text.
class InkCanvasThemedTextNoteTest : public InkCanvasWindowTest {
public:
    InkCanvasThemedTextNoteTest()
    {
        // The theme is set before the canvas is made, so the canvas and its editor are styled by
        // it from the start.
        app.application->SetTheme(std::make_unique<Tovalin::Themes::Fluent::FluentTheme>());
        canvas = &MakeDrawingCanvas();
    }

    Tovalin::TextBox& Editor() const { return *canvas->GetTextNoteEditor(); }

    // Commits one byte at a time, so the text must be ASCII; a longer UTF-8 character would be
    // taken apart.
    void Type(std::string_view text)
    {
        for (char c : text)
            Editor().CommitText(std::string(1, c));
        // As a frame would: the editor takes its theme's template, then its size.
        canvas->GetPresentationServices()->ApplyPendingStyles();
        LayOut(*canvas);
    }

    // As a frame lays out the box at the size the note gave it.
    void LayOutEditor() const
    {
        // Lays out the editor alone at the margin and size the note gave it, without a pass over
        // the whole canvas.
        const Tovalin::Thickness margin = Editor().GetMargin();
        const Tovalin::Size size { Editor().GetWidth(), Editor().GetHeight() };
        Editor().Measure(size);
        Editor().Arrange({ margin.left, margin.top, size.width, size.height });
    }

    // What the editor shows: its presenter's layout at the width the box gives it.
    const Tovalin::TextLayout& Shown() const
    {
        // The presenter comes from the theme's template, so pending styles must have been applied
        // before this is called.
        const std::shared_ptr<Tovalin::TextPresenter>& presenter = Editor().GetTextPresenter();
        if (presenter == nullptr)
            throw std::logic_error("The editor has no text presenter.");
        return presenter->GetTextLayout();
    }

    // A view offset of (0, 0) means that the presenter did not scroll to follow the caret.
    // Together with the two size checks inside the padding, this shows that no part of the text is
    // cut off.
    void ExpectAllOfItVisible() const
    {
        Tovalin::TextPresenter& presenter = *Editor().GetTextPresenter();
        Shown();
        EXPECT_EQ(presenter.TextViewOffset(), (Tovalin::Point { 0, 0 }));
        const Tovalin::Size shown = presenter.GetTextLayout().GetSize();
        const Tovalin::Thickness padding = Editor().GetPadding();
        EXPECT_LE(shown.width, Editor().GetWidth() - padding.left - padding.right);
        EXPECT_LE(shown.height, Editor().GetHeight() - padding.top - padding.bottom);
    }

    // A pointer, unlike the reference in the fixture above, because the canvas may be made only
    // once the constructor's body has set the theme.
    InkCanvasWindow* canvas = nullptr;
};

TEST_F(InkCanvasThemedTextNoteTest, AWordThatFitsShowsWholeOnOneLine)
{
    struct Case {
        const char* word;
        double fontSize;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        { "scrivlet", 28, false, false },
        { "scrivlet", 18, false, false },
        { "Wellington", 48, true, false },
        { "fjord", 28, false, true },
        { "mmmm", 18, true, true },
        { "i", 28, false, false },
    };
    for (const Case& c : cases) {
        // The same word comes at two sizes, so the trace names both.
        SCOPED_TRACE(testing::Message() << c.word << " at " << c.fontSize);
        Scrivlet::InkToolStyles styles;
        styles.textFontSize = c.fontSize;
        styles.textBold = c.bold;
        styles.textItalic = c.italic;
        canvas->SetToolStyles(styles);
        canvas->BeginTextNote({ 100, 200 }, std::nullopt);
        Type(c.word);
        ASSERT_EQ(Editor().Text(), c.word);
        // A box measured even slightly too narrow would break the word or scroll it, since the
        // caret stands at its end.
        EXPECT_EQ(Shown().GetLines().size(), 1u);
        ExpectAllOfItVisible();

        canvas->CommitTextNote();
        // The strokes of earlier rows stay in the document, so the one just committed is the last.
        const InkStroke& stroke = canvas->GetDocument()->Strokes().back();
        ASSERT_NE(stroke.textLayout, nullptr);
        EXPECT_EQ(stroke.textLayout->GetLines().size(), 1u);
    }
}

TEST_F(InkCanvasThemedTextNoteTest, ALongNoteWrapsAtTheWidthLeftToTheEdge)
{
    // 213 wide near the right edge: the text wraps at 197 and the box grows downwards.
    canvas->BeginTextNote({ 1700, 200 }, std::nullopt);
    const double maxWidth = Editor().GetMaxWidth();
    ASSERT_EQ(maxWidth, 213);
    const std::string text = "scrivlet notes wrap where the display ends";
    Type(text);
    // The quotient is turned into a whole number by cutting it off, so 0.5 is added to round it:
    // 2.99 lines become 3.49 and count as 3.
    const std::size_t expectedLines
        = Scrivlet::MeasureNoteText(Editor(), text, maxWidth - 16, true).height
        / Scrivlet::MeasureNoteLineHeight(Editor()) + 0.5;
    // Makes sure that the text really wraps; with a single line the checks below would prove
    // nothing.
    ASSERT_GT(expectedLines, 1u);
    EXPECT_EQ(Shown().GetLines().size(), expectedLines);
    ExpectAllOfItVisible();

    canvas->CommitTextNote();
    const InkStroke& stroke = canvas->GetDocument()->Strokes().back();
    // The stroke keeps the limit of 197 and not the width its longest line happened to take, so a
    // later edit wraps as this one did.
    EXPECT_EQ(stroke.maxTextWidth, maxWidth - 16);
    ASSERT_NE(stroke.textLayout, nullptr);
    EXPECT_EQ(stroke.textLayout->GetLines().size(), expectedLines);
}

// A key in a long note costs its own paragraph: the box is measured from
// the lines its text box shows, also when the key makes the box wider, and
// measures as the whole text laid out at the widest the note may grow; also
// when every paragraph of the note wraps.
class InkCanvasLongTextNoteTest : public InkCanvasThemedTextNoteTest,
                                  public ::testing::WithParamInterface<bool> { };

TEST_P(InkCanvasLongTextNoteTest, AnEditOfALongNoteLaysOutOnlyWhatItChanged)
{
    canvas->BeginTextNote({ 100, 200 }, std::nullopt);
    std::string text;
    // 400 short lines, or 120 that each wrap. Each line ends with a break, so the key typed at the
    // end falls into an empty last paragraph.
    for (int line = 0; line < (GetParam() ? 120 : 400); ++line) {
        text += "line " + std::to_string(line) + " of the note";
        // Wider than the display: it wraps at the widest the note may grow.
        for (int words = 0; GetParam() && words < 24; ++words)
            text += words % 4 == 0 ? ", and then more words" : " and words";
        text += "\n";
    }
    // The whole text is laid out once before any counting starts, so the counts below belong to
    // the edits alone.
    Editor().SetText(text);
    canvas->GetPresentationServices()->ApplyPendingStyles();
    LayOut(*canvas);
    Shown();
    // With the box at 100 this is 1813 - 16 = 1797, the widest a line may become.
    const double measuringWidth = Editor().GetMaxWidth() - 16;
    const std::string wrapping = "a paragraph long enough to wrap at the widest the note may grow, "
                                 "with more words than one line of the display can hold, and more again";
    struct Step {
        const char* name;
        std::int32_t start;
        std::int32_t end;
        std::string inserted;
        std::string composition;
    };
    // True only until the first step, which is the one that uses it. The other steps work near the
    // start, where the added text does not matter.
    const auto size = static_cast<std::int32_t>(text.size());
    // The steps build on one another: each one edits the text that the steps before it left.
    const Step steps[] = {
        { "a key at the end", size, size, "x", "" },
        { "a key at the start", 0, 0, "y", "" },
        { "a word that makes the first line the widest", 1, 1, " and a few words more", "" },
        { "a paragraph that wraps", 30, 30, wrapping + "\n", "" },
        { "a line break", 12, 12, "\n", "" },
        { "a composition at the caret", 20, 20, "", "composing" },
        { "the widest line shortened", 1, 10, "", "" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Made anew for each step, so the limit holds for every single edit and not for their sum.
        Tovalin::Testing::CountingShaper shaper;
        if (step.composition.empty()) {
            Editor().ReplaceRange(step.start, step.end, step.inserted, false);
        } else {
            // A composition appears at the caret, so the caret is moved first; ReplaceRange is
            // given its place directly.
            Editor().MoveCaretTo(step.start, false);
            Tovalin::TextCompositionEventArgs composing({}, 1, step.composition, 0, 0);
            Editor().RaiseEvent(Tovalin::Control::TextCompositionEvent(), composing);
        }
        canvas->GetPresentationServices()->ApplyPendingStyles();
        LayOut(*canvas);
        // As the frame that draws the key would.
        Shown();
        // The note's box and its text box each shape the edited paragraph
        // (once for its widths, once per line) and a wider box its paragraphs that wrapped.
        EXPECT_LT(shaper.calls, 40);

        // The editor's text does not contain the composition. It is put in at the caret here to
        // get the string that the box really shows.
        std::string shown = Editor().Text();
        shown.insert(static_cast<std::size_t>(Editor().CaretIndex()), step.composition);
        // Comes after the count was checked, because this lays out the whole text anew and would
        // be counted as well.
        const Tovalin::Size whole = Scrivlet::MeasureNoteText(Editor(), shown, measuringWidth, true);
        // The text's width plus 16 of padding, rounded up and held to the limit: 300.2 gives 316.2
        // and so 317. Rounding down would take room from the last letter.
        EXPECT_EQ(Editor().GetWidth(), std::min(std::ceil(whole.width + 16), Editor().GetMaxWidth()));
        // The same in height, where the padding is 11 in all, 5 of it above the text.
        EXPECT_EQ(Editor().GetHeight(), std::min(std::ceil(whole.height + 11), Editor().GetMaxHeight()));
    }
}

// Names the two runs in the test's output; without this they would show as 0 and 1.
INSTANTIATE_TEST_SUITE_P(Notes, InkCanvasLongTextNoteTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wrapping" : "Unwrapped"; });

// A paste is laid out once: the note measures it at the widest it may grow
// and its text box, at the narrower width that holds it, takes those lines
// over; ending the note takes the box's lines in turn, or the measuring
// lines when it ends before the box's layout pass, as a hot key may.
TEST_F(InkCanvasThemedTextNoteTest, APasteIsLaidOutOnceAndEndingTheNoteLaysItOutNoMore)
{
    std::string pasted;
    int lines = 0;
    // The count of lines goes with the text, as the limit on shaping calls is set by it.
    for (; pasted.size() < 32 * 1024; ++lines)
        pasted += "line " + std::to_string(lines) + " of a pasted text, as long as a line of a letter\n";
    // Both passes end with the same stroke; they differ in whose lines are there to be taken over
    // when the note ends.
    for (const bool boxLaidOut : { true, false }) {
        SCOPED_TRACE(boxLaidOut ? "ended after the box's layout pass" : "ended before the box's layout pass");
        canvas->BeginTextNote({ 100, 200 }, std::nullopt);
        canvas->GetPresentationServices()->ApplyPendingStyles();
        LayOut(*canvas);
        {
            Tovalin::Testing::CountingShaper shaper;
            // Inserted directly and not through the clipboard, so the text is in when the call
            // returns and there is nothing to wait for.
            Editor().InsertText(pasted, false);
            canvas->GetPresentationServices()->ApplyPendingStyles();
            if (boxLaidOut) {
                LayOutEditor();
                Shown();
            }
            // A line each, and a few for the box's sample line and the caret.
            EXPECT_LE(shaper.calls, lines + 8);
        }
        const Tovalin::Size whole = Scrivlet::MeasureNoteText(Editor(), pasted, Editor().GetMaxWidth() - 16, true);
        // No line comes near the limit, so the width is the text's own, rounded up with its
        // padding.
        EXPECT_EQ(Editor().GetWidth(), std::ceil(whole.width + 16));
        // Measured again at the width the box really got, which rounding may have made a little
        // wider than the text. The box and the stroke are both held to this size.
        const Tovalin::Size fresh = Scrivlet::MeasureNoteText(Editor(), pasted, Editor().GetWidth() - 16, true);
        if (boxLaidOut) {
            const Tovalin::Size shown = Shown().GetSize();
            EXPECT_EQ(shown.width, fresh.width);
            EXPECT_EQ(shown.height, fresh.height);
        }

        // A second counter for the ending alone. With hundreds of lines in the note, at most 8
        // calls mean that the lines were taken over and not shaped again.
        Tovalin::Testing::CountingShaper shaper;
        canvas->CommitTextNote();
        EXPECT_LE(shaper.calls, 8);
        const InkStroke& stroke = canvas->GetDocument()->Strokes().back();
        ASSERT_NE(stroke.textLayout, nullptr);
        EXPECT_EQ(stroke.textLayout->GetText(), pasted);
        EXPECT_EQ(stroke.textLayout->GetSize().width, fresh.width);
        EXPECT_EQ(stroke.textLayout->GetSize().height, fresh.height);
    }
}

// A long paste is laid out off the window's thread, so that a hot key
// meanwhile answers at once: the box takes the paste in when its layout is
// done, and the note, its box and ending it build on that layout. Whatever
// happens meanwhile, the note keeps its text and all of the paste.
TEST_F(InkCanvasThemedTextNoteTest, ALongPasteIsLaidOutOffTheWindowsThreadAndNothingIsLost)
{
    auto clipboard = std::make_shared<Tovalin::Testing::ImmediateTextClipboard>();
    app.platformBackend->clipboard = clipboard;
    app.platformBackend->windowClipboard = clipboard;
    std::string pasted;
    // Eight times the paste of the test above, which makes thousands of lines.
    for (int line = 0; pasted.size() < 256 * 1024; ++line)
        pasted += "line " + std::to_string(line) + " of a pasted text, as long as a line of a letter\n";
    struct Case {
        const char* name;
        // Runs between the paste and its arrival, when the note does not hold the pasted text yet.
        std::function<void()> meanwhile;
        std::string kept;
        bool open;
        // Whether the window's thread lays the paste out itself: a second
        // paste puts the first in at once.
        bool laidOutHere;
        // Near the right edge each line wraps, and the box, narrower than
        // the widest the note may grow, wraps them again.
        Tovalin::Point at { 100, 200 };
    };
    const Case cases[] = {
        { "nothing", [] {}, "hello" + pasted, true, false },
        { "nothing, lines that wrap", [] {}, "hello" + pasted, true, false, { 1300, 200 } },
        { "a key", [this] { Type("!"); }, "hello!" + pasted, true, false },
        { "the note ends", [this] { canvas->CommitTextNote(); }, "hello" + pasted, false, false },
        { "the note ends, lines that wrap", [this] { canvas->CommitTextNote(); }, "hello" + pasted, false, false,
            { 1300, 200 } },
        { "the note is cancelled", [this] { canvas->CancelTextNote(); }, "", false, false },
        // As before the canvases are made anew: the paste goes in at once.
        { "the canvas commits its editing",
            [&] {
                canvas->CommitEditing();
                EXPECT_TRUE(canvas->GetDocument()->Strokes().back().text == "hello" + pasted);
            },
            "hello" + pasted, false, true },
        { "a second paste",
            [&] {
                clipboard->text = " and more";
                Editor().Paste();
            },
            "hello" + pasted + " and more", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strokes of the rows add up, so each row compares with the number it started from.
        const std::size_t strokes = canvas->GetDocument()->Strokes().size();
        canvas->BeginTextNote(c.at, std::nullopt);
        Type("hello");
        // Keeps the box alive after the note has ended, since the checks at the end still measure
        // with its font and read its width.
        const std::shared_ptr<Tovalin::TextBox> box = canvas->GetTextNoteEditor();
        clipboard->text = pasted;
        Tovalin::Testing::CountingShaper shaper;
        Editor().Paste();
        // Not in yet, and the caret where it was.
        EXPECT_TRUE(Editor().Text() == "hello") << Editor().Text().size() << " bytes";
        // The caret has not moved, so a key typed now goes in before the paste: "hello!" and then
        // the pasted lines.
        EXPECT_EQ(Editor().CaretIndex(), 5);
        c.meanwhile();
        // An open note gets the paste in its box and is then committed, so the checks below find a
        // stroke in either case.
        if (c.open) {
            ASSERT_TRUE(RunPostedUntil([&] { return Editor().Text() == c.kept; }));
            canvas->GetPresentationServices()->ApplyPendingStyles();
            LayOutEditor();
            EXPECT_TRUE(Shown().GetText() == c.kept) << Shown().GetText().size() << " bytes";
            canvas->CommitTextNote();
        } else if (!c.kept.empty()) {
            // A note that ended with the paste still on its way becomes a stroke only once the
            // layout arrives, so the wait is for the stroke. Where the canvas committed its
            // editing, the stroke is there already and the wait ends at once.
            ASSERT_TRUE(RunPostedUntil([&] { return canvas->GetDocument()->Strokes().size() > strokes; }));
        } else {
            // A cancelled note has no result to wait for. What has been posted is run, and the
            // check below makes sure that it added no stroke.
            app.RunPosted();
        }
        if (!c.laidOutHere) {
            // Thousands of lines shaped on this thread would go far beyond 40, so the limit shows
            // that the work was done elsewhere.
            EXPECT_LT(shaper.calls, 40);
        }
        shaper.calls = 0;
        if (c.kept.empty()) {
            EXPECT_EQ(canvas->GetDocument()->Strokes().size(), strokes);
            continue;
        }
        ASSERT_EQ(canvas->GetDocument()->Strokes().size(), strokes + 1);
        const InkStroke& stroke = canvas->GetDocument()->Strokes().back();
        EXPECT_TRUE(stroke.text == c.kept) << stroke.text.size() << " bytes";
        ASSERT_NE(stroke.textLayout, nullptr);
        EXPECT_TRUE(stroke.textLayout->GetText() == c.kept);
        // The note had the size its whole text measures, and so has the stroke.
        const Tovalin::Size whole = Scrivlet::MeasureNoteText(*box, c.kept, stroke.maxTextWidth, true);
        const Tovalin::Size fresh = Scrivlet::MeasureNoteText(*box, c.kept, std::ceil(whole.width), true);
        EXPECT_EQ(box->GetWidth(), std::ceil(whole.width + 16));
        EXPECT_EQ(stroke.textLayout->GetSize().width, fresh.width);
        EXPECT_EQ(stroke.textLayout->GetSize().height, fresh.height);
    }
}

// Canvases of an application on the layer's virtual desktop, each made from a display as the display
// service reports it: a 100 % display and a 150 % one to its right.
class InkCanvasOnTheDesktopTest : public ::testing::Test {
protected:
    InkCanvasOnTheDesktopTest()
    {
        // The displays are in place before the application is made, so its backend finds both from
        // the beginning.
        Win32Compat::Testing::ResetState();
        Tovalin::Testing::SetTwoSimulatedDisplays(true);

        Tovalin::ApplicationOptions options;
        options.identity = { "com.example.canvas-desktop", "", "", "" };
        options.platformBackend = std::make_unique<Tovalin::Platform::Win32::Win32PlatformBackend>();
        options.renderDevice = std::make_unique<Tovalin::Rendering::Cairo::CairoRenderDevice>(options.rendererOptions);
        options.platformColorsWaitMs = 0;
        application = std::make_unique<Tovalin::ApplicationBase>(std::move(options));
    }

    ~InkCanvasOnTheDesktopTest() override
    {
        // The order matters: the windows are closed, the work this posts is run, and the canvases
        // are let go before the application. The simulated desktop they all stand on is reset
        // last.
        for (const std::shared_ptr<InkCanvasWindow>& canvas : canvases)
            canvas->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        application->Dispatcher().ProcessQueue();
        canvases.clear();
        application.reset();
        Win32Compat::Testing::ResetState();
    }

    // Runs the windows' messages and the dispatcher's work, as the event loop would, until the condition
    // holds or a generous deadline passes.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        // Real time, since the frames waited for come from the event loop and not from the manual
        // clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            MSG message {};
            // Takes one message and then looks at the condition again. The dispatcher has its turn
            // only when no message waits, so input that is already queued is seen before posted
            // work.
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            } else {
                application->Dispatcher().ProcessQueue();
                // Waits for input for at most 10 ms and then comes round again, because work and
                // frames may fall due without any message.
                MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
            }
        }
        return true;
    }

    Tovalin::Testing::ManualSteadyClock clock;
    std::unique_ptr<Tovalin::ApplicationBase> application;
    std::vector<std::shared_ptr<InkCanvasWindow>> canvases;
};

TEST_F(InkCanvasOnTheDesktopTest, EachDrawingCanvasCoversExactlyItsDisplay)
{
    const std::shared_ptr<Tovalin::IDisplayService> service = application->PlatformServices().GetDisplayService();
    ASSERT_NE(service, nullptr);
    const std::vector<Tovalin::PlatformDisplay> displays = service->GetDisplays();
    ASSERT_EQ(displays.size(), 2u);
    // In pixels of the desktop. The second display is 4800 - 1920 = 2880 wide, which at 150 % is
    // 1920 units.
    const RECT monitors[] = { { 0, 0, 1920, 1080 }, { 1920, 0, 4800, 1620 } };
    for (std::size_t i = 0; i < displays.size(); ++i) {
        SCOPED_TRACE(displays[i].Id);
        canvases.push_back(std::make_shared<InkCanvasWindow>(displays[i], std::make_shared<InkDocument>(clock)));
        InkCanvasWindow& canvas = *canvases.back();
        canvas.ApplyMode(true, InkBoardMode::None);
        ASSERT_TRUE(canvas.GetIsPlatformVisible());
        // The drawing surface is laid out by the first frame.
        ASSERT_TRUE(PumpUntil([&] { return canvas.GetSurface().GetLastArrangeSlot().width > 0; }));

        // The checks below ask the window itself through its handle, so they do not rest on what
        // the canvas believes its size to be.
        const HWND handle = Tovalin::Platform::Win32::ParseWindowIdentity(canvas.GetNativeHandleString()).handle;
        RECT client {};
        ASSERT_TRUE(GetClientRect(handle, &client));
        // The client area's own corner is (0, 0), which mapped to the screen gives the window's
        // place. For the same reason the client rectangle's right and bottom are its width and
        // height.
        POINT origin {};
        ASSERT_TRUE(ClientToScreen(handle, &origin));
        EXPECT_EQ(origin.x, monitors[i].left);
        EXPECT_EQ(origin.y, monitors[i].top);
        EXPECT_EQ(client.right, monitors[i].right - monitors[i].left);
        EXPECT_EQ(client.bottom, monitors[i].bottom - monitors[i].top);
        const Tovalin::Size displaySize { displays[i].Size.width, displays[i].Size.height };
        // In units and not in pixels, so the canvas on the 150 % display must match the size the
        // service reported.
        EXPECT_EQ(canvas.GetClientSize(), displaySize);
        // Over the whole display, no more.
        const Tovalin::Rect slot = canvas.GetSurface().GetLastArrangeSlot();
        EXPECT_EQ(slot.width, displaySize.width);
        EXPECT_EQ(slot.height, displaySize.height);
    }
}

// A highlighter drag whose moves arrive in one burst, as they do when the program is behind: the press, the
// leg down and the leg right are all queued before the canvas sees the first of them.
TEST_F(InkCanvasOnTheDesktopTest, AHighlighterDragArrivingInOneBurstKeepsItsCorner)
{
    const std::shared_ptr<Tovalin::IDisplayService> service = application->PlatformServices().GetDisplayService();
    ASSERT_NE(service, nullptr);
    canvases.push_back(std::make_shared<InkCanvasWindow>(service->GetDisplays().at(0), std::make_shared<InkDocument>(clock)));
    InkCanvasWindow& canvas = *canvases.back();
    canvas.ApplyMode(true, InkBoardMode::None);
    canvas.SetTool(InkTool::Highlighter);
    // The surface needs its size before the input comes, or the points could not be placed on it.
    ASSERT_TRUE(PumpUntil([&] { return canvas.GetSurface().GetLastArrangeSlot().width > 0; }));
    const HWND handle = Tovalin::Platform::Win32::ParseWindowIdentity(canvas.GetNativeHandleString()).handle;
    // Packs a point as mouse messages carry it, x in the low 16 bits and y in the high ones:
    // (1530, 320) becomes 320 * 65536 + 1530.
    const auto at = [](int x, int y) { return static_cast<LPARAM>(static_cast<DWORD>(x) | (static_cast<DWORD>(y) << 16)); };

    // Posting only queues a message. All 42 of them, a press, two legs of 20 moves and a release,
    // wait until PumpUntil takes the first.
    PostMessageW(handle, WM_LBUTTONDOWN, MK_LBUTTON, at(1530, 320));
    for (int step = 1; step <= 20; ++step)
        PostMessageW(handle, WM_MOUSEMOVE, MK_LBUTTON, at(1530, 320 + step * 10));
    for (int step = 1; step <= 20; ++step)
        PostMessageW(handle, WM_MOUSEMOVE, MK_LBUTTON, at(1530 + step * 12, 520));
    // Sent without MK_LBUTTON, as the button is already up when this message is made.
    PostMessageW(handle, WM_LBUTTONUP, 0, at(1770, 520));
    const std::shared_ptr<InkDocument> document = canvas.GetDocument();
    // The stroke goes into the document when the release ends it, so the wait is for the document
    // to fill.
    ASSERT_TRUE(PumpUntil([&] { return !document->Strokes().empty(); }));

    const InkStroke& stroke = document->Strokes().back();
    EXPECT_EQ(stroke.kind, InkTool::Highlighter);
    // Straight legs keep only their ends once stored; the corner is the point the burst must not lose.
    EXPECT_EQ(stroke.points, (std::vector<Tovalin::Point> { { 1530, 320 }, { 1530, 520 }, { 1770, 520 } }));
}

// The session builds its canvases from displays it read a moment before; a DPI that changed
// in between must not make the canvas, and every frame it draws, several times its display.
TEST_F(InkCanvasOnTheDesktopTest, ACanvasBuiltFromDisplaysReadBeforeADpiChangeStillCoversOnlyItsDisplay)
{
    struct Case {
        const char* name;
        std::vector<Win32Compat::Testing::SimulatedDisplay> desktop;
        std::size_t display;
        UINT newDpi;
    };
    // The DPI values are given per 96: 480 is 500 %, 96 is 100 %. The change goes up as well as
    // down, and to either display of the two.
    const Case cases[] = {
        { "one display, 100 % to 500 %", Win32Compat::Testing::DefaultDisplays(), 0, 480 },
        { "the 150 % display of two to 100 %", Tovalin::Testing::TwoSimulatedDisplays(true), 1, 96 },
        { "the 100 % display of two to 500 %", Tovalin::Testing::TwoSimulatedDisplays(true), 0, 480 },
    };
    const std::shared_ptr<Tovalin::IDisplayService> service = application->PlatformServices().GetDisplayService();
    ASSERT_NE(service, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::SetDisplays(c.desktop);
        // Read before the DPI changes below; the canvas is then built from this outdated copy.
        const std::vector<Tovalin::PlatformDisplay> displays = service->GetDisplays();
        ASSERT_EQ(displays.size(), c.desktop.size());
        std::vector<Win32Compat::Testing::SimulatedDisplay> changed = c.desktop;
        // Only the DPI changes. The monitor keeps its rectangle in pixels, so the sizes expected
        // further down come from the desktop as it was.
        changed.at(c.display).dpiX = changed.at(c.display).dpiY = c.newDpi;
        Win32Compat::Testing::SetDisplays(changed);

        canvases.push_back(std::make_shared<InkCanvasWindow>(displays[c.display], std::make_shared<InkDocument>(clock)));
        InkCanvasWindow& canvas = *canvases.back();
        canvas.ApplyMode(true, InkBoardMode::None);
        ASSERT_TRUE(PumpUntil([&] { return canvas.GetSurface().GetLastArrangeSlot().width > 0; }));
        const HWND handle = Tovalin::Platform::Win32::ParseWindowIdentity(canvas.GetNativeHandleString()).handle;
        RECT client {};
        ASSERT_TRUE(GetClientRect(handle, &client));
        const RECT& monitor = c.desktop[c.display].monitorRect;
        // With the outdated size of 1920 units and the new scale of 5, the left display's canvas
        // would be 9600 pixels wide instead of 1920.
        EXPECT_EQ(client.right, monitor.right - monitor.left);
        EXPECT_EQ(client.bottom, monitor.bottom - monitor.top);
    }
}

} // namespace
