#include "tovalin/library/buttons/Button.h"

#include "tests/support/CodeTemplate.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ApplyPartsTemplate;

// A command that records its runs and can turn itself off while it runs.
class RecordingCommand : public ICommand {
public:
    explicit RecordingCommand(std::vector<std::string>& log) : m_log(log) {}

    bool CanExecute(const CommandParameter&, LogicalObject*) override { return canExecute; }
    void Execute(const CommandParameter&, LogicalObject*) override
    {
        m_log.push_back("command");
        if (disableWhenRun) {
            canExecute = false;
            m_changed.Emit();
        }
    }
    Subscription SubscribeCanExecuteChanged(std::function<void()> callback) override
    {
        return m_changed.Connect(std::move(callback));
    }

    bool canExecute = true;
    bool disableWhenRun = false;

private:
    std::vector<std::string>& m_log;
    Signal<> m_changed;
};

// Buttons in a window, each with a template whose root is PART_Root.
class ButtonFlyoutTest : public ::testing::Test {
protected:
    ButtonFlyoutTest()
    {
        window->SetPresentedRoot(panel);
        window->AddLogicalChild(panel);
        for (const std::shared_ptr<Button>& button : { first, second }) {
            panel->AddChild(button);
            ApplyPartsTemplate(*button, {});
        }
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
        flyout->SetContent(std::make_shared<Control>());
    }

    static bool ShowsOpen(Button& button)
    {
        auto root = std::dynamic_pointer_cast<Control>(button.GetTemplateRoot());
        const bool onButton = button.HasPseudoClass("dropdownopen");
        EXPECT_EQ(root != nullptr && root->HasPseudoClass("dropdownopen"), onButton) << "root and button differ";
        return onButton;
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<Button> first = std::make_shared<Button>();
    std::shared_ptr<Button> second = std::make_shared<DropDownButton>();
    std::shared_ptr<Flyout> flyout = std::make_shared<Flyout>();
};

// One click: the Click event, the command, then the flyout, for both kinds
// of button; the next click closes it.
TEST_F(ButtonFlyoutTest, AClickOpensTheFlyoutAfterClickAndCommandAndTheNextClosesIt)
{
    for (const std::shared_ptr<Button>& button : { first, second }) {
        std::vector<std::string> log;
        auto command = std::make_shared<RecordingCommand>(log);
        button->SetCommand(command);
        button->SetFlyout(flyout);
        Subscription clicked = button->SubscribeHandler(
            ButtonBase::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { log.push_back("click"); });
        Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });

        button->PerformClick();
        EXPECT_EQ(log, (std::vector<std::string> { "click", "command", "opened" }));
        EXPECT_TRUE(flyout->GetIsOpen());
        EXPECT_EQ(flyout->GetTarget(), button.get());
        EXPECT_TRUE(ShowsOpen(*button));

        button->PerformClick();
        EXPECT_FALSE(flyout->GetIsOpen());
        EXPECT_FALSE(ShowsOpen(*button));
        button->SetFlyout(nullptr);
    }
}

TEST_F(ButtonFlyoutTest, ACommandThatDisablesItsButtonKeepsTheFlyoutShut)
{
    std::vector<std::string> log;
    auto command = std::make_shared<RecordingCommand>(log);
    command->disableWhenRun = true;
    first->SetCommand(command);
    first->SetFlyout(flyout);

    first->PerformClick();

    EXPECT_EQ(log, (std::vector<std::string> { "command" }));
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(ShowsOpen(*first));
}

TEST_F(ButtonFlyoutTest, ARefusedCloseKeepsTheFlyoutOpenAndMarked)
{
    first->SetFlyout(flyout);
    first->PerformClick();
    Subscription veto = flyout->Closing.Connect([](FlyoutBase&, FlyoutClosingEventArgs& args) { args.Cancel = true; });

    first->PerformClick();

    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_TRUE(ShowsOpen(*first));
}

