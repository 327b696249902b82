#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"
#include "tovalin/presentation/WindowKind.h"
#include "tovalin/properties/Size.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class ClientDecorationController;
class DesktopIcon;
class IClientDecorationHost;
class IWindowLifecycleHost;
class IWindowSessionHost;
class WindowBackendSession;
class WindowLifecycleCoordinator;

// What a window asks of its native window before and while it has one. The
// window keeps its settings here while no native window exists; the backend
// receives the record whole when it is created and again with every title
// change. A window's record also owns the window's lifecycle coordinator,
// decoration controller, backend session and pointer capture tracker; a
// default-built record (as tests use) has none of these.
struct WindowPlatformState {
    WindowPlatformState();
    WindowPlatformState(IWindowLifecycleHost& lifecycleHost, IClientDecorationHost& decorationHost,
        IWindowSessionHost& sessionHost);
    ~WindowPlatformState();

    WindowPlatformState(const WindowPlatformState&) = delete;
    WindowPlatformState& operator=(const WindowPlatformState&) = delete;

    std::string title = "Tovalin";
    Size clientSize{960, 640};
    Size minSize;
    Size maxSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // Set by the application; the backend must be able to place the window.
    std::optional<ScreenPoint> position;
    bool canResize = true;
    bool canMinimize = true;
    bool canMaximize = true;
    bool showInTaskbar = true;
    bool topmost = false;
    bool desktopOverlay = false;
    bool inputPassthrough = false;
    bool activatable = true;
    // Rewritten on every show.
    bool activateOnShow = true;
    WindowKind kind = WindowKind::Normal;
    WindowModality modality = WindowModality::Modeless;
    // Computed from the window's startup location; skipped by backends that cannot place windows.
    std::optional<ScreenPoint> startupPosition;
    std::shared_ptr<DesktopIcon> icon;

    std::unique_ptr<WindowLifecycleCoordinator> lifecycle;
    std::unique_ptr<ClientDecorationController> decorations;
    std::unique_ptr<WindowBackendSession> session;
    NativePointerCaptureTracker pointerCapture;
};

} // namespace Tovalin
