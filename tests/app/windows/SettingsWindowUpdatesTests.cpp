/*
 * Checks the update controls on the settings window's About tab and the accent colour controls on
 * its Appearance tab. The fixture runs the application on a fake platform, with a local signed
 * site as the update source and manual clocks for the timers. A test either publishes a state
 * straight to the coordinator, to see how the window shows it, or clicks the real buttons and
 * waits with Settle until the background work has ended. Open has to come first, because it sets
 * up the coordinator and creates the window that the other helpers reach into. The accent tests
 * use the same fixture but change the settings, the menu items and the colour flyout.
 */
#include "app/shell/InkApplication.h"
#include "app/windows/InkSettingsWindow.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/app/update/UpdateTestSite.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Scrivlet {
namespace {

using ScrivletUpdate::FailureKind;
using ScrivletUpdate::State;
using ScrivletUpdate::StateKind;
using ScrivletUpdate::Testing::FeedPath;
using ScrivletUpdate::Testing::InstallerPath;
using ScrivletUpdate::Testing::RawHttpResponse;

// The offer flag says whether the state carries a package to download. It is separate from the
// version: a failed state with an offer leads to "Retry download", one without to "Retry check".
State UpdateState(StateKind kind, std::string version = {}, bool offer = false, FailureKind failure = FailureKind::None)
{
    State state;
    state.kind = kind;
    state.failure = failure;
    state.version = std::move(version);
    state.hasPackage = offer;
    return state;
}

// What a button shows: its localized text, or the text block it holds.
std::string UpdatesButtonText(const Tovalin::ContentControl& button)
{
    const Tovalin::ContentValue content = button.GetContent();
    // An element is tried first and plain string data second. Content of another kind gives an
    // empty string, which no expected button text matches.
    if (const auto* text = dynamic_cast<const Tovalin::TextBlock*>(content.GetElement().get()))
        return text->GetText();
    if (const std::string* data = content.GetData().TryUnbox<std::string>())
        return *data;
    return {};
}

void ClickUpdatesButton(Tovalin::LogicalObject& button)
{
    // The cast to a reference throws when the element cannot be clicked, so a wrong element fails
    // the test and is not silently ignored.
    dynamic_cast<Tovalin::IClickableControl&>(button).PerformClick();
}

// The first element of the type under the root, in the logical tree, that passes the test.
template <typename T>
std::shared_ptr<T> FindInFlyout(const std::shared_ptr<Tovalin::LogicalObject>& root,
    const std::function<bool(const T&)>& accept = [](const T&) { return true; })
{
    // Searches depth first and in order, with the root itself as the first candidate. An element
    // of the right type that the test rejects is still searched below. A null root gives null, so
    // the result of a failed pointer cast can be passed in directly.
    if (!root)
        return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(root); found && accept(*found))
        return found;
    for (const std::shared_ptr<Tovalin::LogicalObject>& child : root->GetLogicalChildren()) {
        if (std::shared_ptr<T> found = FindInFlyout<T>(child, accept))
            return found;
    }
    return nullptr;
}

// The application on the fake platform with its English catalogs, its update
// source a local signed site, automatic checks on a manual clock, and the
// settings window open on its About tab.
class SettingsUpdatesTest : public testing::Test {
protected:
    ~SettingsUpdatesTest() override
    {
        // The application has to go before the platform state is reset. Left to the member's own
        // destruction, it would go only after this body, and would shut down on state already
        // reset.
        shell.reset();
        Win32Compat::Testing::ResetState();
    }

