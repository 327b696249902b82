/*
 * Answers caret and selection questions by turning a byte offset into an x position within one
 * line, and adds up the memory a layout holds. GetCaretBounds picks one line and GetSelectionRects
 * visits them all; both narrow the offset to the line before LayoutQueryOffsetX looks it up. The
 * finished lines are only read.
 */
#include "tovalin/text/TextLayout.h"

#include <algorithm>
#include <cmath>

// Left-to-right caret and selection geometry over the paragraph lines, until
// the full layout brings wrapping and bidi-aware geometry.
namespace Tovalin {
namespace {

// The offset must not lie before line.start, as the subtraction is unsigned. At the border of two
// runs, the first one listed that touches the offset answers.
double LayoutQueryOffsetX(const FormattedLine& line, std::uint64_t offset)
{
    const std::uint64_t relative = offset - line.start;
    for (const TextShapedRun& run : line.runs) {
        if (relative < run.Start || relative > run.Start + run.Length)
            continue;
        if (relative == run.Start + run.Length)
            return run.x + run.width;
        // An offset inside a cluster moves on to the next stop: with stops at 0 and 3, offset 1
        // takes the x of 3.
        for (const RunCaretStop& stop : run.CaretStops) {
            if (stop.offset >= relative - run.Start)
                return run.x + stop.x;
        }
        return run.x + run.width;
    }
    return line.width;
}

} // namespace

Rect TextLayout::GetCaretBounds(TextCaretPosition position) const
{
    if (m_lines.empty())
        return Rect { 0.0, 0.0, 1.0, m_fontSize * 1.2 };
    std::size_t index = 0;
    while (index + 1 < m_lines.size()) {
        const FormattedLine& line = m_lines[index];
        const std::uint64_t end = line.start + line.length;
        if (position.Offset < end || (position.Offset == end && !position.IsLeading))
            break;
        // An offset in a separator stays with the line before it. For a line ending at 5 with the
        // next starting at 6, a leading caret at 5 stays; if the next started at 5, it would move
        // on.
        if (position.Offset < m_lines[index + 1].start)
            break;
        ++index;
    }
    const FormattedLine& line = m_lines[index];
    const std::uint64_t offset = std::clamp(position.Offset, line.start, line.start + line.length);
    return Rect { LayoutQueryOffsetX(line, offset), line.top, 1.0, line.height };
}

std::vector<Rect> TextLayout::GetSelectionRects(std::uint64_t start, std::uint64_t end) const
{
    std::vector<Rect> rects;
    if (start >= end)
        return rects;
    for (const FormattedLine& line : m_lines) {
        const std::uint64_t lineEnd = line.start + line.length;
        const std::uint64_t from = std::max(start, line.start);
        const std::uint64_t to = std::min(end, lineEnd);
        if (from >= to)
            continue;
        const double left = LayoutQueryOffsetX(line, from);
        const double right = LayoutQueryOffsetX(line, to);
        rects.push_back(Rect { std::min(left, right), line.top, std::abs(right - left), line.height });
    }
    return rects;
}

std::uint64_t TextLayout::GetMemoryCost() const noexcept
{
    // Capacities count rather than sizes, as unused room is held too.
    std::uint64_t cost = sizeof(TextLayout) + m_text.capacity();
    for (const FormattedLine& line : m_lines) {
        cost += sizeof(FormattedLine);
        for (const TextShapedRun& run : line.runs)
            cost += sizeof(TextShapedRun) + run.Text.capacity() + run.Glyphs.capacity() * sizeof(ShapedGlyph)
                + run.CaretStops.capacity() * sizeof(RunCaretStop);
    }
    return cost;
}

} // namespace Tovalin
