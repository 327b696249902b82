/*
 * Tests the combo box as a user and a program meet it: key and pointer input, the open state and
 * its popup, the selection box and placeholder, and the text of the editable form. Three kinds of
 * state run through these tests and must agree: IsDropDownOpen with the popup's own open flag, the
 * selected index with what the selection box shows, and the selected index with the typed text.
 * The tests therefore check both sides after each action. Table-driven tests reuse one combo box,
 * so each row first sets the state it starts from, and the order of those setters matters.
 */
#include "tovalin/library/items/ComboBox.h"

#include "tests/library/items/ComboBoxTestSupport.h"
#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ComboBoxFixture;
using Testing::ComboBoxText;

std::string TextOf(const ContentValue& value)
{
    // A value that holds no string gives a marker text instead of a null access, so a comparison
    // fails with something readable.
    const std::string* text = value.GetData().TryUnbox<std::string>();
    return text != nullptr ? *text : std::string("<none>");
}

// Properties

TEST(ComboBoxProperties, MaxDropDownHeightIsNeverNegative)
{
    struct Case {
        double set;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Negative values, minus infinity included, are raised to 0, while positive infinity stays and
    // means no limit. NaN is kept as it is and not turned into 0.
    const Case cases[] = { { -5, 0 }, { 0, 0 }, { 120, 120 }, { -infinity, 0 }, { infinity, infinity }, { nan, nan } };
    ComboBox comboBox;
    // Read before the loop changes it, so this is the default.
    EXPECT_EQ(comboBox.GetMaxDropDownHeight(), 504);
    for (const Case& row : cases) {
        comboBox.SetMaxDropDownHeight(row.set);
        const double height = comboBox.GetMaxDropDownHeight();
        // NaN never equals itself, so that row needs isnan; plain equality would fail even when
        // the value is right.
        EXPECT_TRUE(std::isnan(row.expected) ? std::isnan(height) : height == row.expected) << row.set << " gave " << height;
    }
}

TEST(ComboBoxProperties, ReportsItsFivePartsAfterTheItemsPresenter)
{
    ComboBox comboBox;
    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) {
        names.emplace_back(StringInterner::GetString(key.name));
        // None of the reported parts is required, those ahead of the final five included, so a
        // template may leave out any of them.
        EXPECT_FALSE(key.required) << names.back();
    };
    comboBox.VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    const std::vector<std::string> expected { "PART_Popup", "PART_SelectionBoxPresenter", "PART_PlaceholderTextBlock",
        "PART_EditableTextBox", "PART_Root" };
    ASSERT_GE(names.size(), expected.size());
    // Only the last five names are compared, which leaves room for others in front of them. The
    // order counts as well as the names.
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()), expected);
    // An empty visitor has nothing to call, and the error must reach the caller instead of the
    // names being skipped quietly.
    EXPECT_THROW(comboBox.VisitTemplatePartNames(TemplatePartVisitor()), std::bad_function_call);
    EXPECT_TRUE(comboBox.GetIsFocusable());
    // A combo box that has never been arranged has no width to pass on, and NaN says so; 0 would
    // look like a real width.
    EXPECT_TRUE(std::isnan(comboBox.GetDropDownContentWidth()));
}

class ComboBoxTest : public ComboBoxFixture {};

TEST_F(ComboBoxTest, DropDownContentWidthFollowsTheArrangedWidth)
{
    // 120 is the width of ComboBoxBounds, already in place from the layout in the fixture's
    // constructor.
    EXPECT_EQ(comboBox->GetDropDownContentWidth(), 120);
    // The widths go down, to zero and up again, so a width that could only grow, or that took 0
    // for "not set", would fail.
    for (const double width : { 80.0, 0.0, 150.0 }) {
        comboBox->Measure(Size { width, 24 });
        comboBox->Arrange(Rect { 100, 100, width, 24 });
        EXPECT_EQ(comboBox->GetDropDownContentWidth(), width);
    }
}

// Keys on the combo box itself. Modifiers are not looked at: Alt+Down is Down.

struct ComboBoxKeyCase {
    // items, selected and open describe the state before the key. The fields from handled onwards
    // describe what must hold after it.
    const char* name;
    int items;
    int selected;
    bool open;
    Key key;
    KeyModifiers modifiers;
    bool handled;
    bool openAfter;
    int selectedAfter;
};

