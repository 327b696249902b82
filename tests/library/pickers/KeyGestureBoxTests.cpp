/*
 * Drives a shortcut-recording box inside a shown window with a fake backend. Key strokes enter
 * through the backend, as real input would, and the tests then read the gesture, the display text,
 * the recording flag and the focus. A press during recording only makes a pending gesture; the
 * release of that same key commits it, and anything that ends recording earlier drops it. Tests
 * that record first call the fixture's start helper, which also empties the log of recording
 * changes. The later tests cover pointer presses, the template parts and the automation peer.
 * Table tests reuse one box, so their loops set up or restore its state for each row.
 */
#include "tovalin/library/pickers/KeyGestureBox.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/KeyGestureBoxPeer.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr KeyModifiers Ctrl = KeyModifier::Control;
constexpr KeyModifiers Shift = KeyModifier::Shift;

// One raw key: a press or a release of a logical key with its physical key
// and the modifiers down at that moment.
struct KeyStroke {
    bool release = false;
    Key key = Key::None;
    KeyModifiers modifiers = KeyModifier::None;
    PhysicalKey physical = PhysicalKey::None;
    bool repeat = false;
};

// The physical key stays None unless given, which is enough for logical matching; a box that
// matches physically makes no gesture from such a stroke.
KeyStroke Down(Key key, KeyModifiers modifiers = KeyModifier::None, PhysicalKey physical = PhysicalKey::None)
{
    return { false, key, modifiers, physical, false };
}

// The modifiers are those still down at the release, which may be fewer than at the press.
KeyStroke Up(Key key, KeyModifiers modifiers = KeyModifier::None, PhysicalKey physical = PhysicalKey::None)
{
    return { true, key, modifiers, physical, false };
}

// A repeat is a press with the repeat flag set, as sent while a key is held; it has no release of
// its own.
KeyStroke Repeat(Key key, KeyModifiers modifiers = KeyModifier::None)
{
    return { false, key, modifiers, PhysicalKey::None, true };
}

// A shown, active window holding a shortcut box and a second focusable
// control after it.
class KeyGestureBoxTest : public ::testing::Test {
protected:
    KeyGestureBoxTest()
    {
        // The second control must be focusable, so that Tab has somewhere to go and tests can take
        // the focus away from the box.
        other->SetIsFocusable(true);
        panel->AddChild(box);
        panel->AddChild(other);
        window->SetContent(ContentValue(panel));
        window->Show(true);
        // Makes the window active with the focus inside it. A pointer press in an inactive window
        // does not start recording, so the tests need this as their normal state.
        Backend().SendInputState({ 1, WindowInputState::FocusInWindow });
        window->Measure({ 400, 300 });
        window->Arrange({ 0, 0, 400, 300 });
        // Logs each new value of the flag, so tests can tell one stop from several, which the
        // final state alone would not show.
        recordingLog = box->SubscribePropertyChanged(KeyGestureBox::IsRecordingProperty(),
            [this](const PropertyChangedEventArgs& args) { recordingChanges.push_back(args.newValue.Unbox<bool>()); });
    }

