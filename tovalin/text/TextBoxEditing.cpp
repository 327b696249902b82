#include "tovalin/text/TextBox.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/text/CaretStopLine.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Tovalin {
namespace {

constexpr std::uint64_t TextBoxMaxRecordTextLength = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
} // namespace

// ---- Analysis and snapping ----

ValueBox TextBox::TextValue() const { return PropertyObject::GetValue(TextProperty()).value; }

std::shared_ptr<const UnicodeTextAnalysis> TextBox::GetTextAnalysis() const
{
    const FlowDirection direction = GetFlowDirection();
    // Coercion snaps against the new Text before the change handler advances
    // the generation, so the text itself decides; an equal text under a newer
    // generation has the same analysis.
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    if (m_analysis != nullptr && m_analysisFlowDirection == direction && m_analysis->Text() == text) {
        m_analysisGeneration = m_textGeneration;
        return m_analysis;
    }
    m_analysis = std::make_shared<const UnicodeTextAnalysis>(text, static_cast<std::int32_t>(direction), std::string_view {});
    m_analysisGeneration = m_textGeneration;
    m_analysisFlowDirection = direction;
    return m_analysis;
}

// Snapping looks only at the line around the offset (see FindCaretStopLine),
// and in it only near the offset: a text of one long line costs no analysis.
std::int32_t TextBox::Snap(std::int64_t offset) const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    const CaretStopLine stopLine = FindCaretStopLine(text, offset);
    if (stopLine.decided)
        return static_cast<std::int32_t>(stopLine.position);
    const std::string_view line = std::string_view(text).substr(stopLine.start, stopLine.end - stopLine.start);
    return static_cast<std::int32_t>(stopLine.start + m_graphemes.SnapToCaretStop(line, stopLine.position - stopLine.start));
}

// The clusters of Text outside [p, q), both caret stops: cut there, the two
// sides hold the clusters the whole text has outside the range.
std::uint64_t TextBox::KeptCaretStops(std::int32_t p, std::int32_t q) const
{
    const ValueBox value = TextValue();
    const std::string_view text = value.Unbox<std::string>();
    if (m_caretStopCountGeneration != m_textGeneration) {
        m_caretStopCount = m_graphemes.CountCaretStops(text);
        m_caretStopCountGeneration = m_textGeneration;
    }
    const std::uint64_t replaced = m_graphemes.CountCaretStops(
        text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(q - p)));
    return m_caretStopCount - std::min(replaced, m_caretStopCount);
}

// ---- Caret and selection ----

// The flag tells OnPropertyChanged that the box wrote the value itself; it is
// set only when the value will change, since an unchanged write is never reported.
void TextBox::WriteCaretOrSelection(const StyledProperty<std::int32_t>& property, bool& internalWrite, std::int32_t value,
    std::exception_ptr& held)
{
    const std::int32_t before = GetValue<std::int32_t>(property);
    auto write = [&] {
        const std::int32_t current = GetValue<std::int32_t>(property);
        if (current == value)
            return;
        internalWrite = true;
        try {
            SetValue(property, value);
        } catch (...) {
            if (GetValue<std::int32_t>(property) == current)
                internalWrite = false;
            throw;
        }
        if (GetValue<std::int32_t>(property) == current)
            internalWrite = false;
    };
    Internal::CollectFirstException(held, write);
    if (GetValue<std::int32_t>(property) != value)
        Internal::CollectFirstException(held, write);
    if (GetValue<std::int32_t>(property) != before) {
        if (&property == &CaretIndexProperty())
            m_caretChanged = true;
        else
            m_selectionChanged = true;
    }
}

void TextBox::WriteSelectionState(TextBoxSelectionState state, std::exception_ptr& held)
{
    WriteCaretOrSelection(SelectionStartProperty(), m_selectionStartInternalWrite, state.start, held);
    WriteCaretOrSelection(SelectionEndProperty(), m_selectionEndInternalWrite, state.end, held);
    WriteCaretOrSelection(CaretIndexProperty(), m_caretIndexInternalWrite, state.caret, held);
}

