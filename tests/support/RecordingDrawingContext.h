#pragma once

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/Brush.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A drawing context that records what is pushed, popped and drawn, keeps a
// save count like a real one, and can be told to fail at a named operation.
class RecordingDrawingContext final : public DrawingContext {
public:
    struct Operation {
        std::string Name; // "PushTransform", "PopClip", "Draw" ...
        Matrix Transform;  // the pushed matrix, or the current transform when drawing
        Rect Bounds;       // clip rectangle, layer bounds, or the current clip when drawing
        CornerRadius Radii;
        double Opacity = 0.0;
        std::string Label; // what a visual drew
        std::uint8_t EdgeMode = 0;
        // What a bitmap draw took from which bitmap (destination in Bounds).
        Rect Source;
        const void* Image = nullptr;
        // The rectangle a brush fill covered, and the brush of a fill or glyph run.
        Rect Area;
        const Brush* Paint = nullptr;
        // The colour of a fill drawn with a colour rather than a brush.
        Color Solid;
        // A stroke's pen thickness; its brush is in Paint, and a stroked
        // geometry's bounds are in Area.
        double StrokeThickness = 0.0;
        // A line's ends and caps.
        Point Start;
        Point End;
        PenLineCap StartLineCap = PenLineCap::Flat;
        PenLineCap EndLineCap = PenLineCap::Flat;
    };

    std::vector<Operation> operations;
    // The next operation of this name throws std::runtime_error("drawing failed").
    std::string failAt;

    void PushTransform(const Matrix& transform) override;
    void PopTransform() override;
    void PushClipRoundedRect(const Rect& rect, const CornerRadius& radii) override;
    void PopClip() override;
    void PushOpacity(double opacity, const Rect& bounds) override;
    void PopOpacity() override;

