/*
 * Encodes a launch's application id and arguments as one flat byte message, decodes it again, and
 * derives the id and session suffix used in object names. The builder appends length-prefixed
 * fields after a fixed marker, and the parser walks the same layout through a bounds-checked
 * reader. Both sides share the marker, the length size and the limits, so a layout change has to
 * be made in both. Nothing is kept between calls.
 */
#include "tovalin/win32/Win32ActivationMessage.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::string_view ActivationMagic = "TVL1";
constexpr std::size_t ActivationLengthSize = 4;

void AppendLength(std::vector<std::uint8_t>& message, std::uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 258 (0x102) is written as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        message.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends a length (or count) and its bytes, unless that would break the
// message's limits.
bool AppendField(std::vector<std::uint8_t>& message, std::size_t length, std::string_view bytes)
{
    if (length > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Checked before anything is appended, so a refused field leaves the message as it was.
    if (message.size() + ActivationLengthSize + bytes.size() > ActivationMessageLimit)
        return false;
    AppendLength(message, static_cast<std::uint32_t>(length));
    message.insert(message.end(), bytes.begin(), bytes.end());
    return true;
}

// Consumes the message front to back; every read first checks that the
// bytes it needs were received.
class ActivationReader {
public:
    explicit ActivationReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    // Cannot wrap: the offset only moves past bytes a read has already checked.
    std::size_t Remaining() const { return m_bytes.size() - m_offset; }

    std::optional<std::uint32_t> ReadLength()
    {
        if (Remaining() < ActivationLengthSize)
            return std::nullopt;
        std::uint32_t value = 0;
        // Each byte is widened to unsigned before the shift; as a promoted int, a top byte of 0x80
        // or more would reach the sign bit.
        for (std::size_t index = 0; index < ActivationLengthSize; ++index)
            value |= static_cast<std::uint32_t>(m_bytes[m_offset + index]) << (8 * index);
        m_offset += ActivationLengthSize;
        return value;
    }

    std::optional<std::string_view> ReadBytes(std::size_t length)
    {
        // Compares against what is left instead of adding to the offset, so a huge stated length
        // cannot overflow the check.
        if (Remaining() < length)
            return std::nullopt;
        // The view borrows the received bytes and is valid only as long as they are.
        const std::string_view text(reinterpret_cast<const char*>(m_bytes.data()) + m_offset, length);
        m_offset += length;
        return text;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

} // namespace

std::optional<std::vector<std::uint8_t>> BuildActivationMessage(
    std::string_view applicationId, const std::vector<std::string>& arguments)
{
    if (arguments.size() > ActivationArgumentLimit)
        return std::nullopt;
    std::vector<std::uint8_t> message;
    message.reserve(256);
    message.insert(message.end(), ActivationMagic.begin(), ActivationMagic.end());
    if (!AppendField(message, applicationId.size(), applicationId))
        return std::nullopt;
    // The count travels as a length with no bytes after it. Id "app" with the single argument "x"
    // gives 4 + (4 + 3) + 4 + (4 + 1) = 20 bytes.
    if (!AppendField(message, arguments.size(), {}))
        return std::nullopt;
    for (const std::string& argument : arguments) {
        if (!AppendField(message, argument.size(), argument))
            return std::nullopt;
    }
    return message;
}

bool ParseActivationMessage(std::span<const std::uint8_t> bytes, std::string_view expectedId,
    std::vector<std::string>& arguments)
{
    arguments.clear();
    ActivationReader reader(bytes);
    // An empty optional never equals a value, so a message too short fails here just like a wrong
    // marker.
    if (reader.ReadBytes(ActivationMagic.size()) != ActivationMagic)
        return false;
    const std::optional<std::uint32_t> idLength = reader.ReadLength();
    if (!idLength)
        return false;
    if (reader.ReadBytes(*idLength) != expectedId)
        return false;
    const std::optional<std::uint32_t> count = reader.ReadLength();
    if (!count || *count > ActivationArgumentLimit)
        return false;
    // Every argument takes at least its length field, so the bytes received
    // bound what the stated count may reserve.
    arguments.reserve(std::min<std::size_t>(*count, reader.Remaining() / ActivationLengthSize));
    for (std::uint32_t index = 0; index < *count; ++index) {
        const std::optional<std::uint32_t> length = reader.ReadLength();
        // A stated length of 0 yields an empty view, not a missing one, so empty arguments survive
        // the trip.
        const std::optional<std::string_view> argument = length ? reader.ReadBytes(*length) : std::nullopt;
        if (!argument) {
            arguments.clear();
            return false;
        }
        arguments.emplace_back(*argument);
    }
    if (reader.Remaining() != 0) {
        arguments.clear();
        return false;
    }
    return true;
}

std::string ApplicationSessionSuffix(std::string_view applicationId, std::uint32_t sessionId)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : applicationId) {
        // Without the cast, a byte above 0x7F could sign-extend and alter the upper bits of the
        // hash.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ull;
    }
    // The longest result is 16 + 1 + 10 characters plus the terminator, 28 in all.
    char text[40];
    std::snprintf(text, sizeof text, "%016llx.%lu", static_cast<unsigned long long>(hash),
        static_cast<unsigned long>(sessionId));
    return text;
}

} // namespace Tovalin::Platform::Win32
