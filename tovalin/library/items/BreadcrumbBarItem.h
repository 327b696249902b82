#pragma once

#include "tovalin/library/buttons/Button.h"

namespace Tovalin {

// One step of a breadcrumb path: a button, so that it takes the pointer-over,
// pressed and disabled looks of one. The bar marks its final visible item
// "last" and the item of the current location "current".
class BreadcrumbBarItem : public Button {
public:
    BreadcrumbBarItem();
    ~BreadcrumbBarItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
