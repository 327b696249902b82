/*
 * Takes a window and the windows it owns from a close request to the release of their native
 * resources. A request first builds a plan by raising Closing on each window it reaches, then
 * commits it by marking the accepted windows pending and posting one task that closes them. Work
 * that arrives during a backend callback stays in the pending flags until deferred work runs at
 * dispatch depth 0. Plan generations and close tokens tie a plan entry to the coordinator state it
 * was made for, so outdated entries are skipped. Handlers and close steps may end the window, so
 * references are resolved again after such calls.
 */
#include "tovalin/presentation/WindowLifecycleCoordinator.h"

#include "tovalin/presentation/IWindowLifecycleHost.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/NextNonZeroCount.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr int kDeferredWorkPriority = 1;
constexpr char kDisposeDuringDispatch[] = "Window native resources cannot be disposed during callback dispatch.";

} // namespace

// ---- Dispatch observer ----

std::shared_ptr<void> WindowLifecycleCoordinator::GetOwner()
{
    // The returned pointer keeps the window alive while the caller holds it, and is empty when the
    // window has already gone.
    return m_window.GetLifecycleSelf().lock();
}

void WindowLifecycleCoordinator::EnterDispatch()
{
    ++m_dispatchDepth;
}

void WindowLifecycleCoordinator::LeaveDispatch() noexcept
{
    // The depth is unsigned: a decrement from 0 would wrap to a huge value and hold back all later
    // closes and disposals.
    if (m_dispatchDepth == 0)
        std::terminate();
    // With two nested dispatches the inner leave goes from 2 to 1 and stops here; the outer one
    // goes from 1 to 0 and continues.
    if (--m_dispatchDepth != 0)
        return;
    // The work is posted and not run here, because the code that is leaving the dispatch is still
    // on the stack.
    if ((m_disposePending && !m_disposed) || (m_closePending && !m_closed))
        ScheduleDeferredWork();
}

// ---- Close requests ----

// Planning ends for every visited window whose plan was not overtaken by a
// newer one.
void WindowLifecycleCoordinator::ClearPlanningOfVisited(const std::vector<ClosePlanEntry>& visitedList) noexcept
{
    for (const ClosePlanEntry& entry : visitedList) {
        IWindowLifecycleHost* window = entry.window.Resolve();
        if (window == nullptr)
            continue;
        WindowLifecycleCoordinator& coordinator = window->GetLifecycleCoordinator();
        // An entry made under generation 4 leaves a coordinator at generation 5 alone, so the
        // newer plan keeps its flag.
        if (coordinator.m_planGeneration == entry.planGeneration)
            coordinator.m_planning = false;
    }
}

bool WindowLifecycleCoordinator::RequestClose(WindowCloseReason reason)
{
    // A pending close keeps its first plan; a second request adds nothing and does not raise
    // Closing again.
    if (m_closed || m_closePending)
        return false;
    if (m_planning) {
        // A Closing handler asked again; the outer request retries once if
        // it gets cancelled.
        m_closeReRequested = true;
        m_reRequestReason = reason;
        return false;
    }
    const DispatcherHandle dispatcher = m_window.GetLifecycleDispatcher();
    const WindowReference self(m_window);
    std::vector<ClosePlanEntry> closeList;
    std::vector<ClosePlanEntry> visitedList;
    try {
        const bool accepted = BuildClosePlan(reason, closeList, visitedList);
        // Closing handlers may have ended this window. From here on only locals and the static
        // helper are used, since the members may be gone.
        if (self.Resolve() != &m_window) {
            ClearPlanningOfVisited(visitedList);
            return false;
        }
        if (!accepted) {
            // The request is copied and the flags are cleared before the retry. With m_planning
            // still set, the nested call would merely record another request and return false.
            const bool reRequested = m_closeReRequested;
            const WindowCloseReason retryReason = m_reRequestReason;
            m_closeReRequested = false;
            ClearPlanningOfVisited(visitedList);
            // One retry is the limit: the nested call runs with m_retryNesting at 1, so a second
            // cancel returns false even if a handler asked again.
            if (!reRequested || m_retryNesting != 0)
                return false;
            // The visited list still pins this window, so the coordinator
            // outlives the retry.
            Internal::SetAndRestore<std::uint64_t> retry(m_retryNesting, m_retryNesting + 1);
            return RequestClose(retryReason);
        }
        // A request repeated during an accepted plan is dropped, since this plan already covers
        // the window.
        m_closeReRequested = false;
        return CommitClosePlan(dispatcher, closeList, visitedList);
    } catch (...) {
        if (self.Resolve() == &m_window)
            m_closeReRequested = false;
        ClearPlanningOfVisited(visitedList);
        throw;
    }
}

