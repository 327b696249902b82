/*
 * Drives property animations from a clock passed in by the caller: a start call records the
 * animation, each tick computes its current value and writes it to the target's animation value
 * layer, and completion or cancellation clears that layer so the value beneath shows again.
 * Transitions, keyframe animations and frame callbacks share one owner thread and one busy flag.
 * While an operation runs, property writes can call back into the manager, so starts, cancels,
 * stops and ticks made then are queued and run before the outer operation returns. Targets are
 * held weakly and locked again after each step that may run outside code. Visibility is cached per
 * entry, so it must be refreshed when it changes.
 */
#include "tovalin/presentation/AnimationManager.h"

#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

// Clock values and start times are in nanoseconds, while delays and durations are in milliseconds.
constexpr std::int64_t NanosecondsPerMillisecond = 1'000'000;

// The match is exact: an empty value or one of a merely convertible type fails. Callers use this
// as the gate before unboxing or comparing.
bool AnimatedValueHasPropertyType(const PropertyBase& property, const std::any& value) noexcept
{
    return value.has_value() && value.type() == property.ValueType();
}

// Both values must already hold the property's value type.
bool AnimatedValuesEquivalent(const PropertyBase& property, const std::any& a, const std::any& b)
{
    return property.AreEqual(property.UnboxExpressionResult(a), property.UnboxExpressionResult(b));
}

// A value of the wrong type is described as an empty box, because unboxing requires the property's
// own type.
std::string DescribeAnimatedValue(const PropertyBase& property, const std::any& value)
{
    if (AnimatedValueHasPropertyType(property, value))
        return DiagnosticsTrace::DescribeValue(property.UnboxExpressionResult(value));
    return DiagnosticsTrace::DescribeValue(ValueBox {});
}

std::string DescribeAnimationSubject(const PropertyObject& target, const PropertyBase& property)
{
    return "target=" + DiagnosticsTrace::DescribeObject(target) + " property="
        + DiagnosticsTrace::DescribeProperty(property);
}

// Animated values go in under their own source, apart from the base value. That lets a running
// transition notice base changes, and lets the end of an animation reveal the base value just by
// clearing this source.
void WriteAnimationLayer(PropertyObject& target, const PropertyBase& property, const std::any& value)
{
    target.SetValueFromAny(property, value, ValueSource::Animation, ValueKind::Animation, {});
}

void ClearAnimationLayer(PropertyObject& target, const PropertyBase& property)
{
    target.ClearSourceValue(property, ValueSource::Animation);
}

// Elapsed whole milliseconds since the start, truncated toward zero.
std::int64_t ElapsedAnimationMilliseconds(std::int64_t now, std::int64_t start) noexcept
{
    // For example, a difference of 1,999,999 ns counts as 1 ms.
    return (now - start) / NanosecondsPerMillisecond;
}

// The result is not clamped, so callers can tell completion from overshoot: elapsed 350, delay 100
// and duration 200 give 1.25. Before the delay has passed it is negative. A duration of zero or
// less counts as finished, which also avoids dividing by zero.
double RawAnimationProgress(std::int64_t elapsed, std::int64_t delay, std::int64_t duration) noexcept
{
    if (duration <= 0)
        return 1.0;
    return static_cast<double>(elapsed - delay) / static_cast<double>(duration);
}

// Pairs the raw address with the object's shared state, so a stored target can later be tested for
// life without touching the object.
AnimationManager::AnimationTarget MakeAnimationTarget(PropertyObject& target)
{
    return { &target, target.GetExpressionTargetState() };
}

} // namespace

// Returns the target only while its state still yields the same object, otherwise null. The raw
// element pointer is compared but not dereferenced, so this can be called after the object is
// gone. The result is not an owning reference: lock again after any call that may run outside
// code.
PropertyObject* AnimationManager::AnimationTarget::Lock() const
{
    if (element == nullptr)
        return nullptr;
    PropertyObject* alive = PropertyObject::ExpressionTargetState::TryGetTarget(state);
    return alive == element ? alive : nullptr;
}

// Ending the subscription deactivates the registration; the manager, when it
// still exists, drops it at its next prune.
class AnimationManager::FrameRegistrationSubscription {
public:
    explicit FrameRegistrationSubscription(std::shared_ptr<FrameRegistration> registration) noexcept
        : m_registration(std::move(registration))
    {
    }

