#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/text/GraphemeWalker.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/text/TextLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {

class Brush;
class UnicodeTextAnalysis;

// Lays out and draws one UTF-8 text with its caret, selection and input-method
// preedit. It holds no editing logic: an editor pushes text, caret, selection,
// preedit and text settings into it as local values and asks it for geometry.
// Offsets are UTF-8 byte offsets into Text unless said otherwise; the display
// text is Text with the preedit inserted at the caret. UI thread only.
class TextPresenter : public Control {
public:
    TextPresenter();
    ~TextPresenter() override;

    static const StyledProperty<std::string>& TextProperty();
    static const StyledProperty<std::int32_t>& CaretIndexProperty();
    static const StyledProperty<std::int32_t>& SelectionStartProperty();
    static const StyledProperty<std::int32_t>& SelectionEndProperty();
    static const StyledProperty<std::string>& PreeditTextProperty();
    static const StyledProperty<std::int32_t>& PreeditTextCursorPositionProperty();
    static const StyledProperty<bool>& IsCaretVisibleProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionForegroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& PreeditUnderlineBrushProperty();
    static const StyledProperty<double>& LineHeightProperty();
    static const StyledProperty<Thickness>& PaddingProperty();
    static const StyledProperty<TextAlignment>& TextAlignmentProperty();
    static const StyledProperty<TextTrimming>& TextTrimmingProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();

    std::string GetText() const;
    std::int32_t GetCaretIndex() const;
    std::int32_t GetSelectionStart() const;
    std::int32_t GetSelectionEnd() const;
    std::string GetPreeditText() const;
    std::int32_t GetPreeditTextCursorPosition() const;
    bool GetIsCaretVisible() const;
    Thickness GetPadding() const;
    const std::vector<TextPreeditSegment>& GetPreeditSegments() const noexcept { return m_preeditSegments; }
    // Whether the caret sits at the leading edge of its offset.
    bool GetCaretIsLeading() const noexcept { return m_caretIsLeading; }

    void SetText(std::string text);
    // The hint names the replaced bytes, so only the lines they touched are
    // formatted again.
    void SetText(std::string text, const TextEditHint& hint);
    // The editor's own boxed text, shared rather than copied, with the edit
    // that made it from Text. The edit is exact: a layout built after it
    // applies it instead of copying and comparing the texts.
    void SetText(const ValueBox& text, const std::optional<TextEditHint>& edit);
    void SetCaretPosition(TextCaretPosition position);
    void SetSelectionStart(std::int32_t value);
    void SetSelectionEnd(std::int32_t value);
    void SetIsCaretVisible(bool value);
    void SetPreeditText(std::string value);
    void SetPreeditTextCursorPosition(std::int32_t value);
    void SetPreeditSegments(std::vector<TextPreeditSegment> segments);
    void SetCaretBrush(std::shared_ptr<Brush> brush);
    void SetSelectionBackground(std::shared_ptr<Brush> brush);
    void SetSelectionForeground(std::shared_ptr<Brush> brush);
    void SetPreeditUnderlineBrush(std::shared_ptr<Brush> brush);
    void SetLineHeight(double value);
    void SetPadding(const Thickness& value);
    void SetTextAlignment(TextAlignment value);
    void SetTextTrimming(TextTrimming value);
    void SetTextWrapping(TextWrapping value);
    void SetForeground(std::shared_ptr<Brush> brush);
    void SetFontStretch(FontStretch value);
    void SetFontFeatures(std::vector<FontFeature> value);
    void SetLetterSpacing(double value);

    // Geometry, in the presenter's coordinates, with offsets into Text.
    Rect GetCaretBounds();
    Rect GetCharacterBounds(std::int32_t index);
    std::vector<Rect> GetSelectionRects(std::int32_t start, std::int32_t end);
    TextCaretPosition GetPositionFromPoint(Point point);
    std::int32_t GetIndexFromPoint(Point point);
    // Ordered pairs, smaller first.
    std::pair<std::int32_t, std::int32_t> GetTextRangeInRect(const Rect& rect);
    std::pair<std::int32_t, std::int32_t> GetVisibleTextRange();
    TextCaretPosition GetNextCaretPosition();
    TextCaretPosition GetPreviousCaretPosition();
    TextCaretPosition GetCaretPositionAbove();
    TextCaretPosition GetCaretPositionBelow();
    TextCaretPosition GetCaretPositionPageDown(double pageHeight);
    TextCaretPosition GetCaretPositionPageUp(double pageHeight);
    // The line of the caret.
    std::int32_t GetLineStart();
    std::int32_t GetLineEnd();
    std::pair<std::int32_t, std::int32_t> GetLineRange(std::int32_t index);

    // Scrolling for a presenter that no scroll viewer hosts.
    Point TextViewOffset() const noexcept { return m_textViewOffset; }
    void SetTextViewOffset(Point offset);
    void ScrollCaretIntoView();

    // Raised at an arrange after the layout was rebuilt.
    Subscription SubscribeLayoutChanged(std::function<void(TextPresenter&)> callback);

