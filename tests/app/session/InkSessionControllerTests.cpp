/*
 * Runs a whole InkSessionController against simulated desktops and checks what reaches its
 * canvases, toolbar, documents and settings. In the fixture, SetUp() fills the virtual desktop and
 * builds the application, and Start() then makes a controller whose timers run on a manual clock,
 * so a test moves time by hand. Tests act through the controller or by changing the simulated
 * displays, then read the result back from the windows and the session state. Anything a start
 * must find, such as saved settings or a missing monitor, has to be arranged before Start().
 * Table-driven tests start a fresh controller for each row and drop it at the row's end. One test
 * runs without the fixture, on a fake platform backend.
 */
#include "app/session/InkSessionController.h"
#include "tests/app/shell/ProgramTestEnvironment.h"
#include "tests/app/shell/SettingsSaveWaiting.h"

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/controls/Border.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Win32Compat::Testing::SimulatedDisplay;

// Displays stand in a row with their tops at 0, so only the left edge and the size vary. Left 1920
// and width 1280 give a right edge of 3200. The work area is 40 units shorter than the monitor at
// the bottom, and one dpi value serves both axes.
SimulatedDisplay ControllerDisplay(const char16_t* name, LONG left, LONG width, LONG height, UINT dpi = 96,
    bool primary = false)
{
    SimulatedDisplay display;
    display.deviceName = name;
    display.monitorRect = { left, 0, left + width, height };
    display.workRect = { left, 0, left + width, height - 40 };
    display.dpiX = dpi;
    display.dpiY = dpi;
    display.primary = primary;
    return display;
}

// The same device names as the u"" literals below, in the narrow form that canvases report as
// their display id. The two spellings must stay equal, or lookups by id find no canvas.
const char* const ControllerFirstId = "\\\\.\\DISPLAY1";
const char* const ControllerSecondId = "\\\\.\\DISPLAY2";

// The second display begins where the first ends, covering x 1920 to 3200, and only the first is
// primary. Both run at 96 dpi, which is scale 1, so sizes in units equal sizes in pixels.
std::vector<SimulatedDisplay> ControllerTwoDisplays()
{
    return { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true),
        ControllerDisplay(u"\\\\.\\DISPLAY2", 1920, 1280, 1024) };
}

// The window gives its native handle as text, so it is parsed back into an HWND for the Win32
// calls.
HWND ControllerHandleOf(const Tovalin::Window& window)
{
    return Tovalin::Platform::Win32::ParseWindowIdentity(window.GetNativeHandleString()).handle;
}

// Keeps the order of Canvases(), so comparing with a literal list checks the order of the canvases
// as well as the set.
std::vector<std::string> ControllerCanvasIds(const InkSessionController& controller)
{
    std::vector<std::string> ids;
    for (const auto& canvas : controller.Canvases())
        ids.push_back(canvas->GetDisplay().Id);
    return ids;
}

// The session of a real application on the layer's virtual desktop, its
// timers on a manual clock.
class InkSessionControllerTest : public ::testing::Test {
protected:
    // The reset comes first so that windows and displays left by an earlier test cannot leak in.
    // The displays are in place before the application and, later, the controller exist.
    void SetUp() override
    {
        Win32Compat::Testing::ResetState();
        Win32Compat::Testing::SetDisplays(ControllerTwoDisplays());
        m_application = std::make_unique<InkApplication>(m_environment.argc, m_environment.argv);
        m_application->SetDelayedCallbackSchedulerForTesting(m_delayed.Scheduler());
    }

    // The controller was built on a reference to the application, so it goes first. The simulated
    // desktop is reset last, when both have let go of their windows.
    void TearDown() override
    {
        m_controller.reset();
        m_application.reset();
        Win32Compat::Testing::ResetState();
    }

