#pragma once

#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/platform/PlatformInputSettings.h"
#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/platform/PointerType.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/VisualPropertyTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class DispatcherHandle;
class IInputRoot;
class IPlatformSettings;
class RoutedEventArgs;
class RoutedEventBase;
class Visual;
struct PointerInputContext;

// Turns the points of touch contacts into "Visual.Tapped",
// "Visual.DoubleTapped", "Visual.Holding" and "Visual.Manipulation", and the
// moves of pressed mouse and pen pointers into "Visual.DragStarting". The
// input manager feeds it every point of a pointer frame; gesture events are
// raised at the end of the frame, after the frame's pointer events. One per
// input manager; UI thread only.
class GestureRecognizer {
public:
    // Arms a hold timer: runs the callback once on the dispatcher's thread
    // after the delay unless the returned token ends first.
    using DelayedCallbackScheduler = std::function<Subscription(
        const DispatcherHandle& dispatcher, std::int64_t delayMs, std::function<void()> callback)>;

    GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;
    ~GestureRecognizer();

    // Settings are read per tracker and per drag candidate, so a change
    // applies to those made afterwards.
    void SetPlatformSettings(std::shared_ptr<IPlatformSettings> settings);
    // The service's settings with invalid values replaced by the defaults.
    PlatformInputSettings GetGestureSettings(PointerType type) const;
    // Replaces how hold timers are armed; the default posts to the dispatcher.
    void SetDelayedCallbackScheduler(DelayedCallbackScheduler scheduler);

    // One pointer frame: BeginFrame, per point ProcessTouchPoint (before the
    // point's pointer events) and ProcessDragPoint (after them), EndFrame.
    std::uint64_t BeginFrame() noexcept;
    void ProcessTouchPoint(std::uint64_t frameId, const PointerInputContext& point);
    void EndFrame(std::uint64_t frameId);
    // The pointer is null when the point was filtered, an earlier handler of
    // the point failed or the pointer is gone.
    void ProcessDragPoint(const PointerInputContext& point, Pointer* pointer);

    // Forgets the gestures of a root whose input is reset.
    void CancelForRoot(IInputRoot* root);
    // Forgets the gestures of a subtree that left its tree.
    void CancelWithin(Visual& visual);
    // Removes the drag candidates of the root, or those whose source is gone
    // or inside the visual's subtree.
    void RemoveDragCandidates(IInputRoot* root, Visual* visual);

    // Run by an armed hold timer; a timer that outlived its gesture finds nothing.
    void OnHoldTimer(IInputRoot* root, std::uint64_t deviceId, InputDeviceHandle deviceHandle, std::uint64_t gestureId);

    // Raises a gesture event on the target only when a handler would be reached.
    static void RaiseGestureEvent(const ElementReference& target, const RoutedEventBase* routedEvent,
        RoutedEventArgs& args);

    std::size_t GetTrackerCount() const noexcept { return m_trackers.size(); }
    std::size_t GetTapRecordCount() const noexcept { return m_tapHistory.size(); }
    std::size_t GetDragCandidateCount() const noexcept { return m_dragCandidates.size(); }
    // Test seam: where the frame and gesture counters continue.
    void SetCounters(std::uint64_t frameCounter, std::uint64_t gestureCounter) noexcept;

private:
    struct TouchContact {
        std::int32_t pointerId = 0;
        Point start;
        Point current;
        bool ended = false;
    };

    struct ContactGeometry {
        Point centroid;
        double spread = 0.0;
        double angle = 0.0;
    };

