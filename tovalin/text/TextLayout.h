#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/text/TextRunShaper.h"
#include "tovalin/tree/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

struct TextLayoutRequest {
    std::string text;
    // Not above 0 lays out at 14.
    double fontSize = 14.0;
    double maxWidth = 0.0;
    TextWrapping wrapping = TextWrapping::NoWrap;
    // 1 right-to-left, anything else left-to-right.
    std::int32_t flowDirection = 0;
    TextAlignment alignment = TextAlignment::Left;
    double lineHeight = 0.0;
    TextTrimming trimming = TextTrimming::None;
    ShapedTextCache* shapingCache = nullptr;
    Tovalin::Typeface typeface;
    std::vector<FontFeature> features;
    double letterSpacing = 0.0;
    std::string language;
};

// One line: its byte range, its place and the shaped runs in visual order.
struct FormattedLine {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    // Relative to the layout's top.
    double top = 0.0;
    // From the line's top to its baseline.
    double baseline = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::vector<TextShapedRun> runs;
};

// Laid-out, immutable text. This form breaks lines only at paragraph
// separators; wrapping, trimming and alignment are not part of it yet.
class TextLayout {
public:
    static std::unique_ptr<TextLayout> Create(TextLayoutRequest request);

    const std::string& GetText() const noexcept { return m_text; }
    const std::vector<FormattedLine>& GetLines() const noexcept { return m_lines; }
    Size GetSize() const noexcept { return m_size; }
    double GetFontSize() const noexcept { return m_fontSize; }

    // Each enumeration hands over one glyph run at a time, positioned at the
    // origin (the layout's top-left); runs are cut at the ends of a byte range.
    // Runs of lines and runs that meet the clip and the range [start, end).
    void ForEachGlyphRunInRangeAndRect(
        Point origin, const Rect& clip, std::size_t start, std::size_t end, GlyphRunCallback callback) const;
    void ForEachGlyphRunInRange(Point origin, std::size_t start, std::size_t end, GlyphRunCallback callback) const;
    void ForEachGlyphRunInRect(Point origin, const Rect& clip, GlyphRunCallback callback) const;
    void ForEachGlyphRun(Point origin, GlyphRunCallback callback) const;

    // The only way layouts reach a drawing context: every run goes to DrawGlyphRun.
    static void Draw(DrawingContext& context, const TextLayout& layout, Point origin, const std::shared_ptr<Brush>& brush);
    static void DrawInRect(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, const Rect& clip);
    static void DrawRangeInRect(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, const Rect& clip, std::size_t start, std::size_t end);
    static void DrawRange(DrawingContext& context, const TextLayout& layout, Point origin,
        const std::shared_ptr<Brush>& brush, std::size_t start, std::size_t end);
    static void DrawWithColor(DrawingContext& context, const TextLayout& layout, Point origin, Color color);

private:
    TextLayout() = default;
    void BuildLines(const TextLayoutRequest& request);
    void EnumerateRuns(Point origin, const Rect* clip, std::size_t start, std::size_t end, GlyphRunCallback callback) const;

    std::string m_text;
    double m_fontSize = 14.0;
    std::vector<FormattedLine> m_lines;
    Size m_size;
};

} // namespace Tovalin