    // The manual clock and scheduler are handed over before the controller's own Start(), so no
    // timer can begin on real time. Assigning to m_controller builds the new controller while an
    // old one still lives, which is why loops reset it at the end of each row.
    InkSessionController& Start()
    {
        m_controller = std::make_unique<InkSessionController>(*m_application);
        m_controller->SetTimingForTesting(&m_clock, m_delayed.Scheduler());
        m_controller->Start();
        return *m_controller;
    }

    // Throws instead of returning null, so a missing canvas fails the test with its id rather than
    // crashing it. Needs Start() to have run.
    InkCanvasWindow& Canvas(const std::string& id)
    {
        InkCanvasWindow* canvas = m_controller->FindCanvas(id);
        if (canvas == nullptr)
            throw std::logic_error("No canvas for " + id);
        return *canvas;
    }

    // The text a canvas shows now; empty when none shows one.
    std::string Announcement()
    {
        // Stops at the first canvas with a visible announcement, so a second one showing at the
        // same time would go unnoticed.
        for (const auto& canvas : m_controller->Canvases()) {
            // A canvas may have no announcement element yet, hence the null check before
            // visibility is asked.
            if (canvas->GetAnnouncement() != nullptr && canvas->GetAnnouncement()->GetIsVisible())
                return canvas->GetAnnouncementText()->GetText();
        }
        return {};
    }

    // Members are destroyed in reverse order, so the clock and the callbacks outlive the
    // application and the controller. The controller holds a pointer to m_clock, so keep these
    // declarations above it.
    Tovalin::Testing::ProgramTestEnvironment m_environment;
    Tovalin::Testing::ManualSteadyClock m_clock;
    Tovalin::Testing::ManualDelayedCallbacks m_delayed;
    std::unique_ptr<InkApplication> m_application;
    std::unique_ptr<InkSessionController> m_controller;
};

TEST_F(InkSessionControllerTest, StartBuildsOneCanvasPerDisplayWithItsDocumentAndShowsTheToolbarAsMainWindow)
{
    InkSessionController& controller = Start();

    EXPECT_EQ(ControllerCanvasIds(controller), (std::vector<std::string> { ControllerFirstId, ControllerSecondId }));
    for (const auto& canvas : controller.Canvases()) {
        SCOPED_TRACE(canvas->GetDisplay().Id);
        // Compares pointers: the canvas must draw the very document the session state keeps under
        // that display id, not one with equal contents.
        EXPECT_EQ(canvas->GetDocument().get(), controller.State().documents.at(canvas->GetDisplay().Id).get());
        EXPECT_TRUE(canvas->HasLivePlatformWindow());
    }
    EXPECT_EQ(Canvas(ControllerSecondId).GetDisplay().Size.width, 1280);
    ASSERT_NE(controller.Toolbar(), nullptr);
    EXPECT_EQ(m_application->Lifetime().MainWindow(), controller.Toolbar());
    EXPECT_TRUE(controller.IsToolbarVisible());
    // Placed at its default place: it has a position, but none the user chose and that is worth keeping.
    EXPECT_TRUE(controller.Toolbar()->GetPosition().has_value());
    EXPECT_FALSE(controller.ToolbarPosition().has_value());
    EXPECT_EQ(controller.FadeMode(), InkFadeMode::Short);
    EXPECT_FALSE(controller.IsDrawingActive());
}

