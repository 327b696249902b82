/*
 * Checks how the settings window edits the shortcuts, from a gesture put into a box to the stored
 * tables, the live global registrations and the texts that show them. Each test hands a body to
 * the fixture, which runs it inside the event loop with the window open. Most bodies first put the
 * shortcut tables back to their defaults, then either set a box's gesture directly or send keys
 * through the fake window backend. Results are read back from the box, its validation message, the
 * application's settings and the fake hot-key service. Key presses need the Shortcuts tab drawn
 * and the window active first, because a box that is not laid out cannot take the keyboard.
 */
#include "app/windows/InkSettingsWindow.h"

#include "app/session/HotKeyActions.h"
#include "app/shell/InkApplication.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/FakeGlobalHotKeyManager.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Key;
using Tovalin::KeyGesture;
using Tovalin::KeyGestureBox;
using Tovalin::KeyModifierRole;
using Tovalin::PhysicalKey;
namespace Modifier = Tovalin::KeyModifier;

// The command's enum value is its row in both settings tables and in the window's arrays of boxes
// and help cells, so all of them have to keep the order of the enum.
constexpr std::size_t ShortcutTestRow(InkCommand command) { return static_cast<std::size_t>(command); }

// The application over the fake platform with a fake global hot-key service,
// and its settings window open while the event loop runs.
class SettingsShortcutsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the platform gets the same fake the tests
    // keep. That happens before any test starts the event loop, and the application registers with
    // an object the tests can question and script.
    SettingsShortcutsTest() { fixture.platform->globalHotKeyManager = hotKeys; }

    // Opens the window from within the running loop and expects the loop to end with 0. A fatal
    // assertion inside the body leaves only the body, not the test around it, so the tests keep
    // all their checks inside it.
    void RunWithWindow(std::function<void(InkSettingsWindow&)> body)
    {
        ASSERT_EQ(fixture.RunThen([&] {
            App().OpenSettingsWindow();
            // Work that opening the window has queued runs now, so the body does not meet a
            // half-prepared window.
            App().Dispatcher().ProcessQueue();
            ASSERT_NE(App().SettingsWindow(), nullptr);
            body(*App().SettingsWindow());
        }), 0);
    }

    InkApplication& App() { return *fixture.application; }

    // One command has two boxes, one per scope, at the same row of two arrays. The reference
    // belongs to the window's controls and is good only while the window lives.
    static KeyGestureBox& Box(InkSettingsWindow& window, InkCommand command, HotKeyScope scope)
    {
        const InkSettingsWindow::Controls& controls = window.GetControls();
        const auto& boxes = scope == HotKeyScope::Global ? controls.globalHotKeyBoxes : controls.annotationHotKeyBoxes;
        return *boxes[ShortcutTestRow(command)];
    }

    // The help page's text of the command's shortcut.
    static std::string Reference(InkSettingsWindow& window, InkCommand command, HotKeyScope scope)
    {
        const InkSettingsWindow::Controls& controls = window.GetControls();
        const auto& cells =
            scope == HotKeyScope::Global ? controls.shortcutReferenceGlobal : controls.shortcutReferenceAnnotation;
        return cells[ShortcutTestRow(command)]->GetText();
    }

    // An empty string stands for a valid box, which lets a test compare one value with either ""
    // or the localized refusal.
    static std::string ErrorOf(KeyGestureBox& box)
    {
        const Tovalin::ValidationResult result = Tovalin::Validation::GetResult(box);
        return result.IsValid() ? std::string() : result.Message();
    }

    // Collects the names in the order of the action table, so two results compare equal exactly
    // when the same shortcuts are live. The settings are not consulted: this is what the service
    // holds, not what the user has chosen.
    std::vector<std::string> Live() const
    {
        std::vector<std::string> names;
        for (const HotKeyAction& action : HotKeyActions()) {
            if (hotKeys->IsLive(HotKeyRegistrationId(action.name)))
                names.emplace_back(action.name);
        }
        return names;
    }

    Testing::InkApplicationOnFakePlatform fixture;
    // Shared with the fake platform. The tests use this pointer to ask what is registered and to
    // set the status a registration gets.
    std::shared_ptr<Tovalin::Testing::FakeGlobalHotKeyManager> hotKeys =
        std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
};

