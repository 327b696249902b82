#include "tovalin/automation/TextBoxAutomationPeer.h"
#include "tovalin/controls/Border.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

std::shared_ptr<IControlTemplate> TextBoxTestTemplate(bool withPresenter = true)
{
    return ControlTemplate<TextBox>::Create([withPresenter](TextBox&, TemplateBuildContext& context) {
        auto root = std::make_shared<Border>();
        context.RegisterPart("PART_Root", root);
        if (withPresenter) {
            auto presenter = std::make_shared<TextPresenter>();
            root->SetChild(presenter);
            context.RegisterPart("PART_TextPresenter", presenter);
        }
        return std::static_pointer_cast<Visual>(root);
    });
}

std::shared_ptr<TextBox> MakeTemplatedTextBox()
{
    auto box = std::make_shared<TextBox>();
    box->SetTemplate(TextBoxTestTemplate());
    box->ApplyTemplate();
    return box;
}

// What the box's observers see, in order: the box's and the presenter's
// property changes, the input method's signals and the two routed events.
class TextBoxEventLog {
public:
    explicit TextBoxEventLog(TextBox& box)
        : m_box(&box)
        , m_version(box.GetDocumentVersion())
    {
        m_subscriptions.push_back(box.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            Add(std::string("box.") + args.property->SimpleName());
        }));
        if (const std::shared_ptr<TextPresenter>& presenter = box.GetTextPresenter()) {
            m_subscriptions.push_back(presenter->SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
                const std::string name = args.property->SimpleName();
                if (name == "Text" || name == "CaretIndex" || name == "SelectionStart" || name == "SelectionEnd")
                    Add("presenter." + name);
            }));
        }
        m_subscriptions.push_back(box.SubscribeSurroundingTextChanged([this](TextInputClient& client) {
            const std::uint64_t version = client.GetDocumentVersion();
            Add(version != m_version ? "ime.text" : "ime.surrounding");
            m_version = version;
        }));
        m_subscriptions.push_back(box.SubscribeSelectionChanged([this](TextInputClient&) { Add("ime.selection"); }));
        m_subscriptions.push_back(box.SubscribeCaretBoundsChanged([this](TextInputClient&) { Add("ime.caretbounds"); }));
        m_subscriptions.push_back(box.SubscribeHandler(TextBox::TextChangedEvent(), [this](LogicalObject&, RoutedEventArgs&) {
            Add("TextChanged");
            caretSeenByTextChanged.push_back(m_box->CaretIndex());
        }));
        m_subscriptions.push_back(box.SubscribeHandler(
            TextBox::SelectionChangedEvent(), [this](LogicalObject&, RoutedEventArgs&) { Add("SelectionChanged"); }));
    }

    std::vector<std::string> Take() { return std::exchange(m_entries, {}); }

    // Whether every entry of the wanted list appears, in this order.
    static bool InOrder(const std::vector<std::string>& entries, const std::vector<std::string>& wanted)
    {
        std::size_t next = 0;
        for (const std::string& entry : entries) {
            if (next < wanted.size() && entry == wanted[next])
                ++next;
        }
        return next == wanted.size();
    }

    static std::size_t CountOf(const std::vector<std::string>& entries, const std::string& name)
    {
        return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), name));
    }

    std::vector<std::int32_t> caretSeenByTextChanged;

private:
    void Add(std::string entry) { m_entries.push_back(std::move(entry)); }

    TextBox* m_box;
    std::uint64_t m_version;
    std::vector<std::string> m_entries;
    std::vector<Subscription> m_subscriptions;
};

std::string Joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + " ";
    return text;
}

// ---- Properties, template and visual state ----

TEST(TextBox, NewBoxIsEmptyAtCaretZeroAndCarriesOnlyTheEmptyPseudoClass)
{
    TextBox box;
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.CaretIndex(), 0);
    EXPECT_TRUE(box.HasPseudoClass("empty"));
    EXPECT_FALSE(box.HasPseudoClass("readonly"));
    EXPECT_FALSE(box.HasPseudoClass("acceptsreturn"));
    EXPECT_TRUE(box.GetIsFocusable());

    box.SetText("x");
    box.SetIsReadOnly(true);
    box.SetAcceptsReturn(true);
    EXPECT_FALSE(box.HasPseudoClass("empty"));
    EXPECT_TRUE(box.HasPseudoClass("readonly"));
    EXPECT_TRUE(box.HasPseudoClass("acceptsreturn"));
}