// A platform whose display service lists none and that has no desktop capture.
TEST(InkSessionControllerFallback, WithoutDisplaysOrCapturesTheSessionDrawsOnTheFallbackDisplayWithoutMosaic)
{
    Tovalin::ApplicationOptions options;
    options.identity = { "com.example.scrivlet-session", "", "", "" };
    auto platform = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
    platform->displayService = std::make_shared<Tovalin::Testing::FakeDisplayService>();
    options.platformBackend = std::move(platform);
    options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 0;
    InkApplication application(std::move(options));
    InkSessionController controller(application);

    controller.Start();

    // With nothing listed, the session makes up one display with the id "primary", 1280 by 800 at
    // scale 1.
    ASSERT_EQ(ControllerCanvasIds(controller), std::vector<std::string> { "primary" });
    const Tovalin::PlatformDisplay& display = controller.Canvases().front()->GetDisplay();
    EXPECT_EQ(display.Size.width, 1280);
    EXPECT_EQ(display.Size.height, 800);
    EXPECT_EQ(display.Scale.x, 1.0);
    EXPECT_EQ(display.Scale.y, 1.0);
    EXPECT_TRUE(controller.IsToolbarVisible());

    // Nor can this platform capture the desktop: the mosaic tool is refused, styles and all.
    InkToolStyles wider = controller.ToolStyles();
    wider.mosaicWidth = 44;
    controller.SelectTool(InkTool::Mosaic);
    // The wider mosaic travels with the refused tool, so the call must drop both. It does so
    // quietly, without an exception, and the width stays 28 rather than 44.
    controller.SetToolAndStyles(InkTool::Mosaic, wider);
    EXPECT_EQ(controller.CurrentTool(), InkTool::None);
    EXPECT_EQ(controller.ToolStyles().mosaicWidth, 28);
}

// With every output off the desktop lists no monitor: the session still
// starts, its one canvas on the screen's bounds.
TEST_F(InkSessionControllerTest, WithNoMonitorTheSessionStartsOnTheFallbackDisplay)
{
    // SetUp() has already listed two displays, so they are removed here, before Start() looks for
    // them.
    Win32Compat::Testing::SetDisplays({});
    InkSessionController& controller = Start();
    ASSERT_EQ(ControllerCanvasIds(controller), std::vector<std::string> { "primary" });
    EXPECT_NE(controller.Canvases().front()->GetBackend(), nullptr);
    EXPECT_TRUE(controller.IsToolbarVisible());
}

// A rebuild depends on the ids, sizes and scales of the displays, not on where they stand. Each
// row starts from the same two displays, switches to its own set and checks whether the old
// canvases survived.
TEST_F(InkSessionControllerTest, DisplayChangesRebuildOnlyForANewSetOrSizeOrScale)
{
    struct Case {
        const char* name;
        std::vector<SimulatedDisplay> displays;
        bool rebuilt;
    };
    // The moved display goes from x 1920 to x -1280 with its size and scale unchanged, so its
    // canvas can be kept. One unit of width is already enough for a rebuild, and 144 dpi means
    // scale 1.5 instead of 1.
    const Case cases[] = {
        { "same displays", ControllerTwoDisplays(), false },
        { "second display moved",
            { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true),
                ControllerDisplay(u"\\\\.\\DISPLAY2", -1280, 1280, 1024) },
            false },
        { "second display one unit wider",
            { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true),
                ControllerDisplay(u"\\\\.\\DISPLAY2", 1920, 1281, 1024) },
            true },
        { "second display scaled",
            { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true),
                ControllerDisplay(u"\\\\.\\DISPLAY2", 1920, 1280, 1024, 144) },
            true },
        { "second display renamed",
            { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true),
                ControllerDisplay(u"\\\\.\\DISPLAY3", 1920, 1280, 1024) },
            true },
        { "second display unplugged", { ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true) }, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Win32Compat::Testing::SetDisplays(ControllerTwoDisplays());
        InkSessionController& controller = Start();
        // A weak pointer watches the canvas without keeping it alive. The first display is the
        // same in every row, so its expiry shows that a rebuild replaces all canvases and not just
        // the one whose display changed.
        const std::weak_ptr<InkCanvasWindow> first = controller.Canvases().front();

        // The controller reacts inside this call: the checks follow at once, with no timer step in
        // between.
        Win32Compat::Testing::SetDisplays(row.displays);

        EXPECT_EQ(first.expired(), row.rebuilt);
        EXPECT_EQ(controller.Canvases().size(), row.displays.size());
        // Dropped before the next row sets the displays back, or the old controller would react to
        // that change too.
        m_controller.reset();
    }
}

