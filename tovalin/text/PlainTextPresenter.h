#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/text/TallLineTree.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/text/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

class Brush;
class PlainTextDocument;

// Draws a long plain-text document line by line with a caret, a selection
// and the input method's preedit text. Only the lines it measures or draws
// are laid out, one layout per line, kept in a small least-recently-used
// cache; lines taller than the standard height are recorded in a
// TallLineTree so that line tops stay logarithmic to find. The owning editor
// pushes the document, viewport, caret, selection and preedit in; the
// presenter holds no editing logic.
class PlainTextPresenter : public Control {
public:
    struct LineRange {
        std::uint64_t first = 0;
        // Exclusive.
        std::uint64_t end = 0;
    };

    static constexpr std::size_t kMaxCachedLines = 512;
    static constexpr std::uint64_t kMaxCachedLineBytes = 4u * 1024u * 1024u;

    PlainTextPresenter();
    ~PlainTextPresenter() override;

    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& PreeditUnderlineBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionForegroundProperty();
    // 0 uses the font's line height; only finite values not below 0 are accepted.
    static const StyledProperty<double>& LineHeightProperty();
    static const StyledProperty<Thickness>& PaddingProperty();
    static const StyledProperty<TextAlignment>& TextAlignmentProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();
    static const StyledProperty<bool>& IsScrollPastEndEnabledProperty();

    std::shared_ptr<Brush> GetCaretBrush() const;
    std::shared_ptr<Brush> GetPreeditUnderlineBrush() const;
    std::shared_ptr<Brush> GetSelectionBackground() const;
    std::shared_ptr<Brush> GetSelectionForeground() const;
    double GetLineHeight() const;
    void SetLineHeight(double value);
    Thickness GetPadding() const;
    void SetPadding(Thickness value);
    TextAlignment GetTextAlignment() const;
    void SetTextAlignment(TextAlignment value);
    TextWrapping GetTextWrapping() const;
    void SetTextWrapping(TextWrapping value);
    bool GetIsScrollPastEndEnabled() const;
    void SetIsScrollPastEndEnabled(bool value);

    // The editor's side. Positions are UTF-8 byte offsets into the document.
    const std::shared_ptr<PlainTextDocument>& GetDocument() const noexcept { return m_document; }
    void SetDocument(std::shared_ptr<PlainTextDocument> document);
    const Rect& GetViewport() const noexcept { return m_viewport; }
    void SetViewport(const Rect& viewport);
    std::uint64_t GetCaretPosition() const noexcept { return m_caretPosition; }
    bool GetCaretLeading() const noexcept { return m_caretLeading; }
    void SetCaret(std::uint64_t position, bool leading);
    void SetSelection(std::uint64_t anchor, std::uint64_t end);
    std::uint64_t GetSelectionAnchor() const noexcept { return m_selectionAnchor; }
    std::uint64_t GetSelectionEnd() const noexcept { return m_selectionEnd; }
    // Empty text ends the composition.
    void SetPreedit(std::string text, std::vector<TextPreeditSegment> segments, std::int32_t cursor);
    const std::string& GetPreeditText() const noexcept { return m_preeditText; }
    bool GetCaretVisible() const noexcept { return m_caretVisible; }
    void SetCaretVisible(bool visible);

    // Geometry the editor asks for.
    double GetStandardLineHeight();
    std::shared_ptr<TextLayout> GetLineLayout(std::uint64_t line);
    double GetLineTop(std::uint64_t line);
    std::uint64_t GetLineIndexFromY(double y);
    LineRange GetVisibleLineRange(std::uint64_t extraLines);
    std::uint64_t GetDisplayOffset(std::uint64_t line, std::uint64_t position, bool atCaret);
    Rect GetCaretBounds(std::uint64_t position);

    // What the line layout cache holds, for callers that watch its limits.
    std::size_t GetCachedLineCount() const noexcept { return m_lineLayouts.size(); }
    std::uint64_t GetCachedLineBytes() const noexcept { return m_lineLayoutBytes; }
    bool IsLineCached(std::uint64_t line) const noexcept;
    const TallLineTree& GetTallLines() const noexcept { return m_tallLines; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size availableSize) override;

private:
    struct LineLayoutEntry {
        std::uint64_t line = 0;
        std::shared_ptr<TextLayout> layout;
        std::uint64_t lastUse = 0;
        std::uint64_t cost = 0;
    };

    TextLayoutRequest MakeLineRequest(std::string text) const;
    double LineOffset(std::uint64_t line);
    std::uint64_t LineCountOrOne() const;
    std::uint64_t CaretLine() const;
    std::shared_ptr<TextLayout> GetPreeditLineLayout(std::uint64_t line);
    void RecordLineHeight(std::uint64_t line, const TextLayout& layout);
    void NoteLineWidth(const TextLayout& layout);
    void EvictFor(std::uint64_t incomingCost);
    void EmptyLineCache() noexcept;
    void ResetLayouts();
    void DropPreeditLine();
    void OnDocumentChanged(std::uint64_t position, std::uint64_t removed, std::uint64_t inserted);
    void RenderLine(DrawingContext& context, std::uint64_t line, std::uint64_t selectionStart,
        std::uint64_t selectionEnd, const std::shared_ptr<Brush>& foreground);
    void RenderPreedit(DrawingContext& context, const TextLayout& layout, std::uint64_t line, Point origin);

    std::shared_ptr<PlainTextDocument> m_document;
    Subscription m_documentSubscription;
    std::vector<LineLayoutEntry> m_lineLayouts;
    std::uint64_t m_lineLayoutBytes = 0;
    TallLineTree m_tallLines;
    std::unique_ptr<TextLayout> m_referenceLayout;
    std::shared_ptr<TextLayout> m_preeditLineLayout;
    std::uint64_t m_preeditLine = 0;
    std::uint64_t m_layoutVersion = 0;
    std::uint64_t m_preeditLineVersion = 0;
    std::uint64_t m_useCounter = 0;
    double m_widestLine = 0.0;
    double m_wrapWidth = 0.0;
    Rect m_viewport;
    std::uint64_t m_caretPosition = 0;
    std::uint64_t m_selectionAnchor = 0;
    std::uint64_t m_selectionEnd = 0;
    bool m_caretLeading = true;
    std::string m_preeditText;
    std::vector<TextPreeditSegment> m_preeditSegments;
    std::int32_t m_preeditCursor = 0;
    bool m_caretVisible = false;
    // The line count seen last, so that a document change knows how many
    // lines it replaced.
    std::uint64_t m_knownLineCount = 1;
};

} // namespace Tovalin