    // This body runs before the members are destroyed, so the window closes and the work posted to
    // the application runs while the fixture's objects still exist.
    ~KeyGestureBoxTest() override
    {
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Testing::FakeWindowBackend& Backend() const { return Testing::WindowTestApplication::BackendOf(*window); }
    FocusManager& Focus() const { return *window->GetFocusManager(); }

    // Whether the key was handled.
    bool Send(const KeyStroke& stroke)
    {
        KeyboardInputEvent input;
        // The backend event tells a release from a press by number: 1 for a release, 0 for a
        // press, including a repeated one.
        input.kind = stroke.release ? 1 : 0;
        input.key = stroke.key;
        input.physicalKey = stroke.physical;
        input.modifiers = stroke.modifiers;
        input.isRepeat = stroke.repeat;
        return Backend().SendKey(input).handled;
    }

    // Sends the strokes in order and ignores whether each was handled; tests that care about that
    // call Send themselves.
    void SendAll(const std::vector<KeyStroke>& strokes)
    {
        for (const KeyStroke& stroke : strokes)
            Send(stroke);
    }

    // Leaves the box focused and recording with nothing pending. The release of Enter is sent too,
    // so it cannot mix with the strokes of the test. The log is emptied last, so the start is not
    // in it and a later stop shows up as a single false. The box must be enabled and not
    // read-only. A failed ASSERT here leaves only this helper, not the calling test.
    void StartRecordingByEnter()
    {
        ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Programmatic, KeyModifier::None));
        ASSERT_TRUE(Send(Down(Key::Enter)));
        Send(Up(Key::Enter));
        ASSERT_TRUE(box->GetIsRecording());
        recordingChanges.clear();
    }

    // First, so that it outlives the window.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<KeyGestureBox> box = std::make_shared<KeyGestureBox>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    std::vector<bool> recordingChanges;
    // Declared last and therefore destroyed first, while the vector its callback writes to still
    // exists.
    Subscription recordingLog;
};

TEST_F(KeyGestureBoxTest, EnterStartsRecordingAndTheReleaseOfTheKeyCommitsWhatWasPressed)
{
    box->SetPlaceholderText("None");
    EXPECT_EQ(box->GetDisplayText(), "None");
    ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_TRUE(Send(Down(Key::Enter)));
    EXPECT_TRUE(box->GetIsRecording());
    EXPECT_TRUE(box->HasPseudoClass("recording"));
    EXPECT_EQ(box->GetDisplayText(), "Press shortcut");
    // The release of the key that started recording must not commit anything: no key has been
    // pressed since recording began, so nothing is pending.
    EXPECT_TRUE(Send(Up(Key::Enter)));
    EXPECT_TRUE(box->GetIsRecording());

    // Modifiers are consumed but do not make a gesture by themselves, so the prompt stays until K
    // arrives.
    EXPECT_TRUE(Send(Down(Key::LeftCtrl, Ctrl)));
    EXPECT_TRUE(Send(Down(Key::LeftShift, Ctrl | Shift)));
    EXPECT_EQ(box->GetDisplayText(), "Press shortcut");
    EXPECT_TRUE(Send(Down(Key::K, Ctrl | Shift, PhysicalKey::KeyK)));
    EXPECT_EQ(box->GetDisplayText(), "Ctrl+Shift+K");
    // The text already shows the pending keys, but the property keeps its old value until the
    // release. Bound code therefore never sees a half-finished shortcut here.
    EXPECT_TRUE(box->GetGesture().IsEmpty());
    EXPECT_TRUE(Send(Up(Key::K, Ctrl | Shift, PhysicalKey::KeyK)));

    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::K, Ctrl | Shift));
    EXPECT_EQ(box->GetDisplayText(), "Ctrl+Shift+K");
    EXPECT_FALSE(box->GetIsRecording());
    EXPECT_FALSE(box->HasPseudoClass("recording"));
    EXPECT_EQ(recordingChanges, (std::vector<bool> { true, false }));
}

