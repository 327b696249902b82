/*
 * Turns raw input points into routed press, move and release events and keeps the registry of
 * pointers they refer to. HandlePointerInput finds or creates the pointer, then
 * ProcessPointerInput settles suppression, raises the event or drops capture, and removes a
 * pointer that has ended. Removal only moves a pointer to a pending chain, because code up the
 * stack may still hold it; FlushPendingDestroy frees the chain once the dispatch, frame and reset
 * counters are all 0. Handlers can change capture, focus, the tree and the registry, so state read
 * before a callout is checked again after it.
 */
#include "tovalin/input/PointerDeviceManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Every device has a mouse pointer under this key, made when the device is
// first seen and never removed; it is primary while no other pointer is.
PointerKey PlaceholderPointerKey(std::int64_t deviceId) noexcept
{
    // FromRaw turns the null handle into 1, so device 3 gets the key (3, 1, Mouse, 1). A raw mouse
    // point of device 3 with a null handle and pointer id 0 forms the same key and therefore
    // shares this pointer.
    return PointerKey::FromRaw(static_cast<std::uint64_t>(deviceId), nullptr, PointerType::Mouse, 1);
}

// A visual that is not a Control has no enabled state and counts as enabled.
bool IsPointerTargetEnabled(const Visual& target)
{
    const auto* control = dynamic_cast<const Control*>(&target);
    return control == nullptr || control->ComputeIsEffectivelyEnabled();
}

// A pen or mouse that merely hovers is not active; suppression lasts only as long as this holds.
bool IsPointerActive(const Pointer& pointer) noexcept
{
    return pointer.IsInContact() || pointer.GetPressedButtons() != 0;
}

// Touch contacts end at their release, a pen when its tip lifts (not when a
// barrel button is let go), and every non-mouse pointer at a capture loss or cancel.
bool IsEndingPoint(const PointerInputContext& context) noexcept
{
    // Only pens are filtered by button: a pen release with the right button gives false, one with
    // the left button or none gives true. A mouse release gives true as well, so this answer alone
    // does not mean that the pointer goes away; ProcessPointerInput asks IsEnding for that.
    switch (context.action) {
    case PointerAction::Release:
        return context.type != PointerType::Pen || context.button == PointerButton::Left
            || context.button == PointerButton::None;
    case PointerAction::CaptureLost:
    case PointerAction::Cancel:
        return true;
    default:
        return false;
    }
}

PointerEventArgs PointerArgsOf(const PointerInputContext& context, Pointer& pointer, bool dismissedPopup)
{
    return PointerEventArgs(context.position, context.button, context.clickCount, &pointer, context.modifiers,
        dismissedPopup, context.properties, context.timestamp, context.modifierRoles, context.root);
}

// The press source, while it still lies in a visual root whose host is the
// root the press arrived at.
Visual* ResolvePressSource(const ElementReference& source, const ElementReference& root, IInputRoot* inputRoot)
{
    // Both references are resolved anew because handlers may have destroyed either element. The
    // raw inputRoot is only compared, not dereferenced, so a non-null result also tells the caller
    // that the root is still alive and may be used.
    auto* element = dynamic_cast<Visual*>(source.Resolve());
    auto* resolvedRoot = dynamic_cast<IInputRoot*>(root.Resolve());
    if (element == nullptr || resolvedRoot == nullptr || resolvedRoot != inputRoot)
        return nullptr;
    IVisualRoot* visualRoot = element->GetVisualRoot();
    if (visualRoot == nullptr || VisualTree::GetHostInputRoot(visualRoot) != inputRoot)
        return nullptr;
    return element;
}

} // namespace

PointerDeviceManager::PointerDeviceManager()
{
    // Raw device id 0 is stored as 1, so the default device has its pointer from the start and
    // FindPointer can return it before any input arrives.
    const PointerKey placeholder = PlaceholderPointerKey(1);
    AddPointer(placeholder, true, false);
    m_primaryKeys.InsertOrAssign(placeholder.deviceId, placeholder);
}

