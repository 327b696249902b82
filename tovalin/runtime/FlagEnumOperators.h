#pragma once

#include <type_traits>

namespace Tovalin {

// An enum of bit flags gets the bit operators below by setting this to true
// for its type.
template <class Enum>
inline constexpr bool kEnableFlagOperators = false;

template <class Enum>
concept FlagEnum = std::is_enum_v<Enum> && kEnableFlagOperators<Enum>;

template <FlagEnum Enum>
constexpr Enum operator|(Enum a, Enum b) noexcept
{
    using Bits = std::underlying_type_t<Enum>;
    return static_cast<Enum>(static_cast<Bits>(static_cast<Bits>(a) | static_cast<Bits>(b)));
}

template <FlagEnum Enum>
constexpr Enum operator&(Enum a, Enum b) noexcept
{
    using Bits = std::underlying_type_t<Enum>;
    return static_cast<Enum>(static_cast<Bits>(static_cast<Bits>(a) & static_cast<Bits>(b)));
}

template <FlagEnum Enum>
constexpr Enum operator~(Enum a) noexcept
{
    using Bits = std::underlying_type_t<Enum>;
    return static_cast<Enum>(static_cast<Bits>(~static_cast<Bits>(a)));
}

} // namespace Tovalin
