#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/text/FormattedLineContent.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/runtime/Color.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tovalin {

class Brush;
class DrawingContext;
class GlyphRun;
class ShapedTextCache;

// A non-owning reference to a callable taking one glyph run, valid for the
// duration of the call it is passed to; building one never allocates.
class GlyphRunCallback {
public:
    GlyphRunCallback() noexcept = default;
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, GlyphRunCallback> && std::is_invocable_v<F&, const GlyphRun&>)
    GlyphRunCallback(F&& callable) noexcept
        : m_target(const_cast<void*>(static_cast<const void*>(&callable)))
        , m_invoke([](void* target, const GlyphRun& run) { (*static_cast<std::remove_reference_t<F>*>(target))(run); })
    {
    }

    explicit operator bool() const noexcept { return m_invoke != nullptr; }
    void operator()(const GlyphRun& run) const { m_invoke(m_target, run); }

private:
    void* m_target = nullptr;
    void (*m_invoke)(void*, const GlyphRun&) = nullptr;
};

// An edit of a previous layout's text: [position, position + removed) replaced by inserted.
struct TextLayoutEdit {
    std::uint64_t position = 0;
    std::uint64_t removed = 0;
    std::string inserted;
};

struct TextLayoutRequest {
    std::string text;
    // For a layout built on a previous one (CreateReusing): when set, text is
    // not read; the text is the previous layout's with this edit applied, and
    // the two texts need not be compared.
    std::optional<TextLayoutEdit> edit;
    // Not above 0 lays out at 14.
    double fontSize = 14.0;
    // Wrapping, trimming, justification and alignment use it only when finite and above 0.
    double maxWidth = std::numeric_limits<double>::infinity();
    TextWrapping wrapping = TextWrapping::NoWrap;
    // 1 right-to-left, anything else left-to-right: the base direction of the
    // analysis only; alignment stays physical.
    std::int32_t flowDirection = 0;
    TextAlignment alignment = TextAlignment::Left;
    // A minimum: only a value above a line's natural height has an effect.
    double lineHeight = 0.0;
    TextTrimming trimming = TextTrimming::None;
    // The line cache the layout formats through; null gives it a private one
    // for the time it is built. Not part of any cache key.
    ShapedTextCache* shapingCache = nullptr;
    Tovalin::Typeface typeface;
    std::vector<FontFeature> features;
    double letterSpacing = 0.0;
    std::string language;
};

// The size a paragraph takes laid out at some wrapping width: what measuring
// a text at a width other than its layout's needs of a paragraph that wraps.
struct ParagraphMeasure {
    // The wrapping width it was laid out at.
    double maxWidth = 0.0;
    double width = 0.0;
    // The height of each of its lines, in order: a size adds them up line by
    // line as a build adds up the tops.
    std::vector<double> lineHeights;
};

// One line: its byte range [start, start + length), its top and its content.
// The bytes of a paragraph separator belong to no line.
struct FormattedLine {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    // Relative to the layout's top.
    double top = 0.0;
    FormattedLineContent content;
    // For a line of a wrapped paragraph: the largest running sum of grapheme
    // widths from its start that wrapping weighed against the width and kept,
    // and the sum that passed the width and broke the line (infinite for the
    // paragraph's last line). At any wrapping width from the fit width up to
    // the break width the paragraph makes this line again from its start.
    // Infinite where not known.
    double fitWidth = std::numeric_limits<double>::infinity();
    double breakWidth = std::numeric_limits<double>::infinity();
    // For the first line of a paragraph of several lines: the paragraph at
    // the width a note measures its text at, which goes with its lines from
    // layout to layout, so that measuring there after an edit lays out only
    // the paragraphs the edit changed. Null for none.
    std::shared_ptr<const ParagraphMeasure> measureElsewhere {};
};

struct TextHitTestResult {
    std::uint64_t Offset = 0;
    bool IsInside = false;
    bool IsLeading = true;