void TextBox::SetCaretAndSelection(TextBoxSelectionState state)
{
    const TextBoxSelectionState snapped { Snap(state.caret), Snap(state.start), Snap(state.end) };
    EnterChangeScope();
    std::exception_ptr held;
    WriteSelectionState(snapped, held);
    LeaveChangeScopeHolding(held);
    if (held)
        std::rethrow_exception(held);
}

void TextBox::MoveCaret(TextCaretPosition position, bool extend)
{
    m_typingMerge = false;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const std::int32_t offset = Snap(static_cast<std::int64_t>(std::min(position.Offset, limit)));
    std::int32_t anchor = offset;
    if (extend)
        anchor = HasSelection() ? SelectionStart() : CaretIndex();
    m_caretLeading = position.IsLeading;
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { SetCaretAndSelection({ offset, anchor, offset }); });
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::MoveCaretTo(std::int32_t offset, bool extend)
{
    MoveCaret(TextCaretPosition { static_cast<std::uint64_t>(std::max(offset, 0)), true }, extend);
}

void TextBox::SetSelectionStart(std::int32_t value) { SetCaretAndSelection({ SelectionEnd(), value, SelectionEnd() }); }

void TextBox::SetSelectionEnd(std::int32_t value) { SetCaretAndSelection({ value, SelectionStart(), value }); }

bool TextBox::HasSelection() const { return SelectionStart() != SelectionEnd(); }

std::string TextBox::GetSelectedText() const
{
    const std::int32_t a = Snap(SelectionStart());
    const std::int32_t b = Snap(SelectionEnd());
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    return text.substr(static_cast<std::size_t>(std::min(a, b)), static_cast<std::size_t>(std::abs(b - a)));
}

void TextBox::SelectAll()
{
    m_typingMerge = false;
    const auto length = static_cast<std::int32_t>(TextValue().Unbox<std::string>().size());
    SetCaretAndSelection({ length, 0, length });
}

// An outside write of one of the three brings the other two in line.
void TextBox::SynchronizeCaretAndSelection(const PropertyBase& written)
{
    m_typingMerge = false;
    EnterChangeScope();
    std::exception_ptr held;
    if (&written == &CaretIndexProperty()) {
        const std::int32_t caret = CaretIndex();
        WriteCaretOrSelection(SelectionStartProperty(), m_selectionStartInternalWrite, caret, held);
        WriteCaretOrSelection(SelectionEndProperty(), m_selectionEndInternalWrite, caret, held);
    } else {
        WriteCaretOrSelection(CaretIndexProperty(), m_caretIndexInternalWrite, SelectionEnd(), held);
    }
    LeaveChangeScopeHolding(held);
    if (held)
        std::rethrow_exception(held);
}

// ---- Change scope ----

void TextBox::MarkTextChanged(bool wasEmpty, bool isEmpty)
{
    AdvanceTextGeneration();
    m_textChanged = true;
    m_caretLeading = true;
    m_textDirty = true;
    if (PlaceholderRuleDiffers(wasEmpty, isEmpty))
        m_visualsDirty = true;
}

void TextBox::LeaveChangeScope()
{
    std::exception_ptr held;
    LeaveChangeScopeHolding(held);
    if (held)
        std::rethrow_exception(held);
}

void TextBox::LeaveChangeScopeHolding(std::exception_ptr& held)
{
    if (m_changeScopeDepth <= 0)
        return;
    if (--m_changeScopeDepth == 0)
        Internal::CollectFirstException(held, [&] { FlushChangeNotifications(); });
}

