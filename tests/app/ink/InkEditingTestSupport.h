#pragma once

#include "app/ink/InkDocument.h"
#include "app/ink/InkStroke.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"

#include <initializer_list>
#include <vector>

namespace Scrivlet::InkEditingTesting {

inline InkStroke MakeStroke(InkTool kind, std::initializer_list<Tovalin::Point> points, double thickness = 4.0)
{
    InkStroke stroke = Testing::MakeInkStroke(kind, points);
    stroke.thickness = thickness;
    if (kind == InkTool::Mosaic)
        stroke.mosaicCells.push_back(InkMosaicCell { Tovalin::Rect { 0.0, 0.0, 8.0, 8.0 }, Tovalin::Color {} });
    return stroke;
}

inline InkStroke MakeEraser(bool whole, std::initializer_list<Tovalin::Point> points, double thickness)
{
    InkStroke eraser = MakeStroke(InkTool::Eraser, points, thickness);
    eraser.eraseWhole = whole;
    return eraser;
}

// A document on a clock that moves only when the test says so.
struct InkEditingDocument {
    Tovalin::Testing::ManualSteadyClock clock;
    InkDocument document { clock };

    bool Add(InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
    {
        return document.AddStroke(std::move(stroke), fade, clock.NowNanoseconds());
    }

    // Drags an eraser along the path and commits it.
    bool Erase(bool whole, const std::vector<Tovalin::Point>& path, double thickness)
    {
        InkStroke eraser = MakeEraser(whole, {}, thickness);
        Drag(eraser, path);
        return Add(std::move(eraser));
    }

    // Feeds the eraser's points one by one, as the surface does while dragging.
    void Drag(InkStroke& eraser, const std::vector<Tovalin::Point>& path)
    {
        for (Tovalin::Point p : path) {
            eraser.points.push_back(p);
            document.UpdateEraser(eraser);
        }
    }
};

} // namespace Scrivlet::InkEditingTesting
