#include "tovalin/text/TextRunShaper.h"

#include "tovalin/text/FontManager.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// Font resolution, fallback and both shaper caches are shared by every thread that formats text.
TEST(TextShapingConcurrency, ThreadsShapeTheSameLinesAlike)
{
    const std::string text = "Hello \xD8\xA8\xD8\xAA \xE4\xB8\xAD\xE6\x96\x87 world";
    auto shapeOnce = [&](double size) {
        TextShapingProperties properties;
        properties.fontSize = size;
        properties.fontRequest.family.Name = "DejaVu Sans";
        FontManager::Instance().TryGetGlyphTypeface(properties.fontRequest, properties.primaryTypeface);
        const UnicodeTextAnalysis analysis(text, 0, "");
        double width = 0.0;
        for (const auto& run : TextRunShaper::Instance().ShapeText(analysis, 0, text.size(), properties))
            width += run.width;
        return width;
    };
    const double expected = shapeOnce(17.0);
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (shapeOnce(17.0) != expected)
                    ++mismatches;
                shapeOnce(10.0 + t + i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Threads that meet a face no one has used yet fill its coverage pages together.
TEST(TextShapingConcurrency, ThreadsReadAFreshFacesCoverageAlike)
{
    // Armenian, Latin, Greek and Han: four pages of a face no other test asks for.
    const std::string text = "\xD4\xB1\xD6\x80\xD5\xA1 abc \xCE\xB1\xCE\xB2 \xE4\xB8\xAD";
    Typeface request;
    request.family.Name = "Noto Sans Armenian";
    std::atomic<int> waiting { 4 };
    std::vector<std::vector<std::size_t>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            FontManager::Instance().GetTypefaceCoverage(request, text, results[static_cast<std::size_t>(t)]);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(results[0].empty());
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
}

} // namespace
} // namespace Tovalin
