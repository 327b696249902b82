#include "tovalin/text/GraphemeWalker.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Tovalin {

// ICU reads the UTF-8 bytes in place through a UText, whose native indices
// are byte offsets; its break iterator backs up from an offset by its own
// safe rules, so a query reads a few code points round the offset.
struct GraphemeWalker::Iterator {
    UBreakIterator* breaks = nullptr;
    UText text = UTEXT_INITIALIZER;
    bool opened = false;

    ~Iterator()
    {
        if (breaks != nullptr)
            ubrk_close(breaks);
        utext_close(&text);
    }
};

GraphemeWalker::GraphemeWalker()
    : m_iterator(std::make_unique<Iterator>())
{
}

GraphemeWalker::~GraphemeWalker() = default;

bool GraphemeWalker::Reset(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&m_iterator->text, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return false;
    if (m_iterator->breaks == nullptr) {
        m_iterator->breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            m_iterator->breaks = nullptr;
            return false;
        }
    }
    ubrk_setUText(m_iterator->breaks, &m_iterator->text, &status);
    return U_SUCCESS(status);
}

std::size_t GraphemeWalker::SnapToCaretStop(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return text.size();
    if (offset == 0 || !Reset(text))
        return 0;
    // From the start of the code point the offset falls in: ICU would take
    // a boundary there as lying before the offset, not at it.
    std::size_t start = std::min<std::size_t>(offset, std::numeric_limits<std::int32_t>::max());
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
        --start;
    const auto at = static_cast<std::int32_t>(start);
    if (ubrk_isBoundary(m_iterator->breaks, at))
        return start;
    const std::int32_t before = ubrk_preceding(m_iterator->breaks, at);
    return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

std::uint64_t GraphemeWalker::CountCaretStops(std::string_view text)
{
    if (text.empty() || !Reset(text))
        return 0;
    std::uint64_t count = 0;
    ubrk_first(m_iterator->breaks);
    while (ubrk_next(m_iterator->breaks) != UBRK_DONE)
        ++count;
    return count;
}

std::size_t GraphemeWalker::PrefixOfCaretStops(std::string_view text, std::uint64_t count)
{
    if (count == 0 || text.empty() || !Reset(text))
        return 0;
    std::size_t end = 0;
    ubrk_first(m_iterator->breaks);
    for (std::uint64_t step = 0; step < count; ++step) {
        const std::int32_t next = ubrk_next(m_iterator->breaks);
        if (next == UBRK_DONE)
            break;
        end = static_cast<std::size_t>(next);
    }
    return end;
}

} // namespace Tovalin
