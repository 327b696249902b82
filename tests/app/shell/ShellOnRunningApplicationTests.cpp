/*
 * Checks shell behaviour around a started application: help and feedback links opened while
 * drawing is on, and the notification at start-up. RunThen starts the application on the fake
 * platform, runs the given body and returns after the run, so recorded notifications can be
 * inspected afterwards. The fake launcher calls onOpen when a link is opened, which lets a test
 * sample the drawing state at that very moment. The last test skips the run and so has no session
 * controller.
 */
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/windows/SupportLinks.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/support/FakeLauncher.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Scrivlet {
namespace {

// Sampling the state inside onOpen proves the order, since a check after the call would also pass
// if drawing were switched off too late. When no page can be opened, the help tab of the settings
// window takes over and shows a message.
TEST(ShellLinksWhileRunning, HelpSwitchesDrawingOffFirstAlsoWhenTheBrowserFails)
{
    struct Case {
        const char* name;
        bool withLauncher;
        std::int32_t status;
        bool fallsBack;
    };
    // Status 0 means the page opened. The other two statuses and a missing launcher lead to the
    // same fallback.
    const Case cases[] = {
        { "opened", true, 0, false },
        { "refused", true, 7, true },
        { "malformed", true, 4, true },
        { "no launcher", false, 0, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Testing::InkApplicationOnFakePlatform shell;
        // Made for the row without a launcher too, because the body sets onOpen in each case;
        // there it is not attached to the platform.
        auto launcher = std::make_shared<Tovalin::Testing::FakeLauncher>();
        launcher->status = row.status;
        if (row.withLauncher)
            shell.platform->launcher = launcher;
        shell.RunThen([&] {
            InkApplication& application = *shell.application;
            InkSessionController* controller = application.SessionController();
            ASSERT_NE(controller, nullptr);
            controller->SetDrawingActive(true);
            // Empty means the launcher was not called, which differs from false, called with
            // drawing off.
            std::optional<bool> drawingWhenOpened;
            launcher->onOpen = [&] { drawingWhenOpened = controller->IsDrawingActive(); };

            application.OpenHelp(true);
            EXPECT_FALSE(controller->IsDrawingActive());
            if (row.withLauncher) {
                EXPECT_EQ(drawingWhenOpened, std::optional<bool>(false));
                EXPECT_EQ(launcher->openedUris, (std::vector<std::string> { DocumentationUrl(false) + "#shortcuts" }));
            }
            InkSettingsWindow* window = application.SettingsWindow();
            if (!row.fallsBack) {
                EXPECT_EQ(window, nullptr);
                // Leaves only this row's body; the loop goes on with the next case.
                return;
            }
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->SelectedTab(), InkSettingsWindow::Tab::Help);
            EXPECT_TRUE(window->GetControls().helpMessageText->GetIsVisible());
        });
    }
}

TEST(ShellLinksWhileRunning, FeedbackMailSwitchesDrawingOffBeforeTheMailProgramOpens)
{
    Testing::InkApplicationOnFakePlatform shell;
    auto launcher = std::make_shared<Tovalin::Testing::FakeLauncher>();
    // The launcher refuses, so the test covers the failure path as well as the order.
    launcher->status = 7;
    shell.platform->launcher = launcher;
    shell.RunThen([&] {
        InkSessionController* controller = shell.application->SessionController();
        ASSERT_NE(controller, nullptr);
        controller->SetDrawingActive(true);
        std::optional<bool> drawingWhenOpened;
        launcher->onOpen = [&] { drawingWhenOpened = controller->IsDrawingActive(); };
        // The launcher's status comes back unchanged, so the caller can tell the user about the
        // failure.
        EXPECT_EQ(shell.application->OpenFeedbackMail(), 7);
        EXPECT_EQ(drawingWhenOpened, std::optional<bool>(false));
        // The mail failure names the support address in the user's language.
        EXPECT_EQ(shell.application->Localize("scrivlet.settings.emailFailed"),
            "Could not open your email app. Send your message to support@dovrendal.invalid.");
    });
}

TEST(ShellReadyNotification, StartUpShowsItWithTheBrandIcon)
{
    Testing::InkApplicationOnFakePlatform shell;
    // An empty body is enough, as the notification belongs to start-up itself.
    shell.RunThen({});
    ASSERT_EQ(shell.notifications->shown.size(), 1u);
    const Tovalin::NotificationRequest& request = shell.notifications->shown[0];
    EXPECT_EQ(request.Id, "com.dovrendal.scrivlet.ready");
    EXPECT_EQ(request.Title, "Scrivlet");
    EXPECT_EQ(request.Body, "Scrivlet is running. Use the toolbar or the draw shortcut to annotate the screen.");
    ASSERT_NE(request.Icon, nullptr);
    EXPECT_EQ(request.Icon->Representations().size(), 9u);
    EXPECT_TRUE(request.Actions.empty());
    EXPECT_EQ(request.Kind, 1);
}

TEST(ShellReadyNotification, NotShownWhenTheUserTurnedItOff)
{
    Testing::InkApplicationOnFakePlatform shell;
    // Must be written before the run, which reads the settings as it starts.
    shell.WriteSettingsFile({ { "notifyOnLaunch", "false" } });
    shell.RunThen({});
    EXPECT_TRUE(shell.notifications->shown.empty());
}

TEST(ShellReadyNotification, NotShownWithoutASessionController)
{
    Testing::InkApplicationOnFakePlatform shell;
    // The application was built but not run, so even a direct call finds no session and shows
    // nothing.
    shell.application->ShowReadyNotification();
    EXPECT_TRUE(shell.notifications->shown.empty());
}

} // namespace
} // namespace Scrivlet
