#pragma once

#include "app/session/HotKeyScope.h"
#include "app/session/InkSettings.h"
#include "app/update/UpdateCoordinator.h"

#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovalin {
class Border;
class Button;
class ButtonBase;
struct Color;
class ComboBox;
class ContentDialog;
class DropDownButton;
class Flyout;
class Grid;
class GridSharedSizeScope;
class KeyGestureBox;
class LogicalObject;
class MenuItem;
class Overlay;
class RoutedEventArgs;
class RoutedEventBase;
class ScrollViewer;
class StackPanel;
class TabControl;
class TabItem;
class TextBlock;
class ToggleSwitch;
class ValidationPresenter;
class Visual;
struct SystemDescription;
} // namespace Tovalin

namespace Scrivlet {

class InkApplication;

// The General page's start-up label: the designed "scrivlet.settings.startWithSystem"
// names Windows, so any other system gets "scrivlet.settings.startAtSignIn".
const char* StartWithSystemLabelKey(const Tovalin::SystemDescription& system) noexcept;

// The settings window: six tab pages whose controls apply every change at
// once through the application; the window keeps no settings of its own.
class InkSettingsWindow : public Tovalin::Window {
public:
    // The tab pages, in their order on the tab control.
    enum class Tab : std::uint8_t {
        General = 0,
        Appearance,
        Toolbar,
        Shortcuts,
        About,
        Help,
    };

    // The languages the interface offers, in the language box's order after
    // its first item (follow the system); the stored locale is the culture.
    struct LanguageChoice {
        std::string_view culture;
        std::string_view labelKey;
    };
    static constexpr std::array<LanguageChoice, 7> LanguageChoices { {
        { "en", "scrivlet.settings.locale.en" },
        { "zh-CN", "scrivlet.settings.locale.zhHans" },
        { "es", "scrivlet.settings.locale.es" },
        { "pt-BR", "scrivlet.settings.locale.ptBR" },
        { "ja", "scrivlet.settings.locale.ja" },
        { "de", "scrivlet.settings.locale.de" },
        { "fr", "scrivlet.settings.locale.fr" },
    } };

    // The controls that the handlers and the page refresh reach.
    struct Controls {
        // General and Appearance pages.
        std::shared_ptr<Tovalin::ComboBox> languageBox;
        std::shared_ptr<Tovalin::ComboBox> themeBox;
        std::shared_ptr<Tovalin::DropDownButton> accentButton;
        std::shared_ptr<Tovalin::TextBlock> accentValueText;
        std::shared_ptr<Tovalin::MenuItem> followSystemAccentItem;
        std::shared_ptr<Tovalin::MenuItem> customAccentItem;
        std::shared_ptr<Tovalin::ToggleSwitch> startWithSystemSwitch;
        std::shared_ptr<Tovalin::ToggleSwitch> notifyOnLaunchSwitch;
        std::shared_ptr<Tovalin::ToggleSwitch> autoCheckUpdatesSwitch;
        std::shared_ptr<Tovalin::ToggleSwitch> showToolbarOnStartSwitch;
        std::shared_ptr<Tovalin::ToggleSwitch> confirmClearSwitch;
        // Made by the constructor, placed by the General page.
        std::shared_ptr<Tovalin::TextBlock> startupMessageText;

        // Toolbar page.
        std::shared_ptr<Tovalin::ComboBox> toolbarOrientationBox;
        std::shared_ptr<Tovalin::ToggleSwitch> rememberToolbarPositionSwitch;
        std::array<std::shared_ptr<Tovalin::ToggleSwitch>, InkToolbarItemCount> toolItemSwitches {};
        std::shared_ptr<Tovalin::ButtonBase> restoreVisibilityButton;

        // Shortcuts page: the boxes are made by the constructor, indexed by InkCommand.
        std::array<std::shared_ptr<Tovalin::KeyGestureBox>, InkCommandCount> globalHotKeyBoxes {};
        std::array<std::shared_ptr<Tovalin::KeyGestureBox>, InkCommandCount> annotationHotKeyBoxes {};
        std::shared_ptr<Tovalin::Grid> shortcutGrid;
        std::shared_ptr<Tovalin::TextBlock> hotKeyReportText;

        // About page and its update section.
        std::shared_ptr<Tovalin::Button> updateActionButton;
        std::shared_ptr<Tovalin::TextBlock> updateStatusText;
        std::shared_ptr<Tovalin::StackPanel> updateChoicePanel;
        std::shared_ptr<Tovalin::Button> skipVersionButton;
        std::shared_ptr<Tovalin::Button> cancelDownloadButton;
        std::shared_ptr<Tovalin::Overlay> upToDateNotice;
        std::shared_ptr<Tovalin::TextBlock> legalMessageText;