    // The current layout of the display text, built first when needed.
    const TextLayout& GetTextLayout();
    // Whether the layout fits the current text and size, so that a query
    // answers without laying the text out again.
    bool HasCurrentLayout() const { return IsLayoutCurrent(ContentSize()); }
    // The last layout built, current or set aside since, without building
    // one: a base whose lines a layout of the text at another width, or of
    // an edited text, takes over. Null when there is none.
    const TextLayout* GetLastLayout() const noexcept
    {
        return m_layout != nullptr ? m_layout.get() : m_previousLayout.get();
    }
    // A layout of the current text made elsewhere at another width, as a
    // note measures its text at the widest it may grow: the next layout
    // takes over its lines instead of laying the text out again. Dropped
    // while a layout is current or a preedit shows, or when its text differs.
    void TakeLayoutToBuildOn(std::unique_ptr<TextLayout> layout);
    // The last layout built, current or set aside, handed over for good, as
    // to a note that ends and keeps its lines; a later query lays the text
    // out anew. Null when there is none.
    std::unique_ptr<TextLayout> TakeLastLayout() noexcept;
    // The private cache of formatted lines that rebuilds after an edit reuse.
    const ShapedTextCache& GetLineCache() const noexcept { return m_lineCache; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void ArrangeCore(Rect finalRect) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;

private:
    // The analysis of one string made for one flow direction, reused while
    // both match.
    struct CachedTextAnalysis {
        std::shared_ptr<const UnicodeTextAnalysis> analysis;
        FlowDirection direction = FlowDirection::LeftToRight;
        bool valid = false;
    };
    struct CaretAndSelection {
        std::int32_t selectionStart = 0;
        std::int32_t selectionEnd = 0;
        std::uint64_t displayCaret = 0;
        bool caretVisible = false;
        bool caretIsLeading = true;
    };

    static std::int32_t CoerceToCaretStop(const PropertyObject& object, std::int32_t value);
    static std::int32_t CoercePreeditCursor(const PropertyObject& object, std::int32_t value);
    const UnicodeTextAnalysis& AnalysisOf(CachedTextAnalysis& cache, const std::string& text) const;

    std::string BuildDisplayText() const;
    // Text's length, read without copying the text.
    std::uint64_t TextLength() const;
    void TrackEditSinceLayout(const std::string& oldText, const std::string& newText);
    std::uint64_t ComputeDisplayCaret(std::int32_t caretIndex, std::int32_t preeditCursor) const;
    std::uint64_t DisplayCaret() const;
    Size ContentSize() const;
    bool IsLayoutCurrent(Size contentSize) const;
    const TextLayout& EnsureLayout();
    const TextLayout& EnsureLayoutFor(Size contentSize);
    void BuildLayout(Size contentSize);
    void DropLayout() noexcept;
    void SetLayoutAside() noexcept;
    double VerticalAlignmentOffset(const TextLayout& layout) const;
    Point TextOrigin(const TextLayout& layout) const;
    Rect ToPresenter(const TextLayout& layout, Rect layoutRect) const;
    TextCaretPosition ToTextPosition(TextCaretPosition displayPosition) const;
    std::uint64_t ToDisplayOffset(std::uint64_t textOffset) const;
    TextCaretPosition HitTestLayout(Point layoutPoint);

    void InvalidateLineCacheForTextChange(const std::string& oldText, const std::string& newText);
    void InvalidateCaretAndSelection(const CaretAndSelection& before, const CaretAndSelection& after);
    void RenderPreedit(DrawingContext& context, const TextLayout& layout, Point origin);
    void ReactToCaretOrSelectionChange(const PropertyChangedEventArgs& args);

    std::unique_ptr<TextLayout> m_layout;
    // The last layout built, kept after a text change so that the next build
    // takes over the lines of the paragraphs the change left alone.
    std::unique_ptr<TextLayout> m_previousLayout;
    Size m_layoutContentSize;
    std::uint64_t m_layoutGeneration = 0;
    std::uint64_t m_generation = 1;
    bool m_layoutChanged = false;
    bool m_caretIsLeading = true;
    bool m_suppressCaretChange = false;
    ShapedTextCache m_lineCache;
    std::optional<TextEditHint> m_editHint;
    // The hint names the edit exactly (the editor's own); others only steer the line cache.
    bool m_editHintIsExact = false;
    // The edit that turns the text of the layout to build on (the current or
    // the set-aside one) into Text; an empty edit when they are equal, none
    // when not known (an edit without an exact hint, a preedit).
    std::optional<TextEditHint> m_editSinceLayout;
    std::vector<TextPreeditSegment> m_preeditSegments;
    // Snaps coerced offsets of Text.
    mutable GraphemeWalker m_graphemes;
    mutable CachedTextAnalysis m_preeditAnalysis;
    Signal<TextPresenter&> m_layoutChangedSignal;
    Point m_textViewOffset;
};

} // namespace Tovalin