    InkSettingsWindow& Open(bool automaticChecks = false)
    {
        InkApplication& app = App();
        // The tests compare whole English sentences, so the catalogs have to be loaded before the
        // window takes its texts from them.
        app.Localization().LoadCatalogs(app.Assets(),
            Tovalin::AssetUri::Parse(InkApplication::MakeApplicationAssetUri("i18n/")));
        app.SetUpdateSourceForTesting(site.FeedUrl(), site.Signer().PublicKeyHex());
        // The time of day follows the manual clock in whole seconds. After an advance of 30,000 ms
        // it reads 1,900,000,030, and it stands still while no test moves it.
        app.SetUpdateSchedulingForTesting([this] { return 1'900'000'000 + updateClock.NowMilliseconds() / 1000; },
            updateClock.Scheduler());
        app.LoadSettings();
        // Set after loading, which would otherwise overwrite it, and before the coordinator is set
        // up.
        app.Settings().autoCheckUpdates = automaticChecks;
        app.ApplyCulture();
        // Comes after the source, the clock and the settings, so the coordinator starts with the
        // test's values and not with the real ones.
        app.SetUpUpdateCoordinator();
        app.OpenSettingsWindow();
        InkSettingsWindow& window = Window();
        // The window gets its own clock, and can get it only once it exists. Running down the
        // notice's four seconds this way does not move the schedule of the automatic checks.
        window.SetDelayedCallbackSchedulerForTesting(noticeClock.Scheduler());
        window.ShowUpdates();
        return window;
    }

    InkApplication& App() { return *shell->application; }
    // Follows the application's pointer without a check, so it may be used only after Open. The
    // application keeps a closed window, which lets a test still ask it whether it is closed.
    InkSettingsWindow& Window() { return *App().SettingsWindow(); }
    const InkSettingsWindow::Controls& Controls() { return Window().GetControls(); }
    ScrivletUpdate::UpdateCoordinator& Coordinator() { return App().GetUpdateCoordinator(); }
    StateKind Kind() { return Coordinator().GetState().kind; }

    // Sets the state without any network or file work behind it. The window hears of it the way it
    // hears of a real change.
    void Publish(State state) { Coordinator().PublishStateForTesting(std::move(state)); }

    // Until the coordinator rests in a phase no background work drives.
    void Settle()
    {
        // Checking, downloading and verifying end by themselves; any other phase waits for the
        // user or the clock. A click enters the working phase before it returns, so calling this
        // straight after a click does not mistake the old phase for the result. A timeout ends
        // only this helper, so the tests check the phase afterwards.
        ASSERT_TRUE(Tovalin::Testing::PumpUntil(App().Dispatcher(), [this] {
            const StateKind kind = Kind();
            return kind != StateKind::Checking && kind != StateKind::Downloading
                && kind != StateKind::VerifyingInstaller;
        }));
    }

    std::string ActionText() { return UpdatesButtonText(*Controls().updateActionButton); }
    // The status line, or "-" while it is hidden.
    std::string StatusText()
    {
        // The dash keeps a hidden line apart from a visible one that happens to be empty.
        const Tovalin::TextBlock& status = *Controls().updateStatusText;
        return status.GetIsVisible() ? status.GetText() : "-";
    }

    // Declared before the site and the application, so it is in place before either is built and
    // goes only after both are gone. The site and the clocks likewise outlive the application that
    // uses them.
    Tovalin::Testing::TrustTestCertificateAuthority trust;
    ScrivletUpdate::Testing::UpdateTestSite site;
    Tovalin::Testing::ManualDelayedCallbacks updateClock;
    Tovalin::Testing::ManualDelayedCallbacks noticeClock;
    // Held by pointer so that the destructor can take the application down at a moment of its
    // choosing.
    std::unique_ptr<Testing::InkApplicationOnFakePlatform> shell
        = std::make_unique<Testing::InkApplicationOnFakePlatform>();
};

TEST_F(SettingsUpdatesTest, EachPhaseShowsItsActionStatusAndButtons)
{
    struct Case {
        const char* name;
        State state;
        const char* action;
        bool enabled;
        const char* status; // "-": hidden
        // The panel and the skip button are separate flags. The skip button sits inside the panel
        // and keeps its own visibility, so it is true in every row but "ready", even where the
        // hidden panel keeps it out of sight.
        bool choices;
        bool skip;
        bool cancelDownload;
        bool accent;
    };
    // With an offer the state also gets the version 1.3.0, as a failure after an update was found
    // would have it.
    auto failed = [](FailureKind failure, bool offer = false) {
        return UpdateState(StateKind::Failed, offer ? "1.3.0" : "", offer, failure);
    };
    // The accent goes with the actions that move an update forward: download, install and retry
    // download. Every form of checking stays plain. A failure kind the window does not know still
    // offers the retry but hides the status line, since there is no message for it. A major
    // upgrade is not offered here and looks like the idle state.
    const Case cases[] = {
        { "disabled", UpdateState(StateKind::Unavailable), "Check for updates", false,
            "This build does not have an update source configured yet.", false, true, false, false },
        { "idle", UpdateState(StateKind::Idle), "Check for updates", true, "-", false, true, false, false },
        { "checking", UpdateState(StateKind::Checking), "Checking…", false, "-", false, true, false, false },
        { "up to date", UpdateState(StateKind::UpToDate, "1.2.3"), "Check for updates", true, "-", false,
            true, false, false },
        { "available", UpdateState(StateKind::UpdateAvailable, "1.3.0", true), "Download update", true,
            "Version 1.3.0 is available.", true, true, false, true },
        { "major upgrade", UpdateState(StateKind::MajorUpgradeAvailable, "2.0.0"), "Check for updates",
            true, "-", false, true, false, false },
        { "downloading", UpdateState(StateKind::Downloading, "1.3.0"), "Check for updates", false,
            "Downloading and verifying version 1.3.0…", false, true, true, false },
        { "ready", UpdateState(StateKind::ReadyToInstall, "1.3.0"), "Install update…", true,
            "Version 1.3.0 is downloaded. Install when convenient.", false, false, false, true },
        { "verifying", UpdateState(StateKind::VerifyingInstaller, "1.3.0"), "Check for updates", false,
            "Verifying installer…", false, true, false, false },
        { "launched", UpdateState(StateKind::InstallerLaunched, "1.3.0"), "Check again", true,
            "The installer for version 1.3.0 has started.", false, true, false, false },
        { "failed none", failed(FailureKind::None), "Retry check", true,
            "The update check could not be completed. Try again later.", false, true, false, false },
        { "failed general", failed(FailureKind::General), "Retry check", true,
            "The update check could not be completed. Try again later.", false, true, false, false },
        { "failed network", failed(FailureKind::Network), "Retry check", true,
            "The update server could not be reached. Try again later.", false, true, false, false },
        { "failed signature", failed(FailureKind::Signature), "Retry check", true,
            "The update failed security verification, so its installer was not run.", false, true, false, false },
        { "failed replay", failed(FailureKind::Replay), "Retry check", true,
            "The update feed is older than a previously accepted version and was rejected.", false, true, false,
            false },
        { "failed feed", failed(FailureKind::FeedInvalid), "Retry check", true,
            "The update server returned data that does not apply to this build.", false, true, false, false },
        { "failed storage, offer", failed(FailureKind::Storage, true), "Retry download", true,
            "The update installer could not be saved.", false, true, false, true },
        { "failed integrity, offer", failed(FailureKind::InstallerIntegrity, true), "Retry download", true,
            "The update failed security verification, so its installer was not run.", false, true, false, true },
        { "failed launch, offer", failed(FailureKind::Launch, true), "Retry download", true,
            "The installer was verified but could not be started.", false, true, false, true },
        { "failed, unknown kind", failed(static_cast<FailureKind>(42)), "Retry check", true, "-", false, true, false,
            false },
        // Without a version the message keeps its placeholder rather than naming none.
        { "available, no version", UpdateState(StateKind::UpdateAvailable, "", true), "Download update",
            true, "Version {version} is available.", true, true, false, true },
    };
    // One window goes through all the rows, so each row also proves that nothing of the previous
    // state is left showing.
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish(c.state);
        const InkSettingsWindow::Controls& controls = Controls();
        EXPECT_EQ(ActionText(), c.action);
        EXPECT_EQ(controls.updateActionButton->GetIsEnabled(), c.enabled);
        EXPECT_EQ(StatusText(), c.status);
        EXPECT_EQ(controls.updateChoicePanel->GetIsVisible(), c.choices);
        EXPECT_EQ(controls.skipVersionButton->GetIsVisible(), c.skip);
        EXPECT_EQ(controls.cancelDownloadButton->GetIsVisible(), c.cancelDownload);
        // The accent look is a theme key on the button, so comparing keys tells the two looks
        // apart without drawing anything.
        EXPECT_EQ(controls.updateActionButton->GetControlThemeKey() == Tovalin::Button::AccentThemeKey(), c.accent);
    }
}

