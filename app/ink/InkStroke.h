#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
class Brush;
class TextLayout;
} // namespace Tovalin

namespace Scrivlet {

// Both the annotation tool and the kind of a stored stroke; None and Select
// are never stored.
enum class InkTool : std::uint8_t {
    None = 0,
    Select = 1,
    Pen = 2,
    Highlighter = 3,
    Line = 4,
    Arrow = 5,
    Rectangle = 6,
    Ellipse = 7,
    Text = 8,
    Eraser = 9,
    Mosaic = 10,
};

enum class InkArrowHeadStyle : std::uint8_t {
    Open = 0,
    Filled = 1,
};

enum class InkArrowHeadPlacement : std::uint8_t {
    End = 0,
    Start = 1,
    Both = 2,
};

// Rectangles and ellipses.
enum class InkShapeMode : std::uint8_t {
    Outline = 0,
    Fill = 1,
};

// 5, 15 and 30 s after the last stroke of a batch, then a 0.7 s fade-out.
enum class InkFadeMode : std::uint8_t {
    Off = 0,
    Short = 1,
    Medium = 2,
    Long = 3,
};

struct InkMosaicSource;

struct InkMosaicCell {
    Tovalin::Rect bounds;
    Tovalin::Color color;
};

// What cutting erasers left of a stroke. A present geometry replaces the
// stroke's own shape, drawn through the transform (moves and reshapes after a
// cut change only the transform); one with empty bounds means nothing is left.
struct InkCutGeometry {
    std::shared_ptr<const Tovalin::PathGeometry> geometry;
    Tovalin::Matrix transform = Tovalin::Matrix::Identity();

    // --- stroke geometry (bounds and transformed geometry) ---
    // The transformed bounds, grown by the rounding later path operations may add.
    Tovalin::Rect Bounds() const;
    // The geometry itself under the identity transform, else a transformed copy; null without a geometry.
    std::shared_ptr<const Tovalin::Geometry> TransformedGeometry() const;
    // --- end stroke geometry ---
};

// One stroke a cutting eraser changed: its cut before the eraser and after it.
struct InkCutRecord {
    std::uint64_t index = 0;
    InkCutGeometry before;
    InkCutGeometry after;
};

// One annotation item. A value: copies share the immutable brush, path, text
// layout and cut geometry.
struct InkStroke {
    InkTool kind = InkTool::Pen;
    // Shapes use only the first and last point.
    std::vector<Tovalin::Point> points;
    std::shared_ptr<Tovalin::Brush> brush;
    // Polyline cache of pen and highlighter strokes.
    std::shared_ptr<const Tovalin::PathGeometry> path;
    std::shared_ptr<const Tovalin::TextLayout> textLayout;
    Tovalin::Color color = Tovalin::Color::FromArgb(255, 255, 72, 72);
    // The eraser's and the mosaic brush's diameter for those kinds.
    double thickness = 4.0;
    InkShapeMode shapeMode = InkShapeMode::Outline;
    InkArrowHeadStyle arrowHeadStyle = InkArrowHeadStyle::Open;
    InkArrowHeadPlacement arrowHeadPlacement = InkArrowHeadPlacement::End;
    // Empty means the family "Default".
    std::string fontFamily;
    double fontSize = 28.0;
    bool bold = false;
    bool italic = false;
    double maxTextWidth = std::numeric_limits<double>::infinity();
    std::string text;
    std::vector<InkMosaicCell> mosaicCells;
    // Eraser: strokes hidden whole, ascending, no duplicates.
    std::vector<std::uint64_t> erasedStrokes;
    bool eraseWhole = false;
    InkCutGeometry cut;
    // Eraser in cutting mode: changed strokes, ascending by index.
    std::vector<InkCutRecord> cutRecords;
    // Eraser: the first failed geometry operation's status, 0 while none failed.
    std::int32_t eraseStatus = 0;
    // Eraser: how many of its points have been applied.
    std::uint64_t erasedPointCount = 0;

    // Whether an edit of a text note changed nothing the user can see.
    static bool HasSameContent(const InkStroke& a, const InkStroke& b) noexcept;

    // --- stroke geometry (path cache) ---
    // Rebuilds the polyline cache of a pen or highlighter stroke; clears it for any other.
    void RebuildPath();
    // --- end stroke geometry ---

    // --- hit testing, moves and reshapes ---
    // Moves points, mosaic cells and the cut. Without rebuild a freehand or
    // mosaic stroke drops its path cache, so a live move draws the raw points.
    void Translate(Tovalin::Point offset, bool rebuild);
    // Lines, arrows, rectangles and ellipses: the points become exactly
    // [start, end] and the remaining ink of a cut follows the shape.
    void SetEndpoints(Tovalin::Point start, Tovalin::Point end);
    // Called on an eraser: whether its path comes near what the target shows.
    bool EraserHits(const InkStroke& target) const;
    // Whether the eraser's capsule comes within radius of the segment a-b.
    bool EraserNearSegment(Tovalin::Point a, Tovalin::Point b, double radius) const;
    // A point inside the rectangle (edges included) or a pass near an edge.
    bool EraserTouchesRect(const Tovalin::Rect& rect) const;
    // --- end hit testing, moves and reshapes ---

    // --- mosaic painting ---
    // Paints the cells the brush sweeps from point `from` on; the mask, one
    // byte a cell, marks what this stroke already holds. A mask of another
    // size starts the stroke over. True when the stroke holds a cell.
    bool PaintMosaic(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::uint64_t from);
    // Paints the whole stroke afresh against the source.
    bool RebuildMosaic(const InkMosaicSource& source);
    // --- end mosaic painting ---
};

// One batch of strokes that fade together.
struct InkFadeGroup {
    InkFadeMode mode = InkFadeMode::Off;
    std::int64_t lastStrokeTime = 0;
    std::int64_t fadeStart = 0;
    std::int64_t fadeEnd = 0;
    bool done = false;
};

enum class InkHistoryAction : std::uint8_t {
    Add = 0,
    Move = 1,
    Reshape = 2,
    EditText = 3,
    Delete = 4,
};

// One undoable change. Add, Reshape and EditText use the stroke index; Move
// and Delete the index list; Move the offset; Reshape the four points;
// EditText the texts (before, after).
struct InkHistoryEntry {
    std::uint64_t id = 0;
    InkHistoryAction action = InkHistoryAction::Add;
    std::uint64_t strokeIndex = 0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    Tovalin::Point startBefore;
    Tovalin::Point endBefore;
    Tovalin::Point startAfter;
    Tovalin::Point endAfter;
    std::unique_ptr<std::pair<InkStroke, InkStroke>> texts;
    std::vector<std::uint64_t> indices;
};

} // namespace Scrivlet
