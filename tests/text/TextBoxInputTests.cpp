/*
 * Drives a text box the way a window and an input method do: through key and pointer events,
 * clipboard reads, editing commands and text input calls. The fixture puts one box into a window
 * that is its own visual root and whose clipboard delivers a read only when the test completes it,
 * so tests can act between a paste and its result. Most tests run a table of cases that set text,
 * caret and selection, act once and compare the whole state. Offsets are UTF-8 byte offsets unless
 * a range names another unit. Boxes can be built without a presenter; tests that need lines,
 * bounds or scrolling ask for one and lay the box out again after setting the text.
 */
#include "tovalin/text/TextBox.h"

#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/input/RoutedCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// The scripted clipboard treats every kind other than System as this one.
constexpr auto PrimarySelection = static_cast<ClipboardKind>(1);

// A clipboard whose reads complete when the test says, holding real payloads.
class ScriptedClipboard final : public IClipboard {
public:
    // A started read with the callback that takes its result. Completing it does not remove it, so
    // an index stays the order in which the reads were started until a test clears the list.
    struct Read {
        ClipboardKind kind;
        std::function<void(ClipboardReadResult)> completed;
    };

    bool SupportsKind(ClipboardKind kind) override { return kind == ClipboardKind::System || hasPrimary; }
    AsyncOperation ReadAsync(ClipboardKind kind, std::function<void(ClipboardReadResult)> completed) override
    {
        // Only stores the callback. Nothing reaches the box until Complete is called, which lets a
        // test change or destroy the box in between.
        reads.push_back({ kind, std::move(completed) });
        return {};
    }
    // Records how much a text read may take; the cut is the interface's own.
    AsyncOperation ReadTextAsync(
        ClipboardKind kind, std::size_t maxBytes, std::function<void(ClipboardReadResult)> completed) override
    {
        textReadLimits.push_back(maxBytes);
        return IClipboard::ReadTextAsync(kind, maxBytes, std::move(completed));
    }
    bool Clear(ClipboardKind) override { return true; }
    Subscription ConnectChanged(std::function<void(ClipboardKind)>) override { return {}; }
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override { return data.ExportNativeFiles(); }
    bool Write(ClipboardKind kind, const DataTransfer& data) override
    {
        // A refused write leaves both stored payloads as they were.
        if (!writable)
            return false;
        (kind == ClipboardKind::System ? system : primary) = std::make_shared<DataTransfer>(data);
        return true;
    }

    // Completes a pending read with what its kind holds.
    void Complete(std::size_t index)
    {
        // The payload is looked up at completion and not when the read began, so a read delivers
        // whatever the clipboard holds by then. An index without a read throws.
        const Read& read = reads.at(index);
        const std::shared_ptr<DataTransfer>& data = read.kind == ClipboardKind::System ? system : primary;
        read.completed({ data != nullptr ? ClipboardReadStatus::Available : ClipboardReadStatus::Empty, data });
    }
    void SetSystemText(std::string text)
    {
        system = std::make_shared<DataTransfer>();
        system->SetText(std::move(text));
    }
    std::string SystemText() const { return system != nullptr ? system->GetText().value_or("") : ""; }

    std::shared_ptr<DataTransfer> system;
    std::shared_ptr<DataTransfer> primary;
    std::vector<Read> reads;
    std::vector<std::size_t> textReadLimits;
    bool writable = true;
    bool hasPrimary = false;
};