    // Moving the pointer out first makes a second call do nothing, and the local copy keeps the
    // registration alive until the end. If the callback is running right now, its slot is already
    // empty, and the inactive flag is what stops the frame loop from putting it back.
    void Release() noexcept
    {
        const std::shared_ptr<FrameRegistration> registration = std::move(m_registration);
        if (!registration)
            return;
        registration->active = false;
        // The slot is emptied before the callable is destroyed, so code run by the destruction of
        // its captures finds no callback here. The callable is gone before the manager is told.
        FrameCallback callback = std::move(registration->callback);
        registration->callback = nullptr;
        callback = nullptr;
        // The manager pointer is null once the registration was pruned or the manager destroyed.
        if (registration->manager != nullptr) {
            // A subscription cannot report failure; a refresh refused (another
            // thread) or failing in its notification leaves the registration
            // inactive, and the next prune removes it.
            try {
                registration->manager->RefreshVisibility();
            } catch (...) {
            }
        }
    }

private:
    std::shared_ptr<FrameRegistration> m_registration;
};

AnimationManager::AnimationManager() : m_ownerThread(CurrentThreadId())
{
}

// Every registration is cut off from the manager before the first callback is destroyed.
// Destroying a callback may release other subscriptions, and those must not call RefreshVisibility
// on a manager that is being torn down.
AnimationManager::~AnimationManager()
{
    std::vector<std::shared_ptr<FrameRegistration>> registrations = std::move(m_frameRegistrations);
    for (const auto& registration : registrations)
        registration->manager = nullptr;
    for (const auto& registration : registrations) {
        FrameCallback callback = std::move(registration->callback);
        registration->callback = nullptr;
    }
    registrations.clear();
    m_stateChanged = nullptr;
    m_pending.clear();
    m_keyframeAnimations.clear();
    m_transitions.clear();
}

void AnimationManager::VerifyOwner() const
{
    VerifyOwnerThread(m_ownerThread);
}

// After the largest value the counter goes on at 1, so wrapping does not produce zero. Ids let
// callbacks and rollbacks find an entry again after the vectors have moved it.
std::uint64_t AnimationManager::TakeNextId() noexcept
{
    const std::uint64_t id = m_nextId;
    m_nextId = m_nextId == std::numeric_limits<std::uint64_t>::max() ? 1 : m_nextId + 1;
    return id;
}

void AnimationManager::Notify()
{
    if (m_stateChanged)
        m_stateChanged();
}

// Runs one operation with the busy flag set, then the operations queued meanwhile, and finally
// rethrows the first failure. The flag keeps the entry vectors from being restructured by nested
// calls while the body walks them. Callers must check the flag first and queue instead of nesting
// this.
template <class Body>
void AnimationManager::RunGuarded(Body&& body)
{
    m_busy = true;
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, std::forward<Body>(body));
    // The queue is drained even when the body failed, because the callers of the queued operations
    // have already returned.
    DrainPending(failure);
    // The flag must be reset before the rethrow; otherwise later operations would be queued with
    // nothing left to drain them.
    m_busy = false;
    Internal::RethrowIfFailed(failure);
}

void AnimationManager::DrainPending(std::exception_ptr& failure)
{
    // Operations queued by the drain itself run in this same walk.
    for (std::size_t index = 0; index < m_pending.size(); ++index) {
        // The operation is moved out because performing it can append to the queue and reallocate
        // the storage it came from.
        PendingOperation operation = std::move(m_pending[index]);
        // A failing operation does not stop the ones queued behind it.
        Internal::CollectFirstException(failure, [&] { PerformPending(operation); });
    }
    m_pending.clear();
}

// The case numbers are the positions of the alternatives in the operation variant, so reordering
// that type means changing them too. Targets are locked again here, since an object may have gone
// away while its operation waited.
void AnimationManager::PerformPending(PendingOperation& operation)
{
    switch (operation.index()) {
    case 0: {
        auto& start = std::get<StartTransitionOperation>(operation);
        BeginTransition(std::move(start.record), std::move(start.initial));
        break;
    }
    case 1: {
        auto& start = std::get<StartKeyframeOperation>(operation);
        BeginKeyframeAnimation(std::move(start.record), std::move(start.initial));
        break;
    }
    case 2: {
        auto& cancel = std::get<CancelPropertyOperation>(operation);
        if (PropertyObject* target = cancel.target.Lock(); target != nullptr && cancel.property != nullptr)
            CancelPropertyCore(*target, *cancel.property);
        break;
    }
    case 3: {
        if (PropertyObject* target = std::get<CancelTargetOperation>(operation).target.Lock())
            CancelTargetCore(*target);
        break;
    }
    case 4:
        StopAllCore();
        break;
    default:
        TickCore(std::get<TickOperation>(operation).now);
        break;
    }
}

bool AnimationManager::IsEnabled() const
{
    VerifyOwner();
    return m_enabled;
}

