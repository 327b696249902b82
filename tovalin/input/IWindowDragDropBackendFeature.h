#pragma once

#include "tovalin/input/RawInputRecords.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

class DataTransfer;
struct NativeFileExportCheck;

// How a drag the window started ended.
struct NativeDragResult {
    // 0 dropped with an effect, 1 cancelled or dropped without effect, 4 failed.
    std::int32_t status = 4;
    std::string message;
    // The final effect bits (1 copy, 2 move, 4 link); 0 unless status is 0.
    std::uint32_t effect = 0;
};

// Platform drag and drop onto and from the window; the handler writes the
// accepted effect back into the event.
class IWindowDragDropBackendFeature {
public:
    virtual ~IWindowDragDropBackendFeature() = default;
    virtual void SetDragHandler(std::function<void(DragInputEvent&)> handler) = 0;
    // Whether the payload's files could be handed to the platform in a drag.
    virtual NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) = 0;
    // Blocks until the drag ends; `allowedEffects` as the effect bits above.
    virtual NativeDragResult StartDrag(const DataTransfer& data, std::uint32_t allowedEffects) = 0;
};

} // namespace Tovalin
