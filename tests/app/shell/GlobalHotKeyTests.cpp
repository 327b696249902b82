/*
 * Follows a shortcut from the settings to the command it runs: gestures are compared and filtered,
 * turned into requests, registered with a fake hot-key service and dispatched back by row number.
 * The numeric value of InkCommand is the key throughout, as it indexes the settings, the action
 * table and the selection, and is the id a command is run by. The first tests call the policy
 * functions directly; the later ones run an application over a fake platform, whose services must
 * be set before its event loop starts. Command tests change a snapshot of the session as expected
 * and compare it with one taken after the command. The last tests do the same for shortcuts that
 * arrive as key events while drawing.
 */
#include "app/session/HotKeyActions.h"

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/session/InkSessionController.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/FakeDesktopCaptureService.h"
#include "tests/support/FakeGlobalHotKeyManager.h"
#include "tovalin/input/KeyboardEventArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Key;
using Tovalin::KeyGesture;
using Tovalin::KeyModifierRole;
using Tovalin::PhysicalKey;
namespace Modifier = Tovalin::KeyModifier;

// PrimaryCommand is read as Control and as the Windows key at once, so it collides with either,
// whichever it means on the running platform. Empty gestures collide with nothing, not even each
// other; otherwise two unassigned rows would count as duplicates. A physical and a logical key are
// different even for the same letter.
TEST(KeyGesturesConflict, ComparesKeysAndModifiersWithPrimaryCommandReadBothWays)
{
    struct Case {
        const char* what;
        KeyGesture a;
        KeyGesture b;
        bool conflict;
    };
    const KeyGesture primaryZ(Key::Z, KeyModifierRole::PrimaryCommand, 0);
    const Case cases[] = {
        { "same gesture", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D1, Modifier::Alt), true },
        { "other modifiers", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D1, Modifier::Control), false },
        { "other key", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D2, Modifier::Alt), false },
        { "empty against empty", KeyGesture(), KeyGesture(), false },
        { "empty against a key", KeyGesture(), KeyGesture(Key::A, 0), false },
        { "primary as Control", primaryZ, KeyGesture(Key::Z, Modifier::Control), true },
        { "primary as Windows key", primaryZ, KeyGesture(Key::Z, Modifier::Super), true },
        { "primary against Alt", primaryZ, KeyGesture(Key::Z, Modifier::Alt), false },
        { "primary against no modifier", primaryZ, KeyGesture(Key::Z, 0), false },
        { "primary with Shift against Control+Shift", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            KeyGesture(Key::Z, Modifier::Control | Modifier::Shift), true },
        { "primary with Shift against Control", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            KeyGesture(Key::Z, Modifier::Control), false },
        { "both primary", primaryZ, KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, 0), true },
        { "physical against logical of the same letter", KeyGesture(PhysicalKey::KeyA, 0), KeyGesture(Key::A, 0),
            false },
        { "same physical key", KeyGesture(PhysicalKey::KeyA, Modifier::Alt), KeyGesture(PhysicalKey::KeyA, Modifier::Alt),
            true },
        { "other physical key", KeyGesture(PhysicalKey::KeyA, 0), KeyGesture(PhysicalKey::KeyB, 0), false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Asked in both directions, because a duplicate must be found whichever of the two rows
        // comes first.
        EXPECT_EQ(KeyGesturesConflict(row.a, row.b), row.conflict);
        EXPECT_EQ(KeyGesturesConflict(row.b, row.a), row.conflict);
    }
}

