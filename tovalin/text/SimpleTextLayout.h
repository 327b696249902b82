#pragma once

#include "tovalin/text/TextLayout.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// The one implementation of TextLayout: breaks paragraphs into lines (at
// mandatory breaks, and at break opportunities when wrapping), trims,
// justifies and aligns them, and answers geometry from their caret stops or,
// for long plain lines, from their runs' clusters.
class SimpleTextLayout final : public TextLayout {
public:
    // Use TextLayout::Create; the request's font size is already effective.
    // With a previous layout, the lines of each paragraph it holds unchanged
    // are taken from it instead of being formatted again.
    SimpleTextLayout(const TextLayoutRequest& request, ShapedTextCache& cache, const SimpleTextLayout* previous = nullptr);
    // The same, moving the lines out of a previous layout that is used up.
    SimpleTextLayout(const TextLayoutRequest& request, ShapedTextCache& cache, std::unique_ptr<SimpleTextLayout> previous);

    // Whether a layout of the request may take this one's analysis and edit it.
    bool CanEditAnalysisFor(const TextLayoutRequest& request) const noexcept;
    // TextLayout::MeasureFromLines, laying out through the given line cache.
    std::optional<Size> MeasureFromOwnLines(
        const TextLayoutRequest& settings, std::string_view text, ShapedTextCache& cache) const;

