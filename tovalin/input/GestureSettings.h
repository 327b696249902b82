#pragma once

#include <cstdint>

namespace Tovalin {

// The thresholds of gesture recognition for one kind of pointer. Distances
// are in device-independent pixels, times in milliseconds.
struct GestureSettings {
    // Largest movement of a tap's contact, and largest distance between the
    // two taps of a double tap.
    double tapDistance = 8.0;
    // Largest movement of a contact that still counts as holding.
    double holdDistance = 8.0;
    // How far a pressed mouse or pen must move before a drag starts.
    double dragDistance = 8.0;
    // Translation of the centroid that starts a manipulation.
    double manipulationDistance = 4.0;
    // Change of the spread ratio away from 1 that starts a manipulation.
    double manipulationScale = 0.02;
    // Rotation, in degrees, that starts a manipulation.
    double manipulationRotation = 2.0;
    // Longest press that still counts as a tap.
    std::int64_t tapDurationMs = 500;
    // Longest time between the two taps of a double tap.
    std::int64_t doubleTapIntervalMs = 500;
    // Time a still single contact must stay down before holding starts.
    std::int64_t holdDelayMs = 500;
};

} // namespace Tovalin
