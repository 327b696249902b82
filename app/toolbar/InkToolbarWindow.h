#pragma once

#include "app/toolbar/PointerOverAwareControl.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tovalin {
class Control;
class ControlTheme;
class PopupFlyoutBase;
class TextBlock;
class Visual;
} // namespace Tovalin

namespace Scrivlet {

class InkApplication;
class InkSessionController;

// The floating toolbar of the annotation session, the application's main
// window. It keeps no annotation state: every button calls the controller,
// and the controller calls RefreshState after each change it makes.
class InkToolbarWindow final : public Tovalin::Window {
public:
    static constexpr std::size_t ToolCount = 11;
    static constexpr std::size_t HideableCount = 15;
    // The delay between the pointer leaving a button and its flyout, and the flyout closing.
    static constexpr std::int64_t FlyoutCloseDelayMs = 180;
    // A caption's shortcut word: the high byte says there is an action, the low byte names it.
    static constexpr std::uint16_t NoShortcut = 0;
    static constexpr std::uint16_t Shortcut(std::uint8_t action) noexcept
    {
        return static_cast<std::uint16_t>(0x100u | action);
    }

    InkToolbarWindow(InkApplication& application, InkSessionController& controller);
    InkToolbarWindow(const InkToolbarWindow&) = delete;
    InkToolbarWindow& operator=(const InkToolbarWindow&) = delete;
    ~InkToolbarWindow() override;

    // ---- what the controller calls ----
    // 0 horizontal, 1 vertical; any other value is horizontal.
    void ApplyOrientation(int orientation);
    void RefreshTexts();
    void RefreshState();
    // Closes the options flyout that owns the custom colour editor, and the editor with it.
    void CloseCustomColorEditor();
    // Keeps the toolbar inside its display's work area, or puts it at the default place.
    void EnsurePlacement();
    // Centred near the bottom of the primary display's work area.
    void PlaceAtDefaultPosition();
    // A remembered position, pulled into its display's work area.
    void RestorePosition(const Tovalin::ScreenPoint& position);
    bool IsUserPositioned() const noexcept { return m_userPositioned; }
    // True when the prompt is open afterwards.
    bool ShowUpdatePrompt(const std::string& version);
    // Asks before clearing every mark; returns once the question is answered and any clearing done.
    void ShowClearConfirmation();
    // While the question is open, brings it to the front with the keyboard and returns true: a request made
    // meanwhile (its hot key again) is the same question, not a second one.
    bool FocusOpenClearConfirmation();

