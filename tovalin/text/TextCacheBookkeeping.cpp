/*
 * Provides arithmetic that stops at the maximum instead of wrapping, and a running hash for cache
 * keys. The typed Add methods reduce their input to bytes and pass them to AddBytes, which mixes
 * them into m_value, so the order of calls matters.
 */
#include "tovalin/text/TextCacheBookkeeping.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Tovalin {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) noexcept
{
    const std::uint64_t sum = a + b;
    // Unsigned addition wraps on overflow, which leaves a sum smaller than either operand.
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) noexcept
{
    // Dividing the maximum detects overflow before it happens; the zero test guards the division.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

void TextCacheKeyHash::AddBytes(const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t value = m_value;
    for (std::size_t i = 0; i < size; ++i) {
        value ^= bytes[i];
        value *= 0x100000001b3ull;
    }
    m_value = value;
}

void TextCacheKeyHash::AddUnsigned(std::uint64_t value) noexcept
{
    unsigned char bytes[8];
    // Low byte first, whatever the machine's byte order.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    AddBytes(bytes, sizeof bytes);
}

void TextCacheKeyHash::AddDouble(double value) noexcept
{
    AddUnsigned(FoldDouble(value));
}

void TextCacheKeyHash::AddString(std::string_view text) noexcept
{
    // Hashing the length first separates "ab", "c" from "a", "bc".
    AddUnsigned(text.size());
    AddBytes(text.data(), text.size());
}

void TextCacheKeyHash::AddFeatures(const std::vector<FontFeature>& features) noexcept
{
    AddUnsigned(features.size());
    for (const FontFeature& feature : features) {
        AddString(feature.Tag);
        AddUnsigned(static_cast<std::uint32_t>(feature.Value));
    }
}

std::uint64_t TextCacheKeyHash::FoldDouble(double value) noexcept
{
    // 0.0 and -0.0 compare equal but differ in bits, so both become 0; every NaN likewise shares
    // one pattern.
    if (value == 0.0)
        return 0;
    if (std::isnan(value))
        return 0x7ff8000000000000ull;
    return std::bit_cast<std::uint64_t>(value);
}

} // namespace Tovalin
