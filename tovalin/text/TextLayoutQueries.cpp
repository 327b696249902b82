/*
 * Maps between byte offsets and layout coordinates for carets, selections and pointer hits. A line
 * is reduced to its sorted grapheme edges by LayoutQueryEdgesOf, and caret offsets find their line
 * through LayoutQueryLineOf. Edge offsets count from the line's start, so line.start is subtracted
 * or added when crossing between text and line. The edges are rebuilt for each lookup and not
 * stored.
 */
#include "tovalin/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin {
namespace {

// Every grapheme edge of a line: line-relative offset and x.
struct LayoutQueryEdge {
    std::uint64_t offset;
    double x;
};

std::vector<LayoutQueryEdge> LayoutQueryEdgesOf(const FormattedLine& line)
{
    std::vector<LayoutQueryEdge> edges;
    // Gives a line without runs one edge, so the list is never empty.
    edges.push_back({ 0, 0.0 });
    for (const TextShapedRun& run : line.runs) {
        for (const RunCaretStop& stop : run.CaretStops) {
            const double left = run.x + stop.x;
            const double right = left + stop.width;
            edges.push_back({ run.Start + stop.offset, run.IsRightToLeft ? right : left });
            edges.push_back({ run.Start + stop.offset + stop.length, run.IsRightToLeft ? left : right });
        }
    }
    std::sort(edges.begin(), edges.end(), [](const LayoutQueryEdge& a, const LayoutQueryEdge& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.x < b.x;
    });
    // Neighbouring graphemes meet at one offset. The sort put the smaller x first, so of edges at
    // 20 and 24 for the same offset, 20 is kept.
    edges.erase(std::unique(edges.begin(), edges.end(),
                    [](const LayoutQueryEdge& a, const LayoutQueryEdge& b) { return a.offset == b.offset; }),
        edges.end());
    return edges;
}

// Where a wrapped line ends at 5 and the next starts at 5, a leading caret at 5 belongs to the
// next line and a trailing one to the first.
std::size_t LayoutQueryLineOf(const std::vector<FormattedLine>& lines, std::uint64_t offset, bool isLeading)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const FormattedLine& line = lines[i];
        const bool last = i + 1 == lines.size();
        // The offset lies in the separator before this line, so the previous line takes it: with
        // lines [0, 5) and [7, 9), offset 6 gives the first.
        if (offset < line.start)
            return i == 0 ? 0 : i - 1;
        if (offset < line.start + line.length || (offset == line.start + line.length && (!isLeading || last)))
            return i;
        if (offset == line.start + line.length && i + 1 < lines.size() && lines[i + 1].start > offset)
            return i;
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

double LayoutQueryXAt(const FormattedLine& line, std::uint64_t lineOffset)
{
    double x = 0.0;
    // Edges come in offset order, so the last one not past the offset wins. With edges at 0 and 3,
    // offset 2 takes the x of 0, the start of its grapheme.
    for (const LayoutQueryEdge& edge : LayoutQueryEdgesOf(line))
        if (edge.offset <= lineOffset)
            x = edge.x;
    return x;
}

} // namespace

Rect TextLayout::GetCaretBounds(TextCaretPosition position) const
{
    if (m_lines.empty())
        return Rect { 0, 0, 1, m_fontSize };
    const std::uint64_t offset = std::min<std::uint64_t>(position.Offset, m_text.size());
    const FormattedLine& line = m_lines[LayoutQueryLineOf(m_lines, offset, position.IsLeading)];
    // Clamping first pulls an offset in a separator back to the line's end and keeps the
    // subtraction from wrapping.
    const std::uint64_t lineOffset = std::clamp<std::uint64_t>(offset, line.start, line.start + line.length) - line.start;
    return Rect { LayoutQueryXAt(line, lineOffset), line.top, 1, line.height };
}

TextCaretPosition TextLayout::NextCaretPosition(TextCaretPosition position) const
{
    const std::uint64_t offset = std::min<std::uint64_t>(position.Offset, m_text.size());
    if (m_lines.empty())
        return { 0, true };
    const std::size_t index = LayoutQueryLineOf(m_lines, offset, position.IsLeading);
    const FormattedLine& line = m_lines[index];
    for (const LayoutQueryEdge& edge : LayoutQueryEdgesOf(line))
        if (line.start + edge.offset > offset)
            return { line.start + edge.offset, true };
    // At the line's end the caret jumps over a separator to the next line. From a trailing caret
    // at a wrap, the offset stays the same and only the side changes.
    if (index + 1 < m_lines.size())
        return { m_lines[index + 1].start, true };
    return { offset, position.IsLeading };
}

TextCaretPosition TextLayout::PreviousCaretPosition(TextCaretPosition position) const
{
    const std::uint64_t offset = std::min<std::uint64_t>(position.Offset, m_text.size());
    if (m_lines.empty())
        return { 0, true };
    const std::size_t index = LayoutQueryLineOf(m_lines, offset, position.IsLeading);
    const FormattedLine& line = m_lines[index];
    const std::vector<LayoutQueryEdge> edges = LayoutQueryEdgesOf(line);
    // Walks backwards so that the nearest edge before the offset is met first.
    for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge)
        if (line.start + edge->offset < offset)
            return { line.start + edge->offset, true };
    if (index > 0)
        return { m_lines[index - 1].start + m_lines[index - 1].length, true };
    return { offset, position.IsLeading };
}

std::vector<Rect> TextLayout::GetSelectionRects(std::uint64_t start, std::uint64_t end) const
{
    std::vector<Rect> rects;
    const std::uint64_t lo = std::min<std::uint64_t>(std::min(start, end), m_text.size());
    const std::uint64_t hi = std::min<std::uint64_t>(std::max(start, end), m_text.size());
    if (lo == hi)
        return rects;
    for (const FormattedLine& line : m_lines) {
        const std::uint64_t lineEnd = line.start + line.length;
        // Past this test line.start is below hi and lineEnd is not below lo, so the unsigned
        // subtractions below cannot wrap.
        if (lineEnd < lo || line.start >= hi || (lineEnd == line.start && line.start == lo && lo != 0))
            continue;
        const std::uint64_t s = std::max(lo, line.start) - line.start;
        const std::uint64_t t = std::min(hi, lineEnd) - line.start;
        if (s == t)
            continue;
        const double x1 = LayoutQueryXAt(line, s);
        const double x2 = LayoutQueryXAt(line, t);
        rects.push_back(Rect { std::min(x1, x2), line.top, std::abs(x2 - x1), line.height });
    }
    return rects;
}

TextHitTestResult TextLayout::HitTest(Point point) const
{
    if (m_lines.empty())
        return { 0, false, true };
    const FormattedLine* line = &m_lines.front();
    // Relies on tops growing from line to line. A point above the first line falls to the first,
    // and one below the last line to the last.
    for (const FormattedLine& candidate : m_lines)
        if (candidate.top <= point.y)
            line = &candidate;
    const double x = std::max(point.x, 0.0);
    std::uint64_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const LayoutQueryEdge& edge : LayoutQueryEdgesOf(*line)) {
        if (edge.offset > line->length)
            continue;
        const double distance = std::abs(edge.x - x);
        // Strictly nearer, so a tie goes to the lower offset: with edges at x 0 and 10, x 5 gives
        // the first.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = edge.offset;
        }
    }
    const bool inside = point.x >= 0 && point.y >= 0 && point.x <= m_size.width && point.y <= m_size.height;
    return { std::min<std::uint64_t>(line->start + best, m_text.size()), inside, true };
}

} // namespace Tovalin
