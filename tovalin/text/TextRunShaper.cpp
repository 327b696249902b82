/*
 * Turns a range of analyzed text into shaped runs with glyphs, widths and caret stops, placed in
 * visual order. ShapeText walks the range grapheme by grapheme, picks a typeface for each stretch,
 * and closes a run where typeface, script or bidi level changes. ShapeRun shapes one such run,
 * adds letter spacing, measures it and builds its caret stops, by a single pass for simple runs or
 * by general steps for the rest. PutInVisualOrder comes last, because the x positions depend on
 * the finished widths. Offsets inside a run count bytes from the run's start, while a run's Start
 * counts from the start of the range.
 */
#include "tovalin/text/TextRunShaper.h"

#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/text/Utf8View.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovalin {
namespace {

constexpr const char* RangeOutsideMessage = "Text shaping range is outside the analyzed text.";
constexpr const char* RangeTooLongMessage = "Text shaping input exceeds the supported run-local offset range.";

// Packs four characters with the first in the highest byte, so "Latn" gives 0x4C61746E. Going
// through uint8_t keeps a negative char from spreading its sign bits over the other bytes.
constexpr std::uint32_t Tag(const char (&name)[5]) noexcept
{
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

struct ScriptCode {
    std::uint32_t scriptTag;
    std::int32_t code;
};
// ShapeRun casts these codes to TextScript, so they must stay in step with that enumeration. A
// script missing from the table gets code 0 and still reaches the shaper through its tag.
constexpr ScriptCode ScriptCodes[] = {
    { Tag("Latn"), 1 },
    { Tag("Grek"), 2 },
    { Tag("Cyrl"), 3 },
    { Tag("Hebr"), 4 },
    { Tag("Arab"), 5 },
    { Tag("Deva"), 6 },
    { Tag("Thai"), 7 },
    { Tag("Hani"), 8 },
    { Tag("Hira"), 9 },
    { Tag("Kana"), 10 },
    { Tag("Hang"), 11 },
};

// The run being gathered by ShapeText. It holds no end, since the run ends wherever the next one
// starts or the range stops.
struct OpenRun {
    std::size_t start = 0;
    std::shared_ptr<GlyphTypeface> typeface;
    std::uint32_t scriptTag = 0;
    std::uint8_t level = 0;
};

bool IsFinite(double value) noexcept
{
    return std::isfinite(value);
}

} // namespace

// The function-local static is built on the first call, and the language makes that initialization
// safe across threads.
const TextRunShaper& TextRunShaper::Instance()
{
    static const TextRunShaper shaper;
    return shaper;
}

std::int32_t TextRunShaper::ScriptCodeOf(std::uint32_t scriptTag) noexcept
{
    for (const ScriptCode& entry : ScriptCodes) {
        if (entry.scriptTag == scriptTag)
            return entry.code;
    }
    return 0;
}

void TextRunShaper::CheckShapingRange(std::size_t textLength, std::size_t start, std::size_t length)
{
    // Checking start first means the subtraction cannot wrap, whereas start + length could
    // overflow. With a text of 10, start 8 allows a length of at most 2.
    if (start > textLength || length > textLength - start)
        throw std::out_of_range(RangeOutsideMessage);
    // Caret stops and clusters hold 32-bit run-local offsets.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error(RangeTooLongMessage);
}

// Compares faces by what describes them, so two objects loaded for the same face do not split a
// run. Two nulls are equal through the pointer test; a null and a face are not.
bool TextRunShaper::SameTypeface(
    const std::shared_ptr<GlyphTypeface>& a, const std::shared_ptr<GlyphTypeface>& b) noexcept
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->GetPath() == b->GetPath() && a->GetFaceIndex() == b->GetFaceIndex()
        && a->GetFamilyName() == b->GetFamilyName() && a->GetStyle() == b->GetStyle()
        && a->GetWeight() == b->GetWeight() && a->GetStretch() == b->GetStretch();
}

