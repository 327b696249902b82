#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>

namespace Tovalin {

class DrawingContext;

// Anything a control or brush can draw as a picture.
class IImage {
public:
    virtual ~IImage() = default;

    virtual Size GetSize() const = 0;
    // True when there is nothing to draw.
    virtual bool IsEmpty() const = 0;
    virtual void Draw(DrawingContext& context, const Rect& source, const Rect& destination) const = 0;
    // The handler receives the kind of change; SizeChangedKind means the
    // natural size changed, any other kind only the picture.
    virtual Subscription SubscribeChanged(std::function<void(int)> handler) const = 0;

    static constexpr int SizeChangedKind = 1;
};

} // namespace Tovalin
