/*
 * Checks the toolbar window as a whole: its buttons, captions and separators, its placement and
 * orientation, drags, keys, the closing of its flyouts, and its drawn picture. Most tests share a
 * fixture that sends pointer input through the fake window backend and settles after each step.
 * They change the settings or the controller, ask the toolbar to refresh where needed, and read
 * the result from its controls. Time passes for the flyout-close delay only when a test advances
 * the session's clock. The key test runs a whole application instead, and the picture test builds
 * a new session for each image.
 */
#include "app/toolbar/InkToolbarWindow.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/app/toolbar/InkToolbarFixture.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Point;
using Tovalin::PointerAction;
using Tovalin::PointerButton;

// A tip that is not a string gives a null pointer from TryUnbox and is returned as empty, so a
// comparison with a caption fails with a readable message instead of crashing.
std::string ToolbarTipText(const Tovalin::Control& control)
{
    const Tovalin::ContentValue tip = Tovalin::ToolTip::GetTip(control);
    const std::string* text = tip.GetData().TryUnbox<std::string>();
    return text != nullptr ? *text : std::string {};
}

// The annotation session over the fake platform with its toolbar shown; the flyout-close delay runs on
// the session's manual clock.
class InkToolbarTest : public Testing::InkToolbarFixture {
protected:
    // Settles after each action, so a press has taken full effect before its release is sent and a
    // caller may assert straight after the call.
    void Pointer(PointerAction action, Point at, PointerButton button = PointerButton::None)
    {
        mouse.Send(Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar()), action, at, button);
        Settle();
    }

    void MoveOver(const Tovalin::Control& control) { Pointer(PointerAction::Move, Centre(control)); }
    // Onto the root's margin, left of the grip: over the toolbar but over no button.
    void MoveToMargin() { Pointer(PointerAction::Move, Point { 2, 2 }); }

    // Opens the flyout at the button as the options would, unless hovering already did.
    void EnsureOpen(Tovalin::Flyout& flyout, Tovalin::Control& anchor)
    {
        // An empty Border stands in for the options. The closing tests need only some content,
        // because they recognise a finished close by the content having become null.
        if (!flyout.IsOpen()) {
            flyout.SetLightDismissScopeElement(Toolbar().Root());
            flyout.SetContent(std::make_shared<Tovalin::Border>());
            flyout.ShowAt(anchor);
        }
    }

    std::optional<Tovalin::ScreenPoint> Position() const
    {
        // Prefers the position the window reports and falls back to the requested one. Both may be
        // empty, so most callers assert that there is a value before reading it.
        std::optional<Tovalin::ScreenPoint> position = Toolbar().GetActualPosition();
        return position ? position : Toolbar().GetPosition();
    }

    // Which of the panel's children show, separators as "|", others by automation name ("grip" for the handle).
    std::string ShownChildren() const
    {
        // Buttons with a fixed word are recognised by identity before the automation name is
        // tried, so their names may change with state or language without touching the expected
        // strings. A Border is also a Control, hence the extra cast that lets separators fall
        // through to "|".
        std::string shown;
        for (const std::shared_ptr<Tovalin::Visual>& child : Toolbar().Panel()->GetChildren()) {
            // Hidden children are skipped entirely, so a separator left visible at an end or next
            // to another one shows up in the string as a stray "|".
            if (!child->GetIsVisible())
                continue;
            if (child.get() == Toolbar().DragHandle())
                shown += "grip ";
            else if (child.get() == Toolbar().FadeButton())
                shown += "fade ";
            else if (child.get() == Toolbar().UpdateBadge())
                shown += "badge ";
            else if (child.get() == Toolbar().VisibilityToggle())
                shown += "eye ";
            else if (auto* control = dynamic_cast<Tovalin::Control*>(child.get());
                     control != nullptr && dynamic_cast<Tovalin::Border*>(child.get()) == nullptr)
                shown += Tovalin::AutomationProperties::GetName(*control) + " ";
            else
                shown += "| ";
        }
        // Each branch ends its word with a space, so one is left over at the end. The check
        // matters because pop_back on an empty string is undefined.
        if (!shown.empty())
            shown.pop_back();
        return shown;
    }

};

