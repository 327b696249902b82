#pragma once

#include "tovalin/presentation/KeyframeEvaluation.h"

#include <cstdint>
#include <vector>

namespace Tovalin {

class PropertyBase;

// A keyframe animation a control asks its window to run.
struct AnimationRequest {
    static constexpr std::uint32_t RepeatForever = 1;

    const PropertyBase* property = nullptr;
    std::int64_t duration = 0; // milliseconds for one pass; must be above 0
    std::int64_t delay = 0;    // milliseconds before the first animated frame
    std::uint32_t option = 0;  // RepeatForever, or anything else to play once
    std::vector<Keyframe> keyframes; // ascending offsets, values of the property's type

    std::uint32_t GetOption() const noexcept { return option; }
};

} // namespace Tovalin