TEST(TextBox, RejectsInvalidPropertyValuesAndKeepsTheStoredOnes)
{
    struct Case {
        const char* name;
        std::function<void(TextBox&)> write;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases {
        { "ill-formed Text", [](TextBox& box) { box.SetText(std::string("a\xC3", 2)); } },
        { "surrogate in Text", [](TextBox& box) { box.SetText("\xED\xA0\x80"); } },
        { "ill-formed PlaceholderText", [](TextBox& box) { box.SetPlaceholderText("\xFF"); } },
        { "TextInputType 4", [](TextBox& box) { box.SetTextInputType(static_cast<TextInputType>(4)); } },
        { "TextInputType 6", [](TextBox& box) { box.SetTextInputType(static_cast<TextInputType>(6)); } },
        { "MaxLength -1", [](TextBox& box) { box.SetMaxLength(-1); } },
        { "CaretBlinkInterval -1", [](TextBox& box) { box.SetValue(TextBox::CaretBlinkIntervalProperty(), -1); } },
        { "LineHeight -1", [](TextBox& box) { box.SetValue(TextBox::LineHeightProperty(), -1.0); } },
        { "LineHeight NaN", [nan](TextBox& box) { box.SetValue(TextBox::LineHeightProperty(), nan); } },
        { "LineHeight infinite", [infinity](TextBox& box) { box.SetValue(TextBox::LineHeightProperty(), infinity); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBox box;
        box.SetText("keep");
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { c.write(box); }), "Property value failed validation.");
        EXPECT_EQ(box.Text(), "keep");
        EXPECT_EQ(box.GetValue<std::int32_t>(TextBox::MaxLengthProperty()), 0);
        EXPECT_EQ(box.GetValue<double>(TextBox::LineHeightProperty()), 0.0);
        EXPECT_EQ(box.GetValue<TextInputType>(TextBox::TextInputTypeProperty()), TextInputType::Text);
    }
    TextBox box;
    box.SetTextInputType(static_cast<TextInputType>(5));
    EXPECT_EQ(static_cast<std::uint32_t>(box.GetValue<TextInputType>(TextBox::TextInputTypeProperty())), 5u);
}

TEST(TextBox, CaretAndSelectionSnapBackToCaretStopsOfTheText)
{
    struct Case {
        const char* text;
        std::int32_t written;
        std::int32_t expected;
    };
    const Case cases[] {
        { "\xC3\xA9x", 1, 0 }, // inside a two-byte character
        { "hello", 1000, 5 },
        { "hello", -3, 0 },
        { "e\xCC\x81x", 2, 0 }, // inside e + combining acute
        { "a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 5, 1 }, // inside a flag of two regional indicators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto box = MakeTemplatedTextBox();
        box->SetText(c.text);
        box->SetValue(TextBox::CaretIndexProperty(), c.written);
        EXPECT_EQ(box->CaretIndex(), c.expected);
        EXPECT_EQ(box->SelectionStart(), c.expected);
        box->SetSelectionEnd(c.written);
        EXPECT_EQ(box->SelectionEnd(), c.expected);
    }
}

TEST(TextBox, ShrinkingTheTextPullsTheCaretBackIntoIt)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("hello");
    box->MoveCaretTo(5, false);
    box->SetText("hi");
    EXPECT_EQ(box->CaretIndex(), 2);
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(box->SelectionEnd(), 2);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::int32_t>(TextPresenter::CaretIndexProperty()), 2);
}

TEST(TextBox, WrappingDisablesHorizontalScrollingWhateverItsLocalValue)
{
    TextBox box;
    EXPECT_EQ(box.GetValue<ScrollBarVisibility>(TextBox::HorizontalScrollBarVisibilityProperty()), ScrollBarVisibility::Hidden);
    box.SetHorizontalScrollBarVisibility(ScrollBarVisibility::Visible);
    box.SetTextWrapping(TextWrapping::Wrap);
    EXPECT_EQ(box.GetValue<ScrollBarVisibility>(TextBox::HorizontalScrollBarVisibilityProperty()), ScrollBarVisibility::Disabled);
    box.SetTextWrapping(TextWrapping::NoWrap);
    EXPECT_EQ(box.GetValue<ScrollBarVisibility>(TextBox::HorizontalScrollBarVisibilityProperty()), ScrollBarVisibility::Visible);
}

TEST(TextBox, TemplateWithoutItsTextPresenterCannotBeApplied)
{
    auto box = std::make_shared<TextBox>();
    box->SetTemplate(TextBoxTestTemplate(false));
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { box->ApplyTemplate(); }),
        "Required template part is missing or has a different type: PART_TextPresenter");
    EXPECT_EQ(box->GetTextPresenter(), nullptr);
}

