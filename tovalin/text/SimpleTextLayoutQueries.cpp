/*
 * Answers questions about a finished layout: where a caret stands, where it moves next, which
 * rectangles a selection covers and which offset lies under a point. A query finds its line by
 * binary search over text offsets or tops, works in line-relative offsets on the content from
 * ShapedContentOf, and turns the result back into a text offset. Line starts are read through
 * StartOf, because the stored field may still owe the shift of an edit. Lines marked
 * usesRunClusters are answered from run clusters or the text analysis, other lines from their
 * caret stops.
 */
#include "tovalin/text/SimpleTextLayout.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {
namespace {

// The stop at a line-relative offset with the wanted edge, else the first stop at it.
const TextCaretStop* FindLineStop(const std::vector<TextCaretStop>& stops, std::uint64_t offset, bool leading) noexcept
{
    const TextCaretStop* first = nullptr;
    for (const TextCaretStop& stop : stops) {
        if (stop.offset != offset)
            continue;
        if ((stop.isLeading != 0) == leading)
            return &stop;
        // Kept in case no stop has the wanted edge, so a caller that needs that edge must check
        // isLeading on the result, as MoveCaret does.
        if (first == nullptr)
            first = &stop;
    }
    return first;
}

} // namespace

std::uint64_t SimpleTextLayout::LineEnd(const FormattedLine& line) const noexcept
{
    return StartOf(line) + line.length;
}

// A trimmed line's stops and clusters describe its shown text, which may be
// longer than the text it stands for; their offsets never leave the line.
std::uint64_t SimpleTextLayout::OffsetInLine(const FormattedLine& line, std::uint64_t relative) const noexcept
{
    // In a line of length 5 a stop at relative offset 8 is reported as the line's end, 5.
    return StartOf(line) + std::min(relative, line.length);
}

std::size_t SimpleTextLayout::LineIndexForCaret(std::uint64_t offset, bool leading) const noexcept
{
    // A leading position belongs to the line that holds the grapheme after it,
    // a trailing one to the line that ends at it; each falls back to the other
    // where there is none (a paragraph's end, a paragraph's start).
    const auto first = std::partition_point(
        m_lines.begin(), m_lines.end(), [&](const FormattedLine& line) { return LineEnd(line) < offset; });
    // The line count stands for "none found" in both variables.
    std::size_t holding = m_lines.size();
    std::size_t ending = m_lines.size();
    for (auto it = first; it != m_lines.end() && StartOf(*it) <= offset; ++it) {
        const auto index = static_cast<std::size_t>(it - m_lines.begin());
        // An empty line contains no offset below its end, so it is matched by its start instead.
        if (holding == m_lines.size() && (offset < LineEnd(*it) || (it->length == 0 && StartOf(*it) == offset)))
            holding = index;
        if (StartOf(*it) < offset && offset <= LineEnd(*it))
            ending = index;
    }
    const std::size_t preferred = leading ? holding : ending;
    const std::size_t other = leading ? ending : holding;
    if (preferred != m_lines.size())
        return preferred;
    // The last line answers when neither kind is found. The list must not be empty here, or the
    // subtraction would wrap around; both callers return early in that case.
    return other != m_lines.size() ? other : m_lines.size() - 1;
}

Rect SimpleTextLayout::GetCaretBounds(TextCaretPosition position) const
{
    if (m_lines.empty())
        return Rect { 0.0, 0.0, 1.0, m_fontSize };
    const std::uint64_t offset = std::min<std::uint64_t>(position.Offset, m_analysis.Length());
    const FormattedLine& line = m_lines[LineIndexForCaret(offset, position.IsLeading)];
    // An offset outside the chosen line is drawn to its nearer end; without the first test the
    // unsigned subtraction would wrap around.
    const std::uint64_t relative = offset < StartOf(line) ? 0 : std::min(offset - StartOf(line), line.length);
    const double x = ShapedContentOf(line).GetCaretX(relative, position.IsLeading);
    return Rect { x, line.top, 1.0, line.content.height };
}

TextCaretPosition SimpleTextLayout::NextCaretPosition(TextCaretPosition position) const
{
    return MoveCaret(position, 1);
}

TextCaretPosition SimpleTextLayout::PreviousCaretPosition(TextCaretPosition position) const
{
    return MoveCaret(position, -1);
}