TEST_F(InkToolbarTest, TheWindowIsANonActivatingTopMostToolWindowThatFitsItsButtons)
{
    InkToolbarWindow& toolbar = Toolbar();
    EXPECT_EQ(toolbar.GetKind(), Tovalin::WindowKind::Tool);
    EXPECT_TRUE(toolbar.GetDesktopOverlay());
    EXPECT_FALSE(toolbar.GetShowInTaskbar());
    EXPECT_FALSE(toolbar.GetActivatable());
    EXPECT_EQ(toolbar.GetFitToContent(), Tovalin::FitWidth | Tovalin::FitHeight);
    EXPECT_EQ(toolbar.GetContent().GetElement().get(), toolbar.Root());
    // The update badge is the one control absent from this string. Grip, eye, 11 tools, fade,
    // board, undo, redo and clear make 18 shown controls; with the hidden badge they are the 19
    // counted below.
    EXPECT_EQ(ShownChildren(),
        "grip eye | Mouse (click through) Select Pen Highlighter Line Arrow Rectangle Ellipse Text "
        "Eraser (left: erase area; right: erase whole mark) Mosaic | fade | Whiteboard | Undo Redo Delete all annotations");
    // 23 children: 4 separators and 19 controls, each button 32 x 32.
    EXPECT_EQ(toolbar.Panel()->GetChildren().size(), 23u);
    for (std::size_t tool = 0; tool < InkToolbarWindow::ToolCount; ++tool) {
        const Tovalin::Rect slot = toolbar.ToolButton(tool)->GetLastArrangeSlot();
        EXPECT_EQ(slot.width, 32) << tool;
        EXPECT_EQ(slot.height, 32) << tool;
    }
    // Select, at index 1, is the one tool without options. Index 11 lies just past the last tool
    // and must give null as well.
    EXPECT_EQ(toolbar.ToolFlyout(1), nullptr);
    for (std::uint8_t tool : { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 })
        EXPECT_NE(toolbar.ToolFlyout(tool), nullptr) << int(tool);
    EXPECT_EQ(toolbar.ToolFlyout(11), nullptr);
}

// The tooltip is built from the caption, then the canvas shortcut, then the global hot key, each
// in its own parentheses and left out when unset. The automation name stays free of shortcuts, so
// a screen reader or a test can rely on it.
TEST_F(InkToolbarTest, CaptionsCarryTheCanvasShortcutThenTheGlobalHotKeyButNamesNever)
{
    struct Case {
        const char* what;
        std::size_t tool;
        Tovalin::KeyGesture canvas;
        Tovalin::KeyGesture global;
        const char* name;
        const char* tip;
    };
    using Tovalin::Key;
    namespace Modifier = Tovalin::KeyModifier;
    // The two hints behave differently. Select has its hint in the tooltip only, ahead of the
    // shortcut, while the eraser's explanation is part of its name and therefore appears in both.
    const Case cases[] = {
        { "no shortcuts", 2, {}, {}, "Pen", "Pen" },
        { "both", 2, { Key::P, Modifier::None }, { Key::P, Modifier::Control | Modifier::Alt }, "Pen",
            "Pen (P) (Ctrl+Alt+P)" },
        { "only the global one", 3, {}, { Key::H, Modifier::Control | Modifier::Shift }, "Highlighter",
            "Highlighter (Ctrl+Shift+H)" },
        { "the select hint", 1, { Key::S, Modifier::None }, {}, "Select", "Select (hold Ctrl to select temporarily) (S)" },
        { "the eraser hint", 9, {}, {}, "Eraser (left: erase area; right: erase whole mark)",
            "Eraser (left: erase area; right: erase whole mark)" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Maps a tool index to its command. Tool 0 is the Mouse command itself; the others are
        // shifted by two because two commands lie between Mouse and Select. Select (1) gives Mouse
        // + 3, Pen (2) gives Mouse + 4 and Eraser (9) gives Mouse + 11. A command inserted in that
        // range breaks this sum.
        const auto command = static_cast<std::size_t>(InkCommand::Mouse) + (row.tool == 0 ? 0 : row.tool + 2);
        // Both slots are written in every row, empty gestures included, so neither a default
        // shortcut nor one from an earlier row can slip into the expected tooltip.
        Settings().annotationHotKeys[command] = row.canvas;
        Settings().globalHotKeys[command] = row.global;
        Toolbar().RefreshTexts();
        const Tovalin::Control& button = *Toolbar().ToolButton(row.tool);
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(button), row.name);
        EXPECT_EQ(ToolbarTipText(button), row.tip);
        EXPECT_EQ(Tovalin::ToolTip::GetInitialShowDelay(button), 500);
    }
    Settings().annotationHotKeys[static_cast<std::size_t>(InkCommand::Undo)] = { Key::Z, Modifier::Control };
    Toolbar().RefreshTexts();
    EXPECT_EQ(ToolbarTipText(*Toolbar().UndoButton()), "Undo (Ctrl+Z)");
    EXPECT_EQ(ToolbarTipText(*Toolbar().DragHandle()), "Drag toolbar");
}

