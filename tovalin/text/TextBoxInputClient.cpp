/*
 * Answers an input client's questions about text, selection and geometry, and carries out the
 * edits and compositions it asks for. Offsets are UTF-8 bytes inside the box; other units are
 * converted on the way in or out. Line questions go to a line document that is built on first use,
 * then patched or dropped as Text changes. Edits are checked, snapped and handed to the box's own
 * editing methods, while compositions stay in the presenter. Caret notifications that depend on a
 * new preedit layout wait on m_preeditLayoutPending until OnPresenterLayoutChanged runs.
 */
#include "tovalin/text/TextBox.h"

#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/text/PlainTextDocument.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/TextOffset.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace Tovalin {

namespace {

// The caret line, as TextBox::TextLineAround finds it.
struct TextBoxCaretLine {
    std::int64_t start = 0;
    std::int64_t end = 0;

    std::int64_t Length() const noexcept { return end - start; }
};

// Takes an offset already counted from the line's start. For a line at 10 to 15, text offset 3
// arrives as -7 and gives 0, and 18 arrives as 8 and gives 5.
std::int32_t TextBoxClampToLine(std::int64_t value, const TextBoxCaretLine& line)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, line.Length()));
}

} // namespace

// ---- Document ----

std::string TextBox::GetText() const { return Text(); }

// Built on the first question after a reset. The reference must not be kept across a change of
// Text, which may drop the document.
const PlainTextDocument& TextBox::GetLineDocument() const
{
    if (m_lineDocument == nullptr)
        m_lineDocument = std::make_unique<PlainTextDocument>(TextValue().Unbox<std::string>());
    return *m_lineDocument;
}

// The box's own edit names the bytes it replaced; the document takes just
// those. Any other change of Text drops it, to be made again when asked.
void TextBox::FollowTextInLineDocument(const PropertyChangedEventArgs& args)
{
    if (m_lineDocument == nullptr)
        return;
    const std::string* oldText = args.oldValue.TryUnbox<std::string>();
    const std::string* newText = args.newValue.TryUnbox<std::string>();
    // The hint is used only if its sizes explain the whole change. With 6 old bytes, 3 removed and
    // 1 inserted, the new text must have 4, since 6 - 3 equals 4 - 1.
    const bool follows = m_pendingEditHint.has_value() && oldText != nullptr && newText != nullptr
        && m_lineDocument->Length() == oldText->size() && [&] {
               const std::uint64_t p = m_pendingEditHint->Position;
               const std::uint64_t d = m_pendingEditHint->RemovedLength;
               const std::uint64_t i = m_pendingEditHint->InsertedLength;
               // The order of the tests matters: each position is checked against the size before
               // it is subtracted, so the unsigned differences cannot wrap.
               return p <= oldText->size() && d <= oldText->size() - p && p <= newText->size() && i <= newText->size() - p
                   && oldText->size() - d == newText->size() - i;
           }();
    if (!follows) {
        m_lineDocument.reset();
        return;
    }
    const TextEditHint& hint = *m_pendingEditHint;
    // A hint left from another edit would not name the bytes this change removed.
    if (m_lineDocument->GetText(hint.Position, hint.RemovedLength)
        != std::string_view(*oldText).substr(static_cast<std::size_t>(hint.Position), static_cast<std::size_t>(hint.RemovedLength))) {
        m_lineDocument.reset();
        return;
    }
    // The inserted bytes are read from the new text at the same position, because text before the
    // edit has not moved.
    m_lineDocument->Replace(hint.Position, hint.RemovedLength,
        std::string_view(*newText).substr(static_cast<std::size_t>(hint.Position), static_cast<std::size_t>(hint.InsertedLength)));
}

// The document view's questions in bytes cost a descent of the line
// document or a slice of the stored text, never a copy of the whole; other
// units convert over the text as before.
std::int32_t TextBox::GetTextLength(TextOffsetUnit unit) const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    // Capped before the cast, as a larger size would not fit the 32-bit offset.
    const auto bytes = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    // The length in a unit is the text's end offset converted to that unit.
    return ConvertTextOffset(text, TextOffset { bytes, TextOffsetUnit::Utf8Bytes }, unit).value;
}

