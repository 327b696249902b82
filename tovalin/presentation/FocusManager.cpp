/*
 * Moves keyboard focus between controls, one change at a time. The public calls end up as a
 * FocusRequest in SubmitRequest, which runs it at once or queues it when a handler of a running
 * change made it. ChangeFocus asks the old and new elements through LosingFocus and GettingFocus,
 * which may redirect or, for unforced requests, cancel; only then does ApplyFocusChange move
 * m_focused and raise LostFocus and GotFocus. Elements are held as references and resolved again
 * after callouts, because a handler may detach them.
 */
#include "tovalin/input/FocusManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusEligibility.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

// Handlers that keep redirecting focus between elements give up after this many.
constexpr int kMaxFocusRedirections = 64;

Control* AsFocusControl(LogicalObject* element) noexcept
{
    return dynamic_cast<Control*>(element);
}

} // namespace

FocusManager::FocusManager() = default;

FocusManager::~FocusManager()
{
    m_focusChanged.DisconnectAll();
}

bool FocusManager::Focus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers)
{
    // Cancellable, not forced, and remembered by the active scope.
    return RequestFocus(element, navigationMethod, modifiers, true, false, true);
}

bool FocusManager::ClearFocus()
{
    return RequestFocus(nullptr, NavigationMethod::Programmatic, KeyModifier::None, true, false, true);
}

bool FocusManager::RequestFocus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers,
    bool canCancel, bool force, bool remember)
{
    // Null passes as a request to clear focus. ChangeFocus repeats the check, since a queued
    // request may run after the element has changed.
    if (element != nullptr && !CanFocus(element))
        return false;
    ElementReference target(element);
    if (m_isActive || force)
        return SubmitRequest(FocusRequest { std::move(target), navigationMethod, modifiers, canCancel, force, remember });
    // Inactive: the element takes focus when the window becomes active again.
    RememberScopeFocus(target);
    // SubmitRequest is not reached on this path, so the request is counted here. The result is
    // false because focus has not moved yet.
    ++m_generation;
    return false;
}

bool FocusManager::FocusNearestFocusableAncestor(Visual* element, KeyModifiers modifiers)
{
    // The walk starts at the element itself and stops at the first control that can take focus; if
    // that request is cancelled, no further ancestor is tried.
    for (Visual* visual = element; visual != nullptr; visual = visual->GetVisualParent()) {
        auto* control = dynamic_cast<Control*>(visual);
        if (control != nullptr && CanFocus(control))
            return Focus(control, NavigationMethod::Pointer, modifiers);
    }
    return false;
}

bool FocusManager::CanFocus(const LogicalObject* element) const
{
    const auto* control = dynamic_cast<const Control*>(element);
    return control != nullptr && Tovalin::CanFocus(*control);
}

bool FocusManager::IsTabFocusable(const Control& element) const
{
    return CanFocus(&element) && KeyboardNavigation::GetIsTabStop(element);
}

Control* FocusManager::GetFocusedElement() const
{
    return AsFocusControl(m_focused.Resolve());
}

Subscription FocusManager::SubscribeFocusChanged(std::function<void(Control*, Control*)> callback)
{
    return m_focusChanged.Connect(std::move(callback));
}

// Requests

bool FocusManager::SubmitRequest(FocusRequest request)
{
    // Counted before anything can refuse or queue the request, so the generation shows that a
    // request was made, not that focus moved.
    ++m_generation;
    // A handler asked for focus during a change. Ordinary requests wait in order, while the single
    // forced slot keeps the latest one. True here means queued, not moved.
    if (m_changeInProgress) {
        if (request.force)
            m_pendingForced = std::move(request);
        else
            m_pending.push_back(std::move(request));
        return true;
    }

    m_changeInProgress = true;
    std::exception_ptr failure;
    bool result = false;
    bool isFirst = true;
    std::optional<FocusRequest> current = std::move(request);
    while (current.has_value()) {
        try {
            const bool changed = ChangeFocus(*current);
            // The caller gets the outcome of its own request; those queued by handlers run before
            // the return but do not alter the result.
            if (isFirst)
                result = changed;
        } catch (...) {
            // A failure drops the ordinary queue but not a forced request. If a handler queues B
            // and a forced clear C and then throws, B is discarded, C still runs, and the
            // exception is rethrown afterwards.
            Internal::KeepFirstException(failure);
            m_pending.clear();
        }
        isFirst = false;
        current = TakeNextRequest(failure != nullptr);
    }
    // Must be reset before the rethrow; left set, it would make later requests queue up without
    // ever running.
    m_changeInProgress = false;
    m_pendingForced.reset();
    m_pending.clear();
    Internal::RethrowIfFailed(failure);
    return result;
}

