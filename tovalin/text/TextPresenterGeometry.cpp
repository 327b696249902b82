/*
 * Maps between offsets in the text, rectangles in the text layout and points in the presenter, and
 * uses the mapping for caret movement, scrolling and drawing. While a preedit is shown, the layout
 * holds the text with the preedit inserted at the caret, so ToDisplayOffset converts offsets going
 * in and ToTextPosition converts hits coming out. TextOrigin joins padding, vertical alignment and
 * the scroll offset into one shift that queries and drawing share. Queries call EnsureLayout
 * first, while invalidation works from the cached layout and falls back to a full repaint when
 * that is stale.
 */
#include "tovalin/text/TextPresenter.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/text/TextEditingHelpers.h"

#include <algorithm>
#include <limits>

namespace Tovalin {

namespace {

// Offsets leave this class as signed 32-bit values, so ToTextPosition caps them here before
// callers narrow them.
constexpr std::uint64_t PresenterGeometryMaxOffset = std::numeric_limits<std::int32_t>::max();

// [0, largest], with NaN and negative values at 0.
double PresenterClampScroll(double value, double largest)
{
    // Written as a negated comparison because a comparison with NaN is false, which sends NaN to 0
    // together with the negatives.
    if (!(value > 0.0))
        return 0.0;
    return value < largest ? value : largest;
}

// Two hits taken from opposite corners can come back in either order, for example where text runs
// right to left, and callers want the lower offset first.
std::pair<std::int32_t, std::int32_t> PresenterOrdered(std::int32_t a, std::int32_t b)
{
    return a <= b ? std::pair { a, b } : std::pair { b, a };
}

// Moves the left and top edges out by one and adds two to the size, so 10, 10, 5, 20 becomes 9, 9,
// 7, 22.
Rect PresenterGrownByOne(const Rect& rect) { return Rect { rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2 }; }

} // namespace

// Shares out the height the text leaves free: content 100 high with a layout 40 high has 60 to
// spare, so Center gives 30 and Bottom 60. Text taller than the content gets 0 whatever the
// alignment, which keeps its top at scroll offset 0.
double TextPresenter::VerticalAlignmentOffset(const TextLayout& layout) const
{
    const double excess = ContentSize().height - layout.GetSize().height;
    if (!(excess > 0.0))
        return 0.0;
    switch (GetVerticalContentAlignment()) {
    case VerticalContentAlignment::Center: return excess * 0.5;
    case VerticalContentAlignment::Bottom: return excess;
    default: return 0.0;
    }
}

// The layout's own 0, 0 in presenter coordinates. Scrolling moves the text the opposite way: with
// a left padding of 4 and a horizontal offset of 10 the text starts at -6. GetPositionFromPoint
// undoes the same terms, so a change here must be made there too.
Point TextPresenter::TextOrigin(const TextLayout& layout) const
{
    const Thickness padding = GetPadding();
    return Point { padding.left - m_textViewOffset.x,
        padding.top + VerticalAlignmentOffset(layout) - m_textViewOffset.y };
}

Rect TextPresenter::ToPresenter(const TextLayout& layout, Rect layoutRect) const
{
    const Point origin = TextOrigin(layout);
    layoutRect.x += origin.x;
    layoutRect.y += origin.y;
    return layoutRect;
}

// Positions inside the preedit map to the caret; those after it lose its length.
TextCaretPosition TextPresenter::ToTextPosition(TextCaretPosition displayPosition) const
{
    std::uint64_t offset = displayPosition.Offset;
    const std::uint64_t preeditLength = GetPreeditText().size();
    const std::uint64_t caret = static_cast<std::uint64_t>(std::max(GetCaretIndex(), 0));
    // With the caret at 5 and a preedit of 3, display offset 7 loses min(2, 3) and becomes 5,
    // while display offset 10 loses 3 and becomes 7.
    if (preeditLength > 0 && caret < offset)
        offset -= std::min(offset - caret, preeditLength);
    // The layout can answer past the end of the text, so the result is held to the text length as
    // well as to the 32-bit limit.
    offset = std::min<std::uint64_t>({ offset, PresenterGeometryMaxOffset, TextLength() });
    return { offset, displayPosition.IsLeading };
}

// Text offsets after the caret move past the preedit shown there.
std::uint64_t TextPresenter::ToDisplayOffset(std::uint64_t textOffset) const
{
    const std::uint64_t caret = static_cast<std::uint64_t>(std::max(GetCaretIndex(), 0));
    // The comparison is strict, so the offset at the caret itself stays in front of the preedit.
    // With the caret at 5 and a preedit of 3, 5 stays 5 and 6 becomes 9.
    return caret < textOffset ? textOffset + GetPreeditText().size() : textOffset;
}

// Takes a point in layout coordinates, with padding, alignment and scrolling already removed, and
// returns a position in the text rather than in the display text.
TextCaretPosition TextPresenter::HitTestLayout(Point layoutPoint)
{
    const TextHitTestResult hit = EnsureLayout().HitTest(layoutPoint);
    return ToTextPosition({ hit.Offset, hit.IsLeading });
}

// ---- Queries ----

Rect TextPresenter::GetCaretBounds()
{
    const TextLayout& layout = EnsureLayout();
    return ToPresenter(layout, layout.GetCaretBounds({ DisplayCaret(), m_caretIsLeading }));
}

// Answers with the caret rectangle at the leading side of the index, moved into presenter
// coordinates. Negative indexes count as 0 and those past the end as the text length.
Rect TextPresenter::GetCharacterBounds(std::int32_t index)
{
    const std::uint64_t length = TextLength();
    std::uint64_t offset = index < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(index), length);
    // The same shift as ToDisplayOffset, applied after clamping so that the limit is the length of
    // the text and not of the display text.
    if (!GetPreeditText().empty() && static_cast<std::uint64_t>(std::max(GetCaretIndex(), 0)) < offset)
        offset += GetPreeditText().size();
    const TextLayout& layout = EnsureLayout();
    return ToPresenter(layout, layout.GetCaretBounds({ offset, true }));
}

