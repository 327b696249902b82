/*
 * Tests the life of a modal dialog that is shown as an overlay on a window, from Opening through
 * its buttons, keys and cancels to Closed. The fixture holds a window with one target element, a
 * dialog with a code-built template and three button texts, and a log of the dialog's events. Most
 * tests show the dialog, clear the log, leave by some way and then compare the log, IsOpen and the
 * window's overlay count. Later tests cover refused, failed and repeated showings, and a dialog or
 * window that goes away. Table rows often share one dialog, so each round must leave it closed for
 * the next.
 */
#include "tovalin/library/content/ContentDialog.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/CountingCommand.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

// None leaves the switch by break, so the final return also covers a value outside the three
// enumerators.
const char* ResultName(ContentDialogResult result)
{
    switch (result) {
    case ContentDialogResult::Primary:
        return "Primary";
    case ContentDialogResult::Secondary:
        return "Secondary";
    case ContentDialogResult::None:
        break;
    }
    return "None";
}

// The dialog's events as a log; the handler of the named event cancels.
struct DialogEventLog {
    std::vector<std::string> entries;
    // Holds the text of a click entry, such as "primary click", or the bare word "closing" without
    // a result. Empty cancels nothing.
    std::string cancelIn;
    // The handlers capture this, so the log must stay at its address while they are subscribed.
    std::vector<Subscription> subscriptions;

    // Subscribes to the whole sequence of a showing. Opening and Opened are only noted, while
    // clicks and Closing can also be cancelled.
    void Watch(ContentDialog& dialog)
    {
        Log(dialog, ContentDialog::OpeningEvent(), "opening");
        Log(dialog, ContentDialog::OpenedEvent(), "opened");
        LogClick(dialog, ContentDialog::PrimaryButtonClickEvent(), "primary click");
        LogClick(dialog, ContentDialog::SecondaryButtonClickEvent(), "secondary click");
        LogClick(dialog, ContentDialog::CloseButtonClickEvent(), "close click");
        subscriptions.push_back(dialog.SubscribeHandler(ContentDialog::ClosingEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            auto& closing = static_cast<ContentDialogClosingEventArgs&>(args);
            entries.push_back(std::string("closing ") + ResultName(closing.Result));
            // Assigned on each call, so clearing cancelIn is enough to let the next attempt
            // through.
            closing.Cancel = cancelIn == "closing";
        }));
        // Closed gets no cancel: by then the dialog has finished and only the result is left to
        // report.
        subscriptions.push_back(dialog.SubscribeHandler(ContentDialog::ClosedEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            entries.push_back(std::string("closed ") + ResultName(static_cast<ContentDialogClosedEventArgs&>(args).Result));
        }));
    }

private:
    // The name is captured by value because the handler runs long after this call has returned.
    void Log(ContentDialog& dialog, const RoutedEventBase* event, std::string name)
    {
        subscriptions.push_back(dialog.SubscribeHandler(
            event, [this, name](LogicalObject&, RoutedEventArgs&) { entries.push_back(name); }));
    }
    // Takes only the dialog's button click events, since the cast of the arguments is unchecked.
    // The name serves both as the log entry and as the key compared with cancelIn.
    void LogClick(ContentDialog& dialog, const RoutedEventBase* event, std::string name)
    {
        subscriptions.push_back(dialog.SubscribeHandler(event, [this, name](LogicalObject&, RoutedEventArgs& args) {
            entries.push_back(name);
            static_cast<ContentDialogButtonClickEventArgs&>(args).Cancel = cancelIn == name;
        }));
    }
};

// A parts template for the buttons, so that each has its "PART_Root".
std::shared_ptr<Button> MakeDialogButton()
{
    auto button = std::make_shared<Button>();
    button->SetTemplate(Testing::MakePartsTemplate<Button>({}));
    return button;
}

// The dialog's template as the theme shapes it: a layout root holding a
// command space of the given number of columns with the three buttons.
ControlTemplate<ContentDialog>::Builder DialogTemplate(std::size_t commandColumns = 5)
{
    // The column count is captured by value, because the template is built after this function has
    // returned.
    return [commandColumns](ContentDialog&, TemplateBuildContext& context) {
        auto root = std::make_shared<Panel>();
        context.RegisterPart("PART_LayoutRoot", root);
        auto commandSpace = std::make_shared<Grid>();
        // The columns start as Auto, a length none of the expected dialog layouts uses, so a test
        // can tell whether the dialog has rewritten them.
        for (std::size_t column = 0; column < commandColumns; ++column)
            commandSpace->AddColumnDefinition(GridDefinition(GridLength::Auto()));
        root->AddChild(commandSpace);
        context.RegisterPart("PART_CommandSpace", commandSpace);
        for (const char* name : { "PART_PrimaryButton", "PART_SecondaryButton", "PART_CloseButton" }) {
            std::shared_ptr<Button> button = MakeDialogButton();
            // The button is added to the grid and also registered by name; the registration is
            // what FindTemplateElement relies on.
            commandSpace->AddChild(button);
            context.RegisterPart(name, button);
        }
        return std::static_pointer_cast<Visual>(root);
    };
}