// Decodes one grapheme and asks the font manager for a face that suits the cluster as a whole, so
// a base character and its marks are drawn from one typeface.
TextRunShaper::FallbackTypeface TextRunShaper::ResolveFallbackTypeface(std::string_view text, std::size_t start,
    std::size_t length, const Typeface& fontRequest, const std::shared_ptr<GlyphTypeface>& primary)
{
    // Limits the range to the text without wrapping: for a text of 10, start 8 and length 5 the
    // end is 10.
    const std::size_t end = start + std::min(length, text.size() - std::min(start, text.size()));
    std::vector<std::uint32_t> codePoints;
    // The view is cut at the grapheme's end, so decoding runs out there and the count of 0 ends
    // the loop.
    const Utf8View view(text.substr(0, end));
    for (std::size_t position = start;;) {
        std::size_t count = 0;
        const std::uint32_t codePoint = view.DecodeAt(position, count);
        if (count == 0)
            break;
        codePoints.push_back(codePoint);
        position += count;
    }
    std::shared_ptr<GlyphTypeface> found;
    // A failed lookup keeps the primary typeface and sets the last flag, which separates it from a
    // lookup that succeeded.
    if (!FontManager::Instance().TryGetFallbackGlyphTypefaceForCluster(codePoints, fontRequest, found))
        return FallbackTypeface { primary, false, true };
    std::shared_ptr<GlyphTypeface> chosen = found ? std::move(found) : primary;
    // Must be worked out before the return statement moves chosen away.
    const bool differs = !SameTypeface(chosen, primary);
    return FallbackTypeface { std::move(chosen), differs, false };
}