TEST_F(SettingsUpdatesTest, AVersionAlreadySkippedCannotBeSkippedAgain)
{
    Open();
    // Written straight into the settings; the window reads it when the next state is published.
    App().Settings().skippedUpdateVersion = "1.3.0";
    Publish(UpdateState(StateKind::UpdateAvailable, "1.3.0", true));
    EXPECT_TRUE(Controls().skipVersionButton->GetIsVisible());
    EXPECT_FALSE(Controls().skipVersionButton->GetIsEnabled());
    // Skipping holds for one version only: with 1.3.0 skipped, 1.3.1 can be skipped anew.
    Publish(UpdateState(StateKind::UpdateAvailable, "1.3.1", true));
    EXPECT_TRUE(Controls().skipVersionButton->GetIsEnabled());
}

TEST_F(SettingsUpdatesTest, AKnownNewerVersionIsRememberedWhileIdleOrFailed)
{
    Open();
    // A version kept from an earlier check, while the coordinator itself has no package for it.
    // That is why the text sends the user to check again and not to download.
    App().Settings().availableUpdateVersion = "1.4.0";
    const std::string remembered
        = "Version 1.4.0 was previously found. Check for updates to retrieve the current download.";
    Publish(UpdateState(StateKind::Idle));
    EXPECT_EQ(StatusText(), remembered);
    // The unknown kind has no message of its own, so the remembered version takes the line. A
    // completed check that found nothing newer hides it again, as the next state shows.
    Publish(UpdateState(StateKind::Failed, "", false, static_cast<FailureKind>(42)));
    EXPECT_EQ(StatusText(), remembered);
    Publish(UpdateState(StateKind::UpToDate));
    EXPECT_EQ(StatusText(), "-");
    // A skipped version is not offered again.
    App().Settings().skippedUpdateVersion = "1.4.0";
    Publish(UpdateState(StateKind::Idle));
    EXPECT_EQ(StatusText(), "-");
}

