/*
 * Keeps a copy of the last marker set and turns it into ellipses. SetMarkers compares the new set
 * with the stored one, invalidates the old squares, stores the set and invalidates the new
 * squares; Render later reads only the stored copy. Both go through the same square helper, so the
 * invalidated area is the drawn circle's box plus a fixed padding.
 */
#include "app/canvas/InkPointerView.h"

#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/SolidColorBrush.h"

namespace Scrivlet {

namespace {

// Must stay at least half the thickest ring pen: that pen is 4 wide, half is 2, so 3 leaves one
// unit over. A thicker pen in Render needs a larger value here.
constexpr double PointerViewRingPadding = 3;
constexpr double PointerViewInnerRingInset = 5;
constexpr Tovalin::Color PointerViewRingShadow = Tovalin::Color::FromArgb(255, 0x18, 0x18, 0x18);

bool PointerViewSameMarker(const PointerMarker& a, const PointerMarker& b) noexcept
{
    // Two hidden markers are equal whatever their other fields hold, so stale centres or colours
    // cause no repaint.
    if (!a.visible || !b.visible)
        return a.visible == b.visible;
    return a.center == b.center && a.radius == b.radius && a.color == b.color && a.ring == b.ring;
}

Tovalin::Rect PointerViewSquare(Tovalin::Point center, double halfSide) noexcept
{
    return { center.x - halfSide, center.y - halfSide, 2 * halfSide, 2 * halfSide };
}

Tovalin::Pen PointerViewPen(Tovalin::Color color, double thickness)
{
    Tovalin::Pen pen;
    pen.Brush = Tovalin::SolidColorBrush::Create(color);
    pen.Thickness = thickness;
    return pen;
}

} // namespace

InkPointerView::InkPointerView()
{
    SetIsHitTestVisible(false);
    SetIsFocusable(false);
    SetIsClipToBoundsEnabled(true);
}

InkPointerView::~InkPointerView() = default;

void InkPointerView::SetMarkers(const PointerMarkers& markers)
{
    bool same = true;
    for (std::size_t i = 0; i < markers.size(); ++i)
        same = same && PointerViewSameMarker(m_markers[i], markers[i]);
    if (same)
        return;
    // The old squares must be invalidated before m_markers is overwritten, or a marker that moved
    // or vanished would leave its image behind. One difference invalidates every visible marker,
    // old and new.
    for (const PointerMarker& marker : m_markers) {
        if (marker.visible)
            InvalidateRect(PointerViewSquare(marker.center, marker.radius + PointerViewRingPadding));
    }
    m_markers = markers;
    for (const PointerMarker& marker : m_markers) {
        if (marker.visible)
            InvalidateRect(PointerViewSquare(marker.center, marker.radius + PointerViewRingPadding));
    }
}

void InkPointerView::Render(Tovalin::DrawingContext& context)
{
    for (const PointerMarker& marker : m_markers) {
        if (!marker.visible)
            continue;
        const Tovalin::Rect circle = PointerViewSquare(marker.center, marker.radius);
        if (marker.ring == PointerMarker::FilledDisc) {
            context.FillEllipse(circle, marker.color);
            continue;
        }
        // The shadow takes the marker's alpha, so both strokes of a ring fade together.
        Tovalin::Color shadow = PointerViewRingShadow;
        shadow.a = marker.color.a;
        const Tovalin::Pen colorPen = PointerViewPen(marker.color, 2);
        // The wide shadow goes first; the narrower coloured stroke on the same circle then leaves
        // a dark rim showing.
        context.StrokeEllipse(circle, PointerViewPen(shadow, 4));
        context.StrokeEllipse(circle, colorPen);
        // The second ring has no shadow. With radius 20 it is drawn at radius 15.
        if (marker.ring == PointerMarker::DoubleRing)
            context.StrokeEllipse(PointerViewSquare(marker.center, marker.radius - PointerViewInnerRingInset), colorPen);
    }
}

} // namespace Scrivlet