// Builds a window that is laid out and ready to host overlays. The target becomes both its
// presented root and its logical child, which ties the element to the window; ShowAt on an element
// without a window returns false.
std::shared_ptr<Window> MakeWindowWith(const std::shared_ptr<Control>& target)
{
    auto window = std::make_shared<Window>();
    window->SetPresentedRoot(target);
    window->AddLogicalChild(target);
    window->Measure(Size { 800, 600 });
    window->Arrange(Rect { 0, 0, 800, 600 });
    return window;
}

// Counts every overlay of the window, not just dialogs, so the tests depend on nothing else being
// open there.
std::size_t OpenOverlaysOf(const Window& window)
{
    return window.GetPresentationServices()->GetOverlayManager().GetOverlays().size();
}

int ColumnOf(const Visual& element)
{
    // The column is an attached property: the value is stored on the button and not in the grid.
    return element.GetValue<int>(Grid::ColumnProperty());
}

// Members are public: the case tables drive the fixture from lambdas.
class ContentDialogTest : public ::testing::Test {
public:
    // Sets all three texts, so each button is available unless a test changes that. The template
    // is applied here already, which lets tests read the parts without showing the dialog.
    ContentDialogTest()
    {
        Testing::ApplyCodeTemplate<ContentDialog>(*dialog, DialogTemplate());
        dialog->SetPrimaryButtonText("Install");
        dialog->SetSecondaryButtonText("Later");
        dialog->SetCloseButtonText("Cancel");
        events.Watch(*dialog);
    }

    // Gives null for an unknown name or a part that is not a Button. The tests use the result
    // unchecked, so they pass only the three button names.
    std::shared_ptr<Button> Part(const char* name) const
    {
        return std::dynamic_pointer_cast<Button>(dialog->FindTemplateElement(name));
    }
    std::shared_ptr<Grid> CommandSpace() const
    {
        return std::dynamic_pointer_cast<Grid>(dialog->FindTemplateElement("PART_CommandSpace"));
    }
    Control* Focused() const { return window->GetFocusManager()->GetFocusedElement(); }
    // Raised on the dialog, as from an element of its body; whether it came back handled.
    bool PressKey(Key key)
    {
        // The arguments stay local, and their handled flag is the only answer. It is true when the
        // dialog acted on the key, even if a handler then cancelled the close.
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None);
        dialog->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    // Members are initialised in the order of declaration, so the target must stand before the
    // window that is built around it.
    std::shared_ptr<Control> target = std::make_shared<Control>();
    std::shared_ptr<Window> window = MakeWindowWith(target);
    std::shared_ptr<ContentDialog> dialog = std::make_shared<ContentDialog>();
    // Declared after the dialog and therefore destroyed first, so its subscriptions go before the
    // dialog's fixture reference does.
    DialogEventLog events;
};

TEST_F(ContentDialogTest, ShowsCentredInAFullWindowOverlayOverASmokeBackdrop)
{
    // The title is set as the application does, through the headered interface.
    static_cast<IHeadered&>(*dialog).SetHeader(ContentValue::FromData(std::string("Install the update?")));
    ASSERT_TRUE(dialog->ShowAt(*target));
    // A header set through the interface must end up in the same property that styles and bindings
    // read.
    EXPECT_EQ(dialog->GetValue<ContentValue>(HeaderedContentControl::HeaderProperty()),
        ContentValue::FromData(std::string("Install the update?")));
    EXPECT_TRUE(dialog->IsOpen());
    ASSERT_EQ(OpenOverlaysOf(*window), 1u);
    const std::shared_ptr<Overlay> overlay = window->GetPresentationServices()->GetOverlayManager().GetOverlays()[0];
    EXPECT_EQ(overlay->GetContent().GetElement(), dialog);
    EXPECT_TRUE(overlay->GetVisualOption());
    EXPECT_EQ(overlay->GetContentPlacement(), Overlay::ContentPlacementCenter);
    EXPECT_EQ(overlay->GetFocusPolicy(), Overlay::FocusPolicyTakesFocus);
    auto backdrop = std::dynamic_pointer_cast<SolidColorBrush>(overlay->GetBackdrop());
    ASSERT_NE(backdrop, nullptr);
    // The default backdrop is black with an alpha of 0x4D, which is 77 of 255 or about 30 percent.
    EXPECT_EQ(backdrop->GetColor(), Color::FromArgb(0x4D, 0, 0, 0));
    // The dialog itself never takes focus.
    EXPECT_FALSE(dialog->GetIsFocusable());
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening", "opened" }));

    // Shown again on the same host: nothing happens.
    EXPECT_TRUE(dialog->ShowAt(*window));
    // The first call named the target and this one the window. Both lead to the same host, so the
    // answer is true, with no second overlay and no new events.
    EXPECT_EQ(OpenOverlaysOf(*window), 1u);
    EXPECT_EQ(events.entries.size(), 2u);
}

