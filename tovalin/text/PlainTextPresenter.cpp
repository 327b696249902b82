/*
 * Lays out and draws the lines of a PlainTextDocument that fall in the viewport, with selection,
 * caret and input-method preedit text. Setters store state and invalidate; MeasureOverride lays
 * out the visible lines through GetLineLayout, which caches them and records their heights and
 * widths, and Render draws from the same cache. A line's top is an estimate: its index times the
 * standard height plus the extra height of taller lines laid out so far. Document changes shift or
 * drop cached lines, and a change of font, wrapping or padding clears them.
 */
#include "tovalin/text/PlainTextPresenter.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/text/PlainTextDocument.h"
#include "tovalin/text/TextBrushDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr PropertyFlags kPlainPresenterBrushFlags { .Inherits = true, .AffectsRender = true };
constexpr PropertyFlags kPlainPresenterMeasureFlags { .AffectsMeasure = true };
constexpr double kPlainPresenterInfinity = std::numeric_limits<double>::infinity();
// Line offsets stop growing here, so that i × h never overflows to infinity.
constexpr double kPlainPresenterMaxOffset = std::numeric_limits<double>::max() / 16.0;
// Width changes below this neither re-wrap lines nor grow the widest line.
constexpr double kPlainPresenterWidthSlack = 0.25;
// The standard I-beam among the standard cursors.
constexpr std::int32_t kPlainPresenterIBeamCursor = 1;
// Values of a preedit segment's Kind as RenderPreedit treats them: 0 draws nothing, the filled
// kind paints the selection background, and any other value is underlined.
constexpr std::int32_t kPlainPresenterPreeditUnderlineKind = 1;
constexpr std::int32_t kPlainPresenterPreeditFilledKind = 2;

const StyledProperty<std::shared_ptr<Brush>>& RegisterPlainPresenterBrush(const char* name, Color color)
{
    return *StyledProperty<std::shared_ptr<Brush>>::Register<PlainTextPresenter>(
        name, StyledPropertyMetadata<std::shared_ptr<Brush>>(Detail::MakeTextDefaultBrush(color), kPlainPresenterBrushFlags));
}

// Zero passes and makes GetStandardLineHeight measure the font instead; NaN, infinity and negative
// values fail.
bool IsValidPlainPresenterLineHeight(const double& value) { return std::isfinite(value) && value >= 0.0; }

Rect MovedBy(Rect rect, Point offset) noexcept
{
    rect.x += offset.x;
    rect.y += offset.y;
    return rect;
}

// Pops the clip however the drawing ends.
class PlainPresenterClipScope {
public:
    PlainPresenterClipScope(DrawingContext& context, const Rect& clip)
        : m_context(context)
    {
        m_context.PushClipAxisAlignedRect(clip);
    }
    ~PlainPresenterClipScope() { m_context.PopClip(); }
    PlainPresenterClipScope(const PlainPresenterClipScope&) = delete;
    PlainPresenterClipScope& operator=(const PlainPresenterClipScope&) = delete;

private:
    DrawingContext& m_context;
};

} // namespace

PlainTextPresenter::PlainTextPresenter()
{
    SetIsFocusable(false);
    SetCursor(Cursor::FromStandard(kPlainPresenterIBeamCursor));
}

PlainTextPresenter::~PlainTextPresenter() = default;

// Properties

