/*
 * Keeps track of which element holds one pointer's capture and moves that capture while handlers
 * may interfere. The capture and release methods build a request for RequestCaptureChange, which
 * deals with nested calls and early refusals before it calls ApplyCaptureChange. That method
 * checks the target, lets a handler cancel an unforced change, stores the new state, switches the
 * platform capture and then notifies the losing element and the roots. Elements and roots are held
 * as references and resolved again after handlers have run, because a handler can detach an
 * element or close a window.
 */
#include "tovalin/input/Pointer.h"

#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/PointerCaptureChangingEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <exception>
#include <limits>

namespace Tovalin {

namespace {

IInputRoot* InputRootOfElement(const Visual* element)
{
    if (element == nullptr)
        return nullptr;
    return dynamic_cast<IInputRoot*>(element->GetVisualRoot());
}

// Gives a popup and its window the same root, unlike the function above, so that
// ApplyCaptureChange can tell a move between them from a move to another window.
IInputRoot* HostInputRootOfElement(const Visual* element)
{
    if (element == nullptr)
        return nullptr;
    IVisualRoot* root = element->GetVisualRoot();
    return root != nullptr ? VisualTree::GetHostInputRoot(root) : nullptr;
}

IInputRoot* ResolveCaptureRoot(const ElementReference& reference)
{
    return dynamic_cast<IInputRoot*>(reference.Resolve());
}

} // namespace

// Missing ids are replaced so that the members never hold zero or null: device id 0 becomes 1, and
// so does a pointer id of -3.
Pointer::Pointer(std::int64_t deviceId, InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
    bool isPrimary) noexcept
    : m_deviceId(deviceId == 0 ? 1 : deviceId)
    , m_deviceHandle(deviceHandle == nullptr ? reinterpret_cast<InputDeviceHandle>(std::uintptr_t{1}) : deviceHandle)
    , m_pointerId(pointerId < 1 ? 1 : pointerId)
    , m_type(type)
    , m_isPrimary(isPrimary)
{
}

Pointer::~Pointer()
{
    // Unlink the pending chain one pointer at a time: a long chain destroyed
    // recursively would exhaust the stack.
    std::unique_ptr<Pointer> next = std::move(m_nextPending);
    while (next) {
        // The rest is detached before the reset, so the destructor run there finds no chain and
        // does not recurse. With A, B and C, destroying A frees B and then C at the same stack
        // depth.
        std::unique_ptr<Pointer> after = std::move(next->m_nextPending);
        next.reset();
        next = std::move(after);
    }
}

bool Pointer::Capture(Visual* visual)
{
    if (visual != nullptr && !visual->IsAttachedToVisualTree())
        return false;
    return RequestCaptureChange({ ElementReference(visual), PointerCaptureKind::Explicit, 0, false });
}

bool Pointer::ReleaseCapture()
{
    return RequestCaptureChange({ ElementReference(), PointerCaptureKind::Explicit, 0, false });
}

Visual* Pointer::GetCaptured() const noexcept
{
    return dynamic_cast<Visual*>(m_captured.Resolve());
}

IInputRoot* Pointer::GetCaptureRootIfAlive() const noexcept
{
    return dynamic_cast<IInputRoot*>(m_captureRoot.ResolveIfAlive());
}

std::uint64_t Pointer::NextImplicitToken() noexcept
{
    // Wraps to 1 and not to 0, because 0 means a refused capture in CaptureImplicit and any token
    // in ReleaseImplicitCapture.
    if (m_tokenCounter == std::numeric_limits<std::uint64_t>::max()) {
        m_tokenCounter = 1;
        return 1;
    }
    return ++m_tokenCounter;
}

std::uint64_t Pointer::CaptureImplicit(Visual* element)
{
    if (element != nullptr && !element->IsAttachedToVisualTree())
        return 0;
    const std::uint64_t token = NextImplicitToken();
    const bool accepted = RequestCaptureChange({ ElementReference(element), PointerCaptureKind::Implicit, token, false });
    return accepted && m_captureKind == PointerCaptureKind::Implicit ? token : 0;
}

// Token 0 releases whatever implicit capture is held, another token only its own. If capture 6 has
// replaced capture 5, a late release with 5 does nothing. An explicit capture is left alone.
void Pointer::ReleaseImplicitCapture(std::uint64_t token)
{
    if (m_captureKind == PointerCaptureKind::Implicit && (token == 0 || token == m_implicitCaptureToken))
        RequestCaptureChange({ ElementReference(), PointerCaptureKind::Implicit, 0, false });
}

void Pointer::ReleaseAnyImplicitCapture()
{
    if (m_captureKind == PointerCaptureKind::Implicit)
        RequestCaptureChange({ ElementReference(), PointerCaptureKind::Implicit, 0, false });
}

bool Pointer::CancelCapture()
{
    if (m_captured.IsEmpty())
        return false;
    // Forced, so handlers are not asked, and a call made during another change is postponed
    // instead of dropped.
    return RequestCaptureChange({ ElementReference(), PointerCaptureKind::None, 0, true });
}

// Acts only when the captured element is the given one or lies below it, so losing an unrelated
// subtree leaves the capture in place.
bool Pointer::ReleaseCaptureWithin(const Visual& element)
{
    auto* captured = dynamic_cast<Visual*>(m_captured.ResolveIfAlive());
    if (captured == nullptr || !Visual::IsVisualAncestorOrSelf(&element, captured))
        return false;
    return RequestCaptureChange({ ElementReference(), PointerCaptureKind::None, 0, true });
}

IInputRoot* Pointer::GetLastRoot() const noexcept
{
    // A watched root turns null once its element is gone, which keeps callers from using a
    // dangling pointer. A root without an element is returned as stored.
    if (m_lastRootWatched && m_lastRootLifetime.expired())
        return nullptr;
    return m_lastRoot;
}

void Pointer::SetLastRoot(IInputRoot* root)
{
    m_lastRoot = root;
    Visual* element = root != nullptr ? root->GetRootElement() : nullptr;
    m_lastRootLifetime = element != nullptr ? ElementReference(element).GetLifetime() : std::weak_ptr<void>();
    m_lastRootWatched = element != nullptr;
}

void Pointer::ClearLastRoot() noexcept
{
    m_lastRoot = nullptr;
    m_lastRootLifetime.reset();
    m_lastRootWatched = false;
}

// From here on the pointer refuses a new element unless the request is forced, while releases
// still go through.
void Pointer::StoreEndPosition(Point position) noexcept
{
    if (m_type == PointerType::Mouse)
        return;
    m_endPosition = position;
    m_ending = true;
}

// A mouse is never removable. Other pointers must have no capture, no press token and no change in
// progress; a suppressed one must also be out of contact with no buttons down.
bool Pointer::CanRemove() const noexcept
{
    const bool heldWhileSuppressed = m_suppressed && (m_inContact || m_pressedButtons != 0);
    return m_type != PointerType::Mouse && !heldWhileSuppressed && m_captured.IsEmpty() && m_pressCaptureToken == 0
        && !m_changingCapture;
}

bool Pointer::IsRefusedAsEnding(const PointerCaptureRequest& request) const noexcept
{
    return !request.force && !request.target.IsEmpty() && m_ending;
}

bool Pointer::RequestCaptureChange(const PointerCaptureRequest& request)
{
    // Handlers run during a change, so a nested request is refused here. A forced one is
    // remembered and carried out once the outer change ends; an ordinary one is dropped, and its
    // caller learns that only from the false result.
    if (m_changingCapture) {
        if (request.force)
            m_releasePending = true;
        return false;
    }
    PointerCaptureRequest effective = request;
    // Suspension stops only the taking of capture; releases and forced requests pass.
    if (!effective.force && !effective.target.IsEmpty() && m_suspendFlag != nullptr && *m_suspendFlag)
        return false;
    // An ending pointer has to let go, so its releases skip the event in which a handler could
    // cancel them.
    if (m_ending && effective.target.IsEmpty())
        effective.force = true;
    if (IsRefusedAsEnding(effective))
        return false;

    ++m_captureGeneration;
    m_changingCapture = true;
    bool result = false;
    std::exception_ptr failure;
    // The exception is held back so that m_changingCapture is reset; if it stayed set, every later
    // request would be refused.
    Internal::CollectFirstException(failure, [&] { result = ApplyCaptureChange(effective); });
    m_changingCapture = false;

    // Must follow the reset of m_changingCapture, or the recursive call would merely set this flag
    // again. The result is false even if the outer change succeeded, since the capture it took is
    // being given up.
    if (m_releasePending) {
        m_releasePending = false;
        result = false;
        Internal::CollectFirstException(failure, [&] {
            RequestCaptureChange({ ElementReference(), PointerCaptureKind::None, 0, true });
        });
    }
    Internal::RethrowIfFailed(failure);
    return result;
}

bool Pointer::ApplyCaptureChange(const PointerCaptureRequest& request)
{
    if (IsRefusedAsEnding(request))
        return false;
    // Copies: the members change below while these must stay as on entry.
    const ElementReference oldReference = m_captured;
    const ElementReference oldRootReference = m_captureRoot;
    const PointerCaptureKind oldKind = m_captureKind;
    const bool hasTarget = !request.target.IsEmpty();

    auto* oldElement = dynamic_cast<Visual*>(oldReference.Resolve());
    if (oldElement == nullptr && request.force)
        oldElement = dynamic_cast<Visual*>(oldReference.ResolveIfAlive());
    auto* newElement = dynamic_cast<Visual*>(request.target.Resolve());
    if (hasTarget && InputRootOfElement(newElement) == nullptr)
        return false;

    // Capture may move between a window and its popups, never to another window.
    IInputRoot* oldHost = oldElement != nullptr && oldElement->GetVisualRoot() != nullptr
        ? HostInputRootOfElement(oldElement)
        : ResolveCaptureRoot(oldRootReference);
    IInputRoot* newHost = HostInputRootOfElement(newElement);
    // Hosts are compared only when both are known, so a release, which has no new host, passes.
    if (oldHost != nullptr && newHost != nullptr && oldHost != newHost)
        return false;

    // Asking again for the capture already held succeeds without events or platform calls. An
    // implicit request with a new token goes on even for the same element, so token 4 can replace
    // token 3.
    if (request.target == oldReference && request.kind == m_captureKind
        && (request.kind != PointerCaptureKind::Implicit || request.token == m_implicitCaptureToken))
        return true;

    if (!request.force) {
        // The current holder is asked, and the new element only when there is no holder. The lock
        // keeps the owner alive while handlers run.
        Visual* subject = oldElement != nullptr ? oldElement : newElement;
        if (subject != nullptr && subject->IsAttachedToVisualTree()) {
            ElementReference subjectReference(subject);
            std::shared_ptr<LogicalObject> keepAlive = subjectReference.LockOwner();
            PointerCaptureChangingEventArgs args(this, oldReference, request.target, request.kind);
            subject->RaiseEvent(Visual::PointerCaptureChangingEvent(), args);
            if (args.GetCancel())
                return false;
        }
    }
    // A handler may have ended the pointer in the meantime, for instance through StoreEndPosition,
    // so this is tested again before anything is written.
    if (!(m_captured == oldReference) || IsRefusedAsEnding(request))
        return false;

    ElementReference newRootReference;
    if (hasTarget) {
        // Resolved anew because a handler may have detached the target since the first check.
        auto* target = dynamic_cast<Visual*>(request.target.Resolve());
        IInputRoot* targetRoot = InputRootOfElement(target);
        if (targetRoot == nullptr)
            return false;
        newRootReference = ElementReference(dynamic_cast<LogicalObject*>(target->GetVisualRoot()));
    }

    // The change is final from here. State is stored before the platform calls and events, so
    // handlers already see the new holder, and an exception below does not undo it.
    m_captured = request.target;
    m_captureRoot = newRootReference;
    m_captureKind = request.kind;
    m_implicitCaptureToken = request.kind == PointerCaptureKind::Implicit ? request.token : 0;

    std::exception_ptr failure;
    const auto deviceId = static_cast<std::uint64_t>(m_deviceId);
    IInputRoot* oldRoot = ResolveCaptureRoot(oldRootReference);
    IInputRoot* newRoot = ResolveCaptureRoot(m_captureRoot);
    auto setPlatformCapture = [&](IInputRoot* root, bool capture) {
        Internal::CollectFirstException(failure, [&] {
            root->SetPlatformPointerCapture(m_deviceHandle, m_pointerId, m_type, capture, deviceId);
        });
    };
    if (m_captureKind == PointerCaptureKind::None) {
        if (oldRoot != nullptr)
            setPlatformCapture(oldRoot, false);
    } else {
        // A release to no element has released the old root here already;
        // a second release there would only repeat it.
        if (oldRoot != nullptr && oldRoot != newRoot)
            setPlatformCapture(oldRoot, false);
        // Also done when the root stays the same. A move from a window to its popup releases the
        // window's root first and then captures on the popup's.
        if (newRoot != nullptr)
            setPlatformCapture(newRoot, true);
    }

    // A change of kind or token alone keeps the element, so it raises no lost event.
    const bool elementChanged = !(m_captured == oldReference);
    if (elementChanged) {
        auto* lost = dynamic_cast<Visual*>(request.force ? oldReference.ResolveIfAlive() : oldReference.Resolve());
        // A forced change reports the loss even to a detached element that is still alive; an
        // ordinary one only to an element still in the tree.
        if (lost != nullptr && (request.force || lost->IsAttachedToVisualTree())) {
            std::shared_ptr<LogicalObject> keepAlive = oldReference.LockOwner();
            Internal::CollectFirstException(failure, [&] {
                PointerEventArgs args(Point {}, PointerButton::None, 0, this, KeyModifiers {}, false,
                    PointerPointProperties {}, 0, WindowsKeyModifierRoles, nullptr);
                lost->RaiseEvent(Visual::PointerCaptureLostEvent(), args);
            });
        }
    }

    if (elementChanged || oldKind != m_captureKind) {
        // The roots are resolved again: a handler above may have closed one.
        IInputRoot* notifiedOld = ResolveCaptureRoot(oldRootReference);
        IInputRoot* notifiedNew = ResolveCaptureRoot(m_captureRoot);
        if (notifiedOld != nullptr) {
            Internal::CollectFirstException(failure, [&] {
                notifiedOld->OnPointerCaptureChanged(m_deviceHandle, m_pointerId, m_type, m_isPrimary, deviceId);
            });
        }
        // When the capture moves within one root, that root is told once.
        if (notifiedNew != nullptr && notifiedNew != notifiedOld) {
            Internal::CollectFirstException(failure, [&] {
                notifiedNew->OnPointerCaptureChanged(m_deviceHandle, m_pointerId, m_type, m_isPrimary, deviceId);
            });
        }
    }
    // The steps above run even if one of them throws; the first exception surfaces only now.
    Internal::RethrowIfFailed(failure);
    return true;
}

} // namespace Tovalin
