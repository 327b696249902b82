/*
 * Wraps an attached Cairo context in a stack of saves, so that transforms, clips and opacity
 * layers nest and come off in reverse order. A push saves the Cairo state before changing it and
 * records an entry in m_saves; PopOne uses that entry to decide whether a layer must be painted
 * back before the restore. The two clip pushes that return bool may refuse, and then leave no
 * entry to pop. The fill and stroke helpers at the end paint the current path with whatever source
 * was configured, applying m_sourceAlpha, which the brush code sets.
 */
#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/cairo/CairoShapes.h"
#include "tovalin/platform/CornerRadius.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin::Rendering::Cairo {

CairoDrawingContext::CairoDrawingContext() = default;

CairoDrawingContext::~CairoDrawingContext() = default;

// Expects a context with no dash set: m_dashed starts false, so a solid stroke would not clear an
// existing one. Cached stroke settings are dropped because they describe the previous context.
void CairoDrawingContext::Attach(cairo_t* cairo) noexcept
{
    m_cairo = cairo;
    m_saves.clear();
    m_dashed = false;
    m_strokeSettings.reset();
    m_sourceAlpha = 1.0;
}

void CairoDrawingContext::Detach() noexcept
{
    m_cairo = nullptr;
    m_saves.clear();
    m_strokeSettings.reset();
    m_solidSource = {};
}

// Counts from 1 while attached, so three open pushes give 4 and an untouched context gives 1; 0
// means detached.
std::int32_t CairoDrawingContext::GetSaveCount() const
{
    if (!m_cairo)
        return 0;
    return static_cast<std::int32_t>(m_saves.size()) + 1;
}

void CairoDrawingContext::RestoreToCount(std::int32_t count)
{
    if (!m_cairo || count == 0)
        return;
    // With three entries and a count of 2, the totals run 4, 3, 2 and one entry stays. A negative
    // count empties the stack, and a count above the current total does nothing.
    while (!m_saves.empty() && static_cast<std::int64_t>(m_saves.size()) + 1 > count)
        PopOne();
}

void CairoDrawingContext::PushState()
{
    // The save copies the line settings, so m_strokeSettings stays valid across a push; only a pop
    // has to forget it.
    cairo_save(m_cairo);
    m_saves.push_back(SaveEntry { SaveKind::State, 1.0 });
}

void CairoDrawingContext::PopOne()
{
    if (!m_cairo || m_saves.empty())
        return;
    const SaveEntry entry = m_saves.back();
    m_saves.pop_back();
    if (entry.kind == SaveKind::Layer) {
        // The group is painted before the restore, while the layer's bounds clip is still active.
        // The restore then also drops the group as the source.
        cairo_pop_group_to_source(m_cairo);
        cairo_paint_with_alpha(m_cairo, entry.alpha);
    }
    cairo_restore(m_cairo);
    // Stroke settings live in the Cairo state that was just restored.
    m_dashed = true;
    m_strokeSettings.reset();
}

// Clips only ever shrink, so intersecting with an empty rectangle hides all drawing until a
// restore. The callers therefore save the state first.
void CairoDrawingContext::ClipAway()
{
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, 0.0, 0.0, 0.0, 0.0);
    cairo_clip(m_cairo);
}

void CairoDrawingContext::PushMatrix(const Matrix& transform)
{
    PushState();
    const cairo_matrix_t matrix = ToCairoMatrix(transform);
    cairo_matrix_t current;
    cairo_get_matrix(m_cairo, &current);
    cairo_matrix_t combined;
    // The product is tested as well as the matrix itself, since two usable matrices can still
    // overflow or collapse when multiplied. A refused transform keeps its entry, so the matching
    // pop stays balanced.
    cairo_matrix_multiply(&combined, &matrix, &current);
    // Cairo cannot draw through a non-finite or singular matrix and would
    // stay in an error state for good; such a transform shows nothing.
    if (!IsUsableMatrix(matrix) || !IsUsableMatrix(combined)) {
        ClipAway();
        return;
    }
    cairo_transform(m_cairo, &matrix);
}

void CairoDrawingContext::PushScale(double x, double y)
{
    if (!m_cairo)
        return;
    PushMatrix(Matrix::Scale(x, y));
}

void CairoDrawingContext::PushTranslate(double x, double y)
{
    if (!m_cairo)
        return;
    PushMatrix(Matrix::Translation(x, y));
}

void CairoDrawingContext::PushTransform(const Matrix& transform)
{
    if (!m_cairo)
        return;
    PushMatrix(transform);
}

void CairoDrawingContext::PushClipAxisAlignedRect(const Rect& rect)
{
    if (!m_cairo)
        return;
    PushState();
    if (!IsFiniteRect(rect)) {
        ClipAway();
        return;
    }
    // Cairo applies the antialias mode in force when cairo_clip runs, so it is switched off just
    // for this call to get hard pixel edges.
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(m_cairo);
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_DEFAULT);
}

// Clips to the union of the rectangles. False means that no rectangle was usable and nothing was
// pushed, so PopClip must be called only after true.
bool CairoDrawingContext::PushClipRect(const Rect* rects, std::size_t count)
{
    if (!m_cairo)
        return false;
    std::size_t usable = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (rects[i].width > 0.0 && rects[i].height > 0.0 && IsFiniteRect(rects[i]))
            ++usable;
    }
    if (usable == 0)
        return false;
    PushState();
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
    cairo_new_path(m_cairo);
    // All rectangles accepted here have positive sides and wind the same way, so overlaps stay
    // inside under this rule; even-odd would punch holes in them.
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    for (std::size_t i = 0; i < count; ++i) {
        const Rect& rect = rects[i];
        if (rect.width > 0.0 && rect.height > 0.0 && IsFiniteRect(rect))
            cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
    }
    cairo_clip(m_cairo);
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_DEFAULT);
    return true;
}

