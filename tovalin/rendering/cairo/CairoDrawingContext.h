#pragma once

#include "tovalin/rendering/cairo/CairoReference.h"
#include "tovalin/rendering/cairo/CairoTypefaceCache.h"
#include "tovalin/rendering/cairo/RenderCaches.h"
#include "tovalin/tree/DrawingContext.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {
class GlyphTypeface;
class GradientBrush;
class ImageBrush;
}

namespace Tovalin::Rendering::Cairo {

// The drawing context over a Cairo context that its render target attaches
// for one frame. Cairo has no save count and no layers with alpha, so the
// context keeps its own stack of saves: plain saves, opacity groups (pushed
// groups painted back with their alpha) and refused transforms (saves that
// clip everything, because Cairo cannot draw through a singular or
// non-finite matrix). Every push adds one entry and every pop removes one.
class CairoDrawingContext final : public DrawingContext {
public:
    CairoDrawingContext();
    ~CairoDrawingContext() override;

    // The target's Cairo context for one frame; null detaches. Attaching
    // starts with an empty save stack.
    void Attach(cairo_t* cairo) noexcept;
    void Detach() noexcept;
    cairo_t* GetCairo() const noexcept { return m_cairo; }

    void PushScale(double x, double y) override;
    void PopScale() override { PopOne(); }
    bool PushClipRect(const Rect* rects, std::size_t count) override;
    void PushClipRoundedRect(const Rect& rect, const CornerRadius& radii) override;
    void PushClipAxisAlignedRect(const Rect& rect) override;
    bool PushClipGeometry(const Geometry& geometry, const Matrix& transform) override;
    void PopClip() override { PopOne(); }
    void PushTranslate(double x, double y) override;
    void PushTransform(const Matrix& transform) override;
    void PopTransform() override { PopOne(); }
    void PushOpacity(double opacity, const Rect& bounds) override;
    void PopOpacity() override { PopOne(); }

    void Clear(Color color) override;
    void FillRectangle(const Rect& rect, const std::shared_ptr<Brush>& brush) override;
    void FillRectangle(const Rect& rect, Color color) override;
    void FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>& brush) override;
    void FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, Color color) override;
    void DrawBorder(const Rect& rect, const Thickness& thickness, const std::shared_ptr<Brush>& brush) override;
    void DrawBorder(const Rect& rect, const Thickness& thickness, Color color) override;
    void DrawRoundedBorder(const Rect& rect, const CornerRadius& radii, const Thickness& thickness,
        const std::shared_ptr<Brush>& brush) override;
    void DrawRoundedBorder(const Rect& rect, const CornerRadius& radii, const Thickness& thickness, Color color) override;
    bool DrawBoxShadow(const Rect& rect, const CornerRadius& radii, const BoxShadow& shadow) override;
    void FillEllipse(const Rect& rect, const std::shared_ptr<Brush>& brush) override;
    void FillEllipse(const Rect& rect, Color color) override;
    void StrokeEllipse(const Rect& rect, const Pen& pen) override;
    void DrawLine(Point start, Point end, const Pen& pen) override;
    void FillGeometry(const Geometry& geometry, const Matrix& transform, const std::shared_ptr<Brush>& brush) override;
    void StrokeGeometry(const Geometry& geometry, const Matrix& transform, const Pen& pen) override;
    void DrawImage(const Bitmap& bitmap, const Rect& source, const Rect& destination, ImageSamplingMode mode) override;
    void DrawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination) override;

    // Text drawing lives in CairoDrawingContextText.cpp.
    void DrawGlyphRun(const GlyphRun& run, const std::shared_ptr<Brush>& brush) override;
    void DrawGlyphRun(const GlyphRun& run, Color color) override;
    void DrawText(std::string_view text, Point origin, double fontSize, const std::shared_ptr<Brush>& brush) override;
    void DrawText(std::string_view text, Point origin, double fontSize, Color color) override;
    CairoScaledFontRef MakeFont(const GlyphRun& run);
    // From the typeface cache; never empty.
    CairoFontFaceRef GetTypeface(const GlyphTypeface& typeface);
    // Never empty.
    static CairoFontFaceRef CreateTypeface(
        const std::string& path, std::int32_t faceIndex, const std::string& family, const GlyphTypeface& typeface);
    // 0 keeps the most recently used few; 1 and 2 empty the cache.
    void TrimTypefaceCache(std::uint8_t level) { m_typefaces.Trim(level); }

    std::int32_t GetSaveCount() const override;
    void RestoreToCount(std::int32_t count) override;

    // Sets the Cairo source from a brush, with the brush box that relative
    // brush coordinates refer to; false when nothing is to be drawn. The
    // current path, when set, bounds what a sweep gradient renders.
    bool ConfigureSource(const std::shared_ptr<Brush>& brush, const Rect& brushBox);
    // The source and the stroke settings of a pen; false when nothing is to be drawn.
    bool ConfigureStroke(const Pen& pen, const Rect& brushBox, bool antialias);
    // The bitmap's pixels as a Cairo surface, without copying where Cairo
    // allows; cached by the bitmap's identity. Null when it cannot be drawn.
    CairoSurfaceRef GetOrUploadBitmapImage(const Bitmap& bitmap);

    RenderCaches& GetCaches() noexcept { return m_caches; }
    // Replaces the scratch path storage, freeing what a huge path left.
    void ResetScratchPath() { std::vector<cairo_path_data_t>().swap(m_scratchPath); }