TEST_F(ComboBoxTest, KeysOnTheComboBox)
{
    // The arrows have two meanings. Closed, they only open the list and keep the index: Up with
    // index 2 leaves 2. Open, they move it without wrapping: from -1, Down gives 0 and Up gives 2.
    // With no items to move to, Down goes unhandled. Home and End select whether the list is open
    // or not.
    const ComboBoxKeyCase cases[] = {
        { "Enter opens", 3, -1, false, Key::Enter, KeyModifier::None, true, true, -1 },
        { "Enter closes", 3, 1, true, Key::Enter, KeyModifier::None, true, false, 1 },
        { "Space opens", 3, -1, false, Key::Space, KeyModifier::None, true, true, -1 },
        { "F4 closes", 3, 1, true, Key::F4, KeyModifier::None, true, false, 1 },
        { "F4 opens without items", 0, -1, false, Key::F4, KeyModifier::None, true, true, -1 },
        { "Alt+Down opens", 3, 1, false, Key::Down, KeyModifier::Alt, true, true, 1 },
        { "Down opens without selecting", 3, -1, false, Key::Down, KeyModifier::None, true, true, -1 },
        { "Up opens without selecting", 3, 2, false, Key::Up, KeyModifier::None, true, true, 2 },
        { "Escape closed is left alone", 3, 1, false, Key::Escape, KeyModifier::None, false, false, 1 },
        { "Escape closes", 3, 1, true, Key::Escape, KeyModifier::None, true, false, 1 },
        { "Up from nothing selects the last", 3, -1, true, Key::Up, KeyModifier::None, true, true, 2 },
        { "Down from nothing selects the first", 3, -1, true, Key::Down, KeyModifier::None, true, true, 0 },
        { "Down moves on", 3, 0, true, Key::Down, KeyModifier::None, true, true, 1 },
        { "Up on the first stays", 3, 0, true, Key::Up, KeyModifier::None, true, true, 0 },
        { "Down on the last stays", 3, 2, true, Key::Down, KeyModifier::None, true, true, 2 },
        { "Down open without items", 0, -1, true, Key::Down, KeyModifier::None, false, true, -1 },
        { "Home selects the first", 3, 2, false, Key::Home, KeyModifier::None, true, false, 0 },
        { "End selects the last", 3, 0, true, Key::End, KeyModifier::None, true, true, 2 },
        { "Home without items", 0, -1, false, Key::Home, KeyModifier::None, false, false, -1 },
        { "End without items", 0, -1, false, Key::End, KeyModifier::None, false, false, -1 },
        { "Tab is not the combo box's", 3, 1, false, Key::Tab, KeyModifier::None, false, false, 1 },
    };
    for (const ComboBoxKeyCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The order matters: close first, replace the items, select, and open last. Selecting
        // needs the items in place, and opening last keeps the earlier steps from acting on an
        // open list.
        comboBox->SetIsDropDownOpen(false);
        comboBox->SetItems({});
        for (int index = 0; index < row.items; ++index)
            comboBox->AddItem(ComboBoxText("item " + std::to_string(index)));
        comboBox->SetSelectedIndex(row.selected);
        comboBox->SetIsDropDownOpen(row.open);
        ASSERT_EQ(DropDown()->GetIsOpen(), row.open);

        EXPECT_EQ(RaiseKey(row.key, row.modifiers), row.handled);

        EXPECT_EQ(comboBox->GetIsDropDownOpen(), row.openAfter);
        // The property and the popup are checked separately, because one could change without the
        // other.
        EXPECT_EQ(DropDown()->GetIsOpen(), row.openAfter);
        EXPECT_EQ(comboBox->GetSelectedIndex(), row.selectedAfter);
        EXPECT_EQ(comboBox->HasPseudoClass("dropdownopen"), row.openAfter);
    }
}

