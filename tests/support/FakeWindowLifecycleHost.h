/*
 * Plays the window in tests of the close sequence, so that the order of steps and the handling of
 * failures can be read from a plain list of strings. The coordinator calls the overrides, most of
 * which go through Step, where a hook, the log entry and a forced failure follow each other.
 * Windows that share one log show how the steps of owner and owned windows interleave. Windows
 * must come from Create, which sets the log that Step writes to and the shared ownership that
 * GetLifecycleSelf needs.
 */
#pragma once

#include "tovalin/presentation/IWindowLifecycleHost.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/presentation/WindowReference.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A window as its lifecycle coordinator sees it. Every close step writes
// "<name> <step>" into a shared log; a step can be made to throw
// ("<name> <step> failed") or to run a hook first (to destroy the window or
// re-enter the coordinator). The backend's release runs two steps of its
// own through the coordinator's runner.
class FakeWindowLifecycleHost final : public IWindowLifecycleHost,
                                      public std::enable_shared_from_this<FakeWindowLifecycleHost> {
public:
    static std::shared_ptr<FakeWindowLifecycleHost> Create(
        std::string name, std::vector<std::string>& log, DispatcherHandle dispatcher)
    {
        auto window = std::make_shared<FakeWindowLifecycleHost>();
        window->name = std::move(name);
        // Only the address is kept, so the log must outlive the window and each step it may still
        // run.
        window->log = &log;
        window->dispatcher = std::move(dispatcher);
        return window;
    }

    // Ends the window's lifetime; references stop resolving even while the
    // object is still pinned.
    void Destroy() { m_lifetime.reset(); }

    // Links both directions, but does not remove the window from the list of an earlier owner. A
    // second call with the same owner adds a second entry.
    void SetOwner(FakeWindowLifecycleHost& newOwner)
    {
        owner = &newOwner;
        newOwner.ownedWindows.emplace_back(*this, &newOwner);
    }

    std::weak_ptr<IWindowLifecycleHost> GetLifecycleSelf() override
    {
        return std::static_pointer_cast<IWindowLifecycleHost>(shared_from_this());
    }
    std::weak_ptr<const void> GetLifetimeHandle() const override { return m_lifetime; }
    WindowLifecycleCoordinator& GetLifecycleCoordinator() override { return coordinator; }
    DispatcherHandle GetLifecycleDispatcher() const override
    {
        // Checked on each call, so a test can set the flag midway and have later requests fail.
        if (applicationGone)
            throw std::logic_error("Window dispatcher is unavailable because its Application has shut down.");
        return dispatcher;
    }

    IWindowLifecycleHost* GetOwnerWindow() const override { return owner; }
    std::vector<std::shared_ptr<IWindowLifecycleHost>> SnapshotOwnedWindows() override
    {
        std::vector<std::shared_ptr<IWindowLifecycleHost>> snapshot;
        // References that no longer resolve are skipped and the list itself stays as it is: with
        // A, B and C owned and B destroyed, the result is A and C. The shared pointers keep those
        // windows alive while the caller walks through them.
        for (const WindowReference& reference : ownedWindows) {
            if (IWindowLifecycleHost* window = reference.Resolve())
                snapshot.push_back(window->GetLifecycleSelf().lock());
        }
        return snapshot;
    }
    std::optional<WindowReference> TakeLastOwnedWindow() override
    {
        if (ownedWindows.empty())
            return std::nullopt;
        // Copied before pop_back, which destroys the element. Windows come out newest first, C
        // then B then A, and unlike the snapshot this also returns references that no longer
        // resolve.
        WindowReference last = ownedWindows.back();
        ownedWindows.pop_back();
        return last;
    }
    void DetachFromOwner() override
    {
        // Comes first, so if this step throws, the owner stays set.
        Step("detach from owner");
        owner = nullptr;
    }

    Signal<WindowClosingEventArgs&>& GetClosingSignal() override { return closing; }
    Signal<const WindowClosedEventArgs&>& GetClosedSignal() override { return closed; }

    void ClearShownAsDialog() override { shownAsDialog = false; }
    bool OwnsPresentationDomain() const override { return ownsDomain; }
    void ClearDomainFocus() override { Step("clear focus"); }
    void ResetInput() override { Step("reset input"); }
    void DismissTextPopups() override { Step("dismiss text popups"); }
    void CloseAllDomainPopups() override { Step("close all popups"); }
    void CloseOwnPopups() override { Step("close own popups"); }
    void DetachFocusedTextInputClient() override { Step("detach text input client"); }
    void DetachTextInputBackend() override { Step("detach text input backend"); }
    void DiscardCursorOverride() override { Step("discard cursor override"); }
    void ResetInputCursor() override { Step("reset cursor"); }
    void ClearContent() override { Step("clear content"); }
    void DetachClientDecoration() override { Step("detach decoration"); }
    void EndModalScope() override { Step("end modal scope"); }
    bool ReleaseBackend(const StepRunner& runner) override
    {
        for (const char* step : { "release backend handlers", "release backend observer" }) {
            // The runner decides whether to go on. If it returns false for the handlers step, the
            // observer step is not run and the caller gets false.
            if (!runner([this, step] { Step(step); }))
                return false;
        }
        return true;
    }
    void SetVisibleState(bool visible) override { Step(visible ? "show" : "hide"); }
    void NotifyApplicationWindowClosed() override { Step("application closed"); }
    void ReleaseNativeResources() override { Step("release native resources"); }
    bool IsBackendSessionCommitted() const override { return sessionCommitted; }
    void ClearBackendSessionCommitted() override { sessionCommitted = false; }

    std::string name;
    std::vector<std::string>* log = nullptr;
    DispatcherHandle dispatcher;
    bool applicationGone = false;
    bool ownsDomain = true;
    bool shownAsDialog = false;
    bool sessionCommitted = true;
    FakeWindowLifecycleHost* owner = nullptr;
    std::vector<WindowReference> ownedWindows;
    Signal<WindowClosingEventArgs&> closing;
    Signal<const WindowClosedEventArgs&> closed;
    // Run at the start of the named step.
    std::map<std::string, std::function<void()>> hooks;
    // Compared with the bare step, without the window's name: "reset input", not "main reset
    // input". A misspelled entry has no effect and gives no error.
    std::vector<std::string> failingSteps;
    // Built after the fields above and before m_lifetime, since members are initialized in
    // declaration order.
    WindowLifecycleCoordinator coordinator { *this };

private:
    void Step(const std::string& step)
    {
        if (auto hook = hooks.find(step); hook != hooks.end())
            hook->second();
        // Logged after the hook and before the failure check. Entries written by a hook therefore
        // precede the step's own, and a step that is made to fail still appears in the log.
        log->push_back(name + " " + step);
        for (const std::string& failing : failingSteps) {
            if (failing == step)
                throw std::runtime_error(name + " " + step + " failed");
        }
    }

    // Only the ownership count matters, not the number. No other shared owner is handed out, so
    // one reset expires every handle given before.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace Tovalin::Testing