void CairoDrawingContext::PushClipRoundedRect(const Rect& rect, const CornerRadius& radii)
{
    if (!m_cairo)
        return;
    const RoundedRectRadii corners = RoundedRectRadii::Uniform(radii);
    // Square corners take the hard-edged path, which pushes its own entry, so this must return
    // before PushState.
    if (corners.IsZero()) {
        PushClipAxisAlignedRect(rect);
        return;
    }
    PushState();
    if (!IsFiniteRect(rect)) {
        ClipAway();
        return;
    }
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_new_path(m_cairo);
    AppendRoundedRect(m_cairo, rect, corners);
    cairo_clip(m_cairo);
}

// False leaves the stack unchanged; true means one entry was pushed, even when the geometry is
// empty and the clip hides everything.
bool CairoDrawingContext::PushClipGeometry(const Geometry& geometry, const Matrix& transform)
{
    if (!m_cairo)
        return false;
    // Refused as the design refuses a matrix that is not finite as floats.
    constexpr double FloatLimit = std::numeric_limits<float>::max();
    for (const double value :
        { transform.m11, transform.m12, transform.m21, transform.m22, transform.offsetX, transform.offsetY }) {
        // Written as a negated comparison so that NaN is refused too. A value such as 1e39 is
        // finite as a double but beyond the float range, and is refused.
        if (!(std::abs(value) <= FloatLimit))
            return false;
    }
    const cairo_matrix_t matrix = ToCairoMatrix(transform);
    const bool singular = !IsUsableMatrix(matrix);
    const auto* view = dynamic_cast<const PathView*>(&geometry);
    const auto* path = dynamic_cast<const PathGeometry*>(&geometry);
    const bool emptyPath = (view && view->Points().empty()) || (path && path->Points().empty());
    if (singular || emptyPath) {
        // Nothing of a collapsed or empty geometry is inside the clip.
        PushState();
        ClipAway();
        return true;
    }
    cairo_matrix_t current;
    cairo_get_matrix(m_cairo, &current);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &matrix, &current);
    if (!IsUsableMatrix(combined))
        return false;
    cairo_transform(m_cairo, &matrix);
    const bool converted = SetGeometryPath(geometry);
    // The geometry's matrix is needed only while the path is built. Putting the old one back
    // before the save keeps it from affecting what is drawn inside the clip.
    cairo_set_matrix(m_cairo, &current);
    if (!converted) {
        cairo_new_path(m_cairo);
        return false;
    }
    // The path is kept in device space, so the clip survives the save.
    PushState();
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_DEFAULT);
    cairo_clip(m_cairo);
    return true;
}

void CairoDrawingContext::PushOpacity(double opacity, const Rect& bounds)
{
    if (!m_cairo)
        return;
    // NaN counts as fully transparent, because std::clamp would pass it through.
    const double alpha = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    cairo_save(m_cairo);
    const bool bounded = bounds.width > 0.0 && bounds.height > 0.0 && IsFiniteRect(bounds);
    if (bounded) {
        // The group only needs the layer bounds.
        cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
        cairo_new_path(m_cairo);
        cairo_rectangle(m_cairo, bounds.x, bounds.y, bounds.width, bounds.height);
        cairo_clip(m_cairo);
        cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_DEFAULT);
    }
    if (alpha >= 1.0) {
        // A fully opaque layer draws exactly as no layer.
        m_saves.push_back(SaveEntry { SaveKind::State, 1.0 });
        return;
    }
    if (alpha <= 0.0) {
        ClipAway();
        m_saves.push_back(SaveEntry { SaveKind::State, 0.0 });
        return;
    }
    // Content is collected at full strength and blended once on pop, so at 0.5 two overlapping
    // shapes do not show through each other. The bounds clip set earlier limits the group's size.
    cairo_push_group(m_cairo);
    m_saves.push_back(SaveEntry { SaveKind::Layer, alpha });
}

cairo_antialias_t CairoDrawingContext::Antialias() const noexcept
{
    return GetEdgeMode() == 0 ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
}

void CairoDrawingContext::SetColor(Color color) noexcept
{
    // Reset before the early return, since an image brush may have left a lower alpha behind.
    m_sourceAlpha = 1.0;
    if (m_solidSource && m_solidColor == color && cairo_get_source(m_cairo) == m_solidSource.Get())
        return;
    SetSourceColor(m_cairo, color);
    // cairo_get_source only lends its pattern, so a reference is added for Adopt to own.
    m_solidSource = CairoPatternRef::Adopt(cairo_pattern_reference(cairo_get_source(m_cairo)));
    m_solidColor = color;
}

void CairoDrawingContext::FillWithSource()
{
    if (m_sourceAlpha >= 1.0) {
        cairo_fill(m_cairo);
        return;
    }
    cairo_save(m_cairo);
    // Cairo has no fill with alpha, so the path becomes a temporary clip and the source is painted
    // through it.
    cairo_clip(m_cairo);
    cairo_paint_with_alpha(m_cairo, m_sourceAlpha);
    cairo_restore(m_cairo);
}

void CairoDrawingContext::StrokeWithSource()
{
    if (m_sourceAlpha >= 1.0) {
        cairo_stroke(m_cairo);
        return;
    }
    // A stroke cannot serve as a clip, so it is drawn into a group that is painted with the alpha.
    // The group remains the source afterwards, so the next draw must configure its own.
    cairo_push_group(m_cairo);
    cairo_stroke(m_cairo);
    cairo_pop_group_to_source(m_cairo);
    cairo_paint_with_alpha(m_cairo, m_sourceAlpha);
}

} // namespace Tovalin::Rendering::Cairo