std::vector<TextShapedRun> TextRunShaper::ShapeText(const UnicodeTextAnalysis& analysis, std::size_t start,
    std::size_t length, const TextShapingProperties& properties) const
{
    CheckShapingRange(analysis.Length(), start, length);
    std::vector<TextShapedRun> runs;
    // An empty range still gives one run, with the primary typeface and the level at start, so the
    // result is not an empty list.
    if (length == 0) {
        runs.push_back(ShapeRun(
            analysis, start, start, start, properties.primaryTypeface, 0, analysis.GetBidiLevel(start), properties));
        return runs;
    }

    const std::size_t end = start + length;
    const auto& scripts = analysis.GetScriptRuns();
    // Finds the first script run that ends after start. With runs 0 to 4 and 4 to 9, start 4 picks
    // the second. From here the iterator only moves forward with the walk.
    auto script = std::upper_bound(scripts.begin(), scripts.end(), start,
        [](std::size_t offset, const UnicodeScriptRun& run) { return offset < run.offset + run.length; });
    bool open = false;
    OpenRun current;
    // The font manager's answer for a one-byte grapheme depends only on that
    // byte, so a line asks once per distinct ASCII character.
    std::array<std::optional<FallbackTypeface>, 128> asciiFallbacks;
    const std::string& text = analysis.Text();
    // Runs are cut where the line's own levels change: trailing white space of
    // a line goes back to the paragraph level, which the stored levels do not show.
    const std::vector<UnicodeBidiRun> visualRuns = analysis.GetLineRuns(start, length);
    // The walk follows text order, so it needs the line's runs sorted by offset; the visual order
    // is kept for PutInVisualOrder.
    std::vector<UnicodeBidiRun> logicalRuns = visualRuns;
    std::sort(logicalRuns.begin(), logicalRuns.end(),
        [](const UnicodeBidiRun& a, const UnicodeBidiRun& b) { return a.offset < b.offset; });
    auto lineRun = logicalRuns.begin();
    // Graphemes the request's own face covers keep it without asking fallback,
    // so only those holding an uncovered code point are resolved one by one.
    std::vector<std::size_t> uncovered;
    // The uncovered offsets count from start, because the coverage question is put for the
    // substring; that is why start is added back wherever they are compared.
    const std::shared_ptr<GlyphTypeface> own = FontManager::Instance().GetTypefaceCoverage(
        properties.fontRequest, std::string_view(text).substr(start, length), uncovered);
    const FallbackTypeface ownFallback { own, !SameTypeface(own, properties.primaryTypeface), false };
    auto nextUncovered = uncovered.begin();
    for (std::size_t position = start; position < end;) {
        // Held to the end of the range, so a grapheme that crosses it is cut there.
        const std::size_t next = std::min(analysis.NextCaretStop(position), end);
        while (nextUncovered != uncovered.end() && start + *nextUncovered < position)
            ++nextUncovered;
        // True when the request's own face exists and the next uncovered code point lies at or
        // after the end of this grapheme.
        const bool kept = own && (nextUncovered == uncovered.end() || start + *nextUncovered >= next);
        const auto byte = static_cast<unsigned char>(text[position]);
        FallbackTypeface resolved;
        // Points at whichever answer applies, which avoids copying a shared pointer for the
        // graphemes that keep the own face or a remembered one.
        const FallbackTypeface* typeface = &resolved;
        if (kept) {
            typeface = &ownFallback;
        } else if (next - position == 1 && byte < 128) {
            std::optional<FallbackTypeface>& remembered = asciiFallbacks[byte];
            if (!remembered)
                remembered = ResolveFallbackTypeface(
                    text, position, 1, properties.fontRequest, properties.primaryTypeface);
            typeface = &*remembered;
        } else {
            resolved = ResolveFallbackTypeface(
                text, position, next - position, properties.fontRequest, properties.primaryTypeface);
        }
        while (script != scripts.end() && script->offset + script->length <= position)
            ++script;
        // The iterator may already stand on a script run that starts later. A position in such a
        // gap gets tag 0.
        const bool inScript = script != scripts.end() && script->offset <= position;
        const std::uint32_t scriptTag = inScript ? script->scriptTag : 0;
        while (lineRun != logicalRuns.end() && lineRun->offset + lineRun->length <= position)
            ++lineRun;
        const bool inLineRun = lineRun != logicalRuns.end() && lineRun->offset <= position;
        // The line's level wins over the stored one, which serves only for positions outside the
        // line's runs.
        const std::uint8_t level = inLineRun ? lineRun->level : analysis.GetBidiLevel(position);

        if (!open) {
            current = OpenRun { position, typeface->typeface, scriptTag, level };
            open = true;
        } else if (!SameTypeface(typeface->typeface, current.typeface) || scriptTag != current.scriptTag
            || level != current.level) {
            runs.push_back(ShapeRun(analysis, start, current.start, position, current.typeface, current.scriptTag,
                current.level, properties));
            current = OpenRun { position, typeface->typeface, scriptTag, level };
        }
        // Guards against a caret stop that does not advance. The text left over still belongs to
        // the open run, which is closed at end after the loop.
        if (next <= position)
            break;
        // Only a grapheme with the own face inside a line run may jump ahead, as the jump relies
        // on face and level staying the same. In a gap between scripts the next change is the
        // start of the coming script run; after the last one it is the end of the range.
        position = kept && inLineRun
            ? NextPossibleCut(analysis, next, end, std::min<std::size_t>(end, lineRun->offset + lineRun->length),
                script != scripts.end() ? (inScript ? script->offset + script->length : script->offset) : end,
                nextUncovered != uncovered.end() ? start + *nextUncovered : end)
            : next;
    }
    if (!open)
        current = OpenRun { start, properties.primaryTypeface, 0, analysis.GetBidiLevel(start) };
    // The walk closes a run when the following one begins, so the last is still open here.
    runs.push_back(
        ShapeRun(analysis, start, current.start, end, current.typeface, current.scriptTag, current.level, properties));
    PutInVisualOrder(runs, visualRuns, start);
    return runs;
}