// A window hosting text input with the scripted clipboard.
class ClipboardTestWindow final : public Control, public Testing::InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<ClipboardTestWindow> Create()
    {
        auto window = std::make_shared<ClipboardTestWindow>();
        // Attached only once the object is fully built, since the window serves as its own root.
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~ClipboardTestWindow() override
    {
        // Done in the destructor body, while the base that acts as the root still exists.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    std::shared_ptr<IClipboard> GetClipboard() override { return clipboard; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return nullptr; }
    void SetFocusedTextInputClient(TextInputClient* client) override { focused = client; }
    TextInputClient* GetFocusedTextInputClient() const override { return focused; }
    bool ShowTextContextMenu(TextInputClient& client, Point point) override
    {
        // Shows nothing and claims the request, keeping the client and point for the test to
        // compare.
        menuClient = &client;
        menuPoint = point;
        return true;
    }

    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    TextInputClient* focused = nullptr;
    TextInputClient* menuClient = nullptr;
    Point menuPoint;
};

// Without a presenter the box has no template at all: the presenter is a
// required part.
std::shared_ptr<TextBox> MakeBox(bool withPresenter)
{
    auto box = std::make_shared<TextBox>();
    if (withPresenter) {
        // The smallest template that works: a border as the root with the presenter as its child,
        // both registered under the part names.
        box->SetTemplate(ControlTemplate<TextBox>::Create([](TextBox&, TemplateBuildContext& context) {
            auto root = std::make_shared<Border>();
            context.RegisterPart("PART_Root", root);
            auto presenter = std::make_shared<TextPresenter>();
            root->SetChild(presenter);
            context.RegisterPart("PART_TextPresenter", presenter);
            return std::static_pointer_cast<Visual>(root);
        }));
        // Applied at once, so the presenter is there before the first layout.
        box->ApplyTemplate();
    }
    TextElement::SetFontSize(*box, 20);
    return box;
}

// The caret and both selection ends. The start is the anchor and the end moves with the caret, so
// a selection made backwards has a start greater than its end, such as 8 and 5.
struct BoxState {
    std::string text;
    std::int32_t caret;
    std::int32_t start;
    std::int32_t end;

    bool operator==(const BoxState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BoxState& s)
{
    std::string shown = s.text;
    // Line breaks are shown as bars to keep a failure message on one line.
    std::replace(shown.begin(), shown.end(), '\n', '|');
    return out << '"' << shown << "\" caret " << s.caret << " sel " << s.start << ".." << s.end;
}

BoxState StateOf(const TextBox& box) { return { box.Text(), box.CaretIndex(), box.SelectionStart(), box.SelectionEnd() }; }

class TextBoxInputTest : public ::testing::Test {
protected:
    std::shared_ptr<TextBox> Place(bool withPresenter = false)
    {
        // The box joins the window before it is laid out, so it can reach the clipboard and input
        // host from the first event on.
        box = MakeBox(withPresenter);
        window->AddVisualChild(box);
        box->Measure(Size { 400, 300 });
        box->Arrange(Rect { 0, 0, 400, 300 });
        return box;
    }
    ~TextBoxInputTest() override
    {
        // Some tests take the box out themselves, so it is removed only if it still has a parent.
        if (box != nullptr && box->GetVisualParent() != nullptr)
            window->RemoveVisualChild(box);
    }

    bool PressKey(Key key, KeyModifiers modifiers = KeyModifier::None)
    {
        // Raises just the key-down event on the box and returns whether it was handled. Command
        // gestures such as redo are run through InvokeKeyBindings in a test of their own.
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        box->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    void Set(const BoxState& state)
    {
        // The text goes in first, because the offsets refer to it.
        box->SetText(state.text);
        box->SetCaretAndSelection({ state.caret, state.start, state.end });
    }

    std::shared_ptr<ClipboardTestWindow> window = ClipboardTestWindow::Create();
    std::shared_ptr<TextBox> box;
};

// ---- Keys ----

TEST_F(TextBoxInputTest, NavigationAndEditingKeysWithoutAPresenter)
{
    const KeyModifiers ctrl = KeyModifier::Control;
    const KeyModifiers shift = KeyModifier::Shift;
    struct Case {
        BoxState before;
        Key key;
        KeyModifiers modifiers;
        BoxState after;
        bool handled;
    };
    // "a" then e with a combining acute: caret stops 0, 1, 3, then " xyz".
    const std::string word = "ae\xCC\x81 xyz";
    // In bytes, "a" is at 0, "e" at 1 with its accent at 2 and 3, the space at 4 and "xyz" from 5
    // to 8. Left from 4 therefore goes to 1 and Backspace there removes three bytes, while a caret
    // put at 2 ends up at 1. Backspace at the start and Delete at the end count as handled though
    // they change nothing. Up and PageDown need a presenter, and Space is left unhandled because
    // typed text arrives as a commit.
    const Case cases[] = {
        { { word, 4, 4, 4 }, Key::Left, 0, { word, 1, 1, 1 }, true },
        { { word, 1, 1, 1 }, Key::Right, 0, { word, 4, 4, 4 }, true },
        { { word, 1, 1, 1 }, Key::Right, shift, { word, 4, 1, 4 }, true },
        { { word, 8, 8, 8 }, Key::Left, ctrl, { word, 5, 5, 5 }, true },
        { { word, 8, 8, 8 }, Key::Left, ctrl | shift, { word, 5, 8, 5 }, true },
        { { word, 0, 0, 0 }, Key::Right, ctrl, { word, 5, 5, 5 }, true },
        { { word, 5, 5, 5 }, Key::Home, 0, { word, 0, 0, 0 }, true },
        { { word, 1, 1, 1 }, Key::End, shift, { word, 8, 1, 8 }, true },
        { { word, 4, 4, 4 }, Key::Backspace, 0, { "a xyz", 1, 1, 1 }, true },
        { { word, 0, 0, 0 }, Key::Backspace, 0, { word, 0, 0, 0 }, true },
        { { word, 8, 8, 8 }, Key::Backspace, ctrl, { "ae\xCC\x81 ", 5, 5, 5 }, true },
        { { word, 1, 1, 1 }, Key::Delete, 0, { "a xyz", 1, 1, 1 }, true },
        { { word, 0, 0, 0 }, Key::Delete, ctrl, { "xyz", 0, 0, 0 }, true },
        { { word, 8, 8, 8 }, Key::Delete, 0, { word, 8, 8, 8 }, true },
        { { word, 5, 1, 5 }, Key::Delete, 0, { "axyz", 1, 1, 1 }, true },
        { { word, 2, 2, 2 }, Key::Up, 0, { word, 1, 1, 1 }, false },
        { { word, 1, 1, 1 }, Key::PageDown, 0, { word, 1, 1, 1 }, false },
        { { word, 1, 1, 1 }, Key::Escape, 0, { word, 1, 1, 1 }, false },
        { { word, 1, 1, 1 }, Key::Space, 0, { word, 1, 1, 1 }, false },
        { { word, 1, 1, 1 }, Key::Tab, 0, { word, 1, 1, 1 }, false },
    };
    Place();
    for (const Case& c : cases) {
        Set(c.before);
        const bool handled = PressKey(c.key, c.modifiers);
        EXPECT_EQ(StateOf(*box), c.after) << c.before << " key " << static_cast<int>(c.key) << "+" << int(c.modifiers);
        EXPECT_EQ(handled, c.handled) << c.before << " key " << static_cast<int>(c.key);
    }
}

TEST_F(TextBoxInputTest, ReadOnlyBoxSwallowsDeletionsButLeavesTabAndEnter)
{
    Place();
    Set({ "abc", 2, 2, 2 });
    // Both keys are allowed first, so that read-only alone explains why they are refused below.
    box->SetAcceptsReturn(true);
    box->SetValue(TextBox::AcceptsTabProperty(), true);
    box->SetIsReadOnly(true);
    EXPECT_TRUE(PressKey(Key::Backspace));
    EXPECT_TRUE(PressKey(Key::Delete));
    // Unhandled, unlike the deletions, so Tab and Enter stay free for other handlers.
    EXPECT_FALSE(PressKey(Key::Tab));
    EXPECT_FALSE(PressKey(Key::Enter));
    EXPECT_EQ(box->Text(), "abc");
    // Read-only stops edits, not caret movement.
    EXPECT_TRUE(PressKey(Key::Left));
    EXPECT_EQ(box->CaretIndex(), 1);
}

TEST_F(TextBoxInputTest, TabAndEnterTypeOnlyWhenAcceptedAndMergeWithTyping)
{
    Place();
    EXPECT_FALSE(PressKey(Key::Tab));
    EXPECT_FALSE(PressKey(Key::Enter));
    box->SetValue(TextBox::AcceptsTabProperty(), true);
    box->SetAcceptsReturn(true);
    box->CommitText("a");
    EXPECT_TRUE(PressKey(Key::Tab));
    box->CommitText("b");
    EXPECT_TRUE(PressKey(Key::Enter));
    EXPECT_EQ(box->Text(), "a\tb\n");
    // Two commits, a tab and a line break share one record, so a single undo would take back all
    // four.
    EXPECT_EQ(box->GetUndoRecords().size(), 1u);
    // A deletion starts a record of its own and ends the merging.
    PressKey(Key::Backspace);
    box->CommitText("c");
    // One record for the typing, one for the deletion and one for the "c", which does not join the
    // first across the deletion.
    EXPECT_EQ(box->GetUndoRecords().size(), 3u);
}

TEST_F(TextBoxInputTest, PresenterLinesDriveHomeEndAndVerticalKeys)
{
    Place(true);
    box->SetAcceptsReturn(true);
    Set({ "ab\ncdef\ngh", 5, 5, 5 });
    // The text changed after Place had laid the box out, so its lines have to be made again.
    box->Measure(Size { 400, 300 });
    box->Arrange(Rect { 0, 0, 400, 300 });
    struct Case {
        std::int32_t caret;
        Key key;
        KeyModifiers modifiers;
        std::int32_t expected;
    };
    // The lines start at 0, 3 and 8, and the text is 10 long. From 5, Home and End stay within
    // "cdef" at 3 and 7, and with Control they reach 0 and 10. From 4, one character into the
    // line, Up lands at 1 and Down at 9.
    const Case cases[] = {
        { 5, Key::Home, 0, 3 },
        { 5, Key::End, 0, 7 },
        { 5, Key::Home, KeyModifier::Control, 0 },
        { 5, Key::End, KeyModifier::Control, 10 },
        { 4, Key::Up, 0, 1 },
        { 4, Key::Down, 0, 9 },
    };
    for (const Case& c : cases) {
        box->SetCaretAndSelection({ c.caret, c.caret, c.caret });
        EXPECT_TRUE(PressKey(c.key, c.modifiers));
        EXPECT_EQ(box->CaretIndex(), c.expected) << c.caret << " key " << static_cast<int>(c.key);
    }
}

// ---- Clipboard and commands ----

TEST_F(TextBoxInputTest, CopyCutAndPasteRoundTripThroughTheClipboard)
{
    Place();
    Set({ "hello world", 11, 6, 11 });
    EXPECT_TRUE(box->CopySelection());
    EXPECT_EQ(window->clipboard->SystemText(), "world");

    // Cutting writes to the clipboard again and removes the selection only after that has worked,
    // as the next test shows.
    box->CutSelection();
    EXPECT_EQ(box->Text(), "hello ");
    box->SetCaretAndSelection({ 0, 0, 0 });
    box->Paste();
    ASSERT_EQ(window->clipboard->reads.size(), 1u);
    // The read is still pending, so the text must not have changed yet.
    EXPECT_EQ(box->Text(), "hello ");
    window->clipboard->Complete(0);
    EXPECT_EQ(box->Text(), "worldhello ");
    // The caret ends after the five pasted bytes.
    EXPECT_EQ(box->CaretIndex(), 5);
}

TEST_F(TextBoxInputTest, CutKeepsTheTextWhenTheClipboardRefusesIt)
{
    Place();
    Set({ "keep me", 7, 0, 7 });
    // Cutting must not lose text that the clipboard did not take.
    window->clipboard->writable = false;
    box->CutSelection();
    EXPECT_EQ(box->Text(), "keep me");
    EXPECT_FALSE(box->CopySelection());
}

TEST_F(TextBoxInputTest, PastedTextIsCheckedShapedAndOnlyTheLatestReadCounts)
{
    struct Case {
        std::string clipboard;
        bool acceptsReturn;
        std::int32_t maxLength;
        std::string expected;
    };
    // A maximum length of 0 means no limit. Without AcceptsReturn the line break is dropped and
    // the rest joined. Ill-formed text is refused as a whole: "ok" followed by half a character
    // inserts nothing, not "ok".
    const Case cases[] = {
        { "one\ntwo", false, 0, "onetwo" },
        { "one\ntwo", true, 0, "one\ntwo" },
        { "abcdef", false, 3, "abc" },
        { std::string("ok\xC3", 3), false, 0, "" },
        { std::string("\xED\xA0\x80", 3), false, 0, "" },
    };
    Place();
    for (const Case& c : cases) {
        box->SetText("");
        box->SetAcceptsReturn(c.acceptsReturn);
        box->SetMaxLength(c.maxLength);
        window->clipboard->reads.clear();
        window->clipboard->SetSystemText(c.clipboard);
        box->Paste();
        EXPECT_NO_THROW(window->clipboard->Complete(0));
        EXPECT_EQ(box->Text(), c.expected);
    }

    // A second paste replaces the first: only its text arrives.
    box->SetText("");
    window->clipboard->reads.clear();
    window->clipboard->SetSystemText("first");
    box->Paste();
    window->clipboard->SetSystemText("second");
    box->Paste();
    // Both reads deliver the clipboard as it is now, "second". If the first one still counted, the
    // word would be inserted twice.
    window->clipboard->Complete(0);
    window->clipboard->Complete(1);
    EXPECT_EQ(box->Text(), "second");

    // A read-only box starts no read; a destroyed box ignores its result.
    box->SetIsReadOnly(true);
    box->Paste();
    // Still the two reads from before, so the read-only box started none. The next paste becomes
    // read number 2.
    EXPECT_EQ(window->clipboard->reads.size(), 2u);
    box->SetIsReadOnly(false);
    box->Paste();
    // The window and the fixture both give up the box, leaving the pending read with a callback
    // whose box is gone.
    window->RemoveVisualChild(box);
    box.reset();
    EXPECT_NO_THROW(window->clipboard->Complete(2));
}

// An owner that prepares for a paste is handed the text the paste makes,
// and the paste goes in only when it calls the insert: where it was meant
// while the text is unchanged, else at the caret, prepared anew unless it
// is needed now.
TEST_F(TextBoxInputTest, APreparedPasteGoesInWhenItsOwnerIsReady)
{
    struct Case {
        const char* name;
        BoxState before;
        std::int32_t maxLength;
        std::string prepared;
        // An edit between the preparing and the insert.
        std::string typed;
        // Passed to the insert: true puts the text in at once even if the box has changed, false
        // has it prepared again.
        bool now;
        std::string after;
        std::vector<std::string> preparedAgain;
    };
    // The clipboard holds ", pasted" in each case. With a maximum of 9, "hello" leaves room for ",
    // pa". When "!" is typed in between, the caret is at 6 and the prepared text is out of date:
    // without "now" the box stays at "hello!" and "hello!, pasted" is prepared, with it that text
    // goes in directly.
    const Case cases[] = {
        { "at the caret", { "hello world", 5, 5, 5 }, 0, "hello, pasted world", "", false, "hello, pasted world", {} },
        { "over the selection", { "hello world", 11, 6, 11 }, 0, "hello , pasted", "", false, "hello , pasted", {} },
        { "cut to the maximum length", { "hello", 5, 5, 5 }, 9, "hello, pa", "", false, "hello, pa", {} },
        { "after a key, prepared again", { "hello", 5, 5, 5 }, 0, "hello, pasted", "!", false, "hello!",
            { "hello!, pasted" } },
        { "after a key, now", { "hello", 5, 5, 5 }, 0, "hello, pasted", "!", true, "hello!, pasted", {} },
    };
    Place();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetMaxLength(c.maxLength);
        Set(c.before);
        std::vector<std::string> prepared;
        std::function<void(bool)> insert;
        // The preparer refers to the locals of this pass, so it is cleared at the end of the loop
        // body before they go away.
        box->SetPastePreparer([&](std::string text, std::function<void(bool)> put) {
            prepared.push_back(std::move(text));
            insert = std::move(put);
        });
        window->clipboard->reads.clear();
        window->clipboard->SetSystemText(", pasted");
        box->Paste();
        window->clipboard->Complete(0);
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0], c.prepared);
        // Completing the read only prepares the paste. The box keeps its text until the insert is
        // called.
        EXPECT_EQ(box->Text(), c.before.text);
        if (!c.typed.empty())
            box->InsertText(c.typed, true);
        // Cleared so that only a second preparation is seen below.
        prepared.clear();
        // Moved out before the call, because preparing again assigns a new function to the
        // variable, which must not replace the one being run.
        std::function<void(bool)> first = std::move(insert);
        first(c.now);
        EXPECT_EQ(box->Text(), c.after);
        EXPECT_EQ(prepared, c.preparedAgain);
        box->SetPastePreparer({});
    }

    // A box that went away takes nothing.
    std::function<void(bool)> insert;
    // The clipboard still holds the text from the last case, so this paste has something to
    // prepare.
    box->SetPastePreparer([&](std::string, std::function<void(bool)> put) { insert = std::move(put); });
    window->clipboard->reads.clear();
    box->Paste();
    window->clipboard->Complete(0);
    window->RemoveVisualChild(box);
    box.reset();
    // Without this check an insert that was never handed over would go unnoticed, and calling it
    // would throw.
    ASSERT_TRUE(insert);
    EXPECT_NO_THROW(insert(true));
}