TEST_F(KeyGestureBoxTest, KeySequencesWhileRecording)
{
    // A non-empty starting gesture lets the rows tell three outcomes apart: F5 kept, F5 replaced
    // and F5 cleared.
    const KeyGesture before(Key::F5, KeyModifier::None);
    struct Case {
        const char* name;
        bool clearEnabled;
        std::vector<KeyStroke> strokes;
        KeyGesture gesture;
        bool recording;
        std::string display;
    };
    // In the row about modifiers, K goes down with Ctrl, Ctrl is released, then K comes up with no
    // modifiers, and Ctrl+K is still committed because the press fixed it. In the last row the
    // release of J does not match the pending K, so recording goes on, the text shows K and the
    // property stays at F5.
    const Case cases[] = {
        { "a modifier alone records nothing", true, { Down(Key::LeftShift, Shift), Up(Key::LeftShift) }, before, true,
            "Press shortcut" },
        { "a second key before the release is ignored", true,
            { Down(Key::K, Ctrl), Down(Key::L, Ctrl), Up(Key::L, Ctrl), Up(Key::K, Ctrl) }, KeyGesture(Key::K, Ctrl),
            false, "Ctrl+K" },
        { "the modifiers are those down at the press", true,
            { Down(Key::K, Ctrl), Up(Key::LeftCtrl), Up(Key::K) }, KeyGesture(Key::K, Ctrl), false, "Ctrl+K" },
        { "repeats of the pending key change nothing", true,
            { Down(Key::K, Shift), Repeat(Key::K, Shift), Repeat(Key::K, Shift), Up(Key::K, Shift) },
            KeyGesture(Key::K, Shift), false, "Shift+K" },
        { "Escape ends recording unchanged", true, { Down(Key::Escape) }, before, false, "F5" },
        { "Escape also drops a pending gesture", true, { Down(Key::K), Down(Key::Escape), Up(Key::K) }, before,
            false, "F5" },
        { "Delete clears", true, { Down(Key::Delete) }, KeyGesture {}, false, "" },
        { "Backspace clears", true, { Down(Key::Backspace) }, KeyGesture {}, false, "" },
        { "Delete without clearing does nothing", false, { Down(Key::Delete), Up(Key::Delete) }, before, true,
            "Press shortcut" },
        { "Ctrl+Delete is a shortcut like any other", true, { Down(Key::Delete, Ctrl), Up(Key::Delete, Ctrl) },
            KeyGesture(Key::Delete, Ctrl), false, "Ctrl+Delete" },
        { "a key without a code is swallowed", true, { Down(Key::None), Up(Key::None) }, before, true,
            "Press shortcut" },
        { "a release of another key commits nothing", true, { Down(Key::K), Up(Key::J) }, before, true, "K" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        box->SetIsClearEnabled(test.clearEnabled);
        // Has to come before recording starts, because writing the gesture from outside ends a
        // recording.
        box->SetGesture(before);
        StartRecordingByEnter();
        SendAll(test.strokes);
        EXPECT_EQ(box->GetGesture(), test.gesture);
        EXPECT_EQ(box->GetIsRecording(), test.recording);
        EXPECT_EQ(box->GetDisplayText(), test.display);
        // Some rows end with recording still on, so it is stopped here before the next row sets up
        // its own start.
        box->SetRecordingState(false);
    }
}

// A consumed key raises no routed key event at all.
TEST_F(KeyGestureBoxTest, WhichKeysTheBoxConsumes)
{
    int routed = 0;
    std::vector<Subscription> listeners;
    // The panel is the parent of the box, so a key event routed to the box passes it on the way
    // down and on the way back. One stroke may thus be counted twice, which is why the check below
    // only asks whether the count is zero.
    for (auto* keyEvent : { Control::KeyDownEvent(), Control::KeyUpEvent() }) {
        listeners.push_back(panel->SubscribeHandler(keyEvent, [&](LogicalObject&, RoutedEventArgs&) { ++routed; },
            nullptr, RoutingStrategies::Tunnel | RoutingStrategies::Bubble, true));
    }
    struct Case {
        const char* name;
        bool recording;
        bool readOnly;
        KeyStroke stroke;
        bool consumed;
        bool recordingAfter;
    };
    // Plain Tab and Shift+Tab are left to focus navigation even during recording, which they end.
    // Ctrl+Tab is taken as a shortcut and is still pending after its press, so recording is
    // expected to be on.
    const Case cases[] = {
        { "Escape while idle goes on to the window", false, false, Down(Key::Escape), false, false },
        { "Escape while recording", true, false, Down(Key::Escape), true, false },
        { "any other key while idle", false, false, Down(Key::A), true, false },
        { "Ctrl+Enter does not start", false, false, Down(Key::Enter, Ctrl), true, false },
        { "Space starts", false, false, Down(Key::Space), true, true },
        { "every release", false, false, Up(Key::A), true, false },
        { "Tab while idle", false, false, Down(Key::Tab), false, false },
        { "Shift+Tab while recording", true, false, Down(Key::Tab, Shift), false, false },
        { "Ctrl+Tab while recording is recorded", true, false, Down(Key::Tab, Ctrl), true, true },
        { "read-only: Enter", false, true, Down(Key::Enter), false, false },
        { "read-only: a release", false, true, Up(Key::A), false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        box->SetIsReadOnly(false);
        // Repeated for each row because an earlier one may have moved the focus away, as Tab does.
        ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Programmatic, KeyModifier::None));
        if (test.recording)
            StartRecordingByEnter();
        // Set only after the optional start, since a read-only box would not begin recording.
        box->SetIsReadOnly(test.readOnly);
        // Reset after the setup, so that only the stroke under test is counted.
        routed = 0;
        Send(test.stroke);
        EXPECT_EQ(routed == 0, test.consumed);
        EXPECT_EQ(box->GetIsRecording(), test.recordingAfter);
        box->SetRecordingState(false);
    }
}

