#pragma once

#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/properties/Point.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {

// One entry of an input-method candidate list: two UTF-8 texts whose
// meaning belongs to the text input device.
struct TextCandidate {
    std::string first;
    std::string second;
};

// The arguments of "Control.TextCandidates": an input-method candidate list.
// The text input device gives the flags, values and points their meaning;
// these arguments only carry them.
class TextCandidateEventArgs : public RoutedEventArgs {
public:
    TextCandidateEventArgs() = default;
    TextCandidateEventArgs(const InputRecordHeader& header, TextInputSessionId sessionId, std::array<bool, 2> flags,
        std::vector<TextCandidate> candidates, std::array<std::int32_t, 3> values, std::array<Point, 2> points)
        : m_header(header)
        , m_sessionId(sessionId)
        , m_flags(flags)
        , m_candidates(std::move(candidates))
        , m_values(values)
        , m_points(points)
    {
    }

    std::int64_t GetTimestamp() const noexcept { return m_header.timestamp; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_header.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_header.deviceId; }
    TextInputSessionId GetSessionId() const noexcept { return m_sessionId; }
    const std::array<bool, 2>& GetFlags() const noexcept { return m_flags; }
    const std::vector<TextCandidate>& GetCandidates() const noexcept { return m_candidates; }
    const std::array<std::int32_t, 3>& GetValues() const noexcept { return m_values; }
    const std::array<Point, 2>& GetPoints() const noexcept { return m_points; }

private:
    InputRecordHeader m_header;
    TextInputSessionId m_sessionId = 0;
    std::array<bool, 2> m_flags{};
    std::vector<TextCandidate> m_candidates;
    std::array<std::int32_t, 3> m_values{};
    std::array<Point, 2> m_points{};
};

} // namespace Tovalin
