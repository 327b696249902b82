/*
 * Drives the update section and the accent colour controls of the settings window. A snapshot of
 * the coordinator's state is mapped to a button label and a status message, which
 * RefreshUpdateSection puts on the controls; it has to run again after a state change for the
 * section to follow. Clicks travel the other way, to the coordinator or the application, and
 * m_userCheckPending carries the fact that the user asked for a check until its outcome is shown.
 * Accent edits go through ApplyEdited, after which RefreshAccentControls reads the stored setting
 * back. The two Hook methods dereference the controls, so these must exist first.
 */
#include "app/windows/InkSettingsWindow.h"

#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/library/content/ContentDialogEventArgs.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace Scrivlet {
namespace {

using ScrivletUpdate::FailureKind;
using ScrivletUpdate::StateKind;

// Four seconds, the delay before ShowUpToDateNotice has the notice hidden again.
constexpr std::int64_t UpToDateNoticeMilliseconds = 4000;
// Shared by the state table and by RefreshUpdateSection, which puts this label back when it
// silences a failed automatic check.
constexpr std::string_view CheckActionKey = "scrivlet.settings.update.check";

// What the section shows for a state, before the rule for automatic checks.
struct UpdateSectionLook {
    // Both views must point at string literals or other static text: the struct is returned by
    // value and would outlive a temporary string.
    std::string_view action;
    bool actionEnabled = true;
    std::string_view status; // empty: no status message
};

// There is no default case, so a compiler can warn when a new FailureKind lacks a message. A value
// outside the enumeration falls through to the empty key, which callers treat as no status.
std::string_view UpdateFailureMessageKey(FailureKind failure)
{
    switch (failure) {
    case FailureKind::None:
    case FailureKind::General:
        return "scrivlet.settings.update.failed";
    case FailureKind::Network:
        return "scrivlet.settings.update.networkFailed";
    case FailureKind::Signature:
    case FailureKind::InstallerIntegrity:
        return "scrivlet.settings.update.verificationFailed";
    case FailureKind::Replay:
        return "scrivlet.settings.update.replayFailed";
    case FailureKind::FeedInvalid:
        return "scrivlet.settings.update.feedInvalid";
    case FailureKind::Storage:
        return "scrivlet.settings.update.storageFailed";
    case FailureKind::Launch:
        return "scrivlet.settings.update.launchFailed";
    }
    return {};
}

// Depends on the state alone. Whether a failure came from an automatic check is not known here;
// RefreshUpdateSection corrects the result for that case afterwards.
UpdateSectionLook UpdateSectionLookOf(const ScrivletUpdate::State& state)
{
    switch (state.kind) {
    case StateKind::Unavailable:
        return { CheckActionKey, false, "scrivlet.settings.update.disabled" };
    case StateKind::Idle:
    case StateKind::UpToDate:
        // The empty status leaves room for what RefreshUpdateSection adds itself: a remembered
        // version, or the up-to-date notice.
        return { CheckActionKey, true, {} };
    case StateKind::Checking:
        return { "scrivlet.settings.update.checkingAction", false, {} };
    case StateKind::UpdateAvailable:
        return { "scrivlet.settings.update.install", true, "scrivlet.settings.update.available" };
    case StateKind::Downloading:
        return { CheckActionKey, false, "scrivlet.settings.update.downloading" };
    case StateKind::ReadyToInstall:
        return { "scrivlet.settings.update.installReady", true, "scrivlet.settings.update.ready" };
    case StateKind::VerifyingInstaller:
        return { CheckActionKey, false, "scrivlet.settings.update.preparing" };
    case StateKind::InstallerLaunched:
        return { "scrivlet.settings.update.checkAgain", true, "scrivlet.settings.update.installerLaunched" };
    case StateKind::Failed:
        // The label follows hasPackage, the same flag OnUpdateActionClick branches on, so text and
        // action agree. A Launch failure with a package gives retryInstall and launchFailed; a
        // Network failure without one gives retryCheck and networkFailed.
        return { state.hasPackage ? "scrivlet.settings.update.retryInstall" : "scrivlet.settings.update.retryCheck",
            true, UpdateFailureMessageKey(state.failure) };
    default:
        return { CheckActionKey, true, {} };
    }
}

// Selects the messages that are given a version argument. VerifyingInstaller and Failed also show
// a status, but theirs is bound without arguments.
bool UpdateStatusNamesVersion(StateKind kind)
{
    return kind == StateKind::UpdateAvailable || kind == StateKind::Downloading || kind == StateKind::ReadyToInstall
        || kind == StateKind::InstallerLaunched;
}

// The accent offered with an installer: the next step is the user's.
bool UpdateActionIsAccented(const ScrivletUpdate::State& state)
{
    // A failure counts only while a package is at hand, because the button then retries the
    // installation rather than the check.
    return state.kind == StateKind::UpdateAvailable || state.kind == StateKind::ReadyToInstall
        || (state.kind == StateKind::Failed && state.hasPackage);
}

// The localized messages find the value by the name "version", so a change of the name here has to
// be made in the texts too.
Tovalin::MessageArguments VersionArgument(const std::string& version)
{
    Tovalin::MessageArguments arguments;
    arguments.Add("version", version);
    return arguments;
}

std::string FormatAccentValue(Tovalin::Color color)
{
    // Exactly enough for the number sign, six hex digits and the terminating zero. Red 0, green
    // 120 and blue 215 give "#0078D7"; alpha is left out, as stored accents are opaque.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.r, color.g, color.b);
    return text;
}

// The accent in effect, custom or the system's, as the application's styling scope holds it.
Tovalin::Color AccentInEffect(InkApplication& application)
{
    // The lookup reports through a status and fills this box; the type passed along makes a
    // resource of another type come back as TypeMismatch instead of failing later in Unbox.
    Tovalin::ValueBox value;
    const Tovalin::ResourceLookupResult result
        = application.TryFindResource(Tovalin::ResourceKey<>("SystemAccentColor"), &typeid(Tovalin::Color), value);
    // Both failures throw rather than fall back to some colour. OpenCustomAccentFlyout calls this
    // before it stores or shows a flyout, so an exception leaves the window's members as they
    // were.
    switch (result.status) {
    case Tovalin::ResourceLookupStatus::NotFound:
        throw std::out_of_range("Resource was not found in the application styling scope.");
    case Tovalin::ResourceLookupStatus::TypeMismatch:
        throw std::bad_cast();
    case Tovalin::ResourceLookupStatus::Found:
        break;
    }
    // Found alone does not prove that the box was filled, so this is checked before unboxing.
    if (value.IsEmpty())
        throw std::logic_error("A resource lookup without a value was accessed.");
    return value.Unbox<Tovalin::Color>();
}

// Stretching lets the button fill its grid column, which makes Apply and Cancel equally wide
// whatever the length of their labels.
std::shared_ptr<Tovalin::Button> MakeAccentFlyoutButton(std::string_view key)
{
    auto button = std::make_shared<Tovalin::Button>();
    button->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
    BindLocalizedText(*button, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText(std::string(key)));
    return button;
}

} // namespace

