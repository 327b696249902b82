#pragma once

#include "tovalin/properties/INativeControlAttachment.h"
#include "tovalin/presentation/PopupSurfaceOptions.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/RendererOptions.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class IWindowBackend;
struct PopupPlacementRequest;

// Window backend features for the window's place in the z-order, its system
// menu, and the surfaces it can make or host besides its own.

// Brings the window to the top without activating it.
class IWindowRaiseBackendFeature {
public:
    virtual ~IWindowRaiseBackendFeature() = default;
    virtual void Raise() = 0;
};

class IWindowSystemMenuBackendFeature {
public:
    virtual ~IWindowSystemMenuBackendFeature() = default;
    // At a client point; false when no menu was shown.
    virtual bool ShowSystemMenu(Point point) = 0;
};

// The window can host native child windows of other toolkits.
class IWindowNativeControlHostBackendFeature {
public:
    virtual ~IWindowNativeControlHostBackendFeature() = default;
    // The factory receives the holder window and returns the control it made
    // inside it; null when nothing was attached.
    virtual std::unique_ptr<INativeControlAttachment> AttachNativeControl(
        std::function<NativeHandleValue(const NativeHandleValue&)> factory)
        = 0;
    // Re-parents an existing control; null when nothing was attached.
    virtual std::unique_ptr<INativeControlAttachment> AttachNativeControl(const NativeHandleValue& control) = 0;
};

// The window's frames can be drawn with the GPU.
class IWindowGpuOptionsBackendFeature {
public:
    virtual ~IWindowGpuOptionsBackendFeature() = default;
    // The backend normalises the options and keeps them (the hidden-window release delay among them).
    virtual void SetGpuOptions(const RendererOptions& options) = 0;
};

// The window can present a frame while it is still hidden, so that it shows
// drawn content at once.
class IWindowHiddenPresentationBackendFeature {
public:
    virtual ~IWindowHiddenPresentationBackendFeature() = default;
    virtual void PresentHidden() = 0;
};

// The backend positions a popup root's native window itself.
class IWindowPopupPositionerBackendFeature {
public:
    virtual ~IWindowPopupPositionerBackendFeature() = default;
    // True when the backend placed the popup.
    virtual bool PositionPopup(const PopupPlacementRequest& request) = 0;
};

class IWindowEmbeddedSurfaceBackendFeature {
public:
    virtual ~IWindowEmbeddedSurfaceBackendFeature() = default;
    // Whether embedding actually works here; presence alone does not say.
    virtual bool IsEmbeddedSurfaceSupported() const = 0;
};

// The window makes the native windows of its popups.
class IWindowPopupSurfaceBackendFeature {
public:
    virtual ~IWindowPopupSurfaceBackendFeature() = default;
    // Whether popup roots of this window may be kept for reuse; never throws.
    virtual bool CanRecyclePopupSurfaces() const noexcept = 0;
    // The token a light-dismiss popup passes back in its options; 0 for none.
    virtual std::uint64_t GetDismissParentSurfaceToken() const = 0;
    // Null when no surface can be made; the popup then gets an ordinary window.
    virtual std::unique_ptr<IWindowBackend> CreatePopupSurface(const PopupSurfaceOptions& options) = 0;
};

} // namespace Tovalin