// Rows 16, 17 and 21 to 31 need an active session that is not busy. Rows 0 and 18 need only that
// it is not busy. Rows 1 to 15, 19 and 20 are eligible in each state, which is why active makes no
// difference once busy is set.
TEST(GlobalHotKeyPolicy, EligibleRowsFollowBusyAndActive)
{
    struct Case {
        bool busy;
        bool active;
        std::vector<std::size_t> eligible;
    };
    // Both ends are included, and the extra ids are sorted in, since the result is compared with a
    // list collected in ascending order. range(1, 15, { 19, 20 }) gives 17 ids.
    auto range = [](std::size_t first, std::size_t last, std::vector<std::size_t> more = {}) {
        std::vector<std::size_t> ids;
        for (std::size_t id = first; id <= last; ++id)
            ids.push_back(id);
        ids.insert(ids.end(), more.begin(), more.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const Case cases[] = {
        { false, true, range(0, 31) },
        { false, false, range(0, 15, { 18, 19, 20 }) },
        { true, true, range(1, 15, { 19, 20 }) },
        { true, false, range(1, 15, { 19, 20 }) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "busy " << row.busy << " active " << row.active);
        std::vector<std::size_t> eligible;
        // Runs on to 39 although the last row is 31, so an id past the table has to come back as
        // not eligible too.
        for (std::size_t id = 0; id < 40; ++id) {
            if (IsGlobalHotKeyEligible(id, row.busy, row.active))
                eligible.push_back(id);
        }
        EXPECT_EQ(eligible, row.eligible);
    }
}

TEST(GlobalHotKeyPolicy, DefaultsWantOnlyTheFirstFourRows)
{
    // The result must not depend on active, because the four default rows are eligible with and
    // without drawing.
    for (const bool active : { false, true }) {
        const GlobalHotKeySelection selection = SelectGlobalHotKeys(DefaultGlobalHotKeys(), false, active);
        EXPECT_TRUE(selection.duplicates.empty());
        // Compares two truth values: a wanted gesture must be empty exactly when the row number is
        // above 3.
        for (std::size_t id = 0; id < InkCommandCount; ++id)
            EXPECT_EQ(selection.wanted[id].IsEmpty(), id > 3) << id;
        EXPECT_EQ(selection.wanted[0], KeyGesture(Key::D1, Modifier::Alt));
        EXPECT_EQ(selection.wanted[3], KeyGesture(Key::D4, Modifier::Alt));
    }
}

// The lower row number keeps a gesture and the higher one is reported and gets nothing. This is
// decided on the settings, not on what is registered at the moment; otherwise a shortcut would
// change its meaning whenever the earlier row became ineligible.
TEST(GlobalHotKeyPolicy, ADuplicateLosesToAnyEarlierRowEligibleOrNot)
{
    struct Case {
        const char* what;
        InkCommand first;
        KeyGesture firstGesture;
        InkCommand second;
        KeyGesture secondGesture;
        bool busy;
    };
    const KeyGesture altNine(Key::D9, Modifier::Alt);
    const Case cases[] = {
        { "both eligible", InkCommand::Hide, altNine, InkCommand::Mouse, altNine, false },
        // Clear is not wanted while busy, yet its gesture stays taken.
        { "earlier row not eligible", InkCommand::Clear, altNine, InkCommand::PointerHighlight, altNine, true },
        { "primary command against Control", InkCommand::Select, KeyGesture(Key::D9, Modifier::Control),
            InkCommand::Pen, KeyGesture(Key::D9, KeyModifierRole::PrimaryCommand, 0), false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The other rows stay empty, and empty gestures never conflict, so the one pair filled in
        // below is the only possible duplicate.
        InkHotKeys gestures {};
        gestures[static_cast<std::size_t>(row.first)] = row.firstGesture;
        gestures[static_cast<std::size_t>(row.second)] = row.secondGesture;
        const GlobalHotKeySelection selection = SelectGlobalHotKeys(gestures, row.busy, true);
        EXPECT_EQ(selection.duplicates, std::vector<InkCommand> { row.second });
        EXPECT_TRUE(selection.wanted[static_cast<std::size_t>(row.second)].IsEmpty());
        // Busy doubles as the expected result: it is set only in the case where the earlier row is
        // ineligible. Hide and Select therefore keep their gesture, while Clear has none wanted
        // although it still blocks the other row.
        EXPECT_EQ(selection.wanted[static_cast<std::size_t>(row.first)].IsEmpty(), row.busy);
    }
}

// The action name follows the application's identifier after a dot. An empty name gives the
// identifier alone, without a dot at the end.
TEST(HotKeyActions, RegistrationIdsNameTheApplicationAndTheAction)
{
    EXPECT_EQ(HotKeyRegistrationId("toggleDraw"), "com.dovrendal.scrivlet.toggleDraw");
    EXPECT_EQ(HotKeyRegistrationId(""), "com.dovrendal.scrivlet");
    EXPECT_EQ(HotKeyRegistrationId(HotKeyActionFor(InkCommand::PreviousTool).name),
        "com.dovrendal.scrivlet.previousTool");
}

// The position in the table must equal the command's number, because code goes from one to the
// other by a plain cast. Names have to differ since each becomes a registration id, and two equal
// ones would share a single registration.
TEST(HotKeyActions, EveryActionHasItsOwnNameAndALabel)
{
    for (std::size_t first = 0; first < HotKeyActions().size(); ++first) {
        const HotKeyAction& action = HotKeyActions()[first];
        EXPECT_EQ(static_cast<std::size_t>(action.command), first);
        EXPECT_FALSE(action.name.empty());
        // The prefix is nine characters long with its dot, so the comparison tells whether the key
        // starts with it.
        EXPECT_EQ(action.labelKey.substr(0, 9), "scrivlet.") << action.name;
        // Starting behind the current entry checks each pair once and never compares an entry with
        // itself.
        for (std::size_t second = first + 1; second < HotKeyActions().size(); ++second)
            EXPECT_NE(action.name, HotKeyActions()[second].name);
    }
}

// Repeat is off because a held gesture would otherwise run its command again and again, and a
// toggle such as hide would flicker between its two states.
TEST(GlobalHotKeyRequest, CarriesKeyModifiersIdAndLabelWithoutRepeat)
{
    const Tovalin::GlobalHotKeyRequest request = MakeGlobalHotKeyRequest(
        "com.dovrendal.scrivlet.hide", "Show or hide marks", KeyGesture(Key::D1, Modifier::Alt | Modifier::Shift));
    EXPECT_EQ(request.Key, static_cast<std::uint32_t>(Key::D1));
    EXPECT_EQ(request.Modifiers, Modifier::Alt | Modifier::Shift);
    EXPECT_FALSE(request.AllowRepeat);
    EXPECT_EQ(request.Name, "com.dovrendal.scrivlet.hide");
    EXPECT_EQ(request.Title, "Show or hide marks");
}

// A key of 0 marks a request that cannot be registered. PrimaryCommand becomes Control here and
// joins the modifiers already given. A role that has no modifier here clears the key as well, and
// a gesture with only a physical key keeps its modifiers but has no key to register.
TEST(GlobalHotKeyRequest, ResolvesRolesAndLeavesUnpressableGesturesWithoutAKey)
{
    struct Case {
        const char* what;
        KeyGesture gesture;
        std::uint32_t key;
        Tovalin::KeyModifiers modifiers;
    };
    const Case cases[] = {
        // The bare key would otherwise be taken from every program.
        { "primary command", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            static_cast<std::uint32_t>(Key::Z), Modifier::Control | Modifier::Shift },
        { "role without a modifier here", KeyGesture(Key::Left, KeyModifierRole::LineNavigation, 0), 0, 0 },
        { "physical key only", KeyGesture(PhysicalKey::KeyQ, Modifier::Alt), 0, Modifier::Alt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Tovalin::GlobalHotKeyRequest request = MakeGlobalHotKeyRequest("id", "label", row.gesture);
        EXPECT_EQ(request.Key, row.key);
        EXPECT_EQ(request.Modifiers, row.modifiers);
    }
}

// ---- the application's registration pass, dispatch and annotation shortcuts ----

std::string HotKeyShortName(const std::string& registrationName)
{
    const std::string prefix = "com.dovrendal.scrivlet.";
    // A name shorter than the prefix simply compares unequal. A name with another beginning comes
    // back whole, so that it stands out in a failed comparison instead of passing for a known
    // action.
    return registrationName.compare(0, prefix.size(), prefix) == 0 ? registrationName.substr(prefix.size())
                                                                    : registrationName;
}

// A gesture of its own for every row, so that no row is a duplicate of another.
InkHotKeys HotKeyDistinctGestures()
{
    InkHotKeys gestures {};
    for (std::size_t id = 0; id < gestures.size(); ++id) {
        // Rows 0 to 23 get Alt with F1 to F24, the rows from 24 on get Ctrl+Alt with letters from
        // A. Row 26, for example, is A plus 2, so Ctrl+Alt+C. This relies on the key values being
        // consecutive within both runs.
        gestures[id] = id < 24 ? KeyGesture(static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(id)), Modifier::Alt)
                               : KeyGesture(static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(id - 24)),
                                   Modifier::Control | Modifier::Alt);
    }
    return gestures;
}

// The whole application over the fake platform, with a fake global hot-key service; tests act while its
// event loop runs.
class GlobalHotKeyApplicationTest : public ::testing::Test {
protected:
    // Both members exist by the time this body runs. The service is set here, before Run, so the
    // registration pass made at startup already goes to the fake.
    GlobalHotKeyApplicationTest() { fixture.platform->globalHotKeyManager = hotKeys; }

    // The body runs inside the event loop, and the run must end with 0. A failed ASSERT here
    // leaves only this helper, so a test would go on with whatever follows its call.
    void Run(std::function<void()> body) { ASSERT_EQ(fixture.RunThen(std::move(body)), 0); }

    InkApplication& App() { return *fixture.application; }
    // Use only inside Run: an application that has not been run has no session controller, and
    // this would dereference null.
    InkSessionController& Controller() { return *App().SessionController(); }

    // Short names of the hot keys registered now, in id order.
    std::vector<std::string> Live() const
    {
        std::vector<std::string> names;
        // Goes through the action table and asks the fake about each entry, so the order does not
        // depend on when a row was registered.
        for (const HotKeyAction& action : HotKeyActions()) {
            if (hotKeys->IsLive(HotKeyRegistrationId(action.name)))
                names.emplace_back(action.name);
        }
        return names;
    }

    // A history rather than the present state: it keeps hot keys that were released later and
    // lists a row again when it was registered again.
    std::vector<std::string> Registered() const
    {
        std::vector<std::string> names;
        for (const std::string& name : hotKeys->RegisteredNames())
            names.push_back(HotKeyShortName(name));
        return names;
    }

    // The releases in the order they were made. Read together with Registered, it shows whether a
    // pass touched a row it should have left alone.
    std::vector<std::string> Unregistered() const
    {
        std::vector<std::string> names;
        for (const std::string& name : hotKeys->log->unregistered)
            names.push_back(HotKeyShortName(name));
        return names;
    }

    // Put together from localized texts, label first and then the reason, so the expectation does
    // not depend on the interface language.
    std::string FailureLine(InkCommand command, const char* messageKey)
    {
        return App().Localize(HotKeyActionFor(command).labelKey) + " " + App().Localize(messageKey);
    }

    Testing::InkApplicationOnFakePlatform fixture;
    // Shared with the platform, so a test can still set refusals, press hot keys and read the log
    // after the application has started using it.
    std::shared_ptr<Tovalin::Testing::FakeGlobalHotKeyManager> hotKeys =
        std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
};

// Keeps the order of the arguments. Commands have to be listed in table order when the result is
// compared with Live.
std::vector<std::string> HotKeyNamesOf(std::initializer_list<InkCommand> commands)
{
    std::vector<std::string> names;
    for (const InkCommand command : commands)
        names.emplace_back(HotKeyActionFor(command).name);
    return names;
}

TEST_F(GlobalHotKeyApplicationTest, DefaultsRegisterTheFirstFourRowsWithTheirLabels)
{
    Run([&] {
        // No pass is requested here: the one made while the application starts has already
        // registered the defaults.
        EXPECT_EQ(Live(), HotKeyNamesOf({ InkCommand::Hide, InkCommand::Mouse, InkCommand::ToggleDraw, InkCommand::Toolbar }));
        EXPECT_EQ(App().HotKeyFailureText(), "");
        const Tovalin::GlobalHotKeyRequest& first = hotKeys->log->registered.front();
        EXPECT_EQ(first.Name, "com.dovrendal.scrivlet.hide");
        EXPECT_EQ(first.Key, static_cast<std::uint32_t>(Key::D1));
        EXPECT_EQ(first.Modifiers, Modifier::Alt);
        EXPECT_FALSE(first.AllowRepeat);
        EXPECT_EQ(first.Title, App().Localize("scrivlet.settings.hotkey.hide"));
    });
}

// Shows which session states count as busy and active. Drawing or a shown board makes the session
// active; an open flyout, the feedback window or the settings window makes it busy. Each case
// starts a new application, so no state carries over.
TEST(GlobalHotKeyApplication, EligibleRowsFollowTheSessionState)
{
    struct Case {
        const char* what;
        std::function<void(InkApplication&)> setUp;
        bool busy;
        bool active;
    };
    const Case cases[] = {
        { "idle", [](InkApplication&) {}, false, false },
        { "drawing", [](InkApplication& app) { app.SessionController()->SetDrawingActive(true); }, false, true },
        { "board shown", [](InkApplication& app) { app.SessionController()->SetBoardMode(InkBoardMode::Blackboard); },
            false, true },
        { "flyout open while drawing",
            [](InkApplication& app) {
                app.SessionController()->SetDrawingActive(true);
                app.SetToolbarFlyoutOpen(true);
            },
            true, true },
        { "feedback window while idle", [](InkApplication& app) { app.OpenFeedbackWindow(); }, true, false },
        { "settings window while drawing",
            [](InkApplication& app) {
                app.SessionController()->SetDrawingActive(true);
                app.OpenSettingsWindow();
            },
            true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Testing::InkApplicationOnFakePlatform fixture;
        auto hotKeys = std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
        fixture.platform->globalHotKeyManager = hotKeys;
        fixture.RunThen([&] {
            InkApplication& app = *fixture.application;
            // With a separate gesture on each row, a row can be missing only because it is not
            // eligible, never because it is unassigned or a duplicate.
            app.Settings().globalHotKeys = HotKeyDistinctGestures();
            row.setUp(app);
            // Called directly because a change of session state only queues the refresh, which
            // would not have run yet at this point.
            app.RegisterHotKeys();
            for (const HotKeyAction& action : HotKeyActions()) {
                const auto id = static_cast<std::size_t>(action.command);
                EXPECT_EQ(hotKeys->IsLive(HotKeyRegistrationId(action.name)),
                    IsGlobalHotKeyEligible(id, row.busy, row.active))
                    << action.name;
            }
            // Being held back by the session state is normal and must not be shown to the user as
            // a failed shortcut.
            EXPECT_EQ(app.HotKeyFailureText(), "");
        });
    }
}

// The fake answers a registration with the status set for its id. Status 5 leads to the message
// about a shortcut in use, while 4 and 7 share the general one. A duplicate never reaches the
// service and gets its own message.
TEST(GlobalHotKeyApplication, RefusedRowsGiveOneFailureLineEachAndPlatformFailuresAreLogged)
{
    struct Case {
        const char* what;
        InkCommand row;
        std::int32_t status; // 0: bound as a duplicate of hide instead
        const char* messageKey;
        const char* english;
    };
    const Case cases[] = {
        { "duplicate", InkCommand::Mouse, 0, "scrivlet.settings.hotkeyDuplicate",
            "This shortcut is already assigned to another Scrivlet command." },
        { "taken by another program", InkCommand::Toolbar, 5, "scrivlet.settings.hotkeyConflict",
            "It is already in use." },
        { "other failure", InkCommand::ToggleDraw, 7, "scrivlet.settings.hotkeyFailed",
            "Could not register the shortcut." },
        { "key without a virtual key", InkCommand::ToggleDraw, 4, "scrivlet.settings.hotkeyFailed",
            "Could not register the shortcut." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Testing::InkApplicationOnFakePlatform fixture;
        auto hotKeys = std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
        fixture.platform->globalHotKeyManager = hotKeys;
        const std::string name(HotKeyActionFor(row.row).name);
        // Set before the run, so the pass made at startup already meets the refusal. The duplicate
        // is made in the settings while the application runs and therefore needs a pass of its
        // own.
        if (row.status != 0)
            hotKeys->statusByName[HotKeyRegistrationId(name)] = row.status;
        std::string expectedLine;
        fixture.RunThen([&] {
            InkApplication& app = *fixture.application;
            if (row.status == 0) {
                app.Settings().globalHotKeys[static_cast<std::size_t>(row.row)] = KeyGesture(Key::D1, Modifier::Alt);
                app.RegisterHotKeys();
            }
            expectedLine = app.Localize(HotKeyActionFor(row.row).labelKey) + " " + app.Localize(row.messageKey);
            EXPECT_EQ(app.HotKeyFailureText(), expectedLine);
            // The expected line comes from the same lookup as the actual one, so both would agree
            // even if the texts were missing. Comparing with the English wording rules that out.
            EXPECT_TRUE(expectedLine.ends_with(std::string(" ") + row.english)) << expectedLine;
            EXPECT_FALSE(hotKeys->IsLive(HotKeyRegistrationId(name)));
            // A refusal costs only its own row. In the duplicate case this also shows that the
            // earlier row keeps Alt+1.
            EXPECT_TRUE(hotKeys->IsLive("com.dovrendal.scrivlet.hide"));
        });
        std::vector<std::string> failures;
        for (const Testing::LoggedEvent& event : fixture.LogEvents()) {
            if (event.event == "hotkey.registerFailed")
                failures.push_back(event.fields);
        }
        // A duplicate is the user's own doing and is not logged; a platform refusal is, once per pass.
        if (row.status == 0) {
            EXPECT_TRUE(failures.empty());
        } else {
            // More than one pass may have run, so the number of events is left open. Each must
            // carry the same fields, for instance "id=toggleDraw failure=7".
            EXPECT_FALSE(failures.empty());
            for (const std::string& fields : failures)
                EXPECT_EQ(fields, "id=" + name + " failure=" + std::to_string(row.status));
        }
    }
}

TEST_F(GlobalHotKeyApplicationTest, FailureLinesAreJoinedByLineFeedsAndDescribeOnlyTheLastPass)
{
    // Stays in force for the whole test, so the second pass can be free of failures only because
    // nothing is requested for this row any more.
    hotKeys->statusByName["com.dovrendal.scrivlet.toolbar"] = 5;
    Run([&] {
        // Alt+1 already belongs to hide, so this row becomes the duplicate. Its line comes first
        // because mouse stands before toolbar in the table, although the two failures have
        // different causes.
        App().Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Mouse)] = KeyGesture(Key::D1, Modifier::Alt);
        App().RegisterHotKeys();
        EXPECT_EQ(App().HotKeyFailureText(),
            FailureLine(InkCommand::Mouse, "scrivlet.settings.hotkeyDuplicate") + "\n"
                + FailureLine(InkCommand::Toolbar, "scrivlet.settings.hotkeyConflict"));

        // Undoes the duplicate and unassigns the refused row. The text must then be empty, which
        // shows that a pass replaces the earlier lines and does not add to them.
        App().Settings().globalHotKeys = DefaultGlobalHotKeys();
        App().Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Toolbar)] = {};
        App().RegisterHotKeys();
        EXPECT_EQ(App().HotKeyFailureText(), "");
    });
}

