/*
 * Routes frames of pointer points to elements. Each point first updates its pointer's buttons and
 * contact, then passes the root's filter and popup preview, then gets a hit element, from a full
 * hit test or from the single hover cache entry in m_hitTestCache, and at last goes to the
 * gestures and the pointer device. Filters, hit tests and pointer-over handlers can run code that
 * removes the pointer, so its registration is checked again after such calls before it is used.
 * Failures are collected and rethrown late, so that one bad point does not stop the rest of its
 * frame.
 */
#include "tovalin/input/InputManager.h"

#include "tovalin/input/PointerInputFilterEvent.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualOcclusionCache.h"

#include <utility>

namespace Tovalin {

// What a fresh hover hit found: the element under the pointer and its
// visual ancestors up to the root element, so that the next hover move of
// the same pointer may test that element's subtree only.
class InputManager::PointerHitTestCache {
public:
    // Compared by address only, never called through the cache.
    IInputRoot* inputRoot = nullptr;
    ElementReference root;
    ElementReference hitElement;
    // Runs from the hit element upwards and ends with the root element; one dead or moved link
    // makes the entry useless.
    Internal::InlineVector<ElementReference, 8> chain;
    PointerKey key;
    bool isPrimary = false;
    // Means something only once occlusionCheckKnown is set; the first lookup that gets past the
    // hit test fills in both.
    bool occlusionCheckNeeded = true;
    bool occlusionCheckKnown = false;
    // What the hit and occlusion tests of the next moves read from the tree.
    VisualOcclusionCache occlusion;
};

// The hit element and target of the point being routed; the owners stay
// alive while the point is routed.
struct InputManager::PointerHitState {
    ElementReference hit;
    // What FindInputTarget gave for the hit; it may be empty while the hit is not.
    ElementReference target;
    std::shared_ptr<LogicalObject> hitOwner;
    std::shared_ptr<LogicalObject> targetOwner;
};

namespace {

// One bit per button lets a byte hold the pressed set: left and right together are 1 | 4 = 5. No
// button gives 0, which changes no set.
std::uint8_t PointerButtonBit(PointerButton button) noexcept
{
    switch (button) {
    case PointerButton::Left:
        return 1;
    case PointerButton::Middle:
        return 2;
    case PointerButton::Right:
        return 4;
    case PointerButton::XButton1:
        return 8;
    case PointerButton::XButton2:
        return 16;
    default:
        return 0;
    }
}

std::uint8_t PressedButtonsAfterPoint(const PointerInputContext& context, const Pointer& pointer) noexcept
{
    // A reported set wins over the tracked one, but a cancel lets go of every button whatever was
    // reported.
    if ((context.properties.validityMask & PointerPropertyValidity::PressedButtons) != 0)
        return context.action == PointerAction::Cancel ? 0 : context.properties.pressedButtons;
    // Without a reported set the tracked one is carried on: with left held (1), pressing right
    // gives 1 | 4 = 5, and releasing left then gives 5 & ~1 = 4.
    const std::uint8_t bit = PointerButtonBit(context.button);
    switch (context.action) {
    case PointerAction::Press:
        return static_cast<std::uint8_t>(pointer.GetPressedButtons() | bit);
    case PointerAction::Release:
        return static_cast<std::uint8_t>(pointer.GetPressedButtons() & ~bit);
    case PointerAction::Cancel:
        return 0;
    default:
        return pointer.GetPressedButtons();
    }
}

// A mouse is in contact while a button is down; a touch contact between
// press and release; a pen while its tip is down.
bool ContactAfterPoint(const PointerInputContext& context, const Pointer& pointer, std::uint8_t buttons) noexcept
{
    // A reported contact state wins over everything derived below, whatever the action.
    if ((context.properties.validityMask & PointerPropertyValidity::InContact) != 0)
        return context.properties.inContact;
    // Uses the buttons as they are after this point, so PressedButtonsAfterPoint has to run first.
    if (context.type == PointerType::Mouse)
        return buttons != 0;
    if (context.action == PointerAction::Cancel)
        return false;
    // A pen's other buttons leave contact alone: pressing its right button while it hovers keeps
    // it out of contact.
    const bool changesContact = context.type == PointerType::Touch || context.button == PointerButton::Left;
    if (changesContact && context.action == PointerAction::Press)
        return true;
    if (changesContact && context.action == PointerAction::Release)
        return false;
    return pointer.IsInContact();
}

// A release still reaches the pointer device when a step of its routing
// fails, and the failure is rethrown after it; any other point ends at once.
template <class Call>
bool RunRoutingStep(std::exception_ptr& failure, PointerAction action, Call&& call)
{
    // Set only after the call has returned, so false tells the caller that the step threw.
    bool succeeded = false;
    auto step = [&] {
        call();
        succeeded = true;
    };
    if (action == PointerAction::Release)
        Internal::CollectFirstException(failure, step);
    else
        Internal::RunOrRethrowFirstException(failure, step);
    return succeeded;
}

} // namespace

// Sends the points on in order, under one gesture frame and one reading of the modifier roles.
// Each point's failure is collected on its own, the gesture frame is ended even after failures,
// and only then is the first failure rethrown.
void InputManager::DispatchPointerFrame(IInputRoot* root, const PointerInputFrame& frame)
{
    // A frame without a root has nowhere to go.
    if (m_resetting || root == nullptr)
        return;
    // Id 0 becomes 1 here, so pointer keys and gestures see the same non-zero id for a device that
    // reports none.
    const std::uint64_t deviceId = frame.header.deviceId == 0 ? 1 : frame.header.deviceId;
    const KeyModifierRoleMap roles = GetKeyModifierRoles();
    // Lives until the function is left, also by an exception, and so spans all points and the end
    // of the gesture frame.
    PointerDeviceManager::FrameScope frameScope(m_pointerDevices);
    const std::uint64_t frameId = BeginGestureFrame();
    std::exception_ptr failure;
    for (std::size_t index = 0; index < frame.count; ++index) {
        Internal::CollectFirstException(failure, [&] {
            DispatchPointerPoint(root, frame.points[index], frame.header.timestamp, deviceId,
                frame.header.deviceHandle, frameId, roles);
        });
    }
    Internal::CollectFirstException(failure, [&] { EndGestureFrame(frameId); });
    Internal::RethrowIfFailed(failure);
}

// Takes one point through the whole path. The pointer is held by reference, so after each call
// that may remove it the function either checks registered() and leaves, rethrowing what was
// collected, or skips the steps that need it.
void InputManager::DispatchPointerPoint(IInputRoot* root, const PointerInputPoint& point, std::int64_t timestamp,
    std::uint64_t deviceId, InputDeviceHandle deviceHandle, std::uint64_t gestureFrameId,
    const KeyModifierRoleMap& modifierRoles)
{
    PointerInputContext context;
    context.root = root;
    context.timestamp = timestamp;
    context.deviceHandle = deviceHandle;
    context.deviceId = deviceId;
    // Relies on the numeric order of the enum: a value above Cancel is taken as a move, so an
    // action that is told apart below must not lie above it.
    context.action = static_cast<std::int32_t>(point.action) > static_cast<std::int32_t>(PointerAction::Cancel)
        ? PointerAction::Move
        : point.action;
    // Other actions carry no button, so a stray changedButton cannot alter the pressed set or the
    // contact.
    context.button = context.action == PointerAction::Press || context.action == PointerAction::Release
        ? point.changedButton
        : PointerButton::None;
    context.position = point.position;
    context.clickCount = point.clickCount;
    context.pointerId = point.pointerId;
    context.type = point.pointerType;
    context.isPrimary = point.isPrimary;
    context.modifiers = point.modifiers;
    context.properties = point.properties;
    context.modifierRoles = modifierRoles;

    const PointerKey key = PointerKey::FromRaw(deviceId, deviceHandle, point.pointerType, point.pointerId);
    // Must be asked before GetOrCreatePointer, after which the key is always found. It decides
    // later whether a refused press may remove the pointer again.
    const bool isNew = m_pointerDevices.FindPointerByKey(key) == nullptr;
    Pointer& pointer = m_pointerDevices.GetOrCreatePointer(deviceId, deviceHandle, point.pointerId,
        point.pointerType, point.isPrimary);
    auto registered = [&] { return m_pointerDevices.IsRegistered(pointer); };

    // Read before the setters below overwrite the old state.
    const bool wasActive = pointer.IsInContact() || pointer.GetPressedButtons() != 0;
    const std::uint8_t buttons = PressedButtonsAfterPoint(context, pointer);
    pointer.SetPressedButtons(buttons);
    const bool inContact = ContactAfterPoint(context, pointer, buttons);
    pointer.SetInContact(inContact);
    // A first press has wasActive false and takes the new root; a second button pressed during a
    // drag has both true and keeps the old one; the last release has isActive false and may change
    // it.
    const bool isActive = inContact || buttons != 0;
    // A pressed pointer keeps the root where the press began.
    if (!(wasActive && isActive) && pointer.GetLastRoot() != root)
        pointer.SetLastRoot(root);
    // Later steps read buttons and contact from the context, so the derived values are stored
    // there and marked valid as if they had been reported.
    context.properties.pressedButtons = buttons;
    context.properties.inContact = inContact;
    context.properties.validityMask |= PointerPropertyValidity::PressedButtons | PointerPropertyValidity::InContact;

    std::exception_ptr failure;
    // The filter gets a copy with the derived state; routing goes on with the context and does not
    // read this copy again.
    PointerInputPoint filtered = point;
    filtered.properties = context.properties;
    const PointerInputFilterEvent filterEvent { timestamp, deviceHandle, deviceId, &filtered };
    // Starts as true so that a filter that throws counts as having claimed the point.
    bool claimed = true;
    Internal::CollectFirstException(failure, [&] { claimed = root->FilterPointerInput(filterEvent); });
    context.suppressed = claimed || pointer.IsSuppressed();
    if (!registered())
        return Internal::RethrowIfFailed(failure);

    // Only an unclaimed press is previewed. As a failed filter counts as a claim, no failure is
    // pending here and the catch below can rethrow its own without losing an earlier one.
    if (!context.suppressed && context.action == PointerAction::Press) {
        std::int32_t preview = 0;
        try {
            preview = root->PreviewPointerPress(context.button, context.position);
        } catch (...) {
            CancelPointerMadeByPress(pointer, isNew, context.position);
            throw;
        }
        if (!registered())
            return Internal::RethrowIfFailed(failure);
        if (preview == 1) {
            // A popup took the press: nothing under it sees any of it.
            CancelPointerMadeByPress(pointer, isNew, context.position);
            return Internal::RethrowIfFailed(failure);
        }
        if (preview == 2)
            context.dismissedPopup = true;
    }

    // Only such moves may use or fill the hit cache; a captured pointer is always hit tested
    // afresh.
    const bool hover = context.action == PointerAction::Move && context.type != PointerType::Touch
        && pointer.GetCaptured() == nullptr;
    PointerHitState state;
    // These points go on without a hit element. A touch is hit tested at its press only; its moves
    // and release are not.
    if (context.suppressed || context.action == PointerAction::CaptureLost || context.action == PointerAction::Cancel
        || (context.type == PointerType::Touch && context.action != PointerAction::Press)) {
        InvalidatePointerHitTestCache();
    } else if (context.action == PointerAction::Leave) {
        InvalidatePointerHitTestCache();
        LeavePointerOver(root, pointer, context.position);
    } else {
        Visual* cachedElement = nullptr;
        // Looking into the cache calls the root and the tree, so even a miss may have cost the
        // pointer its registration.
        const bool cached = hover && TryGetCachedHitTarget(root, context, pointer, cachedElement);
        if (hover && !registered())
            return Internal::RethrowIfFailed(failure);
        bool fresh = !cached;
        // The cache holds only the hit element, so a cached hit also goes through
        // AssignPointerHit, which looks up its input target anew.
        const bool assigned = RunRoutingStep(failure, context.action, [&] {
            Visual* hit = cached ? cachedElement : root->HitTest(context.position);
            AssignPointerHit(root, context, pointer, hit, state);
        });
        if (!registered())
            return Internal::RethrowIfFailed(failure);
        // Only a release gets here after a failed step. It skips pointer-over and goes on to the
        // gestures and the device without a new hit.
        if (!assigned) {
            InvalidatePointerHitTestCache();
        } else {
            // Touch has no pointer-over state, so its press keeps the hit just assigned.
            if (context.type != PointerType::Touch) {
                RunRoutingStep(failure, context.action,
                    [&] { UpdatePointerOver(root, pointer, context.target, context.position); });
                if (!registered())
                    return Internal::RethrowIfFailed(failure);
                // Pointer-over handlers may have changed the tree, so the raw pointers in the
                // context are resolved again from the references.
                context.hitElement = static_cast<Visual*>(state.hit.Resolve());
                context.target = static_cast<Visual*>(state.target.Resolve());
                // A pointer-over handler took the target out of the tree.
                if (!state.target.IsEmpty() && context.target == nullptr) {
                    // Hit tested once more at the same position; pointer-over is not updated a
                    // second time for the new target.
                    RunRoutingStep(failure, context.action, [&] {
                        AssignPointerHit(root, context, pointer, root->HitTest(context.position), state);
                    });
                    // The element may differ from the cached one, so the entry has to be stored
                    // anew even after a cache hit.
                    fresh = true;
                    if (!registered())
                        return Internal::RethrowIfFailed(failure);
                }
            }
            // A hover answered from the cache leaves the entry as it is and keeps the occlusion
            // data gathered in it.
            if (!hover || context.hitElement == nullptr)
                InvalidatePointerHitTestCache();
            else if (fresh)
                StorePointerHitTestCache(root, context, pointer);
        }
    }

    if (registered()) {
        // A claimed point ends the touch gestures of its pointer.
        PointerInputContext cancelled;
        // Only the touch gestures see the cancel; the device and the drag step get the point with
        // its real action and the suppressed flag.
        if (context.suppressed) {
            cancelled = context;
            cancelled.action = PointerAction::Cancel;
        }
        const PointerInputContext& touchPoint = context.suppressed ? cancelled : context;
        Internal::RunOrRethrowFirstException(failure, [&] { ProcessGestureTouchPoint(gestureFrameId, touchPoint); });
        Internal::CollectFirstException(failure, [&] { m_pointerDevices.HandlePointerInput(context); });
        // The drag step always runs, but gets a null pointer when the point was claimed, an
        // earlier step failed or the pointer is gone.
        Pointer* dragPointer = !context.suppressed && !failure && registered() ? &pointer : nullptr;
        Internal::CollectFirstException(failure, [&] { ProcessGestureDragPoint(context, dragPointer); });
        // Runs after the device has handled the point, since that may have captured or removed the
        // pointer; an entry outlives only a move without capture.
        if (!(registered() && context.action == PointerAction::Move && pointer.GetCaptured() == nullptr))
            InvalidatePointerHitTestCache();
    }
    Internal::RethrowIfFailed(failure);
}

// Returns false, with context and state untouched, when the pointer is gone. Hitting nothing is a
// valid result: it clears both and returns true.
bool InputManager::AssignPointerHit(IInputRoot* root, PointerInputContext& context, Pointer& pointer,
    Visual* element, PointerHitState& state)
{
    if (!m_pointerDevices.IsRegistered(pointer))
        return false;
    ElementReference hit(element);
    // Taken before FindInputTarget, which may run code that lets go of the element; the raw
    // pointer is still resolved again after that call.
    std::shared_ptr<LogicalObject> hitOwner = hit.LockOwner();
    auto* visual = static_cast<Visual*>(hit.Resolve());
    Visual* inputTarget = visual != nullptr ? root->FindInputTarget(visual) : nullptr;
    if (!m_pointerDevices.IsRegistered(pointer))
        return false;
    visual = static_cast<Visual*>(hit.Resolve());
    // Either nothing was hit or the element left the tree during the lookup; an input target found
    // for it is then dropped too.
    if (visual == nullptr) {
        context.hitElement = nullptr;
        context.target = nullptr;
        state = PointerHitState {};
        return true;
    }
    ElementReference target(inputTarget);
    std::shared_ptr<LogicalObject> targetOwner = target.LockOwner();
    context.hitElement = visual;
    context.target = static_cast<Visual*>(target.Resolve());
    state.hit = std::move(hit);
    state.target = std::move(target);
    state.hitOwner = std::move(hitOwner);
    state.targetOwner = std::move(targetOwner);
    return true;
}

// Undoes the creation of a pointer whose press was refused. A mouse, or a pointer known before
// this press such as a hovering pen, stays.
void InputManager::CancelPointerMadeByPress(Pointer& pointer, bool isNew, Point position)
{
    if (!isNew || pointer.GetType() == PointerType::Mouse || !m_pointerDevices.IsRegistered(pointer))
        return;
    // Has to come before the removal, because OnPointerRemoved reads the end position to take the
    // pointer off its elements.
    pointer.StoreEndPosition(position);
    std::exception_ptr dropped;
    try {
        m_pointerDevices.TryRemovePointer(pointer, dropped);
    } catch (...) {
        // The press is already refused; a failure to forget its pointer adds nothing.
    }
}

// Answers a hover move without a full hit test when the cached element is still in place, is
// itself hit at the new position and is not covered there. On false the element is null and the
// caller tests the whole tree.
bool InputManager::TryGetCachedHitTarget(IInputRoot* root, const PointerInputContext& context, Pointer& pointer,
    Visual*& element)
{
    element = nullptr;
    // A handler inside one of the calls below may replace or drop the cache.
    const std::shared_ptr<PointerHitTestCache> cache = m_hitTestCache;
    // The local shared pointer keeps the entry usable after a handler has dropped it; comparing it
    // with m_hitTestCache shows whether that happened.
    auto current = [&] { return m_hitTestCache == cache && m_pointerDevices.IsRegistered(pointer); };
    const PointerKey key = PointerKey::FromRaw(context.deviceId, context.deviceHandle, context.type, context.pointerId);
    // There is one entry for all pointers: a hover of another pointer misses here, and its own hit
    // then replaces the entry.
    if (cache == nullptr || !(cache->key == key) || cache->isPrimary != context.isPrimary)
        return false;
    if (cache->inputRoot != root || cache->root.Resolve() == nullptr)
        return false;
    IVisualRoot* visualRoot = static_cast<Visual*>(cache->root.Resolve())->GetVisualRoot();
    // An element that was removed, or moved under another visual root, breaks the chain, and the
    // entry can never match again.
    for (const ElementReference& link : cache->chain) {
        auto* visual = static_cast<Visual*>(link.Resolve());
        if (visual == nullptr || visual->GetVisualRoot() != visualRoot) {
            // Drops only the entry that was checked, not a newer one stored meanwhile.
            if (current())
                m_hitTestCache.reset();
            return false;
        }
    }
    Visual* rootElement = root->GetRootElement();
    if (!current())
        return false;

    // Still placed as cached: same element, same root, same visual root.
    auto stillPlaced = [&](Visual*& hit) {
        // Resolves everything again on each use, because it follows calls that may have changed
        // the tree, the cache or the pointer.
        auto* resolvedRoot = static_cast<Visual*>(cache->root.Resolve());
        hit = static_cast<Visual*>(cache->hitElement.Resolve());
        return current() && resolvedRoot != nullptr && resolvedRoot == rootElement && hit != nullptr
            && hit->GetVisualRoot() == resolvedRoot->GetVisualRoot();
    };
    Visual* hit = nullptr;
    if (!stillPlaced(hit))
        return false;
    // The point lies on the element and on none of its descendants.
    Visual* tested = cache->occlusion.HitTest(rootElement, *hit, context.position);
    Visual* checked = nullptr;
    // If the pointer has moved from the element onto one of its children, the test gives the
    // child, and the move counts as a miss.
    if (!stillPlaced(checked) || tested != checked)
        return false;
    // Asked once per entry, at the first move that gets this far; later moves reuse the answer.
    if (!cache->occlusionCheckKnown) {
        const bool needed = Visual::MayBeObscuredWithin(rootElement, checked);
        if (!stillPlaced(checked))
            return false;
        cache->occlusionCheckNeeded = needed;
        cache->occlusionCheckKnown = true;
    }
    const bool unobscured = cache->occlusionCheckNeeded
        ? cache->occlusion.IsUnobscuredAt(rootElement, *checked, context.position)
        : Visual::IsUnobscuredAt(rootElement, checked, context.position, false);
    if (!unobscured)
        return false;
    // The test above may have called out as well; this also refreshes the pointer that is handed
    // back.
    if (!stillPlaced(checked))
        return false;
    element = checked;
    return true;
}

// Builds a new entry instead of changing the old one, so that a lookup still holding the old one
// notices the exchange.
void InputManager::StorePointerHitTestCache(IInputRoot* root, const PointerInputContext& context, Pointer&)
{
    if (context.hitElement == nullptr) {
        InvalidatePointerHitTestCache();
        return;
    }
    auto cache = std::make_shared<PointerHitTestCache>();
    Visual* rootElement = root->GetRootElement();
    cache->inputRoot = root;
    cache->root = ElementReference(rootElement);
    cache->hitElement = ElementReference(context.hitElement);
    cache->key = PointerKey::FromRaw(context.deviceId, context.deviceHandle, context.type, context.pointerId);
    cache->isPrimary = context.isPrimary;
    // For a button in a panel in the root element the chain is button, panel, root element. If the
    // root element is never met, it runs to the topmost ancestor.
    for (Visual* link = context.hitElement; link != nullptr; link = link->GetVisualParent()) {
        cache->chain.emplace_back(link);
        if (link == rootElement)
            break;
    }
    m_hitTestCache = std::move(cache);
}

// Looks the pointer up without creating it; an unknown one is ignored.
void InputManager::RefreshPointerOver(IInputRoot* root, std::uint64_t deviceId, InputDeviceHandle deviceHandle,
    std::int32_t pointerId, PointerType pointerType)
{
    if (m_resetting)
        return;
    PointerDeviceManager::FrameScope frameScope(m_pointerDevices);
    if (Pointer* pointer
        = m_pointerDevices.FindPointerByKey(PointerKey::FromRaw(deviceId, deviceHandle, pointerType, pointerId)))
        RefreshPointerOverOf(root, *pointer);
}

// The context must be the InputManager itself. The cache is dropped whichever pointer goes, and a
// failure is handed to the caller's collector instead of being thrown.
void InputManager::OnPointerRemoved(void* context, Pointer& pointer, std::exception_ptr& failure)
{
    auto& manager = *static_cast<InputManager*>(context);
    manager.InvalidatePointerHitTestCache();
    Internal::CollectFirstException(failure, [&] { manager.ForgetPointerOver(pointer, pointer.GetEndPosition()); });
}

void InputManager::UpdatePointerOver(IInputRoot* root, Pointer& pointer, Visual* target, Point position)
{
    m_pointerOver.SetPointerTarget(root, pointer, target, position);
}

void InputManager::LeavePointerOver(IInputRoot* root, Pointer& pointer, Point position)
{
    m_pointerOver.OnPointerLeave(root, pointer, position);
}

void InputManager::RefreshPointerOverOf(IInputRoot* root, Pointer& pointer)
{
    m_pointerOver.RefreshPointer(root, pointer);
}

void InputManager::ForgetPointerOver(Pointer& pointer, Point endPosition)
{
    m_pointerOver.OnPointerRemoved(pointer, endPosition);
}

// The id returned has to be passed to the touch points of the same frame and to EndGestureFrame.
std::uint64_t InputManager::BeginGestureFrame()
{
    return m_gestures.BeginFrame();
}

void InputManager::ProcessGestureTouchPoint(std::uint64_t frameId, const PointerInputContext& context)
{
    m_gestures.ProcessTouchPoint(frameId, context);
}

// A null pointer means that this point must not drive a drag; DispatchPointerPoint decides that.
void InputManager::ProcessGestureDragPoint(const PointerInputContext& context, Pointer* pointer)
{
    m_gestures.ProcessDragPoint(context, pointer);
}

void InputManager::EndGestureFrame(std::uint64_t frameId)
{
    m_gestures.EndFrame(frameId);
}

} // namespace Tovalin
