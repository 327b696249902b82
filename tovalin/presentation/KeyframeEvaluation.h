#pragma once

#include "tovalin/presentation/IEasing.h"

#include <any>
#include <memory>
#include <vector>

namespace Tovalin {

class PropertyBase;

// One keyframe of an animation: the value at an offset in [0, 1] and the
// easing of the segment that ends here (none: linear).
struct Keyframe {
    double offset = 0.0;
    std::any value;
    std::shared_ptr<IEasing> easing;
};

// Limits progress to [0, 1]; a NaN counts as finished.
double ClampAnimationProgress(double progress) noexcept;

// The value between `from` and `to` of the property's value type at progress
// t. Numbers, colours, geometry, matrices and solid brushes blend; other
// types jump to `to` when t reaches 1. False, with the result untouched,
// when the values do not hold the property's type or cannot blend.
bool InterpolateAnimationValue(const PropertyBase& property, const std::any& from, const std::any& to, double t,
    std::any& result);

// The value of a keyframe list (in ascending offset order) at a progress.
// False, with the result untouched, for an empty list, no property, or a
// segment whose ends cannot be interpolated.
bool EvaluateKeyframes(const std::vector<Keyframe>& keyframes, const PropertyBase* property, double progress,
    std::any& result);

} // namespace Tovalin
