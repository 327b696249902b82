#pragma once

#include "tovalin/text/FormattedLineContent.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tovalin {

class ShapedTextCache;
class UnicodeTextAnalysis;

// Shapes a range of analysed text into one line with its metrics and caret
// stops, through a line cache when one is given. Holds no state.
class TextLineFormatter {
public:
    // Lines at least this long that are plain left-to-right keep no caret stops.
    static constexpr std::size_t RunsOnlyMinimumLength = 16384;
    static constexpr const char* OutsideTextMessage = "Formatted line is outside the analyzed text.";

    static const TextLineFormatter& Instance();

    // Throws std::out_of_range when [start, start + length) leaves the text;
    // sourceOffset is what the cache entry records for range invalidation.
    FormattedLineContent FormatLine(const UnicodeTextAnalysis& analysis, std::size_t start, std::size_t length,
        const TextRunProperties& properties, ShapedTextCache* cache, std::uint64_t sourceOffset) const;
    // Analyses the text alone with the properties' direction and language.
    FormattedLineContent FormatText(std::string_view text, const TextRunProperties& properties,
        ShapedTextCache* cache = nullptr, std::uint64_t sourceOffset = 0) const;
    double MeasureWidth(std::string_view text, const TextRunProperties& properties, ShapedTextCache* cache = nullptr) const;

    // The caret stops of a line of the given length from its runs, sorted by x, offset and edge.
    static std::vector<TextCaretStop> BuildCaretStops(std::size_t lineLength, const std::vector<TextShapedRun>& runs);
    // Whether the runs allow a line of the given length to go without stops.
    static bool CanUseRunClusters(std::size_t lineLength, const std::vector<TextShapedRun>& runs) noexcept;
};

} // namespace Tovalin
