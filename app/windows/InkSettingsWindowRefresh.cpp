/*
 * Carries settings between the application and the window's controls in both directions.
 * RefreshPage copies the stored settings into the controls while m_refreshing is set; the handlers
 * hooked by HookChangeHandlers send a user's change back through ApplyEdited, and the selection
 * and switch handlers written out here ignore events while that flag is set, so filling a control
 * is not taken for an edit. The pages must be built before either method runs. The rest keeps the
 * startup switch and the help messages in step with their outcome, and reacts to tab, close and
 * language changes.
 */
#include "app/windows/InkSettingsWindow.h"

#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/platform/IStartupTaskManager.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Scrivlet {
namespace {

// The language box's index of a stored locale: 0 (follow the system) unless
// the locale is one of the listed cultures, compared byte for byte.
int LanguageIndexOf(const std::string& locale)
{
    // A stored locale that is not listed is merely shown as entry 0; showing it does not change
    // the stored value.
    for (std::size_t i = 0; i < InkSettingsWindow::LanguageChoices.size(); ++i) {
        if (locale == InkSettingsWindow::LanguageChoices[i].culture)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// The reverse of LanguageIndexOf: index 3 reads LanguageChoices[2], which that function maps back
// to 3. Index 0, a negative index for no selection and an index past the end all give an empty
// locale.
std::string LocaleAtIndex(int index)
{
    // The range is checked while the index is still signed; a negative one cast to std::size_t
    // would become a huge number.
    if (index < 1 || index > static_cast<int>(InkSettingsWindow::LanguageChoices.size()))
        return {};
    return std::string(InkSettingsWindow::LanguageChoices[static_cast<std::size_t>(index) - 1].culture);
}

// The indices follow the item order in BuildAppearancePage. No selection (-1) falls to the default
// and means the system theme.
InkThemeMode ThemeAtIndex(int index)
{
    switch (index) {
    case 1:
        return InkThemeMode::Light;
    case 2:
        return InkThemeMode::Dark;
    default:
        return InkThemeMode::System;
    }
}

int IndexOfTheme(InkThemeMode theme)
{
    switch (theme) {
    case InkThemeMode::Light:
        return 1;
    case InkThemeMode::Dark:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// The edit works on a full copy of the current settings, so fields it does not touch keep their
// values, and the application receives the result in a single call. The edit runs before this
// method returns.
void InkSettingsWindow::ApplyEdited(const std::function<void(InkSettings&)>& edit)
{
    InkSettings edited = m_application.Settings();
    edit(edited);
    m_application.ApplySettings(edited);
}

void InkSettingsWindow::RefreshPage()
{
    RefreshShortcutReference();
    // From here to the reset below, control events are not edits. A return added in between must
    // clear the flag first, or the handlers would go on dropping the user's changes. Nothing
    // called in between may run RefreshPage itself, as the inner call would clear the flag too
    // early.
    m_refreshing = true;
    const InkSettings& settings = m_application.Settings();
    Controls& c = m_controls;
    c.startWithSystemSwitch->SetIsChecked(settings.startWithSystem);
    c.notifyOnLaunchSwitch->SetIsChecked(settings.notifyOnLaunch);
    c.autoCheckUpdatesSwitch->SetIsChecked(settings.autoCheckUpdates);
    c.showToolbarOnStartSwitch->SetIsChecked(settings.showToolbarOnStart);
    c.confirmClearSwitch->SetIsChecked(settings.confirmClear);
    c.rememberToolbarPositionSwitch->SetIsChecked(settings.rememberToolbarPosition);
    // The coordinator is asked for only after its presence is confirmed. Without one, or with
    // updates unavailable, the switch still shows the stored choice but cannot be changed.
    const bool updatesConfigured = m_application.HasUpdateCoordinator()
        && m_application.GetUpdateCoordinator().GetState().kind != ScrivletUpdate::StateKind::Unavailable;
    c.autoCheckUpdatesSwitch->SetIsEnabled(updatesConfigured);
    // The settings store what is hidden while the switches show what is visible, hence the
    // negation: a hidden item has its switch off.
    for (std::size_t i = 0; i < InkToolbarItemCount; ++i)
        c.toolItemSwitches[i]->SetIsChecked(!settings.hiddenToolbarItems[i]);
    c.languageBox->SetSelectedIndex(LanguageIndexOf(settings.locale));
    c.themeBox->SetSelectedIndex(IndexOfTheme(settings.theme));
    RefreshAccentControls();
    c.toolbarOrientationBox->SetSelectedIndex(settings.toolbarOrientation == InkToolbarOrientation::Vertical ? 1 : 0);
    RefreshHotKeyBoxes();
    RefreshHotKeyReport();
    // The title is set as plain text, so it takes the new language only when this method runs
    // again, as OnCultureChanged makes it do.
    SetTitle(m_application.Localize("scrivlet.settings.windowTitle"));
    RefreshStartupState();
    m_refreshing = false;
}

// An unavailable manager takes precedence over a failed change, and with neither the message is
// hidden. A pending change disables the switch but has no message of its own.
void InkSettingsWindow::RefreshStartupState()
{
    const std::shared_ptr<Tovalin::IStartupTaskManager> manager
        = m_application.PlatformServices().GetStartupTaskManager();
    // Both a missing manager and a nonzero availability count as unavailable; the null test must
    // come first.
    const bool available = manager != nullptr && manager->GetAvailability() == 0;
    SetStartupSwitchEnabled(available && !m_application.IsStartupTaskPending());
    Tovalin::TextBlock& message = *m_controls.startupMessageText;
    if (!available) {
        message.SetText(m_application.Localize("scrivlet.settings.startupUnavailable"));
        message.SetIsVisible(true);
    } else if (m_application.StartupTaskError()) {
        message.SetText(m_application.Localize("scrivlet.settings.startupFailed"));
        message.SetIsVisible(true);
    } else {
        message.SetText({});
        message.SetIsVisible(false);
    }
}

// The switch waits, disabled, while its own change runs, and a disabled
// control loses the keyboard focus. The user is still working the switch, so
// it takes the focus back when the change is done, as it had it (with the
// focus ring after the keyboard), unless the focus has gone elsewhere since.
void InkSettingsWindow::SetStartupSwitchEnabled(bool enabled)
{
    Tovalin::ToggleSwitch& toggle = *m_controls.startWithSystemSwitch;
    // Focus is read before the switch is disabled, since it is gone afterwards. A repeated call
    // with false finds no focus and leaves the noted method as it was; 0 means there is nothing to
    // give back.
    if (!enabled && toggle.GetIsFocused())
        m_startupSwitchFocusMethod
            = toggle.GetIsFocusVisible() ? Tovalin::NavigationMethod::Tab : Tovalin::NavigationMethod::Pointer;
    toggle.SetIsEnabled(enabled);
    if (!enabled || m_startupSwitchFocusMethod == 0)
        return;
    // The note is cleared even if the focus is now elsewhere, so one change returns the focus at
    // most once and a later refresh cannot pull it back.
    const std::int32_t method = std::exchange(m_startupSwitchFocusMethod, 0);
    Tovalin::FocusManager* focus = GetFocusManager();
    if (focus != nullptr && focus->GetFocusedElement() == nullptr)
        focus->Focus(&toggle, method, Tovalin::KeyModifier::None);
}

void InkSettingsWindow::ShowHelp(bool showOpenFailed)
{
    RefreshShortcutReference();
    Tovalin::TextBlock& message = *m_controls.helpMessageText;
    // The text is bound anew each time because SendSupportMail uses the same block for its own
    // message. Passing false hides whatever was shown before.
    BindLocalizedText(message, Tovalin::TextBlock::TextProperty(), MakeSupportLocalizedText("scrivlet.help.openFailed"));
    message.SetIsVisible(showOpenFailed);
    SelectTab(Tab::Help);
}

void InkSettingsWindow::OpenManual()
{
    // An earlier failure is hidden before the new attempt; hiding it afterwards could wipe out a
    // message that the attempt itself brought up.
    m_controls.helpMessageText->SetIsVisible(false);
    m_application.OpenHelp(false);
}

void InkSettingsWindow::OpenShortcutManual()
{
    m_application.OpenHelp(true);
}

void InkSettingsWindow::SendSupportMail()
{
    const std::int32_t status = m_application.OpenFeedbackMail();
    Tovalin::TextBlock& message = *m_controls.helpMessageText;
    BindLocalizedText(message, Tovalin::TextBlock::TextProperty(),
        MakeSupportLocalizedText("scrivlet.settings.emailFailed"));
    // A status of 0 is success, and hides a message left by an earlier attempt.
    message.SetIsVisible(status != 0);
}

void InkSettingsWindow::HookChangeHandlers()
{
    Controls& c = m_controls;
    HookSwitch(*c.notifyOnLaunchSwitch, &InkSettings::notifyOnLaunch);
    HookSwitch(*c.autoCheckUpdatesSwitch, &InkSettings::autoCheckUpdates);
    HookSwitch(*c.showToolbarOnStartSwitch, &InkSettings::showToolbarOnStart);
    HookSwitch(*c.confirmClearSwitch, &InkSettings::confirmClear);
    HookSwitch(*c.rememberToolbarPositionSwitch, &InkSettings::rememberToolbarPosition);

    HookRoutedEvent(*c.languageBox, Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [this](Tovalin::RoutedEventArgs&) {
            if (m_refreshing)
                return;
            // The index is read first and captured by value, so the edit depends on the settings
            // object alone.
            const int index = m_controls.languageBox->GetSelectedIndex();
            ApplyEdited([index](InkSettings& settings) { settings.locale = LocaleAtIndex(index); });
        });
    HookRoutedEvent(*c.themeBox, Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [this](Tovalin::RoutedEventArgs&) {
            if (m_refreshing)
                return;
            const int index = m_controls.themeBox->GetSelectedIndex();
            ApplyEdited([index](InkSettings& settings) { settings.theme = ThemeAtIndex(index); });
        });
    HookAccentControls();
    HookRoutedEvent(*c.toolbarOrientationBox, Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [this](Tovalin::RoutedEventArgs&) {
            if (m_refreshing)
                return;
            const bool vertical = m_controls.toolbarOrientationBox->GetSelectedIndex() == 1;
            ApplyEdited([vertical](InkSettings& settings) {
                settings.toolbarOrientation = vertical ? InkToolbarOrientation::Vertical : InkToolbarOrientation::Horizontal;
            });
        });
    // Hooked by hand instead of through HookSwitch because a refresh must follow: it disables the
    // switch while the change is pending and shows any error.
    for (const bool checked : { true, false }) {
        HookRoutedEvent(*c.startWithSystemSwitch,
            checked ? Tovalin::ToggleButton::CheckedEvent() : Tovalin::ToggleButton::UncheckedEvent(),
            [this, checked](Tovalin::RoutedEventArgs&) {
                if (m_refreshing)
                    return;
                ApplyEdited([checked](InkSettings& settings) { settings.startWithSystem = checked; });
                RefreshPage();
            });
    }
    for (std::size_t i = 0; i < InkToolbarItemCount; ++i) {
        for (const auto* routedEvent : { Tovalin::ToggleButton::CheckedEvent(), Tovalin::ToggleButton::UncheckedEvent() }) {
            HookRoutedEvent(*c.toolItemSwitches[i], routedEvent, [this, i](Tovalin::RoutedEventArgs&) {
                if (m_refreshing)
                    return;
                const bool hidden = !m_controls.toolItemSwitches[i]->GetIsChecked();
                ApplyEdited([i, hidden](InkSettings& settings) { settings.hiddenToolbarItems[i] = hidden; });
            });
        }
    }
    // A refresh does not click the button, so no check of m_refreshing is needed. All items are
    // cleared in one edit, and RefreshPage then turns the switches on with the flag set, so their
    // handlers do not apply the settings once more for each item.
    HookRoutedEvent(*c.restoreVisibilityButton, Tovalin::IClickableControl::ClickEvent(),
        [this](Tovalin::RoutedEventArgs&) {
            ApplyEdited([](InkSettings& settings) { settings.hiddenToolbarItems.fill(false); });
            RefreshPage();
        });
    HookUpdateSection();
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        const auto command = static_cast<InkCommand>(i);
        SetUpHotKeyBox(c.globalHotKeyBoxes[i], command, HotKeyScope::Global);
        SetUpHotKeyBox(c.annotationHotKeyBoxes[i], command, HotKeyScope::Annotation);
    }
}

void InkSettingsWindow::OnTabSelectionChanged()
{
    const Tab selected = SelectedTab();
    // A check the user started belongs to the About tab, so selecting another tab drops both the
    // pending mark and the notice.
    if (selected != Tab::About) {
        m_userCheckPending = false;
        HideUpToDateNotice();
    }
    if (selected == Tab::Help)
        RefreshShortcutReference();
}

void InkSettingsWindow::OnClosed()
{
    // Closing the window ends a user's check just as leaving the About tab does.
    m_userCheckPending = false;
    HideUpToDateNotice();
}

void InkSettingsWindow::OnCultureChanged()
{
    // The texts are renewed first and the width is fitted last, once the new language and its flow
    // direction are in place.
    RefreshPage();
    ApplyFlowDirection();
    FitWidthToShortcuts();
}

} // namespace Scrivlet