std::string TextBox::GetTextInRange(TextRange range) const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    const TextRange bytes = ConvertTextRange(text, range, TextOffsetUnit::Utf8Bytes);
    // Zero and negative offsets are settled before the unsigned conversion, which would turn -1
    // into a huge offset.
    const auto clamp = [&](std::int32_t offset) { return offset <= 0 ? std::size_t { 0 } : std::min<std::size_t>(offset, text.size()); };
    // The ends may come in either order. For a 5-byte text, byte offsets 8 and 3 give lo 3 and hi
    // 5, so two bytes are returned.
    const std::size_t lo = clamp(std::min(bytes.start, bytes.end));
    const std::size_t hi = std::max(lo, clamp(std::max(bytes.start, bytes.end)));
    return text.substr(lo, hi - lo);
}

std::int32_t TextBox::GetLineCount() const
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(GetLineDocument().LineCount(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TextBox::GetLineIndex(TextOffset offset) const
{
    std::int32_t bytes = offset.value;
    // Byte offsets skip the conversion, and with it the need to read the text.
    if (offset.unit != TextOffsetUnit::Utf8Bytes)
        bytes = ConvertTextOffset(TextValue().Unbox<std::string>(), offset, TextOffsetUnit::Utf8Bytes).value;
    const PlainTextDocument& document = GetLineDocument();
    // Offsets before the text count as 0 and those past it as its end, so the document is asked
    // only about positions it has.
    const std::uint64_t end = bytes <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), document.Length());
    return static_cast<std::int32_t>(std::min<std::uint64_t>(document.LineIndexAt(end), std::numeric_limits<std::int32_t>::max()));
}

TextRange TextBox::GetLineRange(std::int32_t line, TextOffsetUnit unit) const
{
    const PlainTextDocument& document = GetLineDocument();
    // Relies on the document having at least one line even for empty text; a count of 0 would wrap
    // here.
    const std::uint64_t last = document.LineCount() - 1;
    const std::uint64_t wanted = line <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(line), last);
    const auto toInt = [](std::uint64_t value) {
        return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
    };
    const TextRange bytes { toInt(document.LineStart(wanted)), toInt(document.LineEnd(wanted)), TextOffsetUnit::Utf8Bytes };
    if (unit == TextOffsetUnit::Utf8Bytes)
        return bytes;
    return ConvertTextRange(TextValue().Unbox<std::string>(), bytes, unit);
}

TextRange TextBox::GetSelection() const
{
    return TextRange { SelectionStart(), SelectionEnd(), TextOffsetUnit::Utf8Bytes };
}

TextRange TextBox::GetVisibleRange() const
{
    if (m_textPresenter == nullptr)
        return TextRange { 0, 0, TextOffsetUnit::Utf8Bytes };
    // With a scroll viewer the text in view is the part under its viewport.
    const std::pair<std::int32_t, std::int32_t> range
        = m_scrollViewer != nullptr ? m_textPresenter->GetTextRangeInRect(GetTextViewport()) : m_textPresenter->GetVisibleTextRange();
    return TextRange { range.first, range.second, TextOffsetUnit::Utf8Bytes };
}

TextOffset TextBox::ConvertOffset(TextOffset offset, TextOffsetUnit target) const
{
    // An offset already in the target unit comes back as it is, without being clamped to the text.
    if (offset.unit == target)
        return offset;
    return ConvertTextOffset(TextValue().Unbox<std::string>(), offset, target);
}

TextOffset TextBox::GetOffsetFromPoint(Point point) const
{
    if (m_textPresenter == nullptr)
        return TextOffset { 0, TextOffsetUnit::Utf8Bytes };
    Point local = point;
    // The point arrives in root coordinates and the presenter needs its own. If no transform is
    // available the point is used unchanged, replacing whatever the failed call left in local.
    if (!m_textPresenter->TryTransformPointFromRoot(point, local))
        local = point;
    return TextOffset { m_textPresenter->GetIndexFromPoint(local), TextOffsetUnit::Utf8Bytes };
}

Rect TextBox::GetCharacterBounds(TextOffset offset) const
{
    if (m_textPresenter == nullptr)
        return GetCaretBounds();
    if (offset.unit != TextOffsetUnit::Utf8Bytes)
        offset = ConvertTextOffset(Text(), offset, TextOffsetUnit::Utf8Bytes);
    // The presenter answers in its own coordinates, while callers of the geometry methods here get
    // root coordinates.
    return m_textPresenter->TransformRectToRoot(m_textPresenter->GetCharacterBounds(offset.value));
}

