#pragma once

#include "tovalin/properties/Rect.h"

#include <cstdint>

namespace Tovalin {

class Visual;

// What the text popups need of the window they serve: a visual of it to
// open flyouts in and read resources on, its client area, and frames.
class ITextPopupWindow {
public:
    virtual ~ITextPopupWindow() = default;

    virtual Visual& GetPopupVisual() = 0;
    // In window coordinates.
    virtual Rect GetClientContentRect() const = 0;
    virtual void RequestFrame(std::int32_t urgency) = 0;
};

} // namespace Tovalin
