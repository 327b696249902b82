#include "tovalin/themes/fluent/ScrollBarThumbChrome.h"

#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/tree/DrawingContext.h"

#include <algorithm>

namespace Tovalin::Themes::Fluent {

namespace {

// Upright then horizontal, each expanded then compact; compact, the line
// keeps to the bar's outer edge.
constexpr Thickness ScrollBarThumbChromeInsets[2][2] = {
    { Thickness { 3, 2, 3, 2 }, Thickness { 8, 0, 2, 0 } },
    { Thickness { 2, 3, 2, 3 }, Thickness { 0, 8, 0, 2 } },
};

Rect ScrollBarThumbChromeBarRect(const Rect& bounds, bool horizontal, bool compact)
{
    const Thickness& inset = ScrollBarThumbChromeInsets[horizontal ? 1 : 0][compact ? 1 : 0];
    return Rect { bounds.x + inset.left, bounds.y + inset.top, std::max(bounds.width - inset.left - inset.right, 0.0),
        std::max(bounds.height - inset.top - inset.bottom, 0.0) };
}

} // namespace

ScrollBarThumbChrome::ScrollBarThumbChrome() = default;

ScrollBarThumbChrome::~ScrollBarThumbChrome() = default;

bool ScrollBarThumbChrome::IsHorizontal() const
{
    const auto* thumb = dynamic_cast<const Thumb*>(GetTemplatedParent());
    return thumb != nullptr && thumb->HasClass("fluent-scrollbar-horizontal-thumb");
}

void ScrollBarThumbChrome::Render(DrawingContext& context)
{
    if (HasPseudoClass("noindicator"))
        return;
    const Rect bar = ScrollBarThumbChromeBarRect(GetLocalBounds(), IsHorizontal(), HasPseudoClass("compact"));
    const CornerRadius radii = GetClipCornerRadius();
    if (const std::shared_ptr<Brush> background = GetBackground(); background != nullptr && bar.width > 0 && bar.height > 0)
        context.FillRoundedRectangle(bar, radii, background);
    // The ring is drawn whatever the size, as a border would be.
    const Thickness thickness = GetBorderThickness();
    const bool hasSide = thickness.left > 0 || thickness.top > 0 || thickness.right > 0 || thickness.bottom > 0;
    if (const std::shared_ptr<Brush> borderBrush = GetBorderBrush(); borderBrush != nullptr && hasSide)
        context.DrawRoundedBorder(bar, radii, thickness, borderBrush);
}

void ScrollBarThumbChrome::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    Border::OnPseudoClassChanged(name, isSet);
    // The other states reach the screen through the rules that change the brushes.
    if (name == "compact" || name == "noindicator")
        InvalidateVisual();
}

} // namespace Tovalin::Themes::Fluent
