#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/tree/DrawingTypes.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>

namespace Tovalin {

class Bitmap;
class Brush;
class Geometry;
class GlyphRun;
struct CornerRadius;
struct Pen;
struct PresentationRenderFrame;
struct Thickness;

// The drawing interface a visual renders into. Besides the drawing
// operations it carries the render-frame state that BeginRenderFrame and
// EndRenderFrame manage, and state that the visual tree's rendering reads
// and writes directly between pushes: where the visual being drawn sits in
// the target, the clip in effect there, the edge mode, and the frame's
// extent and damage, by which children outside the damage are culled.
class DrawingContext {
public:
    DrawingContext() = default;
    virtual ~DrawingContext();

    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    // Each push saves drawing state that its pop restores; pops come in
    // reverse order. The pops are interchangeable; their names document the
    // pairing. A caller pops after PushClipRect and PushClipGeometry only
    // when they returned true.
    virtual void PushScale(double x, double y) = 0;
    virtual void PopScale() = 0;
    // The union of the rectangles with area; false, and nothing pushed, when there is none.
    virtual bool PushClipRect(const Rect* rects, std::size_t count) = 0;
    virtual void PushClipRoundedRect(const Rect& rect, const CornerRadius& radii) = 0;
    virtual void PushClipAxisAlignedRect(const Rect& rect) = 0;
    virtual bool PushClipGeometry(const Geometry& geometry, const Matrix& transform) = 0;
    virtual void PopClip() = 0;
    virtual void PushTranslate(double x, double y) = 0;
    virtual void PushTransform(const Matrix& transform) = 0;
    virtual void PopTransform() = 0;
    // The layer bounds are in the current local space.
    virtual void PushOpacity(double opacity, const Rect& bounds) = 0;
    virtual void PopOpacity() = 0;

    virtual void Clear(Color color) = 0;
    virtual void FillRectangle(const Rect& rect, const std::shared_ptr<Brush>& brush) = 0;
    virtual void FillRectangle(const Rect& rect, Color color) = 0;
    virtual void FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>& brush) = 0;
    virtual void FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, Color color) = 0;
    virtual void DrawBorder(const Rect& rect, const Thickness& thickness, const std::shared_ptr<Brush>& brush) = 0;
    virtual void DrawBorder(const Rect& rect, const Thickness& thickness, Color color) = 0;
    virtual void DrawRoundedBorder(const Rect& rect, const CornerRadius& radii, const Thickness& thickness,
        const std::shared_ptr<Brush>& brush) = 0;
    virtual void DrawRoundedBorder(const Rect& rect, const CornerRadius& radii, const Thickness& thickness, Color color) = 0;
    virtual bool DrawBoxShadow(const Rect& rect, const CornerRadius& radii, const BoxShadow& shadow) = 0;
    virtual void FillEllipse(const Rect& rect, const std::shared_ptr<Brush>& brush) = 0;
    virtual void FillEllipse(const Rect& rect, Color color) = 0;
    virtual void StrokeEllipse(const Rect& rect, const Pen& pen) = 0;
    virtual void DrawLine(Point start, Point end, const Pen& pen) = 0;
    virtual void FillGeometry(const Geometry& geometry, const Matrix& transform, const std::shared_ptr<Brush>& brush) = 0;
    virtual void StrokeGeometry(const Geometry& geometry, const Matrix& transform, const Pen& pen) = 0;
    virtual void DrawImage(const Bitmap& bitmap, const Rect& source, const Rect& destination, ImageSamplingMode mode) = 0;
    virtual void DrawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination) = 0;
    virtual void DrawGlyphRun(const GlyphRun& run, const std::shared_ptr<Brush>& brush) = 0;
    virtual void DrawGlyphRun(const GlyphRun& run, Color color) = 0;
    virtual void DrawText(std::string_view text, Point origin, double fontSize, const std::shared_ptr<Brush>& brush) = 0;
    virtual void DrawText(std::string_view text, Point origin, double fontSize, Color color) = 0;

    virtual std::int32_t GetSaveCount() const = 0;
    // Pops saved states down to a depth GetSaveCount answered earlier.
    virtual void RestoreToCount(std::int32_t count) = 0;

    // Sets up a frame: clears the whole frame or, for a partial redraw, the
    // damage, and leaves the damage clip in place for the frame's drawing.
    void BeginRenderFrame(const PresentationRenderFrame& frame);
    // Unwinds everything the frame pushed, balanced or not.
    void EndRenderFrame();
    // For unwinding after a failure: as EndRenderFrame, but its exception is
    // kept in the holder when the holder is empty and dropped otherwise.
    void EndRenderFrameGuarded(std::exception_ptr& failure) noexcept;
    bool IsInRenderFrame() const noexcept { return m_phase == FramePhase::Active; }

    // From the local space of the visual being drawn to the target.
    const Matrix& GetCurrentTransform() const noexcept { return m_currentTransform; }
    void SetCurrentTransform(const Matrix& transform) noexcept { m_currentTransform = transform; }

    // In target space; meaningful only while the clip is active.
    const Rect& GetClipBounds() const noexcept { return m_clipBounds; }
    bool IsClipActive() const noexcept { return m_clipActive; }
    void SetClip(const Rect& bounds, bool active) noexcept
    {
        m_clipBounds = bounds;
        m_clipActive = active;
    }

    // 0 antialiased edges, anything else aliased.
    std::uint8_t GetEdgeMode() const noexcept { return m_edgeMode; }
    void SetEdgeMode(std::uint8_t edgeMode) noexcept { m_edgeMode = edgeMode; }

    const Rect& GetFrameBounds() const noexcept { return m_redrawBounds; }
    bool IsLimitedToDamage() const noexcept { return !m_fullRedraw; }
    std::span<const Rect> GetDamageRects() const noexcept { return m_damage.Rects(); }
    // A full redraw of the frame bounds.
    void SetFrame(const Rect& frameBounds) noexcept
    {
        m_redrawBounds = frameBounds;
        m_fullRedraw = true;
        m_damage.Clear();
    }
    // A redraw limited to the damage inside the frame bounds.
    void SetDamagedFrame(const Rect& frameBounds, std::span<const Rect> damageRects) noexcept
    {
        m_redrawBounds = frameBounds;
        m_fullRedraw = false;
        m_damage.Clear();
        for (const Rect& rect : damageRects)
            m_damage.Add(rect);
    }

protected:
    virtual void OnBeginRenderFrame(const PresentationRenderFrame& frame) { (void)frame; }
    virtual void OnEndRenderFrame() { }

private:
    enum class FramePhase : std::uint8_t {
        Idle = 0,
        Beginning = 1,
        Active = 2,
        Ending = 3,
    };

    void SetUpFrame(const PresentationRenderFrame& frame);
    void FinishFrame();

    FramePhase m_phase = FramePhase::Idle;
    bool m_fullRedraw = true;
    bool m_damageClipPushed = false;
    bool m_originTranslationPushed = false;
    bool m_beginHookCalled = false;
    bool m_saveCountRecorded = false;
    std::int32_t m_frameSaveCount = 0;
    std::uint8_t m_savedEdgeMode = 0;
    std::uint8_t m_edgeMode = 0;
    Rect m_redrawBounds;
    DamageRegion m_damage;
    Matrix m_currentTransform = Matrix::Identity();
    Rect m_clipBounds;
    bool m_clipActive = false;
};

} // namespace Tovalin