void AnimationManager::SetEnabled(bool enabled)
{
    VerifyOwner();
    if (m_enabled == enabled)
        return;
    // The flag changes before anything is stopped, so new starts are refused and a running frame
    // callback loop ends at its next check, even if the stop itself has to be queued.
    m_enabled = enabled;
    if (!enabled) {
        // Frame registrations stay: they resume when animations are enabled again.
        if (m_busy)
            m_pending.emplace_back(StopAllOperation {});
        else
            RunGuarded([this] { StopAllCore(); });
    }
    Notify();
}

// Deactivating pauses ticks without removing entries. Start times are not shifted, so the clock
// keeps counting: a 200 ms animation paused at 50 ms and resumed 1000 ms later completes on its
// next tick if visible.
void AnimationManager::SetActive(bool active)
{
    VerifyOwner();
    if (m_active == active)
        return;
    m_active = active;
    RefreshVisibility();
}

void AnimationManager::SetStateChangedCallback(StateChangedCallback callback)
{
    VerifyOwner();
    m_stateChanged = std::move(callback);
}

// Clears the property's animation layer even when no animation of it is running. A queued cancel
// keeps the property by address, so the property must outlive the queue.
void AnimationManager::CancelProperty(PropertyObject& target, const PropertyBase& property)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    if (m_busy) {
        m_pending.emplace_back(CancelPropertyOperation { MakeAnimationTarget(target), &property });
        return;
    }
    if (PropertyObject* alive = MakeAnimationTarget(target).Lock())
        RunGuarded([&] { CancelPropertyCore(*alive, property); });
}

void AnimationManager::CancelTarget(PropertyObject& target)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    if (m_busy) {
        m_pending.emplace_back(CancelTargetOperation { MakeAnimationTarget(target) });
        return;
    }
    if (PropertyObject* alive = MakeAnimationTarget(target).Lock())
        RunGuarded([&] { CancelTargetCore(*alive); });
}

// Frame registrations are deactivated at once, even during another operation, while the animations
// may have to wait in the queue. In that case the inactive registrations stay in the list until a
// later prune.
void AnimationManager::StopAll()
{
    VerifyOwner();
    DeactivateFrameRegistrations();
    if (m_busy) {
        m_pending.emplace_back(StopAllOperation {});
    } else {
        RunGuarded([this] { StopAllCore(); });
        Prune();
    }
    Notify();
}

// Only marks registrations and drops their callbacks. The list keeps its length because the frame
// loop may be walking it by index; removal is left to Prune.
void AnimationManager::DeactivateFrameRegistrations() noexcept
{
    for (const auto& registration : m_frameRegistrations) {
        registration->active = false;
        FrameCallback callback = std::move(registration->callback);
        registration->callback = nullptr;
    }
}

// A null property matches all entries of the target. Neither the animation layer nor the frame
// registrations are touched, so callers decide whether the last animated value stays.
void AnimationManager::RemoveEntriesOf(const PropertyObject* target, const PropertyBase* property)
{
    const auto matches = [&](const auto& entry) {
        return entry.target.element == target && (property == nullptr || entry.property == property);
    };
    std::erase_if(m_transitions, matches);
    std::erase_if(m_keyframeAnimations, matches);
}

void AnimationManager::CancelPropertyCore(PropertyObject& target, const PropertyBase& property)
{
    if (DiagnosticsTrace::IsEnabled())
        DiagnosticsTrace::Write("animation.cancel", DescribeAnimationSubject(target, property));
    // The entries go first, so a handler run by clearing the layer no longer finds an animation
    // for this property.
    RemoveEntriesOf(&target, &property);
    ClearAnimationLayer(target, property);
}

void AnimationManager::CancelTargetCore(PropertyObject& target)
{
    for (const auto& registration : m_frameRegistrations) {
        if (registration->target.element != &target)
            continue;
        registration->active = false;
        FrameCallback callback = std::move(registration->callback);
        registration->callback = nullptr;
    }
    // Reported here because the registrations just deactivated may have been the last reason to
    // request frames.
    Notify();
    // The properties are gathered before their entries are erased, as the entries are the only
    // record of which layers to clear. Each property is listed once.
    Internal::InlineVector<const PropertyBase*, 4> properties;
    const auto collect = [&](const PropertyBase* property) {
        if (property != nullptr && std::find(properties.begin(), properties.end(), property) == properties.end())
            properties.push_back(property);
    };
    for (const Transition& transition : m_transitions) {
        if (transition.target.element == &target)
            collect(transition.property);
    }
    for (const KeyframeAnimation& animation : m_keyframeAnimations) {
        if (animation.target.element == &target)
            collect(animation.property);
    }
    RemoveEntriesOf(&target, nullptr);
    // One property failing to clear does not leave the others showing animated values; the first
    // failure is rethrown after all were tried.
    std::exception_ptr failure;
    for (const PropertyBase* property : properties)
        Internal::CollectFirstException(failure, [&] { ClearAnimationLayer(target, *property); });
    Internal::RethrowIfFailed(failure);
}

