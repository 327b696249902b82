/*
 * Builds the brand mark as a square grid with two centred children, the rounded square first and
 * the drop over it. The square's measures are fractions of a 24-unit design and the drop's path is
 * drawn in the same 24 units, so one `size` sets both. The caller receives a new grid on each
 * call.
 */
#include "app/toolbar/BrandMark.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"

#include <string_view>

namespace Scrivlet {
namespace {

// The drop, then a curved highlight cut out of it (even-odd) that lets the red show through.
constexpr std::string_view BrandDropData =
    "M12 2.2C12 2.2 6.4 8.15 6.4 13.55C6.4 16.87 8.88 19.55 12 19.55C15.12 19.55 17.6 16.87 17.6 13.55C17.6 "
    "8.15 12 2.2 12 2.2ZM10.2 13.7C10.2 13.15 10.65 12.7 11.2 12.7C11.75 12.7 12.2 13.15 12.2 13.7C12.2 14.67 "
    "12.98 15.45 13.95 15.45C14.5 15.45 14.95 15.9 14.95 16.45C14.95 17 14.5 17.45 13.95 17.45C11.88 17.45 10.2 "
    "15.77 10.2 13.7Z";
// The arguments run alpha, red, green, blue; both colours are fully opaque.
constexpr Tovalin::Color BrandSquareColor = Tovalin::Color::FromArgb(0xFF, 0xFF, 0x48, 0x48);
constexpr Tovalin::Color BrandDropColor = Tovalin::Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF);

} // namespace

std::shared_ptr<Tovalin::Grid> CreateBrandMark(double size)
{
    auto grid = std::make_shared<Tovalin::Grid>();
    grid->SetWidth(size);
    grid->SetHeight(size);
    grid->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    grid->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);

    auto square = std::make_shared<Tovalin::Border>();
    // Multiplying first keeps the arithmetic in double; 22 / 24 on its own would be integer
    // division and give 0. A size of 48 gives a side of 44, which leaves 2 on each edge, and a
    // corner radius of 10.
    const double side = size * 22 / 24;
    square->SetWidth(side);
    square->SetHeight(side);
    square->SetCornerRadius(Tovalin::CornerRadius(size * 5 / 24));
    square->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    square->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    square->SetBackground(BrandSquareColor);
    grid->AddChild(square);

    auto drop = std::make_shared<Tovalin::PathIcon>();
    drop->SetWidth(size);
    drop->SetHeight(size);
    drop->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    drop->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    drop->SetForeground(BrandDropColor);
    // The highlight lies wholly inside the drop, so even-odd counts it as crossed twice and leaves
    // it unfilled whichever way its outline runs. The box is the full 24-unit design, not the
    // path's own extent, which is narrower: 6.4 to 17.6 across.
    drop->SetData(std::make_shared<Tovalin::PathGeometry>(
        Tovalin::PathGeometry::ParseSvg(BrandDropData, Tovalin::Rect { 0, 0, 24, 24 }, Tovalin::FillRule::EvenOdd)));
    // Decoration beside the product's name or inside a named control: a screen reader skips it.
    Tovalin::AutomationProperties::SetAccessibilityView(*drop, Tovalin::AccessibilityView::Raw);
    grid->AddChild(drop);
    return grid;
}

} // namespace Scrivlet