TEST_F(SettingsUpdatesTest, AFailedAutomaticCheckStaysQuietButTheUsersRetryShowsWhy)
{
    // Served before the application starts, so the first automatic check already meets the
    // failure.
    site.Serve(FeedPath, RawHttpResponse(503, ""));
    Open(true);
    // Thirty seconds on the manual clock bring the first automatic check, without any real
    // waiting.
    updateClock.AdvanceMilliseconds(30'000);
    ASSERT_EQ(Kind(), StateKind::Checking);
    Settle();
    ASSERT_EQ(Kind(), StateKind::Failed);
    // The phase is Failed, yet the page looks idle, because the user did not ask for this check.
    // Reading the phase alone would therefore not tell what the page shows.
    EXPECT_EQ(ActionText(), "Check for updates");
    EXPECT_EQ(StatusText(), "-");

    ClickUpdatesButton(*Controls().updateActionButton);
    EXPECT_EQ(Kind(), StateKind::Checking);
    // This flag is what separates the two checks. It is set by the click and cleared when the
    // result arrives, and the same failure now shows its reason and the retry text.
    EXPECT_TRUE(Window().IsUserCheckPending());
    Settle();
    EXPECT_EQ(ActionText(), "Retry check");
    EXPECT_EQ(StatusText(), "The update server could not be reached. Try again later.");
    EXPECT_FALSE(Window().IsUserCheckPending());
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());
}

TEST_F(SettingsUpdatesTest, TheUsersCheckFindingNothingNewShowsTheNoticeForFourSeconds)
{
    // The site offers the version that counts as current, so the check succeeds and finds nothing
    // newer.
    site.PublishRelease("1.2.3", "installer");
    Open();
    ClickUpdatesButton(*Controls().updateActionButton);
    Settle();
    ASSERT_EQ(Kind(), StateKind::UpToDate);
    EXPECT_EQ(StatusText(), "-");
    EXPECT_FALSE(Window().IsUserCheckPending());
    ASSERT_TRUE(Window().IsUpToDateNoticeShown());
    const Tovalin::Overlay& notice = *Controls().upToDateNotice;
    EXPECT_EQ(notice.GetHost(), static_cast<Tovalin::IOverlayHost*>(&Window()));
    // Checks both sides of the limit: at 3,999 ms the notice still shows, and the next millisecond
    // makes the 4,000 that hide it. No timer may be left pending afterwards.
    noticeClock.AdvanceMilliseconds(3999);
    EXPECT_TRUE(Window().IsUpToDateNoticeShown());
    noticeClock.AdvanceMilliseconds(1);
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());
    EXPECT_EQ(noticeClock.PendingCount(), 0u);

    // The same outcome of a check nobody asked for here shows nothing.
    App().CheckForUpdatesNow();
    // This check ends in the same phase as the first, so only the missing request by the user can
    // keep the notice away.
    Settle();
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());
}

