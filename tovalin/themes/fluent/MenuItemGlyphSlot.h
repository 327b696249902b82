#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin::Themes::Fluent {

// Holds the room of the submenu chevron in a Fluent menu row; the row's
// chrome draws the chevron there. It draws nothing itself.
class MenuItemGlyphSlot : public Control {
public:
    MenuItemGlyphSlot() = default;
    ~MenuItemGlyphSlot() override;
};

} // namespace Tovalin::Themes::Fluent