// Returns a fresh copy on each call. A method that needs consistent answers takes one copy and
// keeps it; a handler that runs later asks again, since the phase may have moved on.
ScrivletUpdate::State InkSettingsWindow::CurrentUpdateState() const
{
    // Without a coordinator nothing can be checked: the section reads as without an update source.
    if (!m_application.HasUpdateCoordinator())
        return {};
    return m_application.GetUpdateCoordinator().GetState();
}

// The status line has three outcomes, tried in order: the message of the state, the remembered
// version, or nothing. The first two return early, so the up-to-date notice can open only when the
// line stays empty.
void InkSettingsWindow::RefreshUpdateSection()
{
    const Controls& c = m_controls;
    // One snapshot serves the whole refresh, so label, colours and visibility cannot come from
    // different phases.
    const ScrivletUpdate::State state = CurrentUpdateState();
    const StateKind phase = state.kind;
    UpdateSectionLook look = UpdateSectionLookOf(state);

    // The dialog asks about a ready installer only.
    if (phase != StateKind::ReadyToInstall && m_installConfirmDialog)
        m_installConfirmDialog->Hide();

    c.updateChoicePanel->SetIsVisible(phase == StateKind::UpdateAvailable);
    c.skipVersionButton->SetIsVisible(phase != StateKind::ReadyToInstall);
    // Skipping a version a second time would change nothing, so the button is disabled once the
    // offered version equals the stored one.
    c.skipVersionButton->SetIsEnabled(state.version != m_application.Settings().skippedUpdateVersion);
    c.cancelDownloadButton->SetIsVisible(phase == StateKind::Downloading);

    // A check the schedule started fails quietly: the user did not ask for it.
    if (phase == StateKind::Failed && !state.hasPackage && m_application.IsAutomaticUpdateCheck()) {
        // A scheduled check that ends in a Network failure arrives here as retryCheck with
        // networkFailed and leaves as the plain check label without a status. The empty status
        // then lets the remembered version show below. Failures with a package are not silenced.
        look.action = CheckActionKey;
        look.status = {};
    }

    if (phase != StateKind::UpToDate)
        HideUpToDateNotice();

    // Set as a reference to a theme resource instead of a resolved colour, so the text does not
    // keep a colour from a theme that is no longer in use.
    c.updateStatusText->SetResourceReference(Tovalin::TextElement::ForegroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource(
            phase == StateKind::UpdateAvailable ? "InfoBarIconBackgroundSuccess" : "TextFillColorSecondary"),
        Tovalin::ValueSource::Local);
    // The else branch is needed because the same button serves all phases: without clearing the
    // local key, the accent would stay after the installer is no longer on offer.
    if (UpdateActionIsAccented(state))
        c.updateActionButton->SetControlThemeKey(Tovalin::Button::AccentThemeKey());
    else
        c.updateActionButton->ClearValue(Tovalin::Control::ControlThemeKeyProperty(), Tovalin::ValueSource::Local);
    Tovalin::TextElement::SetFontWeight(*c.updateStatusText, Tovalin::FontWeight { 400 });

    // A running check keeps the user's request; its outcome settles it.
    bool noticeDue = false;
    // The request is used up by the first outcome. Click, Checking, UpToDate: the flag is set,
    // kept, then cleared with noticeDue true. A further refresh in UpToDate finds it cleared and
    // opens no second notice. Any other phase drops it too, so a later automatic check cannot
    // inherit it.
    if (phase == StateKind::UpToDate && m_userCheckPending) {
        m_userCheckPending = false;
        noticeDue = true;
    } else if (phase != StateKind::Checking) {
        m_userCheckPending = false;
    }

    BindLocalizedText(*c.updateActionButton, Tovalin::ContentControl::ContentProperty(),
        MakeLocalizedText(std::string(look.action)));
    c.updateActionButton->SetIsEnabled(look.actionEnabled);

    // The arguments stay empty when the phase names no version or the state has none; the message
    // is then bound as it is.
    if (!look.status.empty()) {
        Tovalin::MessageArguments arguments;
        if (UpdateStatusNamesVersion(phase) && !state.version.empty())
            arguments = VersionArgument(state.version);
        BindLocalizedText(*c.updateStatusText, Tovalin::TextBlock::TextProperty(),
            LocalizedText(std::string(look.status), std::move(arguments)));
        c.updateStatusText->SetIsVisible(true);
        return;
    }
    // Falls back on the version kept in the settings, so an update found earlier is still
    // mentioned while the coordinator is idle. Failed gets this far only with an empty status,
    // which is chiefly the silenced automatic check above.
    if ((phase == StateKind::Idle || phase == StateKind::Failed) && m_application.IsUpdateAvailable()) {
        BindLocalizedText(*c.updateStatusText, Tovalin::TextBlock::TextProperty(),
            LocalizedText("scrivlet.settings.update.remembered",
                VersionArgument(m_application.Settings().availableUpdateVersion)));
        c.updateStatusText->SetIsVisible(true);
        return;
    }
    // The text is cleared as well as hidden, so no outdated message remains in the control.
    c.updateStatusText->SetText({});
    c.updateStatusText->SetIsVisible(false);
    // The notice belongs to the About tab of an open window. If another tab is selected the
    // request has already been used up above, and the notice does not appear later on return to
    // the tab.
    if (noticeDue && !IsClosed() && SelectedTab() == Tab::About)
        ShowUpToDateNotice();
}