TEST_F(ContentDialogTest, ASmokeFillResourceReplacesTheBackdropUnlessEmpty)
{
    const auto smoke = SolidColorBrush::Create(Color::FromArgb(0x80, 10, 20, 30));
    struct Case {
        const char* name;
        std::shared_ptr<Brush> resource;
        std::shared_ptr<Brush> expected;
    };
    // A resource that exists but holds null is a case of its own: the lookup finds an entry, and
    // the dialog must still fall back to its default colour.
    const Case cases[] = { { "brush", smoke, smoke }, { "empty brush", nullptr, nullptr } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds use the same key on the same dialog, so the second Add has to take the place
        // of the first. It comes before ShowAt, where the backdrop is chosen.
        dialog->GetOrCreateResources().Add(ResourceKey<std::shared_ptr<Brush>>("ContentDialogSmokeFill"), c.resource);
        ASSERT_TRUE(dialog->ShowAt(*target));
        const std::shared_ptr<Overlay> overlay = window->GetPresentationServices()->GetOverlayManager().GetOverlays()[0];
        if (c.expected != nullptr) {
            // Compares pointers: the overlay must use the very brush from the resources.
            EXPECT_EQ(overlay->GetBackdrop(), c.expected);
        } else {
            EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(overlay->GetBackdrop())->GetColor(),
                Color::FromArgb(0x4D, 0, 0, 0));
        }
        // Without this the next ShowAt would find the dialog open and return true, leaving the old
        // backdrop in place.
        ASSERT_TRUE(dialog->Hide());
    }
}

