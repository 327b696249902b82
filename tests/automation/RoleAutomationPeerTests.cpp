/*
 * Checks what the peers of the library's controls report to automation clients: role, class name,
 * patterns, name and shortcut keys. A table drives the broad check, making one fresh control per
 * row and comparing its peer with the row. The later tests change a control after its peer exists
 * and read the same peer again, so they also show that answers follow the control's present state.
 * Peers do not keep their controls alive, which is why the tests hold the control for as long as
 * they expect an answer.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/Expander.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/Image.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/SelectorItem.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/controls/HotKeyManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Pattern = AutomationPattern;

// A range control of no kind of its own takes the range base's row.
class PlainRange final : public RangeBase {};

// One row of the role table. The pattern set must be complete, because the test also fails for a
// pattern that is offered but not listed.
struct RoleCase {
    const char* className;
    std::function<std::shared_ptr<Control>()> make;
    AutomationControlType type;
    std::set<Pattern> patterns;
    // Stands for both the control view and the content view, so a row cannot describe a control
    // that is in one and not in the other.
    bool inViews = true;
};

// Returns a factory instead of a control, so that nothing is constructed until the loop reaches
// the row and its trace is active. T needs a default constructor.
template <class T>
std::function<std::shared_ptr<Control>()> Make()
{
    return [] { return std::make_shared<T>(); };
}

TEST(RoleAutomationPeer, EachControlReportsItsRoleClassAndPatterns)
{
    using Type = AutomationControlType;
    // The class name is what the peer reports, not always the C++ type that is built: PlainRange
    // has no name of its own and reports "RangeBase". Rows describe controls in their default
    // state, which matters for MenuItem, whose patterns depend on its children and toggle type.
    const RoleCase cases[] = {
        { "TextBlock", Make<TextBlock>(), Type::Text, {} },
        { "ToolTip", Make<ToolTip>(), Type::Text, {} },
        { "PathIcon", Make<PathIcon>(), Type::Image, {} },
        { "Image", Make<Image>(), Type::Image, {} },
        { "TitleBar", Make<TitleBar>(), Type::Custom, {} },
        { "ContentPresenter", Make<ContentPresenter>(), Type::None, {}, false },
        { "MenuSeparator", Make<MenuSeparator>(), Type::Separator, {} },
        { "ButtonBase", Make<ButtonBase>(), Type::Button, { Pattern::Invoke } },
        { "Button", Make<Button>(), Type::Button, { Pattern::Invoke } },
        { "HyperlinkButton", Make<HyperlinkButton>(), Type::Button, { Pattern::Invoke } },
        { "DropDownButton", Make<DropDownButton>(), Type::Button, { Pattern::Invoke } },
        { "RepeatButton", Make<RepeatButton>(), Type::Button, { Pattern::Invoke } },
        { "CommandBarButton", Make<CommandBarButton>(), Type::Button, { Pattern::Invoke } },
        { "ToggleButton", Make<ToggleButton>(), Type::Button, { Pattern::Toggle } },
        { "ToggleSwitch", Make<ToggleSwitch>(), Type::ToggleSwitch, { Pattern::Toggle } },
        { "CommandBarToggleButton", Make<CommandBarToggleButton>(), Type::Button, { Pattern::Toggle } },
        { "RadioButton", Make<RadioButton>(), Type::RadioButton, { Pattern::Toggle, Pattern::SelectionItem } },
        { "Expander", Make<Expander>(), Type::Expander, { Pattern::ExpandCollapse } },
        { "SelectingItemsControl", Make<SelectingItemsControl>(), Type::List, { Pattern::Selection } },
        { "ListBox", Make<ListBox>(), Type::List, { Pattern::Selection } },
        { "TabControl", Make<TabControl>(), Type::Tab, { Pattern::Selection } },
        { "TabStrip", Make<TabStrip>(), Type::Tab, { Pattern::Selection } },
        { "ComboBox", Make<ComboBox>(), Type::ComboBox, { Pattern::Selection, Pattern::ExpandCollapse, Pattern::Value } },
        { "SelectorItem", Make<SelectorItem>(), Type::ListItem, { Pattern::SelectionItem } },
        { "ListBoxItem", Make<ListBoxItem>(), Type::ListItem, { Pattern::SelectionItem } },
        { "ComboBoxItem", Make<ComboBoxItem>(), Type::ComboBoxItem, { Pattern::SelectionItem } },
        { "TabItem", Make<TabItem>(), Type::TabItem, { Pattern::SelectionItem } },
        { "TabStripItem", Make<TabStripItem>(), Type::TabItem, { Pattern::SelectionItem } },
        { "MenuItem", Make<MenuItem>(), Type::MenuItem, { Pattern::Invoke, Pattern::SelectionItem } },
        { "RangeBase", Make<PlainRange>(), Type::Custom, { Pattern::RangeValue } },
        { "ScrollBar", Make<ScrollBar>(), Type::ScrollBar, { Pattern::RangeValue } },
        { "Slider", Make<Slider>(), Type::Slider, { Pattern::RangeValue } },
        { "NumericUpDown", Make<NumericUpDown>(), Type::Custom, { Pattern::RangeValue } },
        { "ScrollViewer", Make<ScrollViewer>(), Type::Pane, { Pattern::Scroll } },
        { "TextBox", Make<TextBox>(), Type::Edit, { Pattern::Value, Pattern::Text } },
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.className);
        // The control is held in a local for the whole iteration, since its peer throws once the
        // owner is gone.
        const std::shared_ptr<Control> control = c.make();
        const std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
        EXPECT_EQ(peer->GetAutomationControlType(), c.type);
        EXPECT_EQ(peer->GetClassName(), c.className);
        EXPECT_EQ(peer->IsControlElement(), c.inViews);
        EXPECT_EQ(peer->IsContentElement(), c.inViews);
        for (std::int32_t id = 0; id <= 13; ++id) {
            SCOPED_TRACE(id);
            // Compares presence with membership, so both directions are tested. For Button, the
            // Invoke id must give a provider and each other id in the range must give null.
            EXPECT_EQ(peer->GetPattern(id) != nullptr, c.patterns.contains(static_cast<Pattern>(id)));
        }
    }
}

// An underscore before a letter marks the access key and is dropped from the name, so "_Save"
// gives "Save" and "S". A doubled underscore stands for one literal underscore and marks nothing,
// so "Save __as" gives "Save _as" and an empty key.
TEST(RoleAutomationPeer, NamesAndAccessKeysComeFromTheContent)
{
    const struct {
        const char* content;
        const char* name;
        const char* accessKey;
    } cases[] = {
        { "_Save", "Save", "S" },
        { "Save __as", "Save _as", "" },
        { "Plain", "Plain", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto button = std::make_shared<Button>();
        button->SetContent(ContentValue::FromData(std::string(c.content)));
        const std::shared_ptr<AutomationPeer> peer = button->GetAutomationPeer();
        EXPECT_EQ(peer->GetName(), c.name);
        EXPECT_EQ(peer->GetAccessKey(), c.accessKey);
        // Whitespace alone counts as unset, so the name must still come from the content. The peer
        // was fetched before this change and has to notice it without being asked for again.
        AutomationProperties::SetName(*button, " \t ");
        EXPECT_EQ(peer->GetName(), c.name) << "a blank name is no name";
    }

    auto button = std::make_shared<Button>();
    auto text = std::make_shared<TextBlock>();
    text->SetText("Open");
    // Here the content is an element and not a string, so the button has no text of its own and
    // must take the name from its content.
    button->SetContent(ContentValue(text));
    EXPECT_EQ(button->GetAutomationPeer()->GetName(), "Open") << "through the text block's peer";
}

// An accelerator comes from the item's input gesture or the button's hot key, and an explicitly
// set property overrides the gesture. With none of these the answer is an empty string.
TEST(RoleAutomationPeer, AcceleratorKeysFromGesturesAndHotKeys)
{
    auto item = std::make_shared<MenuItem>();
    item->SetInputGesture(KeyGesture::Parse("Ctrl+S"));
    // Comparing with the parsed gesture's own ToString keeps the test independent of how a gesture
    // is spelled out.
    EXPECT_EQ(item->GetAutomationPeer()->GetAcceleratorKey(), KeyGesture::Parse("Ctrl+S").ToString());
    // The gesture is still set at this point, so "F12" can only be returned if the explicit
    // property is looked at first.
    item->SetValue<std::string>(AutomationProperties::AcceleratorKeyProperty(), "F12");
    EXPECT_EQ(item->GetAutomationPeer()->GetAcceleratorKey(), "F12");

    auto button = std::make_shared<Button>();
    EXPECT_EQ(button->GetAutomationPeer()->GetAcceleratorKey(), "");
    HotKeyManager::SetHotKey(*button, KeyGesture::Parse("Alt+F4"));
    EXPECT_EQ(button->GetAutomationPeer()->GetAcceleratorKey(), KeyGesture::Parse("Alt+F4").ToString());
}

// A presenter is left out of both views by default, as its row in the role table says. Setting the
// accessibility view to Content puts it into the content view and, with that, into the control
// view too.
TEST(RoleAutomationPeer, ContentPresenterJoinsTheViewsOnlyWhenAsked)
{
    auto presenter = std::make_shared<ContentPresenter>();
    const std::shared_ptr<AutomationPeer> peer = presenter->GetAutomationPeer();
    EXPECT_FALSE(peer->IsControlElement());
    AutomationProperties::SetAccessibilityView(*presenter, AccessibilityView::Content);
    EXPECT_TRUE(peer->IsControlElement());
    EXPECT_TRUE(peer->IsContentElement());
}

// Two separate matters share this test: toggling out of the third state with the event it raises,
// and the behaviour of a peer whose control has been destroyed.
TEST(RoleAutomationPeer, TogglesFromIndeterminateAndRefusesAGoneOwner)
{
    auto toggle = std::make_shared<ToggleButton>();
    toggle->SetIsThreeState(true);
    // An empty optional is the indeterminate state. It is set before the subscription below, so
    // the recorded events hold just the change made by Toggle.
    toggle->SetIsChecked(std::nullopt);
    auto* toggleProvider = dynamic_cast<IToggleProvider*>(toggle->GetAutomationPeer()->GetPattern(Pattern::Toggle));
    ASSERT_NE(toggleProvider, nullptr);
    std::vector<AutomationPropertyChangedEventArgs> raised;
    Subscription listening = toggle->GetAutomationPeer()->SubscribePropertyChanged(
        [&](const AutomationPropertyChangedEventArgs& args) {
            // The filter keeps other property changes out of the count, so the size check below
            // speaks of toggle states alone.
            if (args.property == AutomationPropertyId::ToggleState)
                raised.push_back(args);
        });
    EXPECT_EQ(toggleProvider->GetToggleState(), ToggleState::Indeterminate);
    toggleProvider->Toggle();
    // Only leaving the indeterminate state is required; whether the button ends up on or off is
    // left open.
    EXPECT_NE(toggleProvider->GetToggleState(), ToggleState::Indeterminate);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(*raised[0].oldValue.TryUnbox<ToggleState>(), ToggleState::Indeterminate);

    auto button = std::make_shared<Button>();
    const std::shared_ptr<AutomationPeer> peer = button->GetAutomationPeer();
    auto* invoke = dynamic_cast<IInvokeProvider*>(peer->GetPattern(Pattern::Invoke));
    ASSERT_NE(invoke, nullptr);
    // This drops the last owner of the button while the test still holds the peer. The provider
    // pointer belongs to that peer and so remains valid to call, but each request must now throw
    // instead of touching the destroyed control.
    button.reset();
    EXPECT_THROW(invoke->Invoke(), AutomationElementNotAvailableException);
    EXPECT_THROW(peer->GetName(), AutomationElementNotAvailableException);
}

// A radio button offers SelectionItem without any container behind it, so its selection is simply
// its checked state. The test walks through the provider calls twice, before and after selecting,
// because the same call is refused in one state and harmless in the other.
TEST(RadioButtonAutomationPeer, SelectsOnlyByCheckingItself)
{
    auto radio = std::make_shared<RadioButton>();
    const std::shared_ptr<AutomationPeer> peer = radio->GetAutomationPeer();
    auto* item = dynamic_cast<ISelectionItemProvider*>(peer->GetPattern(Pattern::SelectionItem));
    ASSERT_NE(item, nullptr);
    std::vector<AutomationPropertyId> raised;
    Subscription listening
        = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args.property); });

    EXPECT_FALSE(item->IsSelected());
    // Adding while unchecked would mean selecting next to a peer, which a group with a single
    // choice cannot allow, so it throws.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { item->AddToSelection(); }),
        "A radio button cannot be added independently to its selection group.");
    // Removing something that is not selected is already satisfied, so it does nothing and must
    // not throw.
    EXPECT_NO_THROW(item->RemoveFromSelection());
    EXPECT_EQ(item->GetSelectionContainer(), nullptr);

    item->Select();
    EXPECT_TRUE(item->IsSelected());
    // One Select call raises two changes, and the toggle state comes first. The exact vector also
    // proves that the refused and empty calls above raised nothing.
    EXPECT_EQ(raised, (std::vector<AutomationPropertyId> { AutomationPropertyId::ToggleState,
                          AutomationPropertyId::SelectionItemIsSelected }));
    // Once checked, the request is already fulfilled, so the call that threw above now passes
    // quietly.
    EXPECT_NO_THROW(item->AddToSelection());
    // Removal now would leave the group without a choice, so it is refused, and the check below
    // confirms that the refusal left the state untouched.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { item->RemoveFromSelection(); }),
        "A selected radio button cannot be removed without selecting a peer.");
    EXPECT_TRUE(item->IsSelected());
}

} // namespace
} // namespace Tovalin