    // The remaining operations are recorded by name only; pushes count as saves.
    void PushScale(double x, double y) override;
    void PopScale() override { Pop("PopScale"); }
    bool PushClipRect(const Rect* rects, std::size_t count) override;
    void PushClipAxisAlignedRect(const Rect& rect) override;
    bool PushClipGeometry(const Geometry& geometry, const Matrix& transform) override;
    void PushTranslate(double x, double y) override;
    void Clear(Color) override { Record(Named("Clear")); }
    void FillRectangle(const Rect& rect, const std::shared_ptr<Brush>& brush) override
    {
        Operation operation = Named("FillRectangle");
        operation.Area = rect;
        operation.Paint = brush.get();
        Record(std::move(operation));
    }
    void FillRectangle(const Rect& rect, Color color) override
    {
        Operation operation = Named("FillRectangle");
        operation.Area = rect;
        operation.Solid = color;
        Record(std::move(operation));
    }
    void FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>&) override
    {
        Record(Shaped("FillRoundedRectangle", rect, radii));
    }
    void FillRoundedRectangle(const Rect&, const CornerRadius&, Color) override { Record(Named("FillRoundedRectangle")); }
    void DrawBorder(const Rect&, const Thickness&, const std::shared_ptr<Brush>&) override { Record(Named("DrawBorder")); }
    void DrawBorder(const Rect&, const Thickness&, Color) override { Record(Named("DrawBorder")); }
    void DrawRoundedBorder(const Rect& rect, const CornerRadius& radii, const Thickness&, const std::shared_ptr<Brush>&) override
    {
        Record(Shaped("DrawRoundedBorder", rect, radii));
    }
    void DrawRoundedBorder(const Rect&, const CornerRadius&, const Thickness&, Color) override
    {
        Record(Named("DrawRoundedBorder"));
    }
    bool DrawBoxShadow(const Rect&, const CornerRadius&, const BoxShadow&) override
    {
        Record(Named("DrawBoxShadow"));
        return true;
    }
    void FillEllipse(const Rect& rect, const std::shared_ptr<Brush>& brush) override
    {
        Operation operation = Shaped("FillEllipse", rect, {});
        operation.Paint = brush.get();
        Record(std::move(operation));
    }
    void FillEllipse(const Rect&, Color) override { Record(Named("FillEllipse")); }
    void StrokeEllipse(const Rect& rect, const Pen& pen) override
    {
        Operation operation = Shaped("StrokeEllipse", rect, {});
        operation.Paint = pen.Brush.get();
        operation.StrokeThickness = pen.Thickness;
        Record(std::move(operation));
    }
    void DrawLine(Point start, Point end, const Pen& pen) override
    {
        Operation operation = Named("DrawLine");
        operation.Paint = pen.Brush.get();
        operation.StrokeThickness = pen.Thickness;
        operation.Start = start;
        operation.End = end;
        operation.StartLineCap = pen.StartLineCap;
        operation.EndLineCap = pen.EndLineCap;
        Record(std::move(operation));
    }
    void FillGeometry(const Geometry&, const Matrix& transform, const std::shared_ptr<Brush>&) override
    {
        Record(Transformed("FillGeometry", transform));
    }
    void StrokeGeometry(const Geometry& geometry, const Matrix& transform, const Pen& pen) override
    {
        Operation operation = Transformed("StrokeGeometry", transform);
        operation.Area = geometry.Bounds();
        operation.Paint = pen.Brush.get();
        operation.StrokeThickness = pen.Thickness;
        Record(std::move(operation));
    }
    void DrawImage(const Bitmap&, const Rect&, const Rect&, ImageSamplingMode) override { Record(Named("DrawImage")); }
    void DrawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination) override
    {
        Operation operation = Shaped("DrawBitmap", destination, {});
        operation.Source = source;
        operation.Image = &bitmap;
        Record(operation);
    }
    // A brush that is a plain colour also leaves its colour in Solid, so a
    // brush made for one draw can be checked after it is gone.
    void DrawGlyphRun(const GlyphRun&, const std::shared_ptr<Brush>& brush) override
    {
        Operation operation = Named("DrawGlyphRun");
        operation.Paint = brush.get();
        if (brush != nullptr)
            brush->TryGetSolidColor(operation.Solid);
        Record(std::move(operation));
    }
    void DrawGlyphRun(const GlyphRun&, Color) override { Record(Named("DrawGlyphRun")); }
    // Text drawn directly keeps its text in Label and its origin in Start.
    void DrawText(std::string_view text, Point origin, double, const std::shared_ptr<Brush>& brush) override
    {
        Operation operation = Named("DrawText");
        operation.Label = std::string(text);
        operation.Start = origin;
        operation.Paint = brush.get();
        if (brush != nullptr)
            brush->TryGetSolidColor(operation.Solid);
        Record(std::move(operation));
    }
    void DrawText(std::string_view text, Point origin, double, Color color) override
    {
        Operation operation = Named("DrawText");
        operation.Label = std::string(text);
        operation.Start = origin;
        operation.Solid = color;
        Record(std::move(operation));
    }
    std::int32_t GetSaveCount() const override { return m_saveCount; }
    void RestoreToCount(std::int32_t count) override;

    // Called by test visuals from Render; records the current transform, clip and edge mode.
    void Draw(const std::string& label);

    std::vector<std::string> Names() const;

private:
    static Operation Named(const char* name);
    // Shape operations keep their rectangle in Bounds and radii in Radii;
    // geometry operations keep their matrix in Transform.
    static Operation Shaped(const char* name, const Rect& rect, const CornerRadius& radii)
    {
        Operation operation = Named(name);
        operation.Bounds = rect;
        operation.Radii = radii;
        return operation;
    }
    static Operation Transformed(const char* name, const Matrix& transform)
    {
        Operation operation = Named(name);
        operation.Transform = transform;
        return operation;
    }
    void Record(Operation operation);
    void Pop(const char* name);
    void Push(const char* name);

    std::int32_t m_saveCount = 0;
};

} // namespace Tovalin::Testing