// False means that a handler cancelled, which stops the whole walk. True without a new entry means
// that the window needs no place in this plan or has gone. Entries are added after the owned
// windows' entries: for A owning B and C, in that order, the list becomes B, C, A.
bool WindowLifecycleCoordinator::BuildClosePlan(WindowCloseReason reason, std::vector<ClosePlanEntry>& closeList,
    std::vector<ClosePlanEntry>& visitedList)
{
    // The planning check also ends the recursion when a window is reached twice in one walk.
    if (m_closed || m_closePending || m_planning)
        return true;
    ClosePlanEntry entry { PinnedWindowReference(m_window), reason, 0, 0 };
    const std::size_t visitedIndex = visitedList.size();
    // The window is listed before its planning flag is set, so every exit, an exception included,
    // finds it in the list to clear. The list holds a copy, so the generation is written to both.
    visitedList.push_back(entry);
    m_planning = true;
    m_planGeneration = Internal::NextNonZeroCount(m_planGeneration);
    entry.planGeneration = m_planGeneration;
    visitedList[visitedIndex].planGeneration = m_planGeneration;

    const auto resolves = [&entry, this] { return entry.window.Resolve() == &m_window; };
    // Owned windows are asked first, depth first, whatever the owner's reason.
    for (const std::shared_ptr<IWindowLifecycleHost>& owned : m_window.SnapshotOwnedWindows()) {
        // The handlers of the owned window asked just before may have ended this one.
        if (!resolves())
            return true;
        // The snapshot can be outdated: an earlier handler may have given this window another
        // owner or ended it, and then it has no say in this close.
        if (owned->GetOwnerWindow() != &m_window || WindowReference(*owned).Resolve() != owned.get())
            continue;
        if (!owned->GetLifecycleCoordinator().BuildClosePlan(WindowCloseReason::Programmatic, closeList, visitedList))
            return false;
    }
    if (!resolves())
        return true;

    WindowClosingEventArgs args { reason, false };
    m_window.GetClosingSignal().EmitWhile(resolves, args);
    if (!resolves())
        return true;
    if (args.Cancel)
        return false;
    closeList.push_back(std::move(entry));
    return true;
}

// Posts first and marks the windows afterwards, so a refused post leaves no window pending for a
// close that would not come.
bool WindowLifecycleCoordinator::CommitClosePlan(const DispatcherHandle& dispatcher,
    std::vector<ClosePlanEntry>& closeList, const std::vector<ClosePlanEntry>& visitedList)
{
    if (closeList.empty()) {
        ClearPlanningOfVisited(visitedList);
        return false;
    }
    // The task is shared with the posted callback, so the tokens written to its entries after the
    // post are the ones Run compares.
    auto task = std::make_shared<ClosePlanTask>();
    task->entries = std::move(closeList);
    try {
        if (!dispatcher.Post([task] { task->Run(); })) {
            // Nothing will close: the caller must not be told otherwise.
            task->state = ClosePlanTaskState::Rejected;
            ClearPlanningOfVisited(visitedList);
            return false;
        }
        for (ClosePlanEntry& entry : task->entries) {
            IWindowLifecycleHost* window = entry.window.Resolve();
            if (window == nullptr)
                continue;
            WindowLifecycleCoordinator& coordinator = window->GetLifecycleCoordinator();
            // An entry that is not accepted keeps token 0, which Run skips.
            if (!coordinator.AcceptsCommittedEntry(entry))
                continue;
            coordinator.m_closeToken = Internal::NextNonZeroCount(coordinator.m_closeToken);
            entry.closeToken = coordinator.m_closeToken;
            coordinator.m_pendingReason = entry.reason;
            coordinator.m_closePending = true;
            coordinator.m_planning = false;
        }
        ClearPlanningOfVisited(visitedList);
    } catch (...) {
        task->state = ClosePlanTaskState::Rejected;
        ClearPlanningOfVisited(visitedList);
        throw;
    }
    // Run acts only on a Queued task, so this comes after all tokens are set. If the dispatcher
    // already called Run during the post, that call was noted in runRequested and is made up for
    // here.
    task->state = ClosePlanTaskState::Queued;
    if (task->runRequested)
        task->Run();
    return true;
}