TextCaretPosition SimpleTextLayout::MoveCaret(TextCaretPosition position, int direction) const
{
    if (m_lines.empty())
        return TextCaretPosition { 0, true };
    const std::uint64_t offset = std::min<std::uint64_t>(position.Offset, m_analysis.Length());
    const TextCaretPosition unchanged { offset, position.IsLeading };
    const auto first = std::partition_point(
        m_lines.begin(), m_lines.end(), [&](const FormattedLine& line) { return LineEnd(line) < offset; });
    const std::size_t near = static_cast<std::size_t>(first - m_lines.begin());

    if (near < m_lines.size() && offset >= StartOf(m_lines[near]) && m_lines[near].content.usesRunClusters) {
        const FormattedLine& line = m_lines[near];
        if (direction < 0) {
            if (offset > StartOf(line))
                return TextCaretPosition { m_analysis.PreviousCaretStop(offset), true };
            return near == 0 ? unchanged : TextCaretPosition { LineEnd(m_lines[near - 1]), true };
        }
        if (offset < LineEnd(line))
            return TextCaretPosition { m_analysis.NextCaretStop(offset), true };
        return near + 1 == m_lines.size() ? unchanged : TextCaretPosition { StartOf(m_lines[near + 1]), true };
    }

    // The line whose stops hold the position, else the one that holds the offset.
    std::size_t index = m_lines.size();
    // Where two lines meet at one offset, the edge decides which of them the caret is on, so the
    // first line with a stop matching both is taken.
    for (std::size_t i = near; i < m_lines.size() && StartOf(m_lines[i]) <= offset; ++i) {
        const FormattedLineContent content = ShapedContentOf(m_lines[i]);
        const auto* stop = FindLineStop(content.CaretStops(), offset - StartOf(m_lines[i]), position.IsLeading);
        if (stop != nullptr && (stop->isLeading != 0) == position.IsLeading) {
            index = i;
            break;
        }
    }
    if (index == m_lines.size())
        index = LineIndexForCaret(offset, position.IsLeading);

    const FormattedLine& line = m_lines[index];
    if (offset < StartOf(line))
        return unchanged;
    // Held in a local because stops and stop point into it until the function returns.
    const FormattedLineContent content = ShapedContentOf(line);
    const auto& stops = content.CaretStops();
    const TextCaretStop* stop = FindLineStop(stops, offset - StartOf(line), position.IsLeading);
    if (stop == nullptr)
        return unchanged;
    const auto at = static_cast<std::ptrdiff_t>(stop - stops.data());
    // The step is one place in the stop list, the same list HitTest searches by x, so the caret
    // moves to the visual neighbour and the offset may go either way in mixed-direction text.
    const std::ptrdiff_t next = at + direction;
    if (next >= 0 && next < static_cast<std::ptrdiff_t>(stops.size())) {
        const TextCaretStop& target = stops[static_cast<std::size_t>(next)];
        return TextCaretPosition { OffsetInLine(line, target.offset), target.isLeading != 0 };
    }
    if (direction < 0) {
        if (index == 0)
            return unchanged;
        const FormattedLine& previous = m_lines[index - 1];
        const FormattedLineContent previousContent = ShapedContentOf(previous);
        const auto& previousStops = previousContent.CaretStops();
        // With no last stop to land on, a line answered from run clusters is entered at its end
        // and another line at its start.
        if (previousStops.empty())
            return TextCaretPosition { previous.content.usesRunClusters ? LineEnd(previous) : StartOf(previous), true };
        return TextCaretPosition { OffsetInLine(previous, previousStops.back().offset), previousStops.back().isLeading != 0 };
    }
    if (index + 1 == m_lines.size())
        return unchanged;
    const FormattedLine& following = m_lines[index + 1];
    const FormattedLineContent followingContent = ShapedContentOf(following);
    const auto& followingStops = followingContent.CaretStops();
    if (followingStops.empty())
        return TextCaretPosition { StartOf(following), true };
    return TextCaretPosition {
        OffsetInLine(following, followingStops.front().offset), followingStops.front().isLeading != 0 };
}

std::vector<Rect> SimpleTextLayout::GetSelectionRects(std::uint64_t a, std::uint64_t b) const
{
    const std::uint64_t length = m_analysis.Length();
    std::uint64_t lo = std::min<std::uint64_t>(std::min(a, b), length);
    std::uint64_t hi = std::min<std::uint64_t>(std::max(a, b), length);
    // Both ends are widened to whole caret stops. If stops lie at 3, 6 and 8, selecting 4 to 8
    // covers 3 to 8.
    if (!m_analysis.IsCaretStop(lo))
        lo = m_analysis.PreviousCaretStop(lo);
    if (!m_analysis.IsCaretStop(hi))
        hi = m_analysis.NextCaretStop(hi);
    std::vector<Rect> rects;
    if (lo >= hi)
        return rects;

    // Lines are in text order: the walk starts at the first line ending past
    // lo and stops at the first starting at or after hi.
    const auto first = std::partition_point(
        m_lines.begin(), m_lines.end(), [this, lo](const FormattedLine& line) { return LineEnd(line) <= lo; });
    for (auto it = first; it != m_lines.end() && StartOf(*it) < hi; ++it) {
        const FormattedLine& line = *it;
        const std::uint64_t from = std::max(lo, StartOf(line)) - StartOf(line);
        const std::uint64_t to = std::min(hi, LineEnd(line)) - StartOf(line);
        const FormattedLineContent& kept = line.content;
        // A fully selected line whose shaping was set aside has its rectangle recorded, so
        // selecting a long text does not shape such lines again. A partly selected one still goes
        // through ShapedContentOf.
        if (kept.IsShapingSetAside() && from == 0 && to == line.length) {
            if (kept.hasWholeSelection)
                rects.push_back(Rect { kept.wholeSelectionX, line.top, kept.wholeSelectionWidth, kept.height });
            continue;
        }
        AppendLineSelection(rects, ShapedContentOf(line), line.top, from, to);
    }
    return rects;
}

