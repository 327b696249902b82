/*
 * Clicks a link and checks whether, when and with what address the launcher is called. The fixture
 * puts a fake launcher in the test application's backend and a link in a window, and both the
 * Click handler and the launcher write to one log, so their order can be compared. The tests then
 * vary the address, the command, the window and the enabled state.
 */
#include "tovalin/library/buttons/HyperlinkButton.h"

#include "tests/support/CountingCommand.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

class HyperlinkButtonTest : public ::testing::Test {
protected:
    HyperlinkButtonTest()
    {
        app.platformBackend->launcher = launcher;
        window->SetPresentedRoot(panel);
        window->AddLogicalChild(panel);
        panel->AddChild(link);
        launcher->onOpen = [this] { log.push_back("launch"); };
        clicked = link->SubscribeHandler(
            ButtonBase::ClickEvent(), [this](LogicalObject&, RoutedEventArgs&) { log.push_back("click"); });
    }

    // Declared first, so the application exists before the window and controls are made and
    // outlives them when the fixture is destroyed.
    Testing::WindowTestApplication app;
    std::shared_ptr<Testing::FakeLauncher> launcher = std::make_shared<Testing::FakeLauncher>();
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<HyperlinkButton> link = std::make_shared<HyperlinkButton>();
    std::vector<std::string> log;
    // Declared last, so it is destroyed first, while the link and the log its handler uses are
    // still alive.
    Subscription clicked;
};

// The address goes to the launcher as it is, after the Click event, on every
// click; a failing launcher changes nothing for the button.
TEST_F(HyperlinkButtonTest, EveryClickHandsTheAddressToTheWindowsLauncherAfterClick)
{
    // The space, query and fragment would show up as a difference if the address were escaped or
    // cut on its way to the launcher.
    const std::string address = "https://example.com/a path?q=1#x";
    link->SetNavigateUri(address);
    launcher->status = 5;

    link->PerformClick();
    link->PerformClick();

    EXPECT_EQ(log, (std::vector<std::string> { "click", "launch", "click", "launch" }));
    EXPECT_EQ(launcher->openedUris, (std::vector<std::string> { address, address }));
}

TEST_F(HyperlinkButtonTest, WithoutAnAddressOrAWindowOnlyClickIsRaised)
{
    struct Case {
        const char* name;
        std::string uri;
        bool inWindow;
    };
    // The row outside a window has to stay last: the loop takes the link out of the panel and does
    // not put it back.
    const Case cases[] = {
        { "no address", "", true },
        { "outside a window", "https://example.com/", false },
    };
    for (const Case& c : cases) {
        log.clear();
        link->SetNavigateUri(c.uri);
        if (!c.inWindow)
            panel->RemoveChild(*link);

        link->PerformClick();

        EXPECT_EQ(log, (std::vector<std::string> { "click" })) << c.name;
        // The log is cleared for each row but this list is not, so it must stay empty over all the
        // rows.
        EXPECT_TRUE(launcher->openedUris.empty()) << c.name;
    }
}

TEST_F(HyperlinkButtonTest, ACommandRunsInsteadOfTheNavigation)
{
    link->SetNavigateUri("https://example.com/");
    auto command = std::make_shared<Testing::CountingCommand>(true);
    link->SetCommand(command);

    link->PerformClick();

    EXPECT_EQ(command->executions, 1);
    EXPECT_TRUE(launcher->openedUris.empty());
}

// A command whose target died runs nothing, and the address is not opened
// in its place.
TEST_F(HyperlinkButtonTest, ACommandWithADeadTargetRunsNothing)
{
    link->SetNavigateUri("https://example.com/");
    auto command = std::make_shared<Testing::CountingCommand>(true);
    link->SetCommand(command);
    auto target = std::make_shared<Control>();
    link->SetCommandTarget(target.get());
    // The button was given a raw pointer, which does not keep the target alive, so this reset
    // destroys it before the click.
    target.reset();

    link->PerformClick();

    EXPECT_EQ(command->executions, 0);
    EXPECT_TRUE(launcher->openedUris.empty());
}

TEST_F(HyperlinkButtonTest, ADisabledLinkDoesNothingAndANewOneShowsTheHandCursor)
{
    link->SetNavigateUri("https://example.com/");
    link->SetIsEnabled(false);

    link->PerformClick();

    // A disabled link does not even raise Click, unlike the link without an address, which still
    // does.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(launcher->openedUris.empty());
    // The cursor is read from a new link, so the disabled state above plays no part in it.
    const std::optional<Cursor> cursor = std::make_shared<HyperlinkButton>()->GetCursor();
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(*cursor, Cursor::FromStandard(9));
}

} // namespace
} // namespace Tovalin