std::optional<FocusManager::FocusRequest> FocusManager::TakeNextRequest(bool failed)
{
    std::optional<FocusRequest> next;
    if (m_pendingForced.has_value()) {
        // Swapping with an empty optional empties the slot. A plain move would leave it engaged,
        // and the same request would be taken again and again.
        next.swap(m_pendingForced);
        return next;
    }
    if (failed || m_pending.empty())
        return next;
    next = std::move(m_pending.front());
    m_pending.pop_front();
    return next;
}

// One change

Control* FocusManager::ResolveOld(const ElementReference& old, bool force) const
{
    // A forced change also reaches an old element that Resolve no longer yields, so that it can
    // still drop its focused state and hear LostFocus.
    return AsFocusControl(force ? old.ResolveIfAlive() : old.Resolve());
}

bool FocusManager::ChangeFocus(const FocusRequest& request)
{
    const ElementReference old = m_focused;
    // Both owners are held to the end of the change, because the raw pointers below are used
    // across handlers that may release the elements.
    const std::shared_ptr<LogicalObject> keepOldAlive = old.LockOwner();
    const std::shared_ptr<LogicalObject> keepTargetAlive = request.target.LockOwner();

    Control* oldControl = ResolveOld(old, request.force);
    Control* target = AsFocusControl(request.target.Resolve());
    // A target that was named but no longer resolves is refused; only an empty reference means
    // clearing focus.
    if (!request.target.IsEmpty() && target == nullptr)
        return false;
    if (target != nullptr && !CanFocus(target))
        return false;
    // Nothing moves, so no events are raised, but the focus visual follows the latest navigation
    // method. Clearing when nothing has focus also ends here, with false.
    if (request.target == old) {
        if (target != nullptr)
            target->SetIsFocusVisible(NavigationMethod::MakesFocusVisible(request.navigationMethod));
        return target != nullptr;
    }

    // A forced change goes on past a throwing LosingFocus handler; whatever
    // ends it, that exception still reaches the caller.
    std::exception_ptr failure;
    auto finish = [&failure](bool result) {
        Internal::RethrowIfFailed(failure);
        return result;
    };

    ElementReference newTarget = request.target;
    if (oldControl != nullptr && (!request.force || old.Resolve() != nullptr)) {
        FocusChangingEventArgs losing(oldControl, target, request.navigationMethod, request.keyModifiers,
            request.canCancel);
        try {
            oldControl->RaiseEvent(Control::LosingFocusEvent(), losing);
        } catch (...) {
            if (!request.force)
                throw;
            Internal::KeepFirstException(failure);
        }
        // A forced change ignores both cancelling and redirection. Otherwise the handler may
        // choose a new target, and the change ends if the old element no longer resolves.
        if (!request.force) {
            if (losing.GetCancel())
                return false;
            newTarget = losing.GetNewFocus();
            if (old.Resolve() == nullptr)
                return false;
        }
    }

    bool settled = false;
    try {
        settled = RunGettingFocus(request, oldControl, old, newTarget);
    } catch (...) {
        if (!failure)
            throw;
        // Only reached when LosingFocus has already failed: finish rethrows that first exception
        // and the later one is dropped.
        return finish(false);
    }
    if (!settled)
        return finish(false);
    // A handler sent focus back to where it was, which counts as success without LostFocus or
    // GotFocus.
    if (newTarget == old) {
        if (Control* current = AsFocusControl(newTarget.Resolve()); current != nullptr)
            current->SetIsFocusVisible(NavigationMethod::MakesFocusVisible(request.navigationMethod));
        return finish(true);
    }
    if (!newTarget.IsEmpty() && !CanFocus(newTarget.Resolve()))
        return finish(false);
    // Another change completed from inside a handler: this one is stale.
    if (!(m_focused == old))
        return finish(false);

    ApplyFocusChange(request, old, newTarget, failure);
    Control* oldAfter = ResolveOld(old, request.force);
    Internal::CollectFirstException(failure, [&] { m_focusChanged.Emit(oldAfter, GetFocusedElement()); });
    // Reports whether something has focus at the end, so a completed clear returns false.
    return finish(GetFocusedElement() != nullptr);
}