// Observers see the finished edit once: the presenter first, then the input
// method, then the box's own events. Every step runs; the first failure is
// rethrown at the end.
void TextBox::FlushChangeNotifications()
{
    const bool text = std::exchange(m_textChanged, false);
    const bool caret = std::exchange(m_caretChanged, false);
    const bool selection = std::exchange(m_selectionChanged, false);
    if (!text && !caret && !selection)
        return;
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { SyncPresenter(); });
    if ((text || caret) && !m_pointerSelecting)
        Internal::CollectFirstException(held, [&] { BringCaretIntoView(); });
    if (text)
        Internal::CollectFirstException(held, [&] { NotifyTextChanged(); });
    else
        Internal::CollectFirstException(held, [&] { NotifySurroundingTextChanged(); });
    if (selection)
        Internal::CollectFirstException(held, [&] { NotifySelectionChanged(); });
    Internal::CollectFirstException(held, [&] { NotifyCaretBoundsChangedOnceLaidOut(); });
    Internal::CollectFirstException(held, [&] { UpdateCaretBlink(); });
    if (text) {
        Internal::CollectFirstException(held, [&] { UpdatePseudoClasses(); });
        Internal::CollectFirstException(held, [&] {
            RoutedEventArgs changed;
            RaiseEvent(TextChangedEvent(), changed);
        });
    }
    if (selection) {
        Internal::CollectFirstException(held, [&] {
            RoutedEventArgs changed;
            RaiseEvent(SelectionChangedEvent(), changed);
        });
        if (!m_pointerSelecting)
            Internal::CollectFirstException(held, [&] { PublishSelectionToPrimary(); });
    }
    if (held)
        std::rethrow_exception(held);
}

// An input method asks for the caret as it is told: for a text the layout
// pass lays out anew (an edit, a paste into a box that then grows) that would
// lay the whole text out at the size it had, about to change (for a new note
// a few pixels wide, a line per character). It is told after the presenter's
// next layout instead, as for a composition.
void TextBox::NotifyCaretBoundsChangedOnceLaidOut()
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter != nullptr && !presenter->HasCurrentLayout()
        && (!presenter->IsMeasureValid() || !presenter->IsArrangeValid())) {
        m_preeditLayoutPending = true;
        return;
    }
    NotifyCaretBoundsChanged();
}

// Returns the exceptions held on the way; the caller rethrows after its own steps.
std::exception_ptr TextBox::CommitTextAndSelection(std::string text, TextBoxSelectionState state, bool spliced)
{
    const bool wasEmpty = TextValue().Unbox<std::string>().empty();
    EnterChangeScope();
    m_committing = true;
    std::exception_ptr held;
    // Boxed once: the property store shares this box's string, so a long
    // text is not copied again.
    const ValueBox boxed = ValueBox::Box(std::move(text));
    const std::string& wanted = boxed.Unbox<std::string>();
    // A splice of valid text is not scanned again by the validators of the
    // box and its presenter, which share this string until the flush is done.
    std::optional<ValidTextScope> vouched;
    if (spliced)
        vouched.emplace(wanted);
    const bool changes = spliced || TextValue().Unbox<std::string>() != wanted;
    if (changes)
        m_textInternalWrite = true;
    try {
        SetCurrentValue(TextProperty(), boxed);
    } catch (...) {
        held = std::current_exception();
    }
    // The store keeps the box it was given, so the same string is the common case.
    const ValueBox stored = TextValue();
    const std::string& storedText = stored.Unbox<std::string>();
    const bool committed = &storedText == &wanted || storedText == wanted;
    if (committed) {
        if (changes && !m_textChanged)
            MarkTextChanged(wasEmpty, wanted.empty());
    } else {
        m_textInternalWrite = false;
    }
    if (!committed && held) {
        m_committing = false;
        m_pendingEditHint.reset();
        LeaveChangeScopeHolding(held);
        std::rethrow_exception(held);
    }
    WriteSelectionState({ Snap(state.caret), Snap(state.start), Snap(state.end) }, held);
    m_committing = false;
    LeaveChangeScopeHolding(held);
    return held;
}

// ---- Replacing text ----

