/*
 * Times text layout at several depths with the same font family and size. A short label is fetched
 * from a layout cache and also laid out afresh, which shows what a hit saves. A 1,000-byte
 * paragraph is shaped by the framework, formatted as a line, and shaped by HarfBuzz alone, which
 * shows what the framework adds to bare shaping. Text analysis and font setup that a caller can do
 * ahead stay outside the timed loops.
 */
#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/TextLayoutCache.h"
#include "tovalin/text/TextLineFormatter.h"
#include "tovalin/text/TextRunShaper.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

TextLayoutRequest LabelRequest()
{
    TextLayoutRequest request;
    request.text = "Save annotations as a new file";
    request.fontSize = 14.0;
    request.typeface.family.Name = "DejaVu Sans";
    return request;
}

// A cache hit: the caller builds its request (copying the text) and gets the shared layout back.
void BM_TextLayoutCacheHit(benchmark::State& state)
{
    TextLayoutCache cache;
    cache.SetMaxEntries(128);
    cache.SetMaxBytes(1 << 20);
    const TextLayoutRequest request = LabelRequest();
    // This call fills the cache, so the timed calls find the layout already there.
    cache.GetOrCreateLayout(TextLayoutRequest(request));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.GetOrCreateLayout(TextLayoutRequest(request)));
    // Fewer hits than iterations would mean that some timed calls created a layout, and the figure
    // would no longer be that of a hit.
    if (cache.GetHits() < static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("the layout was not found in the cache");
}
BENCHMARK(BM_TextLayoutCacheHit);

// The request is copied in the loop here as well, so that copy weighs equally on both label
// benchmarks.
void BM_TextLayoutCreateFresh(benchmark::State& state)
{
    const TextLayoutRequest request = LabelRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::Create(TextLayoutRequest(request)));
}
BENCHMARK(BM_TextLayoutCreateFresh);

std::string Paragraph()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog while the pen marks the page. ";
    std::string text;
    // Each sentence has 74 bytes, so 14 of them reach 1,036 and the resize cuts off the last 36.
    // The text is plain ASCII, so the cut cannot split a character.
    while (text.size() < 1000)
        text += sentence;
    text.resize(1000);
    return text;
}

// The framework's shaping path for one paragraph: runs, font fallback, clusters and caret stops.
void BM_ShapeParagraphFramework(benchmark::State& state)
{
    const std::string text = Paragraph();
    const UnicodeTextAnalysis analysis(text, 0, "");
    TextShapingProperties properties;
    properties.fontSize = 14.0;
    properties.fontRequest.family.Name = "DejaVu Sans";
    // The primary typeface is looked up once, ahead of the loop.
    FontManager::Instance().TryGetGlyphTypeface(properties.fontRequest, properties.primaryTypeface);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRunShaper::Instance().ShapeText(analysis, 0, text.size(), properties));
}
BENCHMARK(BM_ShapeParagraphFramework);

void BM_FormatParagraphLine(benchmark::State& state)
{
    const std::string text = Paragraph();
    const UnicodeTextAnalysis analysis(text, 0, "");
    TextRunProperties properties;
    properties.fontSize = 14.0;
    properties.font.family.Name = "DejaVu Sans";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TextLineFormatter::Instance().FormatLine(analysis, 0, text.size(), properties, nullptr, 0));
}
BENCHMARK(BM_FormatParagraphLine);

// hb_shape alone on the same face and size, the font made once outside the loop.
void BM_ShapeParagraphRawHarfBuzz(benchmark::State& state)
{
    const std::string text = Paragraph();
    Typeface request;
    request.family.Name = "DejaVu Sans";
    std::shared_ptr<GlyphTypeface> typeface;
    // The null test must come before GetPath(). A path is required because HarfBuzz opens the font
    // file itself, and returning here leaves no HarfBuzz object to release.
    if (!FontManager::Instance().TryGetGlyphTypeface(request, typeface) || !typeface || typeface->GetPath().empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    hb_blob_t* blob = hb_blob_create_from_file(typeface->GetPath().c_str());
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(typeface->GetFaceIndex()));
    hb_font_t* font = hb_font_create(face);
    // HarfBuzz reports positions in the units of this scale: 14 * 64 = 896, so positions come out
    // in 64ths.
    const int scale = static_cast<int>(14.0 * 64.0);
    hb_font_set_scale(font, scale, scale);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        // Shaping leaves glyphs in the buffer and adding text appends, so the buffer must be
        // emptied first. Clearing also resets direction, script and language, which is why they
        // are set again in every iteration.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    // Each call drops this function's own reference; the font holds one to its face, and the face
    // one to its blob.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_ShapeParagraphRawHarfBuzz);

} // namespace
} // namespace Tovalin