const StyledProperty<std::shared_ptr<Brush>>& PlainTextPresenter::CaretBrushProperty()
{
    static const auto& property = RegisterPlainPresenterBrush("CaretBrush", Detail::kTextCaretColor);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PlainTextPresenter::PreeditUnderlineBrushProperty()
{
    static const auto& property = RegisterPlainPresenterBrush("PreeditUnderlineBrush", Detail::kTextCaretColor);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PlainTextPresenter::SelectionBackgroundProperty()
{
    static const auto& property = RegisterPlainPresenterBrush("SelectionBackground", Detail::kTextSelectionBackgroundColor);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PlainTextPresenter::SelectionForegroundProperty()
{
    static const auto& property = RegisterPlainPresenterBrush("SelectionForeground", Detail::kTextSelectionForegroundColor);
    return property;
}

const StyledProperty<double>& PlainTextPresenter::LineHeightProperty()
{
    static const auto& property = *StyledProperty<double>::Register<PlainTextPresenter>("LineHeight",
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsValidPlainPresenterLineHeight));
    return property;
}

const StyledProperty<Thickness>& PlainTextPresenter::PaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<PlainTextPresenter>(
        "Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextAlignment>& PlainTextPresenter::TextAlignmentProperty()
{
    static const auto& property = *StyledProperty<TextAlignment>::Register<PlainTextPresenter>(
        "TextAlignment", StyledPropertyMetadata<TextAlignment>(TextAlignment::Left, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextWrapping>& PlainTextPresenter::TextWrappingProperty()
{
    static const auto& property = *StyledProperty<TextWrapping>::Register<PlainTextPresenter>(
        "TextWrapping", StyledPropertyMetadata<TextWrapping>(TextWrapping::NoWrap, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& PlainTextPresenter::IsScrollPastEndEnabledProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<PlainTextPresenter>(
        "IsScrollPastEndEnabled", StyledPropertyMetadata<bool>(false, kPlainPresenterMeasureFlags));
    return property;
}

std::shared_ptr<Brush> PlainTextPresenter::GetCaretBrush() const { return GetValue<std::shared_ptr<Brush>>(CaretBrushProperty()); }
std::shared_ptr<Brush> PlainTextPresenter::GetPreeditUnderlineBrush() const { return GetValue<std::shared_ptr<Brush>>(PreeditUnderlineBrushProperty()); }
std::shared_ptr<Brush> PlainTextPresenter::GetSelectionBackground() const { return GetValue<std::shared_ptr<Brush>>(SelectionBackgroundProperty()); }
std::shared_ptr<Brush> PlainTextPresenter::GetSelectionForeground() const { return GetValue<std::shared_ptr<Brush>>(SelectionForegroundProperty()); }
double PlainTextPresenter::GetLineHeight() const { return GetValue<double>(LineHeightProperty()); }
void PlainTextPresenter::SetLineHeight(double value) { SetValue(LineHeightProperty(), value); }
Thickness PlainTextPresenter::GetPadding() const { return GetValue<Thickness>(PaddingProperty()); }
void PlainTextPresenter::SetPadding(Thickness value) { SetValue(PaddingProperty(), value); }
TextAlignment PlainTextPresenter::GetTextAlignment() const { return GetValue<TextAlignment>(TextAlignmentProperty()); }
void PlainTextPresenter::SetTextAlignment(TextAlignment value) { SetValue(TextAlignmentProperty(), value); }
TextWrapping PlainTextPresenter::GetTextWrapping() const { return GetValue<TextWrapping>(TextWrappingProperty()); }
void PlainTextPresenter::SetTextWrapping(TextWrapping value) { SetValue(TextWrappingProperty(), value); }
bool PlainTextPresenter::GetIsScrollPastEndEnabled() const { return GetValue<bool>(IsScrollPastEndEnabledProperty()); }
void PlainTextPresenter::SetIsScrollPastEndEnabled(bool value) { SetValue(IsScrollPastEndEnabledProperty(), value); }

// Drops the layouts when a property changes that a line request or the space around the text
// depends on. Properties are compared by address, as each is a single registered object. The
// brushes are absent because they are read at drawing time and are no part of a line request. A
// property newly read by MakeLineRequest must be added here, or cached lines keep the old look.
void PlainTextPresenter::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    const bool resetsLayouts = property == &FlowDirectionProperty() || property == &TextWrappingProperty()
        || property == &TextAlignmentProperty() || property == &LineHeightProperty() || property == &PaddingProperty()
        || property == &TextElement::FontFamilyProperty() || property == &TextElement::FontSizeProperty()
        || property == &TextElement::TextScaleFactorProperty() || property == &TextElement::FontStyleProperty()
        || property == &TextElement::FontWeightProperty() || property == &TextElement::FontStretchProperty()
        || property == &TextElement::FontFeaturesProperty() || property == &TextElement::LetterSpacingProperty();
    if (resetsLayouts)
        ResetLayouts();
}

// The editor's side

void PlainTextPresenter::SetDocument(std::shared_ptr<PlainTextDocument> document)
{
    if (document == m_document)
        return;
    // The old document is disconnected first, so its changes can no longer be applied to the new
    // one's lines.
    m_documentSubscription.Reset();
    m_document = std::move(document);
    ResetLayouts();
    // OnDocumentChanged works out the old line range from this count, so it must match the
    // document before the first change arrives.
    m_knownLineCount = LineCountOrOne();
    if (m_document != nullptr) {
        m_documentSubscription = m_document->ConnectChanged(
            [this](std::uint64_t position, std::uint64_t removed, std::uint64_t inserted) {
                OnDocumentChanged(position, removed, inserted);
            });
    }
    InvalidateMeasure();
    InvalidateVisual();
}

void PlainTextPresenter::SetViewport(const Rect& viewport)
{
    if (viewport.x == m_viewport.x && viewport.y == m_viewport.y && viewport.width == m_viewport.width
        && viewport.height == m_viewport.height)
        return;
    m_viewport = viewport;
    InvalidateMeasure();
    InvalidateVisual();
}

void PlainTextPresenter::SetCaret(std::uint64_t position, bool leading)
{
    if (position == m_caretPosition && leading == m_caretLeading)
        return;
    // The preedit line is laid out with the preedit at the caret, so a moved
    // caret needs a new one.
    if (!m_preeditText.empty())
        DropPreeditLine();
    m_caretPosition = position;
    m_caretLeading = leading;
    InvalidateVisual();
}

void PlainTextPresenter::SetSelection(std::uint64_t anchor, std::uint64_t end)
{
    if (anchor == m_selectionAnchor && end == m_selectionEnd)
        return;
    // The anchor may lie after the end; Render sorts the two.
    m_selectionAnchor = anchor;
    m_selectionEnd = end;
    InvalidateVisual();
}

void PlainTextPresenter::SetPreedit(std::string text, std::vector<TextPreeditSegment> segments, std::int32_t cursor)
{
    // The layout built with the old preedit is dropped first, since GetPreeditLineLayout checks
    // line and version but not the text.
    if (!m_preeditText.empty())
        DropPreeditLine();
    m_preeditText = std::move(text);
    m_preeditSegments = m_preeditText.empty() ? std::vector<TextPreeditSegment> {} : std::move(segments);
    // The cursor comes from the input method: keep it inside the preedit text.
    const std::int64_t length = static_cast<std::int64_t>(m_preeditText.size());
    // With 6 bytes of preedit, a cursor of 9 becomes 6 and -1 becomes 0.
    m_preeditCursor = static_cast<std::int32_t>(std::clamp<std::int64_t>(cursor, 0, std::min<std::int64_t>(length, INT32_MAX)));
    InvalidateMeasure();
    InvalidateVisual();
}

void PlainTextPresenter::SetCaretVisible(bool visible)
{
    if (visible == m_caretVisible)
        return;
    m_caretVisible = visible;
    InvalidateVisual();
}

// Layout state

std::uint64_t PlainTextPresenter::LineCountOrOne() const
{
    return m_document != nullptr ? m_document->LineCount() : 1;
}

std::uint64_t PlainTextPresenter::CaretLine() const
{
    // The caret may briefly lie past an edited document's end, before the editor moves it.
    return m_document->LineIndexAt(std::min(m_caretPosition, m_document->Length()));
}

bool PlainTextPresenter::IsLineCached(std::uint64_t line) const noexcept
{
    const auto found = std::lower_bound(m_lineLayouts.begin(), m_lineLayouts.end(), line,
        [](const LineLayoutEntry& entry, std::uint64_t value) { return entry.line < value; });
    return found != m_lineLayouts.end() && found->line == line;
}

void PlainTextPresenter::EmptyLineCache() noexcept
{
    m_lineLayouts.clear();
    m_lineLayoutBytes = 0;
}

// Forgets whatever was measured with the old font or format, including the widest line, which
// otherwise only grows. It does not invalidate the measure itself; SetDocument does so after
// calling it.
void PlainTextPresenter::ResetLayouts()
{
    EmptyLineCache();
    m_referenceLayout.reset();
    m_preeditLineLayout.reset();
    m_tallLines.Clear();
    m_widestLine = 0.0;
    ++m_layoutVersion;
}

void PlainTextPresenter::DropPreeditLine()
{
    if (m_preeditLineLayout == nullptr)
        return;
    m_preeditLineLayout.reset();
    // The line's height was recorded with the preedit in it; its own layout
    // records it again when it is next laid out.
    if (m_document != nullptr && m_preeditLine < m_document->LineCount()) {
        const auto found = std::lower_bound(m_lineLayouts.begin(), m_lineLayouts.end(), m_preeditLine,
            [](const LineLayoutEntry& entry, std::uint64_t value) { return entry.line < value; });
        if (found != m_lineLayouts.end() && found->line == m_preeditLine) {
            // A cache hit in GetLineLayout records no height, so the entry is removed to force a
            // new layout and with it a fresh record.
            m_lineLayoutBytes -= found->cost;
            m_lineLayouts.erase(found);
        }
    }
    if (m_tallLines.SetExtraHeight(m_preeditLine, 0.0))
        InvalidateMeasure();
}

void PlainTextPresenter::OnDocumentChanged(std::uint64_t position, std::uint64_t, std::uint64_t inserted)
{
    // Lines [first, oldEnd) became [first, newEnd); the lines after them keep
    // their layouts and tall-line records under their new indices.
    const std::uint64_t newCount = m_document->LineCount();
    const std::uint64_t first = m_document->LineIndexAt(position);
    const std::uint64_t newEnd = m_document->LineIndexAt(position + inserted) + 1;
    const std::uint64_t oldEnd = newEnd + m_knownLineCount - newCount;
    m_knownLineCount = newCount;

    std::vector<LineLayoutEntry> kept;
    kept.reserve(m_lineLayouts.size());
    m_lineLayoutBytes = 0;
    for (LineLayoutEntry& entry : m_lineLayouts) {
        if (entry.line >= first && entry.line < oldEnd)
            continue;
        // One common shift for the lines after the edit keeps the entries sorted by line, which
        // the binary searches need.
        if (entry.line >= oldEnd)
            entry.line = entry.line - oldEnd + newEnd;
        m_lineLayoutBytes += entry.cost;
        kept.push_back(std::move(entry));
    }
    m_lineLayouts = std::move(kept);
    m_tallLines.ReplaceLines(first, oldEnd, newEnd);
    m_preeditLineLayout.reset();
    InvalidateMeasure();
    InvalidateVisual();
}

// Collects the inputs of a line's layout from the control's current properties. The maximum width
// is infinite unless wrapping is Wrap, so that a line's natural width can be measured; under Wrap
// it is at least 1.
TextLayoutRequest PlainTextPresenter::MakeLineRequest(std::string text) const
{
    TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = TextElement::GetEffectiveFontSize(*this);
    const TextWrapping wrapping = GetTextWrapping();
    request.maxWidth = wrapping == TextWrapping::Wrap ? std::max(m_wrapWidth, 1.0) : kPlainPresenterInfinity;
    request.wrapping = wrapping;
    request.flowDirection = static_cast<std::int32_t>(GetFlowDirection());
    request.alignment = GetTextAlignment();
    request.lineHeight = GetLineHeight();
    request.trimming = TextTrimming::None;
    request.shapingCache = nullptr;
    request.typeface = TextElement::GetTypeface(*this);
    request.features = TextElement::GetFontFeatures(*this);
    request.letterSpacing = TextElement::GetLetterSpacing(*this);
    return request;
}

// A positive LineHeight wins. Otherwise one short sample is laid out and kept until ResetLayouts,
// so repeated calls are cheap. The result for a measured font is at least 1, which keeps lines
// from collapsing onto each other.
double PlainTextPresenter::GetStandardLineHeight()
{
    const double lineHeight = GetLineHeight();
    if (lineHeight > 0.0)
        return lineHeight;
    if (m_referenceLayout == nullptr) {
        TextLayoutRequest request = MakeLineRequest("Mg");
        // A narrow wrap width could otherwise break the sample into two rows and double the
        // height.
        request.maxWidth = kPlainPresenterInfinity;
        request.wrapping = TextWrapping::NoWrap;
        m_referenceLayout = TextLayout::Create(std::move(request));
    }
    return std::max(m_referenceLayout->GetSize().height, 1.0);
}

double PlainTextPresenter::LineOffset(std::uint64_t line)
{
    if (line == 0)
        return 0.0;
    const double height = GetStandardLineHeight();
    if (!(height > 0.0))
        return 0.0;
    // Dividing first tests the limit without a multiplication that could overflow.
    if (kPlainPresenterMaxOffset / height <= static_cast<double>(line))
        return kPlainPresenterMaxOffset;
    return static_cast<double>(line) * height;
}

double PlainTextPresenter::GetLineTop(std::uint64_t line)
{
    return GetPadding().top + LineOffset(line) + m_tallLines.SumBefore(line);
}

std::uint64_t PlainTextPresenter::GetLineIndexFromY(double y)
{
    if (m_document == nullptr)
        return 0;
    const std::uint64_t count = m_document->LineCount();
    std::uint64_t low = 0;
    std::uint64_t high = count;
    while (low + 1 < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (y >= GetLineTop(middle))
            low = middle;
        else
            high = middle;
    }
    return std::min(low, count - 1);
}

PlainTextPresenter::LineRange PlainTextPresenter::GetVisibleLineRange(std::uint64_t extraLines)
{
    const std::uint64_t count = LineCountOrOne();
    const double top = std::max(m_viewport.y, GetPadding().top);
    // Without a viewport height the control's own height stands in, capped at 600 so that a tall
    // control does not lay out its whole text, and no less than one line.
    const double height = m_viewport.height > 0.0
        ? m_viewport.height
        : std::max(GetStandardLineHeight(), std::min(GetLocalBounds().height, 600.0));
    const std::uint64_t first = GetLineIndexFromY(top);
    const std::uint64_t last = GetLineIndexFromY(top + height);
    const std::uint64_t lastPlusOne = std::min(last + 1, count);
    // Saturating: extraLines may be any value.
    const std::uint64_t widened = lastPlusOne > UINT64_MAX - extraLines ? UINT64_MAX : lastPlusOne + extraLines;
    const std::uint64_t end = std::max(std::min(count, widened), first + 1);
    return LineRange { first, end };
}

// Stores just the height beyond the standard: three wrapped rows of 20 give 40. Lines not laid out
// yet have no record and count as standard, so line tops and the total height are corrected as
// lines come into view.
void PlainTextPresenter::RecordLineHeight(std::uint64_t line, const TextLayout& layout)
{
    const double extra = std::max(0.0, layout.GetSize().height - GetStandardLineHeight());
    if (m_tallLines.SetExtraHeight(line, extra))
        InvalidateMeasure();
}

// Widens the content when a line exceeds the widest so far by more than the slack. Under Wrap the
// wrap width decides, so line widths are ignored.
void PlainTextPresenter::NoteLineWidth(const TextLayout& layout)
{
    if (GetTextWrapping() == TextWrapping::Wrap)
        return;
    const double width = layout.GetSize().width;
    if (width > m_widestLine + kPlainPresenterWidthSlack) {
        m_widestLine = width;
        InvalidateMeasure();
    }
}

// Lays out the caret's line with the preedit inserted at the caret and keeps that one layout apart
// from the line cache, which holds the document's text alone. Caret 12 in a line that starts at 10
// with "abcd" and the preedit "xy" yields "abxycd".
std::shared_ptr<TextLayout> PlainTextPresenter::GetPreeditLineLayout(std::uint64_t line)
{
    if (m_preeditLineLayout != nullptr && m_preeditLine == line && m_preeditLineVersion == m_layoutVersion)
        return m_preeditLineLayout;
    std::string text = GetShownLineText(line);
    const std::uint64_t lineStart = m_document->LineStart(line);
    // Subtracting the smaller value gives 0 instead of wrapping around when the caret lies before
    // the line.
    const std::uint64_t at = std::min<std::uint64_t>(m_caretPosition - std::min(m_caretPosition, lineStart), text.size());
    text.insert(static_cast<std::size_t>(at), m_preeditText);
    std::shared_ptr<TextLayout> layout = TextLayout::Create(MakeLineRequest(std::move(text)));
    m_preeditLineLayout = layout;
    m_preeditLine = line;
    m_preeditLineVersion = m_layoutVersion;
    RecordLineHeight(line, *layout);
    NoteLineWidth(*layout);
    return layout;
}

// Returns a line's layout from the cache, or builds, records and caches it. The shared pointer
// keeps the layout alive for the caller even if a later call evicts it. A line outside the
// document, or no document, throws.
std::shared_ptr<TextLayout> PlainTextPresenter::GetLineLayout(std::uint64_t line)
{
    if (m_document == nullptr || line >= m_document->LineCount())
        throw std::out_of_range("PlainTextPresenter line is outside the document.");
    if (!m_preeditText.empty() && line == CaretLine())
        return GetPreeditLineLayout(line);

    const auto found = std::lower_bound(m_lineLayouts.begin(), m_lineLayouts.end(), line,
        [](const LineLayoutEntry& entry, std::uint64_t value) { return entry.line < value; });
    if (found != m_lineLayouts.end() && found->line == line) {
        found->lastUse = ++m_useCounter;
        return found->layout;
    }

    std::shared_ptr<TextLayout> layout = TextLayout::Create(MakeLineRequest(GetShownLineText(line)));
    const std::uint64_t cost = layout->GetMemoryCost();
    std::uint64_t budget = cost;
    // A layout that fills the whole allowance by itself displaces the rest but is still cached.
    // The capped budget keeps the subtraction in EvictFor from going below zero.
    if (cost >= kMaxCachedLineBytes) {
        EmptyLineCache();
        budget = kMaxCachedLineBytes;
    }
    EvictFor(budget);
    RecordLineHeight(line, *layout);
    NoteLineWidth(*layout);

    LineLayoutEntry entry { line, layout, ++m_useCounter, cost };
    // Searched again because emptying or evicting may have invalidated found.
    const auto place = std::lower_bound(m_lineLayouts.begin(), m_lineLayouts.end(), line,
        [](const LineLayoutEntry& existing, std::uint64_t value) { return existing.line < value; });
    m_lineLayouts.insert(place, std::move(entry));
    m_lineLayoutBytes += cost;
    return layout;
}

// Removes the least recently used lines until both limits leave room. incomingCost must not exceed
// kMaxCachedLineBytes, as the unsigned difference would wrap around. If the limit were 100 and the
// new line cost 30, eviction would go on while more than 70 is held.
void PlainTextPresenter::EvictFor(std::uint64_t incomingCost)
{
    while (!m_lineLayouts.empty()
        && (m_lineLayouts.size() >= kMaxCachedLines || m_lineLayoutBytes > kMaxCachedLineBytes - incomingCost)) {
        auto oldest = m_lineLayouts.begin();
        for (auto it = m_lineLayouts.begin(); it != m_lineLayouts.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_lineLayoutBytes -= oldest->cost;
        m_lineLayouts.erase(oldest);
    }
}

std::uint64_t PlainTextPresenter::GetShownLineEnd(std::uint64_t line) const
{
    // The carriage return of a CRLF pair is part of the line break: laid out,
    // it would break the line once more and show an empty line after it.
    const std::uint64_t end = m_document->LineEnd(line);
    if (line + 1 < m_document->LineCount() && end > m_document->LineStart(line) && m_document->GetText(end - 1, 1) == "\r")
        return end - 1;
    return end;
}

std::string PlainTextPresenter::GetShownLineText(std::uint64_t line) const
{
    std::string text = m_document->GetLineText(line);
    if (GetShownLineEnd(line) < m_document->LineEnd(line))
        text.pop_back();
    return text;
}

// Converts a document position into an offset in the laid-out line, where the preedit text takes
// up room after the caret. With line start 10, caret 12, a 3-byte preedit and its cursor at 1,
// position 14 maps to 4 + 3 = 7. Position 12 maps to 2 + 1 = 3 with atCaret, and to 2 without it,
// which is the edge before the preedit.
std::uint64_t PlainTextPresenter::GetDisplayOffset(std::uint64_t line, std::uint64_t position, bool atCaret)
{
    const std::uint64_t lineStart = m_document->LineStart(line);
    const std::uint64_t lineEnd = GetShownLineEnd(line);
    const std::uint64_t clamped = std::clamp(position, lineStart, lineEnd);
    const std::uint64_t offset = clamped - lineStart;
    if (m_preeditText.empty() || CaretLine() != line)
        return offset;
    const std::uint64_t caret = std::clamp(m_caretPosition, lineStart, lineEnd);
    if (atCaret && clamped == caret)
        return caret - lineStart + static_cast<std::uint64_t>(m_preeditCursor);
    if (caret < clamped)
        return offset + m_preeditText.size();
    return offset;
}

// Gives the caret rectangle in the presenter's coordinates, with position limited to the
// document's length. m_caretLeading and the preedit cursor apply only when the position is the
// caret's own.
Rect PlainTextPresenter::GetCaretBounds(std::uint64_t position)
{
    if (m_document == nullptr)
        return Rect {};
    position = std::min(position, m_document->Length());
    const std::uint64_t line = m_document->LineIndexAt(position);
    const bool atCaret = position == m_caretPosition;
    const std::shared_ptr<TextLayout> layout = GetLineLayout(line);
    const TextCaretPosition caret { GetDisplayOffset(line, position, atCaret), atCaret ? m_caretLeading : true };
    return MovedBy(layout->GetCaretBounds(caret), Point { GetPadding().left, GetLineTop(line) });
}

// Measure and render

Size PlainTextPresenter::MeasureOverride(Size availableSize)
{
    const std::uint64_t count = LineCountOrOne();
    const Thickness padding = GetPadding();
    const bool wraps = GetTextWrapping() == TextWrapping::Wrap;
    // Layouts depend on the wrap width, so a changed width discards them and their heights before
    // the visible range is worked out. An infinite or zero width falls back to the viewport's.
    // m_referenceLayout stays, as it is laid out without wrapping.
    if (wraps) {
        double width = std::max(0.0, availableSize.width - padding.left - padding.right);
        if (!std::isfinite(width) || !(width > 0.0))
            width = std::max(1.0, m_viewport.width - padding.left - padding.right);
        if (std::abs(m_wrapWidth - width) > kPlainPresenterWidthSlack) {
            m_wrapWidth = width;
            EmptyLineCache();
            m_preeditLineLayout.reset();
            m_tallLines.Clear();
        }
    }
    if (m_document != nullptr) {
        // The lines are laid out before the sizes are read, because GetLineLayout updates
        // m_widestLine and m_tallLines.
        const LineRange visible = GetVisibleLineRange(2);
        for (std::uint64_t line = visible.first; line < visible.end; ++line)
            GetLineLayout(line);
    }
    const double width = wraps ? m_wrapWidth : m_widestLine;
    const double contentHeight = LineOffset(count) + m_tallLines.Total();
    double extra = 0.0;
    // Adds room so that the last line can scroll up to the top. With 1000 of content, a viewport
    // of 200, lines of 20 and no padding, extra is 180; the largest offset is then 1180 - 200 =
    // 980, where the last line starts.
    if (GetIsScrollPastEndEnabled())
        extra = std::max(0.0, std::min(contentHeight, m_viewport.height) - GetStandardLineHeight() - padding.bottom);
    return Size { width + padding.left + padding.right, contentHeight + extra + padding.top + padding.bottom };
}

void PlainTextPresenter::Render(DrawingContext& context)
{
    if (m_document == nullptr)
        return;
    const Rect clip = m_viewport.width > 0.0 && m_viewport.height > 0.0 ? m_viewport : GetLocalBounds();
    PlainPresenterClipScope clipScope(context, clip);
    const std::uint64_t selectionStart = std::min(m_selectionAnchor, m_selectionEnd);
    const std::uint64_t selectionEnd = std::max(m_selectionAnchor, m_selectionEnd);
    const std::shared_ptr<Brush> foreground = TextElement::GetForeground(*this);
    const LineRange visible = GetVisibleLineRange(2);
    for (std::uint64_t line = visible.first; line < visible.end; ++line)
        RenderLine(context, line, selectionStart, selectionEnd, foreground);
    // Drawn last, so the caret lies over text and selection; clipScope still holds the clip.
    if (m_caretVisible)
        context.FillRectangle(GetCaretBounds(m_caretPosition), GetCaretBrush());
}

// Paints one line in layers: selection background, the mark for a selected line break, the text,
// the selected text again in its own brush, then the preedit decoration. The backgrounds have to
// come before the text, or they would cover it.
void PlainTextPresenter::RenderLine(DrawingContext& context, std::uint64_t line, std::uint64_t selectionStart,
    std::uint64_t selectionEnd, const std::shared_ptr<Brush>& foreground)
{
    const Point origin { GetPadding().left, GetLineTop(line) };
    const std::shared_ptr<TextLayout> layout = GetLineLayout(line);
    const std::uint64_t lineStart = m_document->LineStart(line);
    const std::uint64_t lineEnd = GetShownLineEnd(line);
    const std::shared_ptr<Brush> selectionBackground = GetSelectionBackground();

    const std::uint64_t from = std::max(selectionStart, lineStart);
    const std::uint64_t to = std::min(selectionEnd, lineEnd);
    const bool selected = from < to;
    std::uint64_t displayFrom = 0;
    std::uint64_t displayTo = 0;
    if (selected) {
        displayFrom = GetDisplayOffset(line, from, false);
        displayTo = GetDisplayOffset(line, to, false);
        for (const Rect& rect : layout->GetSelectionRects(displayFrom, displayTo))
            context.FillRectangle(MovedBy(rect, origin), selectionBackground);
    }
    const bool lineBreakSelected = selectionStart < selectionEnd && lineEnd >= selectionStart && lineEnd < selectionEnd
        && line + 1 < m_document->LineCount();
    if (lineBreakSelected) {
        Rect block = MovedBy(layout->GetCaretBounds(TextCaretPosition { GetDisplayOffset(line, lineEnd, false), true }), origin);
        block.width = std::max(block.width, 2.0);
        context.FillRectangle(block, selectionBackground);
    }
    if (foreground != nullptr)
        TextLayout::Draw(context, *layout, origin, foreground);
    if (selected)
        TextLayout::DrawRange(context, *layout, origin, GetSelectionForeground(), displayFrom, displayTo);
    if (!m_preeditText.empty() && line == CaretLine())
        RenderPreedit(context, *layout, line, origin);
}

// Decorates the preedit text inside the line's layout; with no segments, one underline runs across
// the whole of it. base is the caret's offset in the line, the place where GetPreeditLineLayout
// inserted the text.
void PlainTextPresenter::RenderPreedit(DrawingContext& context, const TextLayout& layout, std::uint64_t line, Point origin)
{
    std::vector<TextPreeditSegment> segments = m_preeditSegments;
    const std::int64_t length = static_cast<std::int64_t>(m_preeditText.size());
    if (segments.empty())
        segments.push_back(TextPreeditSegment { 0, static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)),
            kPlainPresenterPreeditUnderlineKind });
    const std::uint64_t lineStart = m_document->LineStart(line);
    const std::uint64_t lineEnd = GetShownLineEnd(line);
    const std::uint64_t base = std::clamp(m_caretPosition, lineStart, lineEnd) - lineStart;
    const std::shared_ptr<Brush> selectionBackground = GetSelectionBackground();
    const std::shared_ptr<Brush> underline = GetPreeditUnderlineBrush();
    for (const TextPreeditSegment& segment : segments) {
        if (segment.Kind == 0)
            continue;
        // 64-bit sums: start + length of two input-method values may not fit in 32 bits.
        const std::int64_t a = std::clamp<std::int64_t>(segment.Start, 0, length);
        // With 6 bytes of preedit, a segment at 4 of length 5 covers 4 to 6; a negative length
        // covers nothing.
        const std::int64_t b = std::clamp<std::int64_t>(a + segment.Length, a, length);
        for (const Rect& rect : layout.GetSelectionRects(base + static_cast<std::uint64_t>(a), base + static_cast<std::uint64_t>(b))) {
            const Rect moved = MovedBy(rect, origin);
            if (segment.Kind == kPlainPresenterPreeditFilledKind) {
                context.FillRectangle(moved, selectionBackground);
                continue;
            }
            context.FillRectangle(Rect { moved.x, moved.y + std::max(0.0, moved.height - 2.0), moved.width, 1.0 }, underline);
        }
    }
}

} // namespace Tovalin
