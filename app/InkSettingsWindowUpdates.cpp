#include "app/InkSettingsWindow.h"

#include "app/InkApplication.h"

namespace Scrivlet {

void InkSettingsWindow::RefreshUpdateSection()
{
}

void InkSettingsWindow::ShowUpdatesAndCheck()
{
    SelectTab(Tab::About);
    m_userCheckPending = true;
    m_application.CheckForUpdatesNow();
    RefreshUpdateSection();
}

void InkSettingsWindow::ShowUpdates()
{
    SelectTab(Tab::About);
    RefreshUpdateSection();
}

void InkSettingsWindow::ShowInstallConfirmation()
{
}

void InkSettingsWindow::ShowUpToDateNotice()
{
}

void InkSettingsWindow::HideUpToDateNotice()
{
}

void InkSettingsWindow::RefreshAccentControls()
{
}

void InkSettingsWindow::OpenCustomAccentFlyout()
{
}

void InkSettingsWindow::HookUpdateSection()
{
}

void InkSettingsWindow::HookAccentControls()
{
}

} // namespace Scrivlet