// Started from the keyboard, the box keeps the focus as it showed: its ring
// stays through recording and after the commit.
TEST_F(KeyGestureBoxTest, RecordingStartedByTheKeyboardKeepsTheFocusRing)
{
    struct Case {
        const char* name;
        Key start;
    };
    const Case cases[] = { { "Enter", Key::Enter }, { "Space", Key::Space } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box still has the focus from the previous row, so the focus goes elsewhere first;
        // the Tab move that follows is then a real change that shows the ring.
        ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
        ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Tab, KeyModifier::None));
        ASSERT_TRUE(box->GetIsFocusVisible());
        Send(Down(c.start));
        Send(Up(c.start));
        ASSERT_TRUE(box->GetIsRecording());
        EXPECT_TRUE(box->GetIsFocusVisible());
        Send(Down(Key::K, Ctrl, PhysicalKey::KeyK));
        Send(Up(Key::K, Ctrl, PhysicalKey::KeyK));
        EXPECT_EQ(box->GetGesture(), KeyGesture(Key::K, Ctrl));
        EXPECT_EQ(Focus().GetFocusedElement(), box.get());
        EXPECT_TRUE(box->GetIsFocusVisible());
        // Without this the second row would find Ctrl+K already there and pass even if its own
        // commit failed.
        box->SetGesture(KeyGesture());
    }
}

TEST_F(KeyGestureBoxTest, TabEndsRecordingAndMovesFocusOn)
{
    box->SetGesture(KeyGesture(Key::F5, KeyModifier::None));
    StartRecordingByEnter();
    Send(Down(Key::Tab));
    EXPECT_FALSE(box->GetIsRecording());
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F5, KeyModifier::None));
    // The box ends recording but does not consume the key, so ordinary Tab navigation continues to
    // the next focusable control.
    EXPECT_EQ(Focus().GetFocusedElement(), other.get());
}

TEST_F(KeyGestureBoxTest, LosingFocusWhileAKeyIsHeldDiscardsThePendingGesture)
{
    StartRecordingByEnter();
    Send(Down(Key::K, Ctrl));
    ASSERT_EQ(box->GetDisplayText(), "Ctrl+K");
    ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_FALSE(box->GetIsRecording());
    // The focus returns before K is released, so the release does reach the box. That proves the
    // pending gesture was dropped and not merely kept waiting for its key to come up.
    ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Programmatic, KeyModifier::None));
    Send(Up(Key::K, Ctrl));
    EXPECT_TRUE(box->GetGesture().IsEmpty());
    EXPECT_EQ(box->GetDisplayText(), "");
}