// The system takes a registered hot key before a window sees the key press, so pressing an
// assigned gesture would run its command instead of being recorded.
TEST_F(GlobalHotKeyApplicationTest, WhileAGestureIsRecordedNoHotKeyIsRegistered)
{
    Run([&] {
        App().SetHotKeyCaptureActive(true);
        EXPECT_TRUE(Live().empty());
        // All four default rows are released within the call itself; no turn of the dispatcher is
        // needed, unlike after a change of the drawing state.
        EXPECT_EQ(Unregistered().size(), 4u);

        App().SetHotKeyCaptureActive(false);
        EXPECT_EQ(Live(), HotKeyNamesOf({ InkCommand::Hide, InkCommand::Mouse, InkCommand::ToggleDraw, InkCommand::Toolbar }));
    });
}

TEST_F(GlobalHotKeyApplicationTest, UndoAndRedoAreHeldOnlyWhileDrawingAndGoThroughTheDeferredRefresh)
{
    Run([&] {
        App().Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Undo)] =
            KeyGesture(Key::Z, Modifier::Control | Modifier::Alt);
        App().Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Redo)] =
            KeyGesture(Key::Y, Modifier::Control | Modifier::Alt);
        // Drawing is off, so this pass accepts the two new gestures in the settings but has no
        // reason to register them.
        App().RegisterHotKeys();
        EXPECT_FALSE(hotKeys->IsLive("com.dovrendal.scrivlet.undo"));

        Controller().SetDrawingActive(true);
        // The drawing change has only queued a pass, and this runs it. Without it the checks below
        // would still see the previous registrations.
        App().Dispatcher().ProcessQueue();
        EXPECT_TRUE(hotKeys->IsLive("com.dovrendal.scrivlet.undo"));
        EXPECT_TRUE(hotKeys->IsLive("com.dovrendal.scrivlet.redo"));

        Controller().SetDrawingActive(false);
        // Still registered, which proves that switching drawing off did not run the pass on the
        // spot.
        EXPECT_TRUE(hotKeys->IsLive("com.dovrendal.scrivlet.undo"));
        App().Dispatcher().ProcessQueue();
        EXPECT_FALSE(hotKeys->IsLive("com.dovrendal.scrivlet.undo"));
        EXPECT_FALSE(hotKeys->IsLive("com.dovrendal.scrivlet.redo"));
        // Only the default rows are left: the pass released undo and redo and kept the rows that
        // do not depend on drawing.
        EXPECT_EQ(Live().size(), 4u);
    });
}