TEST_F(TextBoxInputTest, APasteThatDoesNotFitKeepsTheEarlierTextAndSaysItWasCut)
{
    // A text longer than a paste reads: the box gets its beginning, cut
    // after a whole three-byte character.
    std::string euros;
    while (euros.size() <= TextBox::PasteReadLimit)
        euros += "\xE2\x82\xAC";
    // Rounds the limit down to whole three-byte characters: 4194304 gives 4194303, so the last
    // byte of the limit is not used.
    const std::string readEuros = euros.substr(0, TextBox::PasteReadLimit / 3 * 3);
    struct Case {
        const char* what;
        BoxState before;
        std::int32_t maxLength;
        std::string clipboard;
        std::string expected;
        bool truncated;
    };
    // The limit counts clusters, not bytes or code points. In the cluster case "hello" fills 5 of
    // 7, the accented "e" and the flag made of two code points take one each, and the "x" is cut.
    // A selection about to be replaced does not count against the limit, and 0 means none.
    const Case cases[] = {
        { "fits", { "hello", 5, 5, 5 }, 10, "abc", "helloabc", false },
        { "fills the box exactly", { "hello", 5, 5, 5 }, 8, "abc", "helloabc", false },
        { "cut by MaxLength", { "hello", 5, 5, 5 }, 8, "abcdef", "helloabc", true },
        { "cut by clusters", { "hello", 0, 0, 0 }, 7, "e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x",
            "e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7hello", true },
        { "a full box keeps its text", { "hello", 5, 5, 5 }, 5, "x", "hello", true },
        { "the replaced selection makes room", { "hello", 5, 0, 5 }, 3, "abcdef", "abc", true },
        { "longer than a paste reads", { "hello", 5, 5, 5 }, 0, euros, "hello" + readEuros, true },
    };
    Place();
    int raised = 0;
    // Counts the event that tells the user some text was left out. It must come once for a
    // shortened paste and not at all for one that fits exactly.
    box->AddHandler(
        TextBox::PasteTruncatedEvent(), [&raised](LogicalObject&, RoutedEventArgs&) { ++raised; }, box.get(),
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->SetMaxLength(c.maxLength);
        Set(c.before);
        raised = 0;
        window->clipboard->reads.clear();
        window->clipboard->textReadLimits.clear();
        window->clipboard->SetSystemText(c.clipboard);
        box->Paste();
        // The limit is handed to the clipboard with the request, so the box does not ask for more
        // than it would use.
        EXPECT_EQ(window->clipboard->textReadLimits, std::vector<std::size_t> { 4194304 });
        ASSERT_EQ(window->clipboard->reads.size(), 1u);
        window->clipboard->Complete(0);
        // A plain condition with the size as its message, since EXPECT_EQ would print megabytes of
        // text on failure.
        EXPECT_TRUE(box->Text() == c.expected) << box->Text().size() << " bytes";
        EXPECT_EQ(raised, c.truncated ? 1 : 0);
    }
}