TEST_F(KeyGestureBoxTest, ThingsThatEndRecordingWithoutACommit)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // Each action hits a recording that has K pending. Changing the match kind has to drop it as
    // well, because a gesture made under one kind does not fit the other.
    const Case cases[] = {
        { "disabled", [this] { box->SetIsEnabled(false); } },
        { "read-only", [this] { box->SetIsReadOnly(true); } },
        { "match kind changed", [this] { box->SetMatchKind(KeyGestureMatchKind::Physical); } },
        { "detached", [this] { panel->RemoveChild(*box); } },
        { "template changed",
            [this] { Testing::ApplyPartsTemplate(*box, { Testing::MakeCodeTemplatePart<TextBlock>("PART_Text") }); } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StartRecordingByEnter();
        Send(Down(Key::K));
        test.act();
        EXPECT_FALSE(box->GetIsRecording());
        EXPECT_FALSE(box->HasPseudoClass("recording"));
        // The helper emptied the log after the start, so exactly one false means the action raised
        // a single stop.
        EXPECT_EQ(recordingChanges, (std::vector<bool> { false }));
        EXPECT_TRUE(box->GetGesture().IsEmpty());

        // Undoes whichever action ran. A disabled, read-only or detached box could not start
        // recording for the next row.
        box->SetIsEnabled(true);
        box->SetIsReadOnly(false);
        box->SetMatchKind(KeyGestureMatchKind::Logical);
        // Only the detaching row leaves the box without a visual parent; adding it in the other
        // rows would insert it twice.
        if (box->GetVisualParent() == nullptr)
            panel->AddChild(box);
    }
}

TEST_F(KeyGestureBoxTest, AGestureWrittenFromOutsideEndsRecording)
{
    StartRecordingByEnter();
    Send(Down(Key::K));
    box->SetGesture(KeyGesture(Key::F2, Ctrl));
    EXPECT_FALSE(box->GetIsRecording());
    EXPECT_EQ(box->GetDisplayText(), "Ctrl+F2");
    // K is still held when the gesture is written. Its late release must find nothing pending, or
    // it would replace Ctrl+F2 with K.
    Send(Up(Key::K));
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F2, Ctrl));
}

TEST_F(KeyGestureBoxTest, PhysicalMatchingRecordsTheKeyPosition)
{
    box->SetMatchKind(KeyGestureMatchKind::Physical);
    StartRecordingByEnter();
    // The stroke carries both the logical and the physical key; under physical matching the
    // gesture is built from the position, and the text shows it as Code(KeyK).
    Send(Down(Key::K, Ctrl, PhysicalKey::KeyK));
    Send(Up(Key::K, Ctrl, PhysicalKey::KeyK));
    const KeyGesture gesture = box->GetGesture();
    EXPECT_EQ(gesture, KeyGesture(PhysicalKey::KeyK, Ctrl));
    EXPECT_EQ(gesture.GetMatchKind(), KeyGestureMatchKind::Physical);
    EXPECT_EQ(box->GetDisplayText(), "Ctrl+Code(KeyK)");

    // A key without a position makes no gesture under physical matching.
    StartRecordingByEnter();
    // This stroke has no physical key, so nothing becomes pending and its release commits nothing.
    // Recording stays on and the earlier gesture is kept.
    Send(Down(Key::J));
    Send(Up(Key::J));
    EXPECT_TRUE(box->GetIsRecording());
    EXPECT_EQ(box->GetGesture(), KeyGesture(PhysicalKey::KeyK, Ctrl));
}

TEST_F(KeyGestureBoxTest, DeleteWhileIdleClearsOnlyWhenClearingIsEnabled)
{
    box->SetPlaceholderText("None");
    box->SetGesture(KeyGesture(Key::F5, KeyModifier::None));
    ASSERT_TRUE(Focus().Focus(box.get(), NavigationMethod::Programmatic, KeyModifier::None));
    box->SetIsClearEnabled(false);
    // The key counts as handled even though clearing is disabled and the gesture stays, so it does
    // not travel on to the window.
    EXPECT_TRUE(Send(Down(Key::Delete)));
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F5, KeyModifier::None));
    box->SetIsClearEnabled(true);
    EXPECT_TRUE(Send(Down(Key::Delete)));
    EXPECT_TRUE(box->GetGesture().IsEmpty());
    EXPECT_EQ(box->GetDisplayText(), "None");
    EXPECT_FALSE(box->GetIsRecording());
}