// Keys as the window delivers them to the focused combo box: the open list
// leaves the keyboard with the combo box, so the arrows move its selection
// rather than the focus.
TEST_F(ComboBoxTest, TheArrowsReachTheFocusedComboBoxThroughItsOpenList)
{
    AddTexts({ "apple", "banana", "cherry" });
    // The key is sent to the input root and not to an element, so it is the focus that decides
    // where it arrives.
    ASSERT_TRUE(Focus().Focus(comboBox.get(), NavigationMethod::Tab, KeyModifier::None));
    const auto press = [this](Key key) {
        KeyboardInputEvent input;
        input.key = key;
        // Straight to the input manager: the window shows its board without content of its own.
        window->GetPresentationServices()->GetDomain()->GetInputManager().ProcessKeyboardInput(
            VisualTree::GetHostInputRoot(comboBox->GetVisualRoot()), input);
    };
    // The first Down only opens the list; the selection is still -1, which is why the loop below
    // begins at 0.
    press(Key::Down);
    ASSERT_TRUE(DropDown()->GetIsOpen());
    Layout();
    // Four presses over three items: the fourth finds the last item selected and stays on 2. Focus
    // is checked after each press, since directional navigation could otherwise take it away.
    for (const int expected : { 0, 1, 2, 2 }) {
        press(Key::Down);
        EXPECT_EQ(comboBox->GetSelectedIndex(), expected);
        EXPECT_TRUE(DropDown()->GetIsOpen());
        EXPECT_EQ(Focus().GetFocusedElement(), comboBox.get());
    }
    press(Key::Up);
    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
    // Enter closes the list and keeps index 1. The moves had already selected it, so there is
    // nothing left to commit.
    press(Key::Enter);
    EXPECT_FALSE(DropDown()->GetIsOpen());
    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
    EXPECT_EQ(Focus().GetFocusedElement(), comboBox.get());
}

// Keys typed into the editable text box: Space, Home and End stay with the
// text box, Enter commits the text whether open or not.
TEST_F(ComboBoxTest, KeysInTheEditableTextBox)
{
    struct Case {
        const char* name;
        std::string text;
        int selected;
        bool open;
        Key key;
        // Empty where the key belongs to the text box. Whether the text box marks it handled is
        // then not checked, only that the combo box leaves its own state alone.
        std::optional<bool> handled;
        bool openAfter;
        int selectedAfter;
        std::string textAfter;
    };
    // Enter looks the text up among the items: "banana" gives index 1, and "kiwi" gives -1 with
    // the text kept. A move by arrow goes the other way and writes the item's text, so Down from
    // "apple" leaves "banana" in both places.
    const Case cases[] = {
        { "Enter commits a match while closed", "banana", -1, false, Key::Enter, true, false, 1, "banana" },
        { "Enter commits and closes", "cherry", -1, true, Key::Enter, true, false, 2, "cherry" },
        { "Enter without a match selects nothing", "kiwi", -1, true, Key::Enter, true, false, -1, "kiwi" },
        { "Escape closed is left alone", "apple", 0, false, Key::Escape, false, false, 0, "apple" },
        { "Escape closes", "apple", 0, true, Key::Escape, true, false, 0, "apple" },
        { "Down opens", "apple", 0, false, Key::Down, true, true, 0, "apple" },
        { "Down moves and writes the text", "apple", 0, true, Key::Down, true, true, 1, "banana" },
        { "Up from nothing selects the last", "", -1, true, Key::Up, true, true, 2, "cherry" },
        { "F4 toggles", "apple", 0, false, Key::F4, true, true, 0, "apple" },
        { "Space is the text box's", "apple", 0, false, Key::Space, std::nullopt, false, 0, "apple" },
        { "Home is the text box's", "cherry", 2, true, Key::Home, std::nullopt, true, 2, "cherry" },
        { "End is the text box's", "apple", 0, true, Key::End, std::nullopt, true, 0, "apple" },
    };
    AddTexts({ "apple", "banana", "cherry" });
    comboBox->SetIsEditable(true);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        comboBox->SetIsDropDownOpen(false);
        // Text first: selecting writes the item's text, and a text that
        // differs from the selected item's clears the selection.
        comboBox->SetText(row.text);
        comboBox->SetSelectedIndex(row.selected);
        comboBox->SetIsDropDownOpen(row.open);
        // Makes sure the setup has produced the starting index before the key is judged, since
        // text and selection influence each other.
        ASSERT_EQ(comboBox->GetSelectedIndex(), row.selected);

        // Raised on the text box and not on the combo box, so the combo box has to pick the key up
        // on its way through the tree.
        const bool handled = RaiseKey(row.key, KeyModifier::None, EditableTextBox().get());

        if (row.handled.has_value()) {
            EXPECT_EQ(handled, *row.handled);
        }
        EXPECT_EQ(comboBox->GetIsDropDownOpen(), row.openAfter);
        EXPECT_EQ(comboBox->GetSelectedIndex(), row.selectedAfter);
        EXPECT_EQ(comboBox->GetText(), row.textAfter);
        // The combo box's text and its text box must hold the same string after every key,
        // whichever side it came from.
        EXPECT_EQ(EditableTextBox()->Text(), row.textAfter);
    }
}

// Pointer

