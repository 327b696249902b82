/*
 * Holds the text, caret, selection and input-method preedit of a text control and keeps a
 * TextLayout for them. OnPropertyChanged drops the layout or sets it aside, invalidates cached
 * lines and raises m_generation; measure, arrange or GetTextLayout then rebuilds it when
 * generation or content size no longer match. Edit hints live only during a text change and are
 * composed into m_editSinceLayout, which lets BuildLayout pass on one replacement instead of the
 * whole text. Caret and selection changes keep the layout, unless a caret move shifts a shown
 * preedit, and report their states before and after for redrawing.
 */
#include "tovalin/text/TextPresenter.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/CaretStopLine.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Tovalin {

namespace {

constexpr std::int64_t PresenterMaxOffset = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t PresenterLineCacheEntries = 256;
constexpr std::size_t PresenterLineCacheBytes = 0x400000;
// The standard I-beam cursor.
constexpr std::int32_t PresenterIBeamCursor = 1;

bool PresenterTextIsValid(const std::string& text) { return IsValidTextValue(text); }

std::shared_ptr<Brush> PresenterSolidBrush(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return SolidColorBrush::Create(Color::FromArgb(0xFF, r, g, b));
}

// These brushes change colours but no metrics, so they ask for a render without a measure.
constexpr PropertyFlags PresenterInheritedRenderFlags { .Inherits = true, .AffectsRender = true };

// The coercers snap to caret stops of a text, and the preedit analysis also depends on the flow
// direction, so both are declared as dependencies of the offsets. Passing the text property in
// also registers it before the property that depends on it.
PropertyBase::DependencyList PresenterDependencies(const PropertyBase& text)
{
    PropertyBase::DependencyList dependencies;
    dependencies.push_back(&text);
    dependencies.push_back(&Visual::FlowDirectionProperty());
    return dependencies;
}

// The clamp comes before the narrowing cast, so a large 64-bit offset cannot turn negative.
// SnapToCaretStop then clamps further, to the length of the text.
std::uint64_t PresenterSnapToCaretStop(const UnicodeTextAnalysis& analysis, std::int64_t offset)
{
    const std::int64_t limited = std::clamp<std::int64_t>(offset, 0, PresenterMaxOffset);
    return static_cast<std::uint64_t>(TextNavigation::SnapToCaretStop(analysis, static_cast<std::int32_t>(limited)));
}

} // namespace

TextPresenter::TextPresenter()
{
    SetIsFocusable(false);
    SetCursor(Cursor::FromStandard(PresenterIBeamCursor));
    // The line cache is bounded twice, by 256 entries and by 0x400000 bytes, which is 4 MiB, so
    // that neither many short lines nor a few very long ones can fill memory.
    m_lineCache.SetMaxEntries(PresenterLineCacheEntries);
    m_lineCache.SetMaxBytes(PresenterLineCacheBytes);
}

TextPresenter::~TextPresenter() = default;

// ---- Properties ----

const StyledProperty<std::string>& TextPresenter::TextProperty()
{
    // Registration runs once, on the first call, and the static reference gives the property a
    // fixed address. OnPropertyChanged tells properties apart by comparing these addresses.
    static const auto& property = *StyledProperty<std::string>::Register<TextPresenter>("Text",
        StyledPropertyMetadata<std::string>(std::string {}, MeasureAndRenderFlags).SetValidator(&PresenterTextIsValid));
    return property;
}

const StyledProperty<std::int32_t>& TextPresenter::CaretIndexProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<TextPresenter>("CaretIndex",
        StyledPropertyMetadata<std::int32_t>(0).SetCoercer(&CoerceToCaretStop), PresenterDependencies(TextProperty()));
    return property;
}

const StyledProperty<std::int32_t>& TextPresenter::SelectionStartProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<TextPresenter>("SelectionStart",
        StyledPropertyMetadata<std::int32_t>(0).SetCoercer(&CoerceToCaretStop), PresenterDependencies(TextProperty()));
    return property;
}

const StyledProperty<std::int32_t>& TextPresenter::SelectionEndProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<TextPresenter>("SelectionEnd",
        StyledPropertyMetadata<std::int32_t>(0).SetCoercer(&CoerceToCaretStop), PresenterDependencies(TextProperty()));
    return property;
}

const StyledProperty<std::string>& TextPresenter::PreeditTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TextPresenter>("PreeditText",
        StyledPropertyMetadata<std::string>(std::string {}, MeasureAndRenderFlags).SetValidator(&PresenterTextIsValid));
    return property;
}