PointerDeviceManager::~PointerDeviceManager()
{
    // With the counters at 0, nothing holds back a flush that is reached while the pointers are
    // torn down.
    m_dispatchDepth = 0;
    m_frameDepth = 0;
    m_resetDepth = 0;
    m_pendingDestroy.reset();
    m_primaryKeys.Clear();
    while (!m_pointers.empty())
        m_pointers.pop_back();
}

void PointerDeviceManager::HandlePointerInput(PointerInputContext& context)
{
    // The throw comes before the flag and the counter are touched, so the outer point's state
    // stays as it was.
    if (m_reentrancyFlag)
        throw std::logic_error("PointerDeviceManager rejects reentrant raw input.");
    m_reentrancyFlag = true;
    ++m_frameDepth;
    struct Restore {
        PointerDeviceManager& manager;
        ~Restore()
        {
            // The count drops first, or the flush would see this frame as still running and free
            // nothing. The flag is cleared last, so the flush still belongs to this point.
            --manager.m_frameDepth;
            manager.FlushPendingDestroy();
            manager.m_reentrancyFlag = false;
        }
    } restore { *this };

    Pointer& pointer = GetOrCreatePointer(context.deviceId, context.deviceHandle, context.pointerId, context.type,
        context.isPrimary);
    // The end is recorded before dispatch so that handlers of this last point already see the
    // pointer as ending.
    if (IsEndingPoint(context))
        pointer.StoreEndPosition(context.position);
    ProcessPointerInput(context, pointer);
}

Pointer& PointerDeviceManager::GetOrCreatePointer(std::uint64_t deviceId, InputDeviceHandle deviceHandle,
    std::int32_t pointerId, PointerType type, bool isPrimary)
{
    // Frees pointers left from earlier points, but does nothing when called from
    // HandlePointerInput, whose frame is already counted.
    FlushPendingDestroy();
    const PointerKey key = PointerKey::FromRaw(deviceId, deviceHandle, type, pointerId);
    const std::int64_t device = key.deviceId;
    // A missing primary key means that the device is new. Its placeholder must be added before the
    // lookup below, because adding can move the entries and would leave an Entry pointer dangling.
    if (m_primaryKeys.Find(device) == nullptr) {
        const PointerKey placeholder = PlaceholderPointerKey(device);
        AddPointer(placeholder, true, true);
        m_primaryKeys.InsertOrAssign(device, placeholder);
    }
    Entry* entry = FindEntry(key);
    Pointer& pointer = entry != nullptr ? *entry->pointer : AddPointer(key, false, false);
    // A point can promote or demote its pointer. If touch 7 arrives as primary, the placeholder
    // loses the role; if a later point of touch 7 is not primary, the placeholder gets it back.
    // Demoting the placeholder itself leaves it primary, so a device always has a primary key.
    if (isPrimary)
        SetPrimaryPointer(device, key);
    else if (m_primaryKeys.At(device) == key)
        SetPrimaryPointer(device, PlaceholderPointerKey(device));
    return pointer;
}

// The returned reference is to the heap object, not to the entry, so it survives growth of the
// registry.
Pointer& PointerDeviceManager::AddPointer(const PointerKey& key, bool isPrimary, bool replace)
{
    auto pointer = std::make_unique<Pointer>(key.deviceId, key.deviceHandle, key.pointerId, key.type, isPrimary);
    pointer->SetCaptureSuspendFlag(&m_captureSuspended);
    Pointer& added = *pointer;
    if (Entry* existing = replace ? FindEntry(key) : nullptr) {
        // Code up the stack may still hold the replaced pointer.
        existing->pointer->NextPending() = std::move(m_pendingDestroy);
        // The old pointer becomes the head of the pending chain, with the earlier chain linked
        // behind it, and the entry keeps its place and key.
        m_pendingDestroy = std::exchange(existing->pointer, std::move(pointer));
        return added;
    }
    m_pointers.push_back(Entry { key, std::move(pointer) });
    return added;
}

