#pragma once

#include <cstddef>
#include <string>

namespace Tovalin::Bench {

// What a paste of prose brings: lines of `lineBytes` bytes (at least 40),
// line feed included, each begun with its number so that no two lines shape
// alike, cut at `bytes`.
inline std::string PastedLines(std::size_t bytes, std::size_t lineBytes = 100)
{
    std::string text;
    text.reserve(bytes + 100);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        std::string next = "Line " + std::to_string(line) + " of the pasted text";
        while (next.size() < lineBytes - 1)
            next += " and more words";
        next.resize(lineBytes - 1);
        text += next;
        text += '\n';
    }
    text.resize(bytes);
    return text;
}

} // namespace Tovalin::Bench
