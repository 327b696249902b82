#pragma once

#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {

// A colour written 0xAARRGGBB, as the resource tables give it.
constexpr Color FluentArgb(std::uint32_t argb) noexcept
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// An opaque colour written 0xRRGGBB.
constexpr Color FluentRgb(std::uint32_t rgb) noexcept { return FluentArgb(0xFF000000u | rgb); }

// A solid brush of a colour written 0xAARRGGBB.
inline std::shared_ptr<Brush> FluentSolidBrush(std::uint32_t argb) { return SolidColorBrush::Create(FluentArgb(argb)); }

// The colour with its alpha byte replaced: "accent at alpha N".
inline std::shared_ptr<Brush> FluentSolidBrush(Color color, std::uint8_t alpha)
{
    color.a = alpha;
    return SolidColorBrush::Create(color);
}

// A family's table of solid brush resources, a row a name.
class FluentSolidBrushRows {
public:
    FluentSolidBrushRows(ThemeResourceWriter& writer, Color accent) noexcept
        : m_writer(writer)
        , m_accent(accent)
    {
    }

    // A colour of its own in each variant.
    void Themed(const char* name, std::uint32_t light, std::uint32_t dark)
    {
        m_writer.AddThemed<std::shared_ptr<Brush>>(name, FluentSolidBrush(light), FluentSolidBrush(dark));
    }
    // One colour in both variants.
    void Same(const char* name, std::uint32_t argb) { m_writer.Add<std::shared_ptr<Brush>>(name, FluentSolidBrush(argb)); }
    // The build's accent, at that alpha or as it is.
    void AccentAt(const char* name, std::uint8_t alpha)
    {
        m_writer.Add<std::shared_ptr<Brush>>(name, FluentSolidBrush(m_accent, alpha));
    }
    void Accent(const char* name) { m_writer.Add<std::shared_ptr<Brush>>(name, SolidColorBrush::Create(m_accent)); }

private:
    ThemeResourceWriter& m_writer;
    Color m_accent;
};

} // namespace Tovalin::Themes::Fluent