TEST(TextBox, AppliedTemplateShowsTextCaretSelectionAndBrushes)
{
    auto box = std::make_shared<TextBox>();
    box->SetText("hello");
    box->SetSelectionStart(1);
    box->SetSelectionEnd(4);
    box->SetCaretBrush(Color::FromArgb(0xFF, 0x11, 0x22, 0x33));
    box->SetTemplate(TextBoxTestTemplate());
    box->ApplyTemplate();

    const std::shared_ptr<TextPresenter>& presenter = box->GetTextPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetValue<std::string>(TextPresenter::TextProperty()), "hello");
    EXPECT_EQ(presenter->GetValue<std::int32_t>(TextPresenter::SelectionStartProperty()), 1);
    EXPECT_EQ(presenter->GetValue<std::int32_t>(TextPresenter::SelectionEndProperty()), 4);
    EXPECT_EQ(presenter->GetValue<std::int32_t>(TextPresenter::CaretIndexProperty()), 4);
    const auto caretBrush = std::dynamic_pointer_cast<SolidColorBrush>(
        presenter->GetValue<std::shared_ptr<Brush>>(TextPresenter::CaretBrushProperty()));
    ASSERT_NE(caretBrush, nullptr);
    EXPECT_EQ(caretBrush->GetColor(), Color::FromArgb(0xFF, 0x11, 0x22, 0x33));
    // Not focused: no caret.
    EXPECT_FALSE(presenter->GetValue<bool>(TextPresenter::IsCaretVisibleProperty()));
}

TEST(TextBox, PlaceholderStandsInForEmptyTextUntilFocused)
{
    auto box = MakeTemplatedTextBox();
    box->SetPlaceholderText("Name");
    const std::shared_ptr<TextPresenter>& presenter = box->GetTextPresenter();
    const auto placeholderBrush = box->GetValue<std::shared_ptr<Brush>>(TextBox::PlaceholderForegroundProperty());
    EXPECT_EQ(presenter->GetValue<std::string>(TextPresenter::TextProperty()), "Name");
    EXPECT_EQ(TextElement::GetForeground(*presenter), placeholderBrush);
    EXPECT_FALSE(presenter->GetValue<bool>(TextPresenter::IsCaretVisibleProperty()));

    box->SetIsFocused(true);
    EXPECT_EQ(presenter->GetValue<std::string>(TextPresenter::TextProperty()), "");
    EXPECT_NE(TextElement::GetForeground(*presenter), placeholderBrush);
    EXPECT_TRUE(presenter->GetValue<bool>(TextPresenter::IsCaretVisibleProperty()));

    box->SetIsFocused(false);
    box->SetText("Ada");
    EXPECT_EQ(presenter->GetValue<std::string>(TextPresenter::TextProperty()), "Ada");
}

// ---- Edits and the order of their notifications ----

TEST(TextBox, EditReportsPresenterThenInputMethodThenTextThenSelectionEventsOnce)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("hello");
    box->SetSelectionStart(1);
    box->SetSelectionEnd(4);
    TextBoxEventLog log(*box);

    box->InsertText("EY", false);

    const std::vector<std::string> entries = log.Take();
    SCOPED_TRACE(Joined(entries));
    EXPECT_EQ(box->Text(), "hEYo");
    EXPECT_TRUE(TextBoxEventLog::InOrder(entries,
        { "box.Text", "presenter.Text", "presenter.CaretIndex", "presenter.SelectionStart", "presenter.SelectionEnd",
            "ime.text", "ime.selection", "ime.caretbounds", "TextChanged", "SelectionChanged" }));
    // The box's own property changes all come before anything is reported.
    const auto firstReport = std::find(entries.begin(), entries.end(), "presenter.Text");
    for (const char* own : { "box.Text", "box.CaretIndex", "box.SelectionStart", "box.SelectionEnd" })
        EXPECT_LT(std::find(entries.begin(), entries.end(), own), firstReport) << own;
    for (const char* once : { "TextChanged", "SelectionChanged", "ime.text", "ime.selection", "ime.caretbounds" })
        EXPECT_EQ(TextBoxEventLog::CountOf(entries, once), 1u) << once;
    EXPECT_EQ(TextBoxEventLog::CountOf(entries, "ime.surrounding"), 0u);
    // A TextChanged handler already sees the caret after the insertion.
    EXPECT_EQ(log.caretSeenByTextChanged, (std::vector<std::int32_t> { 3 }));
}

TEST(TextBox, CaretMoveWithoutTextChangeReportsSurroundingTextAndNoTextChanged)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("hello");
    box->MoveCaretTo(5, false);
    TextBoxEventLog log(*box);
    box->MoveCaretTo(2, true);
    const std::vector<std::string> entries = log.Take();
    SCOPED_TRACE(Joined(entries));
    EXPECT_TRUE(TextBoxEventLog::InOrder(
        entries, { "presenter.CaretIndex", "ime.surrounding", "ime.selection", "ime.caretbounds", "SelectionChanged" }));
    EXPECT_EQ(TextBoxEventLog::CountOf(entries, "TextChanged"), 0u);
    EXPECT_EQ(TextBoxEventLog::CountOf(entries, "ime.text"), 0u);
    EXPECT_EQ(box->SelectionStart(), 5);
    EXPECT_EQ(box->SelectionEnd(), 2);
    EXPECT_EQ(box->GetSelectedText(), "llo");
}

