/*
 * Wraps a platform tray icon and shows its context menu in a host window of the framework.
 * Platform events arrive through handlers set in the constructor; a menu request goes to the
 * user's handler if there is one, and otherwise is posted to the dispatcher and opens the host.
 * Because that happens later, a shared alive flag tells the posted call whether the icon still
 * exists.
 */
#include "tovalin/presentation/FrameworkTrayIcon.h"

#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/runtime/ApplicationBase.h"

#include <exception>
#include <string>

namespace Tovalin {

namespace {

std::string DescribeTrayMenuFailure(std::exception_ptr failure)
{
    // Rethrowing is how the type behind an exception_ptr is recovered, to get at its message.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return std::string("The tray menu could not open: ") + error.what();
    } catch (...) {
        return "The tray menu could not open: unknown exception.";
    }
}

} // namespace

FrameworkTrayIcon::FrameworkTrayIcon(
    std::unique_ptr<ITrayIcon> platformIcon, std::vector<NativeMenuItem> items, TrayMenuHostFactory hostFactory)
    : m_platformIcon(std::move(platformIcon))
    , m_items(std::move(items))
    , m_hostFactory(std::move(hostFactory))
    , m_alive(std::make_shared<bool>(true))
{
    // Without a platform icon the object stays usable, and the setters skip forwarding.
    if (!m_platformIcon)
        return;
    m_platformIcon->SetContextMenuHandler([this](const TrayIconContextMenuEvent& event) { OnContextMenuRequested(event); });
    m_platformIcon->SetClickHandler([this] {
        CloseHostMenu();
        if (m_activatedHandler) {
            // Called through a copy, so the handler may replace or clear m_activatedHandler while
            // it runs.
            auto handler = m_activatedHandler;
            handler();
        }
    });
}

FrameworkTrayIcon::~FrameworkTrayIcon()
{
    *m_alive = false;
    // The alive flag is already false, so menu requests still queued do nothing. A failure to
    // close is traced, since an exception leaving a destructor would end the program.
    if (m_host) {
        try {
            m_host->CloseMenu();
        } catch (...) {
            DiagnosticsTrace::Write("tray", DescribeTrayMenuFailure(std::current_exception()));
        }
        m_host.reset();
    }
    m_activatedHandler = nullptr;
    m_contextMenuHandler = nullptr;
    m_alive.reset();
    m_items.clear();
    m_platformIcon.reset();
}

void FrameworkTrayIcon::SetIcon(std::shared_ptr<DesktopIcon> icon)
{
    if (m_platformIcon)
        m_platformIcon->SetIcon(std::move(icon));
}

void FrameworkTrayIcon::SetToolTip(const std::string& toolTip)
{
    if (m_platformIcon)
        m_platformIcon->SetToolTip(toolTip);
}

void FrameworkTrayIcon::SetMenu(std::vector<NativeMenuItem> items)
{
    m_items = std::move(items);
    if (m_platformIcon)
        m_platformIcon->SetMenu(m_items);
}

void FrameworkTrayIcon::SetVisible(bool visible)
{
    // The menu is closed first, so it does not stay open for a hidden icon.
    if (!visible)
        CloseHostMenu();
    if (m_platformIcon)
        m_platformIcon->SetVisible(visible);
}

void FrameworkTrayIcon::SetClickHandler(std::function<void()> handler) { m_activatedHandler = std::move(handler); }

void FrameworkTrayIcon::SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler)
{
    m_contextMenuHandler = std::move(handler);
}

void FrameworkTrayIcon::OnContextMenuRequested(const TrayIconContextMenuEvent& event)
{
    // A custom handler replaces the built-in menu completely, even when there are no items.
    if (m_contextMenuHandler) {
        auto handler = m_contextMenuHandler;
        handler(event);
        return;
    }
    if (m_items.empty())
        return;
    // The closure shares the flag, which outlives the icon, and ShowContextMenu checks it before
    // using the icon's members. Items are read only then, so a SetMenu made in between takes
    // effect.
    auto show = [this, event, alive = m_alive] { ShowContextMenu(*this, event, alive); };
    // With no current application there is no dispatcher to post to, so the menu opens at once.
    if (ApplicationBase* application = ApplicationBase::Current())
        application->Dispatcher().Post(std::move(show), 1);
    else
        show();
}

// A failing menu must not take the program down, and must not go unnoticed:
// the failure goes to the diagnostics trace and the icon stays usable.
void FrameworkTrayIcon::ShowContextMenu(
    FrameworkTrayIcon& icon, const TrayIconContextMenuEvent& event, const std::shared_ptr<bool>& alive)
{
    if (!*alive)
        return;
    // The host and the items are held across the calls: what the window does
    // while opening or closing may destroy the icon.
    std::shared_ptr<ITrayMenuHost> host;
    try {
        // An open host is reused; a missing or closed one is replaced if there is a factory.
        if ((!icon.m_host || icon.m_host->IsClosed()) && icon.m_hostFactory)
            icon.m_host = icon.m_hostFactory();
        host = icon.m_host;
        if (host != nullptr) {
            const std::vector<NativeMenuItem> items = icon.m_items;
            host->ShowMenu(items, event);
        }
    } catch (...) {
        DiagnosticsTrace::Write("tray", DescribeTrayMenuFailure(std::current_exception()));
        // Still null if the factory threw. Otherwise the menu may be partly open, so closing it is
        // tried, and a second failure is only traced.
        if (host != nullptr) {
            try {
                host->CloseMenu();
            } catch (...) {
                DiagnosticsTrace::Write("tray", DescribeTrayMenuFailure(std::current_exception()));
            }
        }
    }
}

void FrameworkTrayIcon::CloseHostMenu()
{
    // The host is kept for the next request; unlike in the destructor, an exception here reaches
    // the caller.
    if (m_host)
        m_host->CloseMenu();
}

} // namespace Tovalin
