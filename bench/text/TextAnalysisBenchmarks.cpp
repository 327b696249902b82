/*
 * Times the Unicode analysis of a mixed-direction paragraph and the questions asked of a finished
 * analysis. The first benchmark builds the analysis inside its loop; the other two build it once
 * beforehand and time only line queries or caret steps.
 */
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Tovalin {
namespace {

// About 1,000 characters of mixed Latin and Hebrew prose in one paragraph.
std::string BenchParagraph()
{
    // The limit counts bytes, and each Hebrew letter takes two. A sentence has 55 bytes, so 19 of
    // them give 1,045.
    std::string text;
    while (text.size() < 1000)
        text += "The quick brown fox \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D jumps, over 12 lazy dogs. ";
    return text;
}

void BM_AnalyseParagraph(benchmark::State& state)
{
    const std::string text = BenchParagraph();
    for (auto _ : state)
        benchmark::DoNotOptimize(UnicodeTextAnalysis(text, 0, "en"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalyseParagraph);

// What a line formatter asks per line: the line's runs and its cache key.
void BM_LineRunsAndSignature(benchmark::State& state)
{
    const std::string text = BenchParagraph();
    const UnicodeTextAnalysis analysis(text, 0, "en");
    std::uint64_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.GetLineRuns(offset, 80));
        benchmark::DoNotOptimize(analysis.GetRangeSignature(offset, 80));
        // The remainder keeps a full 80 bytes after the offset.
        offset = (offset + 80) % (text.size() - 80);
        // A jump can land inside a letter: the first one, to 80, hits the second byte of the
        // letter starting at 79. This step returns the offset to a caret stop.
        offset = analysis.PreviousCaretStop(offset + 1);
    }
}
BENCHMARK(BM_LineRunsAndSignature);

// One iteration walks the caret from the start of the text to its end.
void BM_CaretStepsAcrossParagraph(benchmark::State& state)
{
    const std::string text = BenchParagraph();
    const UnicodeTextAnalysis analysis(text, 0, "en");
    for (auto _ : state) {
        std::uint64_t position = 0;
        while (position < analysis.Length())
            position = analysis.NextCaretStop(position);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_CaretStepsAcrossParagraph);

} // namespace
} // namespace Tovalin
