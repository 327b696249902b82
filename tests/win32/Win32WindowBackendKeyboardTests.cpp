/*
 * Feeds simulated keys, characters and IME actions to a foreground backend window and checks what
 * reaches its keyboard, text and composition handlers. The fixture records the three streams: Type
 * injects keys and pumps, `handleKeys` decides whether the keyboard handler claims them, and
 * TypedText joins the text that arrived. IME commits and compositions travel through the text
 * input backend attached to the window, while other tests send it IME requests directly and check
 * the answers. Keyboard state and recorded events outlive a table row, so the loops reset or clear
 * what the next row depends on.
 */
#include "WindowBackendTestSupport.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32TextInputMethodBackend.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/ImeTesting.h"
#include "tovalin/platform/win32/compat/KeyboardTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Tovalin::Testing {

namespace {

// The value itself has no meaning; the tests check that it comes back with text and requests, and
// that a different id is not taken for it.
constexpr TextInputSessionId KeyboardTestSession = 0x5E55;

// With the scan code left at 0 the simulator supplies one, as 'A' arriving with 0x1E shows. Keypad
// Enter shares its virtual key with main Enter, so it has to name 0x1C and the extended flag
// itself.
struct KeyStep {
    UINT key;
    bool down;
    UINT scanCode = 0;
    bool extended = false;
};

// A backend window in the foreground with a keyboard handler that records
// and answers, and a text input client attached through the IME backend.
class KeyboardBackendTest : public WindowBackendTest {
protected:
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        backend = &CreateBackend();
        window = backend->GetHandle();
        ShowWindow(window, SW_SHOW);
        // Injected keys go to the foreground window, so this has to come before anything is typed.
        Win32Compat::Testing::SetForegroundWindowAsUser(window);
        PumpUntilIdle();
        // The lambda reads `handleKeys` for each event, so a test can change the answer between
        // two calls of Type.
        backend->SetKeyboardInputHandler([this](const KeyboardInputEvent& event) {
            events.push_back(event);
            return InputDispatchResult { handleKeys, handleKeys };
        });
        textInput = std::make_unique<Platform::Win32::Win32TextInputMethodBackend>(backend->GetImeContext());
        textInput->SetTextInputHandler([this](const PlatformTextInputEvent& event) { texts.push_back(event); });
        textInput->SetCompositionHandler(
            [this](const PlatformTextCompositionEvent& event) { compositions.push_back(event); });
        // Reconversion depends on these bits: with 0x1 and 0x2 alone the backend offers no text
        // for it, as a test below checks.
        textInput->SetInputState(0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40);
        textInput->Activate(KeyboardTestSession);
    }

    void TearDown() override
    {
        // The text input backend was given the IME context of the window's backend, so it has to
        // go before the base class takes the fixture down.
        textInput.reset();
        WindowBackendTest::TearDown();
    }

    // Queues all steps before pumping, so modifiers and keys are handled in the order given. A key
    // without a matching release stays down for later calls, and the caller must let it go.
    void Type(const std::vector<KeyStep>& steps)
    {
        for (const KeyStep& step : steps)
            Win32Compat::Testing::InjectKeyWithScanCode(step.key, step.scanCode, step.extended, step.down);
        PumpUntilIdle();
    }

    // Joins the UTF-8 text of the events in order of arrival, counted from the last time `texts`
    // was cleared.
    std::string TypedText() const
    {
        std::string text;
        for (const PlatformTextInputEvent& event : texts)
            text += event.text;
        return text;
    }

    // Points to a backend that the base fixture made; this class does not delete it.
    Backend* backend = nullptr;
    HWND window = nullptr;
    bool handleKeys = false;
    std::vector<KeyboardInputEvent> events;
    std::unique_ptr<Platform::Win32::Win32TextInputMethodBackend> textInput;
    std::vector<PlatformTextInputEvent> texts;
    std::vector<PlatformTextCompositionEvent> compositions;
};

