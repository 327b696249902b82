/*
 * Carries one state of the uncommitted text to handlers, copied from the platform record and
 * read-only afterwards. Empty text is a valid state: it is what a transaction sends to clear the
 * composition.
 */
#pragma once

#include "tovalin/input/TextInputEventArgs.h"

namespace Tovalin {

// The arguments of "Control.TextComposition": the input method's text not
// yet committed, with the selection inside it (a length below 1 is a caret).
class TextCompositionEventArgs : public RoutedEventArgs {
public:
    TextCompositionEventArgs() = default;
    // The text is taken by value and moved into place. The selection is stored as given, without a
    // check against the text, so readers must handle a start beyond its end and a length below 1.
    TextCompositionEventArgs(const InputRecordHeader& header, TextInputSessionId sessionId, std::string text,
        std::int32_t selectionStart, std::int32_t selectionLength)
        : m_header(header)
        , m_sessionId(sessionId)
        , m_text(std::move(text))
        , m_selectionStart(selectionStart)
        , m_selectionLength(selectionLength)
    {
    }

    const std::string& GetText() const noexcept { return m_text; }
    std::int64_t GetTimestamp() const noexcept { return m_header.timestamp; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_header.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_header.deviceId; }
    TextInputSessionId GetSessionId() const noexcept { return m_sessionId; }
    std::int32_t GetSelectionStart() const noexcept { return m_selectionStart; }
    std::int32_t GetSelectionLength() const noexcept { return m_selectionLength; }

private:
    InputRecordHeader m_header;
    TextInputSessionId m_sessionId = 0;
    std::string m_text;
    std::int32_t m_selectionStart = 0;
    std::int32_t m_selectionLength = 0;
};

} // namespace Tovalin
