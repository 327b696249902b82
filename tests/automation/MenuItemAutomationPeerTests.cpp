/*
 * Builds menu items, takes their automation peers and checks which patterns each peer offers, what
 * its providers do and what events it raises. The offered set follows from the item's state at the
 * time of the call: child items come first, then the toggle type, and a plain leaf is left with
 * invoke. Provider interfaces are reached either through GetPattern, which gives null for a
 * pattern that does not fit, or by casting the peer itself, which succeeds regardless and so lets
 * the tests provoke the refusals.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/MenuTestScene.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/library/items/MenuItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace Tovalin {
namespace {

using Pattern = AutomationPattern;
using Testing::ExceptionMessageOf;
using Testing::MakeMenuItem;

// Probes the peer with raw ids instead of a list of expected patterns, so a pattern that is
// offered by mistake shows up in the returned set as an extra entry.
std::set<Pattern> OfferedPatterns(AutomationPeer& peer)
{
    std::set<Pattern> offered;
    for (std::int32_t id = 0; id <= 14; ++id) {
        if (peer.GetPattern(id) != nullptr)
            offered.insert(static_cast<Pattern>(id));
        // This check does not stop the loop, so a mismatch on one id still leaves a complete set
        // for the caller to compare.
        EXPECT_EQ(peer.GetPattern(id), peer.GetPattern(static_cast<Pattern>(id))) << "both lookups agree on " << id;
    }
    return offered;
}

TEST(MenuItemAutomationPeer, OffersThePatternsThatFitTheItem)
{
    auto plain = MakeMenuItem("Open");
    auto checkable = MakeMenuItem("Grid");
    checkable->SetToggleType(MenuItemToggleType::Check);
    // The toggle type is set on an item that also has a child, to prove that the child wins: the
    // expected set holds ExpandCollapse but not Toggle.
    auto parent = MakeMenuItem("Recent", { MakeMenuItem("One") });
    parent->SetToggleType(MenuItemToggleType::Check);

    EXPECT_EQ(OfferedPatterns(*plain->GetAutomationPeer()), (std::set<Pattern> { Pattern::Invoke, Pattern::SelectionItem }));
    EXPECT_EQ(OfferedPatterns(*checkable->GetAutomationPeer()), (std::set<Pattern> { Pattern::Toggle, Pattern::SelectionItem }));
    EXPECT_EQ(OfferedPatterns(*parent->GetAutomationPeer()),
        (std::set<Pattern> { Pattern::ExpandCollapse, Pattern::SelectionItem }));

    // The reference does not own the peer. It stays usable only because the peer outlives the
    // pointer returned here, so the item has to be kept alive while the providers below are in
    // use.
    auto& peer = *parent->GetAutomationPeer();
    auto* invoke = dynamic_cast<IInvokeProvider*>(&peer);
    auto* toggle = dynamic_cast<IToggleProvider*>(&peer);
    auto* expand = dynamic_cast<IExpandCollapseProvider*>(&peer);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { invoke->Invoke(); }), "Invoke is not available for this menu item.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { toggle->Toggle(); }), "Toggle is not available for this menu item.");
    EXPECT_EQ(expand->GetExpandCollapseState(), ExpandCollapseState::Collapsed);
    // State can be read on a leaf and gives LeafNode, while Expand and Collapse throw. Reading and
    // acting are therefore not guarded alike.
    auto* leafExpand = dynamic_cast<IExpandCollapseProvider*>(plain->GetAutomationPeer().get());
    EXPECT_EQ(leafExpand->GetExpandCollapseState(), ExpandCollapseState::LeafNode);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { leafExpand->Collapse(); }), "Collapse is not available for this menu item.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { leafExpand->Expand(); }), "Expand is not available for this menu item.");
}

TEST(MenuItemAutomationPeer, AddingAChildMovesACheckableItemFromToggleToExpand)
{
    auto item = MakeMenuItem("View");
    item->SetToggleType(MenuItemToggleType::Check);
    const std::shared_ptr<AutomationPeer> peer = item->GetAutomationPeer();
    std::vector<AutomationPatternChangedEventArgs> patterns;
    std::vector<AutomationPropertyChangedEventArgs> states;
    // Both subscriptions are declared after the vectors their handlers write to, so they are
    // destroyed before those vectors.
    Subscription a = peer->SubscribePatternChanged([&](const AutomationPatternChangedEventArgs& args) { patterns.push_back(args); });
    Subscription b = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) {
        if (args.property == AutomationPropertyId::ExpandCollapseState)
            states.push_back(args);
    });

    // Before this call the item is a checkable leaf. The child withdraws Toggle first and then
    // brings in ExpandCollapse, and the indexes below depend on that order.
    item->AddItem(Testing::MenuElement(MakeMenuItem("Zoom")));
    ASSERT_EQ(patterns.size(), 2u) << "invoke stays unavailable";
    EXPECT_EQ(patterns[0].pattern, Pattern::Toggle);
    EXPECT_EQ(patterns[0].newAvailable, 0);
    EXPECT_EQ(patterns[1].pattern, Pattern::ExpandCollapse);
    EXPECT_EQ(patterns[1].newAvailable, 1);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(*states[0].oldValue.TryUnbox<ExpandCollapseState>(), ExpandCollapseState::LeafNode);
    EXPECT_EQ(*states[0].newValue.TryUnbox<ExpandCollapseState>(), ExpandCollapseState::Collapsed);

    patterns.clear();
    // On a leaf, None would bring invoke back. Here the child already rules out both patterns, so
    // nothing changes and no event may be raised.
    item->SetToggleType(MenuItemToggleType::None);
    EXPECT_TRUE(patterns.empty()) << "with child items neither invoke nor toggle is offered";
}

TEST(MenuItemAutomationPeer, TogglesACheckableLeaf)
{
    auto item = MakeMenuItem("Grid");
    item->SetToggleType(MenuItemToggleType::Check);
    auto* toggle = dynamic_cast<IToggleProvider*>(item->GetAutomationPeer()->GetPattern(Pattern::Toggle));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetToggleState(), ToggleState::Off);
    toggle->Toggle();
    EXPECT_EQ(toggle->GetToggleState(), ToggleState::On);
    EXPECT_TRUE(item->GetIsChecked());
}

TEST(MenuItemAutomationPeer, SelectionNeedsAContainerThatKnowsTheItem)
{
    auto item = MakeMenuItem("Alone");
    // SelectionItem is offered even to an item without a parent. The missing container shows only
    // in the calls: the getter answers null, while Select throws.
    auto* selection = dynamic_cast<ISelectionItemProvider*>(item->GetAutomationPeer()->GetPattern(Pattern::SelectionItem));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetSelectionContainer(), nullptr);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { selection->Select(); }), "Menu item has no selection container.");
}

} // namespace
} // namespace Tovalin