TEST_F(TextBoxInputTest, ContextMenuCommandsAreEnabledByState)
{
    using C = TextContextMenuCommand;
    struct Case {
        BoxState state;
        bool readOnly;
        bool copy, cut, paste, selectAll;
    };
    // Copy needs a selection, Cut also a writable box, Paste only a writable box and Select all
    // only some text. Paste does not depend on what the clipboard holds, which is empty here.
    const Case cases[] = {
        { { "", 0, 0, 0 }, false, false, false, true, false },
        { { "abc", 1, 1, 1 }, false, false, false, true, true },
        { { "abc", 3, 1, 3 }, false, true, true, true, true },
        { { "abc", 3, 1, 3 }, true, true, false, false, true },
    };
    Place();
    for (const Case& c : cases) {
        // Made writable before the state is set, so that the read-only flag of the case before
        // plays no part.
        box->SetIsReadOnly(false);
        Set(c.state);
        box->SetIsReadOnly(c.readOnly);
        EXPECT_EQ(box->CanExecuteCommand(C::Copy), c.copy) << c.state;
        EXPECT_EQ(box->CanExecuteCommand(C::Cut), c.cut) << c.state;
        EXPECT_EQ(box->CanExecuteCommand(C::Paste), c.paste) << c.state;
        EXPECT_EQ(box->CanExecuteCommand(C::SelectAll), c.selectAll) << c.state;
        // A value outside the listed commands is disabled, not an error.
        EXPECT_FALSE(box->CanExecuteCommand(static_cast<C>(9)));
        // The routed commands answer the same.
        EXPECT_EQ(CanExecuteCommand(RoutedCommands::Cut(), nullptr, box.get()), c.cut) << c.state;
    }

    box->SetIsReadOnly(false);
    Set({ "abc", 0, 0, 0 });
    box->ExecuteCommand(C::SelectAll);
    // Selecting everything leaves the caret at the end.
    EXPECT_EQ(StateOf(*box), (BoxState { "abc", 3, 0, 3 }));
    box->ExecuteCommand(C::Cut);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(window->clipboard->SystemText(), "abc");
}

