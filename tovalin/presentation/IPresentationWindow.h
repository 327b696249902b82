#pragma once

#include "tovalin/platform/Thickness.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/properties/Size.h"
#include "tovalin/tree/PixelSize.h"

#include <optional>

namespace Tovalin {

class ContentControl;
class Dispatcher;
class DispatcherHandle;
class IVisualRoot;
class Visual;

// What a window's presentation services ask of the window they serve: its
// element tree, its dispatcher and its platform window (the backend may be
// missing at any time).
class IPresentationWindow {
public:
    virtual ~IPresentationWindow() = default;

    // The window itself, the root of layout and drawing.
    virtual Visual& GetPresentationRoot() = 0;
    virtual IVisualRoot& GetPresentationVisualRoot() = 0;
    // The window as the content control that shows its content; a window
    // that is none gets no input bridge.
    virtual ContentControl* GetPresentationContentControl() { return nullptr; }
    // Throws std::logic_error when the window's application has shut down.
    virtual Dispatcher& GetWindowDispatcher() const = 0;
    // Any thread; empty when there is no dispatcher.
    virtual DispatcherHandle GetWindowDispatcherHandle() const = 0;

    virtual bool HasNativeWindow() const = 0;
    virtual void RequestBackendFrame() = 0;
    // 0 the frame clock is armed, 1 no backend or no frame clock, 2 the
    // session is not committed or cannot present, 3 the clock failed.
    virtual int RequestFrameTick() = 0;
    // Never throws.
    virtual void StopFrameClock() = 0;
    // Empty without a backend.
    virtual std::optional<DpiScale> GetBackendDpiScale() const = 0;
    virtual std::optional<PixelSize> GetBackendClientPixelSize() const = 0;
    // The client size the window asks for before it has a backend.
    virtual Size GetRequestedClientSize() const = 0;
    virtual Thickness GetDecorationInsets() const = 0;
    // A layout settled; a window that fits its content resizes to it.
    virtual void ApplyFitToContent(Size size) = 0;
};

} // namespace Tovalin
