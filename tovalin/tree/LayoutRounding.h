#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/platform/DpiScale.h"

#include <cstdint>
#include <optional>

namespace Tovalin {

class Visual;

// Snapping of layout values to the device pixels of a visual root's render
// scaling, each axis on its own.

// A scale component that is not finite or not above 0 counts as 1.
DpiScale NormalizeLayoutScale(DpiScale scale) noexcept;
// The scale to round to: present only while "IsLayoutRoundingEnabled" is
// true and the visual is attached to a visual root.
std::optional<DpiScale> GetLayoutRoundingScale(const Visual& visual);

// Arranging a visual reads its (inherited) rounding flag once: Arrange and
// the arranging core share the read while this scope lasts. Any change of the
// flag anywhere forgets what was remembered; the scope restores the outer
// visual's memory when it ends, so nested arranges keep their own.
class RememberedLayoutRounding {
public:
    explicit RememberedLayoutRounding(const Visual& visual);
    ~RememberedLayoutRounding();
    RememberedLayoutRounding(const RememberedLayoutRounding&) = delete;
    RememberedLayoutRounding& operator=(const RememberedLayoutRounding&) = delete;

    // For the flag's change notification.
    static void ForgetAll() noexcept;

    struct Memory {
        const Visual* owner = nullptr;
        bool enabled = false;
        std::uint64_t generation = 0;
    };

private:
    Memory m_outer;
};
// A position, to the nearest device pixel, halves away from zero.
double RoundLayoutValue(double value, double scale) noexcept;
// A desired extent, up to whole device pixels; an excess below 1e-9 device
// pixels is not rounded up.
double RoundLayoutSizeUp(double value, double scale) noexcept;
// Rounds the left, top, right and bottom edges as positions; width and
// height are the differences, never negative.
Rect RoundLayoutRect(const Rect& rect, DpiScale scale) noexcept;

} // namespace Tovalin
