#pragma once

#include <memory>

namespace Tovalin {

class IWindowLifecycleHost;

// A window held across callouts that may destroy it. It resolves to the
// window only while the window's lifetime and its object are both alive and
// the object is still that window. The owner tag names the owner a window
// was added under (null when none).
class WindowReference {
public:
    WindowReference() noexcept = default;
    explicit WindowReference(IWindowLifecycleHost& window, IWindowLifecycleHost* ownerTag = nullptr);

    IWindowLifecycleHost* Resolve() const noexcept;
    IWindowLifecycleHost* GetOwnerTag() const noexcept { return m_ownerTag; }

private:
    IWindowLifecycleHost* m_window = nullptr;
    std::weak_ptr<const void> m_lifetime;
    std::weak_ptr<IWindowLifecycleHost> m_object;
    IWindowLifecycleHost* m_ownerTag = nullptr;
};

// A window reference that also keeps the window object alive.
class PinnedWindowReference {
public:
    PinnedWindowReference() noexcept = default;
    explicit PinnedWindowReference(IWindowLifecycleHost& window);

    IWindowLifecycleHost* Resolve() const noexcept { return m_reference.Resolve(); }

private:
    WindowReference m_reference;
    std::shared_ptr<IWindowLifecycleHost> m_pin;
};

} // namespace Tovalin
