/*
 * Converts 8-bit colours to floating-point HSV and back. Both directions calculate in double and
 * narrow only at the end. FromColor takes any colour, while ToColor runs IsValid first and throws
 * before doing any arithmetic.
 */
#include "tovalin/library/pickers/HsvColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Tovalin {
namespace {

bool HsvColorComponentInRange(float component, float maximum)
{
    return std::isfinite(component) && component >= 0.0f && component <= maximum;
}

// Halves round away from zero, so alpha 0.5 becomes 128.
std::uint8_t HsvColorChannelByte(double channel)
{
    // The clamp comes before the cast because converting an out-of-range double to a byte is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(std::round(channel * 255.0), 0.0, 255.0));
}

} // namespace

HsvColor HsvColor::FromColor(Color color)
{
    const double r = color.r / 255.0;
    const double g = color.g / 255.0;
    const double b = color.b / 255.0;
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    const double delta = max - min;

    // Ties go to the first test that matches: a colour whose red is the
    // largest channel always takes the red branch.
    double hue = 0.0;
    // Greys have no spread between channels; they keep hue 0 and skip a division by zero.
    if (delta > 0.0) {
        if (max == r)
            hue = std::fmod((g - b) / delta, 6.0);
        else if (max == g)
            hue = (b - r) / delta + 2.0;
        else
            hue = (r - g) / delta + 4.0;
        hue *= 60.0;
        // Reds that lean to blue come out negative: (255, 0, 128) gives about -30.1, stored as
        // 329.9.
        if (hue < 0.0)
            hue += 360.0;
    }
    // Black has max 0, so its saturation is set to 0 instead of dividing.
    const double saturation = max != 0.0 ? delta / max : 0.0;

    HsvColor result;
    result.hue = static_cast<float>(hue);
    result.saturation = static_cast<float>(saturation);
    result.value = static_cast<float>(max);
    result.alpha = static_cast<float>(color.a) / 255.0f;
    return result;
}

bool HsvColor::IsValid() const
{
    return HsvColorComponentInRange(hue, 360.0f) && HsvColorComponentInRange(saturation, 1.0f)
        && HsvColorComponentInRange(value, 1.0f) && HsvColorComponentInRange(alpha, 1.0f);
}

Color HsvColor::ToColor() const
{
    if (!IsValid())
        throw std::invalid_argument("HSV components must be finite and within their ranges.");

    // Hue 360 folds onto 0, which keeps the sector index within 0 to 5.
    const double sector = (hue == 360.0f ? 0.0 : static_cast<double>(hue)) / 60.0;
    const double chroma = static_cast<double>(saturation) * static_cast<double>(value);
    // The middle channel before the lift. Hue 90 with full saturation and value gives sector 1.5
    // and second 0.5, so case 1 yields (128, 255, 0).
    const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    const double lift = static_cast<double>(value) - chroma;

    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    switch (static_cast<int>(sector)) {
    case 0:
        red = chroma;
        green = second;
        break;
    case 1:
        red = second;
        green = chroma;
        break;
    case 2:
        green = chroma;
        blue = second;
        break;
    case 3:
        green = second;
        blue = chroma;
        break;
    case 4:
        red = second;
        blue = chroma;
        break;
    default:
        red = chroma;
        blue = second;
        break;
    }
    return Color::FromArgb(HsvColorChannelByte(static_cast<double>(alpha)), HsvColorChannelByte(red + lift),
        HsvColorChannelByte(green + lift), HsvColorChannelByte(blue + lift));
}

} // namespace Tovalin