TEST(TextBox, NestedScopesReportOnceWhenTheOutermostEnds)
{
    auto box = MakeTemplatedTextBox();
    TextBoxEventLog log(*box);
    box->EnterChangeScope();
    box->InsertText("a", false);
    box->InsertText("b", false);
    EXPECT_EQ(TextBoxEventLog::CountOf(log.Take(), "TextChanged"), 0u);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::TextProperty()), "");
    box->LeaveChangeScope();
    const std::vector<std::string> entries = log.Take();
    EXPECT_EQ(TextBoxEventLog::CountOf(entries, "TextChanged"), 1u);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::TextProperty()), "ab");

    // Leaving at depth 0 does nothing.
    box->LeaveChangeScope();
    EXPECT_EQ(box->GetChangeScopeDepth(), 0);
    EXPECT_TRUE(log.Take().empty());
}

TEST(TextBox, OutsideWritesOfCaretOrSelectionBringTheOthersInLine)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("hello");
    box->SelectAll();
    box->SetValue(TextBox::CaretIndexProperty(), 2);
    EXPECT_EQ(box->SelectionStart(), 2);
    EXPECT_EQ(box->SelectionEnd(), 2);

    TextBoxEventLog log(*box);
    box->SetValue(TextBox::SelectionStartProperty(), 1);
    EXPECT_EQ(TextBoxEventLog::CountOf(log.Take(), "SelectionChanged"), 1u);
    box->SetValue(TextBox::SelectionEndProperty(), 4);
    EXPECT_EQ(TextBoxEventLog::CountOf(log.Take(), "SelectionChanged"), 1u);
    EXPECT_EQ(box->CaretIndex(), 4);
    EXPECT_EQ(box->SelectionStart(), 1);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::int32_t>(TextPresenter::CaretIndexProperty()), 4);
}

// ---- Replacement rules ----

TEST(TextBox, SingleLineBoxDropsLineBreaksAndMultiLineBoxKeepsThem)
{
    struct Case {
        bool acceptsReturn;
        std::string inserted;
        std::string expected;
    };
    const Case cases[] {
        { false, "a\r\nb", "ab" },
        { false, "\n", "" },
        { false, "x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9", "xyz" },
        { false, "\xE2\x80\xA6", "\xE2\x80\xA6" }, // an ellipsis shares the lead bytes of U+2028
        { true, "a\r\nb", "a\r\nb" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        auto box = MakeTemplatedTextBox();
        box->SetAcceptsReturn(c.acceptsReturn);
        box->InsertText(c.inserted, false);
        EXPECT_EQ(box->Text(), c.expected);
        EXPECT_EQ(box->GetUndoRecords().size(), c.expected.empty() ? 0u : 1u);
    }
}

TEST(TextBox, MaxLengthCountsCaretStopsAndCutsTheInsertedText)
{
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    struct Case {
        const char* name;
        std::string text;
        std::int32_t maxLength;
        std::string inserted;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "cut to room", "ab", 3, "cde", "abc" },
        { "full", "abc", 3, "d", "abc" },
        { "flag counts once", "a", 2, flag + "b", "a" + flag },
        { "no limit", "ab", 0, "cde", "abcde" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = MakeTemplatedTextBox();
        box->SetText(c.text);
        box->SetMaxLength(c.maxLength);
        box->MoveCaretTo(static_cast<std::int32_t>(c.text.size()), false);
        box->InsertText(c.inserted, false);
        EXPECT_EQ(box->Text(), c.expected);
    }
    // Replacing a selection frees its caret stops; deleting never checks the limit.
    auto box = MakeTemplatedTextBox();
    box->SetText("abc");
    box->SetMaxLength(2);
    box->SetSelectionStart(0);
    box->SetSelectionEnd(3);
    box->InsertText("xyz", false);
    EXPECT_EQ(box->Text(), "xy");
    box->SelectAll();
    box->DeleteSelection();
    EXPECT_EQ(box->Text(), "");
}

TEST(TextBox, ReplacingASelectionWithTheSameTextChangesAndRecordsNothing)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("abc");
    box->SelectAll();
    TextBoxEventLog log(*box);
    box->InsertText("abc", false);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(box->GetUndoRecords().empty());
    EXPECT_EQ(box->SelectionEnd(), 3);
}

TEST(TextBox, IllFormedTextFromOutsideInsertsNothing)
{
    const std::string broken[] { std::string("a\xC3", 2), "\xED\xA0\x80", "\xF4\x90\x80\x80", std::string("\xC0\xAF") };
    for (const std::string& text : broken) {
        auto box = MakeTemplatedTextBox();
        box->SetText("ok");
        box->MoveCaretTo(2, false);
        box->SetComposition("pre", 3);
        TextBoxEventLog log(*box);
        EXPECT_NO_THROW(box->InsertText(text, true));
        EXPECT_NO_THROW(box->ReplaceRange(0, 2, text, false));
        EXPECT_NO_THROW(box->CommitText(text));
        EXPECT_EQ(box->Text(), "ok");
        EXPECT_TRUE(box->GetUndoRecords().empty());
        EXPECT_EQ(TextBoxEventLog::CountOf(log.Take(), "TextChanged"), 0u);
        // The composition that the refused text would have replaced is gone.
        EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::PreeditTextProperty()), "");
    }
}

