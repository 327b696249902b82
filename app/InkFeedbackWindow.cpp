#include "app/InkFeedbackWindow.h"

#include "app/InkApplication.h"

#include <memory>
#include <utility>

namespace Scrivlet {

InkFeedbackWindow::InkFeedbackWindow(InkApplication& application)
    : m_application(application)
{
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));
    SetClientSize({ 480, 360 });
    Refresh();
}

InkFeedbackWindow::~InkFeedbackWindow() = default;

void InkFeedbackWindow::Refresh()
{
    SetTitle(m_application.Localize("scrivlet.feedback.title"));
}

} // namespace Scrivlet
