#include "tovalin/text/TextOffset.h"

#include "tovalin/text/Utf8View.h"

#include <cstddef>
#include <limits>

namespace Tovalin {

namespace {

std::int32_t OffsetToInt32(std::size_t value) noexcept
{
    constexpr auto Largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value < Largest ? value : Largest);
}

bool IsContinuationByte(char byte) noexcept
{
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

std::size_t ByteOffsetFrom(std::string_view text, TextOffset offset) noexcept
{
    if (offset.unit == TextOffsetUnit::Utf8Bytes)
        return offset.value <= 0 ? 0 : static_cast<std::size_t>(offset.value);
    if (offset.value <= 0)
        return 0;
    const auto wanted = static_cast<std::int64_t>(offset.value);
    const Utf8View view(text);
    std::int64_t count = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t byteCount = 0;
        const std::uint32_t codePoint = view.DecodeAt(position, byteCount);
        if (offset.unit == TextOffsetUnit::CodePoints) {
            if (count == wanted)
                return position;
            ++count;
        } else {
            count += codePoint > 0xFFFF ? 2 : 1;
            // Inside a surrogate pair: the start of its code point.
            if (count > wanted)
                return position;
        }
        position += byteCount;
        if (offset.unit == TextOffsetUnit::Utf16CodeUnits && count == wanted)
            return position;
    }
    return text.size();
}

std::int32_t CountUnitsBefore(std::string_view text, std::size_t byteOffset, TextOffsetUnit unit) noexcept
{
    if (unit == TextOffsetUnit::Utf8Bytes)
        return OffsetToInt32(byteOffset);
    if (byteOffset == 0)
        return 0;
    std::size_t end = byteOffset < text.size() ? byteOffset : text.size();
    while (end > 0 && end < text.size() && IsContinuationByte(text[end]))
        --end;
    const Utf8View view(text);
    std::int64_t count = 0;
    std::size_t position = 0;
    while (position < end) {
        std::size_t byteCount = 0;
        const std::uint32_t codePoint = view.DecodeAt(position, byteCount);
        count += unit == TextOffsetUnit::Utf16CodeUnits && codePoint > 0xFFFF ? 2 : 1;
        position += byteCount;
    }
    return OffsetToInt32(static_cast<std::size_t>(count));
}

} // namespace

TextOffset ConvertTextOffset(std::string_view text, TextOffset offset, TextOffsetUnit target) noexcept
{
    if (offset.unit == target)
        return TextOffset { offset.value, target };
    return TextOffset { CountUnitsBefore(text, ByteOffsetFrom(text, offset), target), target };
}

TextOffsetRange ConvertTextRange(std::string_view text, TextOffsetRange range, TextOffsetUnit target) noexcept
{
    if (range.unit == target)
        return TextOffsetRange { range.start, range.end, target };
    const TextOffset start = ConvertTextOffset(text, TextOffset { range.start, range.unit }, target);
    const TextOffset end = ConvertTextOffset(text, TextOffset { range.end, range.unit }, target);
    return TextOffsetRange { start.value, end.value, target };
}

} // namespace Tovalin