// Removes all transitions and keyframe animations and clears their layers; frame registrations are
// left alone. The pairs keep weak targets because clearing one object's layer can run code that
// destroys another object in the list.
void AnimationManager::StopAllCore()
{
    struct AnimatedPair {
        AnimationTarget target;
        const PropertyBase* property;
    };
    std::vector<AnimatedPair> pairs;
    const auto collect = [&](const AnimationTarget& target, const PropertyBase* property) {
        if (target.element == nullptr || property == nullptr)
            return;
        const bool known = std::any_of(pairs.begin(), pairs.end(), [&](const AnimatedPair& pair) {
            return pair.target.element == target.element && pair.property == property;
        });
        if (!known)
            pairs.push_back({ target, property });
    };
    for (const Transition& transition : m_transitions)
        collect(transition.target, transition.property);
    for (const KeyframeAnimation& animation : m_keyframeAnimations)
        collect(animation.target, animation.property);
    m_transitions.clear();
    m_keyframeAnimations.clear();
    std::exception_ptr failure;
    for (const AnimatedPair& pair : pairs) {
        if (PropertyObject* target = pair.target.Lock())
            Internal::CollectFirstException(failure, [&] { ClearAnimationLayer(*target, *pair.property); });
    }
    Internal::RethrowIfFailed(failure);
}

// Does nothing during an operation, since a tick holds references into these vectors while it
// advances entries. Code that reads them while busy must therefore check each entry for a live
// target itself.
void AnimationManager::Prune()
{
    if (m_busy)
        return;
    // Callbacks are collected here and destroyed only after the erase has finished. Their captures
    // may release other subscriptions, which leads back into Prune and must not happen halfway
    // through the erase.
    std::vector<FrameCallback> dropped;
    std::erase_if(m_frameRegistrations, [&](const std::shared_ptr<FrameRegistration>& registration) {
        if (registration->active && registration->target.Lock() != nullptr)
            return false;
        // The subscription may still share this registration; with no manager set, releasing it
        // later does not call back here.
        registration->manager = nullptr;
        registration->active = false;
        dropped.push_back(std::move(registration->callback));
        registration->callback = nullptr;
        return true;
    });
    if (m_frameRegistrations.empty())
        m_frameRegistrations.shrink_to_fit();
    dropped.clear();
    const auto gone = [](const auto& entry) { return entry.property == nullptr || entry.target.Lock() == nullptr; };
    std::erase_if(m_transitions, gone);
    std::erase_if(m_keyframeAnimations, gone);
}

// A visual is visible only if it and all its visual ancestors are. A live target that is not a
// Visual skips the loop and counts as visible, and a dead target counts as hidden.
bool AnimationManager::IsTargetVisible(const AnimationTarget& target) const
{
    PropertyObject* element = target.Lock();
    if (element == nullptr)
        return false;
    for (const Visual* visual = dynamic_cast<const Visual*>(element); visual != nullptr;
         visual = visual->GetVisualParent()) {
        if (!visual->GetIsVisible())
            return false;
    }
    return true;
}

// Animations still waiting in the queue are not counted. The lock test matters while busy, when
// pruning is skipped and entries of dead targets may remain.
bool AnimationManager::HasAnimation(PropertyObject& target, const PropertyBase& property)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    Prune();
    const auto matches = [&](const auto& entry) {
        return entry.target.element == &target && entry.property == &property && entry.target.Lock() != nullptr;
    };
    return std::any_of(m_transitions.begin(), m_transitions.end(), matches)
        || std::any_of(m_keyframeAnimations.begin(), m_keyframeAnimations.end(), matches);
}

// Counts hidden entries and ignores the active and enabled flags, so it can be true while
// NeedsFrames is false.
bool AnimationManager::HasAnimations()
{
    VerifyOwner();
    Prune();
    const bool hasRegistration = std::any_of(m_frameRegistrations.begin(), m_frameRegistrations.end(),
        [](const auto& registration) { return registration->active && registration->target.Lock() != nullptr; });
    if (hasRegistration)
        return true;
    // When not busy, Prune has just removed the dead entries, so a test for emptiness is enough.
    if (!m_busy)
        return !m_transitions.empty() || !m_keyframeAnimations.empty();
    const auto live = [](const auto& entry) { return entry.property != nullptr && entry.target.Lock() != nullptr; };
    return std::any_of(m_transitions.begin(), m_transitions.end(), live)
        || std::any_of(m_keyframeAnimations.begin(), m_keyframeAnimations.end(), live);
}