// The shortcut tables back to their defaults with one change, applied and shown.
void ShowShortcuts(InkApplication& app, InkSettingsWindow& window, const std::function<void(InkSettings&)>& change)
{
    // Starts from a copy of the current settings, so everything but the two tables stays as it is.
    // The change may be null. The refresh comes after the apply because it makes the boxes show
    // the new tables and drops the messages an earlier case left behind.
    InkSettings settings = app.Settings();
    settings.globalHotKeys = DefaultGlobalHotKeys();
    settings.annotationHotKeys = DefaultAnnotationHotKeys();
    if (change)
        change(settings);
    app.ApplySettings(settings);
    window.RefreshPage();
}

TEST_F(SettingsShortcutsTest, ARecordedGestureIsCheckedAgainstItsScopeAndTheOtherCommandsBeforeItIsApplied)
{
    // These are catalog keys, not texts. The expected message goes through the application's own
    // localization, so the test does not depend on the wording.
    constexpr const char* NeedModifier = "scrivlet.settings.hotkeyNeedModifier";
    constexpr const char* Reserved = "scrivlet.shortcut.reserved";
    constexpr const char* Duplicate = "scrivlet.settings.hotkeyDuplicate";
    // Moves Alt+1 from hide's global row to its annotation row. The global row has to be emptied,
    // or setting Alt+1 there would change nothing and the case would prove nothing.
    const auto hideAnnotatesWithAltOne = [](InkSettings& s) {
        s.annotationHotKeys[ShortcutTestRow(InkCommand::Hide)] = KeyGesture(Key::D1, Modifier::Alt);
        s.globalHotKeys[ShortcutTestRow(InkCommand::Hide)] = KeyGesture();
    };
    struct Case {
        const char* what;
        std::function<void(InkSettings&)> start;
        InkCommand command;
        HotKeyScope scope;
        KeyGesture gesture;
        const char* refusal; // nullptr: applied
    };
    // A global shortcut needs a modifier unless it is a function key: F5 passes, X does not. Esc
    // is refused in both scopes even with Ctrl, while Delete is reserved for annotating only when
    // plain, so Ctrl+Delete passes. A physical key is refused as a global even with Alt, yet may
    // stand alone while annotating. Duplicates are looked for in both scopes but only among other
    // commands, so hide may use Alt+1 twice and mouse may not use it at all. Undo's Z clashes with
    // Ctrl as well as with Super.
    const Case cases[] = {
        { "F5 alone, global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::F5, 0), nullptr },
        { "X alone, global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::X, 0), NeedModifier },
        { "Esc, global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::Escape, 0), NeedModifier },
        { "Ctrl+Esc, global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::Escape, Modifier::Control),
            NeedModifier },
        { "Esc, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation, KeyGesture(Key::Escape, 0), Reserved },
        { "Ctrl+Esc, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation,
            KeyGesture(Key::Escape, Modifier::Control), Reserved },
        { "Delete, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation, KeyGesture(Key::Delete, 0), Reserved },
        { "Backspace, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation, KeyGesture(Key::Backspace, 0),
            Reserved },
        { "Ctrl+Delete, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation,
            KeyGesture(Key::Delete, Modifier::Control), nullptr },
        { "Delete, global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::Delete, 0), NeedModifier },
        { "physical key, global", nullptr, InkCommand::Pen, HotKeyScope::Global,
            KeyGesture(PhysicalKey::KeyK, Modifier::Alt), NeedModifier },
        { "physical key, annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation, KeyGesture(PhysicalKey::KeyK, 0),
            nullptr },
        { "select's V for the pen", nullptr, InkCommand::Pen, HotKeyScope::Annotation, KeyGesture(Key::V, 0), Duplicate },
        { "hide's own global Alt+1 while annotating", nullptr, InkCommand::Hide, HotKeyScope::Annotation,
            KeyGesture(Key::D1, Modifier::Alt), nullptr },
        { "hide's own annotation Alt+1 as its global", hideAnnotatesWithAltOne, InkCommand::Hide, HotKeyScope::Global,
            KeyGesture(Key::D1, Modifier::Alt), nullptr },
        { "hide's Alt+1 for mouse", nullptr, InkCommand::Mouse, HotKeyScope::Global, KeyGesture(Key::D1, Modifier::Alt),
            Duplicate },
        { "undo's Ctrl+Z while annotating", nullptr, InkCommand::Pen, HotKeyScope::Annotation,
            KeyGesture(Key::Z, Modifier::Control), Duplicate },
        { "undo's Ctrl+Z as a global", nullptr, InkCommand::Redo, HotKeyScope::Global,
            KeyGesture(Key::Z, Modifier::Control), Duplicate },
        { "undo's Super+Z as a global", nullptr, InkCommand::Pen, HotKeyScope::Global, KeyGesture(Key::Z, Modifier::Super),
            Duplicate },
        { "redo's Ctrl+Shift+Z for undo", nullptr, InkCommand::Undo, HotKeyScope::Global,
            KeyGesture(Key::Z, Modifier::Control | Modifier::Shift), Duplicate },
        { "clearing", nullptr, InkCommand::Hide, HotKeyScope::Global, KeyGesture(), nullptr },
    };
    RunWithWindow([&](InkSettingsWindow& window) {
        for (const Case& row : cases) {
            SCOPED_TRACE(row.what);
            ShowShortcuts(App(), window, row.start);
            // Copied after the row's own change is applied, so the expectation starts from the
            // tables this case really begins with.
            const InkSettings before = App().Settings();
            KeyGestureBox& box = Box(window, row.command, row.scope);
            // Taken from the box and not from the table, because the two can differ: a stored
            // modifier role is shown as the platform's concrete key.
            const KeyGesture shown = box.GetGesture();
            // Setting the gesture is the whole edit. The check, the apply or the roll-back have
            // all happened when this returns, with no queue to pump.
            box.SetGesture(row.gesture);

            InkSettings expected = before;
            if (row.refusal == nullptr) {
                // A reference into the expected copy, so at most one cell differs from before.
                // Both tables are then compared whole, which also catches an edit that lands in
                // the wrong scope or on another command's row.
                auto& table = row.scope == HotKeyScope::Global ? expected.globalHotKeys : expected.annotationHotKeys;
                table[ShortcutTestRow(row.command)] = row.gesture;
            }
            EXPECT_EQ(ErrorOf(box), row.refusal == nullptr ? "" : App().Localize(row.refusal));
            EXPECT_EQ(App().Settings().globalHotKeys, expected.globalHotKeys);
            EXPECT_EQ(App().Settings().annotationHotKeys, expected.annotationHotKeys);
            // The box shows only what is set: a refused gesture goes, its message stays.
            EXPECT_EQ(box.GetGesture(), row.refusal == nullptr ? row.gesture : shown);
            // Holds after a refusal too: the tip has to go back together with the box and must not
            // keep the refused gesture.
            EXPECT_EQ(Tovalin::ToolTip::GetTip(box), Tovalin::ContentValue::FromData(box.GetDisplayText()));
        }
    });
}

TEST_F(SettingsShortcutsTest, TheRefreshShowsRolesAsThePlatformsKeysWithoutStoringThemAndDropsErrors)
{
    RunWithWindow([&](InkSettingsWindow& window) {
        ShowShortcuts(App(), window, nullptr);
        KeyGestureBox& pen = Box(window, InkCommand::Pen, HotKeyScope::Annotation);
        // V already belongs to select, so this is refused and leaves a message for the refresh to
        // remove.
        pen.SetGesture(KeyGesture(Key::V, 0));
        ASSERT_NE(ErrorOf(pen), "");
        // Read after the refused edit, so that only the refresh below could still move it.
        const std::uint64_t generation = App().SettingsGeneration();
        const InkSettings before = App().Settings();

        window.RefreshPage();

        const std::size_t redo = ShortcutTestRow(InkCommand::Redo);
        // The record keeps the role of the primary command key, and the box shows it as Control on
        // this platform. If the refresh wrote the shown gesture back, the role would be lost and
        // the generation would move.
        EXPECT_EQ(before.annotationHotKeys[redo], KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift));
        EXPECT_EQ(Box(window, InkCommand::Redo, HotKeyScope::Annotation).GetGesture(),
            KeyGesture(Key::Z, Modifier::Control | Modifier::Shift));
        EXPECT_EQ(Reference(window, InkCommand::Redo, HotKeyScope::Annotation), "Ctrl+Shift+Z");
        EXPECT_EQ(Reference(window, InkCommand::Hide, HotKeyScope::Global), "Alt+1");
        EXPECT_EQ(Box(window, InkCommand::Hide, HotKeyScope::Global).GetGesture(), KeyGesture(Key::D1, Modifier::Alt));
        EXPECT_EQ(pen.GetGesture(), KeyGesture(Key::P, 0));
        EXPECT_EQ(ErrorOf(pen), "");
        // Showing is not editing: nothing echoes back into the record.
        EXPECT_EQ(App().SettingsGeneration(), generation);
        EXPECT_EQ(App().Settings().annotationHotKeys, before.annotationHotKeys);
        EXPECT_EQ(App().Settings().globalHotKeys, before.globalHotKeys);
    });
}

TEST_F(SettingsShortcutsTest, AClearedShortcutShowsAsUnassignedInTheHelpTable)
{
    RunWithWindow([&](InkSettingsWindow& window) {
        ShowShortcuts(App(), window, nullptr);
        // The pen has no global shortcut by default, so its cell shows this text from the start.
        // Its annotation cell begins with P and has to reach the same text by being cleared.
        const std::string unassigned = App().Localize("scrivlet.help.unassigned");
        EXPECT_EQ(Reference(window, InkCommand::Pen, HotKeyScope::Global), unassigned);
        EXPECT_EQ(Reference(window, InkCommand::Pen, HotKeyScope::Annotation), "P");

        Box(window, InkCommand::Pen, HotKeyScope::Annotation).SetGesture(KeyGesture());
        EXPECT_TRUE(App().Settings().annotationHotKeys[ShortcutTestRow(InkCommand::Pen)].IsEmpty());
        // The help cell is read again only after the help page has been shown, while the setting
        // itself is already empty before that.
        window.ShowHelp(false);
        EXPECT_EQ(Reference(window, InkCommand::Pen, HotKeyScope::Annotation), unassigned);
    });
}

// The Shortcuts tab drawn once in the active window, so its boxes are laid out and can take the keyboard.
void ActivateShortcutsTab(InkSettingsWindow& window)
{
    // The order matters: the tab is chosen, its queued work runs, one frame lays the page out, and
    // only then does the window become active. Without the frame the boxes have no place in the
    // window and recording could not start.
    window.SelectTab(InkSettingsWindow::Tab::Shortcuts);
    window.Application().Dispatcher().ProcessQueue();
    Tovalin::Testing::WindowCpuFrames frames(window);
    frames.Render();
    Tovalin::Testing::WindowTestApplication::BackendOf(window).SendInputState(
        { 1, Tovalin::WindowInputState::FocusInWindow });
}

// One key down and up on the window, as the platform delivers it to the active window.
void PressOnSettingsWindow(Tovalin::Window& window, Key key, Tovalin::KeyModifiers modifiers)
{
    Tovalin::Testing::FakeWindowBackend& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
    backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
    // Down first, then up, each in a fresh event with the same key and modifiers. Both are needed
    // for a complete press, as some controls may wait for the release.
    for (const std::int32_t kind : { 0, 1 }) {
        Tovalin::KeyboardInputEvent input;
        input.kind = kind;
        input.key = key;
        input.modifiers = modifiers;
        backend.SendKey(input);
    }
}

TEST_F(SettingsShortcutsTest, WhileABoxRecordsTheGlobalShortcutsStepAsideSoTheyCanBeRecorded)
{
    RunWithWindow([&](InkSettingsWindow& window) {
        ShowShortcuts(App(), window, nullptr);
        App().Dispatcher().ProcessQueue();
        // The state to come back to. It must not be empty, or finding nothing live during the
        // recording would be no proof that the shortcuts stepped aside.
        const std::vector<std::string> registered = Live();
        ASSERT_FALSE(registered.empty());

        KeyGestureBox& pen = Box(window, InkCommand::Pen, HotKeyScope::Global);
        ActivateShortcutsTab(window);
        // Recording starts the capture, which takes every global shortcut off the service.
        // Otherwise the service would catch Alt+2 before the window could see it.
        ASSERT_TRUE(pen.StartRecording());
        EXPECT_TRUE(App().IsHotKeyCaptureActive());
        EXPECT_TRUE(Live().empty());

        // Mouse mode's Alt+2 reaches the box instead of running the command, and is refused there.
        PressOnSettingsWindow(window, Key::D2, Modifier::Alt);
        // The refusal ends the recording just as an accepted gesture would: the box is empty
        // again, the capture is over and the same names are live as before.
        EXPECT_TRUE(pen.GetGesture().IsEmpty());
        EXPECT_EQ(ErrorOf(pen), App().Localize("scrivlet.settings.hotkeyDuplicate"));
        EXPECT_FALSE(pen.GetIsRecording());
        EXPECT_FALSE(App().IsHotKeyCaptureActive());
        EXPECT_EQ(Live(), registered);
        EXPECT_TRUE(App().Settings().globalHotKeys[ShortcutTestRow(InkCommand::Pen)].IsEmpty());
    });
}

// By keyboard alone: Tab to a box, Enter, the keys. The box keeps the focus
// and its ring, shows only what is set, with the refusal's message under it,
// and its tip, opened by the focus, leaves the box above in sight.
TEST_F(SettingsShortcutsTest, ABoxRecordedByKeyboardKeepsItsRingAndShowsOnlyWhatIsSet)
{
    // Each row builds on the one before, and shown is what the box holds after its key. Ctrl+K is
    // accepted, the refused V leaves Ctrl+K in place, Delete clears it to None, and the refused
    // Ctrl+Esc leaves None.
    struct Case {
        const char* what;
        Key key;
        Tovalin::KeyModifiers modifiers;
        const char* shown;
        const char* refusal;
    };
    const Case cases[] = {
        { "accepted", Key::K, Modifier::Control, "Ctrl+K", nullptr },
        { "select's V", Key::V, Modifier::None, "Ctrl+K", "scrivlet.settings.hotkeyDuplicate" },
        { "plain Delete is the clear key", Key::Delete, Modifier::None, "None", nullptr },
        { "Esc", Key::Escape, Modifier::Control, "None", "scrivlet.shortcut.reserved" },
    };
    RunWithWindow([&](InkSettingsWindow& window) {
        ShowShortcuts(App(), window, nullptr);
        ActivateShortcutsTab(window);
        KeyGestureBox& pen = Box(window, InkCommand::Pen, HotKeyScope::Annotation);
        Tovalin::FocusManager& focus = *window.GetFocusManager();
        // Tabs until the box has the focus, however many controls come before it. The limit of 200
        // only keeps a box that cannot be reached from looping forever; the assertion below then
        // reports it.
        for (int tabs = 0; tabs < 200 && focus.GetFocusedElement() != &pen; ++tabs)
            PressOnSettingsWindow(window, Key::Tab, Modifier::None);
        ASSERT_EQ(focus.GetFocusedElement(), &pen);

        for (const Case& row : cases) {
            SCOPED_TRACE(row.what);
            // Delete clears the box only while it is not recording. After Enter it would count as
            // a recorded gesture and be refused as reserved, so this row skips Enter.
            if (row.key != Key::Delete) {
                PressOnSettingsWindow(window, Key::Enter, Modifier::None);
                ASSERT_TRUE(pen.GetIsRecording());
            }
            PressOnSettingsWindow(window, row.key, row.modifiers);
            EXPECT_FALSE(pen.GetIsRecording());
            EXPECT_EQ(focus.GetFocusedElement(), &pen);
            EXPECT_TRUE(pen.GetIsFocusVisible());
            EXPECT_EQ(pen.GetDisplayText(), row.shown);
            EXPECT_EQ(Tovalin::ToolTip::GetTip(pen), Tovalin::ContentValue::FromData(std::string(row.shown)));
            EXPECT_EQ(ErrorOf(pen), row.refusal == nullptr ? "" : App().Localize(row.refusal));
            // An empty gesture is spelled None here, to match the placeholder the box shows. The
            // stored value and the shown text can then be compared in one check for accepted,
            // refused and cleared rows alike.
            const KeyGesture stored = App().Settings().annotationHotKeys[ShortcutTestRow(InkCommand::Pen)];
            EXPECT_EQ(stored.IsEmpty() ? std::string("None") : stored.ToString(), row.shown);
        }

        // The focus moves on to the next box by Tab; its tip opens below it,
        // clear of the box above.
        KeyGestureBox& global = Box(window, InkCommand::Pen, HotKeyScope::Global);
        KeyGestureBox& next = Box(window, InkCommand::Highlighter, HotKeyScope::Annotation);
        // Set before the focus arrives, so the tip has a shortcut of its own to show.
        next.SetGesture(KeyGesture(Key::F8, Modifier::Control));
        PressOnSettingsWindow(window, Key::Tab, Modifier::None);
        ASSERT_EQ(focus.GetFocusedElement(), &global);
        PressOnSettingsWindow(window, Key::Tab, Modifier::None);
        ASSERT_EQ(focus.GetFocusedElement(), &next);
        Tovalin::ToolTipService& tips = *window.GetToolTipService();
        // The tip does not open at once with the focus, so the dispatcher is pumped until it does.
        // The owner is checked next, because a tip still open for another box would make the
        // positions meaningless.
        ASSERT_TRUE(Tovalin::Testing::PumpUntil(App().Dispatcher(), [&] { return tips.IsShown(); }));
        ASSERT_EQ(tips.GetOwner(), &next);
        // Both boxes are taken to root coordinates, and y grows downwards. With a box at y 100 and
        // 32 high, the tip has to start at 132 or lower.
        const Tovalin::Rect above = pen.TransformRectToRoot(pen.GetLocalBounds());
        const Tovalin::Rect box = next.TransformRectToRoot(next.GetLocalBounds());
        const Tovalin::Rect tip = tips.GetPopup()->GetPlacementRect();
        EXPECT_GE(tip.y, box.y + box.height) << "the tip covers its own box";
        EXPECT_GE(tip.y, above.y + above.height) << "the tip covers the box above";
    });
}

TEST_F(SettingsShortcutsTest, ClosingTheWindowWhileABoxRecordsRestoresTheGlobalShortcuts)
{
    RunWithWindow([&](InkSettingsWindow& window) {
        App().Dispatcher().ProcessQueue();
        ASSERT_FALSE(Live().empty());
        ActivateShortcutsTab(window);
        ASSERT_TRUE(Box(window, InkCommand::Hide, HotKeyScope::Global).StartRecording());
        ASSERT_TRUE(App().IsHotKeyCaptureActive());

        // No key has ended the recording, so closing has to end the capture by itself. If it did
        // not, the global shortcuts would stay off after the window is gone.
        window.CloseNow(Tovalin::WindowCloseReason::CloseRequested);
        ASSERT_TRUE(window.IsClosed());
        App().Dispatcher().ProcessQueue();
        EXPECT_FALSE(App().IsHotKeyCaptureActive());
        EXPECT_FALSE(Live().empty());
    });
}

TEST_F(SettingsShortcutsTest, TheReportNamesTheGlobalShortcutsTheLastRegistrationRefused)
{
    // Set before the loop runs, so the refusal is already in place when the window opens and its
    // report is first filled.
    hotKeys->statusByName[HotKeyRegistrationId("mouse")] = 5;
    RunWithWindow([&](InkSettingsWindow& window) {
        window.RefreshPage();
        const std::string mouseLine = App().Localize("scrivlet.settings.hotkey.mouse") + " "
            + App().Localize("scrivlet.settings.hotkeyConflict");
        EXPECT_EQ(App().HotKeyFailureText(), mouseLine);
        EXPECT_EQ(window.GetControls().hotKeyReportText->GetText(), mouseLine);

        // Applying a shortcut registers again, and the report follows.
        hotKeys->statusByName[HotKeyRegistrationId("pen")] = 5;
        Box(window, InkCommand::Pen, HotKeyScope::Global).SetGesture(KeyGesture(Key::P, Modifier::Control | Modifier::Alt));
        EXPECT_EQ(window.GetControls().hotKeyReportText->GetText(), App().HotKeyFailureText());
        EXPECT_NE(App().HotKeyFailureText().find(App().Localize("scrivlet.tool.pen")), std::string::npos);

        hotKeys->statusByName.clear();
        // A different gesture from the last one, so the box really changes and registers once
        // more, now with nothing refused.
        Box(window, InkCommand::Pen, HotKeyScope::Global).SetGesture(KeyGesture(Key::P, Modifier::Control));
        EXPECT_EQ(window.GetControls().hotKeyReportText->GetText(), App().HotKeyFailureText());
    });
}

TEST_F(SettingsShortcutsTest, TheBoxesTextsFollowTheLanguageAndTheirTipsTheirShortcut)
{
    RunWithWindow([&](InkSettingsWindow& window) {
        ShowShortcuts(App(), window, nullptr);
        KeyGestureBox& pen = Box(window, InkCommand::Pen, HotKeyScope::Global);
        EXPECT_EQ(pen.GetPlaceholderText(), "None");
        EXPECT_EQ(pen.GetRecordingText(), "Press a key...");
        EXPECT_EQ(pen.GetMinWidth(), 140);
        EXPECT_EQ(pen.GetHeight(), 32);
        EXPECT_TRUE(pen.GetIsClearEnabled());

        InkSettings german = App().Settings();
        german.locale = "de";
        // The page is not refreshed here: applying the settings alone has to carry the new
        // language to boxes that are already open.
        App().ApplySettings(german);
        EXPECT_EQ(pen.GetPlaceholderText(), "Keine");
        EXPECT_EQ(pen.GetRecordingText(), "Taste drücken...");

        KeyGestureBox& hide = Box(window, InkCommand::Hide, HotKeyScope::Global);
        EXPECT_EQ(Tovalin::ToolTip::GetTip(hide), Tovalin::ContentValue::FromData(std::string("Alt+1")));
        // A function key needs no modifier, so this is applied and the tip has to change from
        // Alt+1 to F7 with it.
        hide.SetGesture(KeyGesture(Key::F7, 0));
        EXPECT_EQ(Tovalin::ToolTip::GetTip(hide), Tovalin::ContentValue::FromData(hide.GetDisplayText()));
        EXPECT_EQ(hide.GetDisplayText(), "F7");
    });
}

} // namespace
} // namespace Scrivlet
