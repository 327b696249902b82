#pragma once

#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/properties/Point.h"

#include <functional>

namespace Tovalin {

// Window backend features for the frame around the client area and for
// presses the client area does not see.

// Answers which part of a client-drawn frame a client point belongs to.
class IWindowNonClientHitTestBackendFeature {
public:
    virtual ~IWindowNonClientHitTestBackendFeature() = default;
    virtual void SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)> handler) = 0;
};

class IWindowNonClientPointerPressBackendFeature {
public:
    virtual ~IWindowNonClientPointerPressBackendFeature() = default;
    virtual void SetNonClientPointerPressHandler(std::function<void()> handler) = 0;
};

// Asked before a pointer press activates the window; false keeps it inactive.
class IWindowPointerActivationObserverBackendFeature {
public:
    virtual ~IWindowPointerActivationObserverBackendFeature() = default;
    virtual void SetPointerActivationObserver(std::function<bool()> handler) = 0;
};

// A press outside every window of the application.
class IWindowOutsidePointerPressBackendFeature {
public:
    virtual ~IWindowOutsidePointerPressBackendFeature() = default;
    virtual void SetOutsidePointerPressHandler(std::function<void()> handler) = 0;
};

// The backend tells the window what frame it expects the window to draw.
class IWindowDecorationNegotiationBackendFeature {
public:
    virtual ~IWindowDecorationNegotiationBackendFeature() = default;
    virtual void SetDecorationStateHandler(std::function<void(PlatformWindowDecorationState)> handler) = 0;
};

} // namespace Tovalin
