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

} // namespace
} // namespace Tovalin
