#pragma once

#include "tovalin/runtime/FlagEnumOperators.h"

#include <cstdint>

namespace Tovalin {

// One byte of bits, shared by an event's strategies and a handler's phases.
enum class RoutingStrategies : std::uint8_t {
    None = 0,
    Direct = 1,
    Tunnel = 2,
    Bubble = 4,
};

template <>
inline constexpr bool kEnableFlagOperators<RoutingStrategies> = true;

constexpr bool SharesAnyBit(RoutingStrategies left, RoutingStrategies right) noexcept
{
    return (left & right) != RoutingStrategies::None;
}

// The phase reported while handlers run; Bubble is 3, not the strategy bit 4.
enum class RoutingPhase : std::int32_t {
    None = 0,
    Direct = 1,
    Tunnel = 2,
    Bubble = 3,
};

} // namespace Tovalin