// An edit is not scanned again once spliced, but a handler reporting it that
// writes ill-formed text is still refused, and the presenter shows the edit.
TEST(TextBox, IllFormedTextWrittenWhileAnEditIsReportedIsRefused)
{
    auto box = MakeTemplatedTextBox();
    box->SetAcceptsReturn(true);
    box->SetText("first line\nsecond \xC3\xA9");
    box->MoveCaretTo(6, false);
    bool refused = false;
    Subscription writing = box->SubscribeHandler(TextBox::TextChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        if (refused)
            return;
        try {
            box->SetText(box->Text() + std::string("\xC3", 1));
        } catch (const std::invalid_argument&) {
            refused = true;
        }
    });
    box->InsertText("x", true);
    EXPECT_TRUE(refused);
    EXPECT_EQ(box->Text(), "first xline\nsecond \xC3\xA9");
    EXPECT_EQ(box->GetTextPresenter()->GetText(), box->Text());
    box->Undo();
    EXPECT_EQ(box->Text(), "first line\nsecond \xC3\xA9");
    EXPECT_EQ(box->GetTextPresenter()->GetText(), box->Text());
}

TEST(TextBox, HandlerThatThrowsStillLeavesTheEditRecordedAndTheCompositionCancelled)
{
    auto box = MakeTemplatedTextBox();
    box->SetComposition("pre", 3);
    int selectionEvents = 0;
    Subscription throwing = box->SubscribeHandler(TextBox::TextChangedEvent(),
        [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("handler failed"); });
    Subscription counting = box->SubscribeHandler(
        TextBox::SelectionChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++selectionEvents; });

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { box->InsertText("ab", false); }), "handler failed");
    EXPECT_EQ(box->Text(), "ab");
    EXPECT_EQ(box->CaretIndex(), 2);
    EXPECT_EQ(selectionEvents, 1); // the later steps of the report still ran
    EXPECT_EQ(box->GetUndoRecords().size(), 1u);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::PreeditTextProperty()), "");
    EXPECT_EQ(box->GetChangeScopeDepth(), 0);
}

// ---- Undo and redo ----

TEST(TextBox, TypedCharactersMergeIntoOneRecordThatUndoAndRedoApply)
{
    auto box = MakeTemplatedTextBox();
    for (const char* letter : { "a", "b", "c" })
        box->InsertText(letter, true);
    ASSERT_EQ(box->GetUndoRecords().size(), 1u);
    EXPECT_EQ(box->GetUndoRecords().back().inserted, "abc");

    box->Undo();
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->CaretIndex(), 0);
    EXPECT_TRUE(box->CanRedo());
    box->Redo();
    EXPECT_EQ(box->Text(), "abc");
    EXPECT_EQ(box->CaretIndex(), 3);
    EXPECT_FALSE(box->CanRedo());
}