// current with [start, end) replaced by text.
std::string TextBox::BuildReplacedText(const std::string& current, std::size_t start, std::size_t end, std::string_view text)
{
    ValueBox spareBox = std::exchange(m_spareText, ValueBox {});
    const ValueBox editedBox = std::exchange(m_editedText, ValueBox {});
    std::string* spare = spareBox.HeapReferenceCount() == 1 ? spareBox.TryUnbox<std::string>() : nullptr;
    const std::string* edited = editedBox.TryUnbox<std::string>();
    const TextEditHint last = m_spareEdit;
    const bool follows = spare != nullptr && edited == &current && last.Position + last.InsertedLength <= current.size()
        && spare->size() == current.size() - last.InsertedLength + last.RemovedLength;
    if (!follows) {
        std::string replaced;
        replaced.reserve(current.size() - (end - start) + text.size());
        replaced.append(current, 0, start);
        replaced.append(text);
        replaced.append(current, end, std::string::npos);
        return replaced;
    }
    // The spare differs from current only where the last edit was, so the
    // bytes from the earlier edit's start to the later one's end are all
    // that is written.
    const std::size_t from = std::min<std::size_t>(last.Position, start);
    const std::size_t to = std::max<std::size_t>(last.Position + last.InsertedLength, end);
    std::string middle;
    middle.reserve(to - from - (end - start) + text.size());
    middle.append(current, from, start - from);
    middle.append(text);
    middle.append(current, end, to - end);
    std::string replaced = std::move(*spare);
    replaced.replace(from, to - last.InsertedLength + last.RemovedLength - from, middle);
    return replaced;
}

void TextBox::ReplaceRange(std::int32_t start, std::int32_t end, std::string text, bool merge)
{
    ReplaceRangeWithinMaxLength(start, end, std::move(text), merge);
}

std::optional<std::string> TextBox::FitReplacement(std::int32_t p, std::int32_t q, std::string text, bool& cut)
{
    cut = false;
    const std::int32_t maxLength = GetValue<std::int32_t>(MaxLengthProperty());
    // A cluster holds at least one byte, so a result of at most MaxLength
    // bytes needs no counting; otherwise the clusters kept are counted (the
    // whole text's once per text) and the text cut without analysing it. A
    // box full to its MaxLength refuses text before reading a byte of it.
    const std::uint64_t outside = TextValue().Unbox<std::string>().size() - static_cast<std::uint64_t>(q - p);
    const bool limited = !text.empty() && maxLength >= 1 && outside + text.size() > static_cast<std::uint64_t>(maxLength);
    const std::uint64_t kept = limited ? KeptCaretStops(p, q) : 0;
    if (limited && kept >= static_cast<std::uint64_t>(maxLength)) {
        CancelComposition();
        cut = true;
        return std::nullopt;
    }
    // Pasted and committed text comes from other processes: ill-formed text
    // is refused here, before it reaches the analysis, and nothing changes.
    if (!IsValidTextValue(text)) {
        CancelComposition();
        return std::nullopt;
    }

    if (!GetValue<bool>(AcceptsReturnProperty()) && !text.empty()) {
        StripLineBreaks(text);
        if (text.empty()) {
            CancelComposition();
            return std::nullopt;
        }
    }
    if (limited && outside + text.size() > static_cast<std::uint64_t>(maxLength)) {
        const std::size_t fitting = m_graphemes.PrefixOfCaretStops(text, static_cast<std::uint64_t>(maxLength) - kept);
        cut = fitting < text.size();
        text.resize(fitting);
        if (text.empty()) {
            CancelComposition();
            return std::nullopt;
        }
    }
    return text;
}

