#pragma once

#include <cstdint>

namespace Tovalin {

// The platform's thresholds for recognising gestures. Distances are in
// device-independent units, times in milliseconds.
struct PlatformInputSettings {
    // Largest movement of a tap's contact, and largest distance between the
    // two taps of a double tap.
    double TapMovementThreshold = 8.0;
    // Largest movement of a contact that still counts as holding.
    double HoldMovementThreshold = 8.0;
    // How far a pending press may move before it is dropped (and a drag starts).
    double PressMovementThreshold = 8.0;
    // Translation of the centroid that starts a manipulation.
    double ManipulationTranslationThreshold = 4.0;
    // Relative change of the span between contacts that starts a manipulation.
    double ManipulationScaleThreshold = 0.02;
    // Rotation, in degrees, that starts a manipulation.
    double ManipulationRotationThreshold = 2.0;
    // Longest press that still counts as a tap.
    std::int64_t TapMaxDuration = 500;
    // Longest time between the two taps of a double tap.
    std::int64_t DoubleTapInterval = 500;
    // Time a still single contact must stay down before holding starts.
    std::int64_t HoldDelay = 500;
};

} // namespace Tovalin