// A separator may appear only with something visible on both sides. The rows empty groups at the
// end, in the middle and everywhere, and compare the complete list of what remains.
TEST_F(InkToolbarTest, SeparatorsShowOnlyBetweenVisibleGroups)
{
    struct Case {
        const char* what;
        std::vector<InkToolbarItem> hidden;
        bool marksVisible;
        const char* shown;
    };
    using Item = InkToolbarItem;
    // The order of this list matters: the next statement takes its first 12 entries, the ten tools
    // from Select to Mosaic plus Fade and Board, and so leaves the three history items. The mouse
    // tool has no entry, which is why it still shows when every item is hidden.
    const std::vector<Item> allItems { Item::Select, Item::Pen, Item::Highlighter, Item::Line, Item::Arrow, Item::Rectangle,
        Item::Ellipse, Item::Text, Item::Eraser, Item::Mosaic, Item::Fade, Item::Board, Item::Undo, Item::Redo,
        Item::Clear };
    const std::vector<Item> toolsFadeBoard(allItems.begin(), allItems.begin() + 12);
    const Case cases[] = {
        { "every item hidden", allItems, true, "grip eye | Mouse (click through)" },
        { "only the history left", toolsFadeBoard, true, "grip eye | Mouse (click through) | Undo Redo Delete all annotations" },
        { "marks hidden", {}, false, "grip eye" },
        { "board and history hidden", { Item::Board, Item::Undo, Item::Redo, Item::Clear }, true,
            "grip eye | Mouse (click through) Select Pen Highlighter Line Arrow Rectangle Ellipse Text "
            "Eraser (left: erase area; right: erase whole mark) Mosaic | fade" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Clears the flags of the previous row first; the rows are independent sets and do not add
        // up.
        Settings().hiddenToolbarItems = {};
        for (Item item : row.hidden)
            Settings().hiddenToolbarItems[static_cast<std::size_t>(item)] = true;
        // Hiding the marks overrides the item flags: with nothing hidden in the settings, the row
        // for it still expects only the grip and the eye.
        Controller().SetAnnotationsVisible(row.marksVisible);
        Toolbar().RefreshState();
        Settle();
        EXPECT_EQ(ShownChildren(), row.shown);
    }
}

// A state refresh happens often, for instance after a tool change, so it must not close an open
// flyout by itself. Only a change in what decides the visibility of the buttons may do that.
TEST_F(InkToolbarTest, AVisibilityRefreshClosesFlyoutsOnlyWhenItsInputsChanged)
{
    Tovalin::Flyout& board = *Toolbar().BoardFlyout();
    EnsureOpen(board, *Toolbar().BoardButton());
    Settle();
    ASSERT_TRUE(board.IsOpen());

    // Nothing has changed since the flyout opened, so this refresh has to leave it alone.
    Toolbar().RefreshState();
    EXPECT_TRUE(board.IsOpen());

    // Hiding the Text button has nothing to do with the board menu, yet it moves the buttons of
    // the row, and the open flyout closes and drops its content.
    Settings().hiddenToolbarItems[static_cast<std::size_t>(InkToolbarItem::Text)] = true;
    Toolbar().RefreshState();
    EXPECT_FALSE(board.IsOpen());
    EXPECT_EQ(board.GetContent(), nullptr);
    EXPECT_FALSE(Toolbar().ToolButton(8)->GetIsVisible());
}

TEST_F(InkToolbarTest, TheStateRefreshSetsEveryButtonFromTheController)
{
    // No refresh is requested here: selecting the tool through the controller must update the
    // buttons by itself. Ellipse is index 7, and the loop also proves that no other button stays
    // checked.
    Controller().SelectTool(InkTool::Ellipse);
    for (std::size_t tool = 0; tool < InkToolbarWindow::ToolCount; ++tool)
        EXPECT_EQ(Toolbar().ToolButton(tool)->GetIsChecked(), tool == 7) << tool;

    // A support value other than 0 makes capturing unavailable, and the mosaic tool at index 10 is
    // disabled with it. Setting 0 again shows that the refresh works in both directions.
    session.captures->support = 1;
    Toolbar().RefreshState();
    EXPECT_FALSE(Toolbar().ToolButton(10)->GetIsEnabled());
    session.captures->support = 0;
    Toolbar().RefreshState();
    EXPECT_TRUE(Toolbar().ToolButton(10)->GetIsEnabled());

    struct BoardCase {
        InkBoardMode board;
        std::uint8_t style;
        bool checked;
        const char* name;
    };
    // The name comes from the board on screen if there is one, and from the stored style otherwise
    // (1 for the whiteboard, 2 for the blackboard). In the last two rows the style contradicts the
    // shown board, so a button that looked only at the style would fail.
    const BoardCase boards[] = {
        { InkBoardMode::None, 1, false, "Whiteboard" },
        { InkBoardMode::None, 2, false, "Blackboard" },
        { InkBoardMode::Whiteboard, 2, true, "Whiteboard" },
        { InkBoardMode::Blackboard, 1, true, "Blackboard" },
    };
    for (const BoardCase& row : boards) {
        Controller().ToolStyles().boardStyle = row.style;
        Controller().SetBoardMode(row.board);
        Toolbar().RefreshState();
        EXPECT_EQ(Toolbar().BoardButton()->GetIsChecked(), row.checked) << row.name;
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(*Toolbar().BoardButton()), row.name);
    }
}