TEST_F(TextBoxInputTest, KeyGesturesRunTheEditingCommands)
{
    Place();
    box->CommitText("ab");
    box->Undo();
    EXPECT_EQ(box->Text(), "");
    KeyboardEventArgs redo(Key::Z, PhysicalKey::None, KeyModifier::Control | KeyModifier::Shift);
    // Gestures are looked up among the key bindings and not in the key-down handler, so they are
    // invoked here directly.
    EXPECT_TRUE(InvokeKeyBindings(redo, box.get()));
    EXPECT_EQ(box->Text(), "ab");
    KeyboardEventArgs selectAll(Key::A, PhysicalKey::None, KeyModifier::Control);
    EXPECT_TRUE(InvokeKeyBindings(selectAll, box.get()));
    EXPECT_EQ(box->SelectionStart(), 0);
    EXPECT_EQ(box->SelectionEnd(), 2);
}

// ---- Pointer ----

TEST_F(TextBoxInputTest, ClicksPlaceTheCaretAndSelectWordsAndLines)
{
    Place(true);
    box->SetAcceptsReturn(true);
    box->SetText("one two\nthree");
    box->Measure(Size { 400, 300 });
    box->Arrange(Rect { 0, 0, 400, 300 });
    const std::shared_ptr<TextPresenter> presenter = box->GetTextPresenter();
    // Byte 5 is the "w" of "two". The press goes to the middle of its box, in root coordinates, so
    // it does not depend on the metrics of the font.
    const Rect w = presenter->TransformRectToRoot(presenter->GetCharacterBounds(5));
    const Point insideTwo { w.x + w.width / 2, w.y + w.height / 2 };
    struct Case {
        std::int32_t clicks;
        KeyModifiers modifiers;
        BoxState expected;
    };
    const Case cases[] = {
        // The word runs to the next word start, past its trailing separator.
        { 2, 0, { "one two\nthree", 8, 4, 8 } },
        { 3, 0, { "one two\nthree", 7, 0, 7 } },
    };
    for (const Case& c : cases) {
        PointerEventArgs press(insideTwo, PointerButton::Left, c.modifiers, c.clicks);
        box->RaiseEvent(Visual::PointerPressedEvent(), press);
        EXPECT_TRUE(press.IsHandled());
        EXPECT_EQ(StateOf(*box), c.expected) << c.clicks;
        PointerEventArgs release(insideTwo, PointerButton::Left);
        box->RaiseEvent(Visual::PointerReleasedEvent(), release);
        EXPECT_FALSE(box->IsPointerSelecting());
    }

    // Shift+click extends from the old anchor.
    box->SetCaretAndSelection({ 1, 1, 1 });
    PointerEventArgs extend(insideTwo, PointerButton::Left, KeyModifier::Shift, 1);
    box->RaiseEvent(Visual::PointerPressedEvent(), extend);
    EXPECT_EQ(box->SelectionStart(), 1);
    // The middle of a character may resolve to either side of it, so 5 and 6 are both right.
    EXPECT_GE(box->SelectionEnd(), 5);
}

