/*
 * Checks which radio buttons count as one group and what checking, clicking, renaming or
 * destroying one does to the others. Named buttons are grouped by name within a root, unnamed ones
 * by their parent. MakeGroupTestRadio builds a button and places it, then the tests compare
 * checked states or the order of logged events. Named buttons outside any tree also find each
 * other, so a test that leaves such a button alive could disturb another one.
 */
#include "tovalin/library/buttons/RadioButton.h"

#include "tests/library/buttons/ToggleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ToggleEventLog;
using Testing::ToggleTestRoot;

// Sets the name before adding the button, so it enters the panel with its group already decided.
// An empty name leaves the grouping to the parent, and a null parent leaves the button outside any
// tree.
std::shared_ptr<RadioButton> MakeGroupTestRadio(Panel* parent, const std::string& groupName = {})
{
    auto button = std::make_shared<RadioButton>();
    button->SetGroupName(groupName);
    if (parent != nullptr)
        parent->AddChild(button);
    return button;
}

std::vector<bool> RadioCheckedStates(const std::vector<std::shared_ptr<RadioButton>>& buttons)
{
    std::vector<bool> states;
    for (const auto& button : buttons)
        states.push_back(button->GetIsChecked());
    return states;
}

TEST(RadioButton, CheckingOneMemberOfANamedGroupUnchecksTheOthers)
{
    auto root = ToggleTestRoot::Create();
    const std::vector<std::shared_ptr<RadioButton>> buttons { MakeGroupTestRadio(root.get(), "tool"),
        MakeGroupTestRadio(root.get(), "tool"), MakeGroupTestRadio(root.get(), "tool") };
    buttons[0]->SetIsChecked(true);
    // The second button is checked by a click and the third from code, as both ways must uncheck
    // the rest.
    buttons[1]->PerformClick();
    EXPECT_EQ(RadioCheckedStates(buttons), (std::vector<bool> { false, true, false }));
    buttons[2]->SetIsChecked(true);
    EXPECT_EQ(RadioCheckedStates(buttons), (std::vector<bool> { false, false, true }));
}