// A pass compares the wanted gestures with those already held. Releasing and claiming an unchanged
// row again would give up its shortcut for a moment, during which another program could take it.
TEST_F(GlobalHotKeyApplicationTest, OnlyRowsWhoseGestureChangedAreRegisteredAgain)
{
    Run([&] {
        App().RegisterHotKeys();
        App().RegisterHotKeys();
        // Three passes have run by now, the one at startup and two here, yet each row was
        // registered once.
        EXPECT_EQ(Registered(), HotKeyNamesOf({ InkCommand::Hide, InkCommand::Mouse, InkCommand::ToggleDraw, InkCommand::Toolbar }));
        EXPECT_TRUE(Unregistered().empty());

        App().Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Toolbar)] = KeyGesture(Key::D5, Modifier::Alt);
        App().RegisterHotKeys();
        EXPECT_EQ(Unregistered(), HotKeyNamesOf({ InkCommand::Toolbar }));
        // Four registrations from the start and one more for the changed row. The assertion also
        // makes sure there is an entry for the calls to back() below.
        ASSERT_EQ(Registered().size(), 5u);
        EXPECT_EQ(Registered().back(), "toolbar");
        EXPECT_EQ(hotKeys->log->registered.back().Key, static_cast<std::uint32_t>(Key::D5));
    });
}

