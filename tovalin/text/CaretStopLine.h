#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tovalin {

// Where snapping an offset to a caret stop needs to look. A grapheme never
// spans a line feed nor starts or ends inside CR LF, so the caret stops of
// the line around an offset are those of the whole text, and typing into a
// long text analyses one line, not the text.
struct CaretStopLine {
    // The offset clamped to the text, or its snapped value when `decided`.
    std::size_t position = 0;
    // The line around `position`, without its line break.
    std::size_t start = 0;
    std::size_t end = 0;
    // True when `position` is a caret stop without analysing the line.
    bool decided = false;
};

inline CaretStopLine FindCaretStopLine(std::string_view text, std::int64_t offset)
{
    CaretStopLine line;
    const std::int64_t clamped = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
    line.position = static_cast<std::size_t>(clamped);
    if (line.position == 0 || line.position == text.size()) {
        line.decided = true;
        return line;
    }
    if (text[line.position] == '\n' && text[line.position - 1] == '\r') {
        --line.position;
        line.decided = true;
        return line;
    }
    const std::size_t previousFeed = text.rfind('\n', line.position - 1);
    line.start = previousFeed == std::string_view::npos ? 0 : previousFeed + 1;
    const std::size_t breakAfter = text.find_first_of("\r\n", line.position);
    line.end = breakAfter == std::string_view::npos ? text.size() : breakAfter;
    line.decided = line.position == line.start || line.position == line.end;
    return line;
}

} // namespace Tovalin
