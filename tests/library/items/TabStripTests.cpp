/*
 * Checks how a tab strip and a tab view answer the keyboard, close requests, removals, overflow
 * and automation clients. Most tests build a TabScene, add tabs or items, act on the strip through
 * a key, a navigation request or a raised event, and compare the selection, the focus or the
 * handled flag with the expected values. Larger tests run a table of cases and build a new scene
 * for each, so selection and focus do not carry over. Containers are looked up by index after a
 * layout pass, because an index names a position and not a particular tab.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/library/items/TabTestSupport.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/library/items/TabViewItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr KeyModifiers TabCtrl = KeyModifier::Control;
constexpr KeyModifiers TabCtrlShift = KeyModifier::Control | KeyModifier::Shift;

// An unhandled key must leave the selection alone and stay available to others, so both the
// selection and the handled flag are compared in each case.
TEST(TabStrip, CtrlTabMovesTheSelectionRoundTheUsableTabs)
{
    struct Case {
        const char* name;
        int count;
        int selected;
        std::set<int> disabled;
        std::set<int> hidden;
        KeyModifiers modifiers;
        int expected;
        bool handled;
    };
    // In the skipping case the step from 0 passes over 1 (disabled) and 2 (hidden) and lands on 3;
    // backwards from 0 it wraps to 3, finds it disabled and goes on to 2. An index of -1 acts as
    // if the first tab were selected: forward gives 1, backward wraps to 2 of three tabs. When the
    // search finds no other usable tab, the key is not handled.
    const Case cases[] = {
        { "forward", 4, 1, {}, {}, TabCtrl, 2, true },
        { "forward wraps to the first", 4, 3, {}, {}, TabCtrl, 0, true },
        { "backward wraps to the last", 4, 0, {}, {}, TabCtrlShift, 3, true },
        { "disabled and hidden tabs are skipped", 4, 0, { 1 }, { 2 }, TabCtrl, 3, true },
        { "backward skips too", 4, 0, { 3 }, {}, TabCtrlShift, 2, true },
        { "without a request the first is selected: forward", 3, -1, {}, {}, TabCtrl, 1, true },
        { "without a request the first is selected: backward", 3, -1, {}, {}, TabCtrlShift, 2, true },
        { "a single tab stays", 1, 0, {}, {}, TabCtrl, 0, false },
        { "no other usable tab", 3, 0, { 1, 2 }, {}, TabCtrl, 0, false },
        { "Alt as well is no command", 4, 1, {}, {}, TabCtrl | KeyModifier::Alt, 1, false },
        { "Tab alone is ordinary navigation", 4, 1, {}, {}, KeyModifier::None, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabScene<TabStrip> scene;
        scene.AddTabs(c.count);
        for (int index : c.disabled)
            scene.Tab(index)->SetIsEnabled(false);
        for (int index : c.hidden)
            scene.Tab(index)->SetIsVisible(false);
        scene.strip->SetSelectedIndex(c.selected);
        EXPECT_EQ(scene.Key(Key::Tab, c.modifiers), c.handled);
        EXPECT_EQ(scene.strip->GetSelectedIndex(), c.expected);
    }
}

// The current tab is passed in the request while the strip's selection is still 0, so an expected
// 1 for "left" from tab 2 shows that the step counts from the current tab and not from the
// selection.
TEST(TabStrip, ArrowsHomeAndEndSelectAndFocusWithoutWrapping)
{
    struct Case {
        const char* name;
        NavigationDirection direction;
        bool rightToLeft;
        int current;
        int expected;
        bool handled;
    };
    // Right-to-left swaps the meaning of Left and Right. At either end the request is still
    // handled and its target is the same tab, so the arrow does not carry the focus out of the
    // strip. Next and Previous are not handled; the selection then keeps its initial 0, not the
    // current index 2.
    const Case cases[] = {
        { "left", NavigationDirection::Left, false, 2, 1, true },
        { "right", NavigationDirection::Right, false, 2, 3, true },
        { "left in right-to-left", NavigationDirection::Left, true, 2, 3, true },
        { "right in right-to-left", NavigationDirection::Right, true, 2, 1, true },
        { "up", NavigationDirection::Up, false, 2, 1, true },
        { "down", NavigationDirection::Down, false, 2, 3, true },
        { "home", NavigationDirection::First, false, 2, 0, true },
        { "end", NavigationDirection::Last, false, 1, 3, true },
        { "left stops at the first", NavigationDirection::Left, false, 0, 0, true },
        { "right stops at the last", NavigationDirection::Right, false, 3, 3, true },
        { "tab is ordinary navigation", NavigationDirection::Next, false, 2, 0, false },
        { "shift+tab is ordinary navigation", NavigationDirection::Previous, false, 2, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabScene<TabStrip> scene;
        scene.AddTabs(4);
        if (c.rightToLeft)
            scene.strip->SetFlowDirection(FlowDirection::RightToLeft);
        NavigationRequest request;
        request.direction = c.direction;
        request.current = scene.Tab(c.current).get();
        const NavigationOverrideResult result = scene.strip->Navigate(request);
        EXPECT_EQ(result.handled, c.handled);
        EXPECT_EQ(scene.strip->GetSelectedIndex(), c.expected) << "the first tab is selected from the start";
        // A handled request must name the selected tab as the target; an unhandled one must name
        // none, which leaves the choice to ordinary navigation.
        EXPECT_EQ(result.target, c.handled ? scene.Tab(c.expected).get() : nullptr);
    }
}

TEST(TabStrip, NavigationStartsFromTheTabHoldingTheFocusedElementOrTheSelection)
{
    TabScene<TabStrip> scene;
    scene.AddTabs(4);
    scene.strip->SetSelectedIndex(2);
    NavigationRequest request;
    request.direction = NavigationDirection::Right;
    // No focused element: the selection is the current index.
    EXPECT_EQ(scene.strip->Navigate(request).target, scene.Tab(3).get());

    // An element inside a tab counts as that tab.
    auto inner = std::make_shared<Control>();
    scene.Tab(0)->AddVisualChild(inner);
    // The previous request has moved the selection to tab 3, so reaching tab 1 now proves that the
    // step starts from tab 0, which holds the inner element, and not from the selection.
    request.current = inner.get();
    EXPECT_EQ(scene.strip->Navigate(request).target, scene.Tab(1).get());

    TabScene<TabStrip> empty;
    // The inner element belongs to the other scene, so it is cleared before the request is used on
    // the empty strip.
    request.current = nullptr;
    EXPECT_FALSE(empty.strip->Navigate(request).handled) << "nothing to select in an empty strip";
}

// Ctrl+F4 closes the selected tab of a tab view when it may close; the owner removes it.
TEST(TabStrip, CtrlF4AsksTheSelectedClosableTabToClose)
{
    struct Case {
        const char* name;
        int selected;
        std::function<void(TabViewItem&)> prepare;
        KeyModifiers modifiers;
        bool requested;
    };
    // The preparation is applied to tab 1, whatever is selected. In the -1 case the first tab is
    // the selected one and receives the request. Shift together with Control is a different
    // command and must be left unhandled.
    const Case cases[] = {
        { "closable", 1, {}, TabCtrl, true },
        { "not closable", 1, [](TabViewItem& tab) { tab.SetIsClosable(false); }, TabCtrl, false },
        { "disabled", 1, [](TabViewItem& tab) { tab.SetIsEnabled(false); }, TabCtrl, false },
        { "no request: the first tab is selected", -1, {}, TabCtrl, true },
        { "with shift", 1, {}, TabCtrlShift, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabScene<TabView> scene;
        // The items are plain strings and not tabs, so the view has to generate the containers
        // itself; the layout pass comes first so that Tab(1) has one to return.
        scene.strip->SetItems({ ContentValue::FromData(std::string("a")), ContentValue::FromData(std::string("b")) });
        scene.Layout();
        auto tab = std::dynamic_pointer_cast<TabViewItem>(scene.Tab(1));
        ASSERT_NE(tab, nullptr) << "a tab view generates closable tabs";
        // An empty std::function throws when called, and the cases without a preparation leave it
        // empty.
        if (c.prepare)
            c.prepare(*tab);
        scene.strip->SetSelectedIndex(c.selected);
        int requests = 0;
        // Subscribed on the strip although the request concerns a tab: the event has to travel up
        // from the tab for the count to rise.
        Subscription closing = scene.strip->SubscribeHandler(TabViewItem::CloseRequestedEvent(),
            [&](LogicalObject&, RoutedEventArgs&) { ++requests; });
        EXPECT_EQ(scene.Key(Key::F4, c.modifiers), c.requested);
        EXPECT_EQ(requests, c.requested ? 1 : 0);
        EXPECT_EQ(scene.strip->GetItemCount(), 2u) << "the strip removes nothing itself";
    }

    // A plain strip's tabs are not closable.
    TabScene<TabStrip> plain;
    plain.AddTabs(2);
    plain.strip->SetSelectedIndex(0);
    EXPECT_FALSE(plain.Key(Key::F4, TabCtrl));
}

// Two ways to silence the keys are tried in turn on the same scene: a disabled strip, then a
// handler that takes the key before the strip sees it.
TEST(TabStrip, KeysDoNothingWhenHandledOrDisabled)
{
    TabScene<TabStrip> scene;
    scene.AddTabs(3);
    scene.strip->SetSelectedIndex(0);
    scene.strip->SetIsEnabled(false);
    EXPECT_FALSE(scene.Key(Key::Tab, TabCtrl));
    EXPECT_EQ(scene.strip->GetSelectedIndex(), 0);

    scene.strip->SetIsEnabled(true);
    // A tunnelling handler on the root runs before the event reaches the strip, so the key arrives
    // there already handled.
    Subscription preview = scene.root->SubscribeHandler(Control::KeyDownEvent(),
        [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); }, nullptr, RoutingStrategies::Tunnel);
    // The result is not compared, because the handler above marks the key handled itself; only the
    // unchanged selection tells whether the strip stayed out of it.
    scene.Key(Key::Tab, TabCtrl);
    EXPECT_EQ(scene.strip->GetSelectedIndex(), 0);
}

// Closing the focused, selected tab brings the focus to the tab
// selected afterwards, unless something else took it meanwhile.
TEST(TabStrip, FocusReturnsToTheNewlySelectedTabAfterTheFocusedOneGoes)
{
    struct Case {
        const char* name;
        bool closeRequest;
        bool focusInside;
        bool focusElsewhereFirst;
        bool restored;
    };
    // The focus is restored only where it was lost with the tab. If it was never in the strip, or
    // moved elsewhere before the removal, the strip must not pull it back. The plain removal calls
    // the same steps without any close request, so restoring cannot depend on the event.
    const Case cases[] = {
        { "close request", true, true, false, true },
        { "plain removal", false, true, false, true },
        { "focus was not in the strip", true, false, false, false },
        { "something else took the focus", true, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabScene<TabView> scene;
        auto source = std::make_shared<ScriptedItemsSource>(std::vector<int> { 0, 1, 2 });
        scene.strip->SetItemsSource(source);
        scene.Layout();
        scene.strip->SetSelectedIndex(1);
        auto elsewhere = std::make_shared<Control>();
        // The element has to be in the tree: the focus manager of the scene reports an element
        // without a visual root as no focus at all.
        scene.root->AddChild(elsewhere);
        scene.root->focus.Focus(c.focusInside ? scene.Tab(1).get() : elsewhere.get(), 1, KeyModifier::None);

        // The owner selects the neighbour, then removes the tab.
        const auto removeSelected = [&] {
            if (c.focusElsewhereFirst)
                scene.root->focus.Focus(elsewhere.get(), 1, KeyModifier::None);
            // Starting from 0, 1, 2 with 1 selected, the owner selects 2 and then removes 1,
            // leaving 0 and 2. The selected tab thereby moves from index 2 to index 1.
            scene.strip->SetSelectedIndex(2);
            source->Remove(1, 1);
            scene.Layout();
        };
        Subscription closing = scene.strip->SubscribeHandler(TabViewItem::CloseRequestedEvent(),
            [&](LogicalObject&, RoutedEventArgs&) { removeSelected(); });
        if (c.closeRequest)
            std::static_pointer_cast<TabViewItem>(scene.Tab(1))->RequestClose();
        else
            removeSelected();

        if (c.restored)
            EXPECT_EQ(scene.Focused(), scene.Tab(1).get());
        else
            EXPECT_EQ(scene.Focused(), elsewhere.get());
    }
}

TEST(TabStrip, ScrollButtonsShowOnlyWhileTabsOverflowAndStopAtEachEnd)
{
    TabScene<TabStrip> scene(250, 30, true);
    // Two tabs take 200 of the 250 pixels; the two added further down bring the row to 400, which
    // overflows.
    scene.AddTabs(2, 100);
    EXPECT_FALSE(scene.decrease->GetIsVisible()) << "all tabs fit";
    EXPECT_FALSE(scene.increase->GetIsVisible());

    scene.AddTabs(2, 100);
    ASSERT_GT(scene.viewer->GetExtent().width, scene.viewer->GetViewport().width);
    EXPECT_TRUE(scene.decrease->GetIsVisible());
    EXPECT_TRUE(scene.increase->GetIsVisible());
    EXPECT_FALSE(scene.decrease->GetIsEnabled()) << "at the left end";
    EXPECT_TRUE(scene.increase->GetIsEnabled());

    // The limit of 100 clicks ends the loop even if the button never becomes disabled; the check
    // after the loop then fails instead of the test hanging. Each click is followed by a layout
    // pass, so the condition reads the state after the scroll has taken effect.
    for (int click = 0; click < 100 && scene.increase->GetIsEnabled(); ++click) {
        RoutedEventArgs args;
        scene.increase->RaiseEvent(ButtonBase::ClickEvent(), args);
        // The click is raised straight on the button, so a handled flag shows that the strip
        // itself answers it.
        EXPECT_TRUE(args.IsHandled());
        scene.Layout();
    }
    EXPECT_GT(scene.viewer->GetOffset().x, 0.0);
    EXPECT_TRUE(scene.decrease->GetIsEnabled());
    EXPECT_FALSE(scene.increase->GetIsEnabled()) << "at the right end";
}

TEST(TabStrip, NamesItsScrollButtonsUnlessTheyHaveNamesOfTheirOwn)
{
    TabScene<TabStrip> scene(250, 30, true);
    EXPECT_EQ(AutomationProperties::GetName(*scene.decrease), "Scroll tabs left");
    EXPECT_EQ(AutomationProperties::GetName(*scene.increase), "Scroll tabs right");
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*scene.increase), AccessibilityView::Control);

    // Changing the property after the template was applied has to reach the existing button.
    scene.strip->SetValue(TabStrip::ScrollIncreaseButtonAutomationNameProperty(), std::string("Next tabs"));
    EXPECT_EQ(AutomationProperties::GetName(*scene.increase), "Next tabs");

    // A template that names its own button keeps that name.
    TabScene<TabStrip> named(250, 30, false);
    // Replaces the scene's template with one that consists of a single button. The scene's own
    // button pointers stay null here, so the button is read back from the strip.
    ApplyCodeTemplate<TabStrip>(*named.strip, [](TabStrip&, TemplateBuildContext& context) {
        auto button = std::make_shared<ButtonBase>();
        // The name is set before the part is registered, so the strip finds it already there and
        // must leave it alone, also when its own name property changes later.
        AutomationProperties::SetName(*button, "Back");
        context.RegisterPart("PART_ScrollDecreaseButton", button);
        return std::static_pointer_cast<Visual>(button);
    });
    named.strip->SetValue(TabStrip::ScrollDecreaseButtonAutomationNameProperty(), std::string("Left"));
    EXPECT_EQ(AutomationProperties::GetName(*named.strip->GetScrollDecreaseButtonPart()), "Back");
    EXPECT_FALSE(named.strip->GetScrollDecreaseButtonPart()->GetIsVisible()) << "no scroll viewer";
}

TEST(TabStrip, TabsCreateTheirPeersWithTheirRoles)
{
    TabScene<TabStrip> scene;
    scene.AddTabs(1);
    const std::shared_ptr<AutomationPeer> strip = scene.strip->GetAutomationPeer();
    const std::shared_ptr<AutomationPeer> tab = scene.Tab(0)->GetAutomationPeer();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(strip->GetAutomationControlType(), AutomationControlType::Tab);
    EXPECT_EQ(strip->GetClassName(), "TabStrip");
    EXPECT_EQ(tab->GetAutomationControlType(), AutomationControlType::TabItem);
    EXPECT_EQ(tab->GetClassName(), "TabStripItem");
}

// The two switches are read from bare controls, without a scene or template, so these are the
// values an owner gets before setting anything.
TEST(TabView, ReordersByDefaultWhereAPlainStripDoesNot)
{
    EXPECT_TRUE(std::make_shared<TabView>()->GetCanReorderTabs());
    EXPECT_FALSE(std::make_shared<TabStrip>()->GetCanReorderTabs());
    EXPECT_FALSE(std::make_shared<TabView>()->GetCanTearOffTabs());
}

// The check sits in RequestClose itself, so a caller need not test for a closable or enabled tab
// first: the request then simply raises nothing.
TEST(TabView, CloseRequestRaisesOnlyForAnEnabledClosableTab)
{
    struct Case {
        const char* name;
        bool closable;
        bool enabled;
        int raised;
    };
    const Case cases[] = {
        { "closable", true, true, 1 },
        { "not closable", false, true, 0 },
        { "disabled", true, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside any strip the request still raises the event.
        auto tab = std::make_shared<TabViewItem>();
        // Read before the case sets its own value, so it checks the default.
        EXPECT_TRUE(tab->GetIsClosable());
        tab->SetIsClosable(c.closable);
        tab->SetIsEnabled(c.enabled);
        int raised = 0;
        Subscription closing = tab->SubscribeHandler(
            TabViewItem::CloseRequestedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++raised; });
        tab->RequestClose();
        EXPECT_EQ(raised, c.raised);
    }
}

} // namespace
} // namespace Tovalin::Testing