TEST(GlobalHotKeyApplication, AnUnavailableServiceRegistersAndReportsNothing)
{
    Testing::InkApplicationOnFakePlatform fixture;
    auto hotKeys = std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
    // Set before the run, so the pass at startup finds the service unavailable as well and the log
    // of registrations stays empty from the beginning.
    hotKeys->availability = 3;
    fixture.platform->globalHotKeyManager = hotKeys;
    fixture.RunThen([&] {
        InkApplication& app = *fixture.application;
        // A duplicate of hide, which could be detected without any service. Even this must not be
        // reported while no hot key can work at all.
        app.Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Mouse)] = KeyGesture(Key::D1, Modifier::Alt);
        app.RegisterHotKeys();
        EXPECT_TRUE(hotKeys->log->registered.empty());
        EXPECT_EQ(app.HotKeyFailureText(), "");
    });
}

// The fake calls back with a registration id, and the application has to find the command behind
// it. The effect is checked straight after the press, so the command runs within the callback.
TEST_F(GlobalHotKeyApplicationTest, APressedHotKeyRunsItsCommand)
{
    Run([&] {
        EXPECT_FALSE(Controller().IsDrawingActive());
        hotKeys->Press("com.dovrendal.scrivlet.toggleDraw");
        EXPECT_TRUE(Controller().IsDrawingActive());
        hotKeys->Press("com.dovrendal.scrivlet.mouse");
        EXPECT_FALSE(Controller().IsDrawingActive());
    });
}

// ---- dispatch and annotation shortcuts ----

// What the commands can change, taken before and after one.
struct HotKeySessionSnapshot {
    bool drawing = false;
    bool marksVisible = false;
    bool toolbarVisible = false;
    InkTool tool = InkTool::None;
    InkBoardMode board = InkBoardMode::None;
    InkFadeMode fade = InkFadeMode::Off;
    PointerHighlightSettings pointer;
    InkToolStyles styles;
    bool canUndo = false;
    bool canRedo = false;

    // Compares each field, so a new one takes part at once. It must then also be filled in
    // HotKeyTakeSnapshot, or both sides would hold its default and never differ.
    bool operator==(const HotKeySessionSnapshot&) const = default;

    // GoogleTest finds this through the argument type and uses it in failure messages. Of the tool
    // styles it prints only the pen's thickness and color, so two snapshots that print alike may
    // still differ in another style.
    friend void PrintTo(const HotKeySessionSnapshot& s, std::ostream* out)
    {
        *out << "{drawing " << s.drawing << ", marks " << s.marksVisible << ", toolbar " << s.toolbarVisible
             << ", tool " << int(s.tool) << ", board " << int(s.board) << ", fade " << int(s.fade) << ", highlight "
             << s.pointer.highlight << ", clicks " << s.pointer.clicks << ", pen " << s.styles.penThickness << " "
             << std::hex << s.styles.penColor.ToUInt32() << std::dec << ", undo " << s.canUndo << ", redo "
             << s.canRedo << "}";
    }
};