std::vector<Rect> TextPresenter::GetSelectionRects(std::int32_t start, std::int32_t end)
{
    // Signed 64-bit arithmetic lets negative arguments clamp to 0 instead of wrapping to huge
    // unsigned offsets.
    const std::int64_t length = static_cast<std::int64_t>(TextLength());
    const std::int64_t a = std::clamp<std::int64_t>(start, 0, length);
    const std::int64_t b = std::clamp<std::int64_t>(end, 0, length);
    // An empty range still yields one rectangle, the caret bounds at that index, so callers need
    // not handle an empty list here.
    if (a == b)
        return { GetCharacterBounds(static_cast<std::int32_t>(a)) };
    // The ends may be given in either order. They are converted after clamping because the layout
    // expects display offsets, and a range that spans the caret therefore covers the preedit too.
    const std::uint64_t lo = ToDisplayOffset(static_cast<std::uint64_t>(std::min(a, b)));
    const std::uint64_t hi = ToDisplayOffset(static_cast<std::uint64_t>(std::max(a, b)));
    const TextLayout& layout = EnsureLayout();
    std::vector<Rect> rects = layout.GetSelectionRects(lo, hi);
    for (Rect& rect : rects)
        rect = ToPresenter(layout, rect);
    return rects;
}

TextCaretPosition TextPresenter::GetPositionFromPoint(Point point)
{
    const TextLayout& layout = EnsureLayout();
    const Thickness padding = GetPadding();
    // The inverse of TextOrigin: with a left padding of 4 and a horizontal offset of 10, a point
    // at x 20 lies at layout x 26.
    return HitTestLayout(Point { point.x - padding.left + m_textViewOffset.x,
        point.y - padding.top - VerticalAlignmentOffset(layout) + m_textViewOffset.y });
}

std::int32_t TextPresenter::GetIndexFromPoint(Point point)
{
    return static_cast<std::int32_t>(GetPositionFromPoint(point).Offset);
}

// Hit tests the top left and bottom right corners and returns the two offsets in ascending order.
std::pair<std::int32_t, std::int32_t> TextPresenter::GetTextRangeInRect(const Rect& rect)
{
    return PresenterOrdered(
        GetIndexFromPoint(Point { rect.x, rect.y }), GetIndexFromPoint(Point { rect.Right(), rect.Bottom() }));
}

// Uses the corners of the content area inside the padding; the scroll offset enters through
// GetPositionFromPoint.
std::pair<std::int32_t, std::int32_t> TextPresenter::GetVisibleTextRange()
{
    const Thickness padding = GetPadding();
    const Size content = ContentSize();
    return PresenterOrdered(GetIndexFromPoint(Point { padding.left, padding.top }),
        GetIndexFromPoint(Point { padding.left + content.width, padding.top + content.height }));
}

TextCaretPosition TextPresenter::GetNextCaretPosition()
{
    // The step is taken in the display text and then mapped back, so a step that ends inside the
    // preedit gives the caret index again.
    return ToTextPosition(EnsureLayout().NextCaretPosition({ DisplayCaret(), m_caretIsLeading }));
}