    // Arms the flyout-close delay; empty posts to the application's dispatcher. Tests pass a manual clock.
    void SetDelayedCallbackScheduler(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
    {
        m_scheduler = std::move(scheduler);
    }

    // The look shared by the tool buttons and the shape-rendering choices, built on first use. Kept per
    // toolbar: a style sheet belongs to the thread that made it, and each application runs on its own.
    std::shared_ptr<Tovalin::ControlTheme> ToolButtonTheme();
    // Fixes a toolbar button at 32 x 32.
    static void SetButtonSize(Tovalin::Control& control);

    // ---- what tests and the settings window look at ----
    std::uint8_t Orientation() const noexcept { return m_orientation; }
    Tovalin::StackPanel* Panel() const noexcept { return m_panel.get(); }
    Tovalin::Border* Root() const noexcept { return m_root.get(); }
    Tovalin::Border* DragHandle() const noexcept { return m_dragHandle.get(); }
    const std::vector<std::shared_ptr<Tovalin::Border>>& Separators() const noexcept { return m_separators; }
    Tovalin::CommandBarButton* UpdateBadge() const noexcept { return m_updateBadge.get(); }
    Tovalin::Flyout* UpdateFlyout() const noexcept { return m_updateFlyout.get(); }
    // Null for a number past the last tool.
    Tovalin::RadioButton* ToolButton(std::size_t tool) const noexcept
    {
        return tool < ToolCount ? m_toolButtons[tool].get() : nullptr;
    }
    // Null for select and for numbers past the last tool.
    Tovalin::Flyout* ToolFlyout(std::uint8_t tool) const;
    Tovalin::CommandBarToggleButton* BoardButton() const noexcept { return m_boardButton.get(); }
    Tovalin::Flyout* BoardFlyout() const noexcept { return m_boardFlyout.get(); }
    Tovalin::CommandBarButton* FadeButton() const noexcept { return m_fadeButton.get(); }
    Tovalin::Flyout* FadeFlyout() const noexcept { return m_fadeFlyout.get(); }
    Tovalin::CommandBarButton* UndoButton() const noexcept { return m_undoButton.get(); }
    Tovalin::CommandBarButton* RedoButton() const noexcept { return m_redoButton.get(); }
    Tovalin::CommandBarToggleButton* VisibilityToggle() const noexcept { return m_visibilityToggle.get(); }
    Tovalin::CommandBarButton* ClearButton() const noexcept { return m_clearButton.get(); }
    Tovalin::Flyout* CustomColorFlyout() const noexcept { return m_customColorFlyout.get(); }
    Tovalin::PopupFlyoutBase* CustomColorOwner() const noexcept { return m_customColorOwner; }
    Tovalin::PopupFlyoutBase* HoveredFlyout() const noexcept { return m_hoveredFlyout; }
    Tovalin::PopupFlyoutBase* PinnedFlyout() const noexcept { return m_pinnedFlyout; }
    Tovalin::PopupFlyoutBase* PendingCloseFlyout() const noexcept { return m_pendingCloseFlyout; }
    // The fade mode the fade button shows; empty before it first showed one.
    std::optional<std::uint8_t> ShownFadeMode() const
    {
        return m_fadeLookValid ? std::optional<std::uint8_t>(m_fadeLookMode) : std::nullopt;
    }

private:
    // The inputs of the last visibility refresh.
    struct VisibilityCache {
        bool marksHidden = false;
        std::array<std::uint8_t, HideableCount> hidden {};
        bool appliedOnce = false;
        bool updateShown = false;
        bool valid = false;
    };
    // Font families as (family name, display name), with the culture they were listed for.
    using FontFamilyList = std::vector<std::pair<std::string, std::string>>;
    struct TextOptionsCache {
        std::shared_ptr<const FontFamilyList> families;
        std::string culture;
    };

    // ---- window core ----
    // Translation as automation name; as tooltip the translation with the action's shortcuts.
    void ApplyCaption(Tovalin::Control& control, std::string_view key, std::uint16_t shortcut);
    std::shared_ptr<Tovalin::CommandBarButton> CreateCommandButton(
        std::string_view pathData, std::string_view key, std::function<void()> action);
    std::shared_ptr<Tovalin::Border> CreateSeparator();
    std::shared_ptr<Tovalin::Flyout> CreateToolbarFlyout() const;
    void RefreshButtonVisibility();
    void OnClosing(Tovalin::WindowClosingEventArgs& args);
    void OnKeyDown(Tovalin::RoutedEventArgs& args);
    void OnBoardButtonClick();
    void BeginDrag(Tovalin::RoutedEventArgs& args);

    // ---- layout and placement ----
    void ApplySeparatorOrientation(Tovalin::Border& separator, bool vertical);
    void ApplyFlyoutPlacement(Tovalin::Flyout& flyout) const;

    // ---- tool buttons ----
    std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>> CreateToolButton(
        std::uint8_t tool, std::string_view pathData, std::string_view key, double iconSize);
    void AttachToolFlyout(std::uint8_t tool);

    // ---- flyout hover ----
    // The shared enter and leave rule of a button or surface that belongs to a flyout.
    void OnFlyoutPointerOver(Tovalin::PopupFlyoutBase* flyout, bool entered, const std::function<void()>& open);
    void MarkFlyoutHovered(Tovalin::PopupFlyoutBase* flyout);
    void ScheduleFlyoutClose(Tovalin::PopupFlyoutBase* flyout);
    void CancelPendingClose();
    void CloseFlyout(Tovalin::PopupFlyoutBase* flyout);
    void CloseFlyoutsExcept(Tovalin::PopupFlyoutBase* spared);
    void OnCustomColorFlyoutClosed();

    // ---- tool options ----
    void OpenToolOptions(std::uint8_t tool, Tovalin::Control& anchor);
    std::shared_ptr<Tovalin::Visual> CreateToolOptions(std::uint8_t tool);
    void LinkFlyoutSurface(PointerOverAwareControl<Tovalin::Border>& surface, Tovalin::PopupFlyoutBase* flyout);
    // Tool options: what one opening builds with (app/toolbar/InkToolbarOptionsBuilder.h).
    struct ToolOptionsBuilder;

    // ---- palette and custom colour ----
    void OpenCustomColorFlyout(Tovalin::Control& anchor, Tovalin::PopupFlyoutBase* owner,
        std::function<Tovalin::Color()> getter, std::function<void(Tovalin::Color)> setter);
    void OpenToolCustomColorFlyout(std::uint8_t tool, Tovalin::Control& anchor, Tovalin::PopupFlyoutBase* owner,
        std::function<void()> refreshAll);

    // ---- fade and board menus, hide and show ----
    std::shared_ptr<Tovalin::Visual> CreateBoardMenu();
    std::shared_ptr<Tovalin::Visual> CreateFadeMenu();
    void OpenBoardMenu(Tovalin::Control& anchor);
    void OpenFadeMenu(Tovalin::Control& anchor);
    void RefreshFadeButton();
    void RefreshVisibilityButton();

    // ---- update badge ----
    void RefreshUpdateBadge();
    std::shared_ptr<Tovalin::TextBlock> CreateUpdatePromptContent(const std::string& version);

    InkApplication& m_application;
    InkSessionController& m_controller;
    Tovalin::Subscription m_closingSubscription;
    Tovalin::Subscription m_pendingCloseTimer;
    Tovalin::PopupFlyoutBase* m_hoveredFlyout = nullptr;
    Tovalin::PopupFlyoutBase* m_pinnedFlyout = nullptr;
    Tovalin::PopupFlyoutBase* m_pendingCloseFlyout = nullptr;
    std::shared_ptr<Tovalin::Flyout> m_customColorFlyout;
    Tovalin::Subscription m_customColorClosed;
    Tovalin::Subscription m_colorChanged;
    Tovalin::PopupFlyoutBase* m_customColorOwner = nullptr;
    bool m_userPositioned = false;
    VisibilityCache m_visibilityCache;
    std::array<Tovalin::Control*, HideableCount> m_hideableButtons {};
    std::shared_ptr<Tovalin::StackPanel> m_panel;
    std::vector<std::shared_ptr<Tovalin::Border>> m_separators;
    std::shared_ptr<Tovalin::Border> m_root;
    std::shared_ptr<Tovalin::Border> m_dragHandle;
    std::shared_ptr<Tovalin::CommandBarButton> m_updateBadge;
    std::shared_ptr<Tovalin::Flyout> m_updateFlyout;
    std::array<std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>>, ToolCount> m_toolButtons;
    std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarToggleButton>> m_boardButton;
    std::shared_ptr<Tovalin::Flyout> m_boardFlyout;
    std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarButton>> m_fadeButton;
    std::shared_ptr<Tovalin::Flyout> m_fadeFlyout;
    std::uint8_t m_fadeLookMode = 0;
    bool m_fadeLookValid = false;
    std::function<void()> m_fadeMenuRefresh;
    std::function<void()> m_pointerOptionsRefresh;
    std::shared_ptr<Tovalin::CommandBarButton> m_undoButton;
    std::shared_ptr<Tovalin::CommandBarButton> m_redoButton;
    std::shared_ptr<Tovalin::CommandBarToggleButton> m_visibilityToggle;
    std::shared_ptr<Tovalin::CommandBarButton> m_clearButton;
    // The open clear question, not owned: it lives only as long as the request that asks it.
    std::weak_ptr<Tovalin::Window> m_clearConfirmation;
    std::unordered_map<std::uint8_t, std::shared_ptr<Tovalin::Flyout>> m_toolFlyouts;
    TextOptionsCache m_textOptionsCache;
    // The orientation last applied; not a shared value, the window's own layout.
    std::uint8_t m_orientation = 0;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    std::shared_ptr<Tovalin::ControlTheme> m_toolButtonTheme;
};

} // namespace Scrivlet