TEST_F(InkSessionControllerTest, AnUnpluggedDisplayKeepsItsMarksForWhenItComesBack)
{
    InkSessionController& controller = Start();
    // Holding the document here lets the later checks compare identity, so a fresh document with
    // copied marks would not pass.
    const std::shared_ptr<InkDocument> second = Canvas(ControllerSecondId).GetDocument();
    InkStroke stroke;
    stroke.kind = InkTool::Pen;
    stroke.points = { { 10, 10 }, { 200, 120 } };
    // With fading off, the stroke can go missing only through the display change, not through
    // time.
    ASSERT_TRUE(second->AddStroke(stroke, InkFadeMode::Off, m_clock.NowNanoseconds()));

    Win32Compat::Testing::SetDisplays({ ControllerDisplay(u"\\\\.\\DISPLAY1", 0, 1920, 1080, 96, true) });
    EXPECT_EQ(ControllerCanvasIds(controller), std::vector<std::string> { ControllerFirstId });
    // The canvas is gone, but the session still keeps the document under the id of the absent
    // display.
    EXPECT_EQ(controller.State().documents.at(ControllerSecondId), second);

    Win32Compat::Testing::SetDisplays(ControllerTwoDisplays());
    // The new canvas finds the old document by display id, and its first stroke, index 0, is still
    // in effect.
    EXPECT_EQ(Canvas(ControllerSecondId).GetDocument(), second);
    EXPECT_TRUE(second->IsVisible(0));
}

TEST_F(InkSessionControllerTest, ToolModesSwitchTheSessionAndEveryCanvas)
{
    // act drives a fresh session, and the other fields are the state expected afterwards.
    struct Case {
        const char* name;
        std::function<void(InkSessionController&)> act;
        bool drawing;
        InkTool tool;
        InkBoardMode board;
    };
    // A fresh session has no earlier tool, so turning drawing on falls back to the pen. Once a
    // tool has been used, turning drawing off and on brings that tool back: Eraser, then None,
    // then Eraser. No row opens a board, so the board mode has to stay None throughout.
    const Case cases[] = {
        { "pen", [](InkSessionController& c) { c.SelectTool(InkTool::Pen); }, true, InkTool::Pen, InkBoardMode::None },
        { "drawing on takes the pen", [](InkSessionController& c) { c.ToggleDrawingActive(); }, true, InkTool::Pen,
            InkBoardMode::None },
        { "drawing on takes the last tool",
            [](InkSessionController& c) {
                c.SelectTool(InkTool::Eraser);
                c.SetDrawingActive(false);
                c.SetDrawingActive(true);
            },
            true, InkTool::Eraser, InkBoardMode::None },
        { "previous tool",
            [](InkSessionController& c) {
                c.SelectTool(InkTool::Pen);
                c.SelectTool(InkTool::Text);
                c.SelectPreviousTool();
            },
            true, InkTool::Pen, InkBoardMode::None },
        { "click-through again", [](InkSessionController& c) {
             c.SelectTool(InkTool::Line);
             c.SelectTool(InkTool::None);
         },
            false, InkTool::None, InkBoardMode::None },
        { "tool and styles together",
            [](InkSessionController& c) {
                InkToolStyles styles = c.ToolStyles();
                styles.arrowThickness = 8;
                c.SetToolAndStyles(InkTool::Arrow, styles);
            },
            true, InkTool::Arrow, InkBoardMode::None },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkSessionController& controller = Start();

        row.act(controller);

        EXPECT_EQ(controller.IsDrawingActive(), row.drawing);
        EXPECT_EQ(controller.CurrentTool(), row.tool);
        EXPECT_EQ(controller.BoardMode(), row.board);
        for (const auto& canvas : controller.Canvases()) {
            // Click-through lets the pointer pass; drawing takes it.
            EXPECT_EQ(canvas->GetInputPassthrough(), !row.drawing);
        }
        // The tool's enum value is the index of its toolbar button, None included, so the order of
        // the enum and of the buttons must agree.
        EXPECT_TRUE(controller.Toolbar()->ToolButton(static_cast<std::size_t>(row.tool))->GetIsChecked());
        m_controller.reset();
    }
}