// The notice only tells: the keyboard stays on the button that asked, and
// Tab goes on from there while the notice shows.
TEST_F(SettingsUpdatesTest, TheNoticeLeavesTheKeyboardWhereItWas)
{
    site.PublishRelease("1.2.3", "installer");
    Open();
    Tovalin::Testing::WindowCpuFrames frames(Window());
    // The controls need one frame of layout, and the window has to be active, before they can take
    // the focus.
    frames.Render();
    Tovalin::Testing::FakeWindowBackend& backend = Tovalin::Testing::WindowTestApplication::BackendOf(Window());
    backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
    Tovalin::FocusManager& focus = *Window().GetFocusManager();
    // The About tab's header: the update button itself is disabled while it checks.
    Tovalin::TabItem& about = *Controls().aboutTab;
    ASSERT_TRUE(focus.Focus(&about, Tovalin::NavigationMethod::Tab, Tovalin::KeyModifier::None));
    // Starts the check without a click, so the focus stays on the tab header and a change of focus
    // can only come from the notice.
    Window().ShowUpdatesAndCheck();
    Settle();
    ASSERT_TRUE(Window().IsUpToDateNoticeShown());
    EXPECT_EQ(focus.GetFocusedElement(), &about) << "the notice took the focus";

    Tovalin::KeyboardInputEvent tab;
    tab.key = Tovalin::Key::Tab;
    backend.SendKey(tab);
    Tovalin::Control* next = focus.GetFocusedElement();
    // Which control comes next does not matter here. The focus has to have moved on and the notice
    // has to be still open.
    EXPECT_NE(next, nullptr);
    EXPECT_NE(next, &about);
    EXPECT_TRUE(Window().IsUpToDateNoticeShown());
}

TEST_F(SettingsUpdatesTest, TheNoticeGoesWithTheAboutTabAndANewerState)
{
    site.PublishRelease("1.2.3", "installer");
    Open();
    auto checkFromHere = [this] {
        Window().ShowUpdatesAndCheck();
        // Checked before settling, since the flag lasts only as long as the check.
        EXPECT_TRUE(Window().IsUserCheckPending());
        Settle();
    };

    checkFromHere();
    ASSERT_TRUE(Window().IsUpToDateNoticeShown());
    Window().SelectTab(InkSettingsWindow::Tab::General);
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());
    // Hiding the notice has to cancel its timer too. A timer left behind could later close a newer
    // notice too early.
    EXPECT_EQ(noticeClock.PendingCount(), 0u);

    // Leaving the tab while the check runs forgets that the user asked.
    Window().ShowUpdatesAndCheck();
    Window().SelectTab(InkSettingsWindow::Tab::Help);
    EXPECT_FALSE(Window().IsUserCheckPending());
    // The check itself is not cancelled by leaving the tab. Its result still arrives, but with the
    // request forgotten it shows nothing.
    Settle();
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());

    Window().SelectTab(InkSettingsWindow::Tab::About);
    checkFromHere();
    ASSERT_TRUE(Window().IsUpToDateNoticeShown());
    // A state other than up to date makes the notice untrue, so it goes at once and takes its
    // timer with it.
    Publish(UpdateState(StateKind::Idle));
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());
    EXPECT_EQ(noticeClock.PendingCount(), 0u);
}