TEST(TextBox, CaretMovesAndDeletionsEndATypingRecord)
{
    struct Case {
        const char* name;
        std::function<void(TextBox&)> between;
        std::vector<std::string> inserted;
        bool typesAfter = true;
    };
    const std::vector<Case> cases {
        { "arrow key", [](TextBox& box) { box.MoveCaretTo(1, false); }, { "ab", "c" } },
        { "backspace", [](TextBox& box) { box.ReplaceRange(1, 2, {}, false); }, { "ab", "" }, false },
        { "select all", [](TextBox& box) { box.SelectAll(); }, { "ab", "c" } },
        { "outside caret write",
            [](TextBox& box) {
                box.SetValue(TextBox::CaretIndexProperty(), 1);
                box.SetValue(TextBox::CaretIndexProperty(), 2);
            },
            { "ab", "c" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = MakeTemplatedTextBox();
        box->InsertText("a", true);
        box->InsertText("b", true);
        c.between(*box);
        if (c.typesAfter)
            box->InsertText("c", true);
        std::vector<std::string> inserted;
        for (const TextBoxUndoRecord& record : box->GetUndoRecords())
            inserted.push_back(record.inserted);
        EXPECT_EQ(inserted, c.inserted);
    }
}

TEST(TextBox, UndoRestoresTheSelectionBeforeAReplacement)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("hello world");
    box->SetSelectionStart(6);
    box->SetSelectionEnd(11);
    box->InsertText("there", false);
    EXPECT_EQ(box->Text(), "hello there");
    box->Undo();
    EXPECT_EQ(box->Text(), "hello world");
    EXPECT_EQ(box->SelectionStart(), 6);
    EXPECT_EQ(box->SelectionEnd(), 11);
    EXPECT_EQ(box->CaretIndex(), 11);
    // A new edit empties the redo stack.
    box->InsertText("!", false);
    EXPECT_FALSE(box->CanRedo());
}

TEST(TextBox, UndoHistoryKeepsAtMostItsLimitsButAlwaysTheNewestRecord)
{
    auto box = MakeTemplatedTextBox();
    for (std::size_t i = 0; i <= TextBox::MaxUndoRecords; ++i)
        box->InsertText("x", false);
    EXPECT_EQ(box->GetUndoRecords().size(), TextBox::MaxUndoRecords);

    box->InsertText(std::string(TextBox::MaxUndoCost + 1, 'y'), false);
    ASSERT_EQ(box->GetUndoRecords().size(), 1u);
    EXPECT_EQ(box->GetUndoRecords().back().inserted.size(), TextBox::MaxUndoCost + 1);
}

TEST(TextBox, OutsideTextWriteClearsTheHistory)
{
    auto box = MakeTemplatedTextBox();
    box->InsertText("ab", false);
    box->InsertText("cd", false);
    box->Undo();
    ASSERT_TRUE(box->CanUndo());
    ASSERT_TRUE(box->CanRedo());
    box->SetText("other");
    EXPECT_FALSE(box->CanUndo());
    EXPECT_FALSE(box->CanRedo());
    box->Undo();
    EXPECT_EQ(box->Text(), "other");
}

// An edit may build its text in the buffer of the text before the last
// edit: every text an observer still holds must stay as it was, and the box's
// text must be the edits applied in turn, whatever came between them.
TEST(TextBox, EditsInTurnGiveTheirTextsAndLeaveTheTextsObserversHoldUnchanged)
{
    auto box = MakeTemplatedTextBox();
    box->SetAcceptsReturn(true);
    std::string expected;
    for (int line = 0; line < 30; ++line)
        expected += "line " + std::to_string(line) + " of the note\n";
    box->SetText(expected);
    // The texts that steps marked held replace, held as an observer may hold them.
    std::vector<std::pair<ValueBox, std::string>> held;
    bool hold = false;
    Subscription holding = box->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        if (args.property == &TextBox::TextProperty() && hold)
            held.emplace_back(args.oldValue, args.oldValue.Unbox<std::string>());
    });
    // An outside text without one is as long as the text it replaces.
    enum class Kind { Edit, Undo, Outside };
    struct Step {
        const char* name;
        Kind kind;
        bool held;
        std::int32_t start;
        std::int32_t end;
        std::string inserted;
    };
    const Step steps[] = {
        { "typing in the middle", Kind::Edit, false, 200, 200, "x" },
        { "typing on while the text before is held", Kind::Edit, true, 201, 201, "y" },
        { "a backspace", Kind::Edit, false, 201, 202, "" },
        { "typing far before", Kind::Edit, false, 20, 20, "ab" },
        { "a line break far after while the text before is held", Kind::Edit, true, 400, 400, "\n" },
        { "a replacement across the last edits", Kind::Edit, false, 15, 260, "Z" },
        { "an undo", Kind::Undo, false, 0, 0, "" },
        { "typing after the undo", Kind::Edit, false, 100, 100, "q" },
        { "a text from outside as long as the text", Kind::Outside, false, 0, 0, "" },
        { "typing in it", Kind::Edit, false, 50, 50, "r" },
        { "a longer text from outside", Kind::Outside, false, 0, 0, std::string(300, 'o') + "\n" + std::string(200, 'p') },
        { "typing in that", Kind::Edit, false, 5, 5, "w" },
        { "typing on in that", Kind::Edit, false, 6, 6, "v" },
        { "typing at its end", Kind::Edit, false, 503, 503, "e" },
    };
    std::vector<std::string> history;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        hold = step.held;
        if (step.kind == Kind::Edit) {
            history.push_back(expected);
            box->ReplaceRange(step.start, step.end, step.inserted, false);
            expected.replace(static_cast<std::size_t>(step.start), static_cast<std::size_t>(step.end - step.start), step.inserted);
        } else if (step.kind == Kind::Undo) {
            box->Undo();
            expected = history.back();
            history.pop_back();
        } else {
            expected = step.inserted.empty() ? std::string(expected.size(), 'o') : step.inserted;
            box->SetText(expected);
        }
        EXPECT_EQ(box->Text(), expected);
    }
    ASSERT_EQ(held.size(), 2u);
    for (const auto& [value, text] : held)
        EXPECT_EQ(value.Unbox<std::string>(), text);
}

// ---- Input client and automation ----

// A window that hosts text input: its own visual root, keeping the focused client.
class TextInputTestWindow final : public Control, public Testing::InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<TextInputTestWindow> Create()
    {
        auto window = std::make_shared<TextInputTestWindow>();
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~TextInputTestWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    std::shared_ptr<IClipboard> GetClipboard() override { return nullptr; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return nullptr; }
    void SetFocusedTextInputClient(TextInputClient* client) override { focused = client; }
    TextInputClient* GetFocusedTextInputClient() const override { return focused; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }

    TextInputClient* focused = nullptr;
};

