#pragma once

#include "tovalin/controls/Typeface.h"

#include <cstdint>
#include <string>

namespace Tovalin {

// Font-wide metrics in design units (the unit of the em square).
struct FontMetrics {
    double ascent = 800.0;
    // Positive below the baseline.
    double descent = 200.0;
    double lineGap = 200.0;
    double underlinePosition = -100.0;
    double underlineThickness = 50.0;
    double strikeoutPosition = 300.0;
    double strikeoutThickness = 50.0;

    // The metrics assumed for a face that reports none, scaled to its em.
    static FontMetrics DefaultsFor(std::int32_t unitsPerEm) noexcept;

    friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// A resolved face: the request it answers, the font file and face that draw
// it, and its metrics. Immutable once made and shared between threads.
class GlyphTypeface {
public:
    // A typeface without a font file: 1000 units per em and the metrics of a 1000-unit em.
    explicit GlyphTypeface(Tovalin::Typeface typeface);
    GlyphTypeface(Tovalin::Typeface typeface, std::string path, std::int32_t faceIndex, std::int32_t unitsPerEm,
        const FontMetrics& metrics);

    const Tovalin::Typeface& GetTypeface() const noexcept { return m_typeface; }
    const std::string& GetFamilyName() const noexcept { return m_typeface.family.Name; }
    std::int32_t GetStyle() const noexcept { return static_cast<std::int32_t>(m_typeface.style); }
    std::int32_t GetWeight() const noexcept { return m_typeface.weight.Value; }
    std::int32_t GetStretch() const noexcept { return static_cast<std::int32_t>(m_typeface.stretch); }
    // Empty for a typeface that has no file.
    const std::string& GetPath() const noexcept { return m_path; }
    std::int32_t GetFaceIndex() const noexcept { return m_faceIndex; }
    std::int32_t GetUnitsPerEm() const noexcept { return m_unitsPerEm; }
    const FontMetrics& GetMetrics() const noexcept { return m_metrics; }

private:
    Tovalin::Typeface m_typeface;
    std::string m_path;
    std::int32_t m_faceIndex = 0;
    std::int32_t m_unitsPerEm = 1000;
    FontMetrics m_metrics;
};

} // namespace Tovalin
