/*
 * Turns a list of keyframes and a progress into one value held in a std::any. EvaluateKeyframes
 * finds the segment around the progress, eases the position within it and hands both ends to
 * InterpolateAnimationValue, which picks a blend by the property's value type. Each LerpValue
 * overload rests on Lerp, while TryLerpAs and TryLerpBrushes unpack the stored values, so a
 * mismatched type ends in false and not in an exception. No state is kept between calls.
 */
#include "tovalin/presentation/KeyframeEvaluation.h"

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/tree/Brush.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace Tovalin {

namespace {

// Does not limit t; InterpolateAnimationValue has done so by then. At t = 1 rounding can leave the
// result slightly off `to` when the two ends differ greatly in size.
double Lerp(double from, double to, double t) noexcept
{
    return (to - from) * t + from;
}

// std::round takes halves away from zero, as the channel and integer rules ask.
std::uint8_t LerpChannel(std::uint8_t from, std::uint8_t to, double t) noexcept
{
    const double value = std::round(Lerp(from, to, t));
    // Casting an out-of-range double to std::uint8_t is undefined, so the clamp comes first. From
    // 0 to 255 at t = 0.5 the value is 127.5, rounded to 128.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

Color LerpColor(const Color& from, const Color& to, double t) noexcept
{
    return Color::FromArgb(LerpChannel(from.a, to.a, t), LerpChannel(from.r, to.r, t), LerpChannel(from.g, to.g, t),
        LerpChannel(from.b, to.b, t));
}

Point LerpValue(const Point& a, const Point& b, double t) noexcept
{
    return Point{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}

Size LerpValue(const Size& a, const Size& b, double t) noexcept
{
    return Size{Lerp(a.width, b.width, t), Lerp(a.height, b.height, t)};
}

Rect LerpValue(const Rect& a, const Rect& b, double t) noexcept
{
    return Rect{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.width, b.width, t), Lerp(a.height, b.height, t)};
}

Thickness LerpValue(const Thickness& a, const Thickness& b, double t) noexcept
{
    return Thickness(Lerp(a.left, b.left, t), Lerp(a.top, b.top, t), Lerp(a.right, b.right, t),
        Lerp(a.bottom, b.bottom, t));
}

CornerRadius LerpValue(const CornerRadius& a, const CornerRadius& b, double t) noexcept
{
    return CornerRadius(Lerp(a.topLeft, b.topLeft, t), Lerp(a.topRight, b.topRight, t),
        Lerp(a.bottomRight, b.bottomRight, t), Lerp(a.bottomLeft, b.bottomLeft, t));
}

// Element by element: no decomposition into rotation and scale.
Matrix LerpValue(const Matrix& a, const Matrix& b, double t) noexcept
{
    return Matrix{Lerp(a.m11, b.m11, t), Lerp(a.m12, b.m12, t), Lerp(a.m21, b.m21, t), Lerp(a.m22, b.m22, t),
        Lerp(a.offsetX, b.offsetX, t), Lerp(a.offsetY, b.offsetY, t)};
}

double LerpValue(double a, double b, double t) noexcept
{
    return Lerp(a, b, t);
}

float LerpValue(float a, float b, double t) noexcept
{
    return static_cast<float>(Lerp(a, b, t));
}

std::int32_t LerpValue(std::int32_t a, std::int32_t b, double t) noexcept
{
    // The difference is taken in double, so two distant integers cannot overflow it as they would
    // 32 bits. At t = 0.5, 0 to 5 gives 3 and 0 to -5 gives -3.
    return static_cast<std::int32_t>(std::round(Lerp(a, b, t)));
}

Color LerpValue(const Color& a, const Color& b, double t) noexcept
{
    return LerpColor(a, b, t);
}

// Both values must hold exactly T; the result is written only on success.
template <class T>
bool TryLerpAs(const std::any& from, const std::any& to, double t, std::any& result)
{
    // The pointer form of std::any_cast gives null for an empty std::any or any other type and
    // converts nothing: an int does not pass for a double.
    const T* a = std::any_cast<T>(&from);
    const T* b = std::any_cast<T>(&to);
    if (a == nullptr || b == nullptr)
        return false;
    result = LerpValue(*a, *b, t);
    return true;
}

// Only brushes of one colour blend; the blend is always a new opaque-opacity
// brush whose colour carries each side's opacity in its alpha.
bool TryLerpBrushes(const std::any& from, const std::any& to, double t, std::any& result)
{
    const auto* a = std::any_cast<std::shared_ptr<Brush>>(&from);
    const auto* b = std::any_cast<std::shared_ptr<Brush>>(&to);
    if (a == nullptr || b == nullptr || *a == nullptr || *b == nullptr)
        return false;
    Color fromColor;
    Color toColor;
    if (!(*a)->TryGetSolidColor(fromColor) || !(*b)->TryGetSolidColor(toColor))
        return false;
    // Stored as std::shared_ptr<Brush> and not as a derived pointer, so that the result passes the
    // exact cast above when it becomes an end of another blend.
    result = std::shared_ptr<Brush>(SolidColorBrush::Create(LerpColor(fromColor, toColor, t), BrushProperties{}));
    return true;
}

// Types without a blend jump to the end value when the animation finishes.
bool TakeDiscreteValue(const std::type_info& type, const std::any& from, const std::any& to, double t,
    std::any& result)
{
    // Below 1 only `from` counts, even if `to` alone has the right type. At 1 a `to` of the wrong
    // type falls through to `from`.
    if (t >= 1.0 && to.type() == type) {
        result = to;
        return true;
    }
    if (from.type() == type) {
        result = from;
        return true;
    }
    return false;
}

template <class T>
bool IsType(const std::type_info& type) noexcept
{
    return type == typeid(T);
}

} // namespace

double ClampAnimationProgress(double progress) noexcept
{
    // Written so that a NaN fails the first test and becomes 1.
    const double upper = progress < 1.0 ? progress : 1.0;
    return upper > 0.0 ? upper : 0.0;
}

bool InterpolateAnimationValue(const PropertyBase& property, const std::any& from, const std::any& to, double t,
    std::any& result)
{
    // An easing may overshoot its range; the limit here cuts that off, so 1.2 acts as 1 and -0.1
    // as 0.
    t = ClampAnimationProgress(t);
    // The property's type, not that of the values, picks the branch, and the choice is final: two
    // brushes without a solid colour give false and do not fall back to the discrete jump.
    const std::type_info& type = property.ValueType();
    if (IsType<double>(type))
        return TryLerpAs<double>(from, to, t, result);
    if (IsType<float>(type))
        return TryLerpAs<float>(from, to, t, result);
    if (IsType<std::int32_t>(type))
        return TryLerpAs<std::int32_t>(from, to, t, result);
    if (IsType<Color>(type))
        return TryLerpAs<Color>(from, to, t, result);
    if (IsType<Point>(type))
        return TryLerpAs<Point>(from, to, t, result);
    if (IsType<Size>(type))
        return TryLerpAs<Size>(from, to, t, result);
    if (IsType<Rect>(type))
        return TryLerpAs<Rect>(from, to, t, result);
    if (IsType<Thickness>(type))
        return TryLerpAs<Thickness>(from, to, t, result);
    if (IsType<CornerRadius>(type))
        return TryLerpAs<CornerRadius>(from, to, t, result);
    if (IsType<Matrix>(type))
        return TryLerpAs<Matrix>(from, to, t, result);
    if (IsType<std::shared_ptr<Brush>>(type))
        return TryLerpBrushes(from, to, t, result);
    return TakeDiscreteValue(type, from, to, t, result);
}

bool EvaluateKeyframes(const std::vector<Keyframe>& keyframes, const PropertyBase* property, double progress,
    std::any& result)
{
    if (keyframes.empty() || property == nullptr)
        return false;
    const double x = ClampAnimationProgress(progress);
    // Up to the first offset the first value holds, copied without a check against the property's
    // type. Past this test the first offset lies below x, which the loop relies on.
    if (keyframes.front().offset >= x) {
        result = keyframes.front().value;
        return true;
    }
    for (std::size_t index = 1; index < keyframes.size(); ++index) {
        const Keyframe& end = keyframes[index];
        // Stops at the first keyframe whose offset reaches x, hence the need for ascending order.
        // With two keyframes at 0.5, x = 0.5 ends at the earlier one and a slightly greater x
        // starts from the later one, which makes a jump.
        if (x > end.offset)
            continue;
        const Keyframe& start = keyframes[index - 1];
        // With offsets 0, 0.4 and 1 and x = 0.55, the segment runs from 0.4 to 1: span is 0.6 and
        // local is 0.15 / 0.6 = 0.25.
        const double span = end.offset - start.offset;
        double local = span <= 0.0 ? 1.0 : (x - start.offset) / span;
        if (end.easing != nullptr)
            local = end.easing->Ease(local);
        return InterpolateAnimationValue(*property, start.value, end.value, local, result);
    }
    // Progress past the last offset holds the last value, so a list of one keyframe gives its
    // value at every progress.
    result = keyframes.back().value;
    return true;
}

} // namespace Tovalin
