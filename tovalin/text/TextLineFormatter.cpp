/*
 * Shapes one line of text and gathers its width, vertical metrics and caret stops into a
 * FormattedLineContent. FormatLine does the work: it tries the cache, shapes through
 * TextRunShaper, derives the rest from the runs and hands the result to the cache. FormatText and
 * MeasureWidth analyse a string first and then go through it. A line that CanUseRunClusters
 * accepts carries no separate caret stops.
 */
#include "tovalin/text/TextLineFormatter.h"

#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>

namespace Tovalin {
namespace {

// Two stops of one offset closer than this are one position.
constexpr double LineStopTolerance = 0.0001;

// Holds the largest value seen for each part, not a total.
struct LineMetricsSum {
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
};

void IncludeLineTypeface(LineMetricsSum& metrics, const GlyphTypeface* typeface, double fontSize) noexcept
{
    // Used when there is no typeface; at font size 20 they give 16, 4 and 4. A typeface reporting
    // less than one unit per em keeps 1000, which rules out dividing by zero.
    double unitsPerEm = 1000.0;
    double ascent = 800.0;
    double descent = 200.0;
    double lineGap = 200.0;
    if (typeface != nullptr) {
        if (typeface->GetUnitsPerEm() >= 1)
            unitsPerEm = typeface->GetUnitsPerEm();
        ascent = typeface->GetMetrics().ascent;
        descent = typeface->GetMetrics().descent;
        lineGap = typeface->GetMetrics().lineGap;
    }
    // Negative font values count as zero, so they cannot shrink the line.
    metrics.ascent = std::max(metrics.ascent, std::max(0.0, ascent * fontSize / unitsPerEm));
    metrics.descent = std::max(metrics.descent, std::max(0.0, descent * fontSize / unitsPerEm));
    metrics.lineGap = std::max(metrics.lineGap, std::max(0.0, lineGap * fontSize / unitsPerEm));
}

void SetLineMetrics(FormattedLineContent& content, const std::vector<TextShapedRun>& runs,
    const GlyphTypeface* primary, double fontSize) noexcept
{
    LineMetricsSum metrics;
    if (runs.empty())
        IncludeLineTypeface(metrics, primary, fontSize);
    for (const TextShapedRun& run : runs)
        IncludeLineTypeface(metrics, run.Typeface.get(), fontSize);
    if (!(metrics.ascent > 0.0) && !(metrics.descent > 0.0))
        metrics = LineMetricsSum { 0.8 * fontSize, 0.2 * fontSize, 0.2 * fontSize };
    content.ascent = metrics.ascent;
    content.descent = metrics.descent;
    content.lineGap = metrics.lineGap;
    // Half the line gap goes above the ascent: ascent 16, descent 4 and gap 4 give baseline 18 and
    // height 24. The height never falls below the font size.
    content.baseline = metrics.ascent + metrics.lineGap / 2.0;
    content.height = std::max(metrics.ascent + metrics.descent + metrics.lineGap, fontSize);
}

void AddLineStop(std::vector<TextCaretStop>& stops, double x, std::uint32_t offset, std::uint8_t leading)
{
    if (!stops.empty()) {
        TextCaretStop& last = stops.back();
        // Where one cluster ends and the next begins, both report the same place. The pair becomes
        // one stop, and taking the smaller flag lets trailing (0) win over leading (1).
        if (last.offset == offset && std::abs(last.x - x) < LineStopTolerance) {
            last.isLeading = std::min(last.isLeading, leading);
            return;
        }
    }
    stops.push_back(TextCaretStop { x, offset, leading });
}

// Orders by x first, so offsets may fall along a right-to-left line. The offset and the flag only
// break ties.
bool StopOrder(const TextCaretStop& a, const TextCaretStop& b) noexcept
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return a.isLeading < b.isLeading;
}

// The line's text is not part of the key; Find receives it separately. Whatever changes the
// shaping has to be in here, or a line shaped with other settings could be returned.
ShapedTextCache::Key MakeLineKey(
    std::uint64_t generation, const TextRunProperties& properties, std::uint64_t rangeSignature)
{
    ShapedTextCache::Key key;
    key.generation = generation;
    key.fontSize = properties.fontSize;
    key.family = properties.font.family.Name;
    key.weight = properties.font.weight.Value;
    key.style = static_cast<std::int32_t>(properties.font.style);
    key.stretch = static_cast<std::int32_t>(properties.font.stretch);
    key.baseDirection = properties.baseDirection;
    key.language = properties.language;
    key.letterSpacing = properties.letterSpacing;
    key.rangeSignature = rangeSignature;
    key.features = properties.features;
    return key;
}

// Bidi runs never cross a paragraph, so a range holding a paragraph separator
// is shaped paragraph by paragraph, each piece placed after the one before.
std::vector<TextShapedRun> TextLineFormatterShapeParagraphs(const UnicodeTextAnalysis& analysis, std::size_t start,
    std::size_t length, const TextShapingProperties& shaping)
{
    const std::size_t end = start + length;
    const std::span<const UnicodeParagraph> paragraphs = analysis.GetParagraphs();
    // Finds the first paragraph that ends after start, which needs the paragraphs in text order.
    auto paragraph = std::upper_bound(paragraphs.begin(), paragraphs.end(), start,
        [](std::size_t offset, const UnicodeParagraph& p) { return offset < p.offset + p.length; });
    if (length == 0 || paragraph == paragraphs.end() || end <= paragraph->offset + paragraph->length)
        return TextRunShaper::Instance().ShapeText(analysis, start, length, shaping);

    std::vector<TextShapedRun> runs;
    double pieceX = 0.0;
    for (; paragraph != paragraphs.end() && paragraph->offset < end; ++paragraph) {
        const std::size_t pieceStart = std::max<std::size_t>(start, paragraph->offset);
        const std::size_t pieceEnd = std::min<std::size_t>(end, paragraph->offset + paragraph->length);
        double pieceWidth = 0.0;
        for (TextShapedRun& run : TextRunShaper::Instance().ShapeText(analysis, pieceStart, pieceEnd - pieceStart, shaping)) {
            // The width is read before run.x is shifted, as it counts from the piece's own left
            // edge.
            pieceWidth = std::max(pieceWidth, run.x + run.width);
            // Shaped offsets count from the piece. For a range starting at 10 and a piece at 16, 6
            // is added so that they count from the range.
            run.Start += pieceStart - start;
            run.x += pieceX;
            runs.push_back(std::move(run));
        }
        pieceX += pieceWidth;
    }
    return runs;
}

} // namespace

