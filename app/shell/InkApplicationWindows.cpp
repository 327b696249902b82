/*
 * Opens the settings and feedback windows, disposes of them after they close, and posts hot key
 * refreshes and user notifications. Each window is kept in one shared pointer with two
 * subscriptions; opening reuses a window that is still open and otherwise replaces it. Closing
 * only queues the cleanup, which checks that the member still holds the same window, so a window
 * opened in between is left alone. Hot key refreshes from these paths are merged into one posted
 * call.
 */
#include "app/shell/InkApplication.h"

#include "app/windows/InkFeedbackWindow.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"

#include "tovalin/platform/INotificationManager.h"

#include <memory>
#include <string>
#include <utility>

namespace Scrivlet {

// Showing and activating are separate steps: the session controller does the activation while
// there is one, otherwise the window does it itself. The result tells whether activation
// succeeded.
bool InkApplication::ShowAndActivate(Tovalin::Window& window)
{
    window.Show(false);
    if (m_sessionController)
        return m_sessionController->ActivateAppWindow(window);
    return window.Activate();
}

void InkApplication::OpenSettingsWindow()
{
    if (m_settingsWindow && !m_settingsWindow->IsClosed()) {
        ShowAndActivate(*m_settingsWindow);
        ScheduleHotKeyRefresh();
        return;
    }
    // A closed window may still sit in the member, waiting for its queued cleanup. Its
    // subscriptions are dropped before the new window takes its place, and that cleanup then finds
    // a different window and does nothing.
    m_settingsWindowClosed.Reset();
    m_settingsWindowActivating.Reset();
    m_settingsWindow = std::make_shared<InkSettingsWindow>(*this);
    m_settingsWindowActivating =
        m_settingsWindow->SubscribePointerActivating([this](Tovalin::Window&) { OnToolWindowPointerActivating(); });
    m_settingsWindowClosed = m_settingsWindow->SubscribeClosed(
        [this](Tovalin::Window& window, const Tovalin::WindowClosedEventArgs&) { OnSettingsWindowClosed(window); });
    ShowAndActivate(*m_settingsWindow);
    ScheduleHotKeyRefresh();
    m_settingsWindow->SetFitToContent(0);
}

void InkApplication::OpenSettingsAboutPage()
{
    OpenSettingsWindow();
    if (m_settingsWindow)
        m_settingsWindow->ShowUpdates();
}

void InkApplication::OpenSettingsHelpPage(bool showOpenFailedNote)
{
    OpenSettingsWindow();
    if (m_settingsWindow)
        m_settingsWindow->ShowHelp(showOpenFailedNote);
}

bool InkApplication::OpenFeedbackWindow()
{
    if (!m_feedbackWindow || m_feedbackWindow->IsClosed()) {
        m_feedbackWindowClosed.Reset();
        m_feedbackWindowActivating.Reset();
        m_feedbackWindow = std::make_shared<InkFeedbackWindow>(*this);
        m_feedbackWindowActivating =
            m_feedbackWindow->SubscribePointerActivating([this](Tovalin::Window&) { OnToolWindowPointerActivating(); });
        m_feedbackWindowClosed = m_feedbackWindow->SubscribeClosed(
            [this](Tovalin::Window& window, const Tovalin::WindowClosedEventArgs&) { OnFeedbackWindowClosed(window); });
    }
    const bool activated = ShowAndActivate(*m_feedbackWindow);
    // True means that a refresh was queued by this call or, if not, that the window was activated.
    // A refresh that is already pending gives false here, so activation then decides.
    if (PostHotKeyRefresh())
        return true;
    return activated;
}

void InkApplication::OnToolWindowPointerActivating()
{
    if (m_sessionController)
        m_sessionController->RefreshDesktopState();
}

// The window raising its Closed signal is still on the stack: it is destroyed
// later, from the dispatcher, and only when it is still the open one.
void InkApplication::OnFeedbackWindowClosed(Tovalin::Window& window)
{
    ScheduleHotKeyRefresh();
    if (m_feedbackWindow.get() != &window)
        return;
    InkFeedbackWindow* closed = m_feedbackWindow.get();
    std::weak_ptr<InkFeedbackWindow> weak = m_feedbackWindow;
    // The weak pointer lets the window go earlier if nothing else holds it; the raw pointer is
    // only compared, not dereferenced.
    Dispatcher().Post([this, closed, weak] {
        std::shared_ptr<InkFeedbackWindow> window = weak.lock();
        if (!window || window.get() != closed || m_feedbackWindow != window)
            return;
        m_feedbackWindowClosed.Reset();
        m_feedbackWindowActivating.Reset();
        // The local reference goes first, so that resetting the member drops the last one held
        // here, after both subscriptions have ended.
        window.reset();
        m_feedbackWindow.reset();
    });
}

// Deferred in the same way as for the feedback window, since the window is still raising its
// signal.
void InkApplication::OnSettingsWindowClosed(Tovalin::Window& window)
{
    if (m_settingsWindow.get() != &window)
        return;
    InkSettingsWindow* closed = m_settingsWindow.get();
    std::weak_ptr<InkSettingsWindow> weak = m_settingsWindow;
    Dispatcher().Post([this, closed, weak] {
        std::shared_ptr<InkSettingsWindow> window = weak.lock();
        if (!window || window.get() != closed || m_settingsWindow != window)
            return;
        m_settingsWindowClosed.Reset();
        m_settingsWindowActivating.Reset();
        window.reset();
        m_settingsWindow.reset();
        // Unlike the feedback window, which requests the refresh at once, this one waits until the
        // settings window has been released.
        ScheduleHotKeyRefresh();
    });
}

void InkApplication::ScheduleHotKeyRefresh()
{
    PostHotKeyRefresh();
}

bool InkApplication::PostHotKeyRefresh()
{
    // Requests made while one is pending are merged: three calls in a row lead to one
    // RegisterHotKeys.
    if (m_hotKeyRefreshPosted || m_exiting)
        return false;
    m_hotKeyRefreshPosted = true;
    const bool posted = Dispatcher().Post([this] {
        // Cleared before registering, so a request made during RegisterHotKeys is queued rather
        // than lost. Exit is tested again because it may have begun since the post.
        m_hotKeyRefreshPosted = false;
        if (!m_exiting)
            RegisterHotKeys();
    });
    // If the dispatcher refuses the call, the flag has to be taken back, or each later request
    // would be dropped as already pending.
    if (!posted)
        m_hotKeyRefreshPosted = false;
    return posted;
}

void InkApplication::ShowMosaicFailureNotification(std::int32_t reason)
{
    std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager();
    if (notifications == nullptr)
        return;
    Tovalin::NotificationRequest request;
    request.Id = Identity().id + ".mosaic-failed";
    request.Title = Localize("scrivlet.app.name");
    // Only reason 2 selects the permission text; other values share the general failure text.
    request.Body = Localize(reason == 2 ? "scrivlet.mosaic.permissionDenied" : "scrivlet.mosaic.captureFailed");
    request.Icon = m_windowIcon;
    request.Kind = 1;
    // Held so that the showing is not cancelled when this call returns.
    m_mosaicNotification = notifications->Show(request, [](Tovalin::NotificationShowResult) {});
}

void InkApplication::ShowNotePasteTruncatedNotification()
{
    std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager();
    if (notifications == nullptr)
        return;
    Tovalin::NotificationRequest request;
    // One id: a second cut paste replaces the message rather than stacking.
    request.Id = Identity().id + ".note-paste-truncated";
    request.Title = Localize("scrivlet.app.name");
    request.Body = Localize("scrivlet.note.pasteTruncated");
    request.Icon = m_windowIcon;
    request.Kind = 2;
    // Held for the same reason as m_mosaicNotification, in a member of its own so that neither
    // message drops the other.
    m_notePasteNotification = notifications->Show(request, [](Tovalin::NotificationShowResult) {});
}

void InkApplication::OnNotificationActivated(const std::string& tag)
{
    // Activations of other notifications, such as the one ending in .mosaic-failed, arrive here
    // too and are ignored.
    if (tag != Identity().id + ".update")
        return;
    ShowUpdateSettings();
}

} // namespace Scrivlet
