#pragma once

#include "tovalin/presentation/IEasing.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class PropertyBase;

// What a control declares for a property it wants to move smoothly when its
// styled value changes. The animation manager copies what it needs.
struct TransitionDefinition {
    const PropertyBase* property = nullptr;
    std::int64_t duration = 0; // milliseconds; a transition starts only above 0
    std::int64_t delay = 0;    // milliseconds before the first animated frame
    std::shared_ptr<IEasing> easing; // null: linear
};

} // namespace Tovalin
