#include "tovalin/text/TextLayout.h"

#include "tests/rendering/CairoTestCanvas.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/rendering/GlyphRun.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Tovalin {
namespace {

struct SeenRun {
    Point Origin;
    std::size_t Glyphs = 0;
    double width = 0.0;
};

std::unique_ptr<TextLayout> Layout(std::string text, double size = 20.0)
{
    TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = size;
    request.typeface.family.Name = "DejaVu Sans";
    return TextLayout::Create(std::move(request));
}

template <typename Enumerate>
std::vector<SeenRun> Collect(Enumerate enumerate)
{
    std::vector<SeenRun> seen;
    enumerate([&](const GlyphRun& run) { seen.push_back({ run.GetOrigin(), run.GetGlyphCount(), run.GetBounds().width }); });
    return seen;
}

TEST(TextLayout, LinesFollowParagraphsAndRunsSitOnTheirBaselines)
{
    const auto layout = Layout("Hello\nWorld");
    ASSERT_EQ(layout->GetLines().size(), 2u);
    const auto& second = layout->GetLines()[1];
    EXPECT_EQ(second.start, 6u);
    EXPECT_EQ(second.length, 5u);
    EXPECT_GE(second.content.height, 20.0);
    const auto runs = Collect([&](auto callback) { layout->DrawAll(Point { 5.0, 7.0 }, callback); });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Origin.x, 5.0);
    EXPECT_DOUBLE_EQ(runs[0].Origin.y, 7.0 + layout->GetLines()[0].content.baseline);
    EXPECT_DOUBLE_EQ(runs[1].Origin.y - runs[0].Origin.y, layout->GetLines()[0].content.height);
    EXPECT_EQ(runs[1].Glyphs, 5u);
    EXPECT_GT(layout->GetSize().width, 0.0);
    EXPECT_DOUBLE_EQ(layout->GetSize().height, layout->GetLines()[0].content.height + second.content.height);
}

TEST(TextLayout, RangesCutRunsAtTheirEnds)
{
    const auto layout = Layout("Hello");
    const auto& glyphs = layout->GetLines()[0].content.ShapedRuns()[0].Glyphs;
    const auto cut = Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 1, 3, callback); });
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Glyphs, 2u);
    EXPECT_DOUBLE_EQ(cut[0].Origin.x, glyphs[0].advance);
    EXPECT_DOUBLE_EQ(cut[0].width, glyphs[1].advance + glyphs[2].advance);

    EXPECT_TRUE(Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 3, 3, callback); }).empty());
    EXPECT_TRUE(Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 4, 2, callback); }).empty());
    layout->ForEachGlyphRunInRange(Point {}, 0, 5, GlyphRunCallback {});
}

TEST(TextLayout, RectanglesSelectTheLinesTheyMeet)
{
    const auto layout = Layout("one\ntwo\nthree");
    const double lineHeight = layout->GetLines()[0].content.height;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Rect Clip;
        std::size_t Expected;
    };
    const Case cases[] = {
        { Rect { 0, 0, 500, 500 }, 3 },
        // Lines within twice the font size of the clip still count: glyphs overhang their lines.
        { Rect { 0, 3 * lineHeight + 39.0, 500, 1.0 }, 1 },
        { Rect { 0, 3 * lineHeight + 41.0, 500, 1.0 }, 0 },
        { Rect { 0, -50, 500, 9 }, 0 },
        { Rect { 0, -50, 500, 11 }, 1 },
        { Rect { 0, 0, 0, 500 }, 0 },
        { Rect { 0, 0, 500, -1 }, 0 },
        { Rect { nan, 0, 500, 500 }, 0 },
        { Rect { 0, std::numeric_limits<double>::infinity(), 500, 500 }, 0 },
    };
    for (const Case& c : cases) {
        const auto runs = Collect([&](auto callback) { layout->DrawClipped(Point {}, c.Clip, callback); });
        EXPECT_EQ(runs.size(), c.Expected) << c.Clip.y << " " << c.Clip.height;
    }
    const auto second = Collect([&](auto callback) {
        layout->ForEachGlyphRun(Point {}, Rect { 0, 0, 500, 500 }, 5, 6, callback);
    });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].Glyphs, 1u);
}

TEST(TextLayout, DrawFunctionsForwardEveryRunAndSkipEmptyRanges)
{
    const auto layout = Layout("ab\ncd");
    const std::shared_ptr<Brush> none;
    struct Case {
        const char* Name;
        void (*Draw)(DrawingContext&, const TextLayout&, const std::shared_ptr<Brush>&);
        std::size_t Expected;
    };
    const Case cases[] = {
        { "Draw", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>& b) { TextLayout::Draw(c, l, {}, b); }, 2 },
        { "DrawInRect", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>& b) { TextLayout::DrawInRect(c, l, {}, b, Rect { 0, 70, 100, 5 }); }, 1 },
        { "DrawRange", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>& b) { TextLayout::DrawRange(c, l, {}, b, 1, 4); }, 2 },
        { "DrawRange empty", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>& b) { TextLayout::DrawRange(c, l, {}, b, 2, 2); }, 0 },
        { "DrawRangeInRect inverted", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>& b) { TextLayout::DrawRangeInRect(c, l, {}, b, Rect { 0, 0, 100, 100 }, 4, 1); }, 0 },
        { "DrawWithColor", [](DrawingContext& c, const TextLayout& l, const std::shared_ptr<Brush>&) { TextLayout::DrawWithColor(c, l, {}, Testing::Red); }, 2 },
    };
    for (const Case& c : cases) {
        Testing::RecordingDrawingContext context;
        // A null brush still reaches the context, which then draws nothing.
        c.Draw(context, *layout, none);
        EXPECT_EQ(context.Names().size(), c.Expected) << c.Name;
    }
}

TEST(TextLayout, DrawRangePaintsOnlyTheSelectedGlyphs)
{
    const auto layout = Layout("MMMM", 20.0);
    Testing::CairoTestCanvas whole(120, 30);
    TextLayout::DrawWithColor(whole.context, *layout, Point { 2.0, 2.0 }, Testing::Red);
    Testing::CairoTestCanvas part(120, 30);
    TextLayout::DrawRange(part.context, *layout, Point { 2.0, 2.0 }, SolidColorBrush::Create(Testing::Red), 2, 4);
    const double half = 2.0 + layout->GetLines()[0].content.ShapedRuns()[0].Glyphs[0].advance * 2.0;
    const int left = static_cast<int>(half) - 1;
    EXPECT_GT(whole.CountCovered(0, 0, left, 30), 50);
    EXPECT_EQ(part.CountCovered(0, 0, left, 30), 0);
    EXPECT_EQ(part.CountCovered(left + 2, 0, 120, 30), whole.CountCovered(left + 2, 0, 120, 30));
}

} // namespace
} // namespace Tovalin