// The button is a toggle and not a switch between boards: with a whiteboard shown and style 2
// stored, a click gives no board, and only the next click would show the blackboard.
TEST_F(InkToolbarTest, TheBoardButtonTurnsAShownBoardOffAndOtherwiseShowsTheStoredStyle)
{
    struct Case {
        InkBoardMode before;
        std::uint8_t style;
        InkBoardMode after;
    };
    const Case cases[] = {
        { InkBoardMode::None, 1, InkBoardMode::Whiteboard },
        { InkBoardMode::None, 2, InkBoardMode::Blackboard },
        { InkBoardMode::Whiteboard, 2, InkBoardMode::None },
        { InkBoardMode::Blackboard, 1, InkBoardMode::None },
    };
    for (const Case& row : cases) {
        // The board is set first and the style after it, so the stored style is the row's own
        // value when the click comes.
        Controller().SetBoardMode(row.before);
        Controller().ToolStyles().boardStyle = row.style;
        Settle();
        const Point at = Centre(*Toolbar().BoardButton());
        Pointer(PointerAction::Move, at);
        Pointer(PointerAction::Press, at, PointerButton::Left);
        Pointer(PointerAction::Release, at, PointerButton::Left);
        EXPECT_EQ(Controller().BoardMode(), row.after) << int(row.before) << " " << int(row.style);
    }
}

TEST_F(InkToolbarTest, AToolButtonSelectsItsToolAndTheCommandButtonsCallTheController)
{
    const Point pen = Centre(*Toolbar().ToolButton(2));
    Pointer(PointerAction::Move, pen);
    Pointer(PointerAction::Press, pen, PointerButton::Left);
    Pointer(PointerAction::Release, pen, PointerButton::Left);
    EXPECT_EQ(Controller().CurrentTool(), InkTool::Pen);
    EXPECT_TRUE(Toolbar().ToolButton(2)->GetIsChecked());
    // The press landed on a button, so it must not also have started to drag the window.
    EXPECT_EQ(Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar()).moveDrags, 0);

    // Compared with the value before the click, so the test does not depend on whether marks are
    // visible at the start.
    const bool visible = Controller().AnnotationsVisible();
    const Point eye = Centre(*Toolbar().VisibilityToggle());
    Pointer(PointerAction::Move, eye);
    Pointer(PointerAction::Press, eye, PointerButton::Left);
    Pointer(PointerAction::Release, eye, PointerButton::Left);
    EXPECT_EQ(Controller().AnnotationsVisible(), !visible);
}

TEST_F(InkToolbarTest, OnlyAPrimaryPressOffTheButtonsStartsADrag)
{
    // The backend counts the window drags it was asked to start. The count keeps growing over the
    // rows, so each row compares it with its own starting value.
    auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar());
    struct Case {
        const char* what;
        Point at;
        PointerButton button;
        int drags;
    };
    // Position and mouse button are varied separately: the same margin point starts a drag with
    // the left button and none with the right one.
    const Case cases[] = {
        { "a button", Centre(*Toolbar().ToolButton(4)), PointerButton::Left, 0 },
        { "the margin, secondary", Point { 2, 2 }, PointerButton::Right, 0 },
        { "the margin", Point { 2, 2 }, PointerButton::Left, 1 },
        { "the grip", Centre(*Toolbar().DragHandle()), PointerButton::Left, 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const int before = backend.moveDrags;
        Pointer(PointerAction::Move, row.at);
        Pointer(PointerAction::Press, row.at, row.button);
        Pointer(PointerAction::Release, row.at, row.button);
        EXPECT_EQ(backend.moveDrags - before, row.drags);
    }
    // Starting a drag is enough to make the position the user's own, even though the fake window
    // never moved.
    EXPECT_TRUE(Toolbar().IsUserPositioned());
}

