#pragma once

#include "tovalin/input/ActiveScroll.h"
#include "tovalin/input/DragDropDevice.h"
#include "tovalin/input/GestureRecognizer.h"
#include "tovalin/input/InputTimestampClock.h"
#include "tovalin/input/KeyboardDevice.h"
#include "tovalin/input/NativeManipulationRecognizer.h"
#include "tovalin/input/PendingRawInput.h"
#include "tovalin/input/PointerDeviceManager.h"
#include "tovalin/input/PointerOverProcessor.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/TextInputDevice.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Tovalin {

class IInputRoot;
class IPlatformSettings;
class LogicalObject;
class SteadyClock;
class Visual;

// Turns the raw input of the top levels of one presentation domain into
// routed events. Input that arrives while a dispatch runs (from calls that
// handlers make) never runs inside it: it is queued and dispatched in
// arrival order before the entry point that started the dispatch returns.
// The first exception of such a call is rethrown to its caller once the
// queue is empty; the rest of the batch still runs. UI thread only.
class InputManager {
public:
    class PointerHitTestCache;

    InputManager();
    explicit InputManager(const SteadyClock& clock);
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;
    virtual ~InputManager();

    void SetPlatformSettings(std::shared_ptr<IPlatformSettings> settings);
    const std::shared_ptr<IPlatformSettings>& GetPlatformSettings() const noexcept { return m_platformSettings; }
    // The modifier roles of the platform, Windows' without a settings service.
    KeyModifierRoleMap GetKeyModifierRoles() const;

    // Raw-input entry points.
    void ProcessPointerFrame(IInputRoot* root, const PointerInputFrame& frame);
    void ProcessScrollInput(IInputRoot* root, const ScrollInputEvent& input);
    void ProcessNativeGesture(IInputRoot* root, const NativeGestureInputEvent& input);
    // A key that arrives while busy reports handled at once; the result of
    // its later dispatch is dropped.
    InputDispatchResult ProcessKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input);
    void ProcessTextInput(IInputRoot* root, const PlatformTextInputEvent& input);
    void ProcessTextComposition(IInputRoot* root, const PlatformTextCompositionEvent& input);
    void ProcessTextInputTransaction(IInputRoot* root, const PlatformTextInputTransaction& input);
    void ProcessTextCandidates(IInputRoot* root, const TextCandidateEvent& input);
    // Drag input is never queued: while busy the target accepts no effects.
    void ProcessDragInput(IInputRoot* root, DragInputEvent& input);
    void OnPointerCaptureChanged(IInputRoot* root, InputDeviceHandle deviceHandle, std::int32_t pointerId,
        PointerType pointerType, bool isPrimary, std::uint64_t deviceId);
    // Releases pointer-over, capture, gesture and scroll state inside the subtree.
    virtual void OnElementDetached(Visual& element);
    // Once a frame's layout is done: a still pointer whose element left the
    // tree is hit-tested again, so a replaced template under it shows hover.
    void RefreshPointerOverAfterLayout(IInputRoot* root);

    // Cancels every input state of the root. Not gated by the queue; a reset
    // asked for during a reset runs right after it in the same call.
    void ResetInputRoot(IInputRoot* root, Point position);

    virtual void InvalidatePointerHitTestCache();

    // End the continuous scrolls (and platform gestures) of a root (and, for
    // scrolls, one device), or those whose target lies inside an element or
    // has died, with a synthesised cancel on each target.
    void CancelScrolls(IInputRoot* root, const Visual* element, std::uint64_t deviceId, InputDeviceHandle deviceHandle);
    void CancelNativeGestures(IInputRoot* root, const Visual* element);
    std::size_t GetActiveScrollCount() const noexcept { return m_activeScrolls.size(); }
    std::size_t GetActiveNativeGestureCount() const noexcept { return m_activeNativeGestures.size(); }

    bool IsBusy() const noexcept { return m_busy; }
    bool IsResetting() const noexcept { return m_resetting; }
    std::size_t GetPendingInputCount() const noexcept { return m_pending.size(); }