bool TextBox::ReplaceRangeWithinMaxLength(std::int32_t start, std::int32_t end, std::string text, bool merge)
{
    const std::int32_t a = Snap(start);
    const std::int32_t b = Snap(end);
    const std::int32_t p = std::min(a, b);
    const std::int32_t q = std::max(a, b);
    bool cut = false;
    std::optional<std::string> fitted = FitReplacement(p, q, std::move(text), cut);
    if (!fitted.has_value())
        return cut;
    text = std::move(*fitted);

    const ValueBox currentValue = TextValue();
    const std::string& current = currentValue.Unbox<std::string>();
    const std::string_view removedView = std::string_view(current).substr(static_cast<std::size_t>(p), static_cast<std::size_t>(q - p));
    if (removedView == text) {
        CancelComposition();
        return cut;
    }
    // Within the 2^31 - 1 byte limit of Text, so the caret fits; a longer
    // result fails validation in the commit and changes nothing.
    const std::int64_t caret64 = static_cast<std::int64_t>(p) + static_cast<std::int64_t>(text.size());
    const auto caret = static_cast<std::int32_t>(std::min<std::int64_t>(caret64, std::numeric_limits<std::int32_t>::max()));

    TextBoxUndoRecord record;
    record.position = p;
    record.removed.assign(removedView);
    record.inserted = text;
    record.before = { CaretIndex(), SelectionStart(), SelectionEnd() };
    record.after = { caret, caret, caret };

    TextBoxUndoRecord* newest = m_undoStack.empty() ? nullptr : &m_undoStack.back();
    const bool merges = merge && m_typingMerge && newest != nullptr && record.removed.empty() && newest->removed.empty()
        && static_cast<std::int64_t>(newest->position) + static_cast<std::int64_t>(newest->inserted.size()) == p
        && newest->after == record.before;
    if (merges && newest->inserted.size() + text.size() > TextBoxMaxRecordTextLength) {
        CancelComposition();
        throw std::length_error("TextBox undo record exceeds the supported size.");
    }
    if (!merges)
        m_undoStack.reserve(m_undoStack.size() + 1);

    std::string replaced = BuildReplacedText(current, static_cast<std::size_t>(p), static_cast<std::size_t>(q), text);
    const char* const built = replaced.data();

    m_pendingEditHint = TextEditHint { static_cast<std::uint64_t>(p), record.removed.size(), text.size() };
    const bool spliced = IsCodePointBoundary(current, static_cast<std::size_t>(p)) && IsCodePointBoundary(current, static_cast<std::size_t>(q));
    std::exception_ptr held;
    try {
        held = CommitTextAndSelection(std::move(replaced), record.after, spliced);
    } catch (...) {
        // The text was refused: caret, selection and history stay as they were.
        CancelComposition();
        throw;
    }

    // Only a text the store holds as it was built (the same bytes, not a
    // coerced copy) is known to be the old text and this edit.
    if (TextValue().Unbox<std::string>().data() == built) {
        m_spareText = currentValue;
        m_editedText = TextValue();
        m_spareEdit = TextEditHint { static_cast<std::uint64_t>(p), record.removed.size(), text.size() };
    }

    m_redoStack.clear();
    m_redoCost = 0;
    if (merges) {
        newest->inserted.append(text);
        newest->after = record.after;
        m_undoCost += text.size();
    } else {
        m_undoCost += record.Cost();
        m_undoStack.push_back(std::move(record));
    }
    m_typingMerge = merge;
    TrimUndoHistory();
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    if (held)
        std::rethrow_exception(held);
    return cut;
}

void TextBox::InsertText(std::string text, bool merge)
{
    InsertTextWithinMaxLength(std::move(text), merge);
}

bool TextBox::InsertTextWithinMaxLength(std::string text, bool merge)
{
    if (text.empty())
        return false;
    const auto [p, q] = InsertionRange();
    return ReplaceRangeWithinMaxLength(p, q, std::move(text), merge);
}

std::pair<std::int32_t, std::int32_t> TextBox::InsertionRange() const
{
    const std::int32_t a = Snap(SelectionStart());
    const std::int32_t b = Snap(SelectionEnd());
    if (a == b) {
        const std::int32_t caret = Snap(CaretIndex());
        return { caret, caret };
    }
    return { std::min(a, b), std::max(a, b) };
}