// Every grapheme from next up to the first that may cut the open run, being at
// or after a change of level or script or holding an uncovered code point, would
// join it, so the walk may resume there.
std::size_t TextRunShaper::NextPossibleCut(const UnicodeTextAnalysis& analysis, std::size_t next, std::size_t end,
    std::size_t levelChange, std::size_t scriptChange, std::size_t uncovered)
{
    const std::size_t change = std::min({ levelChange, scriptChange, end });
    std::size_t resume = change;
    // A grapheme takes its level and script from its first byte, so a change in the middle of one
    // takes effect at the next. With stops at 6 and 9, a change at 7 makes the walk resume at 9.
    if (change < end && !analysis.IsCaretStop(change))
        resume = std::min<std::size_t>(analysis.NextCaretStop(change), end);
    // An uncovered code point affects its whole grapheme, so the walk must resume at that
    // grapheme's start. Asking from one byte past it lets a grapheme that starts exactly there be
    // found.
    if (uncovered < end)
        resume = std::min<std::size_t>(resume, analysis.PreviousCaretStop(uncovered + 1));
    // Never earlier than next, which keeps the walk moving forward.
    return std::max(resume, next);
}

// Shapes one run of uniform typeface, script and level. The order of steps counts: letter spacing
// changes the advances, and both the width and the caret stops are computed from them.
TextShapedRun TextRunShaper::ShapeRun(const UnicodeTextAnalysis& analysis, std::size_t rangeStart,
    std::size_t runStart, std::size_t runEnd, const std::shared_ptr<GlyphTypeface>& typeface, std::uint32_t scriptTag,
    std::uint8_t level, const TextShapingProperties& properties)
{
    TextShapedRun run;
    run.Text = analysis.Text().substr(runStart, runEnd - runStart);
    // Relative to the range, not to the whole text: a run from 104 to 110 in a range starting at
    // 100 has Start 4 and Length 6.
    run.Start = runStart - rangeStart;
    run.Length = runEnd - runStart;
    run.Script = ScriptCodeOf(scriptTag);

    TextShapingRequest request;
    request.typeface = typeface;
    request.size = properties.fontSize;
    // Odd bidi levels run right to left, even ones left to right.
    request.direction = (level & 1) != 0 ? 1 : 0;
    request.script = static_cast<TextScript>(run.Script);
    request.scriptTag = scriptTag;
    request.language = properties.language;
    request.features = properties.features;
    // The shaper gets the run's own text, so glyph clusters are byte offsets from the start of the
    // run.
    run.Glyphs = ITextShaper::Current().Shape(run.Text, request);

    ApplyLetterSpacing(run.Glyphs, properties.letterSpacing);
    for (const ShapedGlyph& glyph : run.Glyphs)
        run.width += glyph.advance;
    run.Typeface = typeface;
    run.ScriptTag = scriptTag;
    run.BidiLevel = level;
    run.IsRightToLeft = (level & 1) != 0;
    bool ordered = false;
    // When this declines the run it leaves no stops behind, so BuildCaretStops starts from an
    // empty list.
    if (TryBuildOneGlyphCaretStops(run, analysis, runStart, ordered)) {
        run.IsMonotonic = IsMonotonicOneGlyphRun(run, ordered);
        return run;
    }
    BuildCaretStops(run, analysis, runStart);
    run.IsMonotonic = IsMonotonicRun(run);
    return run;
}

// Spacing goes after each cluster but the last, never inside a cluster.
void TextRunShaper::ApplyLetterSpacing(std::vector<ShapedGlyph>& glyphs, double spacing)
{
    if (spacing == 0.0)
        return;
    // With clusters 0, 0, 2 only the second glyph is widened. Writing the bound as i + 1 keeps an
    // empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        if (glyphs[i + 1].cluster != glyphs[i].cluster)
            glyphs[i].advance = std::max(0.0, glyphs[i].advance + spacing);
    }
}