// Disabling, detaching or replacing the flyout closes it without asking the
// Closing handlers; a new flyout waits for the next click.
TEST_F(ButtonFlyoutTest, LosingTheButtonClosesItsFlyoutWithoutAsking)
{
    struct Case {
        const char* name;
        std::function<void(Button&, StackPanel&)> act;
    };
    const Case cases[] = {
        { "disabled", [](Button& button, StackPanel&) { button.SetIsEnabled(false); } },
        { "detached", [](Button& button, StackPanel& parent) { parent.RemoveChild(button); } },
        { "flyout replaced", [](Button& button, StackPanel&) { button.SetFlyout(std::make_shared<Flyout>()); } },
    };
    for (const Case& c : cases) {
        first = std::make_shared<Button>();
        panel->AddChild(first);
        ApplyPartsTemplate(*first, {});
        first->SetFlyout(flyout);
        first->PerformClick();
        ASSERT_TRUE(flyout->GetIsOpen()) << c.name;
        int closingCalls = 0;
        Subscription closing = flyout->Closing.Connect([&](FlyoutBase&, FlyoutClosingEventArgs& args) {
            ++closingCalls;
            args.Cancel = true;
        });

        c.act(*first, *panel);

        EXPECT_FALSE(flyout->GetIsOpen()) << c.name;
        EXPECT_EQ(closingCalls, 0) << c.name;
        EXPECT_FALSE(first->HasPseudoClass("dropdownopen")) << c.name;
        const std::shared_ptr<FlyoutBase> current = first->GetFlyout();
        EXPECT_FALSE(current->GetIsOpen()) << c.name;
        panel->RemoveChild(*first);
    }
}

TEST_F(ButtonFlyoutTest, ASharedFlyoutMarksOnlyTheButtonItIsOpenFor)
{
    first->SetFlyout(flyout);
    second->SetFlyout(flyout);
    std::vector<std::string> log;
    Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { log.push_back("closed"); });

    first->PerformClick();
    EXPECT_TRUE(ShowsOpen(*first));
    EXPECT_FALSE(ShowsOpen(*second));

    // The flyout moves: it closes for the first button, then opens for the second.
    second->PerformClick();
    EXPECT_EQ(log, (std::vector<std::string> { "opened", "closed", "opened" }));
    EXPECT_EQ(flyout->GetTarget(), second.get());
    EXPECT_FALSE(ShowsOpen(*first));
    EXPECT_TRUE(ShowsOpen(*second));

    // Only the button it is open for closes it.
    first->CloseOwnFlyout();
    EXPECT_TRUE(flyout->GetIsOpen());
    second->PerformClick();
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(ShowsOpen(*second));
}

// A destroyed button's callbacks must not run when the flyout it tracked
// opens or closes afterwards.
TEST_F(ButtonFlyoutTest, ADestroyedButtonLeavesItsSharedFlyoutWorking)
{
    first->SetFlyout(flyout);
    second->SetFlyout(flyout);
    second->PerformClick();
    ASSERT_EQ(flyout->GetTarget(), second.get());

    // Destroyed while the flyout is open for the other button.
    panel->RemoveChild(*first);
    first.reset();
    EXPECT_TRUE(flyout->GetIsOpen());
    second->PerformClick();
    EXPECT_FALSE(flyout->GetIsOpen());

    // Destroyed after it opened the flyout: leaving the tree closed it.
    second->PerformClick();
    ASSERT_TRUE(flyout->GetIsOpen());
    panel->RemoveChild(*second);
    second.reset();
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_EQ(flyout->GetTarget(), nullptr);

    auto third = std::make_shared<Button>();
    panel->AddChild(third);
    third->SetFlyout(flyout);
    third->PerformClick();
    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_TRUE(third->HasPseudoClass("dropdownopen"));
}

// A flyout opened by code for the button marks it like a click does, and so
// does one already open for it when it is assigned.
TEST_F(ButtonFlyoutTest, TheMarkFollowsTheFlyoutHoweverItOpens)
{
    first->SetFlyout(flyout);
    ASSERT_TRUE(flyout->ShowAt(*first));
    EXPECT_TRUE(ShowsOpen(*first));
    // A new template's root takes the mark at once.
    ApplyPartsTemplate(*first, {});
    EXPECT_TRUE(ShowsOpen(*first));
    ASSERT_TRUE(flyout->TryHide());
    EXPECT_FALSE(ShowsOpen(*first));

    auto other = std::make_shared<Flyout>();
    other->SetContent(std::make_shared<Control>());
    ASSERT_TRUE(other->ShowAt(*second));
    second->SetFlyout(other);
    EXPECT_TRUE(ShowsOpen(*second));
    other->Hide(false);
    EXPECT_FALSE(ShowsOpen(*second));
}

TEST_F(ButtonFlyoutTest, AButtonOutsideAWindowOpensNothing)
{
    auto orphan = std::make_shared<Button>();
    orphan->SetFlyout(flyout);
    int clicks = 0;
    Subscription clicked
        = orphan->SubscribeHandler(ButtonBase::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++clicks; });

    orphan->PerformClick();

    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(orphan->HasPseudoClass("dropdownopen"));
}

} // namespace
} // namespace Tovalin