const TextLineFormatter& TextLineFormatter::Instance()
{
    static const TextLineFormatter formatter;
    return formatter;
}

FormattedLineContent TextLineFormatter::FormatLine(const UnicodeTextAnalysis& analysis, std::size_t start,
    std::size_t length, const TextRunProperties& properties, ShapedTextCache* cache, std::uint64_t sourceOffset) const
{
    const std::size_t textLength = analysis.Length();
    if (start > textLength || length > textLength - start)
        throw std::out_of_range(OutsideTextMessage);
    const std::string_view lineText = std::string_view(analysis.Text()).substr(start, length);

    const std::uint64_t generation = TextServicesScope::Generation();
    std::optional<ShapedTextCache::Key> key;
    if (cache != nullptr) {
        cache->SyncGeneration(generation);
        if (cache->LookupAllowed(length)) {
            key = MakeLineKey(generation, properties, analysis.GetRangeSignature(start, length));
            if (auto hit = cache->Find(*key, lineText))
                return std::move(*hit);
        }
        // Also counts lines the cache will not take because of their length. Their key stays
        // empty, so nothing is inserted at the end.
        cache->RecordMiss();
    }

    TextShapingProperties shaping;
    shaping.fontSize = properties.fontSize;
    shaping.fontRequest = properties.font;
    shaping.language = properties.language;
    shaping.features = properties.features;
    shaping.letterSpacing = properties.letterSpacing;
    // The result is not checked; a primary typeface left null is covered by the default metrics in
    // IncludeLineTypeface.
    FontManager::Instance().TryGetGlyphTypeface(properties.font, shaping.primaryTypeface);
    auto runs = std::make_shared<std::vector<TextShapedRun>>(
        TextLineFormatterShapeParagraphs(analysis, start, length, shaping));

    FormattedLineContent content;
    content.SetText(lineText);
    // Takes the furthest right edge, so the order of the runs does not matter.
    for (const TextShapedRun& run : *runs)
        content.width = std::max(content.width, run.x + run.width);
    content.usesRunClusters = CanUseRunClusters(length, *runs);
    if (!content.usesRunClusters) {
        auto stops = std::make_shared<std::vector<TextCaretStop>>(BuildCaretStops(length, *runs));
        // Stops are sorted by x, so this holds for a left-to-right line and fails where a
        // right-to-left run makes offsets fall.
        content.caretStopsOrderedByOffset = std::is_sorted(stops->begin(), stops->end(),
            [](const TextCaretStop& a, const TextCaretStop& b) { return a.offset < b.offset; });
        if (!stops->empty())
            content.SetCaretStops(std::move(stops));
    }
    // Must come before the runs are moved into the content below.
    SetLineMetrics(content, *runs, shaping.primaryTypeface.get(), properties.fontSize);
    content.SetShapedRuns(std::move(runs));

    if (key)
        cache->Insert(std::move(*key), content, sourceOffset);
    return content;
}

