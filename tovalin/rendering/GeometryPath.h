#pragma once

#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/PathGeometryBuilder.h"

namespace Tovalin {

// A geometry resolved to one checked path: rectangles and ellipses are
// spelled out as verbs, paths are viewed in place. Every point, conic
// weights included, fits single precision, the fill rule is known and every
// verb has its points.
class GeometryPath {
public:
    GeometryPath() = default;
    GeometryPath(const GeometryPath&) = delete;
    GeometryPath& operator=(const GeometryPath&) = delete;

    const PathView& View() const noexcept { return m_view; }
    FillRule GetFillRule() const noexcept { return m_view.GetFillRule(); }

private:
    friend GeometryOperationStatus GeometryToPath(const Geometry& geometry, GeometryPath& out) noexcept;

    PathGeometryBuilder m_storage;
    PathView m_view;
};

// Resolves a geometry of the four known kinds; any other kind is Unsupported.
GeometryOperationStatus GeometryToPath(const Geometry& geometry, GeometryPath& out) noexcept;

bool InSinglePrecisionRange(double value) noexcept;

// Receives a path as moves, lines, cubics and closes.
class PathSink {
public:
    virtual void MoveTo(Point p) = 0;
    virtual void LineTo(Point p) = 0;
    virtual void CubicTo(Point control1, Point control2, Point end) = 0;
    virtual void Close() = 0;

protected:
    ~PathSink() = default;
};

// Walks a checked path: quads become cubics exactly, conics become cubics
// after halving until their weight is close to 1, where the cubic fit is
// far below a pixel's tolerance. A one-point polyline is a move and a line
// back to itself, so it strokes as a dot.
void WalkPathAsCubics(const PathView& view, PathSink& sink);

} // namespace Tovalin
