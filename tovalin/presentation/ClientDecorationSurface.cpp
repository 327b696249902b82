/*
 * Lays out and paints the frame around a single child. SetDecorationMetrics stores the style,
 * insets and radii, then asks for a new layout and a redraw. Measuring adds the insets to the
 * child's desired size, arranging takes them off the final rectangle, and painting takes them off
 * the local bounds, so all three rely on the same stored insets. Shadow, rounding and clipping
 * hang together on one test, IsShadowed.
 */
#include "tovalin/presentation/ClientDecorationSurface.h"

#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/DrawingTypes.h"

#include <algorithm>

namespace Tovalin {

namespace {

constexpr BoxShadow kFrameShadow { 0.0, 2.0, 10.0, 0.0, Color::FromArgb(105, 0, 0, 0), false };

Rect ShrinkByInsets(const Rect& rect, const Thickness& insets)
{
    // The origin moves by the full inset even when the size is used up: width 10 with insets of 6
    // on both sides gives width 0, not -2.
    return Rect { rect.x + insets.left, rect.y + insets.top,
        std::max(0.0, rect.width - insets.left - insets.right), std::max(0.0, rect.height - insets.top - insets.bottom) };
}

} // namespace

void ClientDecorationSurface::SetDecorationMetrics(
    std::int32_t style, const Thickness& insets, const CornerRadius& cornerRadius)
{
    // Repeating the current metrics costs no layout pass and no redraw.
    if (style == m_style && insets == m_insets && cornerRadius == m_cornerRadius)
        return;
    m_style = style;
    m_insets = insets;
    m_cornerRadius = cornerRadius;
    InvalidateMeasure();
    InvalidateVisual();
}

bool ClientDecorationSurface::IsShadowed() const noexcept
{
    // One non-zero inset is enough. With none, the inner rectangle fills the bounds and leaves no
    // room around it for a shadow.
    return m_style == PlatformWindowDecorationState::AdwaitaStyle
        && (m_insets.left > 0 || m_insets.top > 0 || m_insets.right > 0 || m_insets.bottom > 0);
}

Rect ClientDecorationSurface::GetInnerRect() const
{
    return ShrinkByInsets(GetLocalBounds(), m_insets);
}

Size ClientDecorationSurface::MeasureOverride(Size available)
{
    const double horizontal = m_insets.left + m_insets.right;
    const double vertical = m_insets.top + m_insets.bottom;
    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return Size { horizontal, vertical };
    child->Measure(Size { std::max(0.0, available.width - horizontal), std::max(0.0, available.height - vertical) });
    // Measuring may have replaced the child; the old one's size no longer counts.
    if (GetChild() != child)
        return Size {};
    const Size desired = child->GetDesiredSize();
    return Size { desired.width + horizontal, desired.height + vertical };
}

void ClientDecorationSurface::ArrangeOverride(const Rect& finalRect)
{
    if (const std::shared_ptr<Visual> child = GetChild())
        child->Arrange(ShrinkByInsets(finalRect, m_insets));
}

void ClientDecorationSurface::Render(DrawingContext& context)
{
    const Rect inner = GetInnerRect();
    const bool shadowed = IsShadowed();
    // Zero radii make the background square, so the unshadowed path below can draw the child
    // without a clip.
    const CornerRadius radii = shadowed ? m_cornerRadius : CornerRadius {};
    if (shadowed)
        context.DrawBoxShadow(inner, radii, kFrameShadow);
    if (const std::shared_ptr<Brush> background = GetBackground())
        context.FillRoundedRectangle(inner, radii, background);
    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return;
    if (!shadowed) {
        Visual::RenderChild(*child, context);
        return;
    }
    context.PushClipRoundedRect(inner, radii);
    Visual::RenderChild(*child, context);
    context.PopClip();
}

} // namespace Tovalin