// One button serves three actions, chosen from the state at the moment of the click and not from
// the label last shown.
void InkSettingsWindow::OnUpdateActionClick()
{
    const ScrivletUpdate::State state = CurrentUpdateState();
    // Tested before hasPackage: a finished download must lead to the confirmation and not start
    // the download again.
    if (state.kind == StateKind::ReadyToInstall) {
        ShowInstallConfirmation();
        return;
    }
    // The coordinator itself refuses a download outside the phases that offer one.
    if (state.hasPackage) {
        m_application.GetUpdateCoordinator().StartDownload();
        return;
    }
    // Set before the check starts, so that a refresh running during the call already finds the
    // request.
    m_userCheckPending = true;
    m_application.CheckForUpdatesNow();
}

// The tab is selected first because the up-to-date notice is held back unless About is showing.
// The final refresh brings the section up to date even if the call itself caused none.
void InkSettingsWindow::ShowUpdatesAndCheck()
{
    SelectTab(Tab::About);
    m_userCheckPending = true;
    m_application.CheckForUpdatesNow();
    RefreshUpdateSection();
}

// Starts no check and leaves m_userCheckPending to the refresh, so opening the section this way
// does not by itself call for a notice.
void InkSettingsWindow::ShowUpdates()
{
    SelectTab(Tab::About);
    RefreshUpdateSection();
}

