#pragma once

#include "tovalin/input/RawInputRecords.h"

#include <functional>

namespace Tovalin {

// Platform drag and drop onto the window; the handler writes the accepted
// effect back into the event.
class IWindowDragDropBackendFeature {
public:
    virtual ~IWindowDragDropBackendFeature() = default;
    virtual void SetDragHandler(std::function<void(DragInputEvent&)> handler) = 0;
};

} // namespace Tovalin
