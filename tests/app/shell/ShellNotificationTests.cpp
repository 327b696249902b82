/*
 * Checks when the application offers a new version through a desktop notification and when it
 * holds the offer back. The tests call ShowUpdateNotification directly, without running the
 * application, and count the requests the fake notification manager recorded. The outcome depends
 * on the version still in flight and on the version strings kept in the settings. Answer plays the
 * service's reply: status 0 settles the version, while a failure status frees it for another
 * offer.
 */
#include "tests/app/shell/ShellServicesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace Scrivlet {
namespace {

class UpdateNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.LoadCatalogs();
        shell.application->SetCultureOverride("en");
        shell.application->LoadBrandIcons();
        // With handles issued a showing stays in flight until the test calls Answer, so a test can
        // place a second offer before or after the reply.
        shell.notifications->issueHandles = true;
    }

    Testing::ShellServicesFixture shell;
};

TEST_F(UpdateNotificationTest, OffersTheVersionWithTheBrandIcon)
{
    shell.application->ShowUpdateNotification("2.0.0");
    ASSERT_EQ(shell.notifications->shown.size(), 1u);
    const Tovalin::NotificationRequest& request = shell.notifications->shown[0];
    EXPECT_EQ(request.Id, "com.dovrendal.scrivlet.update");
    EXPECT_EQ(request.Title, "Scrivlet");
    EXPECT_EQ(request.Body, "Scrivlet 2.0.0 is available. Review and download it when convenient.");
    EXPECT_EQ(request.Icon, shell.application->WindowIcon());
    // The comparison above would also hold if both icons were null.
    EXPECT_NE(request.Icon, nullptr);
    EXPECT_TRUE(request.Actions.empty());
    EXPECT_EQ(request.Kind, 1);
}

TEST_F(UpdateNotificationTest, ASkippedOrEmptyVersionIsNeverOffered)
{
    shell.application->Settings().skippedUpdateVersion = "2.0.0";
    shell.application->ShowUpdateNotification("2.0.0");
    shell.application->ShowUpdateNotification("");
    EXPECT_TRUE(shell.notifications->shown.empty());
    // A withheld offer leaves no announced version behind in the settings.
    EXPECT_EQ(shell.application->Settings().announcedUpdateVersion, "");
}

TEST_F(UpdateNotificationTest, AVersionInFlightIsShownOnce)
{
    shell.application->ShowUpdateNotification("2.0.0");
    shell.application->ShowUpdateNotification("2.0.0");
    EXPECT_EQ(shell.notifications->shown.size(), 1u);
}

TEST_F(UpdateNotificationTest, AnAcceptedVersionIsNeverShownAgain)
{
    shell.application->ShowUpdateNotification("2.0.0");
    ASSERT_TRUE(shell.notifications->Answer(0, 0));
    EXPECT_EQ(shell.application->Settings().notifiedUpdateVersion, "2.0.0");
    shell.application->ShowUpdateNotification("2.0.0");
    EXPECT_EQ(shell.notifications->shown.size(), 1u);
    // Acceptance is remembered by version, so 2.1.0 is shown although 2.0.0 was settled.
    shell.application->ShowUpdateNotification("2.1.0");
    EXPECT_EQ(shell.notifications->shown.size(), 2u);
}

TEST_F(UpdateNotificationTest, AFailedShowingMayBeOfferedAgain)
{
    shell.application->ShowUpdateNotification("2.0.0");
    // Status 6 is a failed showing: nothing is stored as notified, and the second offer brings the
    // count to two.
    ASSERT_TRUE(shell.notifications->Answer(0, 6));
    EXPECT_EQ(shell.application->Settings().notifiedUpdateVersion, "");
    shell.application->ShowUpdateNotification("2.0.0");
    EXPECT_EQ(shell.notifications->shown.size(), 2u);
}

// A service that gives no handle never answers: the version must not stay in flight for ever.
TEST_F(UpdateNotificationTest, WithoutAHandleTheVersionIsNotLeftInFlight)
{
    shell.notifications->issueHandles = false;
    shell.application->ShowUpdateNotification("2.0.0");
    shell.application->ShowUpdateNotification("2.0.0");
    // Two requests for one version show that the missing handle ended the first showing at once.
    EXPECT_EQ(shell.notifications->shown.size(), 2u);
}

TEST_F(UpdateNotificationTest, WithoutANotificationServiceNothingIsShown)
{
    shell.platform->notificationManager = nullptr;
    shell.application->ShowUpdateNotification("2.0.0");
    shell.platform->notificationManager = shell.notifications;
    // Nothing was left in flight either.
    shell.application->ShowUpdateNotification("2.0.0");
    EXPECT_EQ(shell.notifications->shown.size(), 1u);
}

} // namespace
} // namespace Scrivlet
