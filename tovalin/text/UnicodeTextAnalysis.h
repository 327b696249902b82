#pragma once

#include "tovalin/tree/VisualPropertyTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

enum class UnicodeLineBreak : std::uint8_t {
    None = 0,
    Allowed = 1,
    Mandatory = 2,
};

struct UnicodeParagraph {
    std::uint64_t offset = 0;
    // Includes the separator.
    std::uint64_t length = 0;
    // 2 for CR LF; 0 for a last paragraph without one.
    std::uint64_t separatorLength = 0;
    std::uint8_t baseLevel = 0;
};

struct UnicodeScriptRun {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // ISO 15924, four ASCII letters with the first in the high byte; 0 when the script has no code.
    std::uint32_t scriptTag = 0;
};

struct UnicodeBidiRun {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Odd levels are right-to-left.
    std::uint8_t level = 0;
};

// What an edit of an analysis analysed again, in the edited text's offsets.
struct UnicodeTextAnalysisChange {
    // [start, oldEnd) of the old text became [start, newEnd): whole paragraphs,
    // each end at the text's edge or after a line feed or carriage return.
    std::uint64_t start = 0;
    std::uint64_t oldEnd = 0;
    std::uint64_t newEnd = 0;
    // Their paragraphs, from this index on: oldParagraphs of them became newParagraphs.
    std::size_t firstParagraph = 0;
    std::size_t oldParagraphs = 0;
    std::size_t newParagraphs = 0;
    // Outside [scriptStart, scriptEnd) every byte has the script it had,
    // so script runs clipped to a range there are the old ones, moved.
    std::uint64_t scriptStart = 0;
    std::uint64_t scriptEnd = 0;
};

// The analysed UTF-8 text: caret stops (grapheme boundaries), word boundaries,
// line-break opportunities, bidi paragraphs and levels, and script runs.
// Offsets are UTF-8 byte offsets; ICU's UTF-16 stays inside construction.
// A record never changes while handles share it: copies share one record and
// may be queried on any thread; Edit changes only a record its handle holds alone.
class UnicodeTextAnalysis {
public:
    struct Impl;

    // baseDirection 1 (right-to-left) gives every paragraph base level 1,
    // anything else 0; the direction is never detected from the text.
    UnicodeTextAnalysis(std::string_view text, std::int32_t baseDirection, std::string_view language);
    UnicodeTextAnalysis(std::string_view text, FlowDirection baseDirection, std::string_view language);
    // The analysis of text with the previous analysis' direction and language,
    // equal to a fresh one; where text differs from the previous text by an
    // edit, only the paragraphs around the edit are analysed again.
    UnicodeTextAnalysis(const UnicodeTextAnalysis& previous, std::string_view text);

    // Replaces [position, position + removed) of the text with inserted. The
    // result equals a fresh analysis of the edited text, but only the
    // paragraphs around the edit are analysed again, and a record this handle
    // holds alone is edited in place (a shared one is copied first), so the
    // cost follows the edit and what moves after it, not the text. Throws
    // std::out_of_range for a range outside the text, and as construction
    // does for the edited text; after a throw the analysis is unchanged.
    UnicodeTextAnalysisChange Edit(std::uint64_t position, std::uint64_t removed, std::string_view inserted);

    const std::string& GetText() const noexcept;
    // The name the layout code knows it by.
    const std::string& Text() const noexcept { return GetText(); }
    std::size_t Length() const noexcept;
    const std::string& GetLanguage() const noexcept;

    // False past the end.
    bool IsCaretStop(std::uint64_t offset) const noexcept;
    // The text length when offset is at or past it.
    std::uint64_t NextCaretStop(std::uint64_t offset) const noexcept;
    // The largest stop below min(offset, length + 1); 0 for offset 0.
    std::uint64_t PreviousCaretStop(std::uint64_t offset) const noexcept;

    bool IsWordBoundary(std::uint64_t offset) const noexcept;
    std::uint64_t NextWordBoundary(std::uint64_t offset) const noexcept;
    std::uint64_t PreviousWordBoundary(std::uint64_t offset) const noexcept;

    // What may happen before offset; None past the end.
    UnicodeLineBreak GetLineBreak(std::uint64_t offset) const noexcept;

    std::span<const UnicodeParagraph> GetParagraphs() const noexcept;
    std::span<const UnicodeScriptRun> GetScriptRuns() const noexcept;
    // The level of the byte at offset; outside every paragraph, the last paragraph's base level.
    std::uint8_t GetBidiLevel(std::uint64_t offset) const noexcept;
    // The runs of the bidi line [offset, offset + length) in visual order; empty for an
    // empty range or one outside the text. Throws std::out_of_range when the line leaves
    // its paragraph.
    std::vector<UnicodeBidiRun> GetLineRuns(std::uint64_t offset, std::uint64_t length) const;
    // A hash of the levels and script runs over the range; equal ranges of equal
    // analyses hash equal, so formatted lines can be cached by it.
    std::uint64_t GetRangeSignature(std::uint64_t offset, std::uint64_t length) const noexcept;
    // Saturating estimate of the bytes the analysis holds.
    std::uint64_t GetMemoryCost() const noexcept;

private:
    std::shared_ptr<const Impl> m_impl;
};

// The largest caret stop below the end where a line may break (Mandatory does
// not count), or -1. Analyses the text left-to-right with no language, so
// ill-formed UTF-8 throws std::invalid_argument.
std::int64_t FindLastLineBreakOpportunity(std::string_view text);
// Whether the code point at offset is U+0020 or U+0009; false past the end.
bool IsSpaceOrTabAt(std::string_view text, std::uint64_t offset) noexcept;

} // namespace Tovalin