TEST_F(TextBoxInputTest, DraggingPastTheViewportScrollsTheTextAndExtendsTheSelection)
{
    Place(true);
    box->SetAcceptsReturn(true);
    // Twenty lines in a viewport 60 high leave text below to scroll to.
    box->SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20");
    box->Measure(Size { 200, 60 });
    box->Arrange(Rect { 0, 0, 200, 60 });
    const std::shared_ptr<TextPresenter> presenter = box->GetTextPresenter();
    PointerEventArgs press(Point { 1, 5 }, PointerButton::Left, KeyModifier::None, 1);
    box->RaiseEvent(Visual::PointerPressedEvent(), press);
    ASSERT_TRUE(box->IsPointerSelecting());

    int caretReports = 0;
    Subscription caret = box->SubscribeCaretBoundsChanged([&](TextInputClient&) { ++caretReports; });
    PointerEventArgs below(Point { 1, 90 }, PointerButton::None);
    box->RaiseEvent(Visual::PointerMovedEvent(), below);
    EXPECT_TRUE(below.IsHandled());
    // One move below the viewport scrolls by exactly one step, however far below the pointer is.
    EXPECT_EQ(presenter->TextViewOffset().y, TextBox::AutoScrollStep);
    // Scrolling moves the caret on screen, so the input method has to be told even apart from the
    // selection change.
    EXPECT_GE(caretReports, 1);
    EXPECT_EQ(box->SelectionStart(), 0);
    EXPECT_GT(box->SelectionEnd(), 0);

    // Back inside: no further scrolling.
    PointerEventArgs inside(Point { 1, 20 }, PointerButton::None);
    box->RaiseEvent(Visual::PointerMovedEvent(), inside);
    EXPECT_EQ(presenter->TextViewOffset().y, TextBox::AutoScrollStep);

    // The release ends the selection; later moves change nothing.
    PointerEventArgs release(Point { 1, 20 }, PointerButton::Left);
    box->RaiseEvent(Visual::PointerReleasedEvent(), release);
    EXPECT_FALSE(box->IsPointerSelecting());
    const std::int32_t end = box->SelectionEnd();
    // The point is again below the viewport and would scroll if the selection were still going on.
    PointerEventArgs later(Point { 1, 95 }, PointerButton::None);
    box->RaiseEvent(Visual::PointerMovedEvent(), later);
    EXPECT_EQ(box->SelectionEnd(), end);
    EXPECT_EQ(presenter->TextViewOffset().y, TextBox::AutoScrollStep);
}

TEST_F(TextBoxInputTest, SecondaryPressAsksTheHostForTheTextMenu)
{
    Place();
    PointerEventArgs press(Point { 12, 3 }, PointerButton::Right, KeyModifier::None, 1);
    box->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_TRUE(press.IsHandled());
    EXPECT_EQ(window->menuClient, box.get());
    // The box sits at the window's origin, so the point arrives unchanged.
    EXPECT_EQ(window->menuPoint, (Point { 12, 3 }));
}

TEST_F(TextBoxInputTest, MiddlePressPastesThePrimarySelectionWhereThereIsOne)
{
    Place(true);
    box->SetText("ab");
    box->Measure(Size { 400, 300 });
    box->Arrange(Rect { 0, 0, 400, 300 });
    PointerEventArgs ignored(Point { 0, 5 }, PointerButton::Middle, KeyModifier::None, 1);
    box->RaiseEvent(Visual::PointerPressedEvent(), ignored);
    // Without a primary selection the press is left unhandled and no read is started.
    EXPECT_FALSE(ignored.IsHandled());
    EXPECT_TRUE(window->clipboard->reads.empty());

    window->clipboard->hasPrimary = true;
    window->clipboard->primary = std::make_shared<DataTransfer>();
    window->clipboard->primary->SetText("X");
    // A press at the left edge puts the caret before "ab", and the paste goes there.
    PointerEventArgs press(Point { 0, 5 }, PointerButton::Middle, KeyModifier::None, 1);
    box->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_TRUE(press.IsHandled());
    ASSERT_EQ(window->clipboard->reads.size(), 1u);
    EXPECT_EQ(window->clipboard->reads[0].kind, PrimarySelection);
    window->clipboard->Complete(0);
    EXPECT_EQ(box->Text(), "Xab");
}