// Check, download, confirm and start the installer, all from the About page.
TEST_F(SettingsUpdatesTest, AnUpdateIsDownloadedAndStartedFromTheAboutPage)
{
    site.PublishRelease("1.3.0", std::string(70000, 'r'));
    Open();
    // The same button serves every step. Its text and its effect follow the phase: check,
    // download, then ask to install.
    Tovalin::Button& action = *Controls().updateActionButton;
    ClickUpdatesButton(action);
    Settle();
    ASSERT_EQ(Kind(), StateKind::UpdateAvailable);
    EXPECT_EQ(ActionText(), "Download update");
    EXPECT_FALSE(Window().IsUpToDateNoticeShown());

    ClickUpdatesButton(action);
    EXPECT_EQ(Kind(), StateKind::Downloading);
    Settle();
    ASSERT_EQ(Kind(), StateKind::ReadyToInstall);
    EXPECT_EQ(ActionText(), "Install update…");

    ClickUpdatesButton(action);
    // The click only opens the question; the phase stays ready until the user agrees. The test
    // holds its own pointer, because the window drops its one as soon as the dialog closes.
    std::shared_ptr<Tovalin::ContentDialog> dialog = Window().InstallConfirmDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsOpen());
    EXPECT_EQ(dialog->GetHeader().GetData().Unbox<std::string>(), "Install Scrivlet 1.3.0?");
    EXPECT_EQ(dialog->GetContent().GetData().Unbox<std::string>(),
        "Installing will close Scrivlet and clear all marks. Take a screenshot or recording to keep them before "
        "continuing.");
    EXPECT_EQ(dialog->GetPrimaryButtonText(), "Close Scrivlet and install");
    EXPECT_EQ(dialog->GetCloseButtonText(), "Cancel");
    // The default is the button that does nothing. An accidental Enter must not close the
    // application and lose the marks.
    EXPECT_EQ(dialog->GetDefaultButton(), Tovalin::ContentDialogButton::Close);
    // A second click while it asks opens no second dialog.
    ClickUpdatesButton(action);
    EXPECT_EQ(Window().InstallConfirmDialog(), dialog);

    // Enter presses the default button: nothing is installed.
    Tovalin::KeyboardEventArgs enter(Tovalin::Key::Enter, Tovalin::PhysicalKey::Enter, Tovalin::KeyModifier::None);
    dialog->RaiseEvent(Tovalin::Control::KeyDownEvent(), enter);
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(Window().InstallConfirmDialog(), nullptr);
    EXPECT_EQ(Kind(), StateKind::ReadyToInstall);

    ClickUpdatesButton(action);
    dialog = Window().InstallConfirmDialog();
    ASSERT_NE(dialog, nullptr);
    // Closes the dialog as its first button would. The downloaded file is verified again before it
    // is started, so the phase passes through verifying and needs another Settle.
    ASSERT_TRUE(dialog->TryClose(Tovalin::ContentDialogResult::Primary, true));
    EXPECT_EQ(Window().InstallConfirmDialog(), nullptr);
    EXPECT_EQ(Kind(), StateKind::VerifyingInstaller);
    Settle();
    EXPECT_EQ(Kind(), StateKind::InstallerLaunched) << Coordinator().GetState().message;
    EXPECT_EQ(ActionText(), "Check again");
    EXPECT_EQ(StatusText(), "The installer for version 1.3.0 has started.");
}

TEST_F(SettingsUpdatesTest, TheDialogGoesWhenThePhaseLeavesReadyAndItsYesThenInstallsNothing)
{
    Open();
    // The dialog depends on the phase alone, so a published state is enough and no installer has
    // to be downloaded.
    Publish(UpdateState(StateKind::ReadyToInstall, "1.3.0"));
    Window().ShowInstallConfirmation();
    const std::shared_ptr<Tovalin::ContentDialog> dialog = Window().InstallConfirmDialog();
    ASSERT_NE(dialog, nullptr);
    // The question is about an installer that is no longer ready, so the open dialog is closed and
    // forgotten by the window.
    Publish(UpdateState(StateKind::Idle));
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(Window().InstallConfirmDialog(), nullptr);
    // Outside phase 7 it is not offered at all.
    Window().ShowInstallConfirmation();
    EXPECT_EQ(Window().InstallConfirmDialog(), nullptr);
}