// Needs a running session, since the controller is dereferenced without a check. The values are
// stored in the snapshot, so later commands do not alter it.
HotKeySessionSnapshot HotKeyTakeSnapshot(InkApplication& app)
{
    InkSessionController& controller = *app.SessionController();
    HotKeySessionSnapshot snapshot;
    snapshot.drawing = controller.IsDrawingActive();
    snapshot.marksVisible = controller.AnnotationsVisible();
    snapshot.toolbarVisible = controller.IsToolbarVisible();
    snapshot.tool = controller.CurrentTool();
    snapshot.board = controller.BoardMode();
    snapshot.fade = controller.FadeMode();
    // The pointer options come from the application's settings, while the other values are asked
    // of the session controller.
    snapshot.pointer = app.Settings().pointer;
    snapshot.styles = controller.ToolStyles();
    snapshot.canUndo = controller.CanUndo();
    snapshot.canRedo = controller.CanRedo();
    return snapshot;
}

// Drawing with the pen, one stroke on the canvas.
void HotKeyStartDrawing(InkApplication& app)
{
    InkSessionController& controller = *app.SessionController();
    controller.SetDrawingActive(true);
    // Chosen explicitly so that the starting tool is known. The stroke that follows gives undo and
    // clear something to work on and makes CanUndo true in the starting snapshot.
    controller.SelectTool(InkTool::Pen);
    ASSERT_TRUE(controller.Canvases().front()->AddStroke(Testing::MakePenStroke(10, 10)));
}

// The whole application with a fake hot-key service and desktop capture (the mosaic tool needs one).
struct HotKeyCommandFixture {
    // Both services have to be in place before RunThen starts the application, so the constructor
    // sets them.
    HotKeyCommandFixture()
    {
        fixture.platform->globalHotKeyManager = hotKeys;
        fixture.platform->desktopCaptureService = captures;
    }

    Testing::InkApplicationOnFakePlatform fixture;
    std::shared_ptr<Tovalin::Testing::FakeGlobalHotKeyManager> hotKeys =
        std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
    std::shared_ptr<Tovalin::Testing::FakeDesktopCaptureService> captures =
        std::make_shared<Tovalin::Testing::FakeDesktopCaptureService>();
};

// Each case begins by drawing with the pen and one stroke on the canvas, then applies its own
// setup. The change describes the whole expected difference, so a command that alters anything
// else in the snapshot fails too. Row 18 is absent because the snapshot does not count marks.
TEST(HotKeyCommands, EachIdDrivesItsCommandAndNothingElse)
{
    struct Case {
        std::uint32_t id;
        std::function<void(InkApplication&)> setUp;
        std::function<void(HotKeySessionSnapshot&)> change;
    };
    auto none = [](InkApplication&) {};
    // Drawing off leaves the tool too.
    static constexpr auto Off = [](HotKeySessionSnapshot s) {
        s.drawing = false;
        s.tool = InkTool::None;
        return s;
    };
    // This helper and the next two return the change itself. They capture their argument by value,
    // because the returned function is called long after the helper has ended.
    auto tool = [](InkTool value) { return [value](HotKeySessionSnapshot& s) { s.tool = value; }; };
    // The expected size comes from the same StepSize the styles offer, so a case checks which mode
    // the command picks and not how far a step goes. Rows 21, 22 and 23 use modes 0, 1 and 2.
    auto size = [](int mode) { return [mode](HotKeySessionSnapshot& s) { s.styles.StepSize(InkTool::Pen, mode); }; };
    // Rows 25 to 30 stand for palette index 0 to 5, the row number less 25, so row 28 gives 3. Row
    // 24 lies outside that pattern and gives index 6.
    auto color = [](std::uint32_t index) {
        return [index](HotKeySessionSnapshot& s) { s.styles.ApplyPaletteColor(InkTool::Pen, index); };
    };
    const Case cases[] = {
        // Hiding the marks also leaves drawing.
        { 0, none, [](HotKeySessionSnapshot& s) { s = Off(s); s.marksVisible = false; } },
        { 1, none, [](HotKeySessionSnapshot& s) { s = Off(s); } },
        { 2, none, [](HotKeySessionSnapshot& s) { s = Off(s); } },
        { 2, [](InkApplication& app) { app.SessionController()->SetDrawingActive(false); },
            [](HotKeySessionSnapshot& s) {
                // Switching drawing on brings back the pen as well, although switching it off in
                // the setup had left no tool selected.
                s.drawing = true;
                s.tool = InkTool::Pen;
            } },
        { 3, none, [](HotKeySessionSnapshot& s) { s.toolbarVisible = false; } },
        { 3, [](InkApplication& app) { app.SessionController()->HideToolbar(); },
            [](HotKeySessionSnapshot& s) { s.toolbarVisible = true; } },
        { 4, none, tool(InkTool::Select) },
        { 6, none, tool(InkTool::Highlighter) },
        { 7, none, tool(InkTool::Line) },
        { 8, none, tool(InkTool::Arrow) },
        { 9, none, tool(InkTool::Rectangle) },
        { 10, none, tool(InkTool::Ellipse) },
        { 11, none, tool(InkTool::Text) },
        { 12, none, tool(InkTool::Eraser) },
        // The windows step aside while the mosaic's desktop capture runs.
        { 13, none,
            [](HotKeySessionSnapshot& s) {
                s.tool = InkTool::Mosaic;
                s.toolbarVisible = false;
            } },
        { 5, [](InkApplication& app) { app.SessionController()->SelectTool(InkTool::Line); }, tool(InkTool::Pen) },
        { 14, none, [](HotKeySessionSnapshot& s) { s.fade = InkFadeMode::Medium; } },
        { 15, none, [](HotKeySessionSnapshot& s) { s.board = InkBoardMode::Whiteboard; } },
        { 15,
            [](InkApplication& app) {
                // The board command opens the board named in the styles, not a fixed one: the case
                // above ends on the whiteboard, this one on the blackboard. With a board already
                // shown, the same command closes it, as the next case checks.
                InkToolStyles styles = app.SessionController()->ToolStyles();
                styles.boardStyle = static_cast<std::uint8_t>(InkBoardMode::Blackboard);
                app.SessionController()->SetToolStyles(styles);
            },
            [](HotKeySessionSnapshot& s) { s.board = InkBoardMode::Blackboard; } },
        { 15, [](InkApplication& app) { app.SessionController()->SetBoardMode(InkBoardMode::Blackboard); },
            [](HotKeySessionSnapshot& s) { s.board = InkBoardMode::None; } },
        { 16, none,
            [](HotKeySessionSnapshot& s) {
                // The single stroke is undone, so there is nothing more to undo and one step to
                // redo. Redo reverses both flags in the next case.
                s.canUndo = false;
                s.canRedo = true;
            } },
        { 17, [](InkApplication& app) { app.SessionController()->Undo(); },
            [](HotKeySessionSnapshot& s) {
                s.canUndo = true;
                s.canRedo = false;
            } },
        { 19, none, [](HotKeySessionSnapshot& s) { s.pointer.highlight = true; } },
        { 20, none, [](HotKeySessionSnapshot& s) { s.pointer.clicks = true; } },
        { 21, none, size(0) },
        { 22, none, size(1) },
        { 23, none, size(2) },
        { 24, none, color(6) },
        { 25, [](InkApplication& app) { app.SessionController()->ApplyColorShortcut(3); }, color(0) },
        { 26, none, color(1) },
        { 27, none, color(2) },
        { 28, none, color(3) },
        { 29, none, color(4) },
        { 30, none, color(5) },
        { 31, [](InkApplication& app) { app.SessionController()->SelectTool(InkTool::Eraser); }, tool(InkTool::Pen) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << row.id);
        // A new application for each case, so neither the styles nor the undo history of one can
        // affect another.
        HotKeyCommandFixture command;
        command.fixture.RunThen([&] {
            InkApplication& app = *command.fixture.application;
            HotKeyStartDrawing(app);
            row.setUp(app);
            // Taken after the setup, so that only the command itself accounts for the difference.
            HotKeySessionSnapshot expected = HotKeyTakeSnapshot(app);
            row.change(expected);
            app.ExecuteHotKeyCommand(row.id);
            // No queue is processed in between: the session must show the change as soon as the
            // command returns.
            EXPECT_EQ(HotKeyTakeSnapshot(app), expected);
        });
    }
}

