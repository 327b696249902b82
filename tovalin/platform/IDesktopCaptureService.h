#pragma once

#include "tovalin/platform/DesktopCaptureRequest.h"
#include "tovalin/runtime/AsyncOperationState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class Bitmap;

enum class DesktopCaptureStatus : std::int32_t {
    Succeeded = 0,
    Cancelled = 1,
    Unsupported = 3,
    NotFound = 4,
    InvalidRequest = 5,
    Failed = 6,
};

struct DesktopCaptureResult {
    DesktopCaptureStatus Status = DesktopCaptureStatus::Failed;
    // BGRA8888, stride 4 × width, every alpha 255; only with Succeeded.
    std::shared_ptr<Bitmap> Image;
    // The display captured, or the display that holds the captured window.
    std::optional<std::string> DisplayId;
};

// Copies the pixels of a display, a display's rectangle or a top-level window.
class IDesktopCaptureService {
public:
    virtual ~IDesktopCaptureService() = default;

    // 0 when the kind can be captured, 1 otherwise.
    virtual std::int32_t GetCaptureSupport(DesktopCaptureKind kind) = 0;
    // Every outcome reaches the callback on the UI thread; dropping or
    // cancelling the returned operation cancels the capture.
    virtual AsyncOperation CaptureAsync(const DesktopCaptureRequest& request,
                                        std::function<void(DesktopCaptureResult)> callback) = 0;
};

} // namespace Tovalin
