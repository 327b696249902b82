/*
 * Implements the brush base, which fixes its opacity and transform at construction.
 */
#include "tovalin/tree/Brush.h"

#include <cmath>

namespace Tovalin {

namespace {

double NormalizeBrushOpacity(double opacity) noexcept
{
    if (!std::isfinite(opacity))
        return 1.0;
    if (opacity > 1.0)
        return 1.0;
    if (opacity < 0.0)
        return 0.0;
    return opacity;
}

} // namespace

Brush::Brush(const BrushProperties& properties)
    : m_opacity(NormalizeBrushOpacity(properties.Opacity))
    , m_transform(properties.Transform)
    , m_transformOrigin(properties.TransformOrigin)
{
}

Brush::~Brush() = default;

bool Brush::TryGetSolidColor(Color&) const
{
    return false;
}

} // namespace Tovalin