// Tested apart from the other commands because the result is visible only in the document, where
// no active mark may remain.
TEST(HotKeyCommands, ClearRemovesTheMarks)
{
    HotKeyCommandFixture command;
    command.fixture.RunThen([&] {
        InkApplication& app = *command.fixture.application;
        HotKeyStartDrawing(app);
        app.ExecuteHotKeyCommand(static_cast<std::uint32_t>(InkCommand::Clear));
        EXPECT_EQ(app.SessionController()->Canvases().front()->GetDocument()->ActiveCount(), 0u);
    });
}

TEST(HotKeyCommands, IdsPastTheTableAndAMissingSessionDoNothing)
{
    {
        HotKeyCommandFixture command;
        command.fixture.RunThen([&] {
            InkApplication& app = *command.fixture.application;
            HotKeyStartDrawing(app);
            const HotKeySessionSnapshot before = HotKeyTakeSnapshot(app);
            // The table ends at 31. An id beyond it must be ignored and not used as an index.
            for (std::uint32_t id = 32; id <= 255; ++id)
                app.ExecuteHotKeyCommand(id);
            EXPECT_EQ(HotKeyTakeSnapshot(app), before);
        });
    }

    Tovalin::ApplicationOptions options;
    options.identity = BuildApplicationIdentity();
    options.platformBackend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
    options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 0;
    // Constructed but never run, so there is no session for the commands to act on.
    InkApplication bare(std::move(options));
    for (std::uint32_t id = 0; id < InkCommandCount; ++id)
        bare.ExecuteHotKeyCommand(id);
    // Each row must return without using the missing controller, and none of them may create a
    // session on the way.
    EXPECT_EQ(bare.SessionController(), nullptr);
}

