#pragma once

#include "tovalin/controls/Border.h"

namespace Tovalin::Themes::Fluent {

// The root of a Fluent menu row: a border that also draws its item's check
// mark, radio dot and submenu chevron in the item's foreground. It reads the
// item (its templated parent) each time it renders; the item asks its
// template root to render again when any of them changes. Outside a menu
// item's template it renders as a plain border.
class MenuItemChrome : public Border {
public:
    MenuItemChrome() = default;
    ~MenuItemChrome() override;

    static const StyledProperty<double>& CheckGlyphSizeProperty();
    static const StyledProperty<double>& RadioGlyphSizeProperty();
    static const StyledProperty<double>& SubMenuGlyphSizeProperty();

    void Render(DrawingContext& context) override;
};

} // namespace Tovalin::Themes::Fluent