        // Help page.
        std::shared_ptr<Tovalin::TextBlock> helpMessageText;
        std::shared_ptr<Tovalin::Grid> helpGrid;
        std::array<std::shared_ptr<Tovalin::TextBlock>, InkCommandCount> shortcutReferenceAnnotation {};
        std::array<std::shared_ptr<Tovalin::TextBlock>, InkCommandCount> shortcutReferenceGlobal {};

        // Frame.
        std::shared_ptr<Tovalin::TabControl> tabControl;
        std::shared_ptr<Tovalin::TabItem> aboutTab;
        std::shared_ptr<Tovalin::TabItem> helpTab;
    };

    // Must run on the application's dispatcher thread.
    explicit InkSettingsWindow(InkApplication& application);
    ~InkSettingsWindow() override;

    InkApplication& Application() const noexcept { return m_application; }
    const Controls& GetControls() const noexcept { return m_controls; }
    // Every text block whose reading direction follows the interface language.
    const std::vector<std::shared_ptr<Tovalin::TextBlock>>& FlowDirectionElements() const noexcept
    {
        return m_flowDirectionElements;
    }
    Tab SelectedTab() const;
    void SelectTab(Tab tab);

    // ---- frame ----
    // Right to left under a right-to-left interface language, else left to right.
    void ApplyFlowDirection();
    // Client width from the measured shortcut grid; keeps the client height.
    void FitWidthToShortcuts();

    // ---- immediate apply, refresh, help ----
    // Copies the application's settings, lets the edit change one field and applies the copy.
    void ApplyEdited(const std::function<void(InkSettings&)>& edit);
    // Sets every control from the application's settings, with the change handlers muted.
    void RefreshPage();
    // The Help tab, with the note that the online manual could not be opened shown or hidden.
    void ShowHelp(bool showOpenFailed);
    bool IsRefreshing() const noexcept { return m_refreshing; }
    // The help links' clicks: the online manual (hides the help message), its
    // shortcut section, and a mail to the support address (the help message
    // tells when no mail program took it).
    void OpenManual();
    void OpenShortcutManual();
    void SendSupportMail();

    // ---- shortcut boxes ----
    void SetUpHotKeyBox(const std::shared_ptr<Tovalin::KeyGestureBox>& box, InkCommand command, HotKeyScope scope);
    void OnHotKeyGestureChanged(InkCommand command, HotKeyScope scope, const std::weak_ptr<Tovalin::KeyGestureBox>& box);
    void RefreshHotKeyBoxes();
    // What a box shows for the stored shortcut of its command and scope.
    Tovalin::KeyGesture BoxedHotKey(InkCommand command, HotKeyScope scope) const;
    void RefuseHotKeyGesture(Tovalin::KeyGestureBox& box, InkCommand command, HotKeyScope scope, const char* messageKey);
    void RefreshShortcutReference();
    void RefreshHotKeyReport();

