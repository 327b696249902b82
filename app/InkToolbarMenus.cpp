#include "app/InkToolbarWindow.h"

#include "tovalin/tree/Visual.h"

namespace Scrivlet {

std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateBoardMenu()
{
    return nullptr;
}

std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateFadeMenu()
{
    return nullptr;
}

void InkToolbarWindow::OpenBoardMenu(Tovalin::Control&)
{
}

void InkToolbarWindow::OpenFadeMenu(Tovalin::Control&)
{
}

void InkToolbarWindow::RefreshFadeButton()
{
}

void InkToolbarWindow::RefreshVisibilityButton()
{
}

} // namespace Scrivlet