TEST_F(KeyboardBackendTest, KeyEventsNameLogicalAndPhysicalKeysScanCodesModifiersAndText)
{
    struct Case {
        const char* name;
        const char16_t* layout;
        std::vector<KeyStep> steps;
        // The last key-down event is checked.
        std::int32_t key;
        std::int32_t physicalKey;
        // Extended keys carry 0xE0 in the high byte: keypad Enter is 0xE01C where main Enter is
        // 0x1C. Right Shift has its own code, 0x36, and no prefix.
        std::int32_t nativeScanCode;
        // In the table 1 stands for Shift, 2 for Control and 8 for the Windows key. AltGr is left
        // Control with right Alt and gives 6, which is 2 + 4.
        KeyModifiers modifiers;
        // Holds the key's character even when Control keeps it from being typed, so Control A
        // still gives "a". Enter, the arrow and the modifier keys give an empty string.
        std::string text;
    };
    const Case cases[] = {
        { "Control A", u"00000409", { { VK_LCONTROL, true }, { 'A', true } }, 16, 20, 0x1E, 2, "a" },
        { "shifted digit", u"00000409", { { VK_LSHIFT, true }, { '2', true } }, 44, 8, 0x03, 1, "@" },
        { "AltGr E on German", u"00000407", { { VK_LCONTROL, true }, { VK_RMENU, true }, { 'E', true } }, 20, 24,
            0x12, 6, "\u20AC" },
        { "German dead key gives its spacing character", u"00000407", { { VK_OEM_5, true } }, 114, 1, 0x29, 0,
            "^" },
        { "keypad Enter", u"00000409", { { VK_RETURN, true, 0x1C, true } }, 105, 99, 0xE01C, 0, "" },
        { "main Enter", u"00000409", { { VK_RETURN, true } }, 2, 58, 0x1C, 0, "" },
        { "right Control", u"00000409", { { VK_RCONTROL, true } }, 79, 57, 0xE01D, 2, "" },
        { "right Shift", u"00000409", { { VK_RSHIFT, true } }, 77, 62, 0x36, 1, "" },
        { "left Windows key", u"00000409", { { VK_LWIN, true } }, 82, 59, 0xE05B, 8, "" },
        { "arrow", u"00000409", { { VK_LEFT, true } }, 12, 81, 0xE04B, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with no key held, since a modifier left down would change the modifiers
        // and text of the next one.
        Win32Compat::Testing::ResetInput();
        ASSERT_NE(LoadKeyboardLayoutW(c.layout, KLF_ACTIVATE), nullptr);
        events.clear();
        Type(c.steps);
        ASSERT_FALSE(events.empty());
        // Modifiers held before the key send key-down events of their own, so only the last event
        // belongs to the key under test.
        const KeyboardInputEvent& event = events.back();
        // Kind 0 is a key going down; a release comes as kind 1.
        EXPECT_EQ(event.kind, 0);
        EXPECT_EQ(static_cast<std::int32_t>(event.key), c.key);
        EXPECT_EQ(static_cast<std::int32_t>(event.physicalKey), c.physicalKey);
        EXPECT_EQ(event.nativeScanCode, c.nativeScanCode);
        EXPECT_EQ(event.modifiers, c.modifiers);
        EXPECT_EQ(event.text, c.text);
        EXPECT_EQ(event.header.deviceId, 1u);
        // Let go of what the case holds.
        for (auto step = c.steps.rbegin(); step != c.steps.rend(); ++step)
            Win32Compat::Testing::InjectKeyWithScanCode(step->key, step->scanCode, step->extended, false);
        PumpUntilIdle();
    }
}

// The handler's answer to the key decides whether its character becomes text. The expected letter
// is lower case because Shift is not held.
TEST_F(KeyboardBackendTest, AHandledKeySwallowsItsCharacterAndAnUnhandledOneTypesIt)
{
    struct Case {
        const char* name;
        bool handled;
        std::string typed;
    };
    const Case cases[] = {
        { "unhandled", false, "q" },
        { "handled", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        handleKeys = c.handled;
        Type({ { 'Q', true }, { 'Q', false } });
        EXPECT_EQ(TypedText(), c.typed);
        // The character never reaches the queue again afterwards.
        EXPECT_EQ(PumpUntilIdle(), 0);
    }
}

TEST_F(KeyboardBackendTest, AHeldKeyRepeatsFromItsSecondKeyDown)
{
    // Three key-downs without a release between them stand for a key held down, so four events
    // arrive. Each repeat types its letter again.
    Type({ { 'R', true }, { 'R', true }, { 'R', true }, { 'R', false } });
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(events[0].isRepeat);
    EXPECT_TRUE(events[1].isRepeat);
    EXPECT_TRUE(events[2].isRepeat);
    EXPECT_EQ(events[3].kind, 1);
    EXPECT_EQ(TypedText(), "rrr");
}

TEST_F(KeyboardBackendTest, CharactersAreTextOnlyWithoutControlOrWithAltGr)
{
    struct Case {
        const char* name;
        std::vector<UINT> held;
        bool typed;
    };
    // Control blocks text except together with right Alt, the pair that AltGr produces. Left Alt
    // with Control does not count as AltGr, and Alt alone blocks text as well.
    const Case cases[] = {
        { "no modifier", {}, true },
        { "Shift", { VK_LSHIFT }, true },
        { "Alt", { VK_LMENU }, false },
        { "Control", { VK_LCONTROL }, false },
        { "Control and left Alt", { VK_LCONTROL, VK_LMENU }, false },
        { "AltGr", { VK_LCONTROL, VK_RMENU }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetInput();
        texts.clear();
        std::vector<KeyStep> press;
        for (UINT key : c.held)
            press.push_back({ key, true });
        Type(press);
        // Sending WM_CHAR directly leaves out key translation, so the held modifiers alone decide
        // the outcome. The parameter gives a repeat count of 1 and scan code 0x2C.
        SendMessageW(window, WM_CHAR, u'z', 0x002C0001);
        EXPECT_EQ(TypedText(), c.typed ? "z" : "");
        // The keys are let go through the same path that pressed them, so the window sees every
        // release before the next row.
        std::vector<KeyStep> release;
        for (UINT key : c.held)
            release.push_back({ key, false });
        Type(release);
    }
}

TEST_F(KeyboardBackendTest, ASurrogatePairThroughCharactersArrivesAsOneCharacter)
{
    // The halves join to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is the four bytes F0 9F
    // 98 80 in UTF-8. The first half alone must produce no text.
    PostMessageW(window, WM_CHAR, 0xD83D, 1);
    PostMessageW(window, WM_CHAR, 0xDE00, 1);
    // A lone low surrogate is dropped; a high one is replaced by what follows it.
    PostMessageW(window, WM_CHAR, 0xDE01, 1);
    PostMessageW(window, WM_CHAR, 0xD83D, 1);
    PostMessageW(window, WM_CHAR, u'x', 1);
    PumpUntilIdle();
    // Five messages were posted but two texts arrive: the joined pair and the 'x'. Neither the
    // lone low half nor the abandoned high half leaves anything behind.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(texts[0].sessionId, KeyboardTestSession);
    EXPECT_FALSE(texts[0].hasReplacementRange);
    EXPECT_EQ(texts[1].text, "x");
}

TEST_F(KeyboardBackendTest, ACommittedImeResultArrivesOnceAndItsCharacterEchoesAreDropped)
{
    // The reading has two characters with the cursor behind both. The commit then replaces it with
    // the final text, which the window receives as a result and again as character messages.
    ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"\u304B\u3093", {}, 2));
    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"\u6F22\u5B57"));
    PumpUntilIdle();
    // Exactly one event shows that the result was taken and its echo was not; with the echo let
    // through the text would be there twice.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "\xE6\xBC\xA2\xE5\xAD\x97");
    EXPECT_EQ(texts[0].sessionId, KeyboardTestSession);
    // Start, update and end of the composition, as the client sees them.
    ASSERT_EQ(compositions.size(), 3u);
    EXPECT_EQ(compositions[0].text, "");
    EXPECT_EQ(compositions[1].text, "\xE3\x81\x8B\xE3\x82\x93");
    // The caret is 2 although the text takes 6 bytes in UTF-8, so positions do not count bytes.
    EXPECT_EQ(compositions[1].selectionStart, 2);
    EXPECT_EQ(compositions[1].selectionLength, 0);
    EXPECT_EQ(compositions[2].text, "");
    // Typing goes on normally after the echo.
    Type({ { 'W', true }, { 'W', false } });
    // The trailing 'w' shows that no more characters were dropped than the echo had.
    EXPECT_EQ(TypedText(), "\xE6\xBC\xA2\xE5\xAD\x97w");
}

