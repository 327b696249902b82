#include "app/InkToolbarWindow.h"

#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/tree/Visual.h"

namespace Scrivlet {

void InkToolbarWindow::OpenToolOptions(std::uint8_t, Tovalin::Control&)
{
}

std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateToolOptions(std::uint8_t)
{
    return nullptr;
}

void InkToolbarWindow::LinkFlyoutSurface(PointerOverAwareControl<Tovalin::Border>&, Tovalin::PopupFlyoutBase*)
{
}

} // namespace Scrivlet
