#pragma once

#include "tovalin/platform/IWindowDispatchObserver.h"
#include "tovalin/presentation/WindowCloseReason.h"
#include "tovalin/presentation/WindowReference.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Tovalin {

class DispatcherHandle;
class IWindowLifecycleHost;

// Decides when and in which order a window and the windows it owns close,
// raises Closing and Closed, and releases the window's native resources.
// Nothing of this runs while the window backend is inside a callback: such
// work is recorded and carried out from the dispatcher once the outermost
// callback has returned. Dispatcher thread only; re-entrant calls from
// Closing and Closed handlers and from the close steps are expected.
class WindowLifecycleCoordinator final : public IWindowDispatchObserver {
public:
    struct ClosePlanEntry {
        PinnedWindowReference window;
        WindowCloseReason reason = WindowCloseReason::Programmatic;
        std::uint64_t planGeneration = 0;
        // 0 until the plan is committed.
        std::uint64_t closeToken = 0;
    };

    enum class ClosePlanTaskState : std::int32_t {
        Created = 0,
        Queued = 1,
        Running = 2,
        Finished = 3,
        Rejected = 4,
    };

    // One committed plan, run once from the dispatcher.
    struct ClosePlanTask {
        std::vector<ClosePlanEntry> entries;
        ClosePlanTaskState state = ClosePlanTaskState::Created;
        bool runRequested = false;

        void Run();
    };

    explicit WindowLifecycleCoordinator(IWindowLifecycleHost& window) noexcept : m_window(window) {}
    WindowLifecycleCoordinator(const WindowLifecycleCoordinator&) = delete;
    WindowLifecycleCoordinator& operator=(const WindowLifecycleCoordinator&) = delete;

    std::shared_ptr<void> GetOwner() override;
    void EnterDispatch() override;
    // Leaving the outermost dispatch posts the recorded work; a leave without
    // an enter is a broken invariant and ends the process.
    void LeaveDispatch() noexcept override;

    // Asks the window and the windows it owns whether they may close and
    // plans their close. True only when the plan was committed and queued,
    // so that the windows will close; false when nothing will close.
    bool RequestClose(WindowCloseReason reason);
    // Closes now, without Closing.
    void ExecuteClose(WindowCloseReason reason);
    // Ends the window for good; during callback dispatch, later.
    void DisposeNativeResources();
    void DisposeNativeResourcesNow();
    void OnPlatformWindowDestroyed();

    bool IsClosePending() const noexcept { return m_closePending; }
    bool IsClosed() const noexcept { return m_closed; }
    bool IsDisposePending() const noexcept { return m_disposePending; }
    bool IsDisposed() const noexcept { return m_disposed; }
    bool IsPlanning() const noexcept { return m_planning; }
    std::uint64_t GetDispatchDepth() const noexcept { return m_dispatchDepth; }
    std::uint64_t GetPlanGeneration() const noexcept { return m_planGeneration; }
    std::uint64_t GetCloseToken() const noexcept { return m_closeToken; }

private:
    bool BuildClosePlan(WindowCloseReason reason, std::vector<ClosePlanEntry>& closeList,
        std::vector<ClosePlanEntry>& visitedList);
    bool CommitClosePlan(const DispatcherHandle& dispatcher, std::vector<ClosePlanEntry>& closeList,
        const std::vector<ClosePlanEntry>& visitedList);
    bool AcceptsCommittedEntry(const ClosePlanEntry& entry) const noexcept;
    static void ClearPlanningOfVisited(const std::vector<ClosePlanEntry>& visitedList) noexcept;
    // False when the close stopped because the window is gone.
    bool RunCloseSteps(const WindowReference& self, WindowCloseReason reason, std::exception_ptr& failure);
    void ApplyReleaseFlags();
    void ScheduleDeferredWork();
    void RunDeferredWork();

    IWindowLifecycleHost& m_window;
    bool m_closePending = false;
    bool m_closed = false;
    bool m_disposePending = false;
    bool m_disposed = false;
    bool m_deferredWorkPosted = false;
    std::uint64_t m_dispatchDepth = 0;
    bool m_planning = false;
    bool m_closeReRequested = false;
    std::uint64_t m_retryNesting = 0;
    std::uint64_t m_planGeneration = 0;
    std::uint64_t m_closeToken = 0;
    WindowCloseReason m_pendingReason = WindowCloseReason::Programmatic;
    WindowCloseReason m_reRequestReason = WindowCloseReason::Programmatic;
};

} // namespace Tovalin
