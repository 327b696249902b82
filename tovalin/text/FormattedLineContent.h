#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/text/TextRunShaper.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

// A caret position of a line, made at one edge of a grapheme.
struct TextCaretStop {
    // From the line's left edge.
    double x = 0.0;
    // From the line's start.
    std::uint32_t offset = 0;
    // 1 when made as the start of a grapheme, 0 when made as its end.
    std::uint8_t isLeading = 0;

    friend bool operator==(const TextCaretStop&, const TextCaretStop&) = default;
};

// What a line is shaped with.
struct TextRunProperties {
    double fontSize = 14.0;
    Typeface font;
    // 1 right-to-left, anything else left-to-right; handed to the analysis.
    std::int32_t baseDirection = 0;
    std::string language;
    std::vector<FontFeature> features;
    double letterSpacing = 0.0;
};

// One formatted line: its text, metrics, runs in visual order and caret stops.
// Copies share the run and stop vectors; whoever changes one of them first
// takes a private copy (the Mutable accessors).
class FormattedLineContent {
public:
    // Text up to this many bytes is held inline, so copying a short line never allocates.
    static constexpr std::size_t InlineTextCapacity = 15;

    std::string_view Text() const noexcept;
    void SetText(std::string_view text);
    // Null while the text is held inline.
    const std::shared_ptr<const std::string>& SharedText() const noexcept { return m_sharedText; }

    // One shared empty vector when the line holds none.
    const std::vector<TextShapedRun>& ShapedRuns() const noexcept;
    const std::vector<TextCaretStop>& CaretStops() const noexcept;
    const std::shared_ptr<const std::vector<TextShapedRun>>& ShapedRunsPointer() const noexcept { return m_runs; }
    const std::shared_ptr<const std::vector<TextCaretStop>>& CaretStopsPointer() const noexcept { return m_caretStops; }
    void SetShapedRuns(std::shared_ptr<const std::vector<TextShapedRun>> runs) noexcept { m_runs = std::move(runs); }
    void SetCaretStops(std::shared_ptr<const std::vector<TextCaretStop>> stops) noexcept { m_caretStops = std::move(stops); }
    // Copy on write: the vector is made private to this content first when anyone else holds it.
    std::vector<TextShapedRun>& MutableShapedRuns();
    std::vector<TextCaretStop>& MutableCaretStops();

    // The caret x of a line-relative offset; leading picks the stop before the
    // following grapheme where an offset has two positions.
    double GetCaretX(std::uint64_t offset, bool leading) const noexcept;

    // The largest right edge of the runs, at least 0.
    double width = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
    // From the line's top.
    double baseline = 0.0;
    double height = 0.0;
    bool caretStopsOrderedByOffset = true;
    // Long plain lines keep no stops: caret positions come from the runs' clusters.
    bool usesRunClusters = false;

    // A long text keeps of most of its lines only what wrapping and stacking
    // need: their text, runs and stops are let go and shaped again from the
    // layout's text when a query or a drawing needs them.
    bool IsShapingSetAside() const noexcept { return m_shapingSetAside; }
    // Names the set-aside shaping, the same in every copy and in the layouts
    // that take the line over, so that it is shaped again once for all of them.
    std::uint64_t SetAsideKey() const noexcept { return m_setAsideKey; }
    // Lets go of the text, runs and stops, keeping the metrics, the flags and
    // the whole-line selection below.
    void SetShapingAside() noexcept;
    // Takes the text, runs and stops of the same line formatted again.
    void RestoreShaping(const FormattedLineContent& shaped);
    // What selecting the whole line covers, kept for a line whose shaping is
    // set aside so that selecting much of a long text shapes none of it:
    // one rectangle from x, or none for a line without graphemes.
    double wholeSelectionX = 0.0;
    double wholeSelectionWidth = 0.0;
    bool hasWholeSelection = false;

private:
    double CaretXFromRuns(std::uint64_t offset) const noexcept;
    double CaretXFromOrderedStops(std::uint64_t offset, bool leading) const noexcept;
    double CaretXFromUnorderedStops(std::uint64_t offset, bool leading) const noexcept;

    std::array<char, InlineTextCapacity> m_inlineText {};
    std::uint8_t m_inlineLength = 0;
    std::shared_ptr<const std::string> m_sharedText;
    std::shared_ptr<const std::vector<TextShapedRun>> m_runs;
    std::shared_ptr<const std::vector<TextCaretStop>> m_caretStops;
    bool m_shapingSetAside = false;
    std::uint64_t m_setAsideKey = 0;
};

} // namespace Tovalin