TEST(InkToolbarKeys, KeysTurnDrawingOffOrReachTheCanvasShortcutsWhileNoMenuIsOpen)
{
    struct Case {
        const char* what;
        Tovalin::Key key;
        Tovalin::PhysicalKey physical;
        bool boardMenuOpen;
        bool handled;
        bool drawing;
        std::optional<InkTool> tool;
    };
    // Escape is handled by turning drawing off, an assigned shortcut by choosing its tool, and Tab
    // is left unhandled. The last row repeats the H key with the board menu open, where the
    // toolbar must leave the key to the menu: it stays unhandled and Pen remains current.
    const Case cases[] = {
        { "Escape", Tovalin::Key::Escape, Tovalin::PhysicalKey::Escape, false, true, false, std::nullopt },
        { "Tab", Tovalin::Key::Tab, Tovalin::PhysicalKey::Tab, false, false, true, InkTool::Pen },
        { "a shortcut", Tovalin::Key::H, Tovalin::PhysicalKey::KeyH, false, true, true, InkTool::Highlighter },
        { "a shortcut under the board menu", Tovalin::Key::H, Tovalin::PhysicalKey::KeyH, true, false, true,
            InkTool::Pen },
    };
    // This test goes through a complete application instead of the fixture, and its body runs
    // inside the application's run. An ASSERT that fails in the lambda leaves only the lambda.
    Testing::InkApplicationOnFakePlatform run;
    run.RunThen([&] {
        InkSessionController& controller = *run.application->SessionController();
        InkToolbarWindow& toolbar = *controller.Toolbar();
        for (const Case& row : cases) {
            SCOPED_TRACE(row.what);
            // Sets tool and drawing anew for each row, because the Escape row turns drawing off
            // and the H row changes the tool.
            controller.SelectTool(InkTool::Pen);
            controller.SetDrawingActive(true);
            if (row.boardMenuOpen) {
                toolbar.BoardFlyout()->SetLightDismissScopeElement(toolbar.Root());
                toolbar.BoardFlyout()->SetContent(std::make_shared<Tovalin::Border>());
                ASSERT_TRUE(toolbar.BoardFlyout()->ShowAt(*toolbar.BoardButton()));
            }
            Tovalin::KeyboardEventArgs args(row.key, row.physical, 0);
            // The event is raised on the window directly, so the test needs no focus, which a
            // window that cannot be activated would not normally get.
            toolbar.RaiseEvent(Tovalin::Control::KeyDownEvent(), args);
            EXPECT_EQ(args.IsHandled(), row.handled);
            EXPECT_EQ(controller.IsDrawingActive(), row.drawing);
            // The Escape row names no tool, since only the end of drawing matters there.
            if (row.tool) {
                EXPECT_EQ(controller.CurrentTool(), *row.tool);
            }
            // Closes the menu of the last row and does no harm where none was opened.
            toolbar.BoardFlyout()->Hide(false);
        }
    });
}

// The default place is centred horizontally with a gap of 28 below the toolbar. Two limits apply:
// it never starts left of the work area, and it keeps at least 16 from the top.
TEST_F(InkToolbarTest, ADefaultToolbarSitsCentredAboveTheBottomOfThePrimaryWorkArea)
{
    struct Case {
        const char* what;
        Tovalin::PlatformDisplay::DipRect workArea;
        bool wide;
    };
    const Case cases[] = {
        { "ordinary", { 0, 0, 1280, 760 }, false },
        { "offset work area", { 40, 30, 1200, 700 }, false },
        { "too low for the gap", { 0, 0, 1280, 60 }, false },
        { "narrower than the toolbar", { 20, 0, 300, 760 }, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The first display is the primary one, "A"; its work area is replaced before the toolbar
        // is placed again.
        session.displays->displays[0].WorkArea = row.workArea;
        Toolbar().PlaceAtDefaultPosition();
        const Tovalin::Size size = Toolbar().GetClientContentSize();
        // Makes sure that the 300 wide work area of the last row really is narrower than the
        // toolbar, as otherwise that row would test ordinary centring.
        ASSERT_GT(size.width, 300);
        const std::optional<Tovalin::ScreenPoint> position = Position();
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->displayId, "A");
        const double x = row.wide ? row.workArea.x : row.workArea.x + (row.workArea.width - size.width) / 2;
        // In the row that is 60 high, the 32 high buttons alone leave 60 - 32 - 28 = 0 at most, so
        // the limit of 16 applies. With a work area starting at 30 and 700 high, the result is 30
        // + 700 - height - 28, because the offset is added after the limit.
        const double y = row.workArea.y + std::max(row.workArea.height - size.height - 28, 16.0);
        EXPECT_DOUBLE_EQ(position->x, x);
        EXPECT_DOUBLE_EQ(position->y, y);
    }
    EXPECT_FALSE(Toolbar().IsUserPositioned());
}