// Makes one stop per grapheme, then fills in the geometry in three steps. Extents come from the
// glyphs first, then the clusters tell which stops belong together, and last the stops of one
// cluster divide their common extent.
void TextRunShaper::BuildCaretStops(TextShapedRun& run, const UnicodeTextAnalysis& analysis, std::size_t runStart)
{
    const std::size_t runEnd = runStart + run.Length;
    auto& stops = run.CaretStops;
    for (std::size_t position = runStart; position < runEnd;) {
        const std::size_t next = std::min(analysis.NextCaretStop(position), runEnd);
        if (next <= position)
            break;
        const auto offset = static_cast<std::uint32_t>(position - runStart);
        // The cluster starts as the stop's own offset, which remains if no glyph cluster lies at
        // or before it.
        stops.push_back(RunCaretStop { offset, static_cast<std::uint32_t>(next - position), 0.0, 0.0, offset });
        position = next;
    }
    // SpanGlyphExtents indexes the first stop without a check, so an empty list must not reach it.
    if (stops.empty())
        return;
    const auto length = static_cast<std::uint32_t>(run.Length);
    SpanGlyphExtents(stops, run.Glyphs, length);
    AssignStopClusters(stops, run.Glyphs, length);
    ShareLigatureExtents(stops, run.IsRightToLeft);
}

// The usual run draws each grapheme with one glyph, in reading order: each stop
// then holds just its own glyph and cluster and no ligature is shared, so one
// pass gives what the general steps would. It also checks, in the same pass,
// the parts of IsMonotonicRun that depend on the values: ordered is true when
// every glyph's advance and offsets and every stop's extent pass them. False,
// with no stops, for any other run.
bool TextRunShaper::TryBuildOneGlyphCaretStops(
    TextShapedRun& run, const UnicodeTextAnalysis& analysis, std::size_t runStart, bool& ordered)
{
    const std::size_t runEnd = runStart + run.Length;
    auto& stops = run.CaretStops;
    stops.reserve(run.Glyphs.size());
    bool valuesOrdered = true;
    // Where the next glyph's cluster is one byte on, one bit says whether the
    // grapheme ends there; only longer graphemes search for their end.
    const std::vector<ShapedGlyph>& glyphs = run.Glyphs;
    // The offset where the previous grapheme ended, which the next glyph's cluster has to match.
    std::uint64_t expected = 0;
    double pen = 0.0;
    double previousX = -std::numeric_limits<double>::infinity();
    double previousRight = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph& glyph = glyphs[i];
        const std::size_t position = runStart + glyph.cluster;
        std::size_t next = i + 1 < glyphs.size() ? runStart + glyphs[i + 1].cluster : runEnd;
        // In "ab" with clusters 0 and 1 the next cluster is one byte on and a caret stop, so no
        // search is needed. One glyph for the two graphemes of "fi" does search: its grapheme ends
        // at 1, not at the run's end of 2, and the check after the loop rejects the run.
        if (next != position + 1 || (next != runEnd && !analysis.IsCaretStop(next)))
            next = expected < run.Length ? std::min(analysis.NextCaretStop(position), runEnd) : position;
        // Rejects a second glyph for the same grapheme, a skipped grapheme and glyphs out of
        // reading order, since in those cases the cluster differs from the expected offset.
        if (glyph.cluster != expected || expected >= run.Length || next <= position) {
            stops.clear();
            return false;
        }
        // Made in place: a copy of a stop put together on the stack stalls on its own stores.
        RunCaretStop& stop = stops.emplace_back();
        stop.offset = glyph.cluster;
        stop.length = static_cast<std::uint32_t>(next - position);
        stop.cluster = glyph.cluster;
        SpanGlyph(stop, pen, glyph.advance, true);
        // A group of one goes through the same arithmetic as in the general path, so the extents
        // round alike on both.
        ShareLigatureExtent(std::span<RunCaretStop>(&stop, 1), run.IsRightToLeft);
        const double right = stop.x + stop.width;
        // The negative tests are negated comparisons, but NaN does not slip through them because
        // finiteness is tested first. One failure makes the flag false for the rest of the run,
        // while the stops are still built.
        valuesOrdered = valuesOrdered && IsFinite(glyph.advance) && !(glyph.advance < 0.0) && IsFinite(glyph.xOffset)
            && IsFinite(glyph.yOffset) && IsFinite(stop.x) && IsFinite(stop.width) && !(stop.width < 0.0)
            && !(stop.x < previousX) && !(right < previousRight);
        previousX = stop.x;
        previousRight = right;
        pen += glyph.advance;
        expected = next - runStart;
    }
    // The glyphs gave out before the text did, as when the last glyph covers several graphemes. An
    // empty run without glyphs passes, as both sides are 0.
    if (expected != run.Length) {
        stops.clear();
        return false;
    }
    ordered = valuesOrdered;
    return true;
}