// Nothing is installed from here; the answer arrives in the Closed handler. The dialog is held in
// m_installConfirmDialog, which also marks that a question is open.
void InkSettingsWindow::ShowInstallConfirmation()
{
    const ScrivletUpdate::State state = CurrentUpdateState();
    // A second click while the dialog is up ends here, so there is at most one confirmation at a
    // time.
    if (state.kind != StateKind::ReadyToInstall || m_installConfirmDialog)
        return;

    // Translated once: the dialog lives for one answer.
    const Tovalin::LocalizationManager& localization = m_application.Localization();
    const Tovalin::MessageArguments& support = InkApplication::SupportArguments();
    auto dialog = std::make_shared<Tovalin::ContentDialog>();
    dialog->SetHeader(Tovalin::ContentValue::FromData(
        localization.Translate("scrivlet.settings.update.confirmTitle", VersionArgument(state.version))));
    dialog->SetContent(Tovalin::ContentValue::FromData(
        localization.Translate("scrivlet.settings.update.confirmInstall", support)));
    dialog->SetPrimaryButtonText(localization.Translate("scrivlet.settings.update.confirmAction", support));
    dialog->SetCloseButtonText(localization.Translate("scrivlet.settings.cancel", support));
    // Enter cancels: installing closes the program and clears every mark.
    dialog->SetDefaultButton(Tovalin::ContentDialogButton::Close);

    // Subscribed before ShowAt, so a dialog that closes early is still noticed.
    m_installConfirmClosed = dialog->SubscribeHandler(Tovalin::ContentDialog::ClosedEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            const auto result = static_cast<Tovalin::ContentDialogClosedEventArgs&>(args).Result;
            // The handler may be the dialog's last owner's: keep it alive until the call returns.
            const std::shared_ptr<Tovalin::ContentDialog> closing = std::move(m_installConfirmDialog);
            // With the dialog pointer moved out above and the subscription dropped, the members
            // are ready for a new confirmation before InstallUpdate runs. A refresh set off by
            // that call finds no dialog to hide.
            m_installConfirmClosed.Reset();
            // The phase may have changed while the question stood open, so the primary answer
            // counts only if an installer is still ready now.
            if (result == Tovalin::ContentDialogResult::Primary
                && CurrentUpdateState().kind == StateKind::ReadyToInstall)
                m_application.GetUpdateCoordinator().InstallUpdate();
        });
    // Stored before ShowAt so that the Closed handler and RefreshUpdateSection find the dialog
    // from the start.
    m_installConfirmDialog = dialog;
    // If the dialog could not be shown, no answer will come. Both members are released, or the
    // guard at the top would refuse each later confirmation.
    if (!dialog->ShowAt(*this)) {
        m_installConfirmClosed.Reset();
        m_installConfirmDialog.reset();
    }
}