void SimpleTextLayout::AppendLineSelection(
    std::vector<Rect>& rects, const FormattedLineContent& content, double top, std::uint64_t from, std::uint64_t to)
{
    // One rectangle between the two caret positions is enough here; min and abs keep its width
    // from going negative whichever caret is further left.
    if (content.usesRunClusters) {
        const double x1 = content.GetCaretX(from, true);
        const double x2 = content.GetCaretX(to, false);
        rects.push_back(Rect { std::min(x1, x2), top, std::abs(x2 - x1), content.height });
        return;
    }
    struct Span {
        double left;
        double right;
    };
    std::vector<Span> spans;
    for (const TextShapedRun& run : content.ShapedRuns()) {
        for (const RunCaretStop& cluster : run.CaretStops) {
            // A cluster counts just when it lies wholly inside the range.
            const std::uint64_t clusterStart = run.Start + cluster.offset;
            if (clusterStart < from || clusterStart + cluster.length > to)
                continue;
            const double x1 = run.x + cluster.x;
            const double x2 = x1 + cluster.width;
            spans.push_back(Span { std::min(x1, x2), std::max(x1, x2) });
        }
    }
    // Merging compares a span with the last rectangle alone, so the spans must come in order of
    // their left edges. A selection in mixed-direction text can leave gaps and so give several
    // rectangles.
    std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) { return p.left < q.left; });
    for (const Span& span : spans) {
        // Spans of 0 to 10, 10 to 18 and 30 to 36 become two rectangles, 18 and 6 wide. The small
        // tolerance closes rounding gaps, and comparing y keeps a rectangle of the line above from
        // being extended.
        if (!rects.empty() && rects.back().y == top && span.left <= rects.back().Right() + 0.001) {
            rects.back().width = std::max(rects.back().Right(), span.right) - rects.back().x;
            continue;
        }
        rects.push_back(Rect { span.left, top, span.right - span.left, content.height });
    }
}

TextHitTestResult SimpleTextLayout::HitTest(Point point) const
{
    if (m_lines.empty())
        return TextHitTestResult { 0, false, true };
    // Picks the last line whose top is not below the point. A point above the text falls to the
    // first line and one beneath it to the last.
    const auto after = std::partition_point(
        m_lines.begin(), m_lines.end(), [&](const FormattedLine& line) { return !(line.top > point.y); });
    const FormattedLine& line = after == m_lines.begin() ? m_lines.front() : *(after - 1);
    const double x = std::max(point.x, 0.0);

    TextHitTestResult result { StartOf(line), false, true };
    const FormattedLineContent content = ShapedContentOf(line);
    if (content.usesRunClusters) {
        for (const TextShapedRun& run : content.ShapedRuns()) {
            if (run.x > x)
                break;
            // The run's end stands as the answer unless a cluster is found below, which covers
            // points past the run, in a gap after it or beyond its last midpoint.
            result.Offset = OffsetInLine(line, run.Start + run.Length);
            if (x > run.x + run.width)
                continue;
            const auto& clusters = run.CaretStops;
            // A cluster's midpoint divides before from after. With clusters 10 wide at 0 and 10, x
            // 14 gives the second cluster's offset and x 16 the run's end.
            const auto hit = std::find_if(clusters.begin(), clusters.end(),
                [&](const RunCaretStop& cluster) { return cluster.x + cluster.width * 0.5 > x - run.x; });
            if (hit != clusters.end())
                result.Offset = OffsetInLine(line, run.Start + hit->offset);
            break;
        }
    } else if (const auto& stops = content.CaretStops(); !stops.empty()) {
        // The first stop whose midpoint with the next one lies beyond x.
        std::size_t low = 0;
        std::size_t high = stops.size() - 1;
        // As mid stays below high, mid + 1 is a valid index. For stops at 0, 10 and 20 and x 12,
        // the midpoint 15 lowers high to 1, the midpoint 5 raises low to 1, and the stop at 10
        // wins.
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (x < (stops[mid].x + stops[mid + 1].x) * 0.5)
                high = mid;
            else
                low = mid + 1;
        }
        result.Offset = OffsetInLine(line, stops[low].offset);
        result.IsLeading = stops[low].isLeading != 0;
    }
    result.Offset = std::min<std::uint64_t>(result.Offset, m_analysis.Length());
    // Uses the point as given, not the clamped x, so a point left of the text still gets an offset
    // but does not count as inside.
    result.IsInside = point.x >= 0.0 && point.y >= 0.0 && point.x <= m_size.width && point.y <= m_size.height;
    return result;
}

} // namespace Tovalin