// IsMonotonicRun for a run from TryBuildOneGlyphCaretStops: its stops start at
// 0, tile the run and carry ascending clusters below its length by construction.
bool TextRunShaper::IsMonotonicOneGlyphRun(const TextShapedRun& run, bool ordered)
{
    // Right-to-left runs are not counted as monotonic, whatever their values.
    if (run.IsRightToLeft || !IsFinite(run.width) || run.width < 0.0)
        return false;
    if (run.Length == 0)
        return run.Glyphs.empty() && run.CaretStops.empty();
    return !run.CaretStops.empty() && ordered;
}

// Grows the stop's extent to hold the glyph drawn at pen; the first glyph of a stop sets it.
void TextRunShaper::SpanGlyph(RunCaretStop& stop, double pen, double advance, bool first)
{
    // Ordering the two ends keeps the width from being negative: an advance of -4 at pen 10 spans
    // 6 to 10.
    const double left = std::min(pen, pen + advance);
    const double right = std::max(pen, pen + advance);
    if (first) {
        stop.x = left;
        stop.width = right - left;
        return;
    }
    // Takes the union, so a stop covering 0 to 5 that gains a glyph from 5 to 8 covers 0 to 8.
    const double newLeft = std::min(stop.x, left);
    const double newRight = std::max(stop.x + stop.width, right);
    stop.x = newLeft;
    stop.width = newRight - newLeft;
}

// Each stop spans the glyphs whose clusters fall in it.
void TextRunShaper::SpanGlyphExtents(
    std::vector<RunCaretStop>& stops, const std::vector<ShapedGlyph>& glyphs, std::uint32_t length)
{
    // The stops tile the run, so the one holding a cluster (the run's end
    // counting as the last stop's) is the last that starts at or before it. The
    // previous glyph's stop or a neighbour is the answer in any run in reading
    // order, so the search is seldom needed.
    constexpr double NotReached = -1.0;
    // Marks stops that no glyph has touched. SpanGlyph gives widths of 0 or more, so -1 cannot be
    // mistaken for a real one.
    for (RunCaretStop& stop : stops)
        stop.width = NotReached;
    std::size_t index = 0;
    double pen = 0.0;
    for (const ShapedGlyph& glyph : glyphs) {
        // Clusters past the end are pulled back to the run's length, which the last stop holds.
        const std::uint32_t cluster = std::min(glyph.cluster, length);
        const auto holds = [&](std::size_t i) {
            return stops[i].offset <= cluster && (i + 1 == stops.size() || cluster < stops[i + 1].offset);
        };
        if (!holds(index)) {
            if (index + 1 < stops.size() && holds(index + 1)) {
                ++index;
            } else if (index > 0 && holds(index - 1)) {
                --index;
            } else {
                const auto after = std::upper_bound(stops.begin(), stops.end(), cluster,
                    [](std::uint32_t offset, const RunCaretStop& stop) { return offset < stop.offset; });
                // Stepping back one is valid because the first stop has offset 0, so upper_bound
                // cannot return the beginning.
                index = static_cast<std::size_t>(after - stops.begin()) - 1;
            }
        }
        RunCaretStop& holder = stops[index];
        SpanGlyph(holder, pen, glyph.advance, holder.width == NotReached);
        pen += glyph.advance;
    }
    // Stops without a glyph, such as the later parts of a ligature, get width 0, and
    // ShareLigatureExtent leaves them out when it measures the group.
    for (RunCaretStop& stop : stops) {
        if (stop.width == NotReached)
            stop.width = 0.0;
    }
}

