/*
 * Creates single-colour brushes and reports their colour with the opacity folded into alpha.
 */
#include "tovalin/tree/SolidColorBrush.h"

#include <cmath>

namespace Tovalin {

std::shared_ptr<SolidColorBrush> SolidColorBrush::Create(Color color, const BrushProperties& properties)
{
    return std::make_shared<SolidColorBrush>(ConstructionKey {}, color, properties);
}

SolidColorBrush::SolidColorBrush(ConstructionKey, Color color, const BrushProperties& properties)
    : Brush(properties)
    , m_color(color)
{
}

bool SolidColorBrush::TryGetSolidColor(Color& color) const
{
    // The product below reads m_color and not the output, so repeated calls do not compound: alpha
    // 200 at opacity 0.25 gives 50 each time.
    color = m_color;
    // std::round rounds half away from zero: alpha 255 at 0.5 gives 128.
    color.a = static_cast<std::uint8_t>(std::round(static_cast<double>(m_color.a) * GetOpacity()));
    return true;
}

} // namespace Tovalin