    const std::string& GetText() const noexcept override { return m_analysis.Text(); }
    bool HasTheLinesOf(const TextLayoutRequest& settings, std::string_view text) const override;
    const std::vector<FormattedLine>& GetLines() const noexcept override;
    std::uint64_t GetMemoryCost() const noexcept override;
    Size GetSize() const noexcept override { return m_size; }
    Rect GetCaretBounds(TextCaretPosition position) const override;
    TextCaretPosition NextCaretPosition(TextCaretPosition position) const override;
    TextCaretPosition PreviousCaretPosition(TextCaretPosition position) const override;
    std::vector<Rect> GetSelectionRects(std::uint64_t a, std::uint64_t b) const override;
    TextHitTestResult HitTest(Point point) const override;
    void ForEachGlyphRun(Point origin, const Rect& clip, std::uint64_t start, std::uint64_t end,
        GlyphRunCallback callback) const override;
    void ForEachGlyphRunInRange(
        Point origin, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const override;
    double GetFontSize() const noexcept override { return m_fontSize; }

private:
    struct BuildState;
    struct ReusedParagraphs;

    SimpleTextLayout(const TextLayoutRequest& request, ShapedTextCache& cache, const SimpleTextLayout* previous,
        SimpleTextLayout* usedUp);

    static UnicodeTextAnalysis AnalyseText(const TextLayoutRequest& request, const SimpleTextLayout* previous);
    bool HasSameSettings(const TextLayoutRequest& request, std::uint64_t servicesGeneration) const noexcept;
    // The same settings but a wider wrapping width, at which a paragraph that
    // made one line here makes the same line again.
    bool HasSameSettingsButNarrower(const TextLayoutRequest& request, std::uint64_t servicesGeneration) const noexcept;
    // The same settings but a narrower wrapping width, at which a paragraph
    // that made one line here makes it again when the line's fit width allows.
    bool HasSameSettingsButWider(const TextLayoutRequest& request, std::uint64_t servicesGeneration) const noexcept;
    void BuildLines(BuildState& state, ReusedParagraphs* reuse);
    UnicodeTextAnalysis TakeOrAnalyseText(const TextLayoutRequest& request, const SimpleTextLayout* previous,
        SimpleTextLayout* usedUp);
    void BuildLinesFromUsedUp(BuildState& state, const TextLayoutRequest& request, SimpleTextLayout& usedUp);
    bool BuildLinesAroundEdit(BuildState& state, const UnicodeTextAnalysisChange& change, SimpleTextLayout& usedUp);
    bool FindParagraphsAroundEdit(const UnicodeTextAnalysisChange& change, const SimpleTextLayout& usedUp,
        std::size_t& first, std::size_t& next) const;
    void BuildLinesAtOtherWidth(BuildState& state, const std::optional<UnicodeTextAnalysisChange>& change,
        SimpleTextLayout& usedUp);
    void BuildParagraph(BuildState& state, const UnicodeParagraph& paragraph) const;
    void FinishLines(BuildState& state);
    bool ReuseParagraphLines(BuildState& state, ReusedParagraphs& reuse, const UnicodeParagraph& paragraph);
    void BuildParagraphWithoutWrapping(BuildState& state, std::size_t start, std::size_t end) const;
    void BuildParagraphWrapped(BuildState& state, std::size_t start, std::size_t end) const;
    void FillWidthCache(BuildState& state, const UnicodeParagraph& paragraph) const;
    FormattedLineContent FormatTrimmedLine(const BuildState& state, std::size_t start, std::size_t length) const;
    void CommitLine(BuildState& state, std::size_t start, std::size_t length, bool endsByWrapping) const;
    static void JustifyLine(FormattedLineContent& content, double maxWidth, std::string_view lineText);
    // Sets a plain line's shaping aside once the lines kept shaped in this
    // build pass their budget, when what selecting all of it covers fits in
    // the line's record.
    static void SetShapingAsidePastBudget(BuildState& state, FormattedLineContent& content, bool plain);
    // The rectangles selecting [from, to) (line-relative) of a line adds.
    static void AppendLineSelection(
        std::vector<Rect>& rects, const FormattedLineContent& content, double top, std::uint64_t from, std::uint64_t to);
    // The line's content with its runs and stops, shaped again when they were
    // set aside; the recently used of those are kept.
    FormattedLineContent ShapedContentOf(const FormattedLine& line) const;
    // The lines the previous layout shaped again, for the lines taken from it.
    void TakeReshapedLines(const SimpleTextLayout& previous, SimpleTextLayout* usedUp);

    // A line's start, with the shift its place may still owe (see m_shiftedFrom).
    std::uint64_t StartOf(const FormattedLine& line) const noexcept
    {
        const auto index = static_cast<std::size_t>(&line - m_lines.data());
        return index >= m_shiftedFrom ? line.start + m_shift : line.start;
    }
    std::uint64_t LineEnd(const FormattedLine& line) const noexcept;
    std::uint64_t OffsetInLine(const FormattedLine& line, std::uint64_t relative) const noexcept;
    // Writes the owed shift into the lines up to index, or takes it back out
    // of the lines from index on, so that it is owed from index on.
    void MoveShiftBoundary(std::size_t index) const noexcept;

    TextCaretPosition MoveCaret(TextCaretPosition position, int direction) const;
    std::size_t LineIndexForCaret(std::uint64_t offset, bool leading) const noexcept;
    void EnumerateRuns(Point origin, const Rect* clip, std::uint64_t start, std::uint64_t end,
        GlyphRunCallback callback) const;

    double m_fontSize = 14.0;
    // What the lines were built with besides the text, so that a later layout
    // knows whether it may take them over.
    TextLayoutRequest m_settings;
    std::uint64_t m_servicesGeneration = 0;
    UnicodeTextAnalysis m_analysis;
    // Mutable only for the owed shift below, which GetLines writes in.
    mutable std::vector<FormattedLine> m_lines;
    // The lines from this index on start m_shift bytes after their start
    // field says: an edit adds what it moves the text after it by here
    // instead of writing every later line, and the next edit writes it into
    // the lines between the two, so typing at one place writes nothing after it.
    mutable std::size_t m_shiftedFrom = 0;
    mutable std::uint64_t m_shift = 0;
    // The index of each paragraph's first line, and one past the last paragraph's lines.
    std::vector<std::size_t> m_paragraphLines;
    Size m_size;

    // Lines whose shaping was set aside, shaped again for a query or a
    // drawing: a screenful of them stays, the one used longest ago goes first.
    struct ReshapedLine {
        std::uint64_t key = 0;
        FormattedLineContent content;
        std::uint64_t lastUse = 0;
        std::uint64_t cost = 0;
    };
    mutable std::vector<ReshapedLine> m_reshapedLines;
    mutable std::uint64_t m_reshapedUse = 0;
    mutable std::uint64_t m_reshapedBytes = 0;
};

} // namespace Tovalin
