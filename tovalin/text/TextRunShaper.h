#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/text/ShapedGlyph.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

class GlyphTypeface;
class UnicodeTextAnalysis;
struct UnicodeBidiRun;

// The run properties the line formatter passes.
struct TextShapingProperties {
    double fontSize = 14.0;
    // What font fallback resolves against.
    Typeface fontRequest;
    std::string language;
    std::vector<FontFeature> features;
    // The typeface the request resolves to directly.
    std::shared_ptr<GlyphTypeface> primaryTypeface;
    // In the unit of the advances.
    double letterSpacing = 0.0;
};

struct RunCaretStop {
    // From the run's start, at a grapheme boundary.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // From the run's left edge.
    double x = 0.0;
    double width = 0.0;
    // The glyph cluster the stop belongs to.
    std::uint32_t cluster = 0;

    friend bool operator==(const RunCaretStop&, const RunCaretStop&) = default;
};

// One run of a line: one typeface, one script, one bidi level.
struct TextShapedRun {
    // From the start of the shaped range.
    std::uint64_t Start = 0;
    std::uint64_t Length = 0;
    // The run's left edge within the line.
    double x = 0.0;
    double width = 0.0;
    std::string Text;
    std::shared_ptr<GlyphTypeface> Typeface;
    std::int32_t Script = 0;
    std::uint32_t ScriptTag = 0;
    std::uint8_t BidiLevel = 0;
    bool IsRightToLeft = false;
    std::vector<ShapedGlyph> Glyphs;
    std::vector<RunCaretStop> CaretStops;
    // Whether the caret stops may be searched by binary search.
    bool IsMonotonic = false;
};

// Cuts a line into runs wherever the font after fallback, the script or the
// bidi level changes (always at grapheme boundaries), shapes each with the
// thread's shaper, and puts them into visual order. Stateless.
class TextRunShaper {
public:
    struct FallbackTypeface {
        std::shared_ptr<GlyphTypeface> typeface;
        // The typeface is not the primary one.
        bool differs = false;
        // The font manager's lookup failed.
        bool primaryKept = false;
    };

    static const TextRunShaper& Instance();

    // Throws std::out_of_range when the range leaves the text and
    // std::length_error when it is beyond 32-bit run-local offsets.
    std::vector<TextShapedRun> ShapeText(
        const UnicodeTextAnalysis& analysis, std::size_t start, std::size_t length, const TextShapingProperties& properties) const;

    // The checks ShapeText makes before anything else, in its order.
    static void CheckShapingRange(std::size_t textLength, std::size_t start, std::size_t length);
    static FallbackTypeface ResolveFallbackTypeface(std::string_view text, std::size_t start, std::size_t length,
        const Typeface& fontRequest, const std::shared_ptr<GlyphTypeface>& primary);
    static bool SameTypeface(const std::shared_ptr<GlyphTypeface>& a, const std::shared_ptr<GlyphTypeface>& b) noexcept;
    // The script code handed to the shaper for an ISO 15924 tag; 0 for any tag without one.
    static std::int32_t ScriptCodeOf(std::uint32_t scriptTag) noexcept;

private:
    static std::size_t NextPossibleCut(const UnicodeTextAnalysis& analysis, std::size_t next, std::size_t end,
        std::size_t levelChange, std::size_t scriptChange, std::size_t uncovered);
    static TextShapedRun ShapeRun(const UnicodeTextAnalysis& analysis, std::size_t rangeStart, std::size_t runStart,
        std::size_t runEnd, const std::shared_ptr<GlyphTypeface>& typeface, std::uint32_t scriptTag, std::uint8_t level,
        const TextShapingProperties& properties);
    static void ApplyLetterSpacing(std::vector<ShapedGlyph>& glyphs, double spacing);
    static void BuildCaretStops(TextShapedRun& run, const UnicodeTextAnalysis& analysis, std::size_t runStart);
    static bool TryBuildOneGlyphCaretStops(
        TextShapedRun& run, const UnicodeTextAnalysis& analysis, std::size_t runStart, bool& ordered);
    static bool IsMonotonicOneGlyphRun(const TextShapedRun& run, bool ordered);
    static void SpanGlyph(RunCaretStop& stop, double pen, double advance, bool first);
    static void SpanGlyphExtents(
        std::vector<RunCaretStop>& stops, const std::vector<ShapedGlyph>& glyphs, std::uint32_t length);
    static void AssignStopClusters(
        std::vector<RunCaretStop>& stops, const std::vector<ShapedGlyph>& glyphs, std::uint32_t length);
    static void ShareLigatureExtents(std::vector<RunCaretStop>& stops, bool rightToLeft);
    static void ShareLigatureExtent(std::span<RunCaretStop> group, bool rightToLeft);
    static bool IsMonotonicRun(const TextShapedRun& run);
    // visualRuns: the bidi runs of the shaped line, in visual order.
    static void PutInVisualOrder(
        std::vector<TextShapedRun>& runs, const std::vector<UnicodeBidiRun>& visualRuns, std::size_t start);
};

} // namespace Tovalin
