#pragma once

#include <cstdint>

namespace Tovalin {

// One optional feature interface of a window backend, as Window::SupportsFeature asks for it.
enum class WindowPlatformFeature : std::int32_t {
    Positioning = 0,
    Taskbar = 1,
    Topmost = 2,
    Raise = 3,
    DesktopOverlay = 4,
    InputPassthrough = 5,
    Icon = 6,
    NativeMenu = 7,
    Transparency = 8,
    DecorationNegotiation = 9,
    NonClientHitTest = 10,
    NonClientPointerPress = 11,
    SystemMenu = 12,
    FrameTheme = 13,
    Exposure = 14,
    DisplayAssociation = 15,
    Activation = 16,
    PointerActivationObserver = 17,
    NativeControlHost = 18,
    PointerCapture = 19,
    FrameClock = 20,
    GpuOptions = 21,
    Automation = 22,
    DragDrop = 23,
    OutsidePointerPress = 24,
    HiddenPresentation = 25,
    PopupSurface = 26,
    PopupPositioner = 27,
    EmbeddedSurface = 28,
};

// What a window's backend can do, for callers that choose a strategy by it.
// All false without a backend.
struct WindowPlatformCapabilities {
    bool positioning = false;
    bool taskbar = false;
    bool topmost = false;
    bool raise = false;
    bool desktopOverlay = false;
    bool inputPassthrough = false;
    bool icon = false;
    bool nativeMenu = false;
    bool transparency = false;
    bool systemMenu = false;
    bool activation = false;
    bool pointerActivationObserver = false;
    bool nativeControlHost = false;
    // The embedded-surface feature's own answer, not its mere presence.
    bool embeddedSurface = false;
    bool dragDrop = false;
    bool outsidePointerPress = false;

    bool operator==(const WindowPlatformCapabilities&) const = default;
};

} // namespace Tovalin
