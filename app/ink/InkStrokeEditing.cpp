#include "app/ink/InkStroke.h"

#include "app/ink/InkHitTesting.h"

#include "tovalin/properties/Matrix.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

using Tovalin::Matrix;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

// Carries the remaining ink of a cut line or arrow along with its segment:
// the old first point goes to the new start, the direction turns with the
// segment and the ink stretches along it, keeping its width across.
Matrix StrokeEditingSegmentChange(Point oldFirst, Point oldLast, Point start, Point end) noexcept
{
    const double oldLength = std::hypot(oldLast.x - oldFirst.x, oldLast.y - oldFirst.y);
    if (!(oldLength > 0.0))
        return Matrix::Identity();
    const double oldAngle = std::atan2(oldLast.y - oldFirst.y, oldLast.x - oldFirst.x);
    const double newAngle = std::atan2(end.y - start.y, end.x - start.x);
    const double stretch = std::hypot(end.x - start.x, end.y - start.y) / oldLength;
    return Matrix::Translation(-oldFirst.x, -oldFirst.y) * Matrix::Rotation(-oldAngle) * Matrix::Scale(stretch, 1.0)
        * Matrix::Rotation(newAngle) * Matrix::Translation(start.x, start.y);
}

// Maps the old box onto the new one, each axis on its own, never mirrored.
Matrix StrokeEditingBoxChange(Point oldFirst, Point oldLast, Point start, Point end) noexcept
{
    const Rect from = InkBoxOf(oldFirst, oldLast);
    if (!(from.width > 0.0) || !(from.height > 0.0))
        return Matrix::Identity();
    const Rect to = InkBoxOf(start, end);
    const double scaleX = to.width / from.width;
    const double scaleY = to.height / from.height;
    return Matrix { scaleX, 0.0, 0.0, scaleY, to.x - from.x * scaleX, to.y - from.y * scaleY };
}

} // namespace

void InkStroke::Translate(Point offset, bool rebuild)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || (offset.x == 0.0 && offset.y == 0.0))
        return;
    if (cut.geometry) {
        cut.transform.offsetX += offset.x;
        cut.transform.offsetY += offset.y;
    }
    for (Point& p : points) {
        p.x += offset.x;
        p.y += offset.y;
    }
    for (InkMosaicCell& cell : mosaicCells) {
        cell.bounds.x += offset.x;
        cell.bounds.y += offset.y;
    }
    if (rebuild) {
        RebuildPath();
        return;
    }
    // A live move draws the raw points until the move is committed.
    if (kind == InkTool::Pen || kind == InkTool::Highlighter || kind == InkTool::Mosaic)
        path.reset();
}

void InkStroke::SetEndpoints(Point start, Point end)
{
    if (cut.geometry && points.size() >= 2) {
        const Point oldFirst = points.front();
        const Point oldLast = points.back();
        if (kind == InkTool::Line || kind == InkTool::Arrow)
            cut.transform = cut.transform * StrokeEditingSegmentChange(oldFirst, oldLast, start, end);
        else if (kind == InkTool::Rectangle || kind == InkTool::Ellipse)
            cut.transform = cut.transform * StrokeEditingBoxChange(oldFirst, oldLast, start, end);
    }
    points.assign({ start, end });
    RebuildPath();
}

} // namespace Scrivlet
