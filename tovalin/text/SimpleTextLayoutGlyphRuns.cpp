/*
 * Hands the glyphs of a laid-out text to a callback as positioned runs, for a text range and, when
 * given, a clip rectangle. The two public entry points refuse empty input and forward to
 * EnumerateRuns, which finds the first line by binary search, walks down until a line lies past
 * the range or the clip, and shapes a line just before its runs are needed. A run inside both
 * limits goes out whole; a cut one goes through a cluster search or a glyph-by-glyph scan. Nothing
 * in the layout's lines is changed here.
 */
#include "tovalin/text/SimpleTextLayout.h"

#include "tovalin/text/GlyphRun.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {
namespace {

struct GlyphRunPlacement {
    double left = 0.0;
    double baseline = 0.0;
    double fontSize = 14.0;
};

// Takes x apart from the placement because a stretch may begin in the middle of the run, right of
// at.left. The range is passed as pointers into run.Glyphs, which belong to content that
// EnumerateRuns holds for one line at a time.
void EmitGlyphs(const TextShapedRun& run, std::size_t first, std::size_t last, double x, const GlyphRunPlacement& at,
    GlyphRunCallback& callback)
{
    if (first >= last)
        return;
    callback(GlyphRun(run.Typeface.get(), at.fontSize, run.Text, run.Glyphs.data() + first, run.Glyphs.data() + last,
        Point { x, at.baseline }));
}

// Each stretch of neighbouring glyphs whose clusters fall in [start, end) (run-relative) becomes one run.
void EmitGlyphStretches(const TextShapedRun& run, std::uint64_t start, std::uint64_t end,
    const GlyphRunPlacement& at, GlyphRunCallback& callback)
{
    // The pen moves past unselected glyphs too, so a stretch starts where its first glyph really
    // stands. With left 100 and three advances of 10, selecting the middle cluster alone emits one
    // glyph at x 110.
    double pen = at.left;
    std::size_t first = 0;
    double firstPen = 0.0;
    bool inside = false;
    for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
        const std::uint64_t cluster = run.Glyphs[i].cluster;
        const bool selected = cluster >= start && cluster < end;
        if (selected && !inside) {
            first = i;
            firstPen = pen;
            inside = true;
        } else if (!selected && inside) {
            EmitGlyphs(run, first, i, firstPen, at, callback);
            inside = false;
        }
        pen += run.Glyphs[i].advance;
    }
    // A stretch that reaches the run's last glyph has no unselected glyph after it to close it.
    if (inside)
        EmitGlyphs(run, first, run.Glyphs.size(), firstPen, at, callback);
}

// A run whose clusters ascend left to right: only the clusters that meet the
// clip are looked at, found by binary search.
void EmitClippedAscendingRun(const TextShapedRun& run, double clipLeft, double clipRight, std::uint64_t start,
    std::uint64_t end, const GlyphRunPlacement& at, GlyphRunCallback& callback)
{
    const auto& clusters = run.CaretStops;
    if (clusters.empty())
        return;
    const double from = clipLeft - at.left;
    const double to = clipRight - at.left;
    // Clusters touching the clip's edge are kept. With clusters 10 wide at 0, 10, 20 and 30 and a
    // clip from 12 to 25, the searches give first 1 and last 3, so the clusters at 10 and 20 stay.
    auto first = std::partition_point(
        clusters.begin(), clusters.end(), [&](const RunCaretStop& c) { return c.x + c.width < from; });
    auto last = std::partition_point(first, clusters.end(), [&](const RunCaretStop& c) { return !(c.x > to); });
    if (first == last)
        return;
    while (first != clusters.begin() && (first - 1)->cluster == first->cluster)
        --first;
    // Neighbouring records can share a cluster. Stopping between two of them would make textEnd
    // equal that very cluster and lose its glyphs.
    while (last != clusters.end() && last->cluster == (last - 1)->cluster)
        ++last;
    std::uint64_t textStart = first->cluster;
    std::uint64_t textEnd = last != clusters.end() ? last->cluster : run.Length;
    textStart = std::max(textStart, start);
    textEnd = std::min(textEnd, end);
    if (textStart >= textEnd)
        return;

    const auto& glyphs = run.Glyphs;
    // Searching glyphs by cluster needs clusters that ascend, which is why EnumerateRuns checks
    // IsMonotonic first.
    const auto glyphFirst = std::partition_point(
        glyphs.begin(), glyphs.end(), [&](const ShapedGlyph& g) { return g.cluster < textStart; });
    const auto glyphLast
        = std::partition_point(glyphFirst, glyphs.end(), [&](const ShapedGlyph& g) { return g.cluster < textEnd; });
    if (glyphFirst == glyphLast)
        return;
    double x = 0.0;
    // The caret stop at the first glyph's cluster already knows its x within the run; adding up
    // the advances before it is needed just when no stop has that offset.
    const auto record = std::partition_point(
        clusters.begin(), clusters.end(), [&](const RunCaretStop& c) { return c.offset < glyphFirst->cluster; });
    if (record != clusters.end() && record->offset == glyphFirst->cluster) {
        x = record->x;
    } else {
        for (auto it = glyphs.begin(); it != glyphFirst; ++it)
            x += it->advance;
    }
    EmitGlyphs(run, static_cast<std::size_t>(glyphFirst - glyphs.begin()),
        static_cast<std::size_t>(glyphLast - glyphs.begin()), at.left + x, at, callback);
}

} // namespace

