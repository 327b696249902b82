/*
 * Checks the automation peer of a button: invoking it has to raise the click and run the command,
 * and it has to refuse with a specific exception when the button is disabled, gone or not
 * clickable. Every test obtains or builds an InvokeAutomationPeer and calls Invoke on it directly,
 * without pointer or key input.
 */
#include "tests/library/buttons/ButtonInputFixture.h"
#include "tests/support/CountingCommand.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/InvokeAutomationPeer.h"
#include "tovalin/library/buttons/ButtonBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::CountingCommand;

// Gives null if the control's peer is of another kind, so callers can assert on the result.
std::shared_ptr<InvokeAutomationPeer> InvokePeerOf(Control& control)
{
    return std::dynamic_pointer_cast<InvokeAutomationPeer>(control.GetAutomationPeer());
}

// One Invoke must give exactly one click and one command execution.
TEST(ButtonBaseAutomation, InvokeClicksAsTheUserWould)
{
    Testing::ButtonInputFixture<ButtonBase> fixture;
    int clicks = 0;
    Subscription counting = fixture.control->SubscribeHandler(
        ButtonBase::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++clicks; });
    auto command = std::make_shared<CountingCommand>(true);
    fixture.control->SetCommand(command);

    const std::shared_ptr<InvokeAutomationPeer> peer = InvokePeerOf(*fixture.control);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Button);
    EXPECT_EQ(peer->GetClassName(), "ButtonBase");

    peer->Invoke();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(command->executions, 1);
}

// The two flags are separate reasons for refusal: the button's own setting and the answer of its
// command.
struct RefusedInvokeCase {
    const char* name;
    bool enabled;
    bool canExecute;
};

TEST(ButtonBaseAutomation, InvokeOnAButtonThatIsNotEnabledThrowsWithoutClicking)
{
    const RefusedInvokeCase cases[] = {
        { "disabled", false, true },
        { "command cannot execute", true, false },
    };
    for (const RefusedInvokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<ButtonBase>();
        int clicks = 0;
        Subscription counting =
            button->SubscribeHandler(ButtonBase::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++clicks; });
        button->SetIsEnabled(c.enabled);
        button->SetCommand(std::make_shared<CountingCommand>(c.canExecute));

        const auto peer = InvokePeerOf(*button);
        // The peer reports the effective state, so a command that cannot execute makes it false
        // even though the button itself was set to enabled.
        EXPECT_FALSE(peer->IsEnabled());
        EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotEnabledException>([&] { peer->Invoke(); }),
            "The automation element is not enabled.");
        // The refusal comes before the click event, not after it.
        EXPECT_EQ(clicks, 0);
    }
}

TEST(ButtonBaseAutomation, InvokeAfterTheButtonDiedOrOnAnUnclickableOwnerThrows)
{
    auto button = std::make_shared<ButtonBase>();
    const auto peer = InvokePeerOf(*button);
    // Drops the only owner while the peer is still held. The peer does not keep its button alive
    // and has to notice that it is gone.
    button.reset();
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->Invoke(); }),
        "The automation element is no longer available.");

    Control plain;
    // Built directly on a plain Control, which gives the peer an owner that is alive but cannot be
    // clicked.
    InvokeAutomationPeer unclickable(plain, AutomationControlType::Button, "Control");
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { unclickable.Invoke(); }),
        "Invoke automation peer owner is not clickable.");
}

} // namespace
} // namespace Tovalin
