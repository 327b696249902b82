#pragma once

#include <cstdint>

namespace Tovalin {

// A caret position: the leading edge puts it on the line that starts at a
// soft break, the trailing edge on the line that ends there.
struct TextCaretPosition {
    std::uint64_t Offset = 0;
    bool IsLeading = true;
};

// A range of preedit text: kind 0 is not drawn, 2 is filled like a
// selection, any other kind is underlined.
struct TextPreeditSegment {
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::int32_t Kind = 0;
};

// The last replacement made in an editor's text.
struct TextEditHint {
    std::uint64_t Position = 0;
    std::uint64_t RemovedLength = 0;
    std::uint64_t InsertedLength = 0;
};

} // namespace Tovalin