    // ---- update section and accent colour ----
    void RefreshUpdateSection();
    // The About tab, and a check started from there.
    void ShowUpdatesAndCheck();
    // The About tab with the section refreshed.
    void ShowUpdates();
    void ShowInstallConfirmation();
    void ShowUpToDateNotice();
    void HideUpToDateNotice();
    void RefreshAccentControls();
    void OpenCustomAccentFlyout();
    // A check the user started here waits for its outcome.
    bool IsUserCheckPending() const noexcept { return m_userCheckPending; }
    bool IsUpToDateNoticeShown() const;
    const std::shared_ptr<Tovalin::ContentDialog>& InstallConfirmDialog() const noexcept { return m_installConfirmDialog; }
    const std::shared_ptr<Tovalin::Flyout>& CustomAccentFlyout() const noexcept { return m_customAccentFlyout; }
    // The notice's hide goes through this instead of the dispatcher.
    void SetDelayedCallbackSchedulerForTesting(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
    {
        m_noticeScheduler = std::move(scheduler);
    }

    // ---- building blocks ----
    std::shared_ptr<Tovalin::TextBlock> MakeSettingLabel(std::string_view key);
    std::shared_ptr<Tovalin::TextBlock> MakeSettingHint(std::string_view key);
    static std::shared_ptr<Tovalin::Grid> MakeSettingRow(
        std::shared_ptr<Tovalin::Visual> label, std::shared_ptr<Tovalin::Visual> control);
    static std::shared_ptr<Tovalin::Grid> MakeActionRow(std::shared_ptr<Tovalin::Visual> content,
        std::shared_ptr<Tovalin::Visual> control, const std::shared_ptr<Tovalin::GridSharedSizeScope>& scope);
    static void AddComboBoxItem(Tovalin::ComboBox& combo, std::string_view key);
    static std::shared_ptr<Tovalin::ScrollViewer> WrapSettingsPage(std::shared_ptr<Tovalin::Visual> page);
    std::shared_ptr<Tovalin::TabItem> AddSettingsPage(std::string_view headerKey, std::shared_ptr<Tovalin::Visual> page);
    static std::shared_ptr<Tovalin::ValidationPresenter> MakeShortcutCell(std::shared_ptr<Tovalin::KeyGestureBox> box);
    void AddShortcutTableRow(std::shared_ptr<Tovalin::Visual> label, std::shared_ptr<Tovalin::Visual> annotation,
        std::shared_ptr<Tovalin::Visual> global);
    void AddHelpTableRow(std::shared_ptr<Tovalin::Visual> label, std::shared_ptr<Tovalin::Visual> annotation,
        std::shared_ptr<Tovalin::Visual> global);
    // Registers a handler for the direct and bubble phases; the window ends it
    // when it goes. The handler's event is marked handled after it runs.
    void HookRoutedEvent(Tovalin::LogicalObject& element, const Tovalin::RoutedEventBase* routedEvent,
        std::function<void(Tovalin::RoutedEventArgs&)> handler);

private:
    friend void OpenLegalDocument(InkSettingsWindow& window, int choice);
    friend void OpenThirdPartyNotices(InkSettingsWindow& window);

    // ---- construction ----
    void BuildFrame();
    void SubscribeWindowSignals();
    void HookChangeHandlers();
    void HookSwitch(Tovalin::ToggleSwitch& toggle, bool InkSettings::*field);
    void OnTabSelectionChanged();
    void TurnPageFromOutsideTabs(Tovalin::RoutedEventArgs& args);
    void OnClosed();
    void OnCultureChanged();
    void RefreshStartupState();
    void SetStartupSwitchEnabled(bool enabled);

    // ---- page builders; each returns the page's panel ----
    std::shared_ptr<Tovalin::StackPanel> BuildGeneralPage();
    std::shared_ptr<Tovalin::StackPanel> BuildAppearancePage();
    std::shared_ptr<Tovalin::StackPanel> BuildToolbarPage();
    std::shared_ptr<Tovalin::StackPanel> BuildShortcutsPage();
    std::shared_ptr<Tovalin::StackPanel> BuildAboutPage();
    std::shared_ptr<Tovalin::StackPanel> BuildHelpPage();

    // ---- hooks: the section's and the accent's clicks ----
    void HookUpdateSection();
    void HookAccentControls();
    // The coordinator's state; without a coordinator, the state of a build without an update source.
    ScrivletUpdate::State CurrentUpdateState() const;
    void OnUpdateActionClick();
    // Stores the colour, made opaque, as the custom accent and closes the colour flyout.
    void ApplyCustomAccent(Tovalin::Color color);

    // ---- application and frame ----
    InkApplication& m_application;
    Controls m_controls;
    std::shared_ptr<Tovalin::Grid> m_root;
    std::shared_ptr<Tovalin::TitleBar> m_titleBar;
    std::vector<std::shared_ptr<Tovalin::TextBlock>> m_flowDirectionElements;
    std::size_t m_shortcutRowCount = 0;
    std::size_t m_helpRowCount = 0;
    bool m_refreshing = false;
    // The box a refusal set back to its shortcut, until that change comes round.
    const Tovalin::KeyGestureBox* m_revertedHotKeyBox = nullptr;
    // How the start-up switch had the keyboard focus when its own change
    // disabled it; zero when it had none.
    std::int32_t m_startupSwitchFocusMethod = 0;

    // ---- subscriptions, each ended by the destructor ----
    Tovalin::Subscription m_cultureSubscription;
    Tovalin::Subscription m_updateSubscription;
    Tovalin::Subscription m_closedSubscription;
    std::vector<Tovalin::Subscription> m_routedEventSubscriptions;

    // ---- shortcut boxes: the boxes' property-change subscriptions ----
    std::vector<Tovalin::Subscription> m_hotKeyBoxSubscriptions;

    // ---- update section and accent ----
    bool m_userCheckPending = false;
    std::shared_ptr<Tovalin::ContentDialog> m_installConfirmDialog;
    Tovalin::Subscription m_installConfirmClosed;
    Tovalin::Subscription m_noticeHideTimer;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_noticeScheduler;
    std::shared_ptr<Tovalin::Flyout> m_customAccentFlyout;
    Tovalin::Subscription m_customAccentFlyoutClosed;
};

// The licence terms (0) or the privacy policy (1) in the interface language's version.
void OpenLegalDocument(InkSettingsWindow& window, int choice);
void OpenThirdPartyNotices(InkSettingsWindow& window);

} // namespace Scrivlet