// Each way out reports its result, in the designed order of events.
TEST_F(ContentDialogTest, EachWayOutReportsItsResult)
{
    struct Case {
        const char* name;
        std::function<void(ContentDialogTest&)> close;
        std::vector<std::string> expected;
    };
    // A button logs its click, then Closing, then Closed. Enter goes through the default button
    // and so logs a click as well, while Escape and Hide log no click and report None, although a
    // close button is there. TryClose with false as its second argument leaves out Closing, and
    // with it the chance to cancel.
    const Case cases[] = {
        { "primary click", [](ContentDialogTest& t) { t.Part("PART_PrimaryButton")->PerformClick(); },
            { "primary click", "closing Primary", "closed Primary" } },
        { "secondary click", [](ContentDialogTest& t) { t.Part("PART_SecondaryButton")->PerformClick(); },
            { "secondary click", "closing Secondary", "closed Secondary" } },
        { "close click", [](ContentDialogTest& t) { t.Part("PART_CloseButton")->PerformClick(); },
            { "close click", "closing None", "closed None" } },
        { "Enter presses the default button",
            [](ContentDialogTest& t) {
                // Set while the dialog is open, so Enter has to use the default button of the
                // moment and not the one known at showing.
                t.dialog->SetDefaultButton(ContentDialogButton::Secondary);
                EXPECT_TRUE(t.PressKey(Key::Enter));
            },
            { "secondary click", "closing Secondary", "closed Secondary" } },
        { "numpad Enter",
            [](ContentDialogTest& t) {
                t.dialog->SetDefaultButton(ContentDialogButton::Primary);
                EXPECT_TRUE(t.PressKey(Key::NumpadEnter));
            },
            { "primary click", "closing Primary", "closed Primary" } },
        { "Escape", [](ContentDialogTest& t) { EXPECT_TRUE(t.PressKey(Key::Escape)); },
            { "closing None", "closed None" } },
        { "Hide", [](ContentDialogTest& t) { EXPECT_TRUE(t.dialog->Hide()); }, { "closing None", "closed None" } },
        { "TryClose without Closing",
            [](ContentDialogTest& t) { EXPECT_TRUE(t.dialog->TryClose(ContentDialogResult::Secondary, false)); },
            { "closed Secondary" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows change the default button on the shared dialog, so it is put back before
        // each showing.
        dialog->SetDefaultButton(ContentDialogButton::None);
        ASSERT_TRUE(dialog->ShowAt(*target));
        // Drops "opening" and "opened", so the expected lists hold only the way out.
        events.entries.clear();
        c.close(*this);
        EXPECT_EQ(events.entries, c.expected);
        EXPECT_FALSE(dialog->IsOpen());
        EXPECT_EQ(OpenOverlaysOf(*window), 0u);
    }
}

// A cancel in any signal keeps the dialog open; the same way out succeeds
// once the handler lets it, and Closed comes once.
TEST_F(ContentDialogTest, ACancelInEachSignalKeepsTheDialogOpen)
{
    struct Case {
        const char* name;
        const char* cancelIn;
        std::function<bool(ContentDialogTest&)> close;
        // The entries up to and including the signal that cancelled; nothing may follow it.
        std::vector<std::string> cancelled;
        bool commandRan;
        // What the way out answers while cancelled: keys stay handled, Hide says false.
        bool answer;
    };
    // The signals come in the order click, command, Closing. A cancel in the click stops before
    // the command, so it runs zero times; a cancel in Closing after a press comes too late for
    // that, so it runs once. Escape and Hide press no button and run no command.
    const Case cases[] = {
        { "primary click", "primary click",
            [](ContentDialogTest& t) { return t.PressKey(Key::Enter); }, { "primary click" }, false, true },
        { "secondary click", "secondary click",
            [](ContentDialogTest& t) {
                t.Part("PART_SecondaryButton")->PerformClick();
                // The click's outcome is checked through the log and IsOpen, so this returns a
                // fixed false that matches the row's answer.
                return false;
            },
            { "secondary click" }, false, false },
        { "close click", "close click",
            [](ContentDialogTest& t) {
                t.Part("PART_CloseButton")->PerformClick();
                return false;
            },
            { "close click" }, false, false },
        // The command has run by then and is not undone.
        { "Closing after a press", "closing",
            [](ContentDialogTest& t) { return t.PressKey(Key::Enter); }, { "primary click", "closing Primary" },
            true, true },
        { "Closing on Escape", "closing", [](ContentDialogTest& t) { return t.PressKey(Key::Escape); },
            { "closing None" }, false, true },
        { "Closing on Hide", "closing", [](ContentDialogTest& t) { return t.dialog->Hide(); }, { "closing None" },
            false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new command for each row starts the execution count at zero.
        auto command = std::make_shared<Testing::CountingCommand>(true);
        // The list holds pointers because an initializer list cannot hold references. All three
        // buttons share one command, so a single count shows whether any of them ran it.
        for (auto* property : { &ContentDialog::PrimaryButtonCommandProperty(),
                 &ContentDialog::SecondaryButtonCommandProperty(), &ContentDialog::CloseButtonCommandProperty() })
            dialog->SetValue(*property, std::shared_ptr<ICommand>(command));
        // Gives Enter a button to press in the rows that use the key.
        dialog->SetDefaultButton(ContentDialogButton::Primary);
        ASSERT_TRUE(dialog->ShowAt(*target));
        events.entries.clear();
        events.cancelIn = c.cancelIn;

        // Despite its name this is the answer of whichever way out was taken: the handled flag for
        // a key, the return value for Hide.
        const bool handled = c.close(*this);
        EXPECT_EQ(events.entries, c.cancelled);
        EXPECT_EQ(command->executions, c.commandRan ? 1 : 0);
        EXPECT_TRUE(dialog->IsOpen());
        EXPECT_EQ(OpenOverlaysOf(*window), 1u);
        EXPECT_EQ(handled, c.answer);

        events.cancelIn.clear();
        events.entries.clear();
        // Repeats the same way out on the same showing, which proves that a cancelled attempt
        // leaves nothing behind that blocks the next.
        c.close(*this);
        EXPECT_FALSE(dialog->IsOpen());
        // The last entry must occur once, and the next line makes sure that it is the Closed one.
        // Only its prefix is tested, because the result differs by row, such as Primary for Enter
        // and None for Escape.
        EXPECT_EQ(std::count(events.entries.begin(), events.entries.end(), events.entries.back()), 1);
        EXPECT_TRUE(events.entries.back().starts_with("closed "));
    }
}

TEST_F(ContentDialogTest, ACommandRunsAgainstTheDialogBeforeClosing)
{
    auto command = std::make_shared<Testing::CountingCommand>(true);
    const CommandParameter parameter = std::make_shared<const std::any>(7);
    dialog->SetSecondaryButtonCommand(command);
    dialog->SetSecondaryButtonCommandParameter(parameter);
    // The command writes into the same log as the events, which makes its place between the click
    // and Closing visible.
    command->onExecute = [&] { events.entries.push_back("command"); };
    ASSERT_TRUE(dialog->ShowAt(*target));
    events.entries.clear();

    Part("PART_SecondaryButton")->PerformClick();
    EXPECT_EQ(events.entries,
        (std::vector<std::string> { "secondary click", "command", "closing Secondary", "closed Secondary" }));
    // The command's target is the dialog and not the button that was pressed.
    EXPECT_EQ(command->lastTarget, dialog.get());
    EXPECT_EQ(command->lastParameter, parameter);
}

// What Enter, the initial focus and the accent make of the default button
// when it is not available.
TEST_F(ContentDialogTest, DefaultButtonDrivesEnterFocusAndAccent)
{
    struct Case {
        const char* name;
        ContentDialogButton defaultButton;
        std::string primaryText;
        bool primaryEnabled;
        std::string secondaryText;
        std::string closeText;
        bool enterHandled;
        // The part expected to have the focus after showing, or null when nothing in the dialog
        // can take it.
        const char* focused;
    };
    // Enter and focus treat an unavailable default differently. Enter does not turn to another
    // button: it stays unhandled and the dialog stays open. The focus moves to the first available
    // button in the order primary, secondary, close. In "default disabled" the primary button is
    // disabled and the secondary has no text, so the close button gets the focus.
    const Case cases[] = {
        { "available default", ContentDialogButton::Secondary, "Install", true, "Later", "Cancel", true,
            "PART_SecondaryButton" },
        { "no default: first available", ContentDialogButton::None, "Install", true, "Later", "Cancel", false,
            "PART_PrimaryButton" },
        { "default without text", ContentDialogButton::Primary, "", true, "Later", "Cancel", false,
            "PART_SecondaryButton" },
        { "default disabled", ContentDialogButton::Primary, "Install", false, "", "Cancel", false, "PART_CloseButton" },
        // The close button has no enabled flag: it is available whenever it has a text.
        { "close as default", ContentDialogButton::Close, "", true, "", "Cancel", true, "PART_CloseButton" },
        { "no buttons at all", ContentDialogButton::Primary, "", true, "", "", false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All five settings are written in each round, since the dialog is shared and a value left
        // out would carry over from the row before.
        dialog->SetDefaultButton(c.defaultButton);
        dialog->SetPrimaryButtonText(c.primaryText);
        dialog->SetIsPrimaryButtonEnabled(c.primaryEnabled);
        dialog->SetSecondaryButtonText(c.secondaryText);
        dialog->SetCloseButtonText(c.closeText);
        ASSERT_TRUE(dialog->ShowAt(*target));

        EXPECT_EQ(Focused(), c.focused != nullptr ? Part(c.focused).get() : nullptr);
        // The accent follows DefaultButton alone.
        for (auto [name, button] : { std::pair { "PART_PrimaryButton", ContentDialogButton::Primary },
                 std::pair { "PART_SecondaryButton", ContentDialogButton::Secondary },
                 std::pair { "PART_CloseButton", ContentDialogButton::Close } }) {
            // In "default without text" the primary button has the accent although it is
            // unavailable, while the focus is on the secondary one.
            const bool accent = button == c.defaultButton;
            EXPECT_EQ(Part(name)->HasClass("fluent-contentdialog-accent"), accent) << name;
            // The root element inside the button's own template carries a second class, which is
            // why the test buttons need a template with a root part.
            EXPECT_EQ(Part(name)->GetRootPart()->HasClass("fluent-contentdialog-accent-root"), accent) << name;
        }

        events.entries.clear();
        EXPECT_EQ(PressKey(Key::Enter), c.enterHandled);
        EXPECT_EQ(dialog->IsOpen(), !c.enterHandled);
        // Escape closes even a dialog without buttons.
        if (dialog->IsOpen()) {
            EXPECT_TRUE(PressKey(Key::Escape));
            EXPECT_FALSE(dialog->IsOpen());
        }
        // Enter closes the dialog only in the rows with the secondary or the close button as
        // default. The close button reports None, just as Escape does, so the secondary row is the
        // only one with another result.
        EXPECT_EQ(events.entries.back(), c.enterHandled && c.defaultButton == ContentDialogButton::Secondary
                ? "closed Secondary"
                : "closed None");
    }
}

TEST_F(ContentDialogTest, ChangingTheDefaultButtonWhileOpenMovesTheAccentNotTheFocus)
{
    dialog->SetDefaultButton(ContentDialogButton::Primary);
    ASSERT_TRUE(dialog->ShowAt(*target));
    ASSERT_EQ(Focused(), Part("PART_PrimaryButton").get());

    dialog->SetDefaultButton(ContentDialogButton::Close);
    // The old button must lose the accent as well, or two buttons would look like the default.
    EXPECT_FALSE(Part("PART_PrimaryButton")->HasClass("fluent-contentdialog-accent"));
    EXPECT_TRUE(Part("PART_CloseButton")->HasClass("fluent-contentdialog-accent"));
    EXPECT_TRUE(Part("PART_CloseButton")->GetRootPart()->HasClass("fluent-contentdialog-accent-root"));
    // The default button decides the focus only at showing; a later change leaves the focus where
    // it is.
    EXPECT_EQ(Focused(), Part("PART_PrimaryButton").get());
}

// Button visibility, content, enablement and the command space's columns
// follow which texts are set.
TEST_F(ContentDialogTest, CommandSpaceLaysOutTheButtonsWithText)
{
    const GridLength star = GridLength::Star(1.0);
    // A fixed width of zero, which closes up a column without removing its definition.
    const GridLength none(0.0);
    const GridLength gap(8.0);
    struct Case {
        const char* name;
        bool primary, secondary, close;
        std::vector<GridLength> columns;
        int primaryColumn, secondaryColumn;
    };
    // Three buttons take columns 0, 2 and 4, with gaps of 8 in columns 1 and 3. With fewer,
    // columns 1 and 2 shrink to zero, which leaves two equal halves, columns 0 and 4, and one gap.
    // A lone button goes to the right half, so "P" puts the primary in 4, while in "P S" it stays
    // in 0 and the secondary takes 4. Hidden primary and secondary buttons are set to column 0.
    const Case cases[] = {
        { "P S C", true, true, true, { star, gap, star, gap, star }, 0, 2 },
        { "P S", true, true, false, { star, none, none, gap, star }, 0, 4 },
        { "P C", true, false, true, { star, none, none, gap, star }, 0, 0 },
        { "P", true, false, false, { star, none, none, gap, star }, 4, 0 },
        { "S C", false, true, true, { star, none, none, gap, star }, 0, 0 },
        { "S", false, true, false, { star, none, none, gap, star }, 0, 4 },
        { "C", false, false, true, { star, none, none, gap, star }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->SetPrimaryButtonText(c.primary ? "Install" : "");
        dialog->SetSecondaryButtonText(c.secondary ? "Later" : "");
        dialog->SetCloseButtonText(c.close ? "Cancel" : "");

        // The dialog is never shown in this test: the template parts must follow the texts as soon
        // as these change.
        const std::shared_ptr<Grid> space = CommandSpace();
        EXPECT_TRUE(space->GetIsVisible());
        ASSERT_EQ(space->GetColumnDefinitions().size(), 5u);
        for (std::size_t column = 0; column < 5; ++column)
            EXPECT_TRUE(space->GetColumnDefinitions()[column].Length == c.columns[column]) << "column " << column;
        EXPECT_EQ(Part("PART_PrimaryButton")->GetIsVisible(), c.primary);
        EXPECT_EQ(Part("PART_SecondaryButton")->GetIsVisible(), c.secondary);
        EXPECT_EQ(Part("PART_CloseButton")->GetIsVisible(), c.close);
        EXPECT_EQ(ColumnOf(*Part("PART_PrimaryButton")), c.primaryColumn);
        EXPECT_EQ(ColumnOf(*Part("PART_SecondaryButton")), c.secondaryColumn);
        // The close button keeps column 4 in every row, visible or not, so the table has no field
        // for it.
        EXPECT_EQ(ColumnOf(*Part("PART_CloseButton")), 4);
    }

    // Texts become the buttons' content; an emptied text leaves the hidden button's content.
    EXPECT_EQ(Part("PART_CloseButton")->GetContent(), ContentValue::FromData(std::string("Cancel")));
    // The last row emptied the primary text, yet the button still holds "Install" from an earlier
    // row.
    EXPECT_EQ(Part("PART_PrimaryButton")->GetContent(), ContentValue::FromData(std::string("Install")));
    dialog->SetIsSecondaryButtonEnabled(false);
    EXPECT_FALSE(Part("PART_SecondaryButton")->GetIsEnabled());
    // The close text was the only one left, so emptying it hides the whole command space and not
    // just the button.
    dialog->SetCloseButtonText("");
    EXPECT_FALSE(CommandSpace()->GetIsVisible());
}

TEST_F(ContentDialogTest, ACommandSpaceWithFewerColumnsKeepsItsOwnLayout)
{
    auto other = std::make_shared<ContentDialog>();
    Testing::ApplyCodeTemplate<ContentDialog>(*other, DialogTemplate(3));
    other->SetPrimaryButtonText("Install");
    const auto space = std::dynamic_pointer_cast<Grid>(other->FindTemplateElement("PART_CommandSpace"));
    const auto primary = std::dynamic_pointer_cast<Button>(other->FindTemplateElement("PART_PrimaryButton"));
    EXPECT_TRUE(space->GetIsVisible());
    // The layout needs five columns to write to. With three it is skipped, and the Auto lengths of
    // the template remain.
    EXPECT_TRUE(space->GetColumnDefinitions()[0].Length.IsAuto());
    // With five columns a lone primary button would have moved to column 4.
    EXPECT_EQ(ColumnOf(*primary), 0);
    // Hiding the space does not depend on the number of columns; it works here too.
    other->SetPrimaryButtonText("");
    EXPECT_FALSE(space->GetIsVisible());
}

TEST_F(ContentDialogTest, AnUnavailableButtonSwallowsItsClick)
{
    dialog->SetIsPrimaryButtonEnabled(false);
    ASSERT_TRUE(dialog->ShowAt(*target));
    events.entries.clear();
    RoutedEventArgs click;
    // Raises the event on the button directly, so the test can read the handled flag from its own
    // arguments afterwards.
    Part("PART_PrimaryButton")->RaiseEvent(ButtonBase::ClickEvent(), click);
    // The click is marked handled although it did nothing, so listeners further up do not take it
    // for an unanswered press.
    EXPECT_TRUE(click.IsHandled());
    EXPECT_TRUE(events.entries.empty());
    EXPECT_TRUE(dialog->IsOpen());
}

TEST_F(ContentDialogTest, OneDialogPerHost)
{
    ASSERT_TRUE(dialog->ShowAt(*target));
    auto second = std::make_shared<ContentDialog>();
    DialogEventLog secondEvents;
    secondEvents.Watch(*second);

    // A second dialog on a busy host gets an exception and not false. The refusal comes before
    // Opening, so the second log stays empty.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { second->ShowAt(*target); }),
        "A ContentDialog is already open on this overlay host.");
    EXPECT_TRUE(secondEvents.entries.empty());
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(OpenOverlaysOf(*window), 1u);

    // The first is unaffected; once it closes the second may open.
    ASSERT_TRUE(dialog->Hide());
    // The full log of the first dialog shows that the refused attempt added nothing in between.
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening", "opened", "closing None", "closed None" }));
    EXPECT_TRUE(second->ShowAt(*target));
    EXPECT_EQ(secondEvents.entries, (std::vector<std::string> { "opening", "opened" }));
}

// A dialog open on one window stays there: showing it on another would
// leave the first window blocked by an overlay nothing tracks.
TEST_F(ContentDialogTest, ShowingOnASecondHostWhileOpenIsRefused)
{
    auto otherTarget = std::make_shared<Control>();
    std::shared_ptr<Window> other = MakeWindowWith(otherTarget);
    ASSERT_TRUE(dialog->ShowAt(*target));

    // Here the same dialog is asked to open twice, which gives false and no exception. The refusal
    // is the same whether the call names an element or the window itself.
    EXPECT_FALSE(dialog->ShowAt(*otherTarget));
    EXPECT_FALSE(dialog->ShowAt(*other));
    EXPECT_EQ(OpenOverlaysOf(*other), 0u);
    EXPECT_EQ(OpenOverlaysOf(*window), 1u);
    EXPECT_TRUE(dialog->IsOpen());
    // No second "opening" may appear, so the other host is refused before any event is raised.
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening", "opened" }));

    // The second window is free for another dialog, and the first closes as usual.
    auto second = std::make_shared<ContentDialog>();
    EXPECT_TRUE(second->ShowAt(*otherTarget));
    EXPECT_TRUE(dialog->Hide());
    EXPECT_EQ(OpenOverlaysOf(*window), 0u);
    EXPECT_EQ(events.entries.back(), "closed None");
}

TEST_F(ContentDialogTest, NoHostOrNoSharedOwnerShowsNothing)
{
    // This control belongs to no window, so there is no host to find.
    auto orphan = std::make_shared<Control>();
    EXPECT_FALSE(dialog->ShowAt(*orphan));
    // A dialog on the stack has no shared_ptr owner, so there is no shared reference to it that an
    // overlay could hold. ShowAt must report this with false.
    ContentDialog unowned;
    int opening = 0;
    Subscription counting = unowned.SubscribeHandler(
        ContentDialog::OpeningEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++opening; });
    EXPECT_FALSE(unowned.ShowAt(*target));
    // The missing owner is noticed before Opening, so handlers never hear of a showing that cannot
    // happen.
    EXPECT_EQ(opening, 0);
    EXPECT_TRUE(events.entries.empty());
    EXPECT_EQ(OpenOverlaysOf(*window), 0u);
}

// A host that refuses the overlay: Opening has been raised, nothing else.
class RefusingHost final : public Control, public Testing::FakeOverlayHost {
public:
    // Assigned in the body because opens is a base class member, which this constructor's
    // initializer list cannot name.
    RefusingHost() { opens = false; }
};

TEST_F(ContentDialogTest, ARefusedOverlayReturnsTheDialogToClosed)
{
    auto host = std::make_shared<RefusingHost>();
    EXPECT_FALSE(dialog->ShowAt(*host));
    // One request and no closing call after it, since no overlay was opened.
    EXPECT_EQ(host->calls, (std::vector<std::string> { "OpenOverlay" }));
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening" }));
    EXPECT_FALSE(dialog->IsOpen());
    // Nothing of that showing is left: the dialog opens on a window at once.
    events.entries.clear();
    // If the dialog still remembered the refusing host, this call would be turned down as a move
    // to a second host.
    EXPECT_TRUE(dialog->ShowAt(*target));
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening", "opened" }));
}

// A showing that fails rolls back completely, also after the host opened
// the overlay: the overlay closes, nothing reports Closed, focus is back on
// the window's element, and the dialog is free to open on another window.
TEST_F(ContentDialogTest, AFailedShowingClosesTheOverlayAndForgetsTheHost)
{
    using Handlers = std::vector<Subscription>;
    // Makes a function that subscribes a throwing handler to the given event. Both pointers are
    // captured by value, and the messages are literals, so they outlive the call.
    auto throwOn = [](const RoutedEventBase* event, const char* message) {
        return [event, message](ContentDialog& d, Window&, Handlers& handlers) {
            handlers.push_back(d.SubscribeHandler(
                event, [message](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error(message); }));
        };
    };
    struct Case {
        const char* name;
        // Spoils the dialog or the window before the showing. The list takes over subscriptions
        // that must still exist when ShowAt runs.
        std::function<void(ContentDialog&, Window&, Handlers&)> breakIt;
        std::string message;
    };
    // The rows fail at different points: a throwing Opening handler stops the showing before the
    // host is asked, a throwing Opened handler when the overlay is already open. The text of
    // std::bad_cast depends on the standard library, so it is taken from a fresh instance.
    const Case cases[] = {
        { "Opening handler throws", throwOn(ContentDialog::OpeningEvent(), "opening failed"), "opening failed" },
        { "backdrop resource of another type",
            [](ContentDialog&, Window& w, Handlers&) {
                // The name matches but the stored type is double, so the lookup finds an entry
                // that cannot become a brush. It is put on the window, which shows that the dialog
                // also looks there.
                w.GetOrCreateResources().Add(ResourceKey<double>("ContentDialogSmokeFill"), 2.0);
            },
            std::bad_cast().what() },
        { "template without a layout root",
            [](ContentDialog& d, Window&, Handlers&) {
                // Replaces the complete template set earlier in the loop with one that has only a
                // button.
                d.SetTemplate(Testing::MakePartsTemplate<ContentDialog>(
                    { Testing::MakeCodeTemplatePart<Button>("PART_PrimaryButton") }));
            },
            "Required template part is missing or has a different type: PART_LayoutRoot" },
        { "Opened handler throws", throwOn(ContentDialog::OpenedEvent(), "opened failed"), "opened failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto focusable = std::make_shared<Control>();
        focusable->SetIsFocusable(true);
        std::shared_ptr<Window> broken = MakeWindowWith(focusable);
        auto otherTarget = std::make_shared<Control>();
        // The recovery needs a second window, because a bad resource put on the first one stays
        // there.
        std::shared_ptr<Window> clean = MakeWindowWith(otherTarget);
        auto failing = std::make_shared<ContentDialog>();
        // The template is only set and not yet applied, so a bad one fails inside ShowAt, where
        // the exception is caught and compared.
        failing->SetTemplate(ControlTemplate<ContentDialog>::Create(DialogTemplate()));
        failing->SetPrimaryButtonText("Install");
        DialogEventLog log;
        log.Watch(*failing);
        Handlers handlers;
        c.breakIt(*failing, *broken, handlers);
        // Focus is placed before the showing, so the later check can tell whether the rollback
        // left it on this element.
        broken->GetFocusManager()->Focus(focusable.get(), 1, KeyModifiers { 0 });
        ASSERT_EQ(broken->GetFocusManager()->GetFocusedElement(), focusable.get());

        // No exception type is named, because the rows throw different ones.
        EXPECT_EQ(Testing::ExceptionMessageOf([&] { failing->ShowAt(*focusable); }), c.message);
        EXPECT_FALSE(failing->IsOpen());
        EXPECT_EQ(OpenOverlaysOf(*broken), 0u);
        EXPECT_EQ(broken->GetFocusManager()->GetFocusedElement(), focusable.get());
        // The prefix "clos" matches "closing", "closed" and "close click" alike, so none of the
        // three may have been logged.
        EXPECT_EQ(std::count_if(log.entries.begin(), log.entries.end(),
                      [](const std::string& entry) { return entry.starts_with("clos"); }),
            0);

        // The throwing handlers must go first, or the next showing would fail in the same way. The
        // template is then replaced for the row that spoiled it.
        handlers.clear();
        failing->SetTemplate(ControlTemplate<ContentDialog>::Create(DialogTemplate()));
        log.entries.clear();
        EXPECT_TRUE(failing->ShowAt(*otherTarget));
        EXPECT_EQ(log.entries, (std::vector<std::string> { "opening", "opened" }));
        EXPECT_TRUE(failing->Hide());
    }
}

// The application's own use: its Closed handler drops the last outside
// reference to the dialog.
TEST_F(ContentDialogTest, AClosedHandlerMayDropTheLastReference)
{
    std::weak_ptr<ContentDialog> watch = dialog;
    // The handler resets the fixture's pointer during Hide, so the calls go through this raw
    // pointer, which must not be used once Hide has returned.
    ContentDialog* raw = dialog.get();
    Subscription dropping = raw->SubscribeHandler(
        ContentDialog::ClosedEvent(), [this](LogicalObject&, RoutedEventArgs&) { dialog.reset(); });
    ASSERT_TRUE(raw->ShowAt(*target));
    // Hide still has to return its result after the handler has run, so something must keep the
    // dialog alive until the call is over.
    EXPECT_TRUE(raw->Hide());
    // The dialog must be gone now, which also shows that the closed overlay has kept no reference
    // to it.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(OpenOverlaysOf(*window), 0u);
}

TEST_F(ContentDialogTest, AClosedHandlerMayShowTheDialogAgain)
{
    // Limits the handler to one successful reopening; without it, each Closed would show the
    // dialog again.
    bool reshown = false;
    Subscription again = dialog->SubscribeHandler(ContentDialog::ClosedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        if (!reshown)
            reshown = dialog->ShowAt(*target);
    });
    ASSERT_TRUE(dialog->ShowAt(*target));
    // Hide answers false because the dialog is open again by the time it returns, even though the
    // first showing did close.
    EXPECT_FALSE(dialog->Hide());
    EXPECT_TRUE(reshown);
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(OpenOverlaysOf(*window), 1u);
    // The second "opening" comes after "closed None": the first showing has to be finished before
    // a handler may start the next.
    EXPECT_EQ(events.entries,
        (std::vector<std::string> { "opening", "opened", "closing None", "closed None", "opening", "opened" }));
}

// A window that goes away closes its overlays; the dialog finishes with
// None and is free to open elsewhere.
TEST_F(ContentDialogTest, ADestroyedWindowFinishesTheDialog)
{
    auto otherTarget = std::make_shared<Control>();
    std::shared_ptr<Window> other = MakeWindowWith(otherTarget);
    ASSERT_TRUE(dialog->ShowAt(*otherTarget));
    // Drops the test's reference to the window while the dialog is open; the target element itself
    // lives on.
    other.reset();
    EXPECT_FALSE(dialog->IsOpen());
    // There is no "closing" entry, since a window that is going away leaves nothing for a handler
    // to cancel.
    EXPECT_EQ(events.entries, (std::vector<std::string> { "opening", "opened", "closed None" }));
    EXPECT_TRUE(dialog->ShowAt(*target));
}

} // namespace
} // namespace Tovalin
