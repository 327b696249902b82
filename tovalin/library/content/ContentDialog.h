#pragma once

#include "tovalin/library/content/ContentDialogEventArgs.h"
#include "tovalin/library/content/ContentDialogResult.h"
#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/RoutedEvent.h"

#include <memory>
#include <string>

namespace Tovalin {

class Button;
class Grid;
class IOverlayHost;
class KeyboardEventArgs;
class Overlay;
class Panel;

// A modal dialog shown in a full-window overlay of a window, over a dimming
// backdrop: a title (its header), a body and up to three buttons (primary,
// secondary, close). Enter presses the default button, Escape asks to close, and
// "ContentDialog.Closed" reports which button closed it. At most one dialog is
// open on an overlay host at a time (per UI thread). Must be owned by a
// shared pointer to be shown. Owner thread only.
class ContentDialog : public HeaderedContentControl {
public:
    ContentDialog();
    ~ContentDialog() override;

    static const StyledProperty<std::string>& PrimaryButtonTextProperty();
    static const StyledProperty<std::string>& SecondaryButtonTextProperty();
    static const StyledProperty<std::string>& CloseButtonTextProperty();
    static const StyledProperty<std::shared_ptr<ICommand>>& PrimaryButtonCommandProperty();
    static const StyledProperty<std::shared_ptr<ICommand>>& SecondaryButtonCommandProperty();
    static const StyledProperty<std::shared_ptr<ICommand>>& CloseButtonCommandProperty();
    static const StyledProperty<CommandParameter>& PrimaryButtonCommandParameterProperty();
    static const StyledProperty<CommandParameter>& SecondaryButtonCommandParameterProperty();
    static const StyledProperty<CommandParameter>& CloseButtonCommandParameterProperty();
    static const StyledProperty<bool>& IsPrimaryButtonEnabledProperty();
    static const StyledProperty<bool>& IsSecondaryButtonEnabledProperty();
    static const StyledProperty<ContentDialogButton>& DefaultButtonProperty();

    static RoutedEvent<ContentDialog, RoutedEventArgs>* OpeningEvent();
    static RoutedEvent<ContentDialog, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* PrimaryButtonClickEvent();
    static RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* SecondaryButtonClickEvent();
    static RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* CloseButtonClickEvent();
    static RoutedEvent<ContentDialog, ContentDialogClosingEventArgs>* ClosingEvent();
    static RoutedEvent<ContentDialog, ContentDialogClosedEventArgs>* ClosedEvent();

    std::string GetPrimaryButtonText() const;
    void SetPrimaryButtonText(std::string value);
    std::string GetSecondaryButtonText() const;
    void SetSecondaryButtonText(std::string value);
    std::string GetCloseButtonText() const;
    void SetCloseButtonText(std::string value);
    std::shared_ptr<ICommand> GetPrimaryButtonCommand() const;
    void SetPrimaryButtonCommand(std::shared_ptr<ICommand> value);
    std::shared_ptr<ICommand> GetSecondaryButtonCommand() const;
    void SetSecondaryButtonCommand(std::shared_ptr<ICommand> value);
    std::shared_ptr<ICommand> GetCloseButtonCommand() const;
    void SetCloseButtonCommand(std::shared_ptr<ICommand> value);
    CommandParameter GetPrimaryButtonCommandParameter() const;
    void SetPrimaryButtonCommandParameter(CommandParameter value);
    CommandParameter GetSecondaryButtonCommandParameter() const;
    void SetSecondaryButtonCommandParameter(CommandParameter value);
    CommandParameter GetCloseButtonCommandParameter() const;
    void SetCloseButtonCommandParameter(CommandParameter value);
    bool GetIsPrimaryButtonEnabled() const;
    void SetIsPrimaryButtonEnabled(bool value);
    bool GetIsSecondaryButtonEnabled() const;
    void SetIsSecondaryButtonEnabled(bool value);
    ContentDialogButton GetDefaultButton() const;
    void SetDefaultButton(ContentDialogButton value);

    // Opens the dialog in the overlay host of the target (the target itself
    // when it is a host). True when it is open there afterwards; false when
    // there is no host, the dialog has no shared owner, it is open on another
    // host, or the host refuses the overlay. Throws std::logic_error when
    // another dialog is open on that host.
    bool ShowAt(Visual& target);
    // Whether the overlay of the current showing is alive and open.
    bool IsOpen() const;
    // Closes with result None, asking the Closing handlers; true when closed
    // afterwards (also when it was not open).
    bool Hide();
    // Closes with the result; false when a Closing handler kept it open.
    bool TryClose(ContentDialogResult result, bool raiseClosing);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    void OnTemplateChanging() override;

private:
    static void RegisterClassHandlers();
    void OnKeyDown(KeyboardEventArgs& args);
    void OnOverlayCloseRequested(bool& cancel);
    void OnOverlayClosed(const RoutedEventArgs& args);

    IOverlayHost* ResolveHost(Visual& target) const;
    std::shared_ptr<Overlay> CreateOverlay(const std::shared_ptr<ContentDialog>& self);
    void ConnectOverlay(const std::shared_ptr<Overlay>& overlay);
    void ApplySmokeBackdrop(Overlay& overlay);
    void FocusInitialButton();
    void RollBackShowing() noexcept;
    void ForgetShowing() noexcept;
    void FinishClose();

    bool IsButtonAvailable(ContentDialogButton button) const;
    std::shared_ptr<Button> GetButtonPart(ContentDialogButton button) const;
    void PressButton(ContentDialogButton button);
    void UpdateButtons();
    void UpdateButtonLayout();
    void UpdateButtonAccents();

    // Raises the event on the dialog unless no handler would be reached.
    void RaiseWhereHandled(const RoutedEventBase* routedEvent, RoutedEventArgs& args);

    std::shared_ptr<Panel> m_layoutRoot;
    std::shared_ptr<Grid> m_commandSpace;
    std::shared_ptr<Button> m_primaryButton;
    std::shared_ptr<Button> m_secondaryButton;
    std::shared_ptr<Button> m_closeButton;
    std::weak_ptr<Overlay> m_overlay;
    Subscription m_overlayCloseRequest;
    Subscription m_overlayClosed;
    IOverlayHost* m_host = nullptr;
    ContentDialogResult m_result = ContentDialogResult::None;
    ContentDialogResult m_pendingResult = ContentDialogResult::None;
    bool m_closing = false;
    bool m_finishing = false;
    bool m_opened = false;
};

} // namespace Tovalin
