#pragma once

#include "tovalin/tree/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {

// A family's solid brush of a colour written 0xAARRGGBB, as the resource tables give it.
inline std::shared_ptr<Brush> FluentSolidBrush(std::uint32_t argb)
{
    return SolidColorBrush::Create(Color::FromArgb(static_cast<std::uint8_t>(argb >> 24),
        static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)));
}

// The colour with its alpha byte replaced: "accent at alpha N".
inline std::shared_ptr<Brush> FluentSolidBrush(Color color, std::uint8_t alpha)
{
    color.a = alpha;
    return SolidColorBrush::Create(color);
}

} // namespace Tovalin::Themes::Fluent