TEST_F(InkToolbarTest, ARememberedPositionIsPulledIntoItsWorkAreaBeyondTheTolerance)
{
    const double width = Toolbar().GetClientContentSize().width;
    // The largest x at which the whole toolbar still fits on display "B", whose work area is 1024
    // wide.
    const double rightEdge = 1024 - width;
    struct Case {
        const char* what;
        Tovalin::ScreenPoint remembered;
        Tovalin::ScreenPoint expected;
    };
    // An overhang of 0.4 counts as rounding and is kept exactly, while 0.6 is pulled back to the
    // edge. The tolerance therefore lies between them, and a position within it is not nudged at
    // each start.
    const Case cases[] = {
        { "inside", { "B", 100, 200 }, { "B", 100, 200 } },
        { "0.4 past the right edge", { "B", rightEdge + 0.4, 200 }, { "B", rightEdge + 0.4, 200 } },
        { "0.6 past the right edge", { "B", rightEdge + 0.6, 200 }, { "B", rightEdge, 200 } },
        { "above the top", { "B", 100, -50 }, { "B", 100, 0 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Toolbar().RestorePosition(row.remembered);
        const std::optional<Tovalin::ScreenPoint> position = Position();
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->displayId, row.expected.displayId);
        EXPECT_NEAR(position->x, row.expected.x, 1e-9);
        EXPECT_NEAR(position->y, row.expected.y, 1e-9);
        // Pulling the toolbar back in does not turn it into a default placement; it still counts
        // as placed by the user.
        EXPECT_TRUE(Toolbar().IsUserPositioned());
    }
}

TEST_F(InkToolbarTest, APositionOnALostDisplayOrNotANumberGoesToTheDefaultPlace)
{
    // Records the default place first, so the rows compare with what the toolbar really does and
    // not with a second calculation.
    Toolbar().PlaceAtDefaultPosition();
    const std::optional<Tovalin::ScreenPoint> home = Position();
    ASSERT_TRUE(home.has_value());
    // An unknown display, a NaN and an infinity, each alone in its row. A NaN compares false with
    // everything, so a plain range check would let it through.
    const Tovalin::ScreenPoint remembered[] = {
        { "gone", 10, 10 },
        { "B", std::nan(""), 10 },
        { "B", 10, INFINITY },
    };
    for (const Tovalin::ScreenPoint& row : remembered) {
        Toolbar().RestorePosition(row);
        const std::optional<Tovalin::ScreenPoint> position = Position();
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->displayId, home->displayId) << row.displayId;
        EXPECT_DOUBLE_EQ(position->x, home->x);
        EXPECT_DOUBLE_EQ(position->y, home->y);
    }
    // A user-positioned toolbar whose display is disconnected later goes home too.
    Toolbar().RestorePosition({ "B", 100, 100 });
    // Takes away the display the toolbar was just restored to; EnsurePlacement then has to notice
    // that and choose the primary display.
    session.displays->displays.pop_back();
    Toolbar().EnsurePlacement();
    EXPECT_EQ(Position()->displayId, "A");
}

TEST_F(InkToolbarTest, AColumnMovesTooltipsLeftFlyoutsRightAndTurnsTheSeparators)
{
    struct Case {
        int orientation;
        Tovalin::Orientation panel;
        double spacing;
        Tovalin::PlacementMode tip;
        Tovalin::PlacementMode flyout;
        Point offset;
        Tovalin::Thickness padding;
    };
    // The column comes first and the row after it, so the second case also proves that switching
    // back leaves nothing of the column behind. Tooltips and flyouts go to opposite sides and so
    // do not cover each other, and the flyout offset of 6 points away from the toolbar: to the
    // right of a column, upwards from a row.
    const Case cases[] = {
        { 1, Tovalin::Orientation::Vertical, 0, Tovalin::PlacementMode::Left, Tovalin::PlacementMode::Right, { 6, 0 },
            Tovalin::Thickness(4, 6, 4, 6) },
        { 0, Tovalin::Orientation::Horizontal, 2, Tovalin::PlacementMode::Bottom, Tovalin::PlacementMode::Top, { 0, -6 },
            Tovalin::Thickness(6, 4, 6, 4) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.orientation);
        Toolbar().ApplyOrientation(row.orientation);
        Settle();
        EXPECT_EQ(Toolbar().Panel()->GetValue<Tovalin::Orientation>(Tovalin::StackPanel::OrientationProperty()), row.panel);
        EXPECT_EQ(Toolbar().Panel()->GetValue<double>(Tovalin::StackPanel::SpacingProperty()), row.spacing);
        EXPECT_EQ(Tovalin::ToolTip::GetPlacement(*Toolbar().ToolButton(2)), row.tip);
        EXPECT_EQ(Tovalin::ToolTip::GetPlacement(*Toolbar().DragHandle()), row.tip);
        for (Tovalin::Flyout* flyout : { Toolbar().ToolFlyout(2), Toolbar().BoardFlyout(), Toolbar().FadeFlyout(),
                 Toolbar().UpdateFlyout() }) {
            EXPECT_EQ(flyout->GetPlacement(), row.flyout);
            EXPECT_EQ(flyout->GetPlacementOffset(), row.offset);
        }
        EXPECT_EQ(Toolbar().Root()->GetPadding(), row.padding);
        const Tovalin::Rect separator = Toolbar().Separators().front()->GetLastArrangeSlot();
        const Tovalin::Size size = Toolbar().GetClientContentSize();
        if (row.orientation == 1) {
            EXPECT_GT(size.height, size.width);
            EXPECT_EQ(separator.height, 1 + 2 + 2);
        } else {
            EXPECT_GT(size.width, size.height);
            EXPECT_EQ(separator.width, 1 + 2 + 2);
        }
    }
}

