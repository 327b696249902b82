/*
 * Checks the toolbar's update badge and the prompt flyout that belongs to it, on a complete
 * session over the fake platform. A test offers a version through the settings and a badge
 * refresh, then reads back the badge's visibility, tooltip and automation name, or the flyout's
 * state and text. The prompt is opened by ShowUpdatePrompt, whose result says whether it is
 * showing. An offered version must come first, since the prompt is refused while the badge is
 * hidden.
 */
#include "app/toolbar/InkToolbarWindow.h"

#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"
#include "app/windows/InkSettingsWindow.h"
#include "tests/app/toolbar/InkToolbarSession.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace Scrivlet {
namespace {

class InkToolbarUpdateBadgeTest : public ::testing::Test {
protected:
    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }
    InkSettings& Settings() const { return session.application->Settings(); }

    // What the application does when it learns of a version.
    void Offer(const std::string& version)
    {
        // The version goes into the settings before the refresh because the badge takes it from
        // there; the final settle lets posted work run and draws a frame before anything is
        // asserted.
        Settings().availableUpdateVersion = version;
        session.controller->RefreshUpdateBadge();
        toolbar.Settle();
    }

    std::string PromptText() const
    {
        // The prompt's content is the TextBlock itself, with no border around it. A flyout without
        // content, or with other content, gives "(no prompt)", which matches none of the expected
        // texts.
        auto* text = dynamic_cast<Tovalin::TextBlock*>(Toolbar().UpdateFlyout()->GetContent().get());
        return text != nullptr ? text->GetText() : std::string("(no prompt)");
    }

    // A coordinator that never checks on its own: whether an update is available follows the settings.
    Testing::InkToolbarSession toolbar { [](Testing::InkSessionWithFakeServices& session) {
        // Both lines run before the controller starts, so the toolbar is built with the
        // coordinator already present, and automatic checking is off before the coordinator is set
        // up.
        session.application->Settings().autoCheckUpdates = false;
        session.application->SetUpUpdateCoordinator();
    } };
    // Refers into the toolbar member, so it must stay declared after it: members are initialised
    // in declaration order.
    Testing::InkSessionWithFakeServices& session = toolbar.session;
};

TEST_F(InkToolbarUpdateBadgeTest, TheBadgeShowsWhileAnUpdateIsAvailableAndNamesTheVersion)
{
    Tovalin::CommandBarButton& badge = *Toolbar().UpdateBadge();
    struct Case {
        const char* version;
        bool visible;
        const char* text;
    };
    // Visibility alternates from row to row, so each row after the first has to undo what the
    // previous one left. The empty version is still put into the text, which is why two spaces
    // follow "Version" there.
    const Case cases[] = {
        { "", false, "Version  is available; select to review the update" },
        { "1.3.0", true, "Version 1.3.0 is available; select to review the update" },
        // Not newer than the running version: no badge, whatever the tooltip says.
        { "1.2.3", false, "Version 1.2.3 is available; select to review the update" },
        { "2.0.0", true, "Version 2.0.0 is available; select to review the update" },
    };
    for (const Case& c : cases) {
        Offer(c.version);
        EXPECT_EQ(badge.GetIsVisible(), c.visible) << c.version;
        EXPECT_EQ(Testing::InkToolbarSession::TipText(badge), c.text);
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(badge), c.text);
        EXPECT_EQ(Tovalin::ToolTip::GetInitialShowDelay(badge), 350);
    }
}

