/*
 * Checks that the realised containers of a selecting list agree with its selection, whether that
 * changes through a call, a change of the items, a key press on a container or an automation peer.
 * The tests fill a RecordingSelectingItemsControl from fixed items or a scripted source and
 * realise its containers. They then compare SelectedContainers, which gives the indices the
 * containers show as selected, with the selection the list itself holds. The last two put a
 * listener in the way, one that selects again and one that throws, and expect both sides to agree
 * all the same.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/library/items/SelectingItemsTestSupport.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/input/KeyboardEventArgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::RecordingSelectingItemsControl;
using Testing::SelectedContainers;

// Each item is the text of its own index, so a count of 3 gives "0", "1" and "2"; zero or less
// gives no items.
std::vector<ContentValue> NumberedItems(int count)
{
    std::vector<ContentValue> items;
    for (int index = 0; index < count; ++index)
        items.push_back(ContentValue::FromData(std::to_string(index)));
    return items;
}

TEST(SelectingItemsControlContainers, ContainersShowTheSelectionFromRealisationOn)
{
    auto list = std::make_shared<RecordingSelectingItemsControl>();
    list->SetItems(NumberedItems(5));
    list->SetSelectionMode(SelectionMode::Multiple);
    // The range is selected before the containers are realised, so they have to take up the state
    // as they appear and not from a later change.
    list->SelectRange(1, 2);
    Testing::RealizeContainers(*list);
    ASSERT_EQ(list->GetRealizedContainers().size(), 5U);
    EXPECT_EQ(SelectedContainers(*list), (std::vector<int> { 1, 2 }));

    // Toggling 4 adds it to 1 and 2, and Deselect then takes 1 out, which leaves 2 and 4 on
    // containers that already exist.
    list->ToggleIndex(4);
    list->Deselect(1);
    EXPECT_EQ(SelectedContainers(*list), (std::vector<int> { 2, 4 }));
    EXPECT_TRUE(list->ContainerFromIndex(2)->HasPseudoClass("selected"));
}

TEST(SelectingItemsControlContainers, LargeChangesRefreshEveryContainerSmallOnesOnlyTheChangedIndices)
{
    struct Case {
        const char* name;
        int itemCount;
        std::function<void(SelectingItemsControl&)> change;
        // The exact number of container state writes the change should cost, starting from index 0
        // selected alone.
        int writes;
    };
    const Case cases[] = {
        // One index removed and one added.
        {"a single move", 50, [](auto& list) { list.SelectIndex(7); }, 2},
        // 32 changed indices are still looked up one by one.
        {"32 indices", 50, [](auto& list) { list.SelectRange(1, 31); }, 32},
        // 49 more: every realised container is refreshed once.
        {"select all", 50, [](auto& list) { list.SelectAll(); }, 50},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<RecordingSelectingItemsControl>();
        list->SetItems(NumberedItems(entry.itemCount));
        list->SetSelectionMode(SelectionMode::Multiple);
        Testing::RealizeContainers(*list);
        list->SelectIndex(0);
        // Zeroed after realising and selecting index 0, so that writes made by the set-up do not
        // count. From there SelectRange(1, 31) drops 0 and adds 31 indices, 32 writes, while
        // SelectAll adds 49 and writes 50.
        list->containerStateWrites = 0;
        entry.change(*list);
        EXPECT_EQ(list->containerStateWrites, entry.writes);
        std::vector<int> expected;
        const IndexRangeSet selected = list->GetSelectionRanges();
        for (const IndexRange& range : selected.GetRanges()) {
            // End belongs to the range, so 1 to 31 yields 31 indices.
            for (int index = range.Start; index <= range.End; ++index)
                expected.push_back(index);
        }
        EXPECT_EQ(SelectedContainers(*list), expected);
    }
}

TEST(SelectingItemsControlContainers, ContainersFollowTheSelectionThroughItemChanges)
{
    auto source = std::make_shared<Testing::ScriptedItemsSource>(std::vector<int> { 0, 1, 2, 3, 4, 5 });
    auto list = std::make_shared<RecordingSelectingItemsControl>();
    list->SetValue(ItemsControl::ItemsSourceProperty(), std::shared_ptr<IItemsSource>(source));
    Testing::RealizeContainers(*list);
    list->SelectIndex(3);

    // The new item lands before the selected one, so index 3 becomes 4 and the mark has to be on
    // the container at 4.
    source->Insert(0, { 100 });
    EXPECT_EQ(list->GetSelectedIndex(), 4);
    EXPECT_EQ(SelectedContainers(*list), std::vector<int> { 4 });

    // Index 4 is the selected item after the insert, so its removal leaves nothing selected.
    source->Remove(4, 1);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_TRUE(SelectedContainers(*list).empty());
}

TEST(SelectingItemsControlContainers, AContainerItemPicksItsOwnIndexThroughTheSelectingAncestor)
{
    auto list = std::make_shared<RecordingSelectingItemsControl>();
    list->SetItems(NumberedItems(4));
    list->SetSelectionMode(SelectionMode::Multiple);
    Testing::RealizeContainers(*list);
    const std::shared_ptr<Control> container = list->ContainerFromIndex(2);
    ASSERT_NE(container, nullptr);

    KeyboardEventArgs enter(Key::Enter, PhysicalKey::None, KeyModifier::None, false);
    // The key goes to the container, not to the list, so index 2 can only come from the list
    // working out which container was hit.
    container->RaiseEvent(Control::KeyDownEvent(), enter);
    EXPECT_TRUE(enter.IsHandled());
    EXPECT_EQ(list->GetSelectedIndex(), 2);

    // Ctrl+Space toggles it off again.
    KeyboardEventArgs toggle(Key::Space, PhysicalKey::None, KeyModifier::Control, false, {}, WindowsKeyModifierRoles);
    container->RaiseEvent(Control::KeyDownEvent(), toggle);
    EXPECT_EQ(list->GetSelectedIndex(), -1);

    // The item peer edits the same selection.
    auto* pattern = dynamic_cast<ISelectionItemProvider*>(
        container->GetAutomationPeer()->GetPattern(AutomationPattern::SelectionItem));
    ASSERT_NE(pattern, nullptr);
    // Ctrl+Space has just emptied the selection, so the peer adds to an empty one and the list's
    // peer must then report exactly this container.
    pattern->AddToSelection();
    EXPECT_TRUE(pattern->IsSelected());
    EXPECT_EQ(pattern->GetSelectionContainer(), list->GetAutomationPeer());
    auto* selection
        = dynamic_cast<ISelectionProvider*>(list->GetAutomationPeer()->GetPattern(AutomationPattern::Selection));
    ASSERT_NE(selection, nullptr);
    const std::vector<std::shared_ptr<AutomationPeer>> selected = selection->GetSelection();
    ASSERT_EQ(selected.size(), 1U);
    EXPECT_EQ(selected[0], container->GetAutomationPeer());
    pattern->RemoveFromSelection();
    EXPECT_FALSE(pattern->IsSelected());
}

TEST(SelectingItemsControlContainers, AnIndexHandlerThatReselectsDuringAnItemChangeLeavesTheModelInForce)
{
    auto source = std::make_shared<Testing::ScriptedItemsSource>(std::vector<int> { 0, 1, 2, 3, 4, 5 });
    auto list = std::make_shared<Testing::RecordingSelectingItemsControl>();
    list->SetValue(ItemsControl::ItemsSourceProperty(), std::shared_ptr<IItemsSource>(source));
    Testing::RealizeContainers(*list);
    list->SelectIndex(3);
    // While the insert moves the selection from 3 to 4, a listener of
    // SelectedIndex selects item 1 instead.
    bool redirected = false;
    const Subscription listener = list->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        // SelectIndex below raises SelectedIndex again while the listener is still running; the
        // flag keeps that second call from redirecting once more.
        if (args.property != &SelectingItemsControl::SelectedIndexProperty() || redirected)
            return;
        redirected = true;
        list->SelectIndex(1);
    });

    source->Insert(0, { 100 });
    EXPECT_TRUE(redirected);
    // The listener's choice stands: the remapped index 4 must not be written back over it once the
    // insert finishes.
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(Testing::SelectedContainers(*list), std::vector<int> { 1 });
}

TEST(SelectingItemsControlContainers, AThrowingIndexListenerStillLeavesTheContainersInStep)
{
    auto list = std::make_shared<RecordingSelectingItemsControl>();
    list->SetItems(NumberedItems(3));
    Testing::RealizeContainers(*list);
    list->SelectIndex(0);
    // Subscribed after index 0 is selected, since that selection would already make the listener
    // throw.
    const Subscription listener = list->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        if (args.property == &SelectingItemsControl::SelectedIndexProperty())
            throw std::runtime_error("listener");
    });
    // The exception reaches the caller, yet the containers must have moved from 0 to 2 by then.
    EXPECT_THROW(list->SetSelectedIndex(2), std::runtime_error);
    EXPECT_EQ(SelectedContainers(*list), std::vector<int> { 2 });
}

} // namespace
} // namespace Tovalin