FormattedLineContent TextLineFormatter::FormatText(std::string_view text, const TextRunProperties& properties,
    ShapedTextCache* cache, std::uint64_t sourceOffset) const
{
    // The analysis is made on each call, even when the cache already holds the line.
    const UnicodeTextAnalysis analysis(text, properties.baseDirection, properties.language);
    return FormatLine(analysis, 0, text.size(), properties, cache, sourceOffset);
}

double TextLineFormatter::MeasureWidth(
    std::string_view text, const TextRunProperties& properties, ShapedTextCache* cache) const
{
    // Formats the whole line, so measuring with a cache can also serve later formatting.
    return FormatText(text, properties, cache).width;
}

std::vector<TextCaretStop> TextLineFormatter::BuildCaretStops(
    std::size_t lineLength, const std::vector<TextShapedRun>& runs)
{
    std::vector<TextCaretStop> stops;
    stops.reserve(lineLength + 1);
    for (const TextShapedRun& run : runs) {
        for (const RunCaretStop& cluster : run.CaretStops) {
            const std::uint64_t s = std::min<std::uint64_t>(lineLength, run.Start + cluster.offset);
            const std::uint64_t e = std::min<std::uint64_t>(lineLength, s + cluster.length);
            const double left = run.x + cluster.x;
            const double right = left + cluster.width;
            const auto startOffset = static_cast<std::uint32_t>(s);
            const auto endOffset = static_cast<std::uint32_t>(e);
            // A right-to-left cluster starts at its right edge: from x 10 with width 8, the
            // leading stop is at 18 and the trailing one at 10.
            if (run.IsRightToLeft) {
                AddLineStop(stops, right, startOffset, 1);
                AddLineStop(stops, left, endOffset, 0);
            } else {
                AddLineStop(stops, left, startOffset, 1);
                AddLineStop(stops, right, endOffset, 0);
            }
        }
    }
    // An empty line still gets one caret place, and the merging below relies on a first element.
    if (stops.empty())
        stops.push_back(TextCaretStop { 0.0, 0, 1 });
    std::stable_sort(stops.begin(), stops.end(), StopOrder);

    // AddLineStop only compares stops added one after the other. Sorting can bring equal ones from
    // different runs together, so they are merged again in place, with kept as the index of the
    // last one retained.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const TextCaretStop& last = stops[kept];
        if (stops[i].offset == last.offset && std::abs(stops[i].x - last.x) < LineStopTolerance)
            continue;
        stops[++kept] = stops[i];
    }
    stops.resize(kept + 1);
    return stops;
}

// Tells whether the runs' own clusters can stand in for a list of stops: the runs must be
// monotonic, join without gaps and cover the line from 0 to its end. Lines shorter than
// RunsOnlyMinimumLength get explicit stops instead.
bool TextLineFormatter::CanUseRunClusters(std::size_t lineLength, const std::vector<TextShapedRun>& runs) noexcept
{
    if (lineLength < RunsOnlyMinimumLength || runs.empty() || runs.front().Start != 0)
        return false;
    if (runs.back().Start + runs.back().Length != lineLength)
        return false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].IsMonotonic)
            return false;
        if (i == 0)
            continue;
        const TextShapedRun& previous = runs[i - 1];
        // A run covering [0, 40) must be followed by one starting at 40, placed no further left
        // than the first one's right edge.
        if (runs[i].Start != previous.Start + previous.Length || runs[i].x < previous.x + previous.width)
            return false;
    }
    return true;
}

} // namespace Tovalin