const StyledProperty<std::int32_t>& TextPresenter::PreeditTextCursorPositionProperty()
{
    // This offset counts into the preedit text, not into Text, so it has its own coercer and
    // depends on PreeditText.
    static const auto& property = *StyledProperty<std::int32_t>::Register<TextPresenter>("PreeditTextCursorPosition",
        StyledPropertyMetadata<std::int32_t>(0).SetCoercer(&CoercePreeditCursor),
        PresenterDependencies(PreeditTextProperty()));
    return property;
}

const StyledProperty<bool>& TextPresenter::IsCaretVisibleProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TextPresenter>("IsCaretVisible", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextPresenter::CaretBrushProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<TextPresenter>("CaretBrush",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(PresenterSolidBrush(0, 0, 0), PresenterInheritedRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextPresenter::SelectionBackgroundProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<TextPresenter>(
        "SelectionBackground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(PresenterSolidBrush(0x00, 0x78, 0xD7), PresenterInheritedRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextPresenter::SelectionForegroundProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<TextPresenter>(
        "SelectionForeground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(PresenterSolidBrush(0xFF, 0xFF, 0xFF), PresenterInheritedRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextPresenter::PreeditUnderlineBrushProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<TextPresenter>(
        "PreeditUnderlineBrush",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(PresenterSolidBrush(0, 0, 0), PresenterInheritedRenderFlags));
    return property;
}

const StyledProperty<double>& TextPresenter::LineHeightProperty()
{
    // Zero, the default, passes. NaN is rejected along with negative values, because its
    // comparison with 0.0 is false.
    static const auto& property = *StyledProperty<double>::Register<TextPresenter>("LineHeight",
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator([](const double& value) {
            return value >= 0.0;
        }));
    return property;
}

const StyledProperty<Thickness>& TextPresenter::PaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<TextPresenter>(
        "Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextAlignment>& TextPresenter::TextAlignmentProperty()
{
    static const auto& property = *StyledProperty<TextAlignment>::Register<TextPresenter>(
        "TextAlignment", StyledPropertyMetadata<TextAlignment>(TextAlignment::Left, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextTrimming>& TextPresenter::TextTrimmingProperty()
{
    static const auto& property = *StyledProperty<TextTrimming>::Register<TextPresenter>(
        "TextTrimming", StyledPropertyMetadata<TextTrimming>(TextTrimming::None, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextWrapping>& TextPresenter::TextWrappingProperty()
{
    static const auto& property = *StyledProperty<TextWrapping>::Register<TextPresenter>(
        "TextWrapping", StyledPropertyMetadata<TextWrapping>(TextWrapping::NoWrap, MeasureAndRenderFlags));
    return property;
}

// Only the line around the offset is looked at (see FindCaretStopLine), and
// in it only the bytes near the offset: a caret set in a text of one long
// line (megabytes from an accessibility client) copies and analyses nothing.
std::int32_t TextPresenter::CoerceToCaretStop(const PropertyObject& object, std::int32_t value)
{
    const auto& presenter = static_cast<const TextPresenter&>(object);
    // The box is read in place of GetText() to avoid a copy of the string. It must stay in scope
    // as long as text, which refers into it.
    const ValueBox box = presenter.PropertyObject::GetValue(TextProperty()).value;
    const std::string& text = box.Unbox<std::string>();
    const CaretStopLine line = FindCaretStopLine(text, value);
    // When the bytes near the offset settle the answer, position is already the caret stop in the
    // whole text and no line has to be analysed.
    if (line.decided)
        return static_cast<std::int32_t>(line.position);
    const std::string_view lineText = std::string_view(text).substr(line.start, line.end - line.start);
    // The snap works within the line, so the line start is taken off and added back. With a line
    // starting at 100 and a position of 107, a stop at 5 in the line gives 105.
    return static_cast<std::int32_t>(line.start + presenter.m_graphemes.SnapToCaretStop(lineText, line.position - line.start));
}

std::int32_t TextPresenter::CoercePreeditCursor(const PropertyObject& object, std::int32_t value)
{
    const auto& presenter = static_cast<const TextPresenter&>(object);
    const std::string preedit = presenter.GetPreeditText();
    return static_cast<std::int32_t>(
        PresenterSnapToCaretStop(presenter.AnalysisOf(presenter.m_preeditAnalysis, preedit), value));
}

// A cache of one analysis, keyed by text and flow direction. The returned reference lasts until a
// call on the same cache with another text or direction replaces the analysis, so it must not be
// held across such a change.
const UnicodeTextAnalysis& TextPresenter::AnalysisOf(CachedTextAnalysis& cache, const std::string& text) const
{
    const FlowDirection direction = GetFlowDirection();
    if (cache.valid && cache.direction == direction && cache.analysis->Text() == text)
        return *cache.analysis;
    // Cleared before the new analysis is made: if its constructor throws, the entry stays invalid
    // and the next call tries again.
    cache.valid = false;
    cache.analysis = std::make_shared<const UnicodeTextAnalysis>(text, static_cast<std::int32_t>(direction), "");
    cache.direction = direction;
    cache.valid = true;
    return *cache.analysis;
}

std::string TextPresenter::GetText() const { return GetValue<std::string>(TextProperty()); }

// Reads the size through the box, where GetText() would copy the whole string for one number.
std::uint64_t TextPresenter::TextLength() const
{
    const ValueBox box = PropertyObject::GetValue(TextProperty()).value;
    return box.Unbox<std::string>().size();
}
std::int32_t TextPresenter::GetCaretIndex() const { return GetValue<std::int32_t>(CaretIndexProperty()); }
std::int32_t TextPresenter::GetSelectionStart() const { return GetValue<std::int32_t>(SelectionStartProperty()); }
std::int32_t TextPresenter::GetSelectionEnd() const { return GetValue<std::int32_t>(SelectionEndProperty()); }
std::string TextPresenter::GetPreeditText() const { return GetValue<std::string>(PreeditTextProperty()); }
std::int32_t TextPresenter::GetPreeditTextCursorPosition() const
{
    return GetValue<std::int32_t>(PreeditTextCursorPositionProperty());
}
bool TextPresenter::GetIsCaretVisible() const { return GetValue<bool>(IsCaretVisibleProperty()); }
Thickness TextPresenter::GetPadding() const { return GetValue<Thickness>(PaddingProperty()); }

// ---- Setters ----

void TextPresenter::SetText(std::string text) { SetValue(TextProperty(), std::move(text)); }

// The hint is passed to OnPropertyChanged through m_editHint, which is why it is reset on both the
// normal and the throwing path: a later change must not be read with an old hint. It is not marked
// exact here, so it narrows the cache invalidation but cannot extend the edit tracked for the
// layout.
void TextPresenter::SetText(std::string text, const TextEditHint& hint)
{
    m_editHint = hint;
    try {
        SetValue(TextProperty(), std::move(text));
    } catch (...) {
        m_editHint.reset();
        throw;
    }
    m_editHint.reset();
}

// Marks the edit as exact, which lets TrackEditSinceLayout compose it for the next layout. The
// caller therefore has to describe the change truly, since only lengths are checked later, not
// bytes. Without an edit the tracking ends and the next layout takes the whole text.
void TextPresenter::SetText(const ValueBox& text, const std::optional<TextEditHint>& edit)
{
    m_editHint = edit;
    m_editHintIsExact = true;
    try {
        PropertyObject::SetValue(TextProperty(), text, ValueSource::Local, ValueKind::Constant, {});
    } catch (...) {
        m_editHint.reset();
        m_editHintIsExact = false;
        throw;
    }
    m_editHint.reset();
    m_editHintIsExact = false;
}

// Moves the caret offset and its leading or trailing edge as one change. The state before is
// captured first, since the setter below overwrites what it is computed from.
void TextPresenter::SetCaretPosition(TextCaretPosition position)
{
    const bool oldIsLeading = m_caretIsLeading;
    const std::int32_t oldCaret = GetCaretIndex();
    CaretAndSelection before { GetSelectionStart(), GetSelectionEnd(), 0, GetIsCaretVisible(), oldIsLeading };
    before.displayCaret = ComputeDisplayCaret(oldCaret, GetPreeditTextCursorPosition());

    m_caretIsLeading = position.IsLeading;
    // While this is set, OnPropertyChanged neither forces the edge back to leading nor reports the
    // caret move itself. The single InvalidateCaretAndSelection call at the end covers offset and
    // edge together.
    m_suppressCaretChange = true;
    try {
        // Limited in 64 bits first, so the cast to a signed offset cannot overflow; the property's
        // coercer then snaps the value to a caret stop.
        const std::uint64_t limited = std::min<std::uint64_t>(position.Offset, PresenterMaxOffset);
        SetValue(CaretIndexProperty(), static_cast<std::int32_t>(std::min<std::uint64_t>(limited, TextLength())));
    } catch (...) {
        m_suppressCaretChange = false;
        // The edge was changed before the setter ran, so a failed set has to put it back.
        m_caretIsLeading = oldIsLeading;
        throw;
    }
    m_suppressCaretChange = false;
    // The caret is read again after coercion: an offset inside a cluster may snap back to the old
    // caret, and then nothing needs redrawing.
    if (m_caretIsLeading == oldIsLeading && GetCaretIndex() == oldCaret)
        return;
    CaretAndSelection after = before;
    after.displayCaret = DisplayCaret();
    after.caretIsLeading = m_caretIsLeading;
    InvalidateCaretAndSelection(before, after);
}

void TextPresenter::SetSelectionStart(std::int32_t value) { SetValue(SelectionStartProperty(), value); }
void TextPresenter::SetSelectionEnd(std::int32_t value) { SetValue(SelectionEndProperty(), value); }
void TextPresenter::SetIsCaretVisible(bool value) { SetValue(IsCaretVisibleProperty(), value); }
void TextPresenter::SetPreeditText(std::string value) { SetValue(PreeditTextProperty(), std::move(value)); }
void TextPresenter::SetPreeditTextCursorPosition(std::int32_t value)
{
    SetValue(PreeditTextCursorPositionProperty(), value);
}

// Segments are snapped to the preedit text held now, so the text is to be set before its segments.
// A later change of that text snaps the stored segments again.
void TextPresenter::SetPreeditSegments(std::vector<TextPreeditSegment> segments)
{
    const UnicodeTextAnalysis& analysis = AnalysisOf(m_preeditAnalysis, GetPreeditText());
    for (TextPreeditSegment& segment : segments)
        segment = SnapPreeditSegment(analysis, segment);
    m_preeditSegments = std::move(segments);
    InvalidateVisual();
}

void TextPresenter::SetCaretBrush(std::shared_ptr<Brush> brush) { SetValue(CaretBrushProperty(), std::move(brush)); }
void TextPresenter::SetSelectionBackground(std::shared_ptr<Brush> brush)
{
    SetValue(SelectionBackgroundProperty(), std::move(brush));
}
void TextPresenter::SetSelectionForeground(std::shared_ptr<Brush> brush)
{
    SetValue(SelectionForegroundProperty(), std::move(brush));
}
void TextPresenter::SetPreeditUnderlineBrush(std::shared_ptr<Brush> brush)
{
    SetValue(PreeditUnderlineBrushProperty(), std::move(brush));
}
void TextPresenter::SetLineHeight(double value) { SetValue(LineHeightProperty(), value); }
void TextPresenter::SetPadding(const Thickness& value) { SetValue(PaddingProperty(), value); }
void TextPresenter::SetTextAlignment(TextAlignment value) { SetValue(TextAlignmentProperty(), value); }
void TextPresenter::SetTextTrimming(TextTrimming value) { SetValue(TextTrimmingProperty(), value); }
void TextPresenter::SetTextWrapping(TextWrapping value) { SetValue(TextWrappingProperty(), value); }
// Foreground and font values are stored under TextElement's properties on this object, so
// PresenterIsLayoutInput has to compare against those properties.
void TextPresenter::SetForeground(std::shared_ptr<Brush> brush) { TextElement::SetForeground(*this, std::move(brush)); }
void TextPresenter::SetFontStretch(FontStretch value) { TextElement::SetFontStretch(*this, value); }
void TextPresenter::SetFontFeatures(std::vector<FontFeature> value)
{
    TextElement::SetFontFeatures(*this, std::move(value));
}
void TextPresenter::SetLetterSpacing(double value) { TextElement::SetLetterSpacing(*this, value); }

Subscription TextPresenter::SubscribeLayoutChanged(std::function<void(TextPresenter&)> callback)
{
    return m_layoutChangedSignal.Connect(std::move(callback));
}

// ---- Property changes ----

namespace {

// Lists the properties that can alter every line of the layout. Text, preedit and caret are left
// out because their changes are handled by range and let the old layout be built on.
bool PresenterIsLayoutInput(const PropertyBase* property)
{
    return property == &TextPresenter::TextWrappingProperty() || property == &TextPresenter::TextTrimmingProperty()
        || property == &Visual::FlowDirectionProperty() || property == &TextPresenter::TextAlignmentProperty()
        || property == &TextPresenter::LineHeightProperty() || property == &TextPresenter::PaddingProperty()
        || property == &TextElement::FontFamilyProperty() || property == &TextElement::FontSizeProperty()
        || property == &TextElement::TextScaleFactorProperty() || property == &TextElement::FontStyleProperty()
        || property == &TextElement::FontWeightProperty() || property == &TextElement::FontStretchProperty()
        || property == &TextElement::FontFeaturesProperty() || property == &TextElement::LetterSpacingProperty();
}

// The byte range of the old text that an edit replaced, by the editor's hint
// when it fits both lengths, else by the common prefix and suffix.
std::pair<std::uint64_t, std::uint64_t> PresenterEditedRange(
    const std::string& oldText, const std::string& newText, const std::optional<TextEditHint>& hint)
{
    const std::uint64_t oldLength = oldText.size();
    const std::uint64_t newLength = newText.size();
    // A pure insertion replaces nothing, and an empty range would name no byte of the line it
    // falls in, so it is widened by one byte. In a text of 10 bytes an insertion at 5 gives [5,
    // 6), while one at the end stays [10, 10).
    auto rangeFrom = [oldLength](std::uint64_t start, std::uint64_t end) -> std::pair<std::uint64_t, std::uint64_t> {
        if (end > start)
            return { start, end };
        return { start, start < oldLength ? start + 1 : start };
    };
    if (hint.has_value()) {
        const std::uint64_t p = hint->Position;
        const std::uint64_t d = hint->RemovedLength;
        const std::uint64_t i = hint->InsertedLength;
        // Each length is compared with what remains after the position, because a sum could wrap
        // around. The last test requires the unreplaced parts of both texts to be equally long; a
        // hint that fails falls through to the comparison of the bytes.
        if (p <= oldLength && p <= newLength && d <= oldLength - p && i <= newLength - p && oldLength - d == newLength - i)
            return rangeFrom(p, p + d);
    }
    const std::uint64_t shorter = std::min(oldLength, newLength);
    std::uint64_t prefix = 0;
    while (prefix < shorter && oldText[prefix] == newText[prefix])
        ++prefix;
    std::uint64_t suffix = 0;
    // The sum is bounded so that no byte counts as both prefix and suffix. From "aab" to "aaab"
    // the prefix is 2 and the suffix stops at 1, which gives the empty range at 2, widened to [2,
    // 3).
    while (prefix + suffix < shorter && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix])
        ++suffix;
    return rangeFrom(prefix, oldLength - suffix);
}

} // namespace

void TextPresenter::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    const bool isText = property == &TextProperty();
    const bool isCaret = property == &CaretIndexProperty();
    const bool isPreedit = property == &PreeditTextProperty();

    if (isPreedit) {
        // The segments are moved out and set again so that they are snapped to caret stops of the
        // new preedit text.
        std::vector<TextPreeditSegment> segments = std::move(m_preeditSegments);
        SetPreeditSegments(std::move(segments));
    }
    // A caret moved by other means than SetCaretPosition, or a changed text, puts the caret back
    // on the leading edge.
    if ((isText || isCaret) && !m_suppressCaretChange)
        m_caretIsLeading = true;

    // A preedit change ends the tracked edit, because the displayed text then differs from Text by
    // more than the edits made to Text.
    if (isText)
        TrackEditSinceLayout(args.oldValue.Unbox<std::string>(), args.newValue.Unbox<std::string>());
    else if (isPreedit)
        m_editSinceLayout.reset();
    // No line survives such a change, so the layout kept for reuse and the line cache go too.
    // Raising the generation makes an older layout count as stale.
    if (PresenterIsLayoutInput(property)) {
        DropLayout();
        m_lineCache.Clear();
        // The preedit is inserted at the caret, so a caret move while one is shown changes the
        // displayed text and needs a new layout; otherwise the caret leaves the layout alone.
        ++m_generation;
    } else if (isText || isPreedit || (isCaret && !GetPreeditText().empty())) {
        SetLayoutAside();
        if (isText) {
            // The range counts in the old text.
            const auto [start, end] = PresenterEditedRange(
                args.oldValue.Unbox<std::string>(), args.newValue.Unbox<std::string>(), m_editHint);
            m_lineCache.InvalidateRange(start, end);
        } else {
            const std::uint64_t caret = static_cast<std::uint64_t>(std::max(GetCaretIndex(), 0));
            m_lineCache.InvalidateRange(caret, caret + 1);
        }
        ++m_generation;
    }

    if ((isCaret && !m_suppressCaretChange) || property == &SelectionStartProperty()
        || property == &SelectionEndProperty() || property == &IsCaretVisibleProperty()
        || property == &PreeditTextCursorPositionProperty())
        ReactToCaretOrSelectionChange(args);
    if (property == &VerticalContentAlignmentProperty())
        InvalidateVisual();
    if (property == &LocalBoundsProperty() || property == &PaddingProperty())
        SetTextViewOffset(m_textViewOffset);
}

void TextPresenter::ReactToCaretOrSelectionChange(const PropertyChangedEventArgs& args)
{
    const std::int32_t caret = GetCaretIndex();
    const std::int32_t cursor = GetPreeditTextCursorPosition();
    const CaretAndSelection after { GetSelectionStart(), GetSelectionEnd(), ComputeDisplayCaret(caret, cursor),
        GetIsCaretVisible(), m_caretIsLeading };
    // One property changes at a time, so the earlier state is the present one with a single field
    // taken from the old value. Caret and preedit cursor both feed displayCaret and are recomputed
    // with the other at its present value.
    CaretAndSelection before = after;
    const PropertyBase* property = args.property;
    if (property == &CaretIndexProperty())
        before.displayCaret = ComputeDisplayCaret(args.oldValue.Unbox<std::int32_t>(), cursor);
    else if (property == &PreeditTextCursorPositionProperty())
        before.displayCaret = ComputeDisplayCaret(caret, args.oldValue.Unbox<std::int32_t>());
    else if (property == &SelectionStartProperty())
        before.selectionStart = args.oldValue.Unbox<std::int32_t>();
    else if (property == &SelectionEndProperty())
        before.selectionEnd = args.oldValue.Unbox<std::int32_t>();
    else if (property == &IsCaretVisibleProperty())
        before.caretVisible = args.oldValue.Unbox<bool>();
    InvalidateCaretAndSelection(before, after);
}

// ---- Layout upkeep ----

// Edits compose into one replacement of the layout's text: the span both
// touch, in the text before the first and after the last.
void TextPresenter::TrackEditSinceLayout(const std::string& oldText, const std::string& newText)
{
    // Composing needs a starting edit, left by a layout built without preedit, and an exact hint
    // for this step. If either is missing the edit is dropped, which costs one layout from the
    // full text but never gives a wrong one.
    if (!m_editSinceLayout.has_value() || !m_editHint.has_value() || !m_editHintIsExact) {
        m_editSinceLayout.reset();
        return;
    }
    const TextEditHint& next = *m_editHint;
    const std::uint64_t oldLength = oldText.size();
    const std::uint64_t newLength = newText.size();
    if (next.Position > oldLength || next.RemovedLength > oldLength - next.Position || next.Position > newLength
        || next.InsertedLength > newLength - next.Position
        || oldLength - next.RemovedLength != newLength - next.InsertedLength) {
        m_editSinceLayout.reset();
        return;
    }
    const TextEditHint before = *m_editSinceLayout;
    // An empty edit has Position 0, and composing with it would stretch the replacement back to
    // the start of the text, so the new edit is taken as it is.
    if (before.RemovedLength == 0 && before.InsertedLength == 0) {
        m_editSinceLayout = next;
        return;
    }
    const std::uint64_t start = std::min(before.Position, next.Position);
    // Both ends are in the text between the two edits. Inserting 3 bytes at 5 and then removing 2
    // at 20 gives start 5 and end 22, so 22 - 3 - 5 = 14 bytes of the first text are replaced by
    // 22 - 2 - 5 = 15 of the last.
    const std::uint64_t end = std::max(before.Position + before.InsertedLength, next.Position + next.RemovedLength);
    m_editSinceLayout = TextEditHint { start, end - before.InsertedLength + before.RemovedLength - start,
        end - next.RemovedLength + next.InsertedLength - start };
}

std::string TextPresenter::BuildDisplayText() const
{
    std::string text = GetText();
    const std::string preedit = GetPreeditText();
    if (preedit.empty())
        return text;
    // The caret is limited to the text, since insert throws std::out_of_range past the end. A
    // caret at the end appends the preedit.
    const std::size_t caret = std::min<std::size_t>(static_cast<std::size_t>(std::max(GetCaretIndex(), 0)), text.size());
    text.insert(caret, preedit);
    return text;
}

// Maps the caret to an offset in the displayed text: with the caret at 4 and the preedit cursor at
// 3 the result is 7. Taking both values as arguments lets callers compute it for old values as
// well.
std::uint64_t TextPresenter::ComputeDisplayCaret(std::int32_t caretIndex, std::int32_t preeditCursor) const
{
    std::uint64_t caret = static_cast<std::uint64_t>(std::max(caretIndex, 0));
    const std::string preedit = GetPreeditText();
    if (!preedit.empty())
        caret += PresenterSnapToCaretStop(AnalysisOf(m_preeditAnalysis, preedit), preeditCursor);
    return caret;
}

std::uint64_t TextPresenter::DisplayCaret() const
{
    return ComputeDisplayCaret(GetCaretIndex(), GetPreeditTextCursorPosition());
}

// Padding wider than the bounds gives a size of 0, not a negative one.
Size TextPresenter::ContentSize() const
{
    const Rect bounds = GetLocalBounds();
    const Thickness padding = GetPadding();
    return Size { std::max(bounds.width - padding.left - padding.right, 0.0),
        std::max(bounds.height - padding.top - padding.bottom, 0.0) };
}

// The sizes are compared exactly, which also works for the infinite sizes a measure can pass.
bool TextPresenter::IsLayoutCurrent(Size contentSize) const
{
    return m_layout != nullptr && m_layoutContentSize.width == contentSize.width
        && m_layoutContentSize.height == contentSize.height && m_layoutGeneration == m_generation;
}

const TextLayout& TextPresenter::EnsureLayout() { return EnsureLayoutFor(ContentSize()); }

// The reference is good until the layout is next rebuilt, set aside or dropped, so it should not
// be kept over a property change.
const TextLayout& TextPresenter::EnsureLayoutFor(Size contentSize)
{
    if (!IsLayoutCurrent(contentSize))
        BuildLayout(contentSize);
    return *m_layout;
}

const TextLayout& TextPresenter::GetTextLayout() { return EnsureLayout(); }

void TextPresenter::BuildLayout(Size contentSize)
{
    // The content height takes no part in the layout: a layout of this
    // generation and width is what a rebuild would give. Nor does the width
    // while lines neither wrap nor trim and keep to the left edge: such
    // layouts are all made without a width limit, so that a presenter in a
    // scroll viewer, measured without one and arranged at its viewport's
    // width, keeps one layout and an edit rebuilds it from the last.
    const bool widthFree = GetValue<TextWrapping>(TextWrappingProperty()) == TextWrapping::NoWrap
        && GetValue<TextTrimming>(TextTrimmingProperty()) == TextTrimming::None
        && GetValue<TextAlignment>(TextAlignmentProperty()) == TextAlignment::Left;
    const bool sameWidth = widthFree || m_layoutContentSize.width == contentSize.width;
    if (m_layout != nullptr && m_layoutGeneration == m_generation && sameWidth) {
        m_layoutContentSize = contentSize;
        // The layout is kept, but its content size has changed, so the next arrange still tells
        // the subscribers.
        m_layoutChanged = true;
        return;
    }
    // A layout to build on, with no preedit shown then or now, takes the
    // edit since instead of a copy of the whole text.
    std::unique_ptr<TextLayout> base = std::move(m_layout != nullptr ? m_layout : m_previousLayout);
    // One layout serves as the base. If the current one was taken, an older one set aside is
    // released here.
    m_previousLayout.reset();
    TextLayoutRequest request;
    const ValueBox textBox = PropertyObject::GetValue(TextProperty()).value;
    const std::string& text = textBox.Unbox<std::string>();
    // The edit is used up here whether or not it fits. If making the layout throws, neither a
    // layout nor an edit is left behind and the next build starts from the full text.
    const std::optional<TextEditHint> edit = std::exchange(m_editSinceLayout, std::nullopt);
    const bool preedit = !GetPreeditText().empty();
    const std::uint64_t baseLength = base != nullptr ? base->GetText().size() : 0;
    // The lengths are checked against the base's own text, because the edit is only meaningful as
    // a replacement in exactly that text.
    if (base != nullptr && edit.has_value() && !preedit && edit->Position <= baseLength
        && edit->RemovedLength <= baseLength - edit->Position && edit->Position <= text.size()
        && edit->InsertedLength <= text.size() - edit->Position
        && baseLength - edit->RemovedLength == text.size() - edit->InsertedLength)
        request.edit = TextLayoutEdit { edit->Position, edit->RemovedLength, text.substr(edit->Position, edit->InsertedLength) };
    else
        request.text = BuildDisplayText();
    request.fontSize = TextElement::GetEffectiveFontSize(*this);
    request.maxWidth = widthFree ? std::numeric_limits<double>::infinity() : contentSize.width;
    request.wrapping = GetValue<TextWrapping>(TextWrappingProperty());
    request.flowDirection = static_cast<std::int32_t>(GetFlowDirection());
    request.alignment = GetValue<TextAlignment>(TextAlignmentProperty());
    request.lineHeight = GetValue<double>(LineHeightProperty());
    request.trimming = GetValue<TextTrimming>(TextTrimmingProperty());
    request.shapingCache = &m_lineCache;
    request.typeface = TextElement::GetTypeface(*this);
    request.features = TextElement::GetFontFeatures(*this);
    request.letterSpacing = TextElement::GetLetterSpacing(*this);
    // A layout of the same text at another size, or of the text before an
    // edit, still holds lines the new one can take over.
    m_layout = base != nullptr ? TextLayout::CreateReusing(std::move(request), std::move(base))
                               : TextLayout::Create(std::move(request));
    // An empty edit states that the layout's text equals Text, from where later edits can be
    // composed. With a preedit shown this is not so, and the edit stays unset until a layout is
    // built without one.
    if (!preedit)
        m_editSinceLayout = TextEditHint {};
    m_layoutContentSize = contentSize;
    m_layoutGeneration = m_generation;
    m_layoutChanged = true;
}

// Accepts a layout made elsewhere as a base for the next build. It is refused when this presenter
// has a layout, shows a preedit or holds another text, since the empty edit set below claims the
// texts are equal. It goes into m_previousLayout, so it is never returned as the current layout.
void TextPresenter::TakeLayoutToBuildOn(std::unique_ptr<TextLayout> layout)
{
    if (layout == nullptr || m_layout != nullptr || !GetPreeditText().empty())
        return;
    const ValueBox textBox = PropertyObject::GetValue(TextProperty()).value;
    if (layout->GetText() != textBox.Unbox<std::string>())
        return;
    m_previousLayout = std::move(layout);
    m_editSinceLayout = TextEditHint {};
}

// Gives up ownership of the current layout, or of the one set aside, or returns null when there is
// neither. The presenter then builds its next layout without a base.
std::unique_ptr<TextLayout> TextPresenter::TakeLastLayout() noexcept
{
    std::unique_ptr<TextLayout> last = std::move(m_layout != nullptr ? m_layout : m_previousLayout);
    DropLayout();
    return last;
}

// The tracked edit may stay set, as BuildLayout ignores it when it has no base.
void TextPresenter::DropLayout() noexcept
{
    m_layout.reset();
    m_previousLayout.reset();
}

void TextPresenter::SetLayoutAside() noexcept
{
    // A second change before the next build finds no current layout and must leave the one set
    // aside in place, because m_editSinceLayout counts from that one.
    if (m_layout != nullptr)
        m_previousLayout = std::move(m_layout);
}

// Lays out in the space inside the padding and adds the padding back, capped by what is available.
// With 100 available and 5 of padding on each side, a layout 70 wide asks for 80, and one 95 wide
// for 100.
Size TextPresenter::MeasureOverride(Size available)
{
    const Thickness padding = GetPadding();
    const double horizontal = padding.left + padding.right;
    const double vertical = padding.top + padding.bottom;
    const Size content { std::max(available.width - horizontal, 0.0), std::max(available.height - vertical, 0.0) };
    const Size layout = EnsureLayoutFor(content).GetSize();
    return Size { std::min(available.width, layout.width + horizontal), std::min(available.height, layout.height + vertical) };
}

void TextPresenter::ArrangeCore(Rect finalRect)
{
    Control::ArrangeCore(finalRect);
    // The content size is derived from the local bounds, so the layout is brought up to date after
    // the base class has arranged.
    EnsureLayout();
    if (!m_layoutChanged)
        return;
    // Cleared before the subscribers run, so that a layout rebuilt by one of them sets the flag
    // again for the next arrange instead of having it wiped afterwards.
    m_layoutChanged = false;
    try {
        m_layoutChangedSignal.Emit(*this);
    } catch (...) {
        // Raised again at the next arrange, so no subscriber misses the change.
        m_layoutChanged = true;
        throw;
    }
}

} // namespace Tovalin