TextCaretPosition TextPresenter::GetPreviousCaretPosition()
{
    return ToTextPosition(EnsureLayout().PreviousCaretPosition({ DisplayCaret(), m_caretIsLeading }));
}

TextCaretPosition TextPresenter::GetCaretPositionAbove()
{
    const Rect caret = EnsureLayout().GetCaretBounds({ DisplayCaret(), m_caretIsLeading });
    // One unit above the caret's top falls in the line before. The floor of 0 keeps the point
    // inside the layout when the caret is on the first line.
    return HitTestLayout(Point { caret.x, std::max(caret.y - 1, 0.0) });
}

TextCaretPosition TextPresenter::GetCaretPositionBelow()
{
    const Rect caret = EnsureLayout().GetCaretBounds({ DisplayCaret(), m_caretIsLeading });
    // One unit past the caret's bottom edge reaches the next line at the same x.
    return HitTestLayout(Point { caret.x, caret.y + caret.height + 1 });
}

TextCaretPosition TextPresenter::GetCaretPositionPageDown(double pageHeight)
{
    const Rect caret = EnsureLayout().GetCaretBounds({ DisplayCaret(), m_caretIsLeading });
    // Moves at least the caret's height, so a page height of 0 still makes progress: a caret at y
    // 40 and 20 high aims at 60 then, and at 140 for a page of 100.
    return HitTestLayout(Point { caret.x, caret.y + std::max(pageHeight, caret.height) });
}

TextCaretPosition TextPresenter::GetCaretPositionPageUp(double pageHeight)
{
    const Rect caret = EnsureLayout().GetCaretBounds({ DisplayCaret(), m_caretIsLeading });
    // The same step upwards, stopped at the top of the layout: from y 40 a page of 100 gives 0,
    // not -60.
    return HitTestLayout(Point { caret.x, std::max(caret.y - std::max(pageHeight, caret.height), 0.0) });
}

namespace {

// The first line whose [start, start + length] holds the offset.
const FormattedLine* PresenterLineHolding(const TextLayout& layout, std::uint64_t offset)
{
    for (const FormattedLine& line : layout.GetLines())
        if (line.start <= offset && offset <= line.start + line.length)
            return &line;
    return nullptr;
}

// Brings a signed offset into 0 to textLength; the lower bound is applied before the conversion to
// unsigned, where a negative value would wrap.
std::uint64_t PresenterLineQueryOffset(std::int64_t offset, std::uint64_t textLength)
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(std::min<std::int64_t>(offset, textLength), 0));
}

} // namespace

std::int32_t TextPresenter::GetLineStart()
{
    const std::uint64_t length = TextLength();
    const FormattedLine* line = PresenterLineHolding(
        EnsureLayout(), PresenterLineQueryOffset(static_cast<std::int64_t>(DisplayCaret()), length));
    // Without a matching line the whole text counts as one line, so its start is 0; GetLineEnd
    // answers with the text length in the same case.
    return line != nullptr ? static_cast<std::int32_t>(line->start) : 0;
}

std::int32_t TextPresenter::GetLineEnd()
{
    const std::uint64_t length = TextLength();
    const FormattedLine* line = PresenterLineHolding(
        EnsureLayout(), PresenterLineQueryOffset(static_cast<std::int64_t>(DisplayCaret()), length));
    return static_cast<std::int32_t>(line != nullptr ? line->start + line->length : length);
}

std::pair<std::int32_t, std::int32_t> TextPresenter::GetLineRange(std::int32_t index)
{
    const std::uint64_t length = TextLength();
    const FormattedLine* line = PresenterLineHolding(EnsureLayout(), PresenterLineQueryOffset(index, length));
    // The same fallback as the two methods above: the range of the whole text.
    if (line == nullptr)
        return { 0, static_cast<std::int32_t>(length) };
    return { static_cast<std::int32_t>(line->start), static_cast<std::int32_t>(line->start + line->length) };
}

// ---- Scrolling ----

void TextPresenter::SetTextViewOffset(Point offset)
{
    const Size layout = EnsureLayout().GetSize();
    const Size content = ContentSize();
    // The furthest scroll puts the end of the text at the end of the viewport: a layout 300 wide
    // in 120 of content allows 180. Content without a size allows no scrolling, so the offset
    // returns to 0.
    const double largestX = content.width > 0.0 ? std::max(layout.width - content.width, 0.0) : 0.0;
    const double largestY = content.height > 0.0 ? std::max(layout.height - content.height, 0.0) : 0.0;
    const Point clamped { PresenterClampScroll(offset.x, largestX), PresenterClampScroll(offset.y, largestY) };
    // Compared after clamping, so a request beyond the limit repaints nothing once the view
    // already stands at that limit.
    if (clamped.x == m_textViewOffset.x && clamped.y == m_textViewOffset.y)
        return;
    m_textViewOffset = clamped;
    InvalidateVisual();
}

