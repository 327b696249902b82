#pragma once

#include "tovalin/input/PointerType.h"

#include <cstdint>

namespace Tovalin {

// The identity of a pointer that asks for native capture.
struct NativePointerCaptureKey {
    std::uint64_t deviceId = 0;
    void* deviceHandle = nullptr;
    std::int32_t pointerId = 0;
    PointerType pointerType = PointerType::Mouse;

    bool operator==(const NativePointerCaptureKey&) const = default;
};

struct PlatformPointerCaptureRequest {
    std::uint64_t token = 0;
    NativePointerCaptureKey key;
};

// A window backend feature: the one native pointer capture of the window.
class IWindowPointerCaptureBackendFeature {
public:
    virtual ~IWindowPointerCaptureBackendFeature() = default;

    // Sets the native capture; when it cannot, the backend reports a capture
    // loss carrying the request's token.
    virtual void SetCapture(const PlatformPointerCaptureRequest& request) = 0;
    // Releases the native capture when the token is 0 or the one it holds.
    virtual void ReleaseCapture(std::uint64_t token) = 0;
};

} // namespace Tovalin
