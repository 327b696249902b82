#pragma once

namespace Tovalin {

// Window backend features that each carry one flag of the window's platform state.

class IWindowTaskbarBackendFeature {
public:
    virtual ~IWindowTaskbarBackendFeature() = default;
    virtual void SetShowInTaskbar(bool value) = 0;
};

class IWindowTopmostBackendFeature {
public:
    virtual ~IWindowTopmostBackendFeature() = default;
    virtual void SetTopmost(bool value) = 0;
};

class IWindowDesktopOverlayBackendFeature {
public:
    virtual ~IWindowDesktopOverlayBackendFeature() = default;
    virtual void SetDesktopOverlay(bool value) = 0;
};

// Pointer input passes through the window to what lies below it.
class IWindowInputPassthroughBackendFeature {
public:
    virtual ~IWindowInputPassthroughBackendFeature() = default;
    virtual void SetInputPassthrough(bool value) = 0;
};

class IWindowActivationBackendFeature {
public:
    virtual ~IWindowActivationBackendFeature() = default;
    // False when the platform refused the activation.
    virtual bool Activate() = 0;
    virtual void SetActivatable(bool value) = 0;
};

} // namespace Tovalin