// The echo of a result is queued behind what the window had already been
// sent: here the start of the next composition. It is dropped all the same,
// and the next letter typed is no echo.
TEST_F(KeyboardBackendTest, AResultEchoThatComesDuringTheNextCompositionDropsNoLaterLetter)
{
    // Nothing is pumped between this commit and the next composition, so the echo of the first
    // result is still waiting when that composition starts.
    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"\u00E9"));
    ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"'", {}, 1));
    PumpUntilIdle();
    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"\u00E9"));
    PumpUntilIdle();
    Type({ { 'W', true }, { 'W', false } });
    // Each commit gives C3 A9 once. If an echo were still expected after the second one, the 'w'
    // would be swallowed in its place.
    EXPECT_EQ(TypedText(), "\xC3\xA9\xC3\xA9w");
}

TEST_F(KeyboardBackendTest, TheTargetClauseOfACompositionIsItsCaretAndLength)
{
    struct Case {
        const char* name;
        // One attribute for each unit of "abcd"; an empty list means the IME gave none.
        std::vector<BYTE> attributes;
        LONG cursor;
        std::int32_t caret;
        std::int32_t length;
    };
    // A target run takes precedence over the cursor: in the first row units 1 and 2 are the
    // target, so the caret is 1 and the length 2 although the cursor is at 4. Without a target the
    // cursor is the caret with length 0, and -5 is raised to 0.
    const Case cases[] = {
        { "converted clause in the middle",
            { ATTR_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_CONVERTED }, 4, 1, 2 },
        { "unconverted target", { ATTR_INPUT, ATTR_INPUT, ATTR_TARGET_NOTCONVERTED, ATTR_INPUT }, 0, 2, 1 },
        { "no target: the cursor", { ATTR_INPUT, ATTR_INPUT, ATTR_INPUT, ATTR_INPUT }, 3, 3, 0 },
        { "negative cursor counts as 0", {}, -5, 0, 0 },
        { "only the first run counts", { ATTR_TARGET_CONVERTED, ATTR_INPUT, ATTR_TARGET_CONVERTED, ATTR_INPUT }, 0,
            0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compositions.clear();
        ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"abcd", c.attributes, c.cursor));
        ASSERT_FALSE(compositions.empty());
        EXPECT_EQ(compositions.back().text, "abcd");
        EXPECT_EQ(compositions.back().selectionStart, c.caret);
        EXPECT_EQ(compositions.back().selectionLength, c.length);
    }
    // A cancelled composition must leave no text behind; only a commit may add to `texts`.
    Win32Compat::Testing::ImeCancel();
    PumpUntilIdle();
    EXPECT_TRUE(texts.empty());
}