void TextBox::DeleteSelection()
{
    m_typingMerge = false;
    const std::int32_t a = Snap(SelectionStart());
    const std::int32_t b = Snap(SelectionEnd());
    if (a != b)
        ReplaceRange(std::min(a, b), std::max(a, b), std::string {}, false);
}

// ---- Undo history ----

void TextBox::TrimUndoHistory()
{
    std::size_t drop = 0;
    std::uint64_t cost = m_undoCost;
    while (m_undoStack.size() - drop >= 2 && (m_undoStack.size() - drop > MaxUndoRecords || cost > MaxUndoCost)) {
        cost -= m_undoStack[drop].Cost();
        ++drop;
    }
    if (drop == 0)
        return;
    m_undoStack.erase(m_undoStack.begin(), m_undoStack.begin() + static_cast<std::ptrdiff_t>(drop));
    m_undoCost = cost;
}

void TextBox::ResetUndoHistory()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_undoCost = 0;
    m_redoCost = 0;
    m_typingMerge = false;
}

// False when the record no longer matches the text: the history was reset.
bool TextBox::ApplyUndoRecord(const TextBoxUndoRecord& record, bool backwards, std::exception_ptr& held)
{
    const std::string& expected = backwards ? record.inserted : record.removed;
    const std::string& replacement = backwards ? record.removed : record.inserted;
    const TextBoxSelectionState& selection = backwards ? record.before : record.after;
    const ValueBox currentValue = TextValue();
    const std::string& current = currentValue.Unbox<std::string>();
    if (record.position < 0 || static_cast<std::uint64_t>(record.position) + expected.size() > current.size()
        || std::string_view(current).substr(static_cast<std::size_t>(record.position), expected.size()) != expected) {
        ResetUndoHistory();
        return false;
    }
    std::string replaced;
    replaced.reserve(current.size() - expected.size() + replacement.size());
    replaced.append(current, 0, static_cast<std::size_t>(record.position));
    replaced.append(replacement);
    replaced.append(current, static_cast<std::size_t>(record.position) + expected.size(), std::string::npos);
    m_pendingEditHint = TextEditHint { static_cast<std::uint64_t>(record.position), expected.size(), replacement.size() };
    // The record's texts were valid when recorded; the splice keeps the text
    // valid when both ends fall between code points.
    const auto position = static_cast<std::size_t>(record.position);
    const bool spliced = expected != replacement && IsCodePointBoundary(current, position)
        && IsCodePointBoundary(current, position + expected.size());
    try {
        held = CommitTextAndSelection(std::move(replaced), selection, spliced);
    } catch (...) {
        CancelComposition();
        throw;
    }
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    return true;
}

void TextBox::Undo()
{
    if (m_undoStack.empty())
        return;
    m_typingMerge = false;
    TextBoxUndoRecord record = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_undoCost -= record.Cost();
    std::exception_ptr held;
    bool applied = false;
    try {
        applied = ApplyUndoRecord(record, true, held);
    } catch (...) {
        m_undoCost += record.Cost();
        m_undoStack.push_back(std::move(record));
        throw;
    }
    if (applied) {
        m_redoCost += record.Cost();
        m_redoStack.push_back(std::move(record));
    }
    if (held)
        std::rethrow_exception(held);
}

void TextBox::Redo()
{
    if (m_redoStack.empty())
        return;
    m_typingMerge = false;
    TextBoxUndoRecord record = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    m_redoCost -= record.Cost();
    std::exception_ptr held;
    bool applied = false;
    try {
        applied = ApplyUndoRecord(record, false, held);
    } catch (...) {
        m_redoCost += record.Cost();
        m_redoStack.push_back(std::move(record));
        throw;
    }
    if (applied) {
        m_undoCost += record.Cost();
        m_undoStack.push_back(std::move(record));
        TrimUndoHistory();
    }
    if (held)
        std::rethrow_exception(held);
}

} // namespace Tovalin
