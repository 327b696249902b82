#pragma once

// How much of another program's text a clipboard read on this layer fetches,
// beyond what Windows states.

#include <cstddef>

namespace Win32Compat {

// While one lives on a thread, the text that thread reads with
// GetClipboardData(CF_UNICODETEXT) from another program on the desktop is
// fetched only up to `utf8Bytes` bytes and the start of one character more,
// and the block holds that beginning, cut after a whole character: a reader
// that takes no more than that sees whether the text went on, and a huge copy
// costs it neither the transfer nor the memory. Windows has the owner's whole
// block in memory already, so it has no such call; a reader there stops at
// its limit as it converts. Other readers still get the whole text.
class ClipboardTextReadLimit {
public:
    explicit ClipboardTextReadLimit(std::size_t utf8Bytes) noexcept;
    ~ClipboardTextReadLimit();
    ClipboardTextReadLimit(const ClipboardTextReadLimit&) = delete;
    ClipboardTextReadLimit& operator=(const ClipboardTextReadLimit&) = delete;

private:
    std::size_t m_previous;
};

} // namespace Win32Compat