bool WindowLifecycleCoordinator::AcceptsCommittedEntry(const ClosePlanEntry& entry) const noexcept
{
    // Handlers of windows asked later in the same plan may have closed this window or put it under
    // a newer plan.
    return m_planGeneration == entry.planGeneration && !m_closed && !m_closePending;
}

void WindowLifecycleCoordinator::ClosePlanTask::Run()
{
    if (state == ClosePlanTaskState::Created) {
        runRequested = true;
        return;
    }
    // A finished or rejected task does nothing, which makes a repeated call harmless.
    if (state != ClosePlanTaskState::Queued)
        return;
    state = ClosePlanTaskState::Running;
    std::exception_ptr failure;
    for (const ClosePlanEntry& entry : entries) {
        IWindowLifecycleHost* window = entry.window.Resolve();
        if (window == nullptr)
            continue;
        WindowLifecycleCoordinator& coordinator = window->GetLifecycleCoordinator();
        // A window whose close was overtaken (closed directly, or its token
        // replaced) is skipped.
        if (entry.closeToken == 0 || entry.closeToken != coordinator.m_closeToken || !coordinator.m_closePending
            || coordinator.m_closed)
            continue;
        // A failing close does not keep the other windows open; the first exception is rethrown
        // once the list is done.
        Internal::CollectFirstException(failure, [&] { coordinator.ExecuteClose(entry.reason); });
    }
    state = ClosePlanTaskState::Finished;
    Internal::RethrowIfFailed(failure);
}

// ---- Closing ----

void WindowLifecycleCoordinator::ExecuteClose(WindowCloseReason reason)
{
    if (m_closed)
        return;
    // Only the reason and the pending flag are kept; RunDeferredWork calls this method again at
    // depth 0.
    if (m_dispatchDepth != 0) {
        m_closePending = true;
        m_pendingReason = reason;
        ScheduleDeferredWork();
        return;
    }
    const WindowReference self(m_window);
    m_closePending = false;
    m_planning = false;
    // Set before the steps run, so a step or handler that closes the window again returns at the
    // top.
    m_closed = true;
    m_window.ClearShownAsDialog();

    std::exception_ptr failure;
    // When the steps stop because the window is gone, this object may be
    // gone too: nothing below touches it.
    RunCloseSteps(self, reason, failure);
    Internal::RethrowIfFailed(failure);
}

bool WindowLifecycleCoordinator::RunCloseSteps(
    const WindowReference& self, WindowCloseReason reason, std::exception_ptr& failure)
{
    IWindowLifecycleHost* const window = &m_window;
    // An exception in a step is kept and the next step still runs. The result is false only when
    // the window no longer resolves, and then the caller must return without touching members.
    const IWindowLifecycleHost::StepRunner runStep = [&self, &failure, window](const std::function<void()>& action) {
        Internal::CollectFirstException(failure, action);
        return self.Resolve() == window;
    };

    // Owned windows close first, newest first.
    while (std::optional<WindowReference> ownedEntry = window->TakeLastOwnedWindow()) {
        IWindowLifecycleHost* owned = ownedEntry->Resolve();
        // Skips an entry whose window has gone, was given another owner or is already closed.
        if (owned == nullptr || ownedEntry->GetOwnerTag() != window || owned->GetOwnerWindow() != window
            || owned->GetLifecycleCoordinator().IsClosed())
            continue;
        if (!runStep([owned] { owned->GetLifecycleCoordinator().ExecuteClose(WindowCloseReason::Programmatic); }))
            return false;
    }

    // Read once before the window leaves its owner, so all later steps act on the same answer.
    const bool ownsDomain = window->OwnsPresentationDomain();
    if (!runStep([window] { window->DetachFromOwner(); }))
        return false;
    if (ownsDomain && !runStep([window] { window->ClearDomainFocus(); }))
        return false;
    if (!runStep([window] { window->ResetInput(); }))
        return false;
    if (!runStep([window] { window->DismissTextPopups(); }))
        return false;
    // A window that shares its owner's domain closes just its own popups and leaves those of the
    // other windows open.
    if (!runStep([window, ownsDomain] {
            if (ownsDomain)
                window->CloseAllDomainPopups();
            else
                window->CloseOwnPopups();
        }))
        return false;
    if (ownsDomain && !runStep([window] { window->DetachFocusedTextInputClient(); }))
        return false;
    if (ownsDomain && !runStep([window] { window->DetachTextInputBackend(); }))
        return false;
    window->DiscardCursorOverride();
    if (!runStep([window] { window->ResetInputCursor(); }))
        return false;
    if (!runStep([window] {
            window->ClearContent();
            window->DetachClientDecoration();
        }))
        return false;
    // The modal scope ends while the backend still exists, so the windows it blocked are released
    // before the native window goes.
    if (!runStep([window] { window->EndModalScope(); }))
        return false;
    bool released = true;
    // The runner is handed on so that the backend's own release steps share the exception
    // collection and the check for a vanished window.
    if (!runStep([window, &runStep, &released] { released = window->ReleaseBackend(runStep); }) || !released)
        return false;
    if (!runStep([window] { window->SetVisibleState(false); }))
        return false;
    if (!runStep([window] { window->NotifyApplicationWindowClosed(); }))
        return false;
    // Closed comes last, when the backend is released and the application has been told.
    return runStep([window, &self, reason] {
        const WindowClosedEventArgs args { reason };
        window->GetClosedSignal().EmitWhile([&self, window] { return self.Resolve() == window; }, args);
    });
}