TEST_F(KeyboardBackendTest, TextKindsThatKeepTheImeOffLeaveTheWindowWithoutContext)
{
    struct Case {
        const char* name;
        std::uint32_t type;
        bool hasContext;
    };
    const Case cases[] = {
        { "plain text", 0, true },
        { "kind 4", 4, false },
        { "kind 6", 6, false },
        { "kind 5", 5, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textInput->SetInputType(static_cast<TextInputType>(c.type));
        // The context is taken off the window itself for kinds 4 and 6, so an IME finds nothing to
        // attach to. The system caret disappears and returns together with it.
        EXPECT_EQ(ImmGetContext(window) != nullptr, c.hasContext);
        EXPECT_EQ(Win32Compat::Testing::GetThreadCaret().owner != nullptr, c.hasContext);
    }
    // Typing with an IME into a kind-4 box gives plain characters.
    textInput->SetInputType(static_cast<TextInputType>(4));
    texts.clear();
    // The false result means the IME could not deliver the text as a composition result. The
    // letters still arrive, as ordinary characters, and no composition is reported.
    EXPECT_FALSE(Win32Compat::Testing::ImeCommit(u"ka"));
    PumpUntilIdle();
    EXPECT_EQ(TypedText(), "ka");
    EXPECT_TRUE(compositions.empty());
    // Back to plain text: the context returns.
    textInput->SetInputType(TextInputType::Text);
    EXPECT_NE(ImmGetContext(window), nullptr);
}

TEST_F(KeyboardBackendTest, ReconversionReplacesTheConfirmedRangeOfTheDocument)
{
    // The text starts at position 10 of the document and has units 4 to 6 selected. Positions in
    // the text are relative to that start.
    textInput->SetSurroundingText({ "0123456789", 10, 4, 6 });
    // The IME asks for the text, then confirms a target of 2 units at unit 4.
    const LRESULT size = Win32Compat::Testing::ImeSendRequest(IMR_RECONVERTSTRING, 0);
    // The call without a buffer asks only for the size: a 32-byte header, 10 units of 2 bytes and
    // a terminator of 2 bytes, 54 in all.
    ASSERT_EQ(size, 10 * 2 + 34);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
    auto* reconvert = reinterpret_cast<RECONVERTSTRING*>(buffer.data());
    // The IME announces the size of its buffer here before the second call fills it.
    reconvert->dwSize = static_cast<DWORD>(size);
    ASSERT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(reconvert)), size);
    EXPECT_EQ(reconvert->dwStrLen, 10u);
    EXPECT_EQ(reconvert->dwStrOffset, 32u);
    // Offsets count bytes and lengths count units: the target starts at unit 4, so its offset is
    // 8, while its length stays 2.
    EXPECT_EQ(reconvert->dwTargetStrOffset, 8u);
    EXPECT_EQ(reconvert->dwTargetStrLen, 2u);
    // The string is built without a length and so reads up to the terminator, which the size above
    // leaves room for.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data() + 32)), u"0123456789");
    ASSERT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(reconvert)),
        1);
    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"xy"));
    PumpUntilIdle();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].hasReplacementRange);
    // The confirmed target is moved by the start of the text in the document: 10 + 4 = 14 and 10 +
    // 6 = 16.
    EXPECT_EQ(texts[0].replacementStart, 14);
    EXPECT_EQ(texts[0].replacementEnd, 16);
    // The range is used once.
    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"z"));
    // The confirmed range is gone after the first commit, so this text goes in at the caret
    // instead of overwriting positions 14 to 16 again.
    PumpUntilIdle();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(texts[1].hasReplacementRange);
}

