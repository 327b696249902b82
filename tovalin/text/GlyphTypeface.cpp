/*
 * Builds resolved faces and em-scaled default metrics, replacing an em that is not above 0 with
 * 1000 and a negative face index with 0.
 */
#include "tovalin/text/GlyphTypeface.h"

#include <utility>

namespace Tovalin {

FontMetrics FontMetrics::DefaultsFor(std::int32_t unitsPerEm) noexcept
{
    // An em of 2048 gives an ascent of 1638.4 and a descent of 409.6.
    const double em = unitsPerEm > 0 ? unitsPerEm : 1000;
    return FontMetrics { 0.8 * em, 0.2 * em, 0.2 * em, -0.1 * em, 0.05 * em, 0.3 * em, 0.05 * em };
}

GlyphTypeface::GlyphTypeface(Tovalin::Typeface typeface)
    : m_typeface(std::move(typeface))
{
}

GlyphTypeface::GlyphTypeface(Tovalin::Typeface typeface, std::string path, std::int32_t faceIndex,
    std::int32_t unitsPerEm, const FontMetrics& metrics)
    : m_typeface(std::move(typeface))
    , m_path(std::move(path))
    , m_faceIndex(faceIndex < 0 ? 0 : faceIndex)
    , m_unitsPerEm(unitsPerEm > 0 ? unitsPerEm : 1000)
    , m_metrics(metrics)
{
}

} // namespace Tovalin
