#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/VisualPropertyTypes.h"

#include <cstdint>

namespace Tovalin {

// The phase of a gesture that has phases; taps carry 0.
enum class GestureState : std::int32_t {
    Started = 1,
    Delta = 2,
    Completed = 3,
    Canceled = 4,
};

// What every recognised gesture event tells.
struct GestureEventFields {
    // 0 recognised from pointer contacts, 1 delivered by the platform.
    std::int32_t sourceKind = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::uint64_t deviceId = 0;
    // The same for every event of one gesture.
    std::uint64_t gestureId = 0;
    std::uint64_t timestamp = 0; // microseconds
    Point position;              // root coordinates, the centroid of the contacts
    // 1 started, 2 delta, 3 completed, 4 canceled; 0 for taps.
    std::int32_t state = 0;
    KeyModifiers modifiers = KeyModifier::None;
    std::int32_t contactCount = 0;
};

// The base of the arguments of recognised gestures.
class GestureEventArgs : public RoutedEventArgs {
public:
    GestureEventArgs() = default;
    explicit GestureEventArgs(const GestureEventFields& fields) : m_fields(fields) {}

    std::int32_t GetSourceKind() const noexcept { return m_fields.sourceKind; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_fields.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_fields.deviceId; }
    std::uint64_t GetGestureId() const noexcept { return m_fields.gestureId; }
    std::uint64_t GetTimestamp() const noexcept { return m_fields.timestamp; }
    Point GetPosition() const noexcept { return m_fields.position; }
    std::int32_t GetState() const noexcept { return m_fields.state; }
    KeyModifiers GetModifiers() const noexcept { return m_fields.modifiers; }
    std::int32_t GetContactCount() const noexcept { return m_fields.contactCount; }

private:
    GestureEventFields m_fields;
};

// "Visual.Tapped" (tap count 1) and "Visual.DoubleTapped" (2). A tap has no
// phases and one contact, whatever the fields say.
class TapGestureEventArgs : public GestureEventArgs {
public:
    explicit TapGestureEventArgs(GestureEventFields fields = {}, std::int32_t tapCount = 1)
        : GestureEventArgs(AsTap(fields)), m_tapCount(tapCount)
    {
    }

    std::int32_t GetTapCount() const noexcept { return m_tapCount; }

private:
    static GestureEventFields AsTap(GestureEventFields fields) noexcept
    {
        fields.state = 0;
        fields.contactCount = 1;
        return fields;
    }

    std::int32_t m_tapCount;
};

class HoldingGestureEventArgs : public GestureEventArgs {
public:
    using GestureEventArgs::GestureEventArgs;
};

// One step of a manipulation: the change since the last step and since the
// start. Scales are factors (1 is no change), rotations are in degrees.
struct ManipulationDelta {
    ManipulationComponents changedComponents = ManipulationComponents::None;
    Point deltaTranslation;
    Point cumulativeTranslation;
    double deltaScale = 1.0;
    double cumulativeScale = 1.0;
    double deltaRotation = 0.0;
    double cumulativeRotation = 0.0;
};

class ManipulationGestureEventArgs : public GestureEventArgs {
public:
    ManipulationGestureEventArgs() = default;
    ManipulationGestureEventArgs(const GestureEventFields& fields, const ManipulationDelta& delta)
        : GestureEventArgs(fields), m_delta(delta)
    {
    }

    ManipulationComponents GetChangedComponents() const noexcept { return m_delta.changedComponents; }
    Point GetDeltaTranslation() const noexcept { return m_delta.deltaTranslation; }
    Point GetCumulativeTranslation() const noexcept { return m_delta.cumulativeTranslation; }
    double GetDeltaScale() const noexcept { return m_delta.deltaScale; }
    double GetCumulativeScale() const noexcept { return m_delta.cumulativeScale; }
    double GetDeltaRotation() const noexcept { return m_delta.deltaRotation; }
    double GetCumulativeRotation() const noexcept { return m_delta.cumulativeRotation; }

private:
    ManipulationDelta m_delta;
};

} // namespace Tovalin