TEST_F(ComboBoxTest, APressFocusesAndOpensAndAPressOutsideLightDismisses)
{
    AddTexts({ "apple", "banana" });
    std::vector<std::string> events;
    Subscription opened = comboBox->SubscribeHandler(
        ComboBox::DropDownOpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) { events.push_back("opened"); });
    Subscription closed = comboBox->SubscribeHandler(
        ComboBox::DropDownClosedEvent(), [&](LogicalObject&, RoutedEventArgs&) { events.push_back("closed"); });

    PressAt(CentreOf(*comboBox));
    EXPECT_TRUE(comboBox->GetIsDropDownOpen());
    EXPECT_TRUE(DropDown()->GetIsOpen());
    EXPECT_EQ(DropDown()->GetRole(), PopupRole::DropDown);
    EXPECT_EQ(Focus().GetFocusedElement(), comboBox.get());
    EXPECT_TRUE(RootPart()->HasPseudoClass("dropdownopen"));
    // The press has already been released here, so "pressed" follows the open drop-down and not
    // the pointer button. It goes away with the close below.
    EXPECT_TRUE(RootPart()->HasPseudoClass("pressed"));
    // A current value: a binding on IsDropDownOpen stays in place.
    EXPECT_FALSE(comboBox->HasLocalValue(ComboBox::IsDropDownOpenProperty()));

    int closeRequests = 0;
    Subscription counting
        = DropDown()->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs&) { ++closeRequests; });
    // The second control lies outside both the combo box and the popup, so this press closes the
    // list by light dismiss.
    PressAt(CentreOf(*other));

    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    EXPECT_FALSE(DropDown()->GetIsOpen());
    // The popup asked its listeners once; the combo box did not close it again.
    EXPECT_EQ(closeRequests, 1);
    // One opened and one closed event for the whole sequence: the popup closing on its own must
    // still raise the combo box's event, and only once.
    EXPECT_EQ(events, (std::vector<std::string> { "opened", "closed" }));
    EXPECT_FALSE(RootPart()->HasPseudoClass("dropdownopen"));
    EXPECT_FALSE(RootPart()->HasPseudoClass("pressed"));
}

// The press that light-dismisses the open drop-down lands on the combo box
// itself: it must not open it again.
TEST_F(ComboBoxTest, APressOnTheOpenComboBoxClosesIt)
{
    AddTexts({ "apple" });
    PressAt(CentreOf(*comboBox));
    ASSERT_TRUE(DropDown()->GetIsOpen());
    // Two things happen in this one press: the popup is dismissed, and the combo box under the
    // pointer receives the press. Treating it as an ordinary press would close the list and open
    // it straight away.
    PressAt(CentreOf(*comboBox));
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    EXPECT_FALSE(DropDown()->GetIsOpen());
}

TEST_F(ComboBoxTest, PressesThatLeaveTheDropDownAlone)
{
    struct Case {
        const char* name;
        PointerButton button;
        bool enabled;
        bool editable;
        bool onTextBox;
        bool dismissedPopup;
        bool handled;
    };
    // Only the last row is handled. There the combo box takes the press, so that nothing else acts
    // on it, but still does not open. The other presses are left for someone else.
    const Case cases[] = {
        { "right button", PointerButton::Right, true, false, false, false, false },
        { "middle button", PointerButton::Middle, true, false, false, false, false },
        { "disabled", PointerButton::Left, false, false, false, false, false },
        { "on the editable text box", PointerButton::Left, true, true, true, false, false },
        { "the press that dismissed a popup", PointerButton::Left, true, false, false, true, true },
    };
    AddTexts({ "apple" });
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both states are set in every row, so the disabled row does not carry over into those
        // after it.
        comboBox->SetIsEnabled(row.enabled);
        comboBox->SetIsEditable(row.editable);
        LogicalObject& target = row.onTextBox ? static_cast<LogicalObject&>(*EditableTextBox()) : *comboBox;
        EXPECT_EQ(RaisePress(target, row.button, row.dismissedPopup), row.handled);
        EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    }
    // An editable combo box still opens from a press outside its text box.
    comboBox->SetIsEnabled(true);
    // The counterpart of the text box row: the combo box is still not editable after the last row,
    // and the plain left press it now gets is enough to open it.
    EXPECT_TRUE(RaisePress(*comboBox));
    EXPECT_TRUE(comboBox->GetIsDropDownOpen());
}