TEST_F(KeyboardBackendTest, AReconversionRequestReachesTheHandlerUntilItIsCleared)
{
    std::vector<TextInputSessionId> requests;
    textInput->SetReconversionRequestHandler([&](TextInputSessionId session) {
        requests.push_back(session);
        return true;
    });
    textInput->SetSurroundingText({ "ab", 0, 0, 2 });
    // Two units and a terminator after the 32-byte header make 38 bytes. Asking for the size is
    // already enough to call the handler.
    EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_RECONVERTSTRING, 0), 2 * 2 + 34);
    EXPECT_EQ(requests, (std::vector<TextInputSessionId> { KeyboardTestSession }));
    // The manager clears its handler when it lets the input method go; the
    // IME may still ask afterwards.
    textInput->SetReconversionRequestHandler({});
    // The answer to the IME stays the same without a handler; only the notification is missing.
    EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_RECONVERTSTRING, 0), 2 * 2 + 34);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(KeyboardBackendTest, HostileReconversionBuffersAreRefused)
{
    // Ten units need 20 bytes after the 32-byte header, which gives the 52 in the rows below.
    textInput->SetSurroundingText({ "0123456789", 10, 0, 0 });
    struct Case {
        const char* name;
        RECONVERTSTRING buffer;
        LRESULT expected;
    };
    // The fields are size, version, then length and offset of the text, the composition and the
    // target. A target at byte 8 starts at unit 4, so a length of 8 would end at 12 of 10. The
    // huge length added to 4 in 32 bits would wrap round to 3 and seem to fit. Offset 7 would cut
    // a unit in half, and 11 units would need 54 bytes.
    const Case cases[] = {
        { "sound", { 52, 0, 10, 32, 2, 8, 2, 8 }, 1 },
        { "target past the text", { 52, 0, 10, 32, 2, 8, 8, 8 }, 0 },
        { "huge target length", { 52, 0, 10, 32, 2, 8, 0xFFFFFFFF, 8 }, 0 },
        { "odd target offset", { 52, 0, 10, 32, 2, 7, 2, 7 }, 0 },
        { "string before the header", { 52, 0, 10, 16, 2, 8, 2, 8 }, 0 },
        { "string past the size", { 52, 0, 10, 64, 2, 8, 2, 8 }, 0 },
        { "longer than the text", { 52, 0, 11, 32, 2, 8, 2, 8 }, 0 },
        { "too small", { 16, 0, 10, 32, 2, 8, 2, 8 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const, while the request passes a pointer that may be written through, so
        // each one is copied first.
        RECONVERTSTRING buffer = c.buffer;
        EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(&buffer)),
            c.expected);
    }
    // A confirmation without a buffer is refused like a bad one.
    EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_CONFIRMRECONVERTSTRING, 0), 0);
    // Reconversion not allowed by the client: nothing is offered.
    textInput->SetInputState(0x1 | 0x2);
    EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_RECONVERTSTRING, 0), 0);
}

