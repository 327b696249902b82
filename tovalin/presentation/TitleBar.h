#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

class ContentPresenter;
class PointerEventArgs;
class RoutedEventArgs;
class TextBlock;
class Window;

// The client-drawn title bar of a window that draws its own decoration: icon,
// title, optional content and the caption buttons. It marks its template parts
// with their WindowChrome roles for the backend's non-client hit test, drags
// the window from its caption, maximizes or restores it on a double click,
// opens the system menu on a right press, and follows the window's state with
// the pseudo-classes "maximized" and "inactive". Never focusable.
class TitleBar : public ContentControl {
public:
    // The control theme of the Adwaita-style decoration.
    static constexpr std::string_view AdwaitaThemeKey = "Tovalin.TitleBar.Adwaita";
    // Automation reports the title bar with this control type.
    static constexpr AutomationControlType TitleBarControlType = AutomationControlType::Custom;

    TitleBar();
    ~TitleBar() override;

    static const StyledProperty<std::string>& TitleProperty();
    static const StyledProperty<ContentValue>& IconProperty();
    static const StyledProperty<bool>& IsCloseButtonVisibleProperty();
    static const StyledProperty<bool>& IsMaximizeButtonVisibleProperty();
    static const StyledProperty<bool>& IsMinimizeButtonVisibleProperty();
    static const StyledProperty<bool>& IsTitleVisibleProperty();

    // The type's own key, or the Adwaita key, for the given decoration style.
    static ControlThemeKey ThemeKeyForStyle(std::int32_t style);

    std::string GetTitle() const;
    void SetTitle(std::string title);
    ContentValue GetIcon() const;
    void SetIcon(ContentValue icon);
    bool GetIsMinimizeButtonVisible() const;
    void SetIsMinimizeButtonVisible(bool visible);
    bool GetIsMaximizeButtonVisible() const;
    void SetIsMaximizeButtonVisible(bool visible);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static void RegisterClassHandlers();
    void OnPointerPressed(PointerEventArgs& args);
    // The pressed element belongs to the caption, not to a button or the client.
    bool IsCaptionPress(const PointerEventArgs& args) const;
    void BindParts();
    void SubscribeButton(const std::shared_ptr<Control>& button, void (TitleBar::*action)());
    void Minimize();
    void ToggleMaximize();
    void CloseWindow();
    void UpdateButtonVisibility();
    void UpdateTitleAndIconVisibility();
    void UpdateInactiveState();
    void UpdateMaximizedState();

    std::shared_ptr<Control> m_root;
    std::shared_ptr<ContentPresenter> m_iconPresenter;
    std::shared_ptr<TextBlock> m_titleTextBlock;
    std::shared_ptr<ContentPresenter> m_contentPresenter;
    std::shared_ptr<Control> m_minimizeButton;
    std::shared_ptr<Control> m_maximizeButton;
    std::shared_ptr<Control> m_maximizeGlyph;
    std::shared_ptr<Control> m_restoreGlyph;
    std::shared_ptr<Control> m_closeButton;
    Subscription m_activatedSubscription;
    Subscription m_windowStateSubscription;
};

} // namespace Tovalin
