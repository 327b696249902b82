#pragma once

#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {
class Button;
class Expander;
class HyperlinkButton;
class Overlay;
class TextBlock;
struct SystemDescription;
} // namespace Tovalin

namespace Scrivlet {

class InkApplication;

// The product name, else the family name, then " (kernel version)" when the
// kernel version is known: "Windows (winnt 10.0.22631)".
std::string DescribeOperatingSystem(const Tovalin::SystemDescription& system);

// Version, OS and the two culture names, one per line with the English
// labels: what the user pastes into a report, whatever the interface language.
std::string BuildDiagnosticsText(std::string_view appLanguage, std::string_view systemLocale);

// The feedback window: the support address with a copy action, a button that
// opens the mail program, and the diagnostics text. Nothing is sent from
// here; short confirmations show as a notice at the bottom for 4 s.
class InkFeedbackWindow : public Tovalin::Window {
public:
    static constexpr std::int64_t NoticeMilliseconds = 4000;

    // UI thread.
    explicit InkFeedbackWindow(InkApplication& application);
    ~InkFeedbackWindow() override;

    // The diagnostics with the labels of the interface language.
    void RefreshDiagnostics();
    // Plain text on the system clipboard; the notice says whether it worked.
    void CopyText(std::string text);
    // Replaces any notice; nothing once the window is closed.
    void ShowNotice(std::string key);
    void HideNotice();
    // Size limits from the work area of the window's display.
    void FitToDisplay();
    // Moves the window back inside its display's work area, 24 px in from the edges.
    void KeepOnScreen();

    // The notice's hide goes through this instead of the dispatcher (tests).
    void SetDelayedCallbackScheduler(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
    {
        m_scheduler = std::move(scheduler);
    }

    // What tests reach.
    const std::shared_ptr<Tovalin::TextBlock>& DiagnosticsText() const noexcept { return m_diagnosticsText; }
    const std::shared_ptr<Tovalin::Expander>& DiagnosticsExpander() const noexcept { return m_diagnosticsExpander; }
    const std::shared_ptr<Tovalin::TextBlock>& NoticeText() const noexcept { return m_noticeText; }
    bool IsNoticeOpen() const;
    const std::shared_ptr<Tovalin::HyperlinkButton>& CopyEmailButton() const noexcept { return m_copyEmailButton; }
    const std::shared_ptr<Tovalin::Button>& SendButton() const noexcept { return m_sendButton; }
    const std::shared_ptr<Tovalin::Button>& CopyDiagnosticsButton() const noexcept { return m_copyDiagnosticsButton; }
    const std::shared_ptr<Tovalin::Button>& CloseButton() const noexcept { return m_closeButton; }

private:
    std::shared_ptr<Tovalin::Visual> BuildContent();
    void BuildNotice();
    void SetDiagnosticsHeader();
    void OnCultureChanged();
    void OnSendClicked();

    InkApplication& m_application;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;

    std::shared_ptr<Tovalin::TextBlock> m_noticeText;
    std::shared_ptr<Tovalin::Overlay> m_noticeOverlay;
    Tovalin::Subscription m_noticeHide;
    std::shared_ptr<Tovalin::TextBlock> m_diagnosticsText;
    std::shared_ptr<Tovalin::Expander> m_diagnosticsExpander;
    std::shared_ptr<Tovalin::HyperlinkButton> m_copyEmailButton;
    std::shared_ptr<Tovalin::Button> m_sendButton;
    std::shared_ptr<Tovalin::Button> m_copyDiagnosticsButton;
    std::shared_ptr<Tovalin::Button> m_closeButton;

    // Ended by the destructor before the window goes.
    Tovalin::Subscription m_closedSubscription;
    Tovalin::Subscription m_cultureSubscription;
    Tovalin::Subscription m_displaySubscription;
    Tovalin::Subscription m_displaysSubscription;
    Tovalin::Subscription m_boundsSubscription;
};

} // namespace Scrivlet