TEST_F(KeyboardBackendTest, TheCaretAndCandidateWindowFollowTheTextCaretInDevicePixels)
{
    // Fractional edges are chosen to show the rounding: the right edge 12.4 becomes 12 and the
    // bottom 35.5 becomes 36. The system caret is placed at that corner, not at the top left.
    textInput->SetCaretRect(Rect { 10.4, 20.5, 2.0, 15.0 });
    const Win32Compat::Testing::CaretState caret = Win32Compat::Testing::GetThreadCaret();
    EXPECT_EQ(caret.owner, window);
    EXPECT_EQ(caret.size.cx, 2);
    EXPECT_EQ(caret.position.x, 12);
    EXPECT_EQ(caret.position.y, 36);
    CANDIDATEFORM form {};
    ASSERT_TRUE(Win32Compat::Testing::GetImeCandidateForm(window, form));
    EXPECT_EQ(form.dwStyle, CFS_EXCLUDE);
    // The candidate window starts from the caret's top left instead, where 20.5 rounds to 21. Its
    // excluded area ends at 37, one row below the system caret's position, so the list does not
    // cover the line.
    EXPECT_EQ(form.ptCurrentPos.x, 10);
    EXPECT_EQ(form.ptCurrentPos.y, 21);
    EXPECT_EQ(form.rcArea.left, 10);
    EXPECT_EQ(form.rcArea.top, 21);
    EXPECT_EQ(form.rcArea.right, 12);
    EXPECT_EQ(form.rcArea.bottom, 37);

    // Another session's deactivation leaves the IME on; the attached one's turns it off.
    textInput->Deactivate(KeyboardTestSession + 1);
    EXPECT_TRUE(backend->GetImeContext().IsImeEnabled());
    EXPECT_EQ(Win32Compat::Testing::GetThreadCaret().owner, window);
    // Turning the IME off also takes the system caret away, so the thread is left without a caret
    // owner.
    textInput->Deactivate(KeyboardTestSession);
    EXPECT_FALSE(backend->GetImeContext().IsImeEnabled());
    EXPECT_EQ(Win32Compat::Testing::GetThreadCaret().owner, nullptr);
}