// Opens the notice and arms the timer that takes it down. If the overlay did not open, no timer is
// started.
void InkSettingsWindow::ShowUpToDateNotice()
{
    // Also stops the timer of an earlier notice. With one opened at 0 s and another at 3 s, the
    // old timer would otherwise close the new one at 4 s, after a single second.
    HideUpToDateNotice();
    const std::shared_ptr<Tovalin::Overlay>& notice = m_controls.upToDateNotice;
    if (!OpenOverlay(std::shared_ptr<Tovalin::Overlay>(notice), this) || !notice->GetIsOpen())
        return;
    // The callback holds the window weakly: a timer that fires after the window is gone does
    // nothing, and a pending timer does not keep the window alive. The cast back is sound because
    // the pointer was taken from this very object.
    std::weak_ptr<Tovalin::LogicalObject> window = weak_from_this();
    auto hide = [window] {
        if (const std::shared_ptr<Tovalin::LogicalObject> alive = window.lock())
            static_cast<InkSettingsWindow&>(*alive).HideUpToDateNotice();
    };
    // A scheduler supplied to the window takes the place of the dispatcher's own delay; both
    // receive the same time and callback, and the returned handle is kept so that hiding can reset
    // it.
    m_noticeHideTimer = m_noticeScheduler
        ? m_noticeScheduler(GetDispatcher().GetHandle(), UpToDateNoticeMilliseconds, std::move(hide))
        : GetDispatcher().GetHandle().PostDelayed(UpToDateNoticeMilliseconds, std::move(hide));
}

// May be called at any time, with the notice open, closed or not yet created. The timer callback,
// a new notice and a change of phase all end here.
void InkSettingsWindow::HideUpToDateNotice()
{
    // Reset ahead of the check below, so a pending timer is dropped even when the notice is
    // already closed.
    m_noticeHideTimer.Reset();
    const std::shared_ptr<Tovalin::Overlay>& notice = m_controls.upToDateNotice;
    if (notice && notice->GetIsOpen())
        CloseOverlay(*notice, false);
}

bool InkSettingsWindow::IsUpToDateNoticeShown() const
{
    return m_controls.upToDateNotice && m_controls.upToDateNotice->GetIsOpen();
}

// Shows what the settings hold, not what was last clicked, so it is called after each edit and
// also to undo a check mark the menu set on its own.
void InkSettingsWindow::RefreshAccentControls()
{
    const Controls& c = m_controls;
    const std::optional<Tovalin::Color>& accent = m_application.Settings().accentColor;
    // An empty optional means the system accent is followed and shows as a localized word; a
    // stored colour shows as its hex value.
    const std::string value
        = accent ? FormatAccentValue(*accent) : m_application.Localize("scrivlet.settings.accent.system");
    c.accentValueText->SetText(value);
    // The value is part of the accessible name, so a screen reader announces the current choice
    // along with the setting.
    Tovalin::AutomationProperties::SetName(
        *c.accentButton, m_application.Localize("scrivlet.settings.accent") + ": " + value);
    // Both marks come from the same optional, so exactly one of the two items is checked.
    c.followSystemAccentItem->SetIsChecked(!accent.has_value());
    c.customAccentItem->SetIsChecked(accent.has_value());
}

// The colour is taken by value, so hiding the flyout first, which drops its picker, cannot affect
// it.
void InkSettingsWindow::ApplyCustomAccent(Tovalin::Color color)
{
    if (m_customAccentFlyout)
        m_customAccentFlyout->Hide(false);
    // Only opaque accents are stored.
    color.a = 0xFF;
    // Storing a value in the optional is also what ends following the system accent; resetting it
    // in HookAccentControls brings that back.
    ApplyEdited([color](InkSettings& settings) { settings.accentColor = color; });
    RefreshAccentControls();
}

