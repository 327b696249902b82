#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/platform/IWindowDispatchObserver.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/properties/Size.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/tree/PresentationFrames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {

class DrawingContext;
struct WindowPlatformState;

// How a window's frames are made: the backend's frame source calls prepare,
// then draws with render.
struct WindowRenderHandler {
    std::function<PreparedPresentationFrame(const RenderTargetFrameInfo&)> prepare;
    std::function<PresentationTransaction(DrawingContext&, PreparedPresentationFrame&)> render;
};

struct WindowClientPixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const WindowClientPixelSize&) const = default;
};

// A window's native window, owned by the framework window. Optional
// abilities are feature interfaces found by dynamic_cast. Every handler
// setter takes the function by move and replaces the previous handler; an
// empty function removes it. Handlers are called on the window's UI thread.
class IWindowBackend : public IWindowRenderSurface {
public:
    ~IWindowBackend() override = default;

    // Told around every handler call; null stops the reports.
    virtual void SetDispatchObserver(IWindowDispatchObserver* observer) = 0;

    // The backend reads the title from the record.
    virtual void SetTitle(const WindowPlatformState& state) = 0;
    virtual void Show(bool activate) = 0;
    virtual void Hide() = 0;
    // A disabled native window takes no user input (modal blocking).
    virtual void SetEnabled(bool enabled) = 0;
    // Lets the user move the window with the pressed pointer.
    virtual void BeginMoveDrag() = 0;
    // Lets the user size the window from an edge with the pressed pointer:
    // 0 left, 1 top, 2 right, 3 bottom, 4 top-left, 5 top-right,
    // 6 bottom-left, 7 bottom-right.
    virtual void BeginResizeDrag(std::int32_t edge) = 0;
    // The native window's identity as text, for diagnostics and platform services.
    virtual std::string GetNativeHandleString() const = 0;

    virtual void SetClientSize(const Size& size) = 0;
    virtual void SetSizeLimits(const Size& minimum, const Size& maximum) = 0;
    virtual void SetCanResize(bool value) = 0;
    virtual void SetCanMinimize(bool value) = 0;
    virtual void SetCanMaximize(bool value) = 0;
    virtual void SetWindowState(WindowState state) = 0;
    virtual WindowState GetWindowState() const = 0;
    virtual void SetCursor(const Cursor& cursor) = 0;
    virtual void SetDecorationState(const WindowDecorationRequest& request) = 0;
    // Stores the frame source and asks for a redraw.
    virtual void SetFrameSource(std::unique_ptr<IRenderTarget> target) = 0;
    // Stores the handler and asks for a redraw.
    virtual void SetRenderHandler(WindowRenderHandler handler) = 0;

    virtual void SetPointerInputHandler(std::function<void(const PointerInputFrame&)> handler) = 0;
    virtual void SetScrollInputHandler(std::function<void(const ScrollInputEvent&)> handler) = 0;
    virtual void SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)> handler) = 0;
    virtual void SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)> handler) = 0;
    virtual void SetCloseRequestedHandler(std::function<void()> handler) = 0;
    virtual void SetDpiChangedHandler(std::function<void(DpiScale)> handler) = 0;
    // Also recomputes and stores the current input state.
    virtual void SetInputStateHandler(std::function<void(WindowInputState)> handler) = 0;
    virtual void SetWindowStateHandler(std::function<void(WindowState)> handler) = 0;
    virtual void SetInputDevicesChangedHandler(std::function<void()> handler) = 0;
    virtual void SetNativeWindowDestroyedHandler(std::function<void()> handler) = 0;
    virtual void SetUserResizingHandler(std::function<void()> handler) = 0;
    virtual void SetWindowStateRequestFailedHandler(std::function<void(WindowStateRequestFailure)> handler) = 0;

    virtual WindowClientPixelSize GetClientPixelSize() const = 0;
    virtual DpiScale GetDpiScale() const = 0;
    virtual InputCapabilities GetInputCapabilities() const = 0;
    // The native window the backend has now; none by default.
    virtual WindowMetrics GetWindowMetrics() const { return {}; }
    // Asks for one redraw.
    virtual void RequestFrame() = 0;
};

} // namespace Tovalin
