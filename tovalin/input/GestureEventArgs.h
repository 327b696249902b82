#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

// The base of the recognised gestures: position in root coordinates and the
// gesture's state (1 started, 2 delta, 3 completed, 4 canceled; 0 for taps).
class GestureEventArgs : public RoutedEventArgs {
public:
    GestureEventArgs() = default;
    GestureEventArgs(Point position, std::int32_t state, std::int32_t contactCount)
        : m_position(position), m_state(state), m_contactCount(contactCount)
    {
    }

    Point GetPosition() const noexcept { return m_position; }
    std::int32_t GetState() const noexcept { return m_state; }
    std::int32_t GetContactCount() const noexcept { return m_contactCount; }

private:
    Point m_position;
    std::int32_t m_state = 0;
    std::int32_t m_contactCount = 0;
};

// Tap count 1 for "Visual.Tapped", 2 for "Visual.DoubleTapped".
class TapGestureEventArgs : public GestureEventArgs {
public:
    explicit TapGestureEventArgs(Point position = {}, std::int32_t tapCount = 1)
        : GestureEventArgs(position, 0, 1), m_tapCount(tapCount)
    {
    }

    std::int32_t GetTapCount() const noexcept { return m_tapCount; }

private:
    std::int32_t m_tapCount;
};

class HoldingGestureEventArgs : public GestureEventArgs {
public:
    using GestureEventArgs::GestureEventArgs;
};

// One step of a manipulation; only the components both the gesture and its
// target enable carry values (translation (0, 0), scale 1, rotation 0 otherwise).
class ManipulationGestureEventArgs : public GestureEventArgs {
public:
    ManipulationGestureEventArgs() = default;
    ManipulationGestureEventArgs(Point position, std::int32_t state, Point deltaTranslation, double deltaScale,
        double deltaRotation)
        : GestureEventArgs(position, state, 0)
        , m_deltaTranslation(deltaTranslation)
        , m_deltaScale(deltaScale)
        , m_deltaRotation(deltaRotation)
    {
    }

    Point GetDeltaTranslation() const noexcept { return m_deltaTranslation; }
    double GetDeltaScale() const noexcept { return m_deltaScale; }
    double GetDeltaRotation() const noexcept { return m_deltaRotation; }

private:
    Point m_deltaTranslation;
    double m_deltaScale = 1.0;
    double m_deltaRotation = 0.0;
};

} // namespace Tovalin
