#pragma once

#include "tovalin/properties/Rect.h"

namespace Tovalin {

class Visual;

// An element drawn in an adorner layer over the element it adorns, without
// taking part in that element's layout.
class IAdorner {
public:
    virtual ~IAdorner() = default;
    // Where the layer arranges the adorner, in the layer's coordinates; the
    // empty rectangle when it shows nothing.
    virtual Rect GetAdornerRect(Visual* adornedElement, const Visual& adornerLayer) const = 0;
};

} // namespace Tovalin
