/*
 * Checks how toggle controls appear to automation: the role and class name their peers report, the
 * state changes they announce and the calls they refuse. Tests fetch the peer from the control,
 * call Toggle on it and look at the result on both sides, since a toggle from automation is
 * expected to run the control's normal click. Peers are held apart from their controls, which lets
 * one test destroy the owner and keep using the peer.
 */
#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/RadioButtonAutomationPeer.h"
#include "tovalin/automation/ToggleAutomationPeer.h"
#include "tovalin/library/buttons/CheckBox.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"

#include "tests/library/buttons/ToggleTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

// Gives null when the control's peer is of another kind, so callers assert on the result before
// using it.
std::shared_ptr<ToggleAutomationPeer> TogglePeerOf(Control& control)
{
    return std::dynamic_pointer_cast<ToggleAutomationPeer>(control.GetAutomationPeer());
}

// Each kind also styles by its own type, not its base's.
TEST(ToggleAutomationPeer, ReportsTheRoleOfEachToggleControl)
{
    struct Case {
        std::function<std::shared_ptr<ToggleButton>()> make;
        // A reference, because type_info cannot be copied; the objects that typeid yields live
        // until the program ends.
        const std::type_info& type;
        AutomationControlType controlType;
        const char* className;
    };
    const Case cases[] = {
        { [] { return std::make_shared<ToggleButton>(); }, typeid(ToggleButton), AutomationControlType::Button,
            "ToggleButton" },
        { [] { return std::make_shared<ToggleSwitch>(); }, typeid(ToggleSwitch), AutomationControlType::ToggleSwitch,
            "ToggleSwitch" },
        { [] { return std::make_shared<RadioButton>(); }, typeid(RadioButton), AutomationControlType::RadioButton,
            "RadioButton" },
        { [] { return std::make_shared<CheckBox>(); }, typeid(CheckBox), AutomationControlType::CheckBox,
            "CheckBox" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const std::shared_ptr<ToggleButton> button = c.make();
        // The theme key must name the exact type. A check box that kept the key of ToggleButton
        // would be styled as a plain toggle.
        EXPECT_EQ(button->GetControlThemeKey(), Control::ControlThemeKey::ForType(c.type));
        const std::shared_ptr<ToggleAutomationPeer> peer = TogglePeerOf(*button);
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(peer->GetAutomationControlType(), c.controlType);
        EXPECT_EQ(peer->GetClassName(), c.className);
    }
    // The loop would accept a general toggle peer for the radio button, so its more specific peer
    // type is checked separately.
    auto radio = std::make_shared<RadioButton>();
    EXPECT_NE(std::dynamic_pointer_cast<RadioButtonAutomationPeer>(radio->GetAutomationPeer()), nullptr);
}

TEST(ToggleAutomationPeer, TogglesThroughTheClickAndReportsEachState)
{
    auto button = std::make_shared<ToggleButton>();
    // Without the third state the cycle below would go from On straight back to Off.
    button->SetIsThreeState(true);
    const std::shared_ptr<ToggleAutomationPeer> peer = TogglePeerOf(*button);
    ASSERT_NE(peer, nullptr);
    std::vector<AutomationPropertyChangedEventArgs> changes;
    Subscription subscription
        = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) { changes.push_back(args); });
    Testing::ToggleEventLog log(*button);

    EXPECT_EQ(peer->GetToggleState(), ToggleState::Off);
    const ToggleState cycle[] = { ToggleState::On, ToggleState::Indeterminate, ToggleState::Off };
    ToggleState previous = ToggleState::Off;
    for (ToggleState expected : cycle) {
        peer->Toggle();
        EXPECT_EQ(peer->GetToggleState(), expected);
        // Calling back() on an empty vector is undefined, so the test stops here if no change was
        // reported.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back().property, AutomationPropertyId::ToggleState);
        // The old value must be the state before this toggle: Off to On, On to Indeterminate, then
        // Indeterminate to Off.
        EXPECT_EQ(changes.back().oldValue, AutomationValue::FromToggleState(previous));
        EXPECT_EQ(changes.back().newValue, AutomationValue::FromToggleState(expected));
        previous = expected;
    }
    // Three toggles give three reports, so no step announces its change twice.
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(log.Events(),
        (std::vector<std::string> { "Checked", "Click", "Indeterminate", "Click", "Unchecked", "Click" }));

    // A change from code is reported as well.
    button->SetIsChecked(std::nullopt);
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(peer->GetToggleState(), ToggleState::Indeterminate);
}

TEST(ToggleAutomationPeer, RefusesADisabledOrDeadOwner)
{
    auto button = std::make_shared<ToggleButton>();
    const std::shared_ptr<ToggleAutomationPeer> peer = TogglePeerOf(*button);
    ASSERT_NE(peer, nullptr);
    button->SetIsEnabled(false);
    // The refusal comes as an exception rather than a silent no-op, and the button stays
    // unchecked.
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotEnabledException>([&] { peer->Toggle(); }),
        "The automation element is not enabled.");
    EXPECT_FALSE(button->GetIsChecked());

    // Drops the test's reference while the peer is still held. The peer must not keep its owner
    // alive, or the calls below would succeed instead of throwing.
    button.reset();
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->Toggle(); }),
        "The automation element is no longer available.");
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->GetToggleState(); }),
        "The automation element is no longer available.");
}

TEST(RadioButtonAutomationPeer, ToggleChecksAndNeverUnchecks)
{
    auto root = Testing::ToggleTestRoot::Create();
    auto first = std::make_shared<RadioButton>();
    auto second = std::make_shared<RadioButton>();
    // Both buttons sit under one root, which is what makes them exclude each other without a group
    // being named.
    root->AddChild(first);
    root->AddChild(second);
    first->SetIsChecked(true);
    const std::shared_ptr<ToggleAutomationPeer> peer = TogglePeerOf(*second);
    ASSERT_NE(peer, nullptr);
    // Checking the second button through its peer also unchecks the first, as a click by the user
    // would.
    peer->Toggle();
    EXPECT_EQ(peer->GetToggleState(), ToggleState::On);
    EXPECT_FALSE(first->GetIsChecked());
    // A plain toggle would go to Off here; a radio button that is already checked stays On.
    peer->Toggle();
    EXPECT_EQ(peer->GetToggleState(), ToggleState::On);
}

} // namespace
} // namespace Tovalin
