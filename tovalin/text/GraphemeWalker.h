#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Tovalin {

// Grapheme cluster boundaries (caret stops) of well-formed UTF-8 text, found
// by walking the bytes where they are asked for: unlike a whole analysis it
// holds nothing per byte of the text, so a long text or a long line costs
// its walk and never memory in proportion. Not thread-safe; one per user.
class GraphemeWalker {
public:
    GraphemeWalker();
    ~GraphemeWalker();
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    // The offset when it is a caret stop of text, else the stop before it;
    // past the end, the end. Looks only near the offset.
    std::size_t SnapToCaretStop(std::string_view text, std::size_t offset);
    // The grapheme clusters of text.
    std::uint64_t CountCaretStops(std::string_view text);
    // The bytes of the first count grapheme clusters of text (all of it when
    // it holds fewer); walks no further than they reach.
    std::size_t PrefixOfCaretStops(std::string_view text, std::uint64_t count);

private:
    struct Iterator;
    // Points the iterator at text; false, with nothing to walk, when ICU fails.
    bool Reset(std::string_view text);

    std::unique_ptr<Iterator> m_iterator;
};

} // namespace Tovalin