// Tells whether a tick would have work to do: an entry that is hidden now does not ask for frames,
// though it stays in the list.
bool AnimationManager::NeedsFrames()
{
    VerifyOwner();
    if (!m_active || !m_enabled)
        return false;
    Prune();
    const auto running = [](const auto& entry) {
        return entry.visible && entry.property != nullptr && entry.target.Lock() != nullptr;
    };
    return std::any_of(m_transitions.begin(), m_transitions.end(), running)
        || std::any_of(m_keyframeAnimations.begin(), m_keyframeAnimations.end(), running)
        || std::any_of(m_frameRegistrations.begin(), m_frameRegistrations.end(), [](const auto& registration) {
               return registration->active && registration->visible && registration->target.Lock() != nullptr;
           });
}

// Recomputes the cached flags that ticks and NeedsFrames rely on. During an operation only flags
// change and no entry moves, so a handler may call it in the middle of a tick.
void AnimationManager::RefreshVisibility()
{
    VerifyOwner();
    Prune();
    for (Transition& transition : m_transitions)
        transition.visible = IsTargetVisible(transition.target);
    for (KeyframeAnimation& animation : m_keyframeAnimations)
        animation.visible = IsTargetVisible(animation.target);
    for (const auto& registration : m_frameRegistrations)
        registration->visible = registration->active && IsTargetVisible(registration->target);
    Notify();
}

// The registration is added at once, even while busy, unlike animation starts. Manager and
// subscription share its ownership, so either may go first. An empty callback yields an empty
// subscription.
Subscription AnimationManager::AddFrameRegistration(PropertyObject& target, FrameCallback callback)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    if (!callback)
        return {};
    Prune();
    auto registration = std::make_shared<FrameRegistration>();
    registration->manager = this;
    registration->target = MakeAnimationTarget(target);
    registration->callback = std::move(callback);
    registration->visible = IsTargetVisible(registration->target);
    m_frameRegistrations.push_back(registration);
    Notify();
    return Subscription::Create(FrameRegistrationSubscription { std::move(registration) });
}

// A nested tick is queued with its own time, and the result then describes the state before that
// tick has run.
bool AnimationManager::Tick(std::int64_t now)
{
    VerifyOwner();
    if (m_busy)
        m_pending.emplace_back(TickOperation { now });
    else
        RunGuarded([&] { TickCore(now); });
    return HasAnimations();
}

// Advances transitions, then keyframe animations, then runs the frame callbacks, so callbacks see
// this tick's values. If any animation failed, the failure is rethrown first and the callbacks are
// skipped for this tick.
void AnimationManager::TickCore(std::int64_t now)
{
    if (!m_active || !m_enabled)
        return;
    std::exception_ptr failure;
    std::erase_if(m_transitions, [&](Transition& transition) {
        bool keep = true;
        // Exceptions are caught inside the predicate because one escaping from the erase would
        // leave the vector partly shifted. An entry that threw is kept while its target lives and
        // is tried again on the next tick.
        try {
            keep = AdvanceTransition(transition, now, failure);
        } catch (...) {
            Internal::KeepFirstException(failure);
            keep = transition.target.Lock() != nullptr;
        }
        return !keep;
    });
    std::erase_if(m_keyframeAnimations, [&](KeyframeAnimation& animation) {
        bool keep = true;
        try {
            keep = AdvanceKeyframeAnimation(animation, now, failure);
        } catch (...) {
            Internal::KeepFirstException(failure);
            keep = animation.target.Lock() != nullptr;
        }
        return !keep;
    });
    Internal::RethrowIfFailed(failure);
    RunFrameCallbacks(now);
}