void TextPresenter::ScrollCaretIntoView()
{
    const Rect caret = EnsureLayout().GetCaretBounds({ DisplayCaret(), m_caretIsLeading });
    const Size content = ContentSize();
    // Finds the smallest move that shows the caret on one axis. With a viewport of 100, offset 0
    // and a caret at 130 of width 1 the result is 31; with offset 50 and a caret at 20 it is 20; a
    // caret already in view leaves the offset alone.
    auto follow = [](double start, double extent, double offset, double viewport) {
        if (offset > start)
            return start;
        if (start + extent > offset + viewport)
            return start + extent - viewport;
        return offset;
    };
    SetTextViewOffset(Point { follow(caret.x, caret.width, m_textViewOffset.x, content.width),
        follow(caret.y, caret.height, m_textViewOffset.y, content.height) });
}

// ---- Drawing ----

void TextPresenter::Render(DrawingContext& context)
{
    const TextLayout& layout = EnsureLayout();
    const Point origin = TextOrigin(layout);
    // The shift of ToPresenter, with the origin worked out once for the whole pass.
    auto moved = [&](Rect rect) {
        rect.x += origin.x;
        rect.y += origin.y;
        return rect;
    };
    const Rect bounds = GetLocalBounds();
    context.PushClipAxisAlignedRect(bounds);

    const std::int32_t selectionStart = GetSelectionStart();
    const std::int32_t selectionEnd = GetSelectionEnd();
    const bool hasSelection = selectionStart != selectionEnd;
    // Selection offsets are into Text; with a preedit shown the layout's text
    // is the display text, so they move past the preedit as queries do.
    const std::uint64_t lo = ToDisplayOffset(static_cast<std::uint64_t>(std::max(std::min(selectionStart, selectionEnd), 0)));
    const std::uint64_t hi = ToDisplayOffset(static_cast<std::uint64_t>(std::max(std::max(selectionStart, selectionEnd), 0)));
    if (hasSelection) {
        const std::shared_ptr<Brush> background = GetValue<std::shared_ptr<Brush>>(SelectionBackgroundProperty());
        for (const Rect& rect : layout.GetSelectionRects(lo, hi))
            context.FillRectangle(moved(rect), background);
    }
    // Only the runs that meet the clip are handed on: a long text draws the
    // lines it shows, not all of them. In a scroll viewer that is the part the
    // viewer's clip leaves, not the whole presenter; in a box as tall as its
    // text (a note) it is the part the frame's clip leaves on the display.
    Rect shown = GetVisibleRectInVisual(*this, bounds);
    Matrix targetToLocal;
    // The clip bounds are in target coordinates, so they are brought back through the inverse
    // transform before being intersected with the local rectangle. If the transform has no
    // inverse, the larger rectangle stands and more runs are drawn.
    if (context.IsClipActive() && context.GetCurrentTransform().TryInvert(targetToLocal))
        shown = Rect::Intersect(shown, targetToLocal.TransformBounds(context.GetClipBounds()));
    if (const std::shared_ptr<Brush> foreground = TextElement::GetForeground(*this))
        TextLayout::DrawInRect(context, layout, origin, foreground, shown);
    // Draws the selected range a second time over the ordinary text, which is why it follows the
    // foreground pass.
    if (hasSelection)
        TextLayout::DrawRangeInRect(
            context, layout, origin, GetValue<std::shared_ptr<Brush>>(SelectionForegroundProperty()), shown, lo, hi);
    RenderPreedit(context, layout, origin);
    if (GetIsCaretVisible())
        context.FillRectangle(moved(layout.GetCaretBounds({ DisplayCaret(), m_caretIsLeading })),
            GetValue<std::shared_ptr<Brush>>(CaretBrushProperty()));
    context.PopClip();
}