// ---- Input client operations ----

TEST_F(TextBoxInputTest, SurroundingTextIsTheCaretLine)
{
    struct Case {
        BoxState state;
        std::string line;
        std::uint32_t offset;
        std::pair<std::int32_t, std::int32_t> selection;
    };
    // The offset is where the caret's line starts in the whole text, and the selection is counted
    // from there and cut to the line. In "ab\r\ncd" with 0 to 6 selected, the line "cd" starts at
    // 4, so the end becomes 2 and the start, which lies before the line, becomes 0. The line break
    // characters belong to neither line.
    const Case cases[] = {
        { { "ab\ncd", 4, 4, 4 }, "cd", 3, { 1, 1 } },
        { { "ab\r\ncd", 1, 1, 1 }, "ab", 0, { 1, 1 } },
        { { "ab\r\ncd", 6, 0, 6 }, "cd", 4, { 0, 2 } },
        { { "", 0, 0, 0 }, "", 0, { 0, 0 } },
    };
    Place();
    box->SetAcceptsReturn(true);
    for (const Case& c : cases) {
        Set(c.state);
        EXPECT_EQ(box->GetSurroundingText(), c.line) << c.state;
        EXPECT_EQ(box->GetSurroundingSelection(), c.selection) << c.state;
        const TextInputSnapshot snapshot = box->GetSurroundingTextSnapshot();
        EXPECT_EQ(snapshot.text, c.line);
        EXPECT_EQ(snapshot.offset, c.offset);
    }
    Set({ "ab\ncd", 4, 4, 4 });
    // Relative to the line at 3 and clamped to it: -5 becomes 0 and so 3 in the text, and 1
    // becomes 4.
    box->SetSurroundingSelection(-5, 1);
    EXPECT_EQ(StateOf(*box), (BoxState { "ab\ncd", 4, 3, 4 }));
}

TEST_F(TextBoxInputTest, SelectionAndReplacementRefuseOffsetsOutsideTheText)
{
    Place();
    struct Case {
        std::int32_t start, end;
        bool accepted;
        BoxState after;
    };
    // "hello" is 5 long, so 9 and -1 are refused and the state stays as it was. A reversed range
    // is accepted and keeps its direction, with the caret at its end.
    const Case cases[] = {
        { 1, 9, false, { "hello", 0, 0, 0 } },
        { -1, 2, false, { "hello", 0, 0, 0 } },
        { 4, 1, true, { "hello", 1, 4, 1 } },
        { 5, 5, true, { "hello", 5, 5, 5 } },
    };
    for (const Case& c : cases) {
        Set({ "hello", 0, 0, 0 });
        EXPECT_EQ(box->SetSelection(TextRange { c.start, c.end, TextOffsetUnit::Utf8Bytes }), c.accepted);
        EXPECT_EQ(StateOf(*box), c.after);
    }
    // UTF-16 ranges are converted over the text: "é" is one unit, two bytes.
    Set({ "\xC3\xA9x", 0, 0, 0 });
    // The second unit, "x", is at bytes 2 to 3, because the first character takes two bytes.
    EXPECT_TRUE(box->SetSelection(TextRange { 1, 2, TextOffsetUnit::Utf16CodeUnits }));
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(box->SelectionEnd(), 3);
    // An end past the text is refused in any unit, not clamped into it.
    for (const TextOffsetUnit unit : { TextOffsetUnit::Utf16CodeUnits, TextOffsetUnit::CodePoints }) {
        Set({ "\xC3\xA9x", 0, 0, 0 });
        // The text is three bytes but only two units or code points long, so 3 would pass if it
        // were checked against the bytes.
        EXPECT_FALSE(box->SetSelection(TextRange { 1, 3, unit }));
        EXPECT_EQ(StateOf(*box), (BoxState { "\xC3\xA9x", 0, 0, 0 }));
        EXPECT_TRUE(box->SetSelection(TextRange { 2, 2, unit }));
    }

    struct Replace {
        std::int32_t start, end;
        std::string text;
        bool readOnly;
        bool result;
        std::string after;
    };
    // A reversed range replaces the same text as the ordered one: 3 to 1 removes "el". An end past
    // the text, a read-only box and ill-formed text each give false and change nothing.
    const Replace replaces[] = {
        { 1, 3, "XY", false, true, "hXYlo" },
        { 3, 1, "", false, true, "hlo" },
        { 0, 6, "X", false, false, "hello" },
        { 0, 1, "X", true, false, "hello" },
        { 0, 1, std::string("\xFF", 1), false, false, "hello" },
        // Kept as designed: true though AcceptsReturn left nothing to insert.
        { 0, 0, "\n", false, true, "hello" },
    };
    for (const Replace& r : replaces) {
        box->SetIsReadOnly(false);
        Set({ "hello", 0, 0, 0 });
        // Set last, since the case's starting text is put in while the box is writable.
        box->SetIsReadOnly(r.readOnly);
        EXPECT_EQ(box->ReplaceRange(r.start, r.end, std::string_view(r.text)), r.result) << r.text;
        EXPECT_EQ(box->Text(), r.after);
    }
}