// Builds the flyout anew each time, from the picker outwards, then connects the handlers and shows
// it. The setting is left alone until Apply; Cancel or any other way of closing keeps the old
// accent.
void InkSettingsWindow::OpenCustomAccentFlyout()
{
    // The flyout already open may hold a colour the user is still choosing, so it is not replaced.
    if (m_customAccentFlyout && m_customAccentFlyout->GetIsOpen())
        return;

    auto picker = std::make_shared<Tovalin::ColorPicker>();
    picker->SetIsAlphaEnabled(false);
    // Read from the resources and not from the settings, where the optional is empty while the
    // system accent is followed. The picker therefore starts from the colour on screen in both
    // cases.
    const Tovalin::Color current = AccentInEffect(m_application);
    picker->SetColor(current);
    picker->SetPreviousColor(current);
    Tovalin::AutomationProperties::SetName(*picker, m_application.Localize("scrivlet.settings.accent"));

    auto title = std::make_shared<Tovalin::TextBlock>();
    BindLocalizedText(*title, Tovalin::TextBlock::TextProperty(), MakeLocalizedText("scrivlet.settings.accent.choose"));
    Tovalin::TextElement::SetFontWeight(*title, Tovalin::FontWeight { 600 });
    title->SetMargin({ 0, 0, 0, 12 });

    auto viewer = std::make_shared<Tovalin::ScrollViewer>();
    // The viewer is there for scrolling alone; keeping it out of the tab order spares the user an
    // extra stop before the picker.
    viewer->SetIsFocusable(false);
    viewer->SetIsTabStop(false);
    viewer->SetHorizontalScrollBarVisibility(Tovalin::ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(Tovalin::ScrollBarVisibility::Auto);
    viewer->SetContentElement(picker);

    std::shared_ptr<Tovalin::Button> apply = MakeAccentFlyoutButton("scrivlet.settings.apply");
    apply->SetControlThemeKey(Tovalin::Button::AccentThemeKey());
    apply->SetIsDefault(true);
    std::shared_ptr<Tovalin::Button> cancel = MakeAccentFlyoutButton("scrivlet.settings.cancel");
    cancel->SetIsCancel(true);
    auto buttons = std::make_shared<Tovalin::Grid>();
    // Two equal star columns around a fixed gap of 8: at a width of 208 each button gets (208 - 8)
    // / 2 = 100. The buttons sit in columns 0 and 2, and column 1 stays empty.
    buttons->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    buttons->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength(8)));
    buttons->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    buttons->SetMargin({ 0, 12, 0, 0 });
    Tovalin::Grid::SetColumn(*apply, 0);
    Tovalin::Grid::SetColumn(*cancel, 2);
    buttons->AddChild(apply);
    buttons->AddChild(cancel);

    auto root = std::make_shared<Tovalin::Grid>();
    // Title and buttons take the height they need and the picker gets the rest. When space is
    // short the picker scrolls, while Apply and Cancel stay in view.
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    Tovalin::Grid::SetRow(*title, 0);
    Tovalin::Grid::SetRow(*viewer, 1);
    Tovalin::Grid::SetRow(*buttons, 2);
    root->AddChild(title);
    root->AddChild(viewer);
    root->AddChild(buttons);

    auto frame = std::make_shared<Tovalin::Border>();
    frame->SetPadding({ 12, 12, 12, 12 });
    frame->SetCornerRadius({ 10, 10, 10, 10 });
    frame->SetBorderThickness({ 1, 1, 1, 1 });
    frame->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("AcrylicBackgroundFillColorDefaultBrush"),
        Tovalin::ValueSource::Local);
    frame->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BorderBrushProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("SurfaceStrokeColorFlyoutBrush"), Tovalin::ValueSource::Local);
    frame->SetChild(root);

    auto flyout = std::make_shared<Tovalin::Flyout>();
    flyout->SetContent(frame);
    flyout->SetPlacement(Tovalin::PlacementMode::Bottom);
    flyout->SetPlacementOffset({ 0, 4 });

    // The flyout's content holds these handlers: each reaches the rest weakly, so nothing keeps itself alive.
    const std::weak_ptr<Tovalin::LogicalObject> weakWindow = weak_from_this();
    const std::weak_ptr<Tovalin::ColorPicker> weakPicker = picker;
    const std::weak_ptr<Tovalin::Flyout> weakFlyout = flyout;
    const std::weak_ptr<Tovalin::Button> weakApply = apply;
    // Both targets are locked before the event is marked handled, so a click that can no longer be
    // applied is left untouched.
    apply->AddHandler(Tovalin::IClickableControl::ClickEvent(),
        [weakWindow, weakPicker](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            const std::shared_ptr<Tovalin::LogicalObject> window = weakWindow.lock();
            const std::shared_ptr<Tovalin::ColorPicker> chosen = weakPicker.lock();
            if (!window || !chosen)
                return;
            args.SetHandled();
            static_cast<InkSettingsWindow&>(*window).ApplyCustomAccent(chosen->GetColor());
        });
    cancel->AddHandler(Tovalin::IClickableControl::ClickEvent(),
        [weakFlyout](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            args.SetHandled();
            if (const std::shared_ptr<Tovalin::Flyout> open = weakFlyout.lock())
                open->Hide(false);
        });
    // Sits on the root, so that Enter pressed while focus is inside the picker also applies the
    // colour. Both Enter keys count.
    root->AddHandler(Tovalin::Control::KeyDownEvent(),
        [weakApply](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            const auto& key = static_cast<Tovalin::KeyboardEventArgs&>(args);
            if (key.GetKey() != Tovalin::Key::Enter && key.GetKey() != Tovalin::Key::NumpadEnter)
                return;
            const std::shared_ptr<Tovalin::Button> button = weakApply.lock();
            if (!button)
                return;
            // Goes through the button's click instead of calling ApplyCustomAccent directly, so
            // keyboard and mouse share one path. Marking the key handled afterwards keeps Enter
            // from being acted on a second time.
            static_cast<Tovalin::IClickableControl&>(*button).PerformClick();
            args.SetHandled();
        });

    // Ends the subscription to the previous flyout before its pointer is replaced.
    m_customAccentFlyoutClosed.Reset();
    // Stored before it is shown, because ApplyCustomAccent hides the flyout through this member.
    m_customAccentFlyout = flyout;
    // Dropping the content releases the picker with its template.
    m_customAccentFlyoutClosed = flyout->SubscribeClosed([](Tovalin::FlyoutBase& closed) {
        static_cast<Tovalin::Flyout&>(closed).SetContent(nullptr);
    });

    Tovalin::DropDownButton& anchor = *m_controls.accentButton;
    if (Tovalin::FocusManager* focus = GetFocusManager())
        focus->Focus(&anchor, Tovalin::NavigationMethod::Programmatic, Tovalin::KeyModifier::None);
    // A flyout that never opened cannot be relied on to report a close, so its content is dropped
    // here instead of in the Closed handler.
    if (!flyout->ShowAt(anchor)) {
        flyout->SetContent(nullptr);
        return;
    }
    // Looked up after ShowAt, since template parts exist only once the template has been applied.
    // If the part is absent or of another type, the cast gives null and focus is left where it is.
    std::shared_ptr<Tovalin::LogicalObject> planePart
        = picker->FindTemplatePart("PART_Spectrum");
    if (auto* plane = dynamic_cast<Tovalin::ColorSpectrum*>(planePart.get())) {
        if (Tovalin::FocusManager* focus = GetFocusManager())
            focus->Focus(plane, Tovalin::NavigationMethod::Programmatic, Tovalin::KeyModifier::None);
    }
}

