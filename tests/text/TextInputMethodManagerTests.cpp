/*
 * Checks how TextInputMethodManager carries state between a focused client and a platform backend,
 * mostly by comparing the exact order of calls in one shared log. The fixture wires two clients, a
 * backend and a manager to that log; Attach opens session 1, and Take empties the log so that the
 * next comparison sees just the calls made since. The cases cover session numbers, conversion
 * between the client's UTF-8 bytes and the backend's UTF-16 units, rejected input, re-entrant
 * calls, exceptions and teardown in either order. The last test needs no manager: it looks up the
 * text input host of a visual through two small root classes.
 */
#include "tests/text/TextInputFakes.h"

#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/IHostedVisualTreeRoot.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeTextInputClient;
using Testing::InputCallLog;
using Testing::ScriptedInputMethodBackend;
using Calls = std::vector<std::string>;

// What ending a session sends: every piece of input state reset.
const Calls ManagerSessionEnd = { "backend: client null", "backend: end 1", "backend: unit 0", "backend: type 0",
    "backend: options default", "backend: state 0x0", "backend: surrounding '' 0 0 0", "backend: selection 0 0" };

// Joins the parts in order, so a test can put the shared reset sequence between the calls peculiar
// to its own case.
Calls ManagerConcat(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Matches the separator along with the word, so begins of a backend with any name are counted.
std::ptrdiff_t ManagerCountBegins(const Calls& calls)
{
    return std::count_if(
        calls.begin(), calls.end(), [](const std::string& call) { return call.find(": begin") != std::string::npos; });
}

class TextInputMethodManagerTest : public ::testing::Test {
protected:
    // Runs before the test body. The manager has no backend or client yet, so a test can still
    // change these fields unseen.
    TextInputMethodManagerTest()
    {
        // "é" in UTF-8 with the caret after it.
        client.document = "\xC3\xA9";
        client.selectionStart = 2;
        client.selectionEnd = 2;
    }

    Calls Take()
    {
        // A moved-from vector has no specified content, hence the clear. The log object itself
        // stays in place, because the fakes hold its address.
        Calls taken = std::move(log);
        log.clear();
        return taken;
    }

    // Opens session 1 and discards the calls that did it. Fields that should shape the first push
    // have to be set before this.
    void Attach()
    {
        manager.SetBackend(&backend);
        manager.SetFocusedClient(&client);
        Take();
    }

    // Declaration order matters: members are destroyed in reverse, so the manager goes first,
    // while the backend, the clients and the log it may still reach are alive.
    InputCallLog log;
    ScriptedInputMethodBackend backend { log };
    FakeTextInputClient client { log };
    FakeTextInputClient other { log, "other" };
    TextInputMethodManager manager;
};

TEST_F(TextInputMethodManagerTest, FocusingPushesTheClientInTheBackendUnitThenOpensASessionOnce)
{
    manager.SetBackend(&backend);
    // A backend without a focused client is sent nothing.
    EXPECT_EQ(Take(), Calls {});
    manager.SetFocusedClient(&client);
    // The UTF-16 backend sees the two-byte letter as one unit; its text is unchanged.
    EXPECT_EQ(Take(),
        (Calls { "backend: state 0x77", "backend: unit 1", "backend: type 0", "backend: options default",
            "backend: caret 1 2", "backend: surrounding '\xC3\xA9' 0 1 1", "backend: begin 1", "backend: caret 1 2" }));
    EXPECT_EQ(manager.GetSessionId(), 1u);
    EXPECT_EQ(client.GetAttachedManager(), &manager);

    // Focusing the client that already has the focus must not restart the session.
    manager.SetFocusedClient(&client);
    EXPECT_EQ(Take(), Calls {});
    EXPECT_EQ(manager.GetSessionId(), 1u);
}

TEST_F(TextInputMethodManagerTest, SurroundingTextStartingInsideTheDocumentIsPlacedInBackendUnits)
{
    // A four-byte emoji (two UTF-16 units) before the surrounding "é".
    client.document = "\xF0\x9F\x98\x80\xC3\xA9";
    // Bytes 0 to 4 are the emoji, so the window starts at UTF-16 offset 2. The selection of bytes
    // 4 to 6 becomes 0 to 1, counted from the window's start.
    client.windowStart = 4;
    client.selectionStart = 4;
    client.selectionEnd = 6;
    manager.SetBackend(&backend);
    manager.SetFocusedClient(&client);
    // Index 5 is the surrounding text in the push order that the first test pins.
    EXPECT_EQ(Take().at(5), "backend: surrounding '\xC3\xA9' 2 0 1");

    // Both ends now sit at byte 6, two bytes into the window, which is unit 1. A selection signal
    // sends the selection alone, without the text.
    client.selectionStart = 6;
    client.SelectionChanged();
    EXPECT_EQ(Take(), (Calls { "backend: selection 1 1" }));
}

// Compares the pushed state for the four mixes of client support. Taking away composition removes
// 0x6 from 0x77, taking away surrounding text removes 0x70, and 0x1 stays in both cases.
TEST_F(TextInputMethodManagerTest, PassesOnOnlyTheCapabilitiesTheClientSupports)
{
    struct Case {
        bool composition;
        bool surrounding;
        const char* state;
        const char* surroundingPush;
    };
    const Case cases[] = {
        { false, false, "backend: state 0x1", "backend: surrounding '' 0 0 0" },
        { true, false, "backend: state 0x7", "backend: surrounding '' 0 0 0" },
        { false, true, "backend: state 0x71", "backend: surrounding '\xC3\xA9' 0 1 1" },
        { true, true, "backend: state 0x77", "backend: surrounding '\xC3\xA9' 0 1 1" },
    };
    // Every flag: those the manager never passes on still make it act.
    backend.capabilities = 0xFFFF;
    manager.SetBackend(&backend);
    for (const Case& c : cases) {
        client.composition = c.composition;
        client.surrounding = c.surrounding;
        manager.SetFocusedClient(&client);
        const Calls calls = Take();
        // Stops the test before the indexing below could run past the end of a shorter log.
        ASSERT_GE(calls.size(), 7u);
        EXPECT_EQ(calls[0], c.state);
        // With every flag set a "client" call comes second, which moves the surrounding text from
        // index 5 to index 6.
        EXPECT_EQ(calls[1], "backend: client");
        EXPECT_EQ(calls[6], c.surroundingPush);
        // Without letting the client go, focusing it in the next round would be a no-op and push
        // nothing.
        manager.SetFocusedClient(nullptr);
        // A client without surrounding text has its real selection, byte 2, withheld: the signal
        // still reaches the backend, but as 0 0.
        if (!c.surrounding) {
            Take();
            manager.SetFocusedClient(&client);
            client.SelectionChanged();
            EXPECT_EQ(Take().back(), "backend: selection 0 0");
            manager.SetFocusedClient(nullptr);
        }
        Take();
    }
}

// State is pushed even while the window is inactive; the session is what waits. On activation the
// whole state is sent again before the session begins, so the backend does not depend on what it
// was told earlier.
TEST_F(TextInputMethodManagerTest, AnInactiveWindowGetsTheClientStateButNoSessionUntilActivated)
{
    manager.SetBackend(&backend);
    manager.SetWindowActive(false);
    Take();
    manager.SetFocusedClient(&client);
    const Calls pushes = { "backend: state 0x77", "backend: unit 1", "backend: type 0", "backend: options default",
        "backend: caret 1 2", "backend: surrounding '\xC3\xA9' 0 1 1" };
    EXPECT_EQ(Take(), pushes);
    EXPECT_EQ(manager.GetSessionId(), 0u);

    manager.SetWindowActive(true);
    EXPECT_EQ(Take(), ManagerConcat({ pushes, { "backend: begin 1", "backend: caret 1 2" } }));
    EXPECT_EQ(manager.GetSessionId(), 1u);
}

// The client drops its composition before the backend is reset, and the backend's own cancel comes
// last. ManagerSessionEnd names session 1, so it fits only tests that end the first session.
TEST_F(TextInputMethodManagerTest, DeactivationCancelsTheCompositionAndResetsTheBackend)
{
    Attach();
    manager.SetWindowActive(false);
    EXPECT_EQ(Take(),
        ManagerConcat({ { "client: cancel composition" }, ManagerSessionEnd, { "backend: cancel composition" } }));
    EXPECT_EQ(manager.GetSessionId(), 0u);
}

// Here the old session is reset before the old client cancels, the reverse of a deactivation, and
// the backend gets no cancel of its own. The empty document of the second client gives the
// surrounding text '' 0 0 0.
TEST_F(TextInputMethodManagerTest, AnotherClientGetsAFreshSessionAfterTheFirstIsLetGo)
{
    Attach();
    other.caret = Rect { 50, 60, 1, 16 };
    manager.SetFocusedClient(&other);
    EXPECT_EQ(Take(),
        ManagerConcat({ ManagerSessionEnd, { "client: cancel composition", "backend: state 0x77", "backend: unit 1",
                                               "backend: type 0", "backend: options default", "backend: caret 50 60",
                                               "backend: surrounding '' 0 0 0", "backend: begin 2",
                                               "backend: caret 50 60" } }));
    // The old client has to be detached, or its later signals would push its caret and selection
    // into the new client's session.
    EXPECT_EQ(client.GetAttachedManager(), nullptr);
    EXPECT_EQ(other.GetAttachedManager(), &manager);

    // The old client's signals no longer reach the backend.
    client.SelectionChanged();
    client.CaretBoundsChanged();
    EXPECT_EQ(Take(), Calls {});
}

// A client belongs to one manager at a time, so focusing it elsewhere also ends the first window's
// session. Session numbers are counted per manager: the second window starts at 1 again.
TEST_F(TextInputMethodManagerTest, AClientFocusedInAnotherWindowIsLetGoThereFirst)
{
    Attach();
    InputCallLog otherLog;
    ScriptedInputMethodBackend otherBackend { otherLog };
    TextInputMethodManager otherWindow;
    otherWindow.SetBackend(&otherBackend);
    otherWindow.SetFocusedClient(&client);
    EXPECT_EQ(client.GetAttachedManager(), &otherWindow);
    EXPECT_EQ(manager.GetFocusedClient(), nullptr);
    EXPECT_EQ(manager.GetSessionId(), 0u);
    EXPECT_EQ(otherWindow.GetSessionId(), 1u);
    otherWindow.SetFocusedClient(nullptr);
}

// Each signal resends just its own part: caret, surrounding text, or the four configuration
// values. For a finish request the backend completes before the client does. The added "x" lies
// after the caret, so the selection stays at unit 1.
TEST_F(TextInputMethodManagerTest, ClientSignalsKeepTheBackendCurrent)
{
    Attach();
    client.caret = Rect { 7, 8, 1, 16 };
    client.CaretBoundsChanged();
    client.document = "\xC3\xA9x";
    client.TextChanged();
    client.InputConfigurationChanged();
    client.CompositionFinishRequested();
    EXPECT_EQ(Take(),
        (Calls { "backend: caret 7 8", "backend: surrounding '\xC3\xA9x' 0 1 1", "backend: state 0x77",
            "backend: unit 1", "backend: type 0", "backend: options default", "backend: complete composition",
            "client: finish composition" }));
    EXPECT_EQ(client.GetDocumentVersion(), 2u);
}

// The event's cursor and length are UTF-16 units, while the client receives UTF-8 bytes. In "éy",
// cursor 1 with length 1 becomes byte 2 and the segment [2 1 2]. A length of 0 yields no segment.
TEST_F(TextInputMethodManagerTest, CompositionsReachTheClientInItsOwnUnit)
{
    struct Case {
        const char* name;
        std::string text;
        std::int32_t cursor;
        std::int32_t length;
        Calls expected;
    };
    // Cursor plus length would be 4294967294 here, more than 32 signed bits hold. The expected
    // cursor is 1, the end of "x", and the clause clipped to nothing.
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    // An empty text cancels, whatever its cursor says, but an ill-formed one is dropped without
    // any call, so the composition shown before it is left alone. In the surrogate pair case the
    // start moves back to byte 0 and the end, unit 2, is byte 4.
    const Case cases[] = {
        { "caret only", "x", 0, 0, { "client: compose 'x' 0" } },
        { "target clause", "x", 0, 1, { "client: compose 'x' 0 [0 1 2]" } },
        { "empty cancels", "", 3, 2, { "client: cancel composition" } },
        { "two-byte letter first", "\xC3\xA9y", 1, 1, { "client: compose '\xC3\xA9y' 2 [2 1 2]" } },
        // A cursor between the two halves of a surrogate pair counts from the code point's start.
        { "inside a pair", "\xF0\x9F\x98\x80z", 1, 1, { "client: compose '\xF0\x9F\x98\x80z' 0 [0 4 2]" } },
        { "sums past 32 bits", "x", most, most, { "client: compose 'x' 1" } },
        { "ill-formed text", "\xC3\x28", 0, 1, {} },
        { "lone continuation", "a\x80", 0, 0, {} },
    };
    Attach();
    for (const Case& c : cases) {
        PlatformTextCompositionEvent composition;
        composition.text = c.text;
        composition.selectionStart = c.cursor;
        composition.selectionLength = c.length;
        manager.ApplyComposition(composition);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }

    // No signal follows this change and the event is still dropped, so the manager has to ask the
    // client about support when the event arrives.
    client.composition = false;
    PlatformTextCompositionEvent composition;
    composition.text = "x";
    manager.ApplyComposition(composition);
    EXPECT_EQ(Take(), Calls {});
}

// A replacement range past the text is clamped rather than refused: 3 to 900 becomes 6 to 6, an
// insertion at the end of the six-byte document. Ill-formed text is dropped with or without a
// range.
TEST_F(TextInputMethodManagerTest, CommittedTextReplacesItsRangeInTheClientUnit)
{
    struct Case {
        const char* name;
        std::string text;
        bool hasRange;
        std::int32_t start;
        std::int32_t end;
        Calls expected;
    };
    const Case cases[] = {
        { "plain", "x", false, 0, 0, { "client: commit 'x'" } },
        { "range", "x", true, 1, 3, { "client: replace 2 6 'x'" } },
        { "range past the text", "x", true, 3, 900, { "client: replace 6 6 'x'" } },
        { "ill-formed", "\xE2\x82", false, 0, 0, {} },
        { "ill-formed with a range", "\xFF", true, 0, 1, {} },
    };
    // "é" then an emoji: UTF-16 1 is byte 2, UTF-16 3 byte 6.
    client.document = "\xC3\xA9\xF0\x9F\x98\x80";
    Attach();
    for (const Case& c : cases) {
        PlatformTextInputEvent input;
        input.text = c.text;
        input.hasReplacementRange = c.hasRange;
        input.replacementStart = c.start;
        input.replacementEnd = c.end;
        manager.CommitText(input);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }

    // With no focused client, committed text has nowhere to go and is dropped without an error.
    manager.SetFocusedClient(nullptr);
    Take();
    PlatformTextInputEvent input;
    input.text = "x";
    manager.CommitText(input);
    EXPECT_EQ(Take(), Calls {});
}

// Offset and length count from the caret in UTF-16 units. Unlike a commit range, a deletion that
// leaves the document is refused before the client is called, not clamped.
TEST_F(TextInputMethodManagerTest, DeletesSurroundingTextInBackendUnitsWithoutOverflow)
{
    struct Case {
        const char* name;
        std::int32_t offset;
        std::int32_t length;
        bool replaced;
        bool result;
        Calls expected;
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    // The caret is unit 4. Offset -1 gives units 3 to 4; unit 3 is inside the emoji, so the start
    // moves back to byte 3 and the whole emoji goes. With length 2 the range is bytes 3 to 8, and
    // once the client refuses to replace it, the fallback counts 7 - 3 = 4 before and 8 - 7 = 1
    // after.
    const Case cases[] = {
        { "the unit before the caret", -1, 1, true, true, { "client: replace 3 7 ''" } },
        { "the whole emoji", -2, 2, true, true, { "client: replace 3 7 ''" } },
        { "around the caret, by count", -1, 2, false, true, { "client: replace 3 8 ''", "client: delete 4 1" } },
        { "after the caret, by count", 0, 1, false, true, { "client: replace 7 8 ''", "client: delete 0 1" } },
        { "away from the caret", -4, 1, false, false, { "client: replace 0 1 ''" } },
        { "past the end", 0, 2, true, false, {} },
        { "before the start", -5, 1, true, false, {} },
        { "negative length", 0, -1, true, false, {} },
        { "offset and length at the limit", most, most, true, false, {} },
        { "offset at the bottom", least, 1, true, false, {} },
        { "length at the limit", -1, most, true, false, {} },
    };
    // a, é, an emoji, b: 5 UTF-16 units; the caret after the emoji is unit 4, byte 7.
    client.document = "a\xC3\xA9\xF0\x9F\x98\x80"
                      "b";
    client.selectionStart = 7;
    client.selectionEnd = 7;
    Attach();
    for (const Case& c : cases) {
        // Decides whether this case stops at the replacement or goes on to the deletion by count.
        client.replaceResult = c.replaced;
        EXPECT_EQ(manager.DeleteSurroundingText(c.offset, c.length), c.result) << c.name;
        EXPECT_EQ(Take(), c.expected) << c.name;
    }

    // Clears 0x20 from the flags. The manager was not told, yet it refuses, so it has to read the
    // capabilities at the time of the request.
    backend.capabilities = 0xC57;
    EXPECT_FALSE(manager.DeleteSurroundingText(-1, 1));
    EXPECT_EQ(Take(), Calls {});
}

// The handlers carry a session number, and a request counts only if it names the live session.
// Here that is 1, so 2 and 0 are refused without touching the client.
TEST_F(TextInputMethodManagerTest, RequestsOfAnEndedSessionAreDropped)
{
    Attach();
    auto deleteAround = backend.deleteSurroundingHandler;
    auto reconvert = backend.reconversionHandler;
    ASSERT_TRUE(deleteAround && reconvert);
    EXPECT_FALSE(deleteAround(2, -1, 1));
    EXPECT_FALSE(deleteAround(0, -1, 1));
    EXPECT_FALSE(reconvert(2));
    EXPECT_FALSE(reconvert(0));
    EXPECT_EQ(Take(), Calls {});

    // The caret is after "é", unit 1, so offset -1 with length 1 is units 0 to 1, or bytes 0 to 2.
    EXPECT_TRUE(deleteAround(1, -1, 1));
    EXPECT_TRUE(reconvert(1));
    EXPECT_EQ(Take(), (Calls { "client: replace 0 2 ''", "client: reconvert" }));

    // Clears 0x40 from the flags, after which reconversion is refused even for the live session.
    backend.capabilities = 0xC37;
    EXPECT_FALSE(reconvert(1));
    backend.capabilities = 0xC77;

    // The same client is focused again, but under session 3. A late request from session 1 must
    // not edit it.
    manager.SetFocusedClient(&other);
    manager.SetFocusedClient(&client);
    Take();
    EXPECT_EQ(manager.GetSessionId(), 3u);
    EXPECT_FALSE(deleteAround(1, -1, 1));
    EXPECT_EQ(Take(), Calls {});
}

// The old backend gets its full reset, indices 0 to 7, before the new one is used. The numbering
// goes on across backends, so the new session is 2.
TEST_F(TextInputMethodManagerTest, ANewBackendClearsTheOldOnesHandlersAndOpensItsOwnSession)
{
    Attach();
    auto oldDelete = backend.deleteSurroundingHandler;
    ScriptedInputMethodBackend second { log, "second" };
    manager.SetBackend(&second);
    const Calls calls = Take();
    EXPECT_EQ(calls.front(), "backend: client null");
    EXPECT_EQ(calls.at(7), "backend: selection 0 0");
    // The final entry is the caret that follows a begin, which puts the begin one before it.
    EXPECT_EQ(calls.at(calls.size() - 2), "second: begin 2");
    EXPECT_FALSE(backend.deleteSurroundingHandler);
    EXPECT_FALSE(backend.reconversionHandler);
    // A copy the old backend kept answers no more.
    EXPECT_FALSE(oldDelete(1, -1, 1));
    // Even the live number 2 is refused, so the number alone does not decide: a handler stops
    // answering once its backend has been replaced.
    EXPECT_FALSE(oldDelete(2, -1, 1));
    EXPECT_TRUE(second.deleteSurroundingHandler(2, -1, 1));

    // Removing the backend closes the session, and a deletion then returns false instead of
    // reaching for a backend.
    manager.SetBackend(nullptr);
    EXPECT_EQ(manager.GetSessionId(), 0u);
    EXPECT_FALSE(manager.DeleteSurroundingText(-1, 1));
}

// The hook moves the focus while the manager is still pushing the first client's state. The outer
// operation must notice this on return and stop, or it would open a session for a client that has
// already been let go.
TEST_F(TextInputMethodManagerTest, AChangeMadeFromInsideAnOperationEndsTheOuterOne)
{
    manager.SetBackend(&backend);
    other.caret = Rect { 50, 60, 1, 16 };
    backend.onCall = [&](const std::string& call) {
        // The second client's document is empty, so its own surrounding push does not match and
        // the hook does not recurse.
        if (call.rfind("surrounding '\xC3\xA9'", 0) == 0)
            manager.SetFocusedClient(&other);
    };
    manager.SetFocusedClient(&client);
    backend.onCall = nullptr;
    const Calls calls = Take();
    EXPECT_EQ(manager.GetFocusedClient(), &other);
    EXPECT_EQ(client.GetAttachedManager(), nullptr);
    // The inner focus opened the only session; the outer one pushed nothing after it.
    EXPECT_EQ(ManagerCountBegins(calls), 1);
    // The focus moved before the outer call had begun a session, so the inner one gets number 1.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "backend: begin 1"), calls.end());
    EXPECT_EQ(calls.back(), "backend: caret 50 60");
    EXPECT_EQ(manager.GetSessionId(), 1u);

    // A deactivation from inside the session's begin ends it; the outer
    // activation pushes no caret after it.
    manager.SetWindowActive(false);
    Take();
    backend.onCall = [&](const std::string& call) {
        if (call == "begin 2")
            manager.SetWindowActive(false);
    };
    manager.SetWindowActive(true);
    backend.onCall = nullptr;
    const Calls reentered = Take();
    EXPECT_EQ(manager.GetSessionId(), 0u);
    EXPECT_FALSE(manager.IsWindowActive());
    EXPECT_EQ(reentered.back(), "backend: cancel composition");
}

// The fake logs "begin 1" before the hook throws, so the manager has to undo a session the backend
// has already heard of. It drops the client as well and ends with the backend's cancel.
TEST_F(TextInputMethodManagerTest, AFailedSessionBeginLetsTheClientGoAndRethrows)
{
    manager.SetBackend(&backend);
    backend.onCall = [](const std::string& call) {
        if (call == "begin 1")
            throw std::runtime_error("no input method");
    };
    EXPECT_THROW(manager.SetFocusedClient(&client), std::runtime_error);
    backend.onCall = nullptr;
    EXPECT_EQ(manager.GetSessionId(), 0u);
    EXPECT_EQ(manager.GetFocusedClient(), nullptr);
    EXPECT_EQ(client.GetAttachedManager(), nullptr);
    EXPECT_EQ(Take().back(), "backend: cancel composition");

    // Signals of the dropped client are not followed.
    client.CaretBoundsChanged();
    EXPECT_EQ(Take(), Calls {});
}

// Two resets throw, yet the log must hold the complete sequence: a failing step may not leave
// later input state behind. The second exception is swallowed in favour of the first.
TEST_F(TextInputMethodManagerTest, ResetsAfterAFailingStepStillRunAndTheFirstFailureSurfaces)
{
    Attach();
    backend.onCall = [](const std::string& call) {
        if (call == "end 1")
            throw std::runtime_error("first");
        if (call == "cancel composition")
            throw std::runtime_error("second");
    };
    try {
        manager.SetWindowActive(false);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    // The hook has to go before the fixture is torn down, or later backend calls could throw
    // again.
    backend.onCall = nullptr;
    EXPECT_EQ(Take(),
        ManagerConcat({ { "client: cancel composition" }, ManagerSessionEnd, { "backend: cancel composition" } }));
    EXPECT_EQ(manager.GetSessionId(), 0u);
}

// The log has no "doomed: cancel composition" entry: the manager must not call into a client that
// is being destroyed. "client null" appears twice, first for the loss of the client and then as
// part of the session's reset.
TEST_F(TextInputMethodManagerTest, ADestroyedClientEndsTheSessionAndLeavesNoClient)
{
    auto doomed = std::make_unique<FakeTextInputClient>(log, "doomed");
    manager.SetBackend(&backend);
    manager.SetFocusedClient(doomed.get());
    Take();
    doomed.reset();
    EXPECT_EQ(Take(), ManagerConcat({ { "backend: client null" }, ManagerSessionEnd, { "backend: cancel composition" } }));
    EXPECT_EQ(manager.GetFocusedClient(), nullptr);

    // Reactivating the window would begin a session if the manager still remembered a client.
    manager.SetWindowActive(false);
    manager.SetWindowActive(true);
    const Calls calls = Take();
    EXPECT_EQ(ManagerCountBegins(calls), 0);
}

// The copied handlers outlive the manager that made them. They must answer false without reaching
// the destroyed object, and the manager has to take its handlers out of the backend and detach the
// client as it goes.
TEST_F(TextInputMethodManagerTest, AManagerGoneBeforeItsBackendAnswersNoRequests)
{
    std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> deleteAround;
    std::function<bool(TextInputSessionId)> reconvert;
    {
        TextInputMethodManager window;
        window.SetBackend(&backend);
        window.SetFocusedClient(&client);
        deleteAround = backend.deleteSurroundingHandler;
        reconvert = backend.reconversionHandler;
        // Shows that the copies work while the manager lives, so the refusals below come from its
        // destruction.
        ASSERT_TRUE(deleteAround(1, -1, 1));
    }
    EXPECT_EQ(client.GetAttachedManager(), nullptr);
    EXPECT_FALSE(backend.deleteSurroundingHandler);
    Take();
    EXPECT_FALSE(deleteAround(1, -1, 1));
    EXPECT_FALSE(reconvert(1));
    EXPECT_EQ(Take(), Calls {});
}

// The fake client's caret rectangle is fixed, so the log shows when the caret is sent again, not
// where a transform puts it. Both an ancestor's transform and the text visual's own count; opacity
// does not, as it moves nothing.
TEST_F(TextInputMethodManagerTest, MovingOrTransformingAnAncestorOfTheTextVisualMovesTheCaret)
{
    auto outer = std::make_shared<Visual>();
    auto inner = std::make_shared<Visual>();
    auto elsewhere = std::make_shared<Visual>();
    outer->AddVisualChild(inner);
    client.visual = inner.get();
    Attach();

    outer->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(2, 2));
    inner->SetValue(Visual::RenderTransformOriginProperty(), Point { 1, 1 });
    EXPECT_EQ(Take(), (Calls { "backend: caret 1 2", "backend: caret 1 2" }));
    inner->SetValue(Visual::OpacityProperty(), 0.5);
    EXPECT_EQ(Take(), Calls {});
    // A new arranged size changes the local bounds.
    outer->Measure(Size { 100, 40 });
    outer->Arrange(Rect { 0, 0, 100, 40 });
    // Just requires some push, since one layout pass may change more than one watched value.
    EXPECT_FALSE(Take().empty());

    // Once the client reports a new text visual, the watch moves with it: the old ancestor goes
    // quiet and the new visual's transform sends the caret.
    client.visual = elsewhere.get();
    client.TextVisualChanged();
    EXPECT_EQ(Take(), (Calls { "backend: caret 1 2" }));
    outer->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(3, 3));
    EXPECT_EQ(Take(), Calls {});
    elsewhere->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(3, 3));
    EXPECT_EQ(Take(), (Calls { "backend: caret 1 2" }));
}

