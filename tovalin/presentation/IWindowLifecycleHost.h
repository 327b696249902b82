#pragma once

#include "tovalin/presentation/WindowCloseReason.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {

class WindowLifecycleCoordinator;
class WindowReference;

// What the lifecycle coordinator needs of its window: identity and lifetime,
// ownership, the Closing and Closed signals, and the operations that make up
// a close. Window implements it; tests use a fake.
class IWindowLifecycleHost {
public:
    // Runs one teardown step and answers whether teardown may go on.
    using StepRunner = std::function<bool(const std::function<void()>&)>;

    virtual ~IWindowLifecycleHost() = default;

    // Identity and lifetime. The weak self-handle is the window's
    // shared-from-this handle; the lifetime handle expires as soon as the
    // window is being destroyed, even while something still pins the object.
    virtual std::weak_ptr<IWindowLifecycleHost> GetLifecycleSelf() = 0;
    virtual std::weak_ptr<const void> GetLifetimeHandle() const = 0;
    virtual WindowLifecycleCoordinator& GetLifecycleCoordinator() = 0;
    // Throws std::logic_error when the application has shut down.
    virtual DispatcherHandle GetLifecycleDispatcher() const = 0;

    // Ownership. The snapshot is oldest first; TakeLastOwnedWindow removes
    // the newest entry of the owned-window list, empty when the list is.
    virtual IWindowLifecycleHost* GetOwnerWindow() const = 0;
    virtual std::vector<std::shared_ptr<IWindowLifecycleHost>> SnapshotOwnedWindows() = 0;
    virtual std::optional<WindowReference> TakeLastOwnedWindow() = 0;
    virtual void DetachFromOwner() = 0;

    virtual Signal<WindowClosingEventArgs&>& GetClosingSignal() = 0;
    virtual Signal<const WindowClosedEventArgs&>& GetClosedSignal() = 0;

    // The parts of a close, in the order the coordinator runs them.
    virtual void ClearShownAsDialog() = 0;
    virtual bool OwnsPresentationDomain() const = 0;
    virtual void ClearDomainFocus() = 0;
    virtual void ResetInput() = 0;
    virtual void DismissTextPopups() = 0;
    virtual void CloseAllDomainPopups() = 0;
    virtual void CloseOwnPopups() = 0;
    virtual void DetachFocusedTextInputClient() = 0;
    virtual void DetachTextInputBackend() = 0;
    virtual void DiscardCursorOverride() = 0;
    virtual void ResetInputCursor() = 0;
    virtual void ClearContent() = 0;
    virtual void DetachClientDecoration() = 0;
    virtual void EndModalScope() = 0;
    // False when the runner refused one of the session's teardown steps.
    virtual bool ReleaseBackend(const StepRunner& runner) = 0;
    virtual void SetVisibleState(bool visible) = 0;
    virtual void NotifyApplicationWindowClosed() = 0;

    // Release of native resources, which ends the window for good.
    virtual void ReleaseNativeResources() = 0;
    virtual bool IsBackendSessionCommitted() const = 0;
    virtual void ClearBackendSessionCommitted() = 0;
};

} // namespace Tovalin