    friend bool operator==(const TextHitTestResult&, const TextHitTestResult&) = default;
};

// Laid-out, immutable text: lines of shaped runs with wrapping, trimming,
// alignment and line height, and the geometry text controls ask of them.
// Every query clamps its offsets to the text and never fails.
class TextLayout {
public:
    // Throws std::invalid_argument for ill-formed UTF-8 text.
    static std::unique_ptr<TextLayout> Create(TextLayoutRequest request);
    // As Create, taking over from the previous layout the lines of every
    // paragraph that an edit left alone; the result is the layout Create
    // would give. Lines are taken over only from a layout made by a request
    // equal in all but its text, under the same text services.
    static std::unique_ptr<TextLayout> CreateReusing(TextLayoutRequest request, const TextLayout& previous);
    // The same, moving the lines out of a previous layout that is used up.
    // An edit outside the previous text throws std::out_of_range.
    static std::unique_ptr<TextLayout> CreateReusing(TextLayoutRequest request, std::unique_ptr<TextLayout> previous);

    virtual ~TextLayout() = default;

    virtual const std::string& GetText() const noexcept = 0;
    // Whether laying out this text with the request's settings (its own text
    // and line cache aside) gives this layout's lines and size: the same
    // settings, or a wider wrapping width at which no line here had wrapped.
    virtual bool HasTheLinesOf(const TextLayoutRequest& settings, std::string_view text) const = 0;
    // The size laying this text out with the request's settings (its own
    // text aside) gives, told from this layout's lines without copying them:
    // the same settings, or a wider wrapping width, at which only the
    // paragraphs that wrapped here and wrap otherwise there are laid out
    // again, each once: its size there stays with its lines, for this
    // layout and those that take them over. None for other text or settings.
    std::optional<Size> MeasureFromLines(const TextLayoutRequest& settings, std::string_view text) const;
    // Never empty.
    virtual const std::vector<FormattedLine>& GetLines() const noexcept = 0;
    // Bytes held, saturating.
    virtual std::uint64_t GetMemoryCost() const noexcept = 0;
    virtual Size GetSize() const noexcept = 0;
    // (x, line top, 1, line height).
    virtual Rect GetCaretBounds(TextCaretPosition position) const = 0;
    // The neighbouring caret stop in visual order.
    virtual TextCaretPosition NextCaretPosition(TextCaretPosition position) const = 0;
    virtual TextCaretPosition PreviousCaretPosition(TextCaretPosition position) const = 0;
    // Rectangles covering [min(a, b), max(a, b)), widened to whole graphemes.
    virtual std::vector<Rect> GetSelectionRects(std::uint64_t a, std::uint64_t b) const = 0;
    virtual TextHitTestResult HitTest(Point point) const = 0;

    // Each enumeration hands over one glyph run at a time, placed at the
    // origin (the layout's top-left); runs are cut at the ends of [start, end).
    // Runs that meet the clip, less a margin of twice the font size.
    virtual void ForEachGlyphRun(
        Point origin, const Rect& clip, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const = 0;
    virtual void ForEachGlyphRunInRange(
        Point origin, std::uint64_t start, std::uint64_t end, GlyphRunCallback callback) const = 0;
    void DrawClipped(Point origin, const Rect& clip, GlyphRunCallback callback) const;
    void DrawAll(Point origin, GlyphRunCallback callback) const;

    virtual double GetFontSize() const noexcept = 0;

    // The only way layouts reach a drawing context: every run goes to DrawGlyphRun.
    static void Draw(DrawingContext& context, const TextLayout& layout, Point origin, const std::shared_ptr<Brush>& brush);
    static void DrawInRect(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, const Rect& clip);
    static void DrawRangeInRect(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, const Rect& clip, std::size_t start, std::size_t end);
    static void DrawRange(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, std::size_t start, std::size_t end);
    static void DrawWithColor(DrawingContext& context, const TextLayout& layout, Point origin, Color color);
};

} // namespace Tovalin
