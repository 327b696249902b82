#include "app/InkSettingsWindow.h"

#include "app/InkApplication.h"

#include <memory>
#include <utility>

namespace Scrivlet {

InkSettingsWindow::InkSettingsWindow(InkApplication& application)
    : m_application(application)
{
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));
    SetClientSize({ 640, 480 });
    Refresh();
}

InkSettingsWindow::~InkSettingsWindow()
{
    m_application.SetHotKeyCaptureActive(false);
}

void InkSettingsWindow::Refresh()
{
    SetTitle(m_application.Localize("scrivlet.settings.title"));
}

void InkSettingsWindow::ShowAboutPage()
{
    m_page = Page::About;
    Refresh();
}

void InkSettingsWindow::ShowAboutPageAndCheck()
{
    m_page = Page::About;
    m_checkStartedHere = true;
    m_application.CheckForUpdatesNow();
}

void InkSettingsWindow::ShowHelpPage(bool openFailed)
{
    m_page = Page::Help;
    m_helpOpenFailed = openFailed;
}

} // namespace Scrivlet