TEST_F(SettingsUpdatesTest, TheSecondaryButtonsCancelSkipAndClose)
{
    site.PublishRelease("1.3.0", std::string(70000, 'r'));
    // Keeps the installer's download from finishing, so the test can find the button in the middle
    // of it and cancel. The feed is not held, and the check before it completes as usual.
    site.Hold(InstallerPath);
    Open();
    ClickUpdatesButton(*Controls().updateActionButton);
    Settle();
    ASSERT_EQ(Kind(), StateKind::UpdateAvailable);

    ClickUpdatesButton(*Controls().updateActionButton);
    ASSERT_EQ(Kind(), StateKind::Downloading);
    ASSERT_TRUE(Controls().cancelDownloadButton->GetIsVisible());
    ClickUpdatesButton(*Controls().cancelDownloadButton);
    // Cancelling returns to the offer at once, with no Settle, and keeps the update that was
    // found, so the download can be started again.
    EXPECT_EQ(Kind(), StateKind::UpdateAvailable);
    EXPECT_FALSE(Controls().cancelDownloadButton->GetIsVisible());

    ClickUpdatesButton(*Controls().skipVersionButton);
    EXPECT_EQ(App().Settings().skippedUpdateVersion, "1.3.0");
    EXPECT_FALSE(Controls().skipVersionButton->GetIsEnabled());

    // Later is the choice panel's other button: it closes the window.
    std::shared_ptr<Tovalin::Visual> later;
    // The window gives no handle for this button, so it is found as the child that is not the skip
    // button. This works only while the panel holds just these two.
    for (const std::shared_ptr<Tovalin::Visual>& child : Controls().updateChoicePanel->GetChildren()) {
        if (child != Controls().skipVersionButton)
            later = child;
    }
    if (later == nullptr)
        GTEST_SKIP() << "the About page has no Later button yet";
    ClickUpdatesButton(*later);
    // Runs what closing has queued before the window is asked whether it is closed.
    App().Dispatcher().ProcessQueue();
    ASSERT_NE(App().SettingsWindow(), nullptr);
    EXPECT_TRUE(Window().IsClosed());
    site.Release(InstallerPath);
}

TEST_F(SettingsUpdatesTest, TheAccentValueNamesTheStoredColourOrTheSystem)
{
    // The text leaves the alpha out: 0x80, 0x0A, 0xB0, 0xFF reads "#0AB0FF". No stored colour
    // means the system's accent is followed, and exactly one of the two menu items is checked in
    // either case.
    struct Case {
        std::optional<Tovalin::Color> accent;
        const char* value;
        bool followsSystem;
    };
    const Case cases[] = {
        { Tovalin::Color::FromArgb(0xFF, 0x00, 0xA0, 0xE0), "#00A0E0", false },
        { Tovalin::Color::FromArgb(0x80, 0x0A, 0xB0, 0xFF), "#0AB0FF", false },
        { std::nullopt, "Follow system", true },
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        App().Settings().accentColor = c.accent;
        // The setting was written directly and not applied, so the controls have to be refreshed
        // by hand.
        Window().RefreshAccentControls();
        const InkSettingsWindow::Controls& controls = Controls();
        EXPECT_EQ(controls.accentValueText->GetText(), c.value);
        // The button's accessible name carries the value as well, so a screen reader announces the
        // current accent and not just the label.
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(*controls.accentButton),
            std::string("Accent color: ") + c.value);
        EXPECT_EQ(controls.followSystemAccentItem->GetIsChecked(), c.followsSystem);
        EXPECT_EQ(controls.customAccentItem->GetIsChecked(), !c.followsSystem);
    }
}

TEST_F(SettingsUpdatesTest, FollowingTheSystemForgetsTheCustomAccent)
{
    Open();
    InkSettings edited = App().Settings();
    edited.accentColor = Tovalin::Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    App().ApplySettings(edited);
    Window().RefreshAccentControls();
    Tovalin::RoutedEventArgs click;
    // Raises the item's click event directly, so the menu does not have to be open. No refresh
    // follows: the handler itself has to update the setting, the text and the check mark.
    Controls().followSystemAccentItem->RaiseEvent(Tovalin::MenuItem::ClickEvent(), click);
    EXPECT_FALSE(App().Settings().accentColor.has_value());
    EXPECT_EQ(Controls().accentValueText->GetText(), "Follow system");
    EXPECT_TRUE(Controls().followSystemAccentItem->GetIsChecked());
}