// A stop belongs to the largest glyph cluster at or before it. Shapers give
// clusters ascending (left to right) or descending (right to left); those are
// merged with the stops as they come, and only any other order is sorted.
void TextRunShaper::AssignStopClusters(
    std::vector<RunCaretStop>& stops, const std::vector<ShapedGlyph>& glyphs, std::uint32_t length)
{
    // Both flags begin true, so a run whose clusters are all equal counts as ascending and is
    // merged forwards.
    bool ascending = true;
    bool descending = true;
    std::optional<std::uint32_t> previous;
    for (const ShapedGlyph& glyph : glyphs) {
        // Clusters at or past the run's end cannot own a stop, so they affect neither the order
        // test nor the merge.
        if (glyph.cluster >= length)
            continue;
        if (previous) {
            ascending = ascending && glyph.cluster >= *previous;
            descending = descending && glyph.cluster <= *previous;
        }
        previous = glyph.cluster;
    }
    // Walks stops and glyphs side by side and carries the largest cluster so far from stop to
    // stop. Stops at 0, 1, 2 with clusters 0 and 2 receive 0, 0, 2, which marks the first two as
    // one ligature.
    auto merge = [&](auto first, auto last) {
        std::optional<std::uint32_t> largest;
        for (RunCaretStop& stop : stops) {
            for (; first != last && (first->cluster >= length || first->cluster <= stop.offset); ++first) {
                if (first->cluster < length)
                    largest = first->cluster;
            }
            if (largest)
                stop.cluster = *largest;
        }
    };
    if (ascending) {
        merge(glyphs.begin(), glyphs.end());
        return;
    }
    if (descending) {
        // Read backwards, descending clusters come in ascending order, as the merge requires.
        merge(glyphs.rbegin(), glyphs.rend());
        return;
    }
    std::vector<std::uint32_t> clusters;
    clusters.reserve(glyphs.size());
    for (const ShapedGlyph& glyph : glyphs) {
        if (glyph.cluster < length)
            clusters.push_back(glyph.cluster);
    }
    std::sort(clusters.begin(), clusters.end());
    auto after = clusters.begin();
    for (RunCaretStop& stop : stops) {
        while (after != clusters.end() && *after <= stop.offset)
            ++after;
        // The iterator stands past the last cluster at or before the stop, so the one before it is
        // the owner. At the beginning there is none, and the stop keeps its own offset.
        if (after != clusters.begin())
            stop.cluster = *(after - 1);
    }
}

// Groups neighbouring stops with equal clusters; a stop that shares its cluster with no neighbour
// forms a group of one.
void TextRunShaper::ShareLigatureExtents(std::vector<RunCaretStop>& stops, bool rightToLeft)
{
    for (std::size_t first = 0; first < stops.size();) {
        std::size_t last = first + 1;
        while (last < stops.size() && stops[last].cluster == stops[first].cluster)
            ++last;
        ShareLigatureExtent(std::span<RunCaretStop>(stops.data() + first, last - first), rightToLeft);
        first = last;
    }
}

// Stops of one ligature share its extent equally, in reading order.
void TextRunShaper::ShareLigatureExtent(std::span<RunCaretStop> group, bool rightToLeft)
{
    double minX = std::numeric_limits<double>::infinity();
    double maxRight = -std::numeric_limits<double>::infinity();
    for (const RunCaretStop& stop : group) {
        if (stop.width > 0.0) {
            minX = std::min(minX, stop.x);
            maxRight = std::max(maxRight, stop.x + stop.width);
        }
    }
    // With no positive width in the group the bounds are still infinite and reversed, and the
    // stops are left as they are.
    if (!(minX <= maxRight))
        return;
    const double part = (maxRight - minX) / static_cast<double>(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto k = static_cast<double>(i);
        // Two stops sharing 0 to 12 get 0 to 6 and 6 to 12 from left to right. From right to left
        // the first takes 6 to 12 and the second 0 to 6.
        group[i].x = rightToLeft ? maxRight - (k + 1.0) * part : minX + k * part;
        group[i].width = part;
    }
}

