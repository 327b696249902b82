#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Tovalin {

// Identifies one input-method session of a window; 0 is none. Reports of an
// older session are dropped.
using TextInputSessionId = std::uint64_t;

// The arguments of "Control.TextInput": text the user committed, replacing
// the given range of the focused text when one is given.
class TextInputEventArgs : public RoutedEventArgs {
public:
    TextInputEventArgs() = default;
    TextInputEventArgs(const InputRecordHeader& header, TextInputSessionId sessionId, std::string text,
        bool hasReplacementRange, std::int32_t replacementStart, std::int32_t replacementEnd)
        : m_header(header)
        , m_sessionId(sessionId)
        , m_text(std::move(text))
        , m_hasReplacementRange(hasReplacementRange)
        , m_replacementStart(replacementStart)
        , m_replacementEnd(replacementEnd)
    {
    }

    const std::string& GetText() const noexcept { return m_text; }
    std::int64_t GetTimestamp() const noexcept { return m_header.timestamp; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_header.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_header.deviceId; }
    TextInputSessionId GetSessionId() const noexcept { return m_sessionId; }
    bool HasReplacementRange() const noexcept { return m_hasReplacementRange; }
    std::int32_t GetReplacementStart() const noexcept { return m_replacementStart; }
    std::int32_t GetReplacementEnd() const noexcept { return m_replacementEnd; }

private:
    InputRecordHeader m_header;
    TextInputSessionId m_sessionId = 0;
    std::string m_text;
    bool m_hasReplacementRange = false;
    std::int32_t m_replacementStart = 0;
    std::int32_t m_replacementEnd = 0;
};

} // namespace Tovalin