TEST_F(ComboBoxTest, ChoosingAnItemSelectsItAndClosesTheDropDown)
{
    AddTexts({ "apple", "banana", "cherry" });
    comboBox->OpenDropDown();
    // The list is laid out after opening because ContainerFromIndex gives nothing until the item
    // has a container.
    Layout();
    const std::shared_ptr<Control> banana = comboBox->ContainerFromIndex(1);
    ASSERT_NE(banana, nullptr);
    // The items are plain strings, so the combo box has to wrap each one in a ComboBoxItem of its
    // own.
    ASSERT_NE(dynamic_cast<ComboBoxItem*>(banana.get()), nullptr);

    // Without a theme the item has no content to give it height.
    banana->SetHeight(20);
    // The new height takes effect only with another layout. Until then the centre used for the
    // press would come from the old bounds.
    Layout();
    PressAt(CentreOf(*banana));

    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
    // The keyboard stays with the combo box, not with an item of a list now gone.
    EXPECT_EQ(Focus().GetFocusedElement(), comboBox.get());
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    EXPECT_FALSE(DropDown()->GetIsOpen());
    // The selection box must show the choice even though the container it was picked from belongs
    // to a closed list.
    EXPECT_EQ(TextOf(comboBox->GetSelectionBoxItem()), "banana");
}

// Drop-down

TEST_F(ComboBoxTest, DisablingClosesTheDropDown)
{
    comboBox->OpenDropDown();
    ASSERT_TRUE(DropDown()->GetIsOpen());
    // The board is disabled and not the combo box, so the state has to arrive through the parent
    // as well.
    board->SetIsEnabled(false);
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    EXPECT_FALSE(DropDown()->GetIsOpen());

    // Opening a disabled combo box keeps the value until it can show it.
    comboBox->OpenDropDown();
    // Only the popup is checked. The property may say open while the popup stays shut, which is
    // the one case here where the two are allowed to differ.
    EXPECT_FALSE(DropDown()->GetIsOpen());
}

// Handlers that turn the drop-down round from its own events: the popup
// ends up as IsDropDownOpen says, also when the popup closed on its own.
TEST_F(ComboBoxTest, HandlersThatTurnTheDropDownRound)
{
    // reopenFromClosed picks the event the handler listens to. lightDismiss matters only then, and
    // chooses between the popup closing itself and the combo box closing it.
    struct Case {
        const char* name;
        bool reopenFromClosed;
        bool lightDismiss;
        bool openAfter;
    };
    const Case cases[] = {
        { "Opened closes again", false, false, false },
        { "Closed reopens after light dismiss", true, true, true },
        { "Closed reopens after CloseDropDown", true, false, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The row before may have ended open. Closing here, before a handler is attached, keeps
        // this close out of the count.
        comboBox->CloseDropDown();
        int calls = 0;
        Subscription handler;
        if (row.reopenFromClosed) {
            comboBox->OpenDropDown();
            handler = comboBox->SubscribeHandler(ComboBox::DropDownClosedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
                // Only the first event is answered. Without the counter a handler could keep
                // reacting to the changes it causes, and the final check of calls would say
                // nothing.
                if (calls++ == 0)
                    comboBox->OpenDropDown();
            });
            if (row.lightDismiss)
                PressAt(CentreOf(*other));
            else
                comboBox->CloseDropDown();
        } else {
            handler = comboBox->SubscribeHandler(ComboBox::DropDownOpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
                // This runs while OpenDropDown is still at work. The nested close has to win, so
                // the outer call must not finish by leaving the popup open.
                if (calls++ == 0)
                    comboBox->CloseDropDown();
            });
            comboBox->OpenDropDown();
        }
        // Detached before the next row, whose opening CloseDropDown would otherwise run this
        // handler once more.
        handler.Reset();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(comboBox->GetIsDropDownOpen(), row.openAfter);
        // In the light dismiss row the popup is in the middle of its own close when the handler
        // reopens it, so the popup has to follow the property once that close is done.
        EXPECT_EQ(DropDown()->GetIsOpen(), row.openAfter);
    }
}

// A listener may refuse the close the combo box asks for.
TEST_F(ComboBoxTest, ARefusedCloseLeavesThePopupToCloseLater)
{
    comboBox->OpenDropDown();
    // Captured by reference, so the same listener can refuse the first close and let the second
    // one through.
    bool refuse = true;
    Subscription veto = DropDown()->SubscribeCloseRequested(
        [&](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = refuse; });
    comboBox->CloseDropDown();
    // The refusal holds back the popup only. The property keeps the value it was given, and the
    // two differ until the popup really closes.
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
    EXPECT_TRUE(DropDown()->GetIsOpen());

    refuse = false;
    // The later close comes from the popup itself. It must not turn the property round again,
    // which has been false since the first attempt.
    PressAt(CentreOf(*other));
    EXPECT_FALSE(DropDown()->GetIsOpen());
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
}