std::vector<Rect> TextBox::GetRangeBounds(TextRange range) const
{
    // Without a presenter the caller still gets one rectangle, the one GetCaretBounds falls back
    // to.
    if (m_textPresenter == nullptr)
        return { GetCaretBounds() };
    if (range.unit != TextOffsetUnit::Utf8Bytes)
        range = ConvertTextRange(Text(), range, TextOffsetUnit::Utf8Bytes);
    std::vector<Rect> rects = m_textPresenter->GetSelectionRects(range.start, range.end);
    for (Rect& rect : rects)
        rect = m_textPresenter->TransformRectToRoot(rect);
    return rects;
}

// Accepted on a read-only box too: selecting changes no text.
bool TextBox::SetSelection(TextRange range)
{
    const std::string text = Text();
    // Checked in the range's own unit: the conversion clamps, and would
    // take an end past the text for the text's end.
    const std::int32_t byteLength
        = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    const std::int32_t length = ConvertTextOffset(text, TextOffset { byteLength, TextOffsetUnit::Utf8Bytes }, range.unit).value;
    // An offset equal to the length is valid, as the caret can stand after the last character. A
    // range that fails leaves the selection as it was.
    if (range.start < 0 || range.start > length || range.end < 0 || range.end > length)
        return false;
    if (range.unit != TextOffsetUnit::Utf8Bytes)
        range = ConvertTextRange(text, range, TextOffsetUnit::Utf8Bytes);
    // Each end is snapped by itself and the two are not sorted, so a range whose end lies before
    // its start is passed on in that order.
    const std::int32_t start = Snap(range.start);
    const std::int32_t end = Snap(range.end);
    SetCaretAndSelection({ end, start, end });
    return true;
}

Visual* TextBox::GetTextVisual() const { return m_textPresenter.get(); }

TextInputType TextBox::GetInputType() const { return GetValue<TextInputType>(TextInputTypeProperty()); }

// The box never switches the input method off itself.
TextInputOptions TextBox::GetInputOptions() const
{
    TextInputOptions options;
    // Both lists are filled by position: swapping two of the flags would still compile and would
    // mix up the settings.
    options.flags = { GetValue<bool>(AcceptsReturnProperty()), GetValue<bool>(IsAutoCorrectEnabledProperty()),
        GetValue<bool>(IsSpellCheckEnabledProperty()), false };
    options.values = { static_cast<std::uint32_t>(GetValue<TextInputAutoCapitalization>(AutoCapitalizationProperty())),
        static_cast<std::uint32_t>(GetValue<TextInputReturnKeyType>(ReturnKeyTypeProperty())) };
    return options;
}

// ---- Surrounding text ----

std::string TextBox::GetSurroundingText() const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    // The caret is snapped before its line is looked up. The other surrounding-text methods do the
    // same, which keeps their offsets relative to this very text.
    const auto [lineStart, lineEnd] = TextLineAround(text, Snap(CaretIndex()));
    const TextBoxCaretLine line { lineStart, lineEnd };
    return text.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.Length()));
}

std::pair<std::int32_t, std::int32_t> TextBox::GetSurroundingSelection() const
{
    const auto [lineStart, lineEnd] = TextLineAround(TextValue().Unbox<std::string>(), Snap(CaretIndex()));
    const TextBoxCaretLine line { lineStart, lineEnd };
    // A selection reaching beyond the caret's line is cut to it: for a line at 20 to 30, a
    // selection of 12 to 25 is reported as 0 to 5.
    return { TextBoxClampToLine(static_cast<std::int64_t>(SelectionStart()) - line.start, line),
        TextBoxClampToLine(static_cast<std::int64_t>(SelectionEnd()) - line.start, line) };
}

TextInputSnapshot TextBox::GetSurroundingTextSnapshot() const
{
    // Only the caret's line goes out; the whole text is not copied for it on every key.
    const ValueBox stored = TextValue();
    const std::string& text = stored.Unbox<std::string>();
    const auto [lineStart, lineEnd] = TextLineAround(text, Snap(CaretIndex()));
    const TextBoxCaretLine line { lineStart, lineEnd };
    // Finds the line again from the same snapped caret, so these offsets fit the text copied
    // below.
    const std::pair<std::int32_t, std::int32_t> selection = GetSurroundingSelection();
    TextInputSnapshot snapshot;
    snapshot.text = text.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.Length()));
    // Adding this to the selection offsets turns them back into offsets in the whole text.
    snapshot.offset = static_cast<std::uint32_t>(line.start);
    snapshot.selectionStart = static_cast<std::uint32_t>(selection.first);
    snapshot.selectionEnd = static_cast<std::uint32_t>(selection.second);
    return snapshot;
}