void SimpleTextLayout::EnumerateRuns(
    Point origin, const Rect* clip, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const
{
    // Glyphs may reach beyond their advances; the margin keeps such overhangs drawn.
    const double margin = std::max(2.0 * m_fontSize, 2.0);
    // Lines run down in text order, so the first line to look at is found by
    // search and the walk ends at the first line past the range or the clip.
    auto first = std::partition_point(m_lines.begin(), m_lines.end(),
        [this, start](const FormattedLine& line) { return StartOf(line) + line.length < start; });
    if (clip != nullptr) {
        // With font size 14 the margin is 28, so for a clip starting at 100 a line whose bottom is
        // at 72 is skipped and one ending at 73 is kept.
        first = std::partition_point(first, m_lines.end(), [&](const FormattedLine& line) {
            return clip->y >= origin.y + line.top + line.content.height + margin;
        });
    }
    for (auto it = first; it != m_lines.end(); ++it) {
        const FormattedLine& line = *it;
        if (StartOf(line) >= end)
            break;
        if (StartOf(line) + line.length < start)
            continue;
        const double top = origin.y + line.top;
        if (clip != nullptr && clip->y + clip->height <= top - margin)
            break;
        if (clip != nullptr && clip->y >= top + line.content.height + margin)
            continue;
        const GlyphRunPlacement placementOfLine { 0.0, top + line.content.baseline, m_fontSize };
        // Comes after the clip tests because it may have to shape the line again. The copy must
        // live as long as the loop over its runs.
        const FormattedLineContent content = ShapedContentOf(line);
        for (const TextShapedRun& run : content.ShapedRuns()) {
            const std::uint64_t runStart = StartOf(line) + run.Start;
            const std::uint64_t runEnd = runStart + run.Length;
            if (run.Glyphs.empty() || runEnd <= start || runStart >= end)
                continue;
            GlyphRunPlacement at = placementOfLine;
            at.left = origin.x + run.x;
            if (clip != nullptr && (clip->x >= at.left + run.width + margin || clip->Right() <= at.left - margin))
                continue;
            const bool wholeRange = runStart >= start && runEnd <= end;
            // Tested without the margin, so a run sticking out of the clip at all is cut down,
            // while the cut itself keeps the clusters within the margin.
            const bool wholeClip = clip == nullptr || (at.left >= clip->x && at.left + run.width <= clip->Right());
            // Clamped to 0 since the offsets are unsigned. For a range of 12 to 20 and a run at 10
            // with length 5 this gives 2 and 10; an end past the run's length does no harm in
            // either function below.
            const std::uint64_t relativeStart = start > runStart ? start - runStart : 0;
            const std::uint64_t relativeEnd = end - runStart;
            if (wholeRange && wholeClip)
                EmitGlyphs(run, 0, run.Glyphs.size(), at.left, at, callback);
            else if (clip != nullptr && run.IsMonotonic)
                EmitClippedAscendingRun(
                    run, clip->x - margin, clip->Right() + margin, relativeStart, relativeEnd, at, callback);
            else
                EmitGlyphStretches(run, relativeStart, relativeEnd, at, callback);
        }
    }
}

void SimpleTextLayout::ForEachGlyphRun(
    Point origin, const Rect& clip, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const
{
    // The negated comparisons refuse a NaN width or height along with zero and negative ones.
    if (!callback || start >= end || !(clip.width > 0.0) || !(clip.height > 0.0) || !std::isfinite(clip.x)
        || !std::isfinite(clip.y) || m_lines.empty())
        return;
    EnumerateRuns(origin, &clip, start, end, callback);
}

void SimpleTextLayout::ForEachGlyphRunInRange(
    Point origin, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const
{
    if (!callback || start >= end || m_lines.empty())
        return;
    EnumerateRuns(origin, nullptr, start, end, callback);
}

} // namespace Tovalin