// Marks the segments of the preedit, whose text the layout has already drawn. Segment offsets
// count from the start of the preedit.
void TextPresenter::RenderPreedit(DrawingContext& context, const TextLayout& layout, Point origin)
{
    const std::int64_t length = static_cast<std::int64_t>(GetPreeditText().size());
    if (length == 0)
        return;
    std::vector<TextPreeditSegment> segments = m_preeditSegments;
    // Without segments the whole preedit is treated as one of kind 1, which gets the underline
    // below.
    if (segments.empty())
        segments.push_back({ 0, static_cast<std::int32_t>(std::min<std::int64_t>(length, PresenterGeometryMaxOffset)), 1 });
    const std::uint64_t caret = static_cast<std::uint64_t>(std::max(GetCaretIndex(), 0));
    const std::shared_ptr<Brush> fill = GetValue<std::shared_ptr<Brush>>(SelectionBackgroundProperty());
    const std::shared_ptr<Brush> underline = GetValue<std::shared_ptr<Brush>>(PreeditUnderlineBrushProperty());
    for (const TextPreeditSegment& segment : segments) {
        if (segment.Kind == 0)
            continue;
        const std::int64_t start = std::clamp<std::int64_t>(segment.Start, 0, length);
        const std::int64_t end = ClampSegmentEnd(segment, static_cast<std::int32_t>(length));
        // The preedit starts at the caret in the display text, so with the caret at 5 a segment
        // from 1 to 3 covers display offsets 6 to 8. One segment can give several rectangles.
        for (Rect rect : layout.GetSelectionRects(caret + static_cast<std::uint64_t>(start), caret + static_cast<std::uint64_t>(end))) {
            rect.x += origin.x;
            rect.y += origin.y;
            if (segment.Kind == 2)
                context.FillRectangle(rect, fill);
            else
                context.FillRectangle(Rect { rect.x, rect.y + std::max(rect.height - 2, 0.0), rect.width, 1 }, underline);
        }
    }
}

// Repaints only what a caret or selection change touched: the pieces of the
// selection that changed and both carets, each grown by one unit.
void TextPresenter::InvalidateCaretAndSelection(const CaretAndSelection& before, const CaretAndSelection& after)
{
    // Reads the cached layout without calling EnsureLayout, so invalidating does not build one.
    // Rectangles from a missing or outdated layout would not match the screen, hence the full
    // repaint.
    if (m_layout == nullptr || m_layoutGeneration != m_generation) {
        InvalidateVisual();
        return;
    }
    const TextLayout& layout = *m_layout;
    auto displayRange = [this](std::int32_t a, std::int32_t b) {
        return std::pair { ToDisplayOffset(static_cast<std::uint64_t>(std::max(std::min(a, b), 0))),
            ToDisplayOffset(static_cast<std::uint64_t>(std::max(std::max(a, b), 0))) };
    };
    const auto r1 = displayRange(before.selectionStart, before.selectionEnd);
    const auto r2 = displayRange(after.selectionStart, after.selectionEnd);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    // Where the old and new ranges overlap, their common part looks the same, so only the
    // differences at the two ends are repainted: going from 2 to 6 to 2 to 9 gives the empty piece
    // 2 to 2 and the piece 6 to 9. Ranges that do not overlap are repainted whole.
    if (r2.first < r1.second && r1.first < r2.second) {
        pieces.push_back({ std::min(r1.first, r2.first), std::max(r1.first, r2.first) });
        pieces.push_back({ std::min(r1.second, r2.second), std::max(r1.second, r2.second) });
    } else {
        pieces.push_back(r1);
        pieces.push_back(r2);
    }

    Rect total;
    bool any = false;
    auto unite = [](Rect& into, bool& has, const Rect& rect) {
        into = has ? Rect::Union(into, rect) : rect;
        has = true;
    };
    // Joins the rectangles of one change, grows the result once and adds it to the total. Empty
    // rectangles are skipped because their position alone would stretch the union.
    auto addChange = [&](const std::vector<Rect>& rects) {
        Rect bounds;
        bool has = false;
        for (const Rect& rect : rects)
            if (rect.width > 0.0 && rect.height > 0.0)
                unite(bounds, has, ToPresenter(layout, rect));
        if (has)
            unite(total, any, PresenterGrownByOne(bounds));
    };
    // An end that did not move leaves an empty piece, which is skipped here.
    for (const auto& [start, end] : pieces)
        if (start < end)
            addChange(layout.GetSelectionRects(start, end));
    if (before.caretVisible)
        addChange({ layout.GetCaretBounds({ before.displayCaret, before.caretIsLeading }) });
    if (after.caretVisible)
        addChange({ layout.GetCaretBounds({ after.displayCaret, after.caretIsLeading }) });
    // With no rectangle collected there is nothing to limit the repaint to, so the whole presenter
    // is invalidated.
    if (any)
        InvalidateRect(total);
    else
        InvalidateVisual();
}

} // namespace Tovalin
