#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Tovalin {

class UnicodeTextAnalysis;

// Caret-stop and word-start moves over UTF-8 byte offsets. Offsets are
// clamped to [0, length] first. The InString forms analyse the string on
// every call (left-to-right, no language) and so throw std::invalid_argument
// for ill-formed UTF-8; callers that move repeatedly hold an analysis.
class TextNavigation {
public:
    static std::int32_t NextCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept;
    static std::int32_t PreviousCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept;
    // The clamped offset when it is a caret stop, else the stop before it.
    static std::int32_t SnapToCaretStop(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept;
    // Word starts skip words made only of white space.
    static std::int32_t NextWordStart(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept;
    static std::int32_t PreviousWordStart(const UnicodeTextAnalysis& analysis, std::int32_t offset) noexcept;

    static std::int32_t NextCaretStopInString(std::string_view text, std::int32_t offset);
    static std::int32_t PreviousCaretStopInString(std::string_view text, std::int32_t offset);
    static std::int32_t SnapToCaretStopInString(std::string_view text, std::int32_t offset);
    static std::int32_t NextWordStartInString(std::string_view text, std::int32_t offset);
    static std::int32_t PreviousWordStartInString(std::string_view text, std::int32_t offset);
    // The word around offset as (start, end); (length, length) at or past the end.
    static std::pair<std::int32_t, std::int32_t> WordRangeAt(std::string_view text, std::int32_t offset);
};

// The break helpers behind one shared stateless object.
class TextBreakHelpers {
public:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    static const TextBreakHelpers& Instance() noexcept;

    bool IsSpaceOrTabAt(std::string_view text, std::size_t offset) const noexcept;
    // The last offset before the end where a line may break, or None.
    std::size_t FindLastLineBreakOpportunity(std::string_view text) const;
};

} // namespace Tovalin