// An open tool window makes the session busy, which applies to the command itself and not only to
// registration. A hot key that is still registered, or a direct call, therefore cannot change the
// marks behind the window, while choosing a tool remains possible.
TEST(HotKeyCommands, AnOpenToolWindowHoldsBackHideUndoRedoClearAndStyleActionsButNotTools)
{
    struct Case {
        InkCommand command;
        bool runs;
    };
    const Case cases[] = {
        { InkCommand::Hide, false },
        { InkCommand::Undo, false },
        { InkCommand::Redo, false },
        { InkCommand::Clear, false },
        { InkCommand::CycleSize, false },
        { InkCommand::Color2, false },
        { InkCommand::Highlighter, true },
        { InkCommand::Mouse, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(HotKeyActionFor(row.command).name);
        HotKeyCommandFixture command;
        command.fixture.RunThen([&] {
            InkApplication& app = *command.fixture.application;
            HotKeyStartDrawing(app);
            // Leaves one step to redo, so the redo command would have a visible effect if it were
            // let through.
            app.SessionController()->Undo();
            // A false result from opening is accepted when a tool window is visible anyway. The
            // next line states the condition the test really depends on.
            ASSERT_TRUE(app.OpenFeedbackWindow() || app.IsToolWindowVisible());
            ASSERT_TRUE(app.IsToolWindowVisible());
            const HotKeySessionSnapshot before = HotKeyTakeSnapshot(app);
            app.ExecuteHotKeyCommand(static_cast<std::uint32_t>(row.command));
            // Asks only whether anything changed. What the command does when it runs is covered by
            // the table of all rows.
            EXPECT_EQ(HotKeyTakeSnapshot(app) != before, row.runs);
        });
    }
}

// Both conditions hold back the style actions and leave the tools alone, so the test ends by
// switching a tool in the same state to show that commands are not blocked altogether.
TEST(HotKeyCommands, StyleActionsWaitWhileAFlyoutIsOpenOrAGestureIsRecorded)
{
    struct Case {
        const char* what;
        std::function<void(InkApplication&)> setUp;
    };
    const Case cases[] = {
        { "flyout", [](InkApplication& app) { app.SetToolbarFlyoutOpen(true); } },
        { "recording", [](InkApplication& app) { app.SetHotKeyCaptureActive(true); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        HotKeyCommandFixture command;
        command.fixture.RunThen([&] {
            InkApplication& app = *command.fixture.application;
            HotKeyStartDrawing(app);
            row.setUp(app);
            const HotKeySessionSnapshot before = HotKeyTakeSnapshot(app);
            // Relies on the style actions standing together from CycleSize to the end of the
            // table. One comparison after the loop is enough, since none of them may leave a
            // trace.
            for (std::uint32_t id = static_cast<std::uint32_t>(InkCommand::CycleSize); id < InkCommandCount; ++id)
                app.ExecuteHotKeyCommand(id);
            EXPECT_EQ(HotKeyTakeSnapshot(app), before);
            // The tools still switch.
            app.ExecuteHotKeyCommand(static_cast<std::uint32_t>(InkCommand::Eraser));
            EXPECT_EQ(app.SessionController()->CurrentTool(), InkTool::Eraser);
        });
    }
}

// These shortcuts reach the application as key events and use the annotation gestures, not the
// global ones. Handled and change are separate expectations: a held H is consumed but does
// nothing, whereas a key that matches no gesture or comes at the wrong time stays unhandled. Only
// the two size steps act again on a repeated event.
TEST(AnnotationShortcuts, MatchTheRecordsGesturesAndRepeatOnlyTheSizeSteps)
{
    struct Case {
        const char* what;
        std::function<void(InkApplication&)> setUp;
        Key key;
        Tovalin::KeyModifiers modifiers;
        bool repeat;
        bool handled;
        std::function<void(HotKeySessionSnapshot&)> change;
    };
    auto none = [](InkApplication&) {};
    // The snapshot must stay equal, whether the key was consumed without effect or not taken at
    // all.
    auto same = [](HotKeySessionSnapshot&) {};
    auto highlighter = [](HotKeySessionSnapshot& s) { s.tool = InkTool::Highlighter; };
    const Case cases[] = {
        { "H", none, Key::H, 0, false, true, highlighter },
        { "held H runs once", none, Key::H, 0, true, true, same },
        { "held ] steps on", none, Key::BracketRight, 0, true, true,
            [](HotKeySessionSnapshot& s) { s.styles.StepSize(InkTool::Pen, 2); } },
        { "held [ steps down", none, Key::BracketLeft, 0, true, true,
            [](HotKeySessionSnapshot& s) { s.styles.StepSize(InkTool::Pen, 1); } },
        { "Ctrl+Z undoes", none, Key::Z, Modifier::Control, false, true,
            [](HotKeySessionSnapshot& s) {
                s.canUndo = false;
                s.canRedo = true;
            } },
        { "Alt+H is not H", none, Key::H, Modifier::Alt, false, false, same },
        { "unbound key", none, Key::J, 0, false, false, same },
        { "a rebound key", [](InkApplication& app) {
              // The settings are read when the key arrives, so the new gesture works at once and
              // needs no registration pass, unlike a global hot key.
              app.Settings().annotationHotKeys[static_cast<std::size_t>(InkCommand::Highlighter)] =
                  KeyGesture(Key::J, Modifier::Shift);
          },
            Key::J, Modifier::Shift, false, true, highlighter },
        { "drawing off", [](InkApplication& app) { app.SessionController()->SetDrawingActive(false); }, Key::H, 0,
            false, false, same },
        { "recording a gesture", [](InkApplication& app) { app.SetHotKeyCaptureActive(true); }, Key::H, 0, false,
            false, same },
        { "flyout open", [](InkApplication& app) { app.SetToolbarFlyoutOpen(true); }, Key::H, 0, false, false, same },
        { "feedback window", [](InkApplication& app) { app.OpenFeedbackWindow(); }, Key::H, 0, false, false, same },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        HotKeyCommandFixture command;
        command.fixture.RunThen([&] {
            InkApplication& app = *command.fixture.application;
            HotKeyStartDrawing(app);
            row.setUp(app);
            HotKeySessionSnapshot expected = HotKeyTakeSnapshot(app);
            row.change(expected);
            // The gestures used here name logical keys, so the physical key can stay empty. The
            // repeat flag is what tells a held key from a new press.
            Tovalin::KeyboardEventArgs args(row.key, Tovalin::PhysicalKey::None, row.modifiers, row.repeat);
            app.HandleAnnotationShortcut(args);
            // Checked besides the snapshot because a consumed key without effect and an ignored
            // key leave the same session state.
            EXPECT_EQ(args.IsHandled(), row.handled);
            EXPECT_EQ(HotKeyTakeSnapshot(app), expected);
        });
    }
}

TEST(AnnotationShortcuts, AnEventAlreadyHandledIsLeftAlone)
{
    HotKeyCommandFixture command;
    command.fixture.RunThen([&] {
        InkApplication& app = *command.fixture.application;
        HotKeyStartDrawing(app);
        Tovalin::KeyboardEventArgs args(Key::H, Tovalin::PhysicalKey::KeyH, 0);
        // Marked before the call, as if another handler had already used the key.
        args.SetHandled();
        app.HandleAnnotationShortcut(args);
        // An unhandled H would select the highlighter, so a pen that is still selected proves the
        // event was skipped.
        EXPECT_EQ(app.SessionController()->CurrentTool(), InkTool::Pen);
    });
}

} // namespace
} // namespace Scrivlet