// A combo box that goes with its drop-down open, here with the template of
// the control it lives in, leaves no popup open, whatever the popup's
// listeners say.
TEST_F(ComboBoxTest, AComboBoxThatGoesLeavesNoOpenDropDownDespiteAVeto)
{
    auto host = std::make_shared<TemplatedControl>();
    // Held weakly, so the test does not keep the combo box alive. The calls below lock it only for
    // the length of a statement for the same reason.
    std::weak_ptr<ComboBox> inner;
    board->Place(host, Rect { 300, 100, 120, 24 });
    Testing::ApplyCodeTemplate(*host, [&inner](TemplatedControl&, TemplateBuildContext&) {
        auto made = std::make_shared<ComboBox>();
        made->SetTemplate(Testing::MakeComboBoxTemplate());
        inner = made;
        return std::static_pointer_cast<Visual>(made);
    });
    Layout();
    ASSERT_FALSE(inner.expired());
    inner.lock()->ApplyTemplate();
    inner.lock()->OpenDropDown();
    // The popup, by contrast, is held strongly, so it can still be examined after its combo box
    // has gone.
    const std::shared_ptr<Popup> popup = inner.lock()->GetPopupPart();
    ASSERT_TRUE(popup->GetIsOpen());
    int asked = 0;
    Subscription veto = popup->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs& args) {
        ++asked;
        args.Cancel = true;
    });

    // Detaching drops the host's hold on the inner combo box, which is destroyed in this call with
    // its popup still open.
    host->DetachTemplate();

    // Expiry also shows that the open popup, whose placement target is the combo box, does not
    // hold it alive.
    ASSERT_TRUE(inner.expired());
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetHost(), nullptr);
    // The listener was never asked, so a combo box that goes does not use the close that can be
    // refused. Asking would leave a popup open with no owner.
    EXPECT_EQ(asked, 0);
}

TEST_F(ComboBoxTest, ATemplateChangeClosesTheOldDropDownAndForgetsIt)
{
    comboBox->OpenDropDown();
    const std::shared_ptr<Popup> old = DropDown();
    // Refuses every close it is asked about, so the old popup closes below only if a template
    // change does not depend on its consent.
    Subscription veto = old->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = true; });

    comboBox->SetTemplate(Testing::MakeComboBoxTemplate());
    comboBox->ApplyTemplate();

    EXPECT_FALSE(old->GetIsOpen());
    // With both parents cleared the old popup has no way back to the combo box, although this test
    // still holds it.
    EXPECT_EQ(old->GetLogicalParent(), nullptr);
    EXPECT_EQ(old->GetTemplatedParent(), nullptr);
    ASSERT_NE(DropDown(), old);
    // The new drop-down opens at once: IsDropDownOpen was still set.
    EXPECT_TRUE(comboBox->GetIsDropDownOpen());
    EXPECT_TRUE(DropDown()->GetIsOpen());
    EXPECT_EQ(DropDown()->GetLogicalParent(), comboBox.get());
}

// Selection box and placeholder

