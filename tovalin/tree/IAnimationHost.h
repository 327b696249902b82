#pragma once

#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

class PropertyBase;
class PropertyObject;
struct AnimationRequest;

// What elements ask of their window's animations. A target of another
// window is refused: false, or an empty subscription.
class IAnimationHost {
public:
    virtual ~IAnimationHost() = default;

    virtual bool StartKeyframeAnimation(PropertyObject& target, const AnimationRequest& request) = 0;
    virtual bool HasAnimation(PropertyObject& target, const PropertyBase& property) = 0;
    virtual void CancelAnimation(PropertyObject& target, const PropertyBase& property) = 0;
    // The callback runs with the frame time in nanoseconds on every animated frame.
    virtual Subscription AddFrameCallback(PropertyObject& target, std::function<void(std::int64_t)> callback) = 0;
    virtual bool IsEnabled() const = 0;
    // A visual's visibility changed: animations of hidden targets pause.
    virtual void RefreshVisibility() = 0;
};

} // namespace Tovalin
