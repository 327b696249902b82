#pragma once

#include <cstdint>

namespace Tovalin {

class Control;
class PropertyBase;
class PropertyTransition;
class ValueBox;
class Visual;

// The animations of one window. This form runs none yet: it answers that no
// transition started; the animation work completes it.
class AnimationManager {
public:
    virtual ~AnimationManager() = default;

    // Stops and releases the element's animations.
    virtual void OnElementDetached(Visual& element);
    // Starts or updates the implicit transition of the property; true when a
    // frame is needed.
    virtual bool StartImplicitTransition(Control& element, const PropertyBase& property, const ValueBox& oldValue,
        const ValueBox& newValue, const PropertyTransition& transition, std::int64_t nowNanoseconds);
};

} // namespace Tovalin