TEST_F(KeyGestureBoxTest, AHandlerThatRecordsAgainOnTheStopAbandonsTheCommitAndTheClear)
{
    box->SetGesture(KeyGesture(Key::F5, KeyModifier::None));
    bool restart = true;
    const Subscription again = box->SubscribePropertyChanged(KeyGestureBox::IsRecordingProperty(),
        [&](const PropertyChangedEventArgs& args) {
            // Reacts to a stop only, and lowers the flag before starting again, so one raised flag
            // allows one restart and later stops pass untouched.
            if (restart && !args.newValue.Unbox<bool>()) {
                restart = false;
                box->StartRecording();
            }
        });
    StartRecordingByEnter();
    restart = true;
    Send(Down(Key::K));
    // The release first ends recording, and that notification lets the handler start a new one
    // before the gesture is written. The box must notice this and give up the commit, so F5 stays.
    Send(Up(Key::K));
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F5, KeyModifier::None));
    EXPECT_TRUE(box->GetIsRecording());

    restart = true;
    // Clearing takes the same path: it stops the recording, the handler restarts it, and the call
    // returns false with the gesture unchanged.
    EXPECT_FALSE(box->Clear());
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F5, KeyModifier::None));
    EXPECT_TRUE(box->GetIsRecording());
}

TEST_F(KeyGestureBoxTest, APrimaryPressFocusesAndStartsRecording)
{
    struct Case {
        const char* name;
        PointerButton button;
        bool windowActive;
        bool readOnly;
        bool recording;
    };
    const Case cases[] = {
        { "primary", PointerButton::Left, true, false, true },
        { "secondary", PointerButton::Right, true, false, false },
        { "inactive window", PointerButton::Left, false, false, false },
        { "read-only", PointerButton::Left, true, true, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        box->SetRecordingState(false);
        box->SetIsReadOnly(test.readOnly);
        // The focus starts on the other control, so the check below can see whether the press
        // moved it.
        ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
        Backend().SendInputState({ static_cast<std::uint8_t>(test.windowActive ? 1 : 0),
            test.windowActive ? WindowInputState::FocusInWindow : WindowInputState::FocusElsewhere });
        PointerEventArgs press(Point { 1, 1 }, test.button);
        // The event is raised directly on the box and does not pass through the backend, so the
        // coordinates need no hit test.
        box->RaiseEvent(Visual::PointerPressedEvent(), press);
        EXPECT_EQ(box->GetIsRecording(), test.recording);
        // Handling, focus and recording go together: a press that starts nothing stays unhandled
        // and leaves the focus where it was.
        EXPECT_EQ(press.IsHandled(), test.recording);
        EXPECT_EQ(Focus().GetFocusedElement() == box.get(), test.recording);
        // The next row moves the focus before it sets its own input state, so the window is made
        // active again here.
        Backend().SendInputState({ 1, WindowInputState::FocusInWindow });
    }
}

TEST_F(KeyGestureBoxTest, APressAChildHandledStartsNothing)
{
    auto child = std::make_shared<Control>();
    // The child becomes the content of the box's template, so a press raised on it bubbles up to
    // the box after the child's own handler has marked it handled.
    Testing::ApplyCodeTemplate<KeyGestureBox>(*box, [child](KeyGestureBox&, TemplateBuildContext&) { return child; });
    const Subscription handler = child->SubscribeHandler(
        Visual::PointerPressedEvent(), [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); });
    PointerEventArgs press(Point { 1, 1 }, PointerButton::Left);
    child->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_FALSE(box->GetIsRecording());
}