// ---- Native resources ----

void WindowLifecycleCoordinator::ApplyReleaseFlags()
{
    // Marks the window closed without the close steps, and drops pending closes and repeated
    // requests, so disposal is all that deferred work can still do.
    m_closed = true;
    m_disposePending = true;
    m_closePending = false;
    m_planning = false;
    m_closeReRequested = false;
    m_window.ClearShownAsDialog();
    m_window.ClearBackendSessionCommitted();
}

void WindowLifecycleCoordinator::DisposeNativeResources()
{
    if (m_disposed)
        return;
    ApplyReleaseFlags();
    if (m_dispatchDepth != 0)
        ScheduleDeferredWork();
    else
        DisposeNativeResourcesNow();
}

void WindowLifecycleCoordinator::DisposeNativeResourcesNow()
{
    if (m_disposed)
        return;
    if (m_dispatchDepth != 0)
        throw std::logic_error(kDisposeDuringDispatch);
    // Repeated here because this method can be called directly. Setting m_disposed before the
    // release makes a nested call return at once.
    ApplyReleaseFlags();
    m_disposed = true;
    m_window.ReleaseNativeResources();
}

// Closing is not raised, as there is nothing left to keep open. The close is posted even at depth
// 0, so it does not run inside the backend's report.
void WindowLifecycleCoordinator::OnPlatformWindowDestroyed()
{
    if (!m_window.IsBackendSessionCommitted() || m_closed || m_disposePending)
        return;
    m_window.ClearBackendSessionCommitted();
    m_closePending = true;
    m_pendingReason = WindowCloseReason::PlatformWindowDestroyed;
    ScheduleDeferredWork();
}

// ---- Deferred work ----

void WindowLifecycleCoordinator::ScheduleDeferredWork()
{
    // One post is enough: RunDeferredWork reads the flags when it runs and sees what was recorded
    // in between.
    if (m_deferredWorkPosted || m_disposed)
        return;
    DispatcherHandle dispatcher;
    try {
        dispatcher = m_window.GetLifecycleDispatcher();
    } catch (const std::logic_error&) {
        // The application has shut down: like a refused post, the work stays
        // recorded and nothing is queued.
        return;
    }
    // The task may run after the window is destroyed, so it checks this handle before it touches
    // the captured pointer.
    std::weak_ptr<const void> lifetime = m_window.GetLifetimeHandle();
    dispatcher.PostWithInvoker(
        [this, lifetime = std::move(lifetime)] {
            if (!lifetime.expired())
                RunDeferredWork();
        },
        kDeferredWorkPriority,
        [](void* context) { static_cast<WindowLifecycleCoordinator*>(context)->m_deferredWorkPosted = true; }, this);
}

void WindowLifecycleCoordinator::RunDeferredWork()
{
    // Cleared first, so work that is recorded while this method runs can be posted again.
    m_deferredWorkPosted = false;
    // Leaving the dispatch schedules it again.
    if (m_dispatchDepth != 0)
        return;
    // Disposal goes first; its flags already count the window as closed, so no separate close is
    // due.
    if (m_disposePending && !m_disposed)
        DisposeNativeResourcesNow();
    else if (m_closePending && !m_closed)
        ExecuteClose(m_pendingReason);
}

} // namespace Tovalin