void RaiseFocusEvent(TextBox& box, bool gotFocus)
{
    box.SetIsFocused(gotFocus);
    FocusEventArgs args(gotFocus ? nullptr : &box, gotFocus ? &box : nullptr, 1, KeyModifiers {});
    box.RaiseEvent(gotFocus ? Control::GotFocusEvent() : Control::LostFocusEvent(), args);
}

TEST(TextBox, FocusedEditableBoxIsTheWindowsTextInputClient)
{
    auto window = TextInputTestWindow::Create();
    auto box = MakeTemplatedTextBox();
    window->AddVisualChild(box);
    box->SetComposition("pre", 3);

    RaiseFocusEvent(*box, true);
    EXPECT_EQ(window->focused, box.get());
    EXPECT_TRUE(box->GetTextPresenter()->GetValue<bool>(TextPresenter::IsCaretVisibleProperty()));

    // Read-only detaches it and drops the composition; editable again re-attaches it.
    box->SetIsReadOnly(true);
    EXPECT_EQ(window->focused, nullptr);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::PreeditTextProperty()), "");
    box->SetIsReadOnly(false);
    EXPECT_EQ(window->focused, box.get());

    RaiseFocusEvent(*box, false);
    EXPECT_EQ(window->focused, nullptr);
    EXPECT_FALSE(box->GetTextPresenter()->GetValue<bool>(TextPresenter::IsCaretVisibleProperty()));
    window->RemoveVisualChild(box);
}

TEST(TextBox, CommittedTextMergesAndReadOnlyBoxTakesNone)
{
    auto box = MakeTemplatedTextBox();
    for (const char* letter : { "k", "a", "n" })
        box->CommitText(letter);
    EXPECT_EQ(box->Text(), "kan");
    EXPECT_EQ(box->GetUndoRecords().size(), 1u);
    box->SetIsReadOnly(true);
    box->CommitText("x");
    EXPECT_EQ(box->Text(), "kan");
}

TEST(TextBox, AutomationPeerReadsAndWritesTheText)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("value");
    const auto peer = std::dynamic_pointer_cast<TextBoxAutomationPeer>(box->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Edit);
    EXPECT_EQ(peer->GetValue(), "value");
    peer->SetValue("typed");
    EXPECT_EQ(box->Text(), "typed");
    box->SetIsReadOnly(true);
    EXPECT_TRUE(peer->IsReadOnly());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { peer->SetValue("no"); }), "The automation text value is read-only.");
    EXPECT_EQ(box->Text(), "typed");
    EXPECT_EQ(peer->GetDocumentView(), static_cast<const ITextDocumentView*>(box.get()));
}

TEST(TextBox, AutomationPeerRefusesATextOfMoreCharactersThanMaxLength)
{
    auto box = MakeTemplatedTextBox();
    box->SetMaxLength(3);
    const auto peer = std::dynamic_pointer_cast<TextBoxAutomationPeer>(box->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        { "abc", true },
        { "abcd", false },
        // Characters, not code points or bytes: e with a combining acute
        // is one, and so is a flag of two regional indicators.
        { "e\xCC\x81" "bc", true },
        { "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "ab", true },
        { "e\xCC\x81" "bcd", false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        box->SetText("old");
        if (row.taken) {
            peer->SetValue(row.text);
            EXPECT_EQ(box->Text(), row.text);
        } else {
            EXPECT_EQ(ExceptionMessageOf<std::length_error>([&] { peer->SetValue(row.text); }),
                "The automation text value is longer than the text box takes.");
            EXPECT_EQ(box->Text(), "old");
        }
    }
}

TEST(TextBox, AutomationPeerReportsTextSelectionAndReadOnlyChanges)
{
    auto box = MakeTemplatedTextBox();
    box->SetText("value");
    const std::shared_ptr<AutomationPeer> peer = box->GetAutomationPeer();
    std::vector<AutomationPropertyId> raised;
    Subscription listening = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) {
        if (args.property == AutomationPropertyId::TextSelection || args.property == AutomationPropertyId::ValueIsReadOnly)
            raised.push_back(args.property);
    });
    // The caret drags the collapsed selection along: each of the three moves says the selection changed.
    box->SetValue<std::int32_t>(TextBox::CaretIndexProperty(), 2);
    EXPECT_EQ(raised, std::vector<AutomationPropertyId>(3, AutomationPropertyId::TextSelection));
    raised.clear();
    box->SetIsReadOnly(true);
    EXPECT_EQ(raised, std::vector<AutomationPropertyId> { AutomationPropertyId::ValueIsReadOnly });
}

