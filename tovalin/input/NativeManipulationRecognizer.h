#pragma once

#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/VisualPropertyTypes.h"

#include <cstdint>
#include <exception>

namespace Tovalin {

class IInputRoot;
class Visual;
struct NativeGestureInputEvent;

// Turns pan, zoom and rotate gestures that the platform recognised itself
// into "Visual.Manipulation" for the nearest element that enables
// manipulation, when "Visual.NativeGesture" stayed unhandled. One per input
// manager; UI thread only.
class NativeManipulationRecognizer {
public:
    // After "Visual.NativeGesture" was raised on the element.
    void ProcessNativeGesture(IInputRoot* root, Visual& element, const NativeGestureInputEvent& input, bool unhandled);
    void CancelForRoot(IInputRoot* root);
    void CancelWithin(Visual& visual);

    std::size_t GetTrackerCount() const noexcept { return m_trackers.size(); }

private:
    struct NativeManipulationTracker {
        IInputRoot* root = nullptr;
        std::uint64_t deviceId = 0;
        InputDeviceHandle deviceHandle = nullptr;
        std::uint64_t gestureId = 0;
        ElementReference target;
        ManipulationComponents components = ManipulationComponents::None;
        Point position;
        Point cumulativeTranslation;
        double cumulativeScale = 1.0;
        double cumulativeRotation = 0.0;
        std::int64_t timestamp = 0;
        KeyModifiers modifiers = 0;
        std::int32_t contactCount = 0;
    };

    NativeManipulationTracker* FindTracker(IInputRoot* root, const NativeGestureInputEvent& input) noexcept;
    // Ends the tracker's manipulation as canceled; the tracker is already erased.
    static void RaiseCancellation(const NativeManipulationTracker& tracker);
    void CancelMatching(IInputRoot* root, Visual* visual);

    Internal::InlineVector<NativeManipulationTracker, 2> m_trackers;
};

} // namespace Tovalin
