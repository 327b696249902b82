/*
 * Draws a menu row's marks on top of an ordinary border. Each rendering looks up the menu item
 * through the templated parent, takes the inherited foreground, and then places a check or radio
 * mark at the left and a chevron at the right. The glyph sizes come from styled properties; the
 * glyph shapes are fixed points on a twelve-unit grid, scaled to those sizes.
 */
#include "tovalin/themes/fluent/MenuItemChrome.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/properties/PropertyFlags.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/Brush.h"

#include <memory>

namespace Tovalin::Themes::Fluent {
namespace {

// The marks' column is the row's first, 20 wide after the left padding.
constexpr double MarkColumnCentre = 10.0;
constexpr double CheckStrokeThickness = 1.6;
constexpr double ChevronStrokeThickness = 1.4;

// Round caps matter here: each glyph is two separate lines, so the line join never applies and the
// overlapping caps are what close the corner.
Pen MenuGlyphPen(const std::shared_ptr<Brush>& brush, double thickness)
{
    Pen pen;
    pen.Brush = brush;
    pen.Thickness = thickness;
    pen.StartLineCap = PenLineCap::Round;
    pen.EndLineCap = PenLineCap::Round;
    pen.DashCap = PenLineCap::Flat;
    pen.LineJoin = PenLineJoin::Round;
    return pen;
}

// A point of a glyph drawn on a grid of twelve across its square box.
Point OnGlyphGrid(double x0, double y0, double size, double x, double y)
{
    // With x0 at 15 and a size of 18, grid x 8 lands at 15 + 18 * 8 / 12 = 27.
    return Point { x0 + size * x / 12.0, y0 + size * y / 12.0 };
}

} // namespace

MenuItemChrome::~MenuItemChrome() = default;

const StyledProperty<double>& MenuItemChrome::CheckGlyphSizeProperty()
{
    static const auto& property = *StyledProperty<double>::Register<MenuItemChrome>(
        "CheckGlyphSize", StyledPropertyMetadata<double>(12.0, RenderFlags));
    return property;
}

const StyledProperty<double>& MenuItemChrome::RadioGlyphSizeProperty()
{
    static const auto& property = *StyledProperty<double>::Register<MenuItemChrome>(
        "RadioGlyphSize", StyledPropertyMetadata<double>(6.0, RenderFlags));
    return property;
}

const StyledProperty<double>& MenuItemChrome::SubMenuGlyphSizeProperty()
{
    static const auto& property = *StyledProperty<double>::Register<MenuItemChrome>(
        "SubMenuGlyphSize", StyledPropertyMetadata<double>(12.0, RenderFlags));
    return property;
}

void MenuItemChrome::Render(DrawingContext& context)
{
    // The border goes first so that its background does not cover the marks.
    Border::Render(context);
    const auto* item = dynamic_cast<const MenuItem*>(GetTemplatedParent());
    if (item == nullptr)
        return;
    // Inherited from the item, so a disabled item's marks take its disabled colour.
    const auto foreground = GetValue<std::shared_ptr<Brush>>(TemplatedControl::ForegroundProperty());
    if (foreground == nullptr)
        return;

    const Rect bounds = GetLocalBounds();
    const Thickness padding = GetPadding();
    // A left padding of 11 puts the centre at 21, whatever the glyph's size.
    const double cx = padding.left + MarkColumnCentre;
    const double cy = bounds.height * 0.5;
    if (item->GetIsChecked()) {
        const MenuItemToggleType toggle = item->GetToggleType();
        if (toggle == MenuItemToggleType::Check) {
            const double s = GetValue<double>(CheckGlyphSizeProperty());
            const double x0 = cx - s * 0.5;
            const double y0 = cy - s * 0.5;
            const Pen pen = MenuGlyphPen(foreground, CheckStrokeThickness);
            context.DrawLine(OnGlyphGrid(x0, y0, s, 2, 6), OnGlyphGrid(x0, y0, s, 5, 9), pen);
            context.DrawLine(OnGlyphGrid(x0, y0, s, 5, 9), OnGlyphGrid(x0, y0, s, 10, 3), pen);
        } else if (toggle == MenuItemToggleType::Radio) {
            const double r = GetValue<double>(RadioGlyphSizeProperty());
            context.FillEllipse(Rect { cx - r * 0.5, cy - r * 0.5, r, r }, foreground);
        }
    }
    // Tested apart from the checked state, so one row can show both a mark and a chevron.
    if (item->HasSubItems()) {
        const double s = GetValue<double>(SubMenuGlyphSizeProperty());
        // The box ends at the right padding: width 200, padding 11 and size 12 give x0 = 177, with
        // the chevron's tip at 185.
        const double x0 = bounds.width - padding.right - s;
        const double y0 = cy - s * 0.5;
        const Pen pen = MenuGlyphPen(foreground, ChevronStrokeThickness);
        context.DrawLine(OnGlyphGrid(x0, y0, s, 4, 2), OnGlyphGrid(x0, y0, s, 8, 6), pen);
        context.DrawLine(OnGlyphGrid(x0, y0, s, 8, 6), OnGlyphGrid(x0, y0, s, 4, 10), pen);
    }
}

} // namespace Tovalin::Themes::Fluent