TEST_F(TextBoxInputTest, DeleteSurroundingTextClampsHugeCountsToTheText)
{
    // Adding this to the caret does not fit in 32 bits, so the counts must be cut to the text
    // before they are used.
    constexpr std::int32_t huge = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t caret;
        std::int32_t before, after;
        std::string expected;
    };
    // Counts run outwards from the caret: at 3, one before and one after remove "c" and "d".
    // Negative counts remove nothing, yet the call still succeeds.
    const Case cases[] = {
        { 3, 100, 0, "def" },
        { 3, 1, 1, "abef" },
        { 3, 0, huge, "abc" },
        { 3, huge, huge, "" },
        { 3, -4, -4, "abcdef" },
    };
    Place();
    for (const Case& c : cases) {
        Set({ "abcdef", c.caret, c.caret, c.caret });
        EXPECT_TRUE(box->DeleteSurroundingText(c.before, c.after));
        EXPECT_EQ(box->Text(), c.expected) << c.before << " " << c.after;
    }
    box->SetIsReadOnly(true);
    EXPECT_FALSE(box->DeleteSurroundingText(1, 1));
}

TEST_F(TextBoxInputTest, ReconversionSelectsTheSelectionOrTheWordAtTheCaret)
{
    Place();
    Set({ "one two", 5, 5, 5 });
    EXPECT_TRUE(box->SelectReconversionRange());
    // Without a selection the word around the caret is taken, 4 to 7.
    EXPECT_EQ(StateOf(*box), (BoxState { "one two", 7, 4, 7 }));
    Set({ "one two", 1, 3, 1 });
    EXPECT_TRUE(box->SelectReconversionRange());
    // An existing selection is used as it is but put in order, so 3 to 1 becomes 1 to 3 with the
    // caret at the end.
    EXPECT_EQ(StateOf(*box), (BoxState { "one two", 3, 1, 3 }));
    Set({ "", 0, 0, 0 });
    EXPECT_FALSE(box->SelectReconversionRange());
}

TEST_F(TextBoxInputTest, CompositionsSnapTheirCursorAndNotifyAfterLayout)
{
    Place(true);
    const std::shared_ptr<TextPresenter> presenter = box->GetTextPresenter();
    int notified = 0;
    Subscription caret = box->SubscribeCaretBoundsChanged([&](TextInputClient&) { ++notified; });

    // The cursor inside the combining sequence goes to the cluster start.
    box->SetComposition("xe\xCC\x81", 3);
    EXPECT_EQ(presenter->GetPreeditText(), "xe\xCC\x81");
    EXPECT_EQ(presenter->GetPreeditTextCursorPosition(), 1);
    // The composition changed the text to be shown, so the caret's place is not known until the
    // presenter is laid out again.
    EXPECT_EQ(notified, 0);
    presenter->Measure(Size { 400, 300 });
    presenter->Arrange(Rect { 0, 0, 400, 300 });
    EXPECT_EQ(notified, 1);
    // The same text with another cursor, after that layout: at once.
    box->SetComposition("xe\xCC\x81", 4);
    // A cursor move alone needs no new layout, so the listener is told immediately.
    EXPECT_EQ(notified, 2);

    // The segment starts before the text and runs past it, and is cut to the three bytes there
    // are, 0 to 3.
    box->SetCompositionWithSegments("abc", 0, { TextPreeditSegment { -3, 99, 2 } });
    ASSERT_EQ(presenter->GetPreeditSegments().size(), 1u);
    EXPECT_EQ(presenter->GetPreeditSegments()[0].Start, 0);
    EXPECT_EQ(presenter->GetPreeditSegments()[0].Length, 3);

    // Ill-formed composition text is no composition.
    box->SetComposition(std::string("\xC0\x80", 2), 0);
    EXPECT_EQ(presenter->GetPreeditText(), "");

    box->SetComposition("k", 1);
    // An empty commit ends the composition without inserting it.
    box->CommitText("");
    EXPECT_EQ(presenter->GetPreeditText(), "");
    EXPECT_EQ(box->Text(), "");
}

TEST_F(TextBoxInputTest, CommitsMergeAndIllFormedCommitsInsertNothing)
{
    Place(true);
    box->SetComposition("n", 1);
    for (const char* letter : { "k", "a", "n" })
        box->CommitText(letter);
    EXPECT_EQ(box->Text(), "kan");
    // The three commits merge into one record, and the first of them ended the composition.
    EXPECT_EQ(box->GetUndoRecords().size(), 1u);
    EXPECT_EQ(box->GetTextPresenter()->GetPreeditText(), "");

    box->SetComposition("x", 1);
    // The first two bytes of a three-byte character. Nothing is inserted and nothing is thrown,
    // but the composition ends all the same.
    EXPECT_NO_THROW(box->CommitText(std::string_view("\xE2\x82", 2)));
    EXPECT_EQ(box->Text(), "kan");
    EXPECT_EQ(box->GetTextPresenter()->GetPreeditText(), "");
}

TEST_F(TextBoxInputTest, InputOptionsAndGeometryWithoutATemplate)
{
    Place();
    box->SetAcceptsReturn(true);
    const TextInputOptions options = box->GetInputOptions();
    EXPECT_TRUE(options.flags[0]);
    EXPECT_FALSE(options.flags[3]);
    EXPECT_EQ(box->GetTextVisual(), nullptr);
    // With no presenter to ask, the caret is reported as the whole area of the box, so an input
    // method still gets a place to show its window.
    EXPECT_EQ(box->GetCaretBounds(), (Rect { 0, 0, 400, 300 }));
    EXPECT_EQ(box->GetRangeBounds(TextRange {}).size(), 1u);
    EXPECT_EQ(box->GetOffsetFromPoint(Point { 5, 5 }).value, 0);
    EXPECT_EQ(box->GetVisibleRange(), (TextRange { 0, 0, TextOffsetUnit::Utf8Bytes }));
}

} // namespace
} // namespace Tovalin
