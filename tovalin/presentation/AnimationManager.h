#pragma once

#include "tovalin/presentation/AnimationRequest.h"
#include "tovalin/presentation/IEasing.h"
#include "tovalin/presentation/KeyframeEvaluation.h"
#include "tovalin/presentation/TransitionDefinition.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/runtime/Subscription.h"

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace Tovalin {

class PropertyBase;

// The animations of one window: transitions of styled values, keyframe
// animations and per-frame callbacks. Animated values live in the Animation
// layer of the property system; ending an animation clears that layer so the
// underlying value shows again. Owner thread only. Work that arrives while the
// manager walks its lists (from callbacks and change handlers) is queued and
// runs before the outer call returns.
class AnimationManager {
public:
    using FrameCallback = std::function<void(std::int64_t frameNanoseconds)>;
    using StateChangedCallback = std::function<void()>;

    // An element known by address for identity and by weak reference for life.
    struct AnimationTarget {
        PropertyObject* element = nullptr;
        std::weak_ptr<PropertyObject::ExpressionTargetState> state;

        // The element when it is still alive, else null.
        PropertyObject* Lock() const;
    };

    struct Transition {
        std::uint64_t id = 0;
        AnimationTarget target;
        const PropertyBase* property = nullptr;
        std::any from;
        std::any to;
        std::int64_t duration = 0; // milliseconds
        std::int64_t delay = 0;    // milliseconds
        std::int64_t start = 0;    // steady-clock nanoseconds
        std::shared_ptr<IEasing> easing;
        std::any pendingTarget;
        bool hasPendingTarget = false;
        Subscription changeSubscription;
        bool visible = true;
    };

    struct KeyframeAnimation {
        std::uint64_t id = 0;
        AnimationTarget target;
        const PropertyBase* property = nullptr;
        std::vector<Keyframe> keyframes;
        std::int64_t duration = 0;
        std::int64_t delay = 0;
        std::int64_t start = 0;
        std::uint32_t option = 0;
        bool visible = true;
    };

    struct FrameRegistration {
        AnimationManager* manager = nullptr;
        AnimationTarget target;
        FrameCallback callback;
        bool active = true;
        bool visible = true;
    };

    // Work queued while the manager is busy; the alternatives are in tag order.
    struct StartTransitionOperation {
        Transition record;
        std::any initial;
    };
    struct StartKeyframeOperation {
        KeyframeAnimation record;
        std::optional<std::any> initial;
    };
    struct CancelPropertyOperation {
        AnimationTarget target;
        const PropertyBase* property = nullptr;
    };
    struct CancelTargetOperation {
        AnimationTarget target;
    };
    struct StopAllOperation {};
    struct TickOperation {
        std::int64_t now = 0;
    };
    using PendingOperation = std::variant<StartTransitionOperation, StartKeyframeOperation, CancelPropertyOperation,
        CancelTargetOperation, StopAllOperation, TickOperation>;

    AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;
    // Virtual so that tests can watch what the window asks of its animations.
    virtual ~AnimationManager();

    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    void SetActive(bool active);
    void SetStateChangedCallback(StateChangedCallback callback);

    void CancelProperty(PropertyObject& target, const PropertyBase& property);
    virtual void CancelTarget(PropertyObject& target);
    void StopAll();

    bool HasAnimation(PropertyObject& target, const PropertyBase& property);
    bool HasAnimations();
    bool NeedsFrames();
    void RefreshVisibility();

    // The callback runs with the frame time on every animated frame until the
    // subscription ends or the target goes away.
    Subscription AddFrameRegistration(PropertyObject& target, FrameCallback callback);

    // Advances everything to the steady-clock time `now`; true while anything
    // is left to animate.
    bool Tick(std::int64_t now);

    // True when the transition began or was queued.
    virtual bool TryStartTransition(PropertyObject& target, const PropertyBase& property, std::any from, std::any to,
        const TransitionDefinition& definition, std::int64_t now);
    // True when the keyframe animation began or was queued.
    bool StartKeyframeAnimation(PropertyObject& target, const AnimationRequest& request, std::int64_t now);

private:
    class FrameRegistrationSubscription;

    void VerifyOwner() const;
    std::uint64_t TakeNextId() noexcept;
    void Notify();
    template <class Body>
    void RunGuarded(Body&& body);
    void DrainPending(std::exception_ptr& failure);
    void PerformPending(PendingOperation& operation);

    void CancelPropertyCore(PropertyObject& target, const PropertyBase& property);
    void CancelTargetCore(PropertyObject& target);
    void StopAllCore();
    void DeactivateFrameRegistrations() noexcept;
    void RemoveEntriesOf(const PropertyObject* target, const PropertyBase* property);
    void Prune();
    bool IsTargetVisible(const AnimationTarget& target) const;

    void TickCore(std::int64_t now);
    // False when the entry is to be removed.
    bool AdvanceTransition(Transition& transition, std::int64_t now, std::exception_ptr& failure);
    bool AdvanceKeyframeAnimation(KeyframeAnimation& animation, std::int64_t now, std::exception_ptr& failure);
    void RunFrameCallbacks(std::int64_t now);

    bool BeginTransition(Transition record, std::any initial);
    bool BeginKeyframeAnimation(KeyframeAnimation record, std::optional<std::any> initial);
    void OnTransitionBaseValueChanged(std::uint64_t id, const ValueBox& value);

    std::uint32_t m_ownerThread;
    bool m_busy = false;
    bool m_enabled = true;
    bool m_active = true;
    std::uint64_t m_nextId = 1;
    std::vector<Transition> m_transitions;
    std::vector<KeyframeAnimation> m_keyframeAnimations;
    std::vector<PendingOperation> m_pending;
    StateChangedCallback m_stateChanged;
    std::vector<std::shared_ptr<FrameRegistration>> m_frameRegistrations;
};

} // namespace Tovalin
