#include "app/InkSettingsWindow.h"

#include "tovalin/controls/pickers/KeyGestureBox.h"

#include <memory>

namespace Scrivlet {

void InkSettingsWindow::SetUpHotKeyBox(const std::shared_ptr<Tovalin::KeyGestureBox>&, InkCommand, HotKeyScope)
{
}

void InkSettingsWindow::OnHotKeyGestureChanged(InkCommand, HotKeyScope, const std::weak_ptr<Tovalin::KeyGestureBox>&)
{
}

void InkSettingsWindow::RefreshHotKeyBoxes()
{
}

void InkSettingsWindow::RefreshShortcutReference()
{
}

void InkSettingsWindow::RefreshHotKeyReport()
{
}

} // namespace Scrivlet