protected:
    // One dispatcher per kind of input. The entry points and the queue's
    // drain call them; the record's timestamp and device id are normalised
    // by the caller of DispatchRecord before they are called.
    virtual void DispatchPointerFrame(IInputRoot* root, const PointerInputFrame& frame);
    virtual void DispatchScrollInput(IInputRoot* root, const ScrollInputEvent& input);
    virtual void DispatchNativeGesture(IInputRoot* root, const NativeGestureInputEvent& input);
    virtual InputDispatchResult DispatchKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input);
    virtual void DispatchTextInput(IInputRoot* root, const PlatformTextInputEvent& input);
    virtual void DispatchTextComposition(IInputRoot* root, const PlatformTextCompositionEvent& input);
    virtual void DispatchTextInputTransaction(IInputRoot* root, const PlatformTextInputTransaction& input);
    virtual void DispatchTextCandidates(IInputRoot* root, const TextCandidateEvent& input);
    virtual void DispatchDragInput(IInputRoot* root, DragInputEvent& input);
    virtual void RefreshPointerOver(IInputRoot* root, std::uint64_t deviceId, InputDeviceHandle deviceHandle,
        std::int32_t pointerId, PointerType pointerType);
    virtual void CancelInputWithin(Visual& element);
    // The cancellation steps of one root reset, each guarded by the caller.
    virtual void CancelInputOfRoot(IInputRoot* root, Point position, std::exception_ptr& failure);

    // Pointer routing: one point of a frame, and the cache that spares the
    // hit test of repeated hover moves over the same element.
    void DispatchPointerPoint(IInputRoot* root, const PointerInputPoint& point, std::int64_t timestamp,
        std::uint64_t deviceId, InputDeviceHandle deviceHandle, std::uint64_t gestureFrameId,
        const KeyModifierRoleMap& modifierRoles);
    bool TryGetCachedHitTarget(IInputRoot* root, const PointerInputContext& context, Pointer& pointer,
        Visual*& element);
    void StorePointerHitTestCache(IInputRoot* root, const PointerInputContext& context, Pointer& pointer);

    // The pointer-over and gesture steps of pointer routing.
    virtual void UpdatePointerOver(IInputRoot* root, Pointer& pointer, Visual* target, Point position);
    virtual void LeavePointerOver(IInputRoot* root, Pointer& pointer, Point position);
    virtual void RefreshPointerOverOf(IInputRoot* root, Pointer& pointer);
    virtual void ForgetPointerOver(Pointer& pointer, Point endPosition);
    virtual std::uint64_t BeginGestureFrame();
    virtual void ProcessGestureTouchPoint(std::uint64_t frameId, const PointerInputContext& context);
    virtual void ProcessGestureDragPoint(const PointerInputContext& context, Pointer* pointer);
    virtual void EndGestureFrame(std::uint64_t frameId);

    InputTimestampClock& GetTimestampClock() noexcept { return m_timestamps; }
    DragDropDevice& GetDragDropDevice() noexcept { return m_dragDropDevice; }
    PointerDeviceManager& GetPointerDevices() noexcept { return m_pointerDevices; }

private:
    struct DeferredReset {
        ElementReference root;
        std::shared_ptr<LogicalObject> owner;
        Point position;
    };

    template <class Dispatch>
    void RunDispatch(Dispatch&& dispatch);
    void DrainPendingInput(std::exception_ptr& failure);
    void DispatchPendingInput(PendingRawInput& entry);
    bool TryMergeHoverMove(IInputRoot* root, const PointerInputFrame& frame);
    void RunRootReset(IInputRoot* root, Point position);
    // The capturing element of the device's pointer, else the input target
    // under the position.
    Visual* FindScrollTarget(IInputRoot& root, Point position, std::uint64_t deviceId, InputDeviceHandle deviceHandle);
    void RaiseNativeGesture(IInputRoot* root, const ElementReference& target, const NativeGestureInputEvent& input,
        bool recognize, std::exception_ptr& failure);

    struct PointerHitState;

    static void OnPointerRemoved(void* context, Pointer& pointer, std::exception_ptr& failure);
    bool AssignPointerHit(IInputRoot* root, PointerInputContext& context, Pointer& pointer, Visual* element,
        PointerHitState& state);
    void CancelPointerMadeByPress(Pointer& pointer, bool isNew, Point position);

    // First: pointers outlive every other device's use of them.
    PointerDeviceManager m_pointerDevices;
    std::shared_ptr<PointerHitTestCache> m_hitTestCache;
    InputTimestampClock m_timestamps;
    KeyboardDevice m_keyboardDevice;
    DragDropDevice m_dragDropDevice;
    TextInputDevice m_textInputDevice;
    Internal::InlineVector<ActiveScroll, 2> m_activeScrolls;
    Internal::InlineVector<ActiveNativeGesture, 2> m_activeNativeGestures;
    PointerOverProcessor m_pointerOver;
    GestureRecognizer m_gestures;
    NativeManipulationRecognizer m_nativeManipulation;
    std::shared_ptr<IPlatformSettings> m_platformSettings;
    std::vector<PendingRawInput> m_pending;
    std::vector<DeferredReset> m_deferredResets;
    bool m_busy = false;
    bool m_resetting = false;
    IInputRoot* m_rootBeingReset = nullptr;
};

} // namespace Tovalin