TEST_F(ComboBoxTest, TheSelectionBoxShowsDataAndTheContentOfItemContainers)
{
    // Three kinds of item follow: plain data, a ready-made container, and an element that is not a
    // container. Each one reaches the selection box by a different rule.
    auto large = std::make_shared<ComboBoxItem>();
    large->SetContent(ComboBoxText("Large"));
    auto element = std::make_shared<Control>();
    comboBox->AddItem(ComboBoxText("Small"));
    comboBox->AddItem(ContentValue(std::static_pointer_cast<Visual>(large)));
    comboBox->AddItem(ContentValue(std::static_pointer_cast<Visual>(element)));
    comboBox->SetPlaceholderText("Pick a size");

    comboBox->SetSelectedIndex(0);
    EXPECT_EQ(TextOf(comboBox->GetSelectionBoxItem()), "Small");
    // Checked in the property and in the template part, since the presenter receives its content
    // separately from the property.
    EXPECT_EQ(TextOf(SelectionBox()->GetContent()), "Small");
    EXPECT_TRUE(SelectionBox()->GetIsVisible());
    EXPECT_FALSE(Placeholder()->GetIsVisible());

    // A container given as an item is its own container and shows its
    // content, following later changes of it.
    comboBox->SetSelectedIndex(1);
    // The box shows the container's content and not the container itself, which already has its
    // place in the list.
    EXPECT_EQ(TextOf(comboBox->GetSelectionBoxItem()), "Large");
    large->SetContent(ComboBoxText("Larger"));
    EXPECT_EQ(TextOf(comboBox->GetSelectionBoxItem()), "Larger");
    EXPECT_EQ(TextOf(SelectionBox()->GetContent()), "Larger");

    // An element is shown where it is, never twice.
    comboBox->SetSelectedIndex(2);
    EXPECT_TRUE(comboBox->GetSelectionBoxItem().IsEmpty());
    // Something is selected here, but there is nothing to show for it. The box hides, and the
    // placeholder appears as if the selection were empty.
    EXPECT_TRUE(SelectionBox()->GetContent().IsEmpty());
    EXPECT_FALSE(SelectionBox()->GetIsVisible());
    EXPECT_TRUE(Placeholder()->GetIsVisible());
    EXPECT_EQ(Placeholder()->GetText(), "Pick a size");

    // The old container's content no longer reaches the selection box.
    large->SetContent(ComboBoxText("Largest"));
    // If the combo box went on listening to the container it had left, "Largest" would turn up for
    // an item that is no longer selected.
    EXPECT_TRUE(comboBox->GetSelectionBoxItem().IsEmpty());
}

TEST_F(ComboBoxTest, ThePlaceholderShowsOnlyForNothingUsableWhenNotEditable)
{
    struct Case {
        std::string placeholder;
        int selected;
        bool editable;
        bool visible;
    };
    // The first row is the one that shows the placeholder. Each row after it changes a single
    // condition, a selection, the editable form or an empty text, and each of those is enough to
    // hide it.
    const Case cases[] = {
        { "Pick one", -1, false, true },
        { "Pick one", 0, false, false },
        { "Pick one", -1, true, false },
        { "", -1, false, false },
    };
    AddTexts({ "apple" });
    for (const Case& row : cases) {
        comboBox->SetIsEditable(row.editable);
        comboBox->SetSelectedIndex(row.selected);
        comboBox->SetPlaceholderText(row.placeholder);
        EXPECT_EQ(Placeholder()->GetIsVisible(), row.visible) << row.placeholder << " " << row.selected << " " << row.editable;
        EXPECT_EQ(EditableTextBox()->GetIsVisible(), row.editable);
        EXPECT_EQ(comboBox->HasPseudoClass("editable"), row.editable);
        // The selection box and the text box never show together: the editable form hides the box,
        // and so does an index of -1.
        EXPECT_EQ(SelectionBox()->GetIsVisible(), !row.editable && row.selected >= 0);
        // The text box gets the placeholder in every row, also while it is hidden, so it is ready
        // when the combo box becomes editable.
        EXPECT_EQ(EditableTextBox()->PlaceholderText(), row.placeholder);
    }
}

// Editable text and selection

TEST_F(ComboBoxTest, SelectingWritesTheItemTextIntoTextAndTheTextBox)
{
    // Has both a header and a content, so the row for index 1 shows which of the two provides the
    // text.
    auto headered = std::make_shared<HeaderedContentControl>();
    headered->SetHeader(ComboBoxText("Header"));
    headered->SetContent(ComboBoxText("Content"));
    auto content = std::make_shared<ComboBoxItem>();
    content->SetContent(ComboBoxText("Content only"));
    comboBox->AddItem(ComboBoxText("apple"));
    comboBox->AddItem(ContentValue(std::static_pointer_cast<Visual>(headered)));
    comboBox->AddItem(ContentValue(std::static_pointer_cast<Visual>(content)));
    comboBox->AddItem(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Control>())));
    comboBox->SetIsEditable(true);

    struct Case {
        int selected;
        std::string text;
    };
    // An item without text leaves the text as it was.
    const Case cases[] = { { 0, "apple" }, { 1, "Header" }, { 2, "Content only" }, { 3, "Content only" } };
    for (const Case& row : cases) {
        comboBox->SetSelectedIndex(row.selected);
        EXPECT_EQ(comboBox->GetText(), row.text) << row.selected;
        EXPECT_EQ(EditableTextBox()->Text(), row.text) << row.selected;
        EXPECT_EQ(comboBox->GetSelectedIndex(), row.selected);
    }
}