// A window that is its own visual root and hosts text input, with the services behind it stubbed
// out. The lookup needs its type and its place in the tree, nothing more.
class InputHostTestWindow final : public Control, public Testing::InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<InputHostTestWindow> Create()
    {
        auto window = std::make_shared<InputHostTestWindow>();
        window->AttachToVisualRoot(window.get());
        return window;
    }
    // Detaches here, while the object is still a complete window. In a base destructor, virtual
    // calls would no longer reach this class.
    ~InputHostTestWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    std::shared_ptr<IClipboard> GetClipboard() override { return nullptr; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return nullptr; }
    void SetFocusedTextInputClient(TextInputClient*) override {}
    TextInputClient* GetFocusedTextInputClient() const override { return nullptr; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }
};

// A root that hosts no text input itself but names another root as its host, so a lookup has to go
// on from the popup to that host.
class InputHostTestPopup final : public Control, public Testing::InertVisualRoot, public IHostedVisualTreeRoot {
public:
    static std::shared_ptr<InputHostTestPopup> Create(IVisualRoot* host)
    {
        auto popup = std::make_shared<InputHostTestPopup>();
        // Set before attaching, so the popup already has its host when it joins the tree.
        popup->host = host;
        popup->AttachToVisualRoot(popup.get());
        return popup;
    }
    ~InputHostTestPopup() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    IVisualRoot* GetHostRoot() const override { return host; }
    // Not owned, and public so that a test can cut the link to the window.
    IVisualRoot* host = nullptr;
};

// The search goes from the box to the popup's root and through GetHostRoot to the window. The
// casts matter: with several base classes, the ITextInputHost part may have a different address
// from the window itself.
TEST(TextInputHostLookup, AVisualInAPopupFindsItsOwnerWindow)
{
    const auto window = InputHostTestWindow::Create();
    const auto popup = InputHostTestPopup::Create(window.get());
    auto box = std::make_shared<Control>();
    popup->AddVisualChild(box);
    EXPECT_EQ(FindTextInputHost(box.get()), static_cast<ITextInputHost*>(window.get()));
    EXPECT_EQ(FindTextInputHost(window.get()), static_cast<ITextInputHost*>(window.get()));

    // Unhosted, the popup is its own root and hosts no text input.
    popup->host = nullptr;
    EXPECT_EQ(FindTextInputHost(box.get()), nullptr);
    // A control without a root and a null visual both give null rather than an error.
    auto detached = std::make_shared<Control>();
    EXPECT_EQ(FindTextInputHost(detached.get()), nullptr);
    EXPECT_EQ(FindTextInputHost(nullptr), nullptr);
}

} // namespace
} // namespace Tovalin