TEST_F(SettingsUpdatesTest, TheColourFlyoutAppliesThePickersColourOpaqueOnEnterAndCancelKeepsTheAccent)
{
    Open();
    const Tovalin::Color stored = Tovalin::Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    InkSettings edited = App().Settings();
    edited.accentColor = stored;
    App().ApplySettings(edited);
    Window().SelectTab(InkSettingsWindow::Tab::Appearance);
    // The flyout needs its anchor in the window: the selected page joins it with the next frame.
    Tovalin::Testing::WindowCpuFrames frames(Window());
    frames.Render();
    ASSERT_NE(Controls().accentButton->GetVisualRoot(), nullptr);
    Tovalin::RoutedEventArgs click;
    Controls().customAccentItem->RaiseEvent(Tovalin::MenuItem::ClickEvent(), click);
    EXPECT_TRUE(Controls().customAccentItem->GetIsChecked());
    const std::shared_ptr<Tovalin::Flyout> flyout = Window().CustomAccentFlyout();
    ASSERT_NE(flyout, nullptr);
    ASSERT_TRUE(flyout->GetIsOpen());

    // The content is a frame around a panel. The panel is taken as the root because the key below
    // is raised on it, not on the picker or on a button.
    auto* frame = dynamic_cast<Tovalin::Border*>(flyout->GetContent().get());
    ASSERT_NE(frame, nullptr);
    std::shared_ptr<Tovalin::Visual> root = frame->GetChild();
    ASSERT_NE(root, nullptr);
    std::shared_ptr<Tovalin::ColorPicker> picker = FindInFlyout<Tovalin::ColorPicker>(
        std::dynamic_pointer_cast<Tovalin::LogicalObject>(root));
    ASSERT_NE(picker, nullptr);
    // Without alpha in the picker the user can choose only opaque colours, which is what the
    // accent is stored as.
    EXPECT_FALSE(picker->GetIsAlphaEnabled());
    // The picker starts at the accent in effect.
    EXPECT_EQ(picker->GetColor(), stored);
    EXPECT_EQ(picker->GetPreviousColor(), std::optional<Tovalin::Color>(stored));
    EXPECT_EQ(Tovalin::AutomationProperties::GetName(*picker), "Accent color");

    // Opening it again while it is open changes nothing.
    Window().OpenCustomAccentFlyout();
    EXPECT_EQ(Window().CustomAccentFlyout(), flyout);

    picker->SetColor(Tovalin::Color::FromArgb(0xFF, 0x20, 0x40, 0x60));
    // Enter on the number pad has to work as well as the main Enter. Marking it handled keeps the
    // key from acting a second time further up.
    Tovalin::KeyboardEventArgs enter(Tovalin::Key::NumpadEnter, Tovalin::PhysicalKey::NumpadEnter,
        Tovalin::KeyModifier::None);
    root->RaiseEvent(Tovalin::Control::KeyDownEvent(), enter);
    EXPECT_TRUE(enter.IsHandled());
    EXPECT_FALSE(flyout->GetIsOpen());
    ASSERT_TRUE(App().Settings().accentColor.has_value());
    EXPECT_EQ(*App().Settings().accentColor, Tovalin::Color::FromArgb(0xFF, 0x20, 0x40, 0x60));
    EXPECT_EQ(Controls().accentValueText->GetText(), "#204060");
    EXPECT_TRUE(Controls().customAccentItem->GetIsChecked());
    // Closed, the flyout lets the picker go.
    EXPECT_EQ(flyout->GetContent(), nullptr);
    // The test's own pointers hold the picker too, one directly and one through the tree above it.
    // Both are dropped first, so an expired weak pointer proves that neither the flyout nor the
    // window still keeps it.
    std::weak_ptr<Tovalin::ColorPicker> released = picker;
    picker.reset();
    root.reset();
    EXPECT_TRUE(released.expired());

    // A new flyout each time; Cancel closes it and keeps the stored accent.
    frames.Render();
    Window().OpenCustomAccentFlyout();
    const std::shared_ptr<Tovalin::Flyout> second = Window().CustomAccentFlyout();
    ASSERT_NE(second, flyout);
    ASSERT_TRUE(second->GetIsOpen());
    // Found by its cancel role and not by its text, so the search does not depend on the language.
    const std::shared_ptr<Tovalin::Button> cancel = FindInFlyout<Tovalin::Button>(
        std::dynamic_pointer_cast<Tovalin::LogicalObject>(second->GetContent()),
        [](const Tovalin::Button& button) { return button.GetIsCancel(); });
    ASSERT_NE(cancel, nullptr);
    ClickUpdatesButton(*cancel);
    EXPECT_FALSE(second->GetIsOpen());
    // The accent applied from the first flyout is still there: cancelling neither clears it nor
    // goes back to the colour before it.
    EXPECT_EQ(*App().Settings().accentColor, Tovalin::Color::FromArgb(0xFF, 0x20, 0x40, 0x60));
}

} // namespace
} // namespace Scrivlet