// The document view answers line questions from an index the box keeps up to
// date edit by edit; after every kind of change it must agree with the text.
TEST(TextBox, DocumentViewLinesFollowEveryChangeOfTheText)
{
    auto box = MakeTemplatedTextBox();
    box->SetAcceptsReturn(true);
    box->SetText("alpha\nbeta \xC3\xA9\n\ngamma");
    const auto expectAgrees = [&](int step) {
        const std::string text = box->Text();
        std::vector<std::size_t> starts { 0 };
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n')
                starts.push_back(i + 1);
        }
        ASSERT_EQ(box->GetLineCount(), static_cast<std::int32_t>(starts.size())) << step;
        EXPECT_EQ(box->GetTextLength(TextOffsetUnit::Utf8Bytes), static_cast<std::int32_t>(text.size())) << step;
        for (std::size_t line = 0; line < starts.size(); ++line) {
            const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
            const TextRange range = box->GetLineRange(static_cast<std::int32_t>(line), TextOffsetUnit::Utf8Bytes);
            EXPECT_EQ(range.start, static_cast<std::int32_t>(starts[line])) << step << " line " << line;
            EXPECT_EQ(range.end, static_cast<std::int32_t>(end)) << step << " line " << line;
            EXPECT_EQ(box->GetTextInRange(range), text.substr(starts[line], end - starts[line])) << step;
        }
        // Out-of-range lines clamp to the first and the last.
        EXPECT_EQ(box->GetLineRange(-3, TextOffsetUnit::Utf8Bytes).start, 0) << step;
        EXPECT_EQ(box->GetLineRange(1 << 30, TextOffsetUnit::Utf8Bytes).start, static_cast<std::int32_t>(starts.back())) << step;
        for (std::int32_t offset = -1; offset <= static_cast<std::int32_t>(text.size()) + 1; ++offset) {
            const auto before = static_cast<std::size_t>(std::clamp<std::int32_t>(offset, 0, static_cast<std::int32_t>(text.size())));
            const auto feeds = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(before), '\n');
            EXPECT_EQ(box->GetLineIndex(TextOffset { offset, TextOffsetUnit::Utf8Bytes }), feeds) << step << " at " << offset;
        }
    };
    expectAgrees(0);
    std::uint32_t seed = 20261217u;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    const char* const pieces[] = { "x", "\n", "two\nlines", "\xC3\xA9", "\n\n", "tail" };
    for (int step = 1; step <= 120; ++step) {
        const auto length = static_cast<std::uint32_t>(box->Text().size());
        switch (next(6)) {
        case 0:
        case 1:
            box->MoveCaretTo(static_cast<std::int32_t>(next(length + 1)), false);
            box->InsertText(pieces[next(6)], next(2) == 0);
            break;
        case 2:
            box->ReplaceRange(static_cast<std::int32_t>(next(length + 1)), static_cast<std::int32_t>(next(length + 1)),
                next(2) == 0 ? "" : "\nnew\n", false);
            break;
        case 3:
            box->Undo();
            break;
        case 4:
            box->Redo();
            break;
        default:
            if (next(4) == 0)
                box->SetText("from outside\nagain");
            else
                box->SelectAll();
            break;
        }
        expectAgrees(step);
        if (HasFailure())
            return;
    }
}

// A text of one 16 MiB line (what an accessibility client may insert) and a
// 4 MiB paste refused at MaxLength: the box's and a presenter's caret snap
// and the refusal is found within an address space a few times the texts,
// where an analysis of the line (hundreds of bytes per byte) exhausts it.
[[maybe_unused]] void RunLongLineWithinBoundedMemory()
{
    const std::size_t length = std::size_t { 16 } << 20;
    const std::size_t middle = length / 2;
    std::string line(length, 'a');
    line.replace(middle, 2, "e\xCC\x81"); // e with a combining acute: one cluster of 3 bytes
    line.resize(length);
    const std::string pasted(std::size_t { 4 } << 20, 'b');
    auto box = std::make_shared<TextBox>();
    box->SetText(line);
    auto presenter = std::make_shared<TextPresenter>();
    presenter->SetText(line);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t budget = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t { 256 } << 20);
    const rlimit limit { budget, budget };
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::exit(10);
    box->MoveCaretTo(static_cast<std::int32_t>(middle + 2), false);
    presenter->SetCaretPosition(TextCaretPosition { middle + 2, true });
    if (box->CaretIndex() != static_cast<std::int32_t>(middle) || presenter->GetCaretIndex() != box->CaretIndex())
        std::exit(11);
    box->SetMaxLength(static_cast<std::int32_t>(length - 2));
    box->InsertText(pasted, false);
    if (box->Text().size() != length)
        std::exit(12);
    box->SetMaxLength(static_cast<std::int32_t>(length - 2 + 3));
    box->InsertText(pasted, false);
    if (box->Text().size() != length + 3 || box->Text().compare(middle, 3, "bbb") != 0)
        std::exit(13);
    std::exit(0);
}

TEST(TextBoxDeathTest, ALongLineAndARefusedPasteCostNoMemoryInProportion)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the budget";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLongLineWithinBoundedMemory(), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
} // namespace Tovalin