// Where two buttons are placed and how they are named, and whether checking
// the second unchecks the first.
TEST(RadioButton, GroupsByNameAndRootOrByParent)
{
    enum class Place { SamePanel, SiblingPanels, SecondWithoutParent, BothWithoutParent, OtherRoot };
    struct Case {
        const char* name;
        Place place;
        std::string firstName;
        std::string secondName;
        bool grouped;
    };
    const Case cases[] = {
        { "unnamed in one panel", Place::SamePanel, "", "", true },
        { "unnamed in sibling panels", Place::SiblingPanels, "", "", false },
        { "unnamed, second without a parent", Place::SecondWithoutParent, "", "", false },
        { "unnamed, both without a parent", Place::BothWithoutParent, "", "", false },
        { "named in sibling panels of one root", Place::SiblingPanels, "size", "size", true },
        { "named in two roots", Place::OtherRoot, "size", "size", false },
        { "named, both outside any tree", Place::BothWithoutParent, "size", "size", true },
        { "names differing in case", Place::SamePanel, "size", "Size", false },
        { "named and unnamed in one panel", Place::SamePanel, "size", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Roots, panels and buttons are made anew for each row and dropped at its end, so a "size"
        // button without a parent cannot meet one from an earlier row.
        auto root = ToggleTestRoot::Create();
        auto otherRoot = ToggleTestRoot::Create();
        auto left = std::make_shared<Panel>();
        auto right = std::make_shared<Panel>();
        root->AddChild(left);
        root->AddChild(right);
        Panel* firstParent = c.place == Place::BothWithoutParent ? nullptr : left.get();
        // Stays null for both places that leave the second button without a parent. OtherRoot puts
        // it straight under the second root, with no panel between.
        Panel* secondParent = nullptr;
        if (c.place == Place::SamePanel)
            secondParent = left.get();
        else if (c.place == Place::SiblingPanels)
            secondParent = right.get();
        else if (c.place == Place::OtherRoot)
            secondParent = otherRoot.get();
        auto first = MakeGroupTestRadio(firstParent, c.firstName);
        auto second = MakeGroupTestRadio(secondParent, c.secondName);
        first->SetIsChecked(true);
        second->SetIsChecked(true);
        // Checking the second button last makes the first one the witness. With "size" in sibling
        // panels of one root, grouped is true and the first must be unchecked; with "size" and
        // "Size" it must stay checked.
        EXPECT_EQ(first->GetIsChecked(), !c.grouped);
        EXPECT_TRUE(second->GetIsChecked());
        // Membership is the same seen from either side.
        EXPECT_EQ(first->IsInSameGroup(*second), c.grouped);
        EXPECT_EQ(second->IsInSameGroup(*first), c.grouped);
    }
}

TEST(RadioButton, ClickingTheCheckedMemberKeepsItChecked)
{
    auto root = ToggleTestRoot::Create();
    auto button = MakeGroupTestRadio(root.get(), "tool");
    button->SetIsChecked(true);
    // The log is made after the button is checked, so the setup leaves no event in it.
    ToggleEventLog log(*button);
    button->PerformClick();
    EXPECT_TRUE(button->GetIsChecked());
    // No Checked or Unchecked event appears, because the click changed no state, yet Click is
    // still raised.
    EXPECT_EQ(log.Events(), std::vector<std::string> { "Click" });

    // An indeterminate member is checked by a click.
    button->SetIsChecked(std::nullopt);
    // Drops what the first click and the change to indeterminate logged, so the next comparison
    // sees the second click alone.
    log.Take();
    button->PerformClick();
    EXPECT_TRUE(button->GetIsChecked());
    EXPECT_EQ(log.Events(), (std::vector<std::string> { "Checked", "Click" }));
}

TEST(RadioButton, ClickUnchecksTheOthersBeforeItsOwnEvents)
{
    auto root = ToggleTestRoot::Create();
    auto first = MakeGroupTestRadio(root.get(), "tool");
    auto second = MakeGroupTestRadio(root.get(), "tool");
    first->SetIsChecked(true);
    // Both logs append to this one list, with a prefix for each button, which makes the order
    // between the two buttons visible.
    auto events = std::make_shared<std::vector<std::string>>();
    ToggleEventLog firstLog(*first, "first ", events);
    ToggleEventLog secondLog(*second, "second ", events);
    second->PerformClick();
    EXPECT_EQ(*events, (std::vector<std::string> { "first Unchecked", "second Checked", "second Click" }));
}

TEST(RadioButton, DisabledClickChangesNothing)
{
    auto root = ToggleTestRoot::Create();
    auto first = MakeGroupTestRadio(root.get(), "tool");
    auto second = MakeGroupTestRadio(root.get(), "tool");
    first->SetIsChecked(true);
    second->SetIsEnabled(false);
    ToggleEventLog log(*second);
    second->PerformClick();
    EXPECT_EQ(RadioCheckedStates({ first, second }), (std::vector<bool> { true, false }));
    EXPECT_TRUE(log.Events().empty());
}

TEST(RadioButton, UncheckingFromCodeLeavesTheGroupEmpty)
{
    auto root = ToggleTestRoot::Create();
    const std::vector<std::shared_ptr<RadioButton>> buttons { MakeGroupTestRadio(root.get(), "tool"),
        MakeGroupTestRadio(root.get(), "tool") };
    buttons[0]->SetIsChecked(true);
    // Code may uncheck the checked member, which a click cannot do, and no other member is checked
    // in its place.
    buttons[0]->SetIsChecked(false);
    EXPECT_EQ(RadioCheckedStates(buttons), (std::vector<bool> { false, false }));
}

TEST(RadioButton, RenamingACheckedButtonUnchecksItsNewGroup)
{
    auto root = ToggleTestRoot::Create();
    auto bystander = MakeGroupTestRadio(root.get(), "other");
    auto member = MakeGroupTestRadio(root.get(), "new");
    auto moving = MakeGroupTestRadio(root.get(), "old");
    bystander->SetIsChecked(true);
    member->SetIsChecked(true);

    // An unchecked button joins without effect.
    moving->SetGroupName("new");
    EXPECT_EQ(RadioCheckedStates({ bystander, member, moving }), (std::vector<bool> { true, true, false }));
    // Back in "old" the button has no group mates, so checking it leaves the member of "new"
    // checked. It is the rename that follows which unchecks that member, while the renamed button
    // keeps its state.
    moving->SetGroupName("old");
    moving->SetIsChecked(true);
    moving->SetGroupName("new");
    EXPECT_EQ(RadioCheckedStates({ bystander, member, moving }), (std::vector<bool> { true, false, true }));
}

TEST(RadioButton, ADestroyedButtonLeavesEveryGroup)
{
    auto first = MakeGroupTestRadio(nullptr, "tool");
    first->SetIsChecked(true);
    std::weak_ptr<RadioButton> weak = first;
    first.reset();
    // Expiry proves that group membership does not keep a button alive. The second button then
    // takes the same name, also without a parent, and checking it must not reach the destroyed
    // one.
    ASSERT_TRUE(weak.expired());
    auto second = MakeGroupTestRadio(nullptr, "tool");
    second->SetIsChecked(true);
    EXPECT_TRUE(second->GetIsChecked());
}

// Unchecked handlers that destroy members still to be walked and create new
// radio buttons (growing the registry) while the group is being unchecked.
TEST(RadioButton, UncheckedHandlersMayCreateAndDestroyRadioButtons)
{
    auto root = ToggleTestRoot::Create();
    auto panel = std::make_shared<Panel>();
    root->AddChild(panel);
    // Checked while each was alone in its panel; moving them together
    // unchecks nobody, so the group starts with three checked members.
    std::vector<std::shared_ptr<RadioButton>> members;
    for (int index = 0; index < 3; ++index) {
        auto alone = std::make_shared<Panel>();
        // No name is given, so the parent alone decides the group, and each member is by itself
        // until it joins the shared panel.
        auto member = MakeGroupTestRadio(alone.get());
        member->SetIsChecked(true);
        alone->RemoveChild(*member);
        panel->AddChild(member);
        members.push_back(member);
    }
    // A weak pointer, so that the test itself does not keep this member alive once the handler
    // drops the other references.
    std::weak_ptr<RadioButton> doomed = members[1];
    std::vector<std::shared_ptr<RadioButton>> created;
    std::vector<std::string> unchecked;
    std::vector<Subscription> subscriptions;
    for (std::size_t index = 0; index < members.size(); ++index) {
        subscriptions.push_back(members[index]->SubscribeHandler(ToggleButton::UncheckedEvent(),
            [&, index](LogicalObject&, RoutedEventArgs&) {
                unchecked.push_back("member " + std::to_string(index));
                if (index != 0)
                    return;
                // The lock keeps the member alive while it leaves the panel. The two resets below
                // then release the remaining references, so it is destroyed while the handler of
                // member 0 is still running inside the walk over the group.
                std::shared_ptr<RadioButton> victim = doomed.lock();
                panel->RemoveChild(*victim);
                members[1].reset();
                victim.reset();
                for (int count = 0; count < 64; ++count)
                    created.push_back(MakeGroupTestRadio(panel.get()));
            }));
    }

    auto chooser = MakeGroupTestRadio(panel.get());
    chooser->SetIsChecked(true);
    EXPECT_TRUE(doomed.expired());
    // Member 1 is absent because it was destroyed before its turn, and member 2 is still reached
    // although 64 buttons were added in between.
    EXPECT_EQ(unchecked, (std::vector<std::string> { "member 0", "member 2" }));
    // members[1] is null by now, so it has to be left out of this list.
    EXPECT_EQ(RadioCheckedStates({ members[0], members[2], chooser }), (std::vector<bool> { false, false, true }));

    // The new buttons are ordinary members afterwards.
    created[5]->SetIsChecked(true);
    EXPECT_FALSE(chooser->GetIsChecked());
}

TEST(RadioButton, StylesAsItsOwnType)
{
    auto button = std::make_shared<RadioButton>();
    EXPECT_EQ(button->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(RadioButton)));
}

} // namespace
} // namespace Tovalin