// Raises GettingFocus on the target and on every element a handler redirects
// to. False when the change must end: the target cannot take focus, a handler
// cancelled, or the redirections never settled.
bool FocusManager::RunGettingFocus(const FocusRequest& request, Control* oldControl, const ElementReference& old,
    ElementReference& newTarget)
{
    // If A redirects to B, the next round raises GettingFocus on B, and the loop ends when a
    // candidate keeps itself. An empty target or the old element settles it without an event.
    for (int round = 0; round < kMaxFocusRedirections; ++round) {
        if (newTarget.IsEmpty())
            return true;
        Control* candidate = AsFocusControl(newTarget.Resolve());
        if (candidate == nullptr || !CanFocus(candidate))
            return false;
        if (newTarget == old)
            return true;
        FocusChangingEventArgs getting(oldControl, candidate, request.navigationMethod, request.keyModifiers,
            request.canCancel);
        candidate->RaiseEvent(Control::GettingFocusEvent(), getting);
        if (getting.GetCancel())
            return false;
        if (getting.GetNewFocus() == newTarget)
            return true;
        newTarget = getting.GetNewFocus();
    }
    // The last round may have redirected to nothing, which needs no further event and is accepted;
    // any other target is given up.
    return newTarget.IsEmpty();
}

// Every step runs even when one throws, so focus state is never half-moved.
void FocusManager::ApplyFocusChange(const FocusRequest& request, const ElementReference& old,
    const ElementReference& newTarget, std::exception_ptr& failure)
{
    using Internal::CollectFirstException;
    CollectFirstException(failure, [&] {
        // Moved first, so handlers of the events below already see the new element from
        // GetFocusedElement.
        m_focused = newTarget;
        if (request.remember)
            RememberScopeFocus(newTarget);
    });
    CollectFirstException(failure, [&] {
        // Each step resolves its element anew, since the step before may have run code that
        // detached it.
        if (Control* oldControl = ResolveOld(old, request.force); oldControl != nullptr)
            oldControl->SetIsFocused(false);
    });
    CollectFirstException(failure, [&] {
        Control* oldControl = ResolveOld(old, request.force);
        if (oldControl == nullptr)
            return;
        FocusEventArgs lost(oldControl, GetFocusedElement(), request.navigationMethod, request.keyModifiers);
        oldControl->RaiseEvent(Control::LostFocusEvent(), lost);
    });
    CollectFirstException(failure, [&] {
        if (Control* focused = GetFocusedElement(); focused != nullptr)
            focused->SetIsFocused(true);
    });
    CollectFirstException(failure, [&] {
        if (Control* focused = GetFocusedElement(); focused != nullptr)
            focused->SetIsFocusVisible(NavigationMethod::MakesFocusVisible(request.navigationMethod));
    });
    CollectFirstException(failure, [&] {
        Control* focused = GetFocusedElement();
        if (focused == nullptr)
            return;
        // Uses Resolve even for a forced change, so GotFocus does not name an old element that
        // only ResolveOld could still reach.
        FocusEventArgs got(old.Resolve(), focused, request.navigationMethod, request.keyModifiers);
        focused->RaiseEvent(Control::GotFocusEvent(), got);
    });
}

} // namespace Tovalin