TEST_F(InkToolbarUpdateBadgeTest, ThePromptOpensOnlyForAVersionWhileTheBadgeShows)
{
    struct Case {
        const char* name;
        const char* available;
        const char* announced;
        bool toolbarShown;
    };
    // Each row breaks one condition and keeps the others: no badge, nothing announced, or no
    // toolbar on screen.
    const Case refused[] = {
        { "no update", "", "1.3.0", true },
        { "an empty version", "1.3.0", "", true },
        { "a hidden toolbar", "1.3.0", "1.3.0", false },
    };
    for (const Case& c : refused) {
        Offer(c.available);
        if (!c.toolbarShown)
            session.controller->HideToolbar();
        EXPECT_FALSE(Toolbar().ShowUpdatePrompt(c.announced)) << c.name;
        EXPECT_FALSE(Toolbar().UpdateFlyout()->IsOpen()) << c.name;
        // Runs for each row, so the next one starts with a shown toolbar whatever this one did.
        session.controller->ShowToolbar();
    }
    ASSERT_FALSE(Toolbar().UpdateFlyout()->IsOpen());

    Offer("1.3.0");
    // The announced version, which may run ahead of the remembered one, names the prompt.
    ASSERT_TRUE(Toolbar().ShowUpdatePrompt("1.3.1"));
    EXPECT_TRUE(Toolbar().UpdateFlyout()->IsOpen());
    EXPECT_EQ(PromptText(), "Version 1.3.1 is available");
    auto* text = dynamic_cast<Tovalin::TextBlock*>(Toolbar().UpdateFlyout()->GetContent().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Tovalin::TextElement::GetFontWeight(*text).Value, 600);

    // The next state refresh follows a changed remembered version.
    Settings().availableUpdateVersion = "1.4.0";
    // Only the setting and a state refresh are involved here: the open prompt changes from 1.3.1
    // to 1.4.0 without another announcement.
    Toolbar().RefreshState();
    EXPECT_EQ(PromptText(), "Version 1.4.0 is available");

    // A second announcement finds the prompt open and leaves it so.
    EXPECT_TRUE(Toolbar().ShowUpdatePrompt("1.4.0"));
    // The call above returns true although the prompt was already open, so the result means "is
    // showing" rather than "was opened now".
    EXPECT_TRUE(Toolbar().UpdateFlyout()->IsOpen());
    EXPECT_EQ(PromptText(), "Version 1.4.0 is available");

    // No update any more: the prompt goes with the badge.
    Offer("");
    EXPECT_FALSE(Toolbar().UpdateBadge()->GetIsVisible());
    EXPECT_FALSE(Toolbar().UpdateFlyout()->IsOpen());
}

TEST_F(InkToolbarUpdateBadgeTest, ThePromptClosesTheOtherFlyoutsAndPassingTheBadgeKeepsIt)
{
    Offer("1.3.0");
    // Hovering is enough to open the fade flyout, which gives the prompt something to close.
    toolbar.Hover(*Toolbar().FadeButton());
    ASSERT_TRUE(Toolbar().FadeFlyout()->IsOpen());
    ASSERT_TRUE(Toolbar().ShowUpdatePrompt("1.3.0"));
    EXPECT_FALSE(Toolbar().FadeFlyout()->IsOpen());
    EXPECT_TRUE(Toolbar().UpdateFlyout()->IsOpen());

    toolbar.Hover(*Toolbar().UpdateBadge());
    EXPECT_TRUE(Toolbar().UpdateFlyout()->IsOpen());
    // Another flyout opening hides the prompt but keeps its text for the next showing.
    toolbar.Hover(*Toolbar().FadeButton());
    EXPECT_TRUE(Toolbar().FadeFlyout()->IsOpen());
    EXPECT_FALSE(Toolbar().UpdateFlyout()->IsOpen());
    EXPECT_EQ(PromptText(), "Version 1.3.0 is available");
}

TEST_F(InkToolbarUpdateBadgeTest, ClickingTheBadgeClosesThePromptAndOpensTheUpdateSettings)
{
    Offer("1.3.0");
    ASSERT_TRUE(Toolbar().ShowUpdatePrompt("1.3.0"));
    // The click moves onto the badge first, then presses and releases, so the prompt also has to
    // cope with the pointer entering the badge.
    toolbar.Click(*Toolbar().UpdateBadge());
    EXPECT_FALSE(Toolbar().UpdateFlyout()->IsOpen());
    // Fetched after the click, because the click is what brings the settings window up.
    InkSettingsWindow* settings = session.application->SettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetIsPlatformVisible());
    EXPECT_EQ(settings->SelectedTab(), InkSettingsWindow::Tab::About);
}

} // namespace
} // namespace Scrivlet