// The result points into m_pointers and is good only until an entry is added or erased.
PointerDeviceManager::Entry* PointerDeviceManager::FindEntry(const PointerKey& key) noexcept
{
    for (Entry& entry : m_pointers) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

const PointerDeviceManager::Entry* PointerDeviceManager::FindEntry(const PointerKey& key) const noexcept
{
    return const_cast<PointerDeviceManager*>(this)->FindEntry(key);
}

Pointer* PointerDeviceManager::FindPointerByKey(const PointerKey& key) const noexcept
{
    const Entry* entry = FindEntry(key);
    return entry != nullptr ? entry->pointer.get() : nullptr;
}

// The address is compared as well as the key, since a new pointer may have been registered under
// the key of a removed one. The argument must still be allocated, because its key is read.
bool PointerDeviceManager::IsRegistered(const Pointer& pointer) const noexcept
{
    const Entry* entry = FindEntry(pointer.GetKey());
    return entry != nullptr && entry->pointer.get() == &pointer;
}

Pointer* PointerDeviceManager::FindPointer(std::uint64_t deviceId, InputDeviceHandle deviceHandle) const noexcept
{
    // Only the normalized device id and handle are used from this key; the type and pointer id
    // take no part in the match.
    const PointerKey device = PointerKey::FromRaw(deviceId, deviceHandle, PointerType::Mouse, 1);
    Pointer* first = nullptr;
    for (const Entry& entry : m_pointers) {
        if (entry.key.deviceId != device.deviceId || entry.key.deviceHandle != device.deviceHandle)
            continue;
        if (entry.pointer->IsPrimary())
            return entry.pointer.get();
        if (first == nullptr)
            first = entry.pointer.get();
    }
    return first;
}

void PointerDeviceManager::SetPrimaryPointer(std::int64_t deviceId, const PointerKey& key)
{
    // The old flag is cleared before the new one is set, so naming the current primary again
    // leaves it primary. The old entry may be gone already, as when TryRemovePointer calls this
    // after erasing it.
    if (const PointerKey* current = m_primaryKeys.Find(deviceId)) {
        if (Entry* entry = FindEntry(*current))
            entry->pointer->SetPrimary(false);
    }
    m_primaryKeys.InsertOrAssign(deviceId, key);
    if (Entry* entry = FindEntry(key))
        entry->pointer->SetPrimary(true);
}

void PointerDeviceManager::ProcessPointerInput(PointerInputContext& context, Pointer& pointer)
{
    std::exception_ptr failure;
    if (context.suppressed && !pointer.IsSuppressed()) {
        // The window's filter claimed the pointer: the rest of its gesture
        // goes to the root element, where no control sees it.
        pointer.SetSuppressed(true);
        pointer.ClearPressCaptureToken();
        // Losing capture calls out to handlers, which may remove the pointer. In that case the
        // point ends here, with any held exception rethrown.
        Internal::CollectFirstException(failure, [&] { pointer.CancelCapture(); });
        if (!IsRegistered(pointer))
            return Internal::RethrowIfFailed(failure);
        // Capture goes to the root element only while a button or contact is down. Its token is
        // kept as the press token, so the release that ends the gesture gives the capture back.
        if (context.root != nullptr && IsPointerActive(pointer) && context.action != PointerAction::CaptureLost
            && context.action != PointerAction::Cancel) {
            Internal::CollectFirstException(failure, [&] {
                pointer.SetPressCaptureToken(pointer.CaptureImplicit(context.root->GetRootElement()));
            });
            if (!IsRegistered(pointer))
                return Internal::RethrowIfFailed(failure);
        }
    }

    // Leave, CaptureLost and Cancel raise no pointer event here and report the point as handled.
    bool handled = true;
    switch (context.action) {
    case PointerAction::Move:
        // Press and move handlers end the point at once; an exception held
        // from above still comes first.
        Internal::RunOrRethrowFirstException(
            failure, [&] { handled = context.suppressed || RaisePointerMoved(context, pointer); });
        break;
    case PointerAction::Press:
        Internal::RunOrRethrowFirstException(
            failure, [&] { handled = context.suppressed || RaisePointerPressed(context, pointer); });
        break;
    case PointerAction::Release:
        // A failed release still lets an ended pointer go below.
        handled = false;
        Internal::CollectFirstException(failure, [&] { handled = RaisePointerReleased(context, pointer); });
        break;
    case PointerAction::Leave:
        break;
    case PointerAction::CaptureLost:
        if (pointer.IsSuppressed())
            pointer.ClearPressCaptureToken();
        Internal::CollectFirstException(failure, [&] { pointer.CancelCapture(); });
        break;
    case PointerAction::Cancel: {
        // Suppression is lifted and the token taken out before any callout, so handlers see the
        // gesture as over. Capture is cancelled first, then the implicit capture of the press is
        // released by its token, even if the first step failed.
        pointer.SetSuppressed(false);
        const std::uint64_t token = pointer.GetPressCaptureToken();
        pointer.ClearPressCaptureToken();
        Internal::CollectFirstException(failure, [&] { pointer.CancelCapture(); });
        if (token != 0)
            Internal::CollectFirstException(failure, [&] { pointer.ReleaseImplicitCapture(token); });
        break;
    }
    }
    context.handled = handled;

    // The last button or contact ends a suppressed gesture. With two buttons down, letting go of
    // one keeps the pointer suppressed.
    if (!IsPointerActive(pointer))
        pointer.SetSuppressed(false);
    // A nested reset may have removed the pointer already; it is still allocated, and
    // TryRemovePointer then finds it unregistered and does nothing.
    if (pointer.IsEnding())
        Internal::CollectFirstException(failure, [&] { TryRemovePointer(pointer, failure); });
    Internal::RethrowIfFailed(failure);
}

bool PointerDeviceManager::RaisePointerMoved(PointerInputContext& context, Pointer& pointer)
{
    // A captured element gets the event wherever the pointer is, but a disabled one gets no move
    // or press.
    Visual* captured = pointer.GetCaptured();
    Visual* target = captured != nullptr ? captured : context.target;
    if (target == nullptr || !IsPointerTargetEnabled(*target))
        return false;
    // Hovering over inert content builds no arguments and no route.
    if (captured == nullptr && !target->HasEventHandlers(Visual::PointerMovedEvent()))
        return false;
    // Keeps the target alive while its own handlers run, even if one of them drops the last other
    // reference to it.
    const std::shared_ptr<Visual> keepAlive = target->GetSharedSelf();
    PointerEventArgs args = PointerArgsOf(context, pointer, false);
    target->RaiseEvent(Visual::PointerMovedEvent(), args);
    return args.IsHandled();
}

bool PointerDeviceManager::RaisePointerPressed(PointerInputContext& context, Pointer& pointer)
{
    IInputRoot* root = context.root;
    if (root == nullptr)
        return false;
    Visual* captured = pointer.GetCaptured();
    Visual* target = captured != nullptr ? captured : context.target;
    if (target == nullptr || !IsPointerTargetEnabled(*target))
        return false;
    // Drops the token of an earlier press. If a tunnel handler handles this press, the default
    // action does not run and the token stays 0.
    if (context.button == PointerButton::Left)
        pointer.ClearPressCaptureToken();

    const std::shared_ptr<Visual> keepAlive = target->GetSharedSelf();
    const ElementReference source(target);
    const ElementReference rootElement(root->GetRootElement());
    const bool wasCaptured = captured != nullptr;
    // The capture and focus counters are recorded before any handler runs; the default action acts
    // only where they are unchanged.
    const std::uint64_t captureGeneration = pointer.GetCaptureGeneration();
    FocusManager* focus = root->GetFocusManager();
    const std::uint64_t focusGeneration = focus != nullptr ? focus->GetFocusChangeGeneration() : 0;

    // Runs between the phases unless a tunnel handler handled the press; a
    // capture or focus change a tunnel handler made wins over the default.
    auto pressDefaultAction = [&] {
        if (context.button != PointerButton::Left)
            return;
        Visual* element = ResolvePressSource(source, rootElement, root);
        if (element == nullptr)
            return;
        // A press that began with capture held, or during which capture changed, takes no implicit
        // capture.
        if (!wasCaptured && pointer.GetCaptureGeneration() == captureGeneration)
            pointer.SetPressCaptureToken(pointer.CaptureImplicit(element));
        // Taking capture runs handlers that may move or destroy the element or the root, so both
        // must be resolved again before focus is touched.
        element = ResolvePressSource(source, rootElement, root);
        if (element == nullptr)
            return;
        // The manager is fetched again and compared by address, so the pointer saved before the
        // handlers ran is not dereferenced.
        FocusManager* currentFocus = root->GetFocusManager();
        if (currentFocus != nullptr && currentFocus == focus
            && currentFocus->GetFocusChangeGeneration() == focusGeneration)
            currentFocus->FocusNearestFocusableAncestor(element, context.modifiers);
    };
    PointerEventArgs args = PointerArgsOf(context, pointer, context.dismissedPopup);
    target->RaiseEvent(Visual::PointerPressedEvent(), args, pressDefaultAction);
    return args.IsHandled();
}

bool PointerDeviceManager::RaisePointerReleased(PointerInputContext& context, Pointer& pointer)
{
    // Normally the left button ends the press capture. A suppressed pointer keeps it until nothing
    // is down: with a pressed byte of 2 left after the left button goes up, the token stays; with
    // 0 and no contact, it is taken.
    const bool endsPressCapture
        = context.suppressed ? !IsPointerActive(pointer) : context.button == PointerButton::Left;
    std::uint64_t token = 0;
    if (endsPressCapture) {
        token = pointer.GetPressCaptureToken();
        pointer.ClearPressCaptureToken();
    }
    Visual* captured = pointer.GetCaptured();
    Visual* target = captured != nullptr ? captured : context.target;
    bool handled = false;
    std::exception_ptr failure;
    // Unlike a move or press, a release reaches a captured element even when it is disabled, so a
    // control disabled during its press still learns that the press is over.
    if (!context.suppressed && target != nullptr && (captured != nullptr || IsPointerTargetEnabled(*target))) {
        Internal::CollectFirstException(failure, [&] {
            const std::shared_ptr<Visual> keepAlive = target->GetSharedSelf();
            PointerEventArgs args = PointerArgsOf(context, pointer, false);
            target->RaiseEvent(Visual::PointerReleasedEvent(), args);
            handled = args.IsHandled();
        });
    }
    // Comes after the event so that release handlers still find the capture in place, and runs
    // even if one of them threw.
    if (endsPressCapture)
        Internal::CollectFirstException(failure, [&] { pointer.ReleaseImplicitCapture(token); });
    Internal::RethrowIfFailed(failure);
    return handled;
}

bool PointerDeviceManager::TryRemovePointer(Pointer& pointer, std::exception_ptr& failure)
{
    if (!pointer.IsEnding() || !pointer.CanRemove())
        return false;
    // Copied because the key is needed after the entry is erased.
    const PointerKey key = pointer.GetKey();
    Entry* entry = FindEntry(key);
    if (entry == nullptr || entry->pointer.get() != &pointer)
        return false;
    const PointerKey* primary = m_primaryKeys.Find(key.deviceId);
    const bool wasPrimary = primary != nullptr && *primary == key;
    pointer.SetPrimary(false);

    // Ownership is moved out before the erase, which would otherwise destroy the pointer while the
    // caller still refers to it.
    std::unique_ptr<Pointer> removed = std::move(entry->pointer);
    m_pointers.erase(entry);
    removed->NextPending() = std::move(m_pendingDestroy);
    m_pendingDestroy = std::move(removed);

    // Passes the role back to the placeholder, so the device is not left with the key of a removed
    // pointer.
    if (wasPrimary)
        SetPrimaryPointer(key.deviceId, PlaceholderPointerKey(key.deviceId));
    // Called last, when the registry no longer lists the pointer and the primary is settled. The
    // pointer is still alive in the pending chain, and the callback can store an exception in
    // failure.
    if (m_removedFunction != nullptr)
        m_removedFunction(m_removedContext, pointer, failure);
    return true;
}

PointerDeviceManager::PointerSnapshot PointerDeviceManager::SnapshotPointers() const
{
    PointerSnapshot pointers;
    for (const Entry& entry : m_pointers)
        pointers.push_back(entry.pointer.get());
    return pointers;
}

template <class Call>
void PointerDeviceManager::WalkPointers(const PointerSnapshot& pointers, Call&& call)
{
    // The raised depth keeps pointers removed during the walk allocated, which the IsRegistered
    // test below relies on. Walks may nest: an inner one brings the depth from 2 to 1, so its
    // flush frees nothing and the outer one does the work. Pointers added meanwhile are not
    // visited.
    ++m_dispatchDepth;
    std::exception_ptr failure;
    for (Pointer* pointer : pointers) {
        // One that an earlier call removed is no longer the device's.
        if (IsRegistered(*pointer))
            Internal::CollectFirstException(failure, [&] { call(*pointer); });
    }
    --m_dispatchDepth;
    FlushPendingDestroy();
    Internal::RethrowIfFailed(failure);
}

void PointerDeviceManager::ResetPointersForRoot(IInputRoot* root, Point position)
{
    // Collected before any cancel runs, because cancelling clears the last root and the capture
    // that this test reads.
    PointerSnapshot pointers;
    for (const Entry& entry : m_pointers) {
        Pointer& pointer = *entry.pointer;
        if (pointer.GetLastRoot() == root || pointer.GetCaptureRootIfAlive() == root)
            pointers.push_back(&pointer);
    }
    WalkPointers(pointers, [&](Pointer& pointer) {
        PointerInputContext context;
        context.root = root;
        context.timestamp = 0;
        context.deviceHandle = pointer.GetDeviceHandle();
        context.deviceId = static_cast<std::uint64_t>(pointer.GetDeviceId());
        context.pointerId = pointer.GetPointerId();
        context.type = pointer.GetType();
        context.isPrimary = pointer.IsPrimary();
        context.action = PointerAction::Cancel;
        context.position = position;
        // Clearing the buttons and contact makes the pointer inactive, and storing the end
        // position lets a non-mouse pointer be removed by the same call. ProcessPointerInput is
        // called directly, without the reentrancy check, so a reset may run from inside a handler.
        pointer.SetPressedButtons(0);
        pointer.SetInContact(false);
        pointer.ClearLastRoot();
        pointer.StoreEndPosition(position);
        ProcessPointerInput(context, pointer);
    });
}

void PointerDeviceManager::ForEachPointer(const std::function<void(Pointer&)>& function)
{
    // Calling an empty std::function would throw for each pointer.
    if (!function)
        return;
    WalkPointers(SnapshotPointers(), function);
}

// Visits all pointers, since several can hold capture inside the subtree at once; one failing
// release does not stop the rest.
void PointerDeviceManager::OnElementDetached(const Visual& element)
{
    WalkPointers(SnapshotPointers(), [&](Pointer& pointer) { pointer.ReleaseCaptureWithin(element); });
}

// There is one callback; a new one replaces it and a null function turns it off.
void PointerDeviceManager::SetPointerRemovedCallback(void* context, PointerRemovedFunction function) noexcept
{
    m_removedContext = context;
    m_removedFunction = function;
}

void PointerDeviceManager::FlushPendingDestroy() noexcept
{
    // Any running walk, frame or reset may still hold a removed pointer. Freeing the head frees
    // the whole chain, as each pointer owns the next.
    if (m_dispatchDepth == 0 && m_frameDepth == 0 && m_resetDepth == 0)
        m_pendingDestroy.reset();
}

} // namespace Tovalin
