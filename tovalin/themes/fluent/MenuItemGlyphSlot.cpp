/*
 * Defines the slot's destructor out of line, with the default behaviour.
 */
#include "tovalin/themes/fluent/MenuItemGlyphSlot.h"

namespace Tovalin::Themes::Fluent {

MenuItemGlyphSlot::~MenuItemGlyphSlot() = default;

} // namespace Tovalin::Themes::Fluent
