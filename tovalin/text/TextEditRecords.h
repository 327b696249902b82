#pragma once

#include <cstdint>

namespace Tovalin {

// A caret place in UTF-8 text. At a soft line break, a leading position
// belongs to the line that starts at Offset, a trailing one to the line that
// ends there.
struct TextCaretPosition {
    std::uint64_t Offset = 0;
    bool IsLeading = true;

    friend bool operator==(const TextCaretPosition&, const TextCaretPosition&) = default;
};

// A range of the input method's preedit text. Kind 0 is not drawn, 2 (the
// target clause) is filled like a selection, any other kind is underlined.
struct TextPreeditSegment {
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::int32_t Kind = 0;

    friend bool operator==(const TextPreeditSegment&, const TextPreeditSegment&) = default;
};

// The last replacement in an editor's text: at Position, RemovedLength bytes
// became InsertedLength bytes. Lets a presenter drop only the formatted lines
// the edit touched.
struct TextEditHint {
    std::uint64_t Position = 0;
    std::uint64_t RemovedLength = 0;
    std::uint64_t InsertedLength = 0;

    friend bool operator==(const TextEditHint&, const TextEditHint&) = default;
};

} // namespace Tovalin
