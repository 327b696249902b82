#pragma once

#include <cstdint>
#include <string_view>

namespace Tovalin {

namespace Internal {

inline constexpr std::uint64_t Fnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t Fnv1a64Prime = 0x100000001b3ull;

constexpr std::uint64_t Fnv1a64(std::string_view bytes) noexcept
{
    std::uint64_t hash = Fnv1a64OffsetBasis;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= Fnv1a64Prime;
    }
    return hash;
}

// Hashes the eight bytes of an address, low byte first, then mixes the result so
// that pointers differing only in their alignment bits spread over the whole word.
constexpr std::uint64_t HashPointerBits(std::uint64_t bits) noexcept
{
    std::uint64_t hash = Fnv1a64OffsetBasis;
    for (int i = 0; i < 8; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= Fnv1a64Prime;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

} // namespace Internal

inline std::uint64_t HashPointer(const void* pointer) noexcept
{
    return Internal::HashPointerBits(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

} // namespace Tovalin