// Computes and writes one step; returns false when the entry should be removed. Hidden or delayed
// transitions are kept as they are, including a pending new target, which waits for the first step
// that really runs.
bool AnimationManager::AdvanceTransition(Transition& transition, std::int64_t now, std::exception_ptr& failure)
{
    PropertyObject* target = transition.target.Lock();
    if (target == nullptr || transition.property == nullptr)
        return false;
    const PropertyBase& property = *transition.property;
    if (!transition.visible)
        return true;
    const std::int64_t elapsed = ElapsedAnimationMilliseconds(now, transition.start);
    if (elapsed < transition.delay)
        return true;
    // For example, elapsed 150 with delay 50 and duration 400 gives 0.25.
    double progress = std::max(std::min(RawAnimationProgress(elapsed, transition.delay, transition.duration), 1.0), 0.0);
    std::any current;
    const bool interpolated = InterpolateAnimationValue(
        property, transition.from, transition.to, transition.easing->Ease(progress), current);
    // Easing and interpolation may run outside code, so the target is locked again before use.
    target = transition.target.Lock();
    if (target == nullptr)
        return false;
    // A base value changed during the run becomes the new end here, where the current animated
    // value is known, so motion bends without a jump. Going from 0 to 100 linearly, a base change
    // back to 0 seen at the halfway tick continues from 50 to 0 over the full duration. A pending
    // value equal to the present end changes nothing.
    if (interpolated && transition.hasPendingTarget) {
        std::any pending = std::move(transition.pendingTarget);
        transition.pendingTarget.reset();
        transition.hasPendingTarget = false;
        if (AnimatedValueHasPropertyType(property, pending) && !AnimatedValuesEquivalent(property, pending, transition.to)) {
            if (DiagnosticsTrace::IsEnabled()) {
                DiagnosticsTrace::Write("transition.retarget",
                    DescribeAnimationSubject(*target, property) + " current=" + DescribeAnimatedValue(property, current)
                        + " oldTo=" + DescribeAnimatedValue(property, transition.to)
                        + " newTo=" + DescribeAnimatedValue(property, pending));
            }
            transition.from = current;
            transition.to = std::move(pending);
            transition.start = now;
            transition.delay = 0;
            // Without this reset, a retarget on the final tick would count as complete and skip
            // the motion to the new value.
            progress = 0.0;
        }
    }
    const bool complete = progress >= 1.0;
    if (complete && DiagnosticsTrace::IsEnabled())
        DiagnosticsTrace::Write("transition.complete", DescribeAnimationSubject(*target, property));
    // A failed write is recorded, not thrown, so that a completed transition still clears its
    // layer below.
    if (interpolated)
        Internal::CollectFirstException(failure, [&] { WriteAnimationLayer(*target, property, current); });
    target = transition.target.Lock();
    if (!complete && target != nullptr)
        return true;
    // The end value was written above; dropping the layer now lets the base value take over.
    if (complete && target != nullptr)
        Internal::CollectFirstException(failure, [&] { ClearAnimationLayer(*target, property); });
    return false;
}

// Works like AdvanceTransition but has no pending target, since keyframes do not follow the base
// value. Returns false when the entry should be removed.
bool AnimationManager::AdvanceKeyframeAnimation(KeyframeAnimation& animation, std::int64_t now,
    std::exception_ptr& failure)
{
    PropertyObject* target = animation.target.Lock();
    if (target == nullptr || animation.property == nullptr)
        return false;
    const PropertyBase& property = *animation.property;
    const std::int64_t elapsed = ElapsedAnimationMilliseconds(now, animation.start);
    if (!animation.visible || elapsed < animation.delay)
        return true;
    const double raw = RawAnimationProgress(elapsed, animation.delay, animation.duration);
    double progress = 0.0;
    bool complete = false;
    if (animation.option == AnimationRequest::RepeatForever && animation.duration > 0) {
        // Only the fraction within the current round is kept: raw progress 2.25 gives 0.25, and
        // exactly 1.0 gives 0.0, the start of the next round. Such an animation does not complete
        // by itself.
        progress = std::fmod(std::max(raw, 0.0), 1.0);
    } else {
        progress = std::max(std::min(raw, 1.0), 0.0);
        // Tested on the unclamped value, so a late tick that overshoots the end still writes the
        // last frame and then finishes.
        complete = raw >= 1.0;
    }
    std::any value;
    const bool evaluated = EvaluateKeyframes(animation.keyframes, &property, progress, value);
    target = animation.target.Lock();
    if (target == nullptr)
        return false;
    if (evaluated)
        Internal::CollectFirstException(failure, [&] { WriteAnimationLayer(*target, property, value); });
    target = animation.target.Lock();
    if (!complete && target != nullptr)
        return true;
    if (complete && target != nullptr)
        Internal::CollectFirstException(failure, [&] { ClearAnimationLayer(*target, property); });
    return false;
}

void AnimationManager::RunFrameCallbacks(std::int64_t now)
{
    // Registrations added by a callback are first called on the next tick.
    const std::size_t count = m_frameRegistrations.size();
    // Walks by index because a callback may add registrations and reallocate the vector. Nothing
    // is erased meanwhile, as pruning is off while busy.
    for (std::size_t index = 0; index < count && index < m_frameRegistrations.size(); ++index) {
        // Checked before each callback, since the one before it may have disabled or deactivated
        // the manager.
        if (!m_active || !m_enabled)
            return;
        const std::shared_ptr<FrameRegistration> registration = m_frameRegistrations[index];
        if (!registration->active || !registration->visible || registration->target.Lock() == nullptr)
            continue;
        // The callable is moved out for the call, so a callback that ends its own subscription or
        // stops everything does not destroy itself while running. It is put back only if the
        // registration is still active.
        FrameCallback callback = std::move(registration->callback);
        registration->callback = nullptr;
        if (!callback)
            continue;
        try {
            callback(now);
        } catch (...) {
            if (registration->active)
                registration->callback = std::move(callback);
            // The failing callback stays registered, but this pass ends here; the remaining
            // callbacks wait for the next tick.
            throw;
        }
        if (registration->active)
            registration->callback = std::move(callback);
    }
}