TEST_F(InkSessionControllerTest, ShortcutsChangeTheToolAndAnnounceIt)
{
    // Each row goes through the same steps: prepare adjusts the styles, the tool is selected with
    // them, shortcut acts, then expected judges the styles and announcement the exact text shown.
    struct Case {
        const char* name;
        InkTool tool;
        std::function<void(InkToolStyles&)> prepare;
        std::function<void(InkSessionController&)> shortcut;
        std::function<bool(const InkToolStyles&)> expected;
        std::string announcement;
    };
    // UTF-8 bytes of a middle dot with a space on either side, the separator between the parts of
    // an announcement. The parts themselves are string keys, not translated words.
    const std::string dot = " \xC2\xB7 ";
    // Colour 0 picks the first palette entry and 6 steps to the next one, from red to yellow. Size
    // 2 picks a preset, 32 for text, while size 0 cycles: from 30 the highlighter wraps round to
    // 8. A thickness of 2.9 is announced as 2, where rounding would say 3, and the style keeps
    // 2.9. A shortcut that changes nothing still announces, and one that cannot apply says noColor
    // or noSize.
    const Case cases[] = {
        { "next colour", InkTool::Pen, [](InkToolStyles&) {},
            [](InkSessionController& c) { c.ApplyColorShortcut(6); },
            [](const InkToolStyles& s) { return s.penColor == InkPalette()[1]; },
            "scrivlet.tool.pen" + dot + "scrivlet.color.yellow" + dot + "scrivlet.shortcut.size 4" },
        { "colour already set", InkTool::Pen, [](InkToolStyles&) {},
            [](InkSessionController& c) { c.ApplyColorShortcut(0); },
            [](const InkToolStyles& s) { return s.penColor == InkPalette()[0]; },
            "scrivlet.tool.pen" + dot + "scrivlet.color.red" + dot + "scrivlet.shortcut.size 4" },
        { "no colour for the eraser", InkTool::Eraser, [](InkToolStyles&) {},
            [](InkSessionController& c) { c.ApplyColorShortcut(2); },
            [](const InkToolStyles& s) { return s.eraserDiameter == 24; },
            "scrivlet.tool.eraser" + dot + "scrivlet.shortcut.size 24" + dot + "scrivlet.shortcut.noColor" },
        { "larger text", InkTool::Text, [](InkToolStyles&) {},
            [](InkSessionController& c) { c.ApplySizeShortcut(2); },
            [](const InkToolStyles& s) { return s.textFontSize == 32; },
            "scrivlet.tool.text" + dot + "scrivlet.color.red" + dot + "scrivlet.shortcut.size 32" },
        { "cycling wraps to the smallest preset", InkTool::Highlighter,
            [](InkToolStyles& s) { s.highlighterThickness = 30; },
            [](InkSessionController& c) { c.ApplySizeShortcut(0); },
            [](const InkToolStyles& s) { return s.highlighterThickness == 8; },
            "scrivlet.tool.highlighter" + dot + "scrivlet.color.custom" + dot + "scrivlet.shortcut.size 8" },
        { "a size is announced toward zero", InkTool::Pen, [](InkToolStyles& s) { s.penThickness = 2.9; },
            [](InkSessionController& c) { c.ApplyColorShortcut(0); },
            [](const InkToolStyles& s) { return s.penThickness == 2.9; },
            "scrivlet.tool.pen" + dot + "scrivlet.color.red" + dot + "scrivlet.shortcut.size 2" },
        { "no size for a filled rectangle", InkTool::Rectangle,
            [](InkToolStyles& s) { s.rectangleMode = InkShapeMode::Fill; },
            [](InkSessionController& c) { c.ApplySizeShortcut(0); },
            [](const InkToolStyles& s) { return s.rectangleThickness == 4; },
            "scrivlet.tool.rectangle" + dot + "scrivlet.color.red" + dot + "scrivlet.shortcut.noSize" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkSessionController& controller = Start();
        InkToolStyles styles = controller.ToolStyles();
        row.prepare(styles);
        // This colour matches no palette entry, so the highlighter row must announce "custom". The
        // other rows carry it too, but their tools do not show it.
        styles.highlighterColor = Tovalin::Color::FromArgb(255, 1, 2, 3);
        controller.SetToolAndStyles(row.tool, styles);

        row.shortcut(controller);

        EXPECT_TRUE(row.expected(controller.ToolStyles()));
        EXPECT_EQ(Announcement(), row.announcement);
        m_controller.reset();
    }
}

TEST_F(InkSessionControllerTest, ShortcutsDoNothingWhileClickThrough)
{
    InkSessionController& controller = Start();
    // No tool has been picked since the start, so the shortcuts have nothing to act on. They must
    // leave all styles equal to this copy and stay silent.
    const InkToolStyles before = controller.ToolStyles();

    controller.ApplyColorShortcut(3);
    controller.ApplySizeShortcut(2);

    EXPECT_TRUE(controller.ToolStyles() == before);
    EXPECT_EQ(Announcement(), "");
}

TEST_F(InkSessionControllerTest, TheAnnouncementGoesAfterItsTime)
{
    InkSessionController& controller = Start();
    controller.SelectTool(InkTool::Pen);
    ASSERT_NE(Announcement(), "");

    // Tests both sides of the limit: the text still shows one millisecond before its time and is
    // gone exactly at it.
    m_delayed.AdvanceMilliseconds(InkCanvasWindow::AnnouncementMilliseconds - 1);
    EXPECT_NE(Announcement(), "");
    m_delayed.AdvanceMilliseconds(1);
    EXPECT_EQ(Announcement(), "");

    // Only the pen has been picked, and the click-through state before it does not count as a tool
    // to return to. The search is for part of the text, since the message may hold more.
    controller.SelectPreviousTool();
    EXPECT_NE(Announcement().find("scrivlet.shortcut.noPreviousTool"), std::string::npos);
}

// Moved to the top centre, the toolbar would hide the announcement: it shows under the toolbar instead.
TEST_F(InkSessionControllerTest, TheAnnouncementShowsUnderAToolbarAtTheTop)
{
    InkSessionController& controller = Start();
    InkToolbarWindow& toolbar = *controller.Toolbar();
    const std::optional<Tovalin::ScreenPoint> place = toolbar.GetPosition();
    ASSERT_TRUE(place.has_value());
    // Only y changes. Keeping the default x leaves the toolbar over the spot where the
    // announcement would appear.
    toolbar.RestorePosition(Tovalin::ScreenPoint { place->displayId, place->x, 16 });
    controller.SelectTool(InkTool::Pen);
    ASSERT_NE(Announcement(), "");
    InkCanvasWindow& canvas = Canvas(place->displayId);
    const std::optional<Tovalin::ScreenPoint> toolbarAt = toolbar.GetActualPosition();
    const std::optional<Tovalin::ScreenPoint> canvasAt = canvas.GetActualPosition();
    ASSERT_TRUE(toolbarAt && canvasAt);
    // The margin is measured inside the canvas, so the toolbar's screen position is first made
    // relative to it. With the toolbar 16 below the canvas top and 60 high, the margin would be 16
    // + 60 + 16 = 92, the last 16 being the gap.
    EXPECT_EQ(canvas.GetAnnouncement()->GetMargin().top,
        toolbarAt->y - canvasAt->y + toolbar.GetClientContentSize().height + 16);
}

TEST_F(InkSessionControllerTest, ChangedStylesAreHandedBackOnceAndSavedAfterTheDelay)
{
    InkSessionController& controller = Start();
    controller.SelectTool(InkTool::Pen);
    // Read after the tool is selected, so that only the style changes below are measured.
    const std::uint64_t unchanged = m_application->SettingsGeneration();

    controller.ApplySizeShortcut(2); // 4 -> 8
    const std::uint64_t generation = m_application->SettingsGeneration();
    EXPECT_GT(generation, unchanged);
    // The pen is already at 8, and the next call hands back the styles in use. Neither may raise
    // the generation, or unchanged settings would be written again.
    controller.ApplySizeShortcut(2); // 8 stays
    controller.SetToolAndStyles(InkTool::Pen, controller.ToolStyles());

    EXPECT_EQ(m_application->SettingsGeneration(), generation);
    // The settings take the new value at once; only the write to disk waits.
    EXPECT_EQ(m_application->Settings().toolStyles.penThickness, 8);
    EXPECT_TRUE(m_application->IsSettingsDirty());

    m_delayed.AdvanceMilliseconds(249);
    EXPECT_FALSE(m_application->IsSettingsSavePending());
    // The save is due 250 ms after the last change, not the first. Here 249 + 249 = 498 ms pass
    // without one, and a single millisecond more starts it.
    controller.ApplyColorShortcut(3); // a further change moves the save
    m_delayed.AdvanceMilliseconds(249);
    EXPECT_FALSE(m_application->IsSettingsSavePending());
    m_delayed.AdvanceMilliseconds(1);
    EXPECT_TRUE(m_application->IsSettingsSavePending());
    ASSERT_TRUE(Testing::WaitForSettingsSave(*m_application));
    EXPECT_FALSE(m_application->IsSettingsDirty());
    // A separate settings object reads the same path, so the value comes from the file and not
    // from memory.
    Tovalin::ApplicationSettings saved(m_application->SettingsStore().Path());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.TryGetInt("penThickness"), 8);
}

