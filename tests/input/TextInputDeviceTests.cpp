/*
 * Drives TextInputDevice and InputManager with raw text reports and checks what reaches the
 * focused client and in which order. The test root holds a focus manager and an input method
 * manager whose state the tests set directly. Event handlers on the text box and the methods the
 * device calls on the client both append to one shared log, so a single vector comparison covers
 * events, client calls and their order. Tests hook onEvent to act in the middle of a delivery, for
 * example to handle the event or move focus. They clear the log between cases, since it belongs to
 * the root and not to a case.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/TextCandidateEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/TextInputDevice.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/tree/ElementReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using TextLog = std::vector<std::string>;

// Focus state that a test changes in two ways: through Focus, which also advances the generation,
// or by writing the fields, which leaves the generation alone.
class TextTestFocus final : public FocusManager {
public:
    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        // Counts every call, even one that focuses the same element again, so a caller can notice
        // a focus change by comparing generations.
        ++generation;
        focused = ElementReference(element);
        return true;
    }
    // The downcast holds because only Control pointers are ever stored in this reference.
    Control* GetFocusedElement() const override { return static_cast<Control*>(focused.ResolveIfAlive()); }
    bool IsWindowActive() const override { return active; }
    std::uint64_t GetFocusChangeGeneration() const override { return generation; }

    ElementReference focused;
    bool active = true;
    std::uint64_t generation = 1;
};

// Writes what the focused client would receive into the shared log.
class TextTestMethods final : public TextInputMethodManager {
public:
    explicit TextTestMethods(TextLog& log) : m_log(log) {}

    TextInputSessionId GetSessionId() const override { return session; }
    void CommitText(const PlatformTextInputEvent& input) override { m_log.push_back("commit " + input.text); }
    void ApplyComposition(const PlatformTextCompositionEvent& composition) override
    {
        // The quotes keep a cleared composition visible in the log: empty text gives "compose ''".
        m_log.push_back("compose '" + composition.text + "'");
    }
    bool DeleteSurroundingText(std::int32_t offset, std::int32_t length) override
    {
        m_log.push_back("delete " + std::to_string(offset) + " " + std::to_string(length));
        // Claims success for whatever range arrives, so refusing a bad range is left entirely to
        // the device.
        return true;
    }

    // Matches the default session of Commit, so a test has to pass another number to look
    // outdated.
    TextInputSessionId session = 5;

private:
    TextLog& m_log;
};

// A window whose content holds a focused text box and a second control.
class TextTestRoot final : public Visual, public Testing::InertVisualRoot, public IInputRoot {
public:
    // Builds root, then content, then box and other below content, with the box focused. The root
    // is its own visual root and is attached before any child is added. Focus is written directly,
    // so the generation still has its starting value of 1.
    static std::shared_ptr<TextTestRoot> Create()
    {
        auto root = std::make_shared<TextTestRoot>();
        root->AttachToVisualRoot(root.get());
        root->content = std::make_shared<Control>();
        root->AddChild(root->content);
        for (auto* child : { &root->box, &root->other }) {
            *child = std::make_shared<Control>();
            root->content->AddChild(*child);
        }
        root->focus.focused = ElementReference(root->box.get());
        return root;
    }
    ~TextTestRoot() override
    {
        // Detaching must happen in this body, while the members and overrides of this class still
        // exist; base destructors run too late for that. The check skips a root that has been
        // detached already.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    Visual* GetRootElement() const override { return const_cast<TextTestRoot*>(this); }
    Control* GetRootControl() const override { return content.get(); }
    FocusManager* GetFocusManager() const override { return &focus; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
    TextInputMethodManager* GetTextInputMethodManager() const override { return &methods; }
    void ShowTextCandidates(const TextCandidateEvent& candidates) override
    {
        log.push_back("default list " + std::to_string(candidates.candidates.size()));
    }

    // Declared before methods, which keeps a reference to it, so the log is constructed first and
    // destroyed last.
    TextLog log;
    // Mutable because the const getters of IInputRoot hand out non-const pointers to these
    // members.
    mutable TextTestFocus focus;
    mutable TextTestMethods methods { log };
    std::shared_ptr<Control> content, box, other;
};

class TextInputDeviceTest : public ::testing::Test {
protected:
    TextInputDeviceTest()
    {
        // Makes a handler that copies name and phase, because it runs long after the constructor's
        // arguments are gone. The phase given here is only passed on to onEvent; where the handler
        // runs is decided by AddHandler.
        const auto logOf = [this](const std::string& name, RoutingStrategies phase) {
            return [this, name, phase](LogicalObject& current, RoutedEventArgs& args) {
                // Logs only events raised on the element itself, not those that merely pass
                // through it.
                if (&current != args.GetSource())
                    return;
                std::string text;
                // Candidate events match neither cast, so their log line is the bare name.
                if (const auto* input = dynamic_cast<const TextInputEventArgs*>(&args))
                    text = " " + input->GetText();
                if (const auto* composition = dynamic_cast<const TextCompositionEventArgs*>(&args))
                    text = " '" + composition->GetText() + "' at " + std::to_string(composition->GetTimestamp());
                // Logged before onEvent runs, so the line is there even when the hook handles the
                // event or changes the focus.
                root->log.push_back(name + text);
                if (onEvent)
                    onEvent(phase, args);
            };
        };
        root->box->AddHandler(Control::TextInputEvent(), logOf("TextInput", RoutingStrategies::Bubble));
        root->box->AddHandler(Control::TextCompositionEvent(), logOf("TextComposition", RoutingStrategies::Bubble));
        for (const auto phase : { RoutingStrategies::Tunnel, RoutingStrategies::Bubble }) {
            root->box->AddHandler(Control::TextCandidatesEvent(),
                logOf(phase == RoutingStrategies::Tunnel ? "tunnel TextCandidates" : "bubble TextCandidates", phase),
                nullptr, phase);
        }
    }

    // Returns the record's handled flag, which tells whether a handler took the text and not
    // whether the client got it: plain text is committed and still returns false.
    bool Commit(const std::string& text, TextInputSessionId session = 5)
    {
        TextInputRecord record;
        record.root = root.get();
        record.input.sessionId = session;
        record.input.text = text;
        device.HandleTextInput(record);
        return record.handled;
    }

    std::shared_ptr<TextTestRoot> root = TextTestRoot::Create();
    std::function<void(RoutingStrategies, RoutedEventArgs&)> onEvent;
    TextInputDevice device;
};

// The first five cases run without interference: only the first passes the session, window and
// text checks, and the other four stop before any event is raised. The last three show that the
// device looks again after the handlers have run and withholds the commit if the event was
// handled, the focus moved or the window became inactive.
TEST_F(TextInputDeviceTest, CommittedTextGoesToTheFocusedClientUnlessTakenOrOvertaken)
{
    enum class Handler { None, Handles, MovesFocus, DeactivatesWindow };
    struct Case {
        const char* name;
        std::string text;
        TextInputSessionId session;
        bool active;
        Handler handler;
        TextLog expected;
        bool handled;
    };
    const Case cases[] = {
        { "plain text", "abc", 5, true, Handler::None, { "TextInput abc", "commit abc" }, false },
        { "empty text", "", 5, true, Handler::None, {}, false },
        { "an older session", "abc", 4, true, Handler::None, {}, false },
        { "no session", "abc", 0, true, Handler::None, {}, false },
        { "an inactive window", "abc", 5, false, Handler::None, {}, false },
        { "a handler takes it", "abc", 5, true, Handler::Handles, { "TextInput abc" }, true },
        { "a handler moves focus", "abc", 5, true, Handler::MovesFocus, { "TextInput abc" }, false },
        { "a handler deactivates the window", "abc", 5, true, Handler::DeactivatesWindow, { "TextInput abc" },
            false },
    };
    for (const Case& c : cases) {
        root->log.clear();
        // Earlier cases leave the window inactive or the focus on the other control, so both are
        // restored before each commit.
        root->focus.active = c.active;
        root->focus.focused = ElementReference(root->box.get());
        onEvent = [&](RoutingStrategies, RoutedEventArgs& args) {
            if (c.handler == Handler::Handles)
                args.SetHandled();
            else if (c.handler == Handler::MovesFocus)
                root->focus.Focus(root->other.get(), 0, KeyModifier::None);
            else if (c.handler == Handler::DeactivatesWindow)
                root->focus.active = false;
        };
        EXPECT_EQ(Commit(c.text, c.session), c.handled) << c.name;
        EXPECT_EQ(root->log, c.expected) << c.name;
    }
}

// The parts run in a fixed order: clear the old composition, delete around the caret, commit, then
// start the new composition. Clearing is itself reported as a composition with empty text.
TEST_F(TextInputDeviceTest, ATransactionRunsItsPartsInOrderWithTheTransactionsIdentity)
{
    InputManager manager;
    PlatformTextInputTransaction transaction;
    transaction.header.timestamp = 42;
    transaction.sessionId = 5;
    transaction.clearComposition = true;
    transaction.hasDeleteSurrounding = true;
    // Becomes offset -2 and length 2 + 1 = 3 in the client's call, a range that starts before the
    // caret and spans both sides.
    transaction.deleteBefore = 2;
    transaction.deleteAfter = 1;
    // Neither nested event is given a session here; only the transaction carries session 5.
    transaction.commit = PlatformTextInputEvent {};
    transaction.commit->text = "x";
    transaction.composition = PlatformTextCompositionEvent {};
    transaction.composition->text = "y";
    transaction.composition->header.timestamp = 0; // takes the transaction's
    manager.ProcessTextInputTransaction(root.get(), transaction);
    EXPECT_EQ(root->log, (TextLog { "TextComposition '' at 42", "compose ''", "delete -2 3", "TextInput x", "commit x",
                             "TextComposition 'y' at 42", "compose 'y'" }));
}

// The client receives offset = -before and length = before + after, so 3 and 0 turn into "delete
// -3 3". Input for which either result leaves the 32-bit range never reaches the client, and the
// record stays unhandled.
TEST_F(TextInputDeviceTest, SurroundingDeletionsOutsideTheClientsRangeAreNotPassedOn)
{
    struct Case {
        std::int32_t before;
        std::int32_t after;
        TextLog expected;
        bool handled;
    };
    // Negating the lowest value would give 2147483648, one more than the type can hold. The
    // highest value plus 1 overflows the length in the same way.
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        { 0, 4, { "delete 0 4" }, true },
        { 3, 0, { "delete -3 3" }, true },
        { lowest, 0, {}, false },
        { highest, 1, {}, false },
    };
    for (const Case& c : cases) {
        root->log.clear();
        TextTransactionRecord record;
        record.root = root.get();
        record.input.sessionId = 5;
        record.input.hasDeleteSurrounding = true;
        record.input.deleteBefore = c.before;
        record.input.deleteAfter = c.after;
        device.HandleTransaction(record);
        EXPECT_EQ(root->log, c.expected) << c.before << " " << c.after;
        EXPECT_EQ(record.handled, c.handled) << c.before << " " << c.after;
    }
}

// The default list is shown after both phases have run, unless the tunnel handler took the event.
// Handling it in the bubble phase sets the record's flag but does not stop the list, so that case
// expects both "default list 2" and true.
TEST_F(TextInputDeviceTest, OnlyATunnelHandlerKeepsTheDefaultCandidateListClosed)
{
    struct Case {
        const char* name;
        RoutingStrategies handlingPhase;
        TextLog expected;
        bool handled;
    };
    const Case cases[] = {
        { "nobody handles", RoutingStrategies::None,
            { "tunnel TextCandidates", "bubble TextCandidates", "default list 2" }, false },
        { "the tunnel handles", RoutingStrategies::Tunnel, { "tunnel TextCandidates" }, true },
        { "the bubble handles", RoutingStrategies::Bubble,
            { "tunnel TextCandidates", "bubble TextCandidates", "default list 2" }, true },
    };
    for (const Case& c : cases) {
        root->log.clear();
        onEvent = [&](RoutingStrategies phase, RoutedEventArgs& args) {
            // The value None equals neither phase that the handlers report, so in the first case
            // nobody handles the event.
            if (phase == c.handlingPhase)
                args.SetHandled();
        };
        TextCandidateRecord record;
        record.root = root.get();
        record.input.sessionId = 5;
        record.input.candidates = { { "a", "1" }, { "b", "2" } };
        device.HandleTextCandidates(record);
        EXPECT_EQ(root->log, c.expected) << c.name;
        EXPECT_EQ(record.handled, c.handled) << c.name;
    }
}

// A commit made from inside a handler of another commit throws, and the exception is caught within
// the handler so the outer call can finish.
TEST_F(TextInputDeviceTest, AReportFromInsideAnotherIsRefusedAndTheDeviceRecovers)
{
    std::string nested;
    onEvent = [&](RoutingStrategies, RoutedEventArgs&) {
        onEvent = nullptr;
        nested = Testing::ExceptionMessageOf<std::logic_error>([&] { Commit("inner"); });
    };
    Commit("outer");
    EXPECT_EQ(nested, "TextInputDevice rejects reentrant raw input.");
    root->log.clear();
    // Logging both the event and the commit proves that the refusal did not leave the device
    // locked. The result is false because no handler takes the text.
    EXPECT_FALSE(Commit("again"));
    EXPECT_EQ(root->log, (TextLog { "TextInput again", "commit again" }));
}

} // namespace
} // namespace Tovalin