TEST_F(KeyGestureBoxTest, TheTemplateShowsTheTextAndAClearButtonWhileThereIsSomethingToClear)
{
    Testing::ApplyPartsTemplate(*box,
        { Testing::MakeCodeTemplatePart<TextBlock>("PART_Text"), Testing::MakeCodeTemplatePart<Button>("PART_ClearButton") });
    auto text = std::dynamic_pointer_cast<TextBlock>(box->FindTemplateElement("PART_Text"));
    auto clear = std::dynamic_pointer_cast<Button>(box->FindTemplateElement("PART_ClearButton"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(clear, nullptr);
    box->SetPlaceholderText("None");
    EXPECT_EQ(text->GetText(), "None");
    // The text shows the placeholder, but the gesture is empty, so there is nothing to clear and
    // the button stays hidden.
    EXPECT_FALSE(clear->GetIsVisible());

    box->SetGesture(KeyGesture(Key::F5, Ctrl));
    EXPECT_EQ(text->GetText(), "Ctrl+F5");
    EXPECT_TRUE(clear->GetIsVisible());
    // The button needs a gesture, a writable box and clearing enabled. The lines below switch off
    // one condition at a time and put it back, so each is shown to hide the button by itself.
    box->SetIsReadOnly(true);
    EXPECT_FALSE(clear->GetIsVisible());
    box->SetIsReadOnly(false);
    EXPECT_TRUE(clear->GetIsVisible());
    box->SetIsClearEnabled(false);
    EXPECT_FALSE(clear->GetIsVisible());
    box->SetIsClearEnabled(true);

    StartRecordingByEnter();
    EXPECT_EQ(text->GetText(), "Press shortcut");
    int bubbled = 0;
    const Subscription outer = panel->SubscribeHandler(
        IClickableControl::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++bubbled; });
    clear->PerformClick();
    // The box keeps the click of its own button to itself; a click handler on an ancestor must not
    // take it for a click of its own content.
    EXPECT_EQ(bubbled, 0);
    EXPECT_FALSE(box->GetIsRecording());
    EXPECT_TRUE(box->GetGesture().IsEmpty());
    EXPECT_EQ(text->GetText(), "None");
    EXPECT_FALSE(clear->GetIsVisible());
}

TEST_F(KeyGestureBoxTest, PropertiesRefuseAnUnknownMatchKindAndReportTheirParts)
{
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { box->SetMatchKind(static_cast<KeyGestureMatchKind>(2)); }),
        "Property value failed validation.");
    // The refused write must leave the previous value in place.
    EXPECT_EQ(box->GetMatchKind(), KeyGestureMatchKind::Logical);
    EXPECT_EQ(KeyGestureBox::GestureProperty().Flags().DefaultBindingMode, 1);

    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) { names.push_back(std::string(StringInterner::GetString(key.name))); };
    box->VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    // The vectors are compared in order, so the parts must be reported with the text first.
    EXPECT_EQ(names, (std::vector<std::string> { "PART_Text", "PART_ClearButton" }));
}