// Returns true when the transition began or was queued; a queued one may still be dropped if its
// target is gone by the time the queue is drained. With false, no animation was added for this
// call.
bool AnimationManager::TryStartTransition(PropertyObject& target, const PropertyBase& property, std::any from,
    std::any to, const TransitionDefinition& definition, std::int64_t now)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    // The order of the tests matters: the types are checked before the comparison, which unboxes
    // both values. Equal ends or a duration of zero or less leave nothing to animate.
    const bool startable = m_enabled && definition.property == &property && from.has_value() && to.has_value()
        && !property.IsReadOnly() && AnimatedValueHasPropertyType(property, from)
        && AnimatedValueHasPropertyType(property, to) && !AnimatedValuesEquivalent(property, from, to)
        && definition.duration > 0;
    if (!startable) {
        if (DiagnosticsTrace::IsEnabled()) {
            DiagnosticsTrace::Write("transition.skip",
                DescribeAnimationSubject(target, property) + " from=" + DescribeAnimatedValue(property, from)
                    + " to=" + DescribeAnimatedValue(property, to));
        }
        return false;
    }
    AnimationTarget reference = MakeAnimationTarget(target);
    std::any initial;
    // Interpolating at zero both tests whether the property's type can be interpolated and yields
    // the first value to write.
    if (!InterpolateAnimationValue(property, from, to, 0.0, initial)) {
        if (DiagnosticsTrace::IsEnabled() && reference.Lock() != nullptr) {
            DiagnosticsTrace::Write("transition.skip",
                DescribeAnimationSubject(target, property) + " reason=not_interpolatable from="
                    + DescribeAnimatedValue(property, from) + " to=" + DescribeAnimatedValue(property, to));
        }
        return false;
    }
    if (reference.Lock() == nullptr)
        return false;
    Transition record;
    record.id = TakeNextId();
    record.target = std::move(reference);
    record.property = &property;
    record.from = std::move(from);
    record.to = std::move(to);
    record.duration = definition.duration;
    record.delay = definition.delay;
    // The start is the caller's time, so time spent in the queue counts towards the delay and
    // duration.
    record.start = now;
    record.easing = definition.easing ? definition.easing : LinearEasing::Instance();
    if (m_busy) {
        m_pending.emplace_back(StartTransitionOperation { std::move(record), std::move(initial) });
        return true;
    }
    bool begun = false;
    RunGuarded([&] { begun = BeginTransition(std::move(record), std::move(initial)); });
    return begun;
}

// Replaces any animation of the property, then lists the record, subscribes to base changes and
// writes the first value, in that order. Must run with the busy flag set, so that nested starts
// and cancels cannot alter the list between these steps.
bool AnimationManager::BeginTransition(Transition record, std::any initial)
{
    PropertyObject* target = record.target.Lock();
    if (target == nullptr || record.property == nullptr)
        return false;
    const PropertyBase& property = *record.property;
    CancelPropertyCore(*target, property);
    // Clearing the previous layer may have run handlers that destroyed the target.
    target = record.target.Lock();
    if (target == nullptr)
        return false;
    if (DiagnosticsTrace::IsEnabled()) {
        DiagnosticsTrace::Write("transition.start",
            DescribeAnimationSubject(*target, property) + " durationMs=" + std::to_string(record.duration)
                + " delayMs=" + std::to_string(record.delay) + " from=" + DescribeAnimatedValue(property, record.from)
                + " to=" + DescribeAnimatedValue(property, record.to));
    }
    record.visible = IsTargetVisible(record.target);
    const std::uint64_t id = record.id;
    const AnimationTarget reference = record.target;
    m_transitions.push_back(std::move(record));
    const auto removeThis = [this, id] {
        std::erase_if(m_transitions, [id](const Transition& transition) { return transition.id == id; });
    };
    try {
        // The handler captures the id, not the entry, because the vector moves its entries as it
        // grows and shrinks.
        Subscription subscription = target->SubscribeBaseValueChanged(property,
            [this, id](const Internal::BaseValueChangedEventArgs& args) { OnTransitionBaseValueChanged(id, args.after.value); });
        const auto found = std::find_if(m_transitions.begin(), m_transitions.end(),
            [id](const Transition& transition) { return transition.id == id; });
        if (found != m_transitions.end())
            found->changeSubscription = std::move(subscription);
    } catch (...) {
        removeThis();
        throw;
    }
    try {
        // Written even when there is a delay, so the property shows the start value until the
        // motion begins instead of jumping to the new base value.
        WriteAnimationLayer(*target, property, initial);
    } catch (...) {
        // Undoes the start: the entry goes, and so does whatever the failed write may have left in
        // the layer.
        removeThis();
        if (PropertyObject* alive = reference.Lock())
            ClearAnimationLayer(*alive, property);
        throw;
    }
    Notify();
    return true;
}