    struct TouchGestureTracker {
        IInputRoot* root = nullptr;
        std::uint64_t deviceId = 0;
        InputDeviceHandle deviceHandle = nullptr;
        std::uint64_t gestureId = 0;
        ElementReference manipulationTarget;
        ElementReference tapTarget;
        Internal::InlineVector<TouchContact, 5> contacts;
        ContactGeometry baseline;
        Point cumulativeTranslation;
        double cumulativeScale = 1.0;
        double cumulativeRotation = 0.0;
        std::int64_t pressTime = 0;
        std::int64_t lastTime = 0;
        KeyModifiers modifiers = 0;
        std::uint64_t lastFrameId = 0;
        double maxMovement = 0.0; // squared
        bool manipulating = false;
        bool changed = false;
        bool contactAdded = false;
        bool movedAfterAdd = false;
        bool multiContact = false;
        bool canceled = false;
        bool holding = false;
        Subscription holdTimer;
        ManipulationComponents components = ManipulationComponents::None;
        PlatformInputSettings settings;
        bool wantsTapped = false;
        bool wantsDoubleTapped = false;
        bool wantsHolding = false;
    };

    struct TapRecord {
        IInputRoot* root = nullptr;
        ElementReference tapTarget;
        std::uint64_t deviceId = 0;
        InputDeviceHandle deviceHandle = nullptr;
        std::int64_t time = 0;
        Point position;
    };

    struct DragStartCandidate {
        IInputRoot* root = nullptr;
        PointerKey pointer;
        ElementReference source;
        Point pressPosition;
        PlatformInputSettings settings;
        std::uint64_t captureGeneration = 0;
    };

    enum class PendingGestureKind : std::uint8_t { Tap, DoubleTap, Manipulation, Holding };

    struct PendingGestureEvent {
        PendingGestureKind kind = PendingGestureKind::Tap;
        ElementReference target;
        GestureEventFields fields;
        ManipulationDelta delta;
    };

    using PendingGestureQueue = Internal::InlineVector<PendingGestureEvent, 4>;

    static ContactGeometry ComputeContactGeometry(const TouchGestureTracker& tracker) noexcept;
    void AddTouchContact(std::uint64_t frameId, const PointerInputContext& point);
    TouchGestureTracker& FindOrCreateTracker(const PointerInputContext& point, Visual& element,
        Visual* manipulationElement, bool wantsTapped, bool wantsDoubleTapped, bool wantsHolding);
    TouchGestureTracker* FindTrackerWithContact(const PointerInputContext& point) noexcept;
    // Evaluates one tracker at its frame end; false when it ended and must be erased.
    bool EvaluateTracker(TouchGestureTracker& tracker, PendingGestureQueue& queue);
    void QueueTap(TouchGestureTracker& tracker, Point position, PendingGestureQueue& queue);
    TapRecord* FindTapRecord(const TouchGestureTracker& tracker) noexcept;
    void RememberTap(TapRecord* found, const TouchGestureTracker& tracker, Point position);
    void ArmHoldTimer(TouchGestureTracker& tracker);
    void CancelTrackers(IInputRoot* root, Visual* visual);
    void ForgetTapRecords(IInputRoot* root, Visual* visual);
    static void RaiseQueuedEvents(PendingGestureQueue& queue);
    static GestureEventFields FieldsOf(const TouchGestureTracker& tracker, Point position, GestureState state,
        std::int32_t contactCount) noexcept;

    DragStartCandidate* FindDragCandidate(const PointerInputContext& point) noexcept;
    void EraseDragCandidate(DragStartCandidate* candidate);
    void AddDragCandidate(const PointerInputContext& point, Pointer& pointer);
    void StartDragIfFarEnough(const PointerInputContext& point, Pointer& pointer, DragStartCandidate& candidate);

    Internal::InlineVector<TouchGestureTracker, 2> m_trackers;
    Internal::InlineVector<TapRecord, 4> m_tapHistory;
    Internal::InlineVector<DragStartCandidate, 2> m_dragCandidates;
    std::shared_ptr<IPlatformSettings> m_settings;
    DelayedCallbackScheduler m_scheduler;
    std::shared_ptr<int> m_liveness;
    std::uint64_t m_frameCounter = 1;
    std::uint64_t m_gestureCounter = 1;
};

} // namespace Tovalin
