#include "app/toolbar/PointerOverAwareControl.h"

namespace Scrivlet {

std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> MakePointerOverAwareBorder()
{
    return std::make_shared<PointerOverAwareControl<Tovalin::Border>>();
}

std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarButton>> MakePointerOverAwareCommandBarButton()
{
    return std::make_shared<PointerOverAwareControl<Tovalin::CommandBarButton>>();
}

std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarToggleButton>> MakePointerOverAwareCommandBarToggleButton()
{
    return std::make_shared<PointerOverAwareControl<Tovalin::CommandBarToggleButton>>();
}

std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>> MakePointerOverAwareRadioButton()
{
    return std::make_shared<PointerOverAwareControl<Tovalin::RadioButton>>();
}

} // namespace Scrivlet
