/*
 * Splits the control of a native window's look into four small abstract interfaces, one each for
 * icon, native menu, frame theme and transparency. Values flow from the caller to the window
 * through the setters; transparency alone also reports back, through a getter and a change
 * handler.
 */
#pragma once

#include "tovalin/input/NativeMenuItem.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/runtime/FrameTheme.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {

// The name alone is enough here, since a shared_ptr parameter can be declared with an incomplete
// type.
class DesktopIcon;

// Window backend features for how the native window looks.

class IWindowIconBackendFeature {
public:
    virtual ~IWindowIconBackendFeature() = default;
    // Null shows the platform's default icon.
    virtual void SetIcon(std::shared_ptr<DesktopIcon> icon) = 0;
};

class IWindowNativeMenuBackendFeature {
public:
    virtual ~IWindowNativeMenuBackendFeature() = default;
    virtual void SetNativeMenu(std::vector<NativeMenuItem> menu) = 0;
};

class IWindowFrameThemeBackendFeature {
public:
    virtual ~IWindowFrameThemeBackendFeature() = default;
    virtual void SetFrameTheme(FrameTheme theme) = 0;
};

class IWindowTransparencyBackendFeature {
public:
    virtual ~IWindowTransparencyBackendFeature() = default;
    // The window's preferred levels, best first.
    virtual void SetTransparencyLevels(std::vector<WindowTransparencyLevel> hints) = 0;
    virtual WindowTransparencyLevel GetTransparencyLevel() const = 0;
    virtual void SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)> handler) = 0;
};

} // namespace Tovalin