TEST_F(ComboBoxTest, TypedTextKeepsOnlyAMatchingSelectionAndLeavingCommitsIt)
{
    AddTexts({ "apple", "banana", "cherry" });
    comboBox->SetIsEditable(true);
    comboBox->SetSelectedIndex(0);
    ASSERT_EQ(comboBox->GetText(), "apple");

    // Typing something that matches no item clears the selection, keeps the text.
    EditableTextBox()->SetText("ban");
    // The typed text travels from the text box to the combo box. It no longer equals "apple", so
    // index 0 is given up, and "ban" being the start of "banana" does not count as a match.
    EXPECT_EQ(comboBox->GetText(), "ban");
    EXPECT_EQ(comboBox->GetSelectedIndex(), -1);

    // Typing an item's text does not select it yet...
    EditableTextBox()->SetText("banana");
    EXPECT_EQ(comboBox->GetSelectedIndex(), -1);

    // ...focus moving inside the combo box commits nothing...
    ASSERT_TRUE(Focus().Focus(EditableTextBox().get(), NavigationMethod::Programmatic, KeyModifier::None));
    // Neither typing nor moving the focus to the text box selects anything. Selecting on every
    // keystroke would interfere with text that is still being typed.
    EXPECT_EQ(comboBox->GetSelectedIndex(), -1);

    // ...leaving it selects the item whose text equals the text exactly.
    ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
    EXPECT_EQ(comboBox->GetText(), "banana");

    // Differs from the item only in its first letter. The comparison respects case, so index 1 is
    // cleared and is not found again when the text is committed.
    EditableTextBox()->SetText("Banana");
    // The focus was left on the other control, so it has to enter the combo box again before the
    // next line can make it leave.
    ASSERT_TRUE(Focus().Focus(EditableTextBox().get(), NavigationMethod::Programmatic, KeyModifier::None));
    ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_EQ(comboBox->GetSelectedIndex(), -1);
    EXPECT_EQ(comboBox->GetText(), "Banana");
}

TEST_F(ComboBoxTest, FocusOnAnEditableComboBoxGoesToItsTextBox)
{
    comboBox->SetIsEditable(true);
    ASSERT_TRUE(Focus().Focus(comboBox.get(), NavigationMethod::Programmatic, KeyModifier::None));
    // The combo box accepts the request but passes the focus on, so the focused element is the
    // text box and not the control that was asked for.
    EXPECT_EQ(Focus().GetFocusedElement(), EditableTextBox().get());
    // The root part still shows the focus look, because for styling the text box counts as part of
    // the combo box.
    EXPECT_TRUE(RootPart()->HasPseudoClass("focus"));
}

TEST_F(ComboBoxTest, SwitchingEditableCarriesTextAndSelectionAcross)
{
    AddTexts({ "apple", "banana", "cherry" });
    comboBox->SetSelectedIndex(2);
    comboBox->SetIsEditable(true);
    // Selecting while not editable had left the text alone, so the switch itself has to write
    // "cherry".
    EXPECT_EQ(comboBox->GetText(), "cherry");
    EXPECT_EQ(EditableTextBox()->Text(), "cherry");

    // The selection is still index 2 when this is typed, and "apple" does not match it, so the
    // selection is dropped until the text is committed.
    EditableTextBox()->SetText("apple");
    // Leaving the editable form commits the text as losing the focus does: "apple" is found at
    // index 0 and becomes the selection that the box shows.
    comboBox->SetIsEditable(false);
    EXPECT_EQ(comboBox->GetSelectedIndex(), 0);
    EXPECT_EQ(TextOf(comboBox->GetSelectionBoxItem()), "apple");
    EXPECT_TRUE(SelectionBox()->GetIsVisible());
}

// New items keep the typed text; the selection follows it.
TEST_F(ComboBoxTest, NewItemsKeepTheTextAndSelectTheMatch)
{
    AddTexts({ "apple", "banana" });
    comboBox->SetIsEditable(true);
    // Neither of the first two items is "cherry", so nothing is selected until the items change.
    comboBox->SetText("cherry");
    // Replacing the items could have cleared the text along with the old list. Instead the text is
    // looked up again, and "cherry" is found at index 1 of the new items.
    comboBox->SetItems({ ComboBoxText("banana"), ComboBoxText("cherry") });
    EXPECT_EQ(comboBox->GetText(), "cherry");
    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
}

} // namespace
} // namespace Tovalin