TEST_F(InkToolbarTest, AFlyoutClosesWhenThePointerStaysAwayForTheCloseDelay)
{
    struct Case {
        const char* what;
        std::int64_t away;
        bool back;
        bool open;
    };
    // The delay is 180 ms: 179 still leaves the flyout open and 180 closes it. The third row
    // returns after 100.
    const Case cases[] = {
        { "away shorter than the delay", 179, false, true },
        { "away for the delay", 180, false, false },
        { "back within the delay", 100, true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Tovalin::Control& pen = *Toolbar().ToolButton(2);
        Tovalin::Flyout& flyout = *Toolbar().ToolFlyout(2);
        MoveOver(pen);
        EnsureOpen(flyout, pen);
        Settle();
        EXPECT_EQ(Toolbar().HoveredFlyout(), &flyout);
        MoveToMargin();
        // Leaving does not close the flyout yet, it only marks it for closing once the delay has
        // run out.
        EXPECT_EQ(Toolbar().PendingCloseFlyout(), &flyout);
        session.AdvanceMilliseconds(row.away);
        if (row.back) {
            MoveOver(pen);
            // Waits well past the original deadline, which shows that coming back cancelled the
            // close and did not merely postpone it.
            session.AdvanceMilliseconds(400);
        }
        Settle();
        EXPECT_EQ(flyout.IsOpen(), row.open);
        // Open state and content go together: a closed flyout has dropped its content, so the next
        // opening builds it anew.
        EXPECT_EQ(flyout.GetContent() != nullptr, row.open);
        Toolbar().ApplyOrientation(0);
        // Ends the row cleanly: closes the flyout if it is still open, leaves the button and lets
        // more than the delay pass, so no pending close reaches into the next row.
        flyout.Hide(false);
        MoveToMargin();
        session.AdvanceMilliseconds(400);
    }
}

// Buttons without a flyout of their own do not wait for the delay. The clock is never advanced
// here, so a close that relied on the timer would leave the flyout open.
TEST_F(InkToolbarTest, PassingAButtonWithoutAFlyoutClosesTheOpenOneAtOnce)
{
    struct Case {
        const char* what;
        std::function<Tovalin::Control&(InkToolbarWindow&)> over;
    };
    const Case cases[] = {
        { "select", [](InkToolbarWindow& t) -> Tovalin::Control& { return *t.ToolButton(1); } },
        { "clear", [](InkToolbarWindow& t) -> Tovalin::Control& { return *t.ClearButton(); } },
        { "the eye", [](InkToolbarWindow& t) -> Tovalin::Control& { return *t.VisibilityToggle(); } },
        { "the grip", [](InkToolbarWindow& t) -> Tovalin::Control& { return *t.DragHandle(); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Tovalin::Control& line = *Toolbar().ToolButton(4);
        Tovalin::Flyout& flyout = *Toolbar().ToolFlyout(4);
        MoveOver(line);
        EnsureOpen(flyout, line);
        Settle();
        MoveOver(row.over(Toolbar()));
        EXPECT_FALSE(flyout.IsOpen());
        EXPECT_EQ(flyout.GetContent(), nullptr);
        // After an immediate close nothing may remain scheduled, or the timer could later close a
        // flyout that was opened again in the meantime.
        EXPECT_EQ(Toolbar().PendingCloseFlyout(), nullptr);
    }
}

TEST_F(InkToolbarTest, AFlyoutThatRefusesToCloseKeepsItsContent)
{
    Tovalin::Control& pen = *Toolbar().ToolButton(2);
    Tovalin::Flyout& flyout = *Toolbar().ToolFlyout(2);
    MoveOver(pen);
    EnsureOpen(flyout, pen);
    Settle();
    const std::shared_ptr<Tovalin::Visual> content = flyout.GetContent();
    bool refuse = true;
    // The handler captures the flag by reference, so clearing it later lets the same subscription
    // allow the close.
    Tovalin::Subscription closing = flyout.Closing.Connect(
        [&](Tovalin::FlyoutBase&, Tovalin::FlyoutClosingEventArgs& args) { args.Cancel = refuse; });
    // Passing the clear button would normally close the flyout at once. Here the close is
    // cancelled, and the content must stay the same object, because an open flyout without content
    // would be blank.
    MoveOver(*Toolbar().ClearButton());
    EXPECT_TRUE(flyout.IsOpen());
    EXPECT_EQ(flyout.GetContent(), content);
    refuse = false;
    // Select is a different button without a flyout, so entering it makes a new attempt to close,
    // and this one goes through.
    MoveOver(*Toolbar().ToolButton(1));
    EXPECT_FALSE(flyout.IsOpen());
    EXPECT_EQ(flyout.GetContent(), nullptr);
}

TEST_F(InkToolbarTest, WithMarksHiddenNoToolFlyoutOpensAndTheButtonsAreGone)
{
    Controller().SetAnnotationsVisible(false);
    Settle();
    EXPECT_EQ(ShownChildren(), "grip eye");
    for (const auto& [tool, flyout] : std::vector<std::pair<int, Tovalin::Flyout*>> {
             { 2, Toolbar().ToolFlyout(2) }, { 0, Toolbar().ToolFlyout(0) } })
        EXPECT_FALSE(flyout->IsOpen()) << tool;
}

} // namespace
} // namespace Scrivlet

namespace Scrivlet {
namespace {

// The toolbar as it starts, the mouse tool chosen, drawn on the CPU in the Fluent theme the platform's colours ask for.
TEST(InkToolbarPictures, TheRowAndTheColumnInBothVariants)
{
    const Tovalin::Testing::ReferenceVariant variants[] = {
        { Tovalin::Testing::ReferenceTheme::Light, 1.0 },
        { Tovalin::Testing::ReferenceTheme::Dark, 1.0 },
    };
    for (const Tovalin::Testing::ReferenceVariant& variant : variants) {
        for (const InkToolbarOrientation orientation : { InkToolbarOrientation::Horizontal, InkToolbarOrientation::Vertical }) {
            // Gives one reference image for each layout and theme, four in all, with names that
            // start with "inktoolbar-row-" or "inktoolbar-column-".
            const std::string name = std::string("inktoolbar-")
                + (orientation == InkToolbarOrientation::Horizontal ? "row" : "column") + "-" + variant.Name();
            SCOPED_TRACE(name);
            // A new session for each picture, so no theme, orientation or hover state carries over
            // from the one before.
            Testing::InkSessionWithFakeServices session;
            InkApplication& application = *session.application;
            // Colours, theme and orientation are all set before the controller starts, so the
            // toolbar is built with them and the picture shows the starting state rather than a
            // later change.
            application.ApplyPlatformColors(variant.PlatformColors());
            application.SetTheme(std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(
                Tovalin::Themes::Fluent::FluentThemeOptions {}));
            application.Settings().toolbarOrientation = orientation;
            session.controller->Start();
            InkToolbarWindow& toolbar = *session.controller->Toolbar();
            Tovalin::Testing::WindowCpuFrames frames(toolbar);
            auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(toolbar);
            // The window fits its content, so its size is known only after a layout. The first
            // pass lets it settle and the second draws at the resulting size.
            for (int pass = 0; pass < 2; ++pass) {
                application.Dispatcher().ProcessQueue();
                toolbar.GetPresentationServices()->ApplyPendingStyles();
                // The fake backend does not derive its pixel size, so it is set by hand from the
                // client size. Rounding up keeps a fractional last column or row in the picture: a
                // width of 640.5 becomes 641 pixels.
                backend.clientPixelSize = { static_cast<std::int32_t>(std::ceil(backend.clientSize.width)),
                    static_cast<std::int32_t>(std::ceil(backend.clientSize.height)) };
                frames.Render();
            }
            EXPECT_TRUE(Tovalin::Testing::MatchesReferenceImage(Tovalin::Testing::ImageOfCpuFrame(frames.surface), name));
        }
    }
}

} // namespace
} // namespace Scrivlet