TEST_F(InkSessionControllerTest, InvalidStylesLeaveSessionCanvasesAndSettingsAlone)
{
    InkSessionController& controller = Start();
    controller.SelectTool(InkTool::Pen);
    InkToolStyles broken = controller.ToolStyles();
    // One refused value spoils the whole set, even though the pen in use does not need it.
    broken.eraserDiameter = 96.5;
    const std::uint64_t generation = m_application->SettingsGeneration();

    // The tool must not change either: the styles are checked before anything is applied, so Pen
    // stays selected and the diameter stays 24.
    EXPECT_THROW(controller.SetToolAndStyles(InkTool::Eraser, broken), std::invalid_argument);
    EXPECT_THROW(controller.SetToolStyles(broken), std::invalid_argument);

    EXPECT_EQ(controller.CurrentTool(), InkTool::Pen);
    EXPECT_EQ(controller.ToolStyles().eraserDiameter, 24);
    EXPECT_EQ(m_application->SettingsGeneration(), generation);
}

TEST_F(InkSessionControllerTest, APlatformCloseOfACanvasHidesEverythingUntilTheMarksComeBack)
{
    InkSessionController& controller = Start();
    controller.SelectTool(InkTool::Pen);
    ASSERT_TRUE(controller.IsToolbarVisible());

    // The false result means the canvas refused to close. The session treats the request as a wish
    // to hide, so the toolbar, the marks and every canvas go out of sight together, and the
    // windows live on.
    EXPECT_FALSE(Canvas(ControllerSecondId).RequestClose(Tovalin::WindowCloseReason::CloseRequested));

    EXPECT_FALSE(controller.IsToolbarVisible());
    EXPECT_FALSE(controller.AnnotationsVisible());
    for (const auto& canvas : controller.Canvases())
        EXPECT_FALSE(canvas->GetIsPlatformVisible());

    // One toggle undoes the hiding in full, and the tool chosen before it is still selected.
    controller.ToggleAnnotationsVisible();

    EXPECT_TRUE(controller.IsToolbarVisible());
    EXPECT_EQ(controller.CurrentTool(), InkTool::Pen);
    for (const auto& canvas : controller.Canvases())
        EXPECT_TRUE(canvas->GetIsPlatformVisible());
}