void TextBox::SetSurroundingSelection(std::int32_t start, std::int32_t end)
{
    // Text committed after the selection is set must not join the undo record of the typing before
    // it.
    m_typingMerge = false;
    const auto [lineStart, lineEnd] = TextLineAround(TextValue().Unbox<std::string>(), Snap(CaretIndex()));
    const TextBoxCaretLine line { lineStart, lineEnd };
    // The reverse of GetSurroundingSelection: for a line at 20 to 30, a start of 4 becomes 24 and
    // an end of 50 stops at 30.
    const auto s = static_cast<std::int32_t>(line.start + TextBoxClampToLine(start, line));
    const auto e = static_cast<std::int32_t>(line.start + TextBoxClampToLine(end, line));
    SetCaretAndSelection({ e, s, e });
}

// ---- Replacing text ----

// True once the replacement ran, even when AcceptsReturn or MaxLength left
// nothing of the text to insert.
bool TextBox::ReplaceRange(std::int32_t start, std::int32_t end, std::string_view text)
{
    if (IsReadOnly())
        return false;
    const auto length = static_cast<std::int64_t>(Text().size());
    // Out-of-range offsets are refused before snapping, so a bad request changes nothing instead
    // of editing at the nearest valid place.
    if (start < 0 || start > length || end < 0 || end > length)
        return false;
    // The input method's text is another process's: ill-formed text inserts nothing.
    if (!IsValidTextValue(text))
        return false;
    const std::int32_t a = Snap(start);
    const std::int32_t b = Snap(end);
    // The ends were accepted in either order and are sorted here, after snapping, for the overload
    // that does the edit.
    ReplaceRange(std::min(a, b), std::max(a, b), std::string(text), false);
    return true;
}

// The counts come from the platform: summed in 64 bits, so a huge count
// cannot wrap past the text's ends.
bool TextBox::DeleteSurroundingText(std::int32_t before, std::int32_t after)
{
    if (IsReadOnly())
        return false;
    const std::int64_t caret = Snap(CaretIndex());
    const auto length = static_cast<std::int64_t>(Text().size());
    // Negative counts count as 0. With the caret at 3 in 10 bytes, 5 before and 2147483647 after
    // give 0 and 10. Snapping then moves each end to a valid caret position.
    const std::int32_t start = Snap(std::max<std::int64_t>(caret - std::max<std::int64_t>(before, 0), 0));
    const std::int32_t end = Snap(std::min<std::int64_t>(caret + std::max<std::int64_t>(after, 0), length));
    // Deleting is replacing with empty text, so the checks and the edit path are those of
    // ReplaceRange.
    return ReplaceRange(start, end, std::string_view {});
}

// Selects existing text so that the input method can convert it again: the current selection if
// there is one, otherwise the word range around the caret. It returns false if that leaves nothing
// to select.
bool TextBox::SelectReconversionRange()
{
    const std::string text = Text();
    if (IsReadOnly() || text.empty())
        return false;
    // From here on the typing run and the composition end, even if no range is found below.
    m_typingMerge = false;
    CancelComposition();
    std::int64_t a = Snap(SelectionStart());
    std::int64_t b = Snap(SelectionEnd());
    if (a == b) {
        const std::shared_ptr<const UnicodeTextAnalysis> analysis = GetTextAnalysis();
        const std::int32_t caret = Snap(CaretIndex());
        // The range runs from one word start to the next, so it can take in the space that follows
        // the word.
        a = TextNavigation::PreviousWordStart(*analysis, caret);
        b = TextNavigation::NextWordStart(*analysis, caret);
    }
    const auto length = static_cast<std::int64_t>(text.size());
    // Clamped to the text read at the top, then snapped, because the word offsets come from a
    // separate analysis.
    const std::int32_t low = Snap(std::clamp<std::int64_t>(std::min(a, b), 0, length));
    const std::int32_t high = Snap(std::clamp<std::int64_t>(std::max(a, b), 0, length));
    if (low == high)
        return false;
    SetCaretAndSelection({ high, low, high });
    return true;
}

// ---- Geometry ----