TEST_F(KeyGestureBoxTest, ThePeerReadsAndTypesTheShortcut)
{
    const std::shared_ptr<AutomationPeer> peerBase = box->GetAutomationPeer();
    EXPECT_EQ(peerBase->GetAutomationControlType(), AutomationControlType::Edit);
    EXPECT_EQ(peerBase->GetClassName(), "KeyGestureBox");
    // A plain pointer into the peer, valid because peerBase keeps the peer alive for the whole
    // test.
    auto* peer = dynamic_cast<IValueProvider*>(peerBase.get());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetValue(), "");

    struct Case {
        const char* text;
        bool clearEnabled;
        bool readOnly;
        std::string error;
        KeyGesture after;
    };
    const KeyGesture start(Key::F5, KeyModifier::None);
    // The first row shows that letter case and spaces around the plus signs do not matter. In
    // "Ctrl++" the first plus separates and the second is the key itself, while "Ctrl+Shift" names
    // no key and is refused. Empty text means clear, which is refused when clearing is disabled.
    const Case cases[] = {
        { "ctrl + shift + k", true, false, "<no exception>", KeyGesture(Key::K, Ctrl | Shift) },
        { "", true, false, "<no exception>", KeyGesture {} },
        { "", false, false, "Clearing this shortcut is disabled.", start },
        { "Ctrl+Shift", true, false, "Invalid shortcut.", start },
        { "Ctrl++", true, false, "<no exception>", KeyGesture(Key::Plus, Ctrl) },
        { "Ctrl+K", true, true, "Shortcut input is read-only.", start },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        box->SetIsReadOnly(false);
        box->SetGesture(start);
        box->SetIsClearEnabled(test.clearEnabled);
        box->SetIsReadOnly(test.readOnly);
        EXPECT_EQ(peer->IsReadOnly(), test.readOnly);
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { peer->SetValue(test.text); }), test.error);
        EXPECT_EQ(box->GetGesture(), test.after);
        // The value is the gesture's own text, so input typed as "ctrl + shift + k" reads back in
        // the normal spelling, and a refused input reads back as F5.
        EXPECT_EQ(peer->GetValue(), test.after.ToString());
    }
}

TEST_F(KeyGestureBoxTest, ThePeerEndsRecordingAndRefusesWhenDisabledOrGone)
{
    auto peer = std::dynamic_pointer_cast<KeyGestureBoxPeer>(box->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    StartRecordingByEnter();
    peer->SetValue("Alt+F4");
    EXPECT_FALSE(box->GetIsRecording());
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F4, KeyModifier::Alt));

    box->SetIsEnabled(false);
    EXPECT_THROW(peer->SetValue("Ctrl+K"), AutomationElementNotEnabledException);
    EXPECT_EQ(box->GetGesture(), KeyGesture(Key::F4, KeyModifier::Alt));

    panel->RemoveChild(*box);
    // The panel and the fixture both let go of the box while the test still holds the peer. The
    // peer must not keep the box alive, and must report that it is gone instead of touching it.
    box.reset();
    EXPECT_THROW(peer->GetValue(), AutomationElementNotAvailableException);
    EXPECT_THROW(peer->SetValue("Ctrl+K"), std::runtime_error);
}

TEST_F(KeyGestureBoxTest, ThePeerRaisesValueAndReadOnlyChanges)
{
    const std::shared_ptr<AutomationPeer> peer = box->GetAutomationPeer();
    std::vector<AutomationPropertyChangedEventArgs> raised;
    // Focus and the like are the control peer's own changes; only the value pattern's count here.
    const Subscription listener = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) {
        if (args.property == AutomationPropertyId::ValueValue || args.property == AutomationPropertyId::ValueIsReadOnly)
            raised.push_back(args);
    });

    // A recording that commits raises the value once, from the old text to the new.
    StartRecordingByEnter();
    Send(Down(Key::K, Ctrl));
    Send(Up(Key::K, Ctrl));
    box->SetIsReadOnly(true);
    // Writes the value the box already has, which must raise nothing; the count of two below would
    // otherwise be three.
    box->SetGesture(KeyGesture(Key::K, Ctrl));

    // An ASSERT, because the lines after it index into the vector and must not run if an event is
    // absent.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].property, AutomationPropertyId::ValueValue);
    EXPECT_EQ(raised[0].oldValue, AutomationValue::FromString(""));
    EXPECT_EQ(raised[0].newValue, AutomationValue::FromString("Ctrl+K"));
    EXPECT_EQ(raised[1].property, AutomationPropertyId::ValueIsReadOnly);
    EXPECT_EQ(raised[1].oldValue, AutomationValue::FromBool(false));
    EXPECT_EQ(raised[1].newValue, AutomationValue::FromBool(true));
}

} // namespace
} // namespace Tovalin