// True for a left-to-right run whose glyph clusters, stop offsets and stop edges never go
// backwards and whose numbers are finite. A change here must also be made in
// TryBuildOneGlyphCaretStops and IsMonotonicOneGlyphRun, which answer the same question for simple
// runs.
bool TextRunShaper::IsMonotonicRun(const TextShapedRun& run)
{
    if (run.IsRightToLeft || !IsFinite(run.width) || run.width < 0.0)
        return false;
    if (run.Length == 0)
        return run.Glyphs.empty() && run.CaretStops.empty();
    if (run.CaretStops.empty())
        return false;
    for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
        const ShapedGlyph& glyph = run.Glyphs[i];
        if (glyph.cluster >= run.Length || !IsFinite(glyph.advance) || glyph.advance < 0.0 || !IsFinite(glyph.xOffset)
            || !IsFinite(glyph.yOffset))
            return false;
        if (i > 0 && glyph.cluster < run.Glyphs[i - 1].cluster)
            return false;
    }
    if (run.CaretStops.front().offset != 0)
        return false;
    for (std::size_t i = 0; i < run.CaretStops.size(); ++i) {
        const RunCaretStop& stop = run.CaretStops[i];
        if (stop.length == 0 || stop.cluster >= run.Length || !IsFinite(stop.x) || !IsFinite(stop.width)
            || stop.width < 0.0)
            return false;
        if (i == 0)
            continue;
        const RunCaretStop& previous = run.CaretStops[i - 1];
        // Stops must join without gap or overlap in the text, and neither their left nor their
        // right edges may move back. Equal edges are allowed, as for stops of zero width.
        if (previous.offset + previous.length != stop.offset || stop.x < previous.x
            || stop.x + stop.width < previous.x + previous.width || stop.cluster < previous.cluster)
            return false;
    }
    const RunCaretStop& last = run.CaretStops.back();
    // Together with the first offset of 0 and the joins above, this shows that the stops cover the
    // whole run. Widening to 64 bits keeps the sum from wrapping.
    return static_cast<std::uint64_t>(last.offset) + last.length == run.Length;
}

// Reorders the runs from text order to display order and then gives them their x positions. The
// runs are moved into a new list, so the vector passed in is replaced at the end.
void TextRunShaper::PutInVisualOrder(
    std::vector<TextShapedRun>& runs, const std::vector<UnicodeBidiRun>& visualRuns, std::size_t start)
{
    if (runs.empty() || visualRuns.empty())
        return;
    std::vector<bool> placed(runs.size(), false);
    std::vector<TextShapedRun> ordered;
    ordered.reserve(runs.size());
    for (const auto& visual : visualRuns) {
        const std::size_t first = ordered.size();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t runStart = start + runs[i].Start;
            // Takes a run only when it lies wholly inside the visual run. ShapeText cuts at level
            // changes, so one visual run can hold several shaped runs that differ in typeface or
            // script.
            if (placed[i] || runStart < visual.offset || runStart + runs[i].Length > visual.offset + visual.length)
                continue;
            placed[i] = true;
            ordered.push_back(std::move(runs[i]));
        }
        // The runs were collected in text order, so inside a right-to-left stretch A, B, C must
        // become C, B, A. Only those added for this visual run are turned round.
        if ((visual.level & 1) != 0)
            std::reverse(ordered.begin() + static_cast<std::ptrdiff_t>(first), ordered.end());
    }
    // Runs that fitted inside no visual run go to the end rather than being lost with their text;
    // empty ones are dropped.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!placed[i] && !runs[i].Text.empty())
            ordered.push_back(std::move(runs[i]));
    }
    // Lays the runs side by side from 0: widths of 30, 20 and 10 give x positions of 0, 30 and 50.
    double x = 0.0;
    for (TextShapedRun& run : ordered) {
        run.x = x;
        x += run.width;
    }
    runs = std::move(ordered);
}

} // namespace Tovalin