private:
    enum class SaveKind : std::uint8_t {
        State,
        Layer,
    };
    struct SaveEntry {
        SaveKind kind;
        double alpha;
    };

    void PushState();
    void PushMatrix(const Matrix& transform);
    void PopOne();
    void ClipAway();
    cairo_antialias_t Antialias() const noexcept;
    void SetColor(Color color) noexcept;
    void FillWithSource();
    void FillPathWith(const Rect& brushBox, const std::shared_ptr<Brush>* brush, Color color, cairo_fill_rule_t fillRule);
    void StrokeWithSource();
    void FillRounded(const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>* brush, Color color);
    void DrawRing(const Rect& rect, const CornerRadius& radii, const Thickness& thickness,
        const std::shared_ptr<Brush>* brush, Color color);
    void FillOval(const Rect& rect, const std::shared_ptr<Brush>* brush, Color color);
    // Sets the geometry as the current path, through the path cache for
    // path geometries; false when it cannot be converted.
    bool SetGeometryPath(const Geometry& geometry);
    CairoPatternRef MakeGradientPattern(const GradientBrush& brush, const Rect& box);
    CairoPatternRef MakeSweepPattern(const GradientBrush& brush, const Rect& box);
    CairoPatternRef MakeImageBrushPattern(const std::shared_ptr<Brush>& owner, const ImageBrush& brush, const Rect& box);

    // Draws the run with the source already set (text drawing).
    void DrawGlyphRunWithSource(const GlyphRun& run);

    cairo_t* m_cairo = nullptr;
    std::vector<SaveEntry> m_saves;
    RenderCaches m_caches;
    std::vector<cairo_path_data_t> m_scratchPath;
    // Alpha the current source is painted with; below 1 only for image brushes.
    double m_sourceAlpha = 1.0;
    struct StrokeSettings {
        double width;
        double miterLimit;
        cairo_line_cap_t cap;
        cairo_line_join_t join;
        friend bool operator==(const StrokeSettings&, const StrokeSettings&) = default;
    };
    // The solid source last set, kept referenced so that its address cannot
    // be reused: while Cairo's source is still it, the same colour is not set again.
    CairoPatternRef m_solidSource;
    Color m_solidColor;
    // What the Cairo state holds since the last push or pop; unknown when empty.
    std::optional<StrokeSettings> m_strokeSettings;
    bool m_dashed = false;
    // How far a stroke being configured reaches beyond its path.
    double m_strokeReach = 0.0;
    CairoTypefaceCache m_typefaces;
    std::vector<cairo_glyph_t> m_glyphScratch;
};

} // namespace Tovalin::Rendering::Cairo