TEST_F(InkSessionControllerTest, DrawingOffGivesTheForegroundBackOrSaysWhyItCannot)
{
    // editorInFront says which window has the foreground when drawing begins: another program's,
    // which can get it back, or the program's own toolbar, which leaves nothing to return to.
    struct Case {
        const char* name;
        bool editorInFront;
        const char* announcement;
    };
    const Case cases[] = {
        { "the user worked in another application", true, "" },
        { "the user was in the toolbar", false, "scrivlet.shortcut.clickTarget" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkSessionController& controller = Start();
        WNDCLASSW editorClass {};
        editorClass.lpfnWndProc = &DefWindowProcW;
        editorClass.hInstance = GetModuleHandleW(nullptr);
        editorClass.lpszClassName = u"ScrivletSessionTestEditor";
        // On the second row the class is already registered and this call fails. That does no
        // harm, because the window is created by class name.
        RegisterClassW(&editorClass); // may exist already
        HWND editor = CreateWindowExW(0, u"ScrivletSessionTestEditor", u"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(editor, nullptr);
        // The test creates the editor itself, so it gets a different process id to count as
        // another application's window.
        Win32Compat::Testing::SetWindowProcessId(editor, 0x7777);
        Win32Compat::Testing::SetForegroundWindowAsUser(
            row.editorInFront ? editor : ControllerHandleOf(*controller.Toolbar()));
        // The application notes the window in front before its hot key acts.
        controller.CaptureForegroundWindow();

        controller.SelectTool(InkTool::Pen);
        // The hot key gave the program the foreground; the user draws on a canvas.
        Win32Compat::Testing::SetForegroundWindowAsUser(ControllerHandleOf(*controller.Canvases().front()));
        // Lets the announcement for the pen run out first, so any text seen later comes from
        // switching drawing off.
        m_delayed.AdvanceMilliseconds(InkCanvasWindow::AnnouncementMilliseconds);
        controller.SetDrawingActive(false);

        // With the editor noted earlier, the foreground returns to it and nothing is said. With
        // the toolbar noted, the user is asked to click the target instead.
        EXPECT_EQ(GetForegroundWindow() == editor, row.editorInFront);
        EXPECT_EQ(Announcement(), row.announcement);
        // Destroyed before the next row, which creates its own editor window.
        DestroyWindow(editor);
        m_controller.reset();
    }
}

TEST_F(InkSessionControllerTest, ARememberedToolbarPositionThatIsNotANumberPlacesTheToolbarByDefault)
{
    // Start() reads the remembered position, so it is written into the settings beforehand.
    InkSettings& settings = m_application->Settings();
    settings.rememberToolbarPosition = true;
    settings.hasToolbarPosition = true;
    settings.toolbarDisplayId = ControllerSecondId;
    // Only x is unusable; the display exists and y is an ordinary number. The position is still
    // rejected as a whole, so the toolbar lands on the first display and not on the remembered
    // second one.
    settings.toolbarX = std::nan("");
    settings.toolbarY = 50;

    InkSessionController& controller = Start();

    // Unlike after a plain start, a position is reported here although the toolbar took its
    // default place.
    const std::optional<Tovalin::ScreenPoint> position = controller.ToolbarPosition();
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->displayId, ControllerFirstId);
    EXPECT_TRUE(std::isfinite(position->x));
    EXPECT_TRUE(std::isfinite(position->y));
}

TEST_F(InkSessionControllerTest, AfterShutdownNothingActivatesOrHides)
{
    InkSessionController& controller = Start();
    // Taken only to prove that there was a toolbar. Shutdown() lets go of it, so the pointer must
    // not be used afterwards.
    InkToolbarWindow* toolbar = controller.Toolbar();
    ASSERT_NE(toolbar, nullptr);

    controller.Shutdown();

    EXPECT_TRUE(controller.Canvases().empty());
    EXPECT_EQ(controller.Toolbar(), nullptr);
    EXPECT_TRUE(controller.State().documents.empty());
    // Late calls can still arrive, from a hot key for instance. With no windows left, these two
    // have to return without effect.
    controller.HideAll();
    controller.CaptureForegroundWindow();
    EXPECT_FALSE(controller.IsToolbarVisible());
}

} // namespace
} // namespace Scrivlet
