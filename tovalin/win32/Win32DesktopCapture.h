#pragma once

#include "tovalin/platform/IDesktopCaptureService.h"
#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin::Platform::Win32 {

// Captures displays, display regions and top-level windows with GDI on one
// process-wide worker thread, one capture at a time in submission order,
// and delivers each outcome on the dispatcher's thread.
class Win32DesktopCapture final : public IDesktopCaptureService {
public:
    explicit Win32DesktopCapture(DispatcherHandle dispatcher) noexcept;

    std::int32_t GetCaptureSupport(DesktopCaptureKind kind) override;
    AsyncOperation CaptureAsync(const DesktopCaptureRequest& request,
                                std::function<void(DesktopCaptureResult)> callback) override;

private:
    DispatcherHandle m_dispatcher;
};

} // namespace Tovalin::Platform::Win32
