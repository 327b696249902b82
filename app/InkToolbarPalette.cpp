#include "app/InkToolbarWindow.h"

#include "tovalin/controls/PopupFlyoutBase.h"

namespace Scrivlet {

void InkToolbarWindow::OpenCustomColorFlyout(Tovalin::Control&, Tovalin::PopupFlyoutBase*,
    std::function<Tovalin::Color()>, std::function<void(Tovalin::Color)>)
{
}

void InkToolbarWindow::OpenToolCustomColorFlyout(std::uint8_t, Tovalin::Control&, Tovalin::PopupFlyoutBase*,
    std::function<void()>)
{
}

} // namespace Scrivlet
