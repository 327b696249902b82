/*
 * Converts offsets in UTF-8 text between bytes, UTF-16 code units and code points, with the byte
 * offset as the common middle step. The source offset is first decoded forward to a byte offset,
 * then the units of the target are counted up to it. Both walks begin at the start of the text, so
 * the cost grows with the offset. No state is kept, and computed results saturate at the largest
 * signed 32-bit value.
 */
#include "tovalin/text/TextOffset.h"

#include "tovalin/text/Utf8View.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Tovalin {
namespace {

// A value above 2147483647 becomes that maximum instead of wrapping to a negative offset.
std::int32_t SaturateOffset(std::size_t value) noexcept
{
    return static_cast<std::int32_t>(std::min<std::size_t>(value, std::numeric_limits<std::int32_t>::max()));
}

constexpr std::size_t TextOffsetAsciiBlock = 8;

// Continuation bytes have 10 as their top two bits: 0xA9 & 0xC0 is 0x80, while a lead byte such as
// 0xC3 gives 0xC0.
bool IsContinuationByte(char byte) noexcept
{
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

// The byte offset where code point number index begins, or the length.
std::size_t ByteOffsetOfCodePoint(std::string_view text, std::int32_t index) noexcept
{
    if (index <= 0)
        return 0;
    const Utf8View view(text);
    std::size_t position = 0;
    for (std::int32_t n = 0; n < index && position < text.size(); ++n) {
        std::size_t count = 0;
        view.DecodeAt(position, count);
        position += count;
    }
    return position;
}

// Take a one-byte letter, a four-byte code point and another letter. Unit 1 gives byte 1, unit 2
// lies inside the pair and also gives 1, unit 3 gives 5, and unit 9 gives the length, 6.
std::size_t ByteOffsetOfUtf16Unit(std::string_view text, std::int32_t value) noexcept
{
    if (value <= 0)
        return 0;
    const Utf8View view(text);
    // Held in 64 bits so that adding 2 near the largest 32-bit value cannot overflow.
    std::int64_t units = 0;
    for (std::size_t position = 0; position < text.size();) {
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        const std::int64_t next = units + (c > 0xFFFF ? 2 : 1);
        // Inside a surrogate pair: the start of its code point.
        if (next > value)
            return position;
        position += count;
        if (next == value)
            return position;
        units = next;
    }
    return text.size();
}

// Units of the target before the byte offset, taken back to the start of its sequence.
std::int32_t CountUnitsBefore(std::string_view text, std::int32_t byteOffset, TextOffsetUnit target) noexcept
{
    if (byteOffset <= 0)
        return 0;
    std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(byteOffset), text.size());
    // At the full length there is no byte to look at, and the end is already a boundary. Elsewhere
    // the limit backs up to a lead byte, so the loop below never counts a sequence the offset cuts
    // through.
    if (limit < text.size()) {
        while (limit > 0 && IsContinuationByte(text[limit]))
            --limit;
    }
    const Utf8View view(text);
    std::size_t units = 0;
    for (std::size_t position = 0; position < limit;) {
        // Runs of ASCII, one unit a byte in every unit, are counted a block
        // at a time: an input method asks for the caret's line start in a
        // note of a mebibyte on every key.
        if (limit - position >= TextOffsetAsciiBlock) {
            std::uint64_t block = 0;
            std::memcpy(&block, text.data() + position, TextOffsetAsciiBlock);
            // The mask picks the top bit of each of the eight bytes, so byte order does not
            // matter. One non-ASCII byte sends the loop to decode a single code point, after which
            // a block is tried again.
            if ((block & 0x8080808080808080ull) == 0) {
                units += TextOffsetAsciiBlock;
                position += TextOffsetAsciiBlock;
                continue;
            }
        }
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        units += target == TextOffsetUnit::Utf16CodeUnits && c > 0xFFFF ? 2 : 1;
        position += count;
    }
    return SaturateOffset(units);
}

std::int32_t ToUtf8(std::string_view text, TextOffset offset) noexcept
{
    switch (offset.unit) {
    case TextOffsetUnit::Utf16CodeUnits:
        return SaturateOffset(ByteOffsetOfUtf16Unit(text, offset.value));
    case TextOffsetUnit::CodePoints:
        return SaturateOffset(ByteOffsetOfCodePoint(text, offset.value));
    default:
        return offset.value;
    }
}

} // namespace

std::int32_t Utf8OffsetFromCodePointIndex(std::string_view text, std::int32_t index) noexcept
{
    return SaturateOffset(ByteOffsetOfCodePoint(text, index));
}

std::int32_t CodePointIndexFromUtf8Offset(std::string_view text, std::int32_t offset) noexcept
{
    return CountUnitsBefore(text, offset, TextOffsetUnit::CodePoints);
}

TextOffset ConvertTextOffset(std::string_view text, TextOffset offset, TextOffsetUnit target) noexcept
{
    // Returned as given, without a walk over the text or a clamp to its length.
    if (offset.unit == target)
        return TextOffset { offset.value, target };
    const std::int32_t bytes = ToUtf8(text, offset);
    if (target == TextOffsetUnit::Utf8Bytes)
        return TextOffset { bytes, target };
    return TextOffset { CountUnitsBefore(text, bytes, target), target };
}

TextOffsetRange ConvertTextRange(std::string_view text, TextOffsetRange range, TextOffsetUnit target) noexcept
{
    if (range.unit == target)
        return TextOffsetRange { range.start, range.end, target };
    // The ends are converted separately, so a reversed range stays reversed.
    return TextOffsetRange { ConvertTextOffset(text, TextOffset { range.start, range.unit }, target).value,
        ConvertTextOffset(text, TextOffset { range.end, range.unit }, target).value, target };
}

} // namespace Tovalin
