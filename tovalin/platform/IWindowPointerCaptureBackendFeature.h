#pragma once

#include "tovalin/platform/PointerType.h"

#include <cstdint>

namespace Tovalin {

// The identity of a pointer that asks for native capture, as the pointer's
// raw frames name it.
struct NativePointerCaptureKey {
    std::uint64_t deviceId = 0;
    void* deviceHandle = nullptr;
    std::int32_t pointerId = 0;
    PointerType pointerType = PointerType::Mouse;

    bool operator==(const NativePointerCaptureKey&) const = default;
};

// Who holds a window's native capture. The target is what the capture-loss
// point names as its capture target (the framework's capture token); 0 means
// no capture. The other fields say which pointer the loss is raised for.
struct PointerCaptureOwner {
    std::uint64_t target = 0;
    // The frames' header device id (the backend's source flag).
    std::uint64_t sourceFlag = 0;
    // The frames' header device handle (the backend's device id).
    void* deviceId = nullptr;
    std::int32_t pointerId = 0;
    PointerType deviceKind = PointerType::Mouse;
};

// A window backend feature: the one native pointer capture of the window.
class IWindowPointerCaptureBackendFeature {
public:
    virtual ~IWindowPointerCaptureBackendFeature() = default;

    // Takes the native capture for the owner; when it cannot, the backend
    // reports the owner's capture loss at once.
    virtual void CapturePointer(const PointerCaptureOwner& owner) = 0;
    // Releases the native capture when the target is 0 or the one it holds.
    virtual void ReleasePointerCapture(std::uint64_t target) = 0;
};

} // namespace Tovalin
