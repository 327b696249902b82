#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"

#include <string>

namespace Tovalin {

// A native window handle with the kind of handle it is ("HWND" on Win32).
struct NativeHandleValue {
    void* handle = nullptr;
    std::string kind;
};

// Where the hosting element put the control, in device-independent client pixels.
struct NativeControlArrangement {
    Rect bounds;
};

// A foreign native control embedded in a framework window; it lives until
// its owner destroys it, which gives the control back to the platform.
class INativeControlAttachment {
public:
    virtual ~INativeControlAttachment() = default;
    // The holder the control sits in.
    virtual NativeHandleValue GetNativeHandle() const = 0;
    // Takes the control out of the window without destroying it.
    virtual void Detach() = 0;
    // Shows the control at a rectangle of device-independent client pixels.
    virtual void SetBounds(const Rect& bounds) = 0;
    // A composition surface for the control; none on platforms that host windows.
    virtual void* GetCompositionSurface() const = 0;
    virtual void ArrangeFrom(const NativeControlArrangement& arrangement) = 0;
    // Hides the control, which keeps its size.
    virtual void Hide(const Size& size) = 0;
};

} // namespace Tovalin