void InkSettingsWindow::HookUpdateSection()
{
    const Controls& c = m_controls;
    HookRoutedEvent(*c.updateActionButton, Tovalin::IClickableControl::ClickEvent(),
        [this](Tovalin::RoutedEventArgs&) { OnUpdateActionClick(); });
    // The panel holds Later and Skip this version; Later is its other button.
    HookRoutedEvent(*c.updateChoicePanel, Tovalin::IClickableControl::ClickEvent(),
        [this](Tovalin::RoutedEventArgs& args) {
            // The click is handled on the panel for both buttons, and the source tells them apart.
            // Skipping keeps the window open and refreshes the section; the other button closes
            // the window and stores nothing.
            if (args.GetSource() == m_controls.skipVersionButton.get()) {
                m_application.SkipAvailableUpdate();
                RefreshUpdateSection();
                return;
            }
            Close();
        });
    // The coordinator's cancel also withdraws a check: a late click must not reach one.
    HookRoutedEvent(*c.cancelDownloadButton, Tovalin::IClickableControl::ClickEvent(), [this](Tovalin::RoutedEventArgs&) {
        if (CurrentUpdateState().kind == StateKind::Downloading)
            m_application.GetUpdateCoordinator().Cancel();
    });
}

void InkSettingsWindow::HookAccentControls()
{
    const Controls& c = m_controls;
    HookRoutedEvent(*c.followSystemAccentItem, Tovalin::MenuItem::ClickEvent(), [this](Tovalin::RoutedEventArgs&) {
        m_controls.accentButton->CloseOwnFlyout();
        // The edit is skipped when the system accent is already followed, but the refresh below
        // still runs, as the click may have changed the item's check mark.
        if (m_application.Settings().accentColor.has_value())
            ApplyEdited([](InkSettings& settings) { settings.accentColor.reset(); });
        RefreshAccentControls();
    });
    HookRoutedEvent(*c.customAccentItem, Tovalin::MenuItem::ClickEvent(), [this](Tovalin::RoutedEventArgs&) {
        m_controls.accentButton->CloseOwnFlyout();
        // The radio item checked itself on the click; the stored choice decides until Apply.
        RefreshAccentControls();
        OpenCustomAccentFlyout();
    });
}

} // namespace Scrivlet