TEST_F(KeyboardBackendTest, CharacterPositionReportsTheLineHeightAtTheWindowsScale)
{
    struct Case {
        const char* name;
        UINT dpi;
        double caretHeight;
        UINT lineHeight;
    };
    // The line height is the caret's height in device pixels, at least 1, plus 6 that are not
    // scaled: 20 * 1.5 + 6 = 36, 20 + 6 = 26, and 1 + 6 = 7 for the flat caret.
    const Case cases[] = {
        { "150 percent", 144, 20.0, 36 },
        { "100 percent", 96, 20.0, 26 },
        { "flat caret", 96, 0.0, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Win32Compat::Testing::SimulatedDisplay> displays = Win32Compat::Testing::DefaultDisplays();
        displays[0].dpiX = c.dpi;
        displays[0].dpiY = c.dpi;
        Win32Compat::Testing::SetDisplays(displays);
        PumpUntilIdle();
        // The expected numbers hold only if the window took over the new DPI. The skip leaves the
        // whole test, so the remaining rows and the size check at the end do not run either.
        if (GetDpiForWindow(window) != c.dpi)
            GTEST_SKIP() << "the window does not follow its monitor's DPI";
        textInput->SetCaretRect(Rect { 4.0, 6.0, 1.0, c.caretHeight });
        IMECHARPOSITION position {};
        position.dwSize = sizeof(position);
        ASSERT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position)), 1);
        EXPECT_EQ(position.cLineHeight, c.lineHeight);
        // At 144 DPI the caret's corner (4, 6) becomes (6, 9) in the client area; the IME wants it
        // in screen coordinates, so the window's position is added.
        POINT expected { static_cast<LONG>(std::round(4.0 * c.dpi / 96.0)),
            static_cast<LONG>(std::round(6.0 * c.dpi / 96.0)) };
        ClientToScreen(window, &expected);
        EXPECT_EQ(position.pt.x, expected.x);
        EXPECT_EQ(position.pt.y, expected.y);
    }
    IMECHARPOSITION small {};
    // 20 bytes are less than the whole structure, so the request must be refused and not answered
    // in part.
    small.dwSize = 20;
    EXPECT_EQ(Win32Compat::Testing::ImeSendRequest(IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&small)), 0);
}

// Uses the plain window fixture, because the keyboard fixture has already attached a text input
// backend and turned the IME on.
TEST_F(WindowBackendTest, ThePlatformGivesOnlyItsOwnWindowsAnInputMethod)
{
    Platform::Win32::Win32PlatformBackend platform;
    Backend& native = CreateBackend();
    const std::unique_ptr<ITextInputMethodBackend> textInput = platform.CreateTextInputMethodBackend(native);
    ASSERT_NE(textInput, nullptr);
    EXPECT_EQ(textInput->GetCapabilities(), 0xC53);
    EXPECT_EQ(textInput->GetInitialSessionValue(), 1u);
    // It serves the window's own context: attaching a client turns the window's IME on.
    textInput->SetInputState(0x2);
    textInput->Activate(7);
    EXPECT_TRUE(native.GetImeContext().IsImeEnabled());
    FakeWindowBackend fake;
    // A backend that is not one of the platform's own windows gets null, so callers must be ready
    // to go without an input method.
    EXPECT_EQ(platform.CreateTextInputMethodBackend(fake), nullptr);
}

} // namespace

} // namespace Tovalin::Testing