Rect TextBox::GetCaretBounds() const
{
    if (m_textPresenter != nullptr)
        return m_textPresenter->TransformRectToRoot(m_textPresenter->GetCaretBounds());
    const Rect bounds = GetLocalBounds();
    // With no presenter the box's whole area stands in for the caret. Only the size is taken from
    // the local bounds; the origin is set to zero before the transform.
    return TransformRectToRoot(Rect { 0.0, 0.0, bounds.width, bounds.height });
}

// ---- Composition ----

void TextBox::SetComposition(std::string text, std::int32_t cursor)
{
    ShowComposition(std::move(text), cursor, {}, false);
}

void TextBox::SetCompositionWithSegments(std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments)
{
    ShowComposition(std::move(text), cursor, std::move(segments), true);
}

// Both composition entry points end here. The cursor and segments are offsets into the composition
// text, so they are snapped against an analysis of that text and not of the box's own.
void TextBox::ShowComposition(std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments,
    bool withSegments)
{
    // A local owner keeps the presenter alive through the calls below, even if one of them makes
    // the box let go of it.
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return;
    // The input method's text is another process's: ill-formed text is no
    // composition, and the one shown goes.
    if (!IsValidTextValue(text)) {
        CancelComposition();
        return;
    }
    // This comparison and the analysis must come before the text is moved into the presenter.
    const bool unchanged = presenter->GetPreeditText() == text;
    const UnicodeTextAnalysis analysis(text, GetFlowDirection(), std::string_view {});
    const std::int32_t snappedCursor = TextNavigation::SnapToCaretStop(analysis, cursor);
    if (withSegments) {
        for (TextPreeditSegment& segment : segments)
            segment = SnapPreeditSegment(analysis, segment);
    } else {
        segments.clear();
    }
    // The text goes in first because the cursor position and the segments refer to it.
    presenter->SetPreeditText(std::move(text));
    presenter->SetPreeditTextCursorPosition(snappedCursor);
    presenter->SetPreeditSegments(std::move(segments));
    // With the same text, only the cursor or segments can have changed and no layout is waited
    // for, so the caret is reported at once. If a layout is already awaited, its report covers
    // this change too.
    if (unchanged && !m_preeditLayoutPending)
        NotifyCaretBoundsChanged();
    else
        m_preeditLayoutPending = true;
}

void TextBox::CancelComposition()
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return;
    // Copied before the reset, since the choice at the end depends on whether any text was shown.
    const std::string removed = presenter->GetPreeditText();
    // With text, cursor and segments all at rest there is nothing to undo, and listeners are not
    // notified.
    if (removed.empty() && presenter->GetPreeditTextCursorPosition() == 0 && presenter->GetPreeditSegments().empty())
        return;
    presenter->SetPreeditText(std::string {});
    presenter->SetPreeditTextCursorPosition(0);
    presenter->SetPreeditSegments({});
    // Removing text calls for a new layout, and the caret is reported after it. If only the cursor
    // or segments were reset, the report goes out now.
    if (!removed.empty() || m_preeditLayoutPending)
        m_preeditLayoutPending = true;
    else
        NotifyCaretBoundsChanged();
}

// Consecutive commits merge into one undo record; every outcome ends the
// composition.
void TextBox::CommitText(std::string_view text)
{
    // An empty commit inserts nothing and just ends the composition. This comes before the
    // read-only test, so it works on a read-only box as well.
    if (text.empty()) {
        CancelComposition();
        return;
    }
    if (IsReadOnly())
        return;
    std::exception_ptr held;
    // Ill-formed text is skipped without an error, and the composition is still cancelled below.
    if (IsValidTextValue(text))
        Internal::CollectFirstException(held, [&] { InsertText(std::string(text), true); });
    // Runs even if the insertion threw, so a failed commit leaves no preedit text on screen. The
    // held exception is rethrown only after both steps.
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::OnPresenterLayoutChanged(TextPresenter& presenter)
{
    // A layout report from a presenter the box no longer uses must not consume the pending flags.
    if (&presenter != m_textPresenter.get())
        return;
    // Scrolling comes before the notification so that the caret bounds are read at their new
    // place. During a pointer selection the request stays pending.
    if (m_caretIntoViewPending && !m_pointerSelecting)
        BringCaretIntoView();
    if (!m_preeditLayoutPending)
        return;
    // Cleared before the call, so a composition changed by a listener can ask for another report.
    // If the call throws, the flag is set again and the next layout retries.
    m_preeditLayoutPending = false;
    try {
        NotifyCaretBoundsChanged();
    } catch (...) {
        m_preeditLayoutPending = true;
        throw;
    }
}

} // namespace Tovalin