// Only notes the new value; the next step that runs applies it. Of several changes between two
// steps the last one counts: 10 followed by 30 retargets to 30. An unknown id is ignored, as the
// transition may have ended.
void AnimationManager::OnTransitionBaseValueChanged(std::uint64_t id, const ValueBox& value)
{
    const auto found = std::find_if(
        m_transitions.begin(), m_transitions.end(), [id](const Transition& transition) { return transition.id == id; });
    if (found == m_transitions.end() || found->property == nullptr)
        return;
    found->pendingTarget = found->property->CheckStoredType(value);
    found->hasPendingTarget = true;
}

bool AnimationManager::StartKeyframeAnimation(PropertyObject& target, const AnimationRequest& request, std::int64_t now)
{
    VerifyOwner();
    VerifyOwnerThread(target.GetOwnerThreadId());
    const PropertyBase* property = request.property;
    if (!m_enabled || property == nullptr || property->IsReadOnly() || request.duration <= 0
        || request.keyframes.empty())
        return false;
    // All keyframes are checked up front, so a wrongly typed one rejects the whole request rather
    // than failing midway.
    const bool typed = std::all_of(request.keyframes.begin(), request.keyframes.end(),
        [&](const Keyframe& keyframe) { return AnimatedValueHasPropertyType(*property, keyframe.value); });
    if (!typed)
        return false;
    KeyframeAnimation record;
    record.id = TakeNextId();
    record.target = MakeAnimationTarget(target);
    record.property = property;
    record.keyframes = request.keyframes;
    record.duration = request.duration;
    record.delay = request.delay;
    record.start = now;
    record.option = request.GetOption();
    std::any initial;
    // Evaluated even when a delay will discard the result, so keyframes that cannot yield a first
    // value are refused before the running animation is replaced.
    if (!EvaluateKeyframes(record.keyframes, property, 0.0, initial))
        return false;
    // With a delay nothing is written until the delay has elapsed.
    std::optional<std::any> carried;
    if (record.delay == 0)
        carried = std::move(initial);
    if (m_busy) {
        m_pending.emplace_back(StartKeyframeOperation { std::move(record), std::move(carried) });
        return true;
    }
    bool begun = false;
    RunGuarded([&] { begun = BeginKeyframeAnimation(std::move(record), std::move(carried)); });
    return begun;
}

// Replaces any animation of the property but, unlike BeginTransition, leaves its layer in place.
// With a delay, a previous animated value therefore stays visible until the first step after the
// delay.
bool AnimationManager::BeginKeyframeAnimation(KeyframeAnimation record, std::optional<std::any> initial)
{
    PropertyObject* target = record.target.Lock();
    if (target == nullptr || record.property == nullptr)
        return false;
    const PropertyBase& property = *record.property;
    // The old animated value stays until the new animation writes.
    RemoveEntriesOf(target, &property);
    target = record.target.Lock();
    if (target == nullptr)
        return false;
    if (DiagnosticsTrace::IsEnabled()) {
        DiagnosticsTrace::Write("keyframe.start",
            DescribeAnimationSubject(*target, property) + " durationMs=" + std::to_string(record.duration)
                + " keyFrames=" + std::to_string(record.keyframes.size()));
    }
    record.visible = IsTargetVisible(record.target);
    const std::uint64_t id = record.id;
    const AnimationTarget reference = record.target;
    m_keyframeAnimations.push_back(std::move(record));
    if (initial) {
        try {
            WriteAnimationLayer(*target, property, *initial);
        } catch (...) {
            // On a failed first write the layer is cleared as well, because no animation is left
            // to replace or remove the value in it.
            std::erase_if(m_keyframeAnimations, [id](const KeyframeAnimation& animation) { return animation.id == id; });
            if (PropertyObject* alive = reference.Lock())
                ClearAnimationLayer(*alive, property);
            throw;
        }
    }
    Notify();
    return true;
}

} // namespace Tovalin
