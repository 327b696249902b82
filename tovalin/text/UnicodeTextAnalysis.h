#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

enum class UnicodeLineBreak : std::uint8_t {
    None = 0,
    Allowed = 1,
    Mandatory = 2,
};

// The analysed UTF-8 text: grapheme boundaries (caret stops), bidi paragraphs
// and levels, and script runs. Offsets are UTF-8 byte offsets; ICU's UTF-16
// stays inside. Immutable after construction and cheap to copy.
class UnicodeTextAnalysis {
public:
    struct Paragraph {
        std::size_t start = 0;
        // Includes the separator.
        std::size_t length = 0;
        std::size_t separatorLength = 0;
        std::uint8_t baseLevel = 0;
    };
    struct ScriptRun {
        std::size_t start = 0;
        std::size_t length = 0;
        // ISO 15924, four ASCII letters with the first in the high byte.
        std::uint32_t scriptTag = 0;
    };
    struct BidiRun {
        std::size_t start = 0;
        std::size_t length = 0;
        std::uint8_t level = 0;
    };

    // baseDirection 1 is right-to-left, anything else left-to-right.
    UnicodeTextAnalysis(std::string_view text, std::int32_t baseDirection, std::string_view language);

    const std::string& Text() const noexcept;
    std::size_t Length() const noexcept;

    bool IsCaretStop(std::size_t offset) const noexcept;
    // The text length when there is no later stop.
    std::size_t NextCaretStop(std::size_t offset) const noexcept;
    // 0 when there is no earlier stop.
    std::size_t PreviousCaretStop(std::size_t offset) const noexcept;

    // The break before the offset; the text length is always Mandatory, None past it.
    UnicodeLineBreak GetLineBreak(std::size_t offset) const noexcept;
    // A hash of the bidi levels and script runs over the range.
    std::uint64_t GetRangeSignature(std::size_t offset, std::size_t length) const noexcept;
    // Bytes held, saturating.
    std::uint64_t GetMemoryCost() const noexcept;

    const std::vector<Paragraph>& GetParagraphs() const noexcept;
    // The level of the bidi run holding the offset, else the last paragraph's base level.
    std::uint8_t GetBidiLevel(std::size_t offset) const noexcept;
    const std::vector<ScriptRun>& GetScriptRuns() const noexcept;
    // The runs of [start, start + length) in visual order; the range must lie in one paragraph.
    std::vector<BidiRun> GetVisualRuns(std::size_t start, std::size_t length) const;

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// The largest caret stop below the text's end where a line may break
// (mandatory breaks do not count), or -1; analyses the text alone.
std::int64_t FindLastLineBreakOpportunity(std::string_view text);
// Whether the code point at the offset is U+0020 or U+0009.
bool IsSpaceOrTabAt(std::string_view text, std::size_t offset) noexcept;

} // namespace Tovalin
