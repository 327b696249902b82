/*
 * Checks how TextLayout breaks, trims, aligns and draws text, how it answers caret, hit-test and
 * selection queries, and how a new layout takes over the lines of an earlier one. The first tests
 * compare a layout with exact positions, which a fixed-advance shaper makes predictable. The later
 * ones build the same text twice, once through CreateReusing and once afresh without a cache, and
 * ExpectSameLayout demands equal answers. Miss counts of a ShapedTextCache that keeps nothing,
 * shaper calls and line array addresses show that lines were really reused. Offsets and lengths
 * are in UTF-8 bytes throughout.
 */
#include "tovalin/text/TextLayout.h"

#include "tests/rendering/CairoTestCanvas.h"
#include "FixedAdvanceShaper.h"
#include "tests/support/CountingShaper.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLineFormatter.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Plain copies of a run's origin, glyph count and bounds width, so that a test can compare runs
// after the callback that was handed them has returned.
struct SeenRun {
    Point Origin;
    std::size_t Glyphs = 0;
    double width = 0.0;
};

// Sets no maximum width and no wrapping. Tests that use it without a fixed shaper depend on the
// metrics of the font, so they compare against values read from the layout itself.
std::unique_ptr<TextLayout> Layout(std::string text, double size = 20.0)
{
    TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = size;
    request.typeface.family.Name = "DejaVu Sans";
    return TextLayout::Create(std::move(request));
}

// The callback handed to enumerate captures seen by reference, so enumerate has to call it before
// returning and must not keep it.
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
    // The newline at byte 5 belongs to neither line: the first covers bytes 0 to 5 and the second
    // 6 to 11.
    EXPECT_EQ(second.start, 6u);
    EXPECT_EQ(second.length, 5u);
    EXPECT_GE(second.content.height, 20.0);
    const auto runs = Collect([&](auto callback) { layout->DrawAll(Point { 5.0, 7.0 }, callback); });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Origin.x, 5.0);
    EXPECT_DOUBLE_EQ(runs[0].Origin.y, 7.0 + layout->GetLines()[0].content.baseline);
    // One line height apart, because both lines use the same font and so have the same baseline
    // offset within themselves.
    EXPECT_DOUBLE_EQ(runs[1].Origin.y - runs[0].Origin.y, layout->GetLines()[0].content.height);
    EXPECT_EQ(runs[1].Glyphs, 5u);
    EXPECT_GT(layout->GetSize().width, 0.0);
    EXPECT_DOUBLE_EQ(layout->GetSize().height, layout->GetLines()[0].content.height + second.content.height);
}

TEST(TextLayout, RangesCutRunsAtTheirEnds)
{
    const auto layout = Layout("Hello");
    // The checks below use glyph indices as byte offsets, which holds while "Hello" is shaped as
    // one glyph per letter. The range 1 to 3 is half-open and takes glyphs 1 and 2, so the cut run
    // starts one advance in.
    const auto& glyphs = layout->GetLines()[0].content.ShapedRuns()[0].Glyphs;
    const auto cut = Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 1, 3, callback); });
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Glyphs, 2u);
    EXPECT_DOUBLE_EQ(cut[0].Origin.x, glyphs[0].advance);
    EXPECT_DOUBLE_EQ(cut[0].width, glyphs[1].advance + glyphs[2].advance);

    // An empty range and an inverted one give no run at all, not a run without glyphs.
    EXPECT_TRUE(Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 3, 3, callback); }).empty());
    EXPECT_TRUE(Collect([&](auto callback) { layout->ForEachGlyphRunInRange(Point {}, 4, 2, callback); }).empty());
    // An empty callback must be tolerated; the check is simply that the call returns.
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
    // At font size 20 the reach is 40. A clip 39 below the third line still selects it and one 41
    // below does not. Above the text, a clip from -50 with height 9 ends at -41 and misses, while
    // height 11 ends at -39 and selects the first line. Clips with no width, a negative height, or
    // a NaN or infinite position select nothing.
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
    // Byte 5 is the "w" of "two", so a clip that meets all three lines still gives a single run of
    // one glyph. The lines outside the range must not add empty runs.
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
    // The clip at 70 reaches 40 further up, to 30, and is expected to find the second line but not
    // the first. The range 1 to 4 covers "b", the newline and "c", which makes one run on each
    // line. Lambdas without captures convert to the plain function pointer in Case.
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
    // The x where the third M starts: the origin at 2 plus two advances. The pixel columns right
    // at this edge are left out of the counts below, so that partly covered pixels there cannot
    // upset them.
    const double half = 2.0 + layout->GetLines()[0].content.ShapedRuns()[0].Glyphs[0].advance * 2.0;
    const int left = static_cast<int>(half) - 1;
    // Shows that the full drawing does put ink in the left half; without it, the zero expected of
    // the partial drawing could hold for an empty picture.
    EXPECT_GT(whole.CountCovered(0, 0, left, 30), 50);
    EXPECT_EQ(part.CountCovered(0, 0, left, 30), 0);
    EXPECT_EQ(part.CountCovered(left + 2, 0, 120, 30), whole.CountCovered(left + 2, 0, 120, 30));
}

// With the fixed shaper every code point is 10 wide, so widths below are exact.
struct LayoutCase {
    std::string Text;
    double MaxWidth = std::numeric_limits<double>::infinity();
    TextWrapping Wrapping = TextWrapping::NoWrap;
    TextTrimming Trimming = TextTrimming::None;
    TextAlignment Alignment = TextAlignment::Left;
    // 0 is left to right and 1 is right to left in the cases below.
    std::int32_t FlowDirection = 0;
    double LineHeight = 0.0;
};

// Does not install a shaper. The widths are exact only while the calling test has a
// FixedAdvanceShaper in scope, so a test that relies on them must declare one before its first
// layout.
std::unique_ptr<TextLayout> FixedLayout(const LayoutCase& c)
{
    TextLayoutRequest request;
    request.text = c.Text;
    request.fontSize = 20.0;
    request.maxWidth = c.MaxWidth;
    request.wrapping = c.Wrapping;
    request.trimming = c.Trimming;
    request.alignment = c.Alignment;
    request.flowDirection = c.FlowDirection;
    request.lineHeight = c.LineHeight;
    request.typeface.family.Name = "DejaVu Sans";
    return TextLayout::Create(std::move(request));
}

// Each line as "start+length:content text".
std::vector<std::string> LinesOf(const TextLayout& layout)
{
    std::vector<std::string> lines;
    for (const FormattedLine& line : layout.GetLines())
        lines.push_back(std::to_string(line.start) + "+" + std::to_string(line.length) + ":"
            + std::string(line.content.Text()));
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLayout, BreaksAtParagraphsMandatoryBreaksAndWhereWrappingMust)
{
    // Never passed to a layout: it takes effect by being in scope, so it has to be declared before
    // the text is laid out and stay until the last query.
    Testing::FixedAdvanceShaper shaper;
    const TextWrapping wrap = TextWrapping::Wrap;
    struct Case {
        const char* Name;
        LayoutCase Layout;
        Lines Expected;
    };
    // A newline or CR LF is counted in neither line, so "a\r\n\r\nb" starts lines at 0, 3 and 5,
    // whereas the three bytes of the line separator stay in the line they end, giving 0+4. For
    // wrapping, "hello " is exactly 60 wide and fits at 60; at 55 only the 50 of "hello" fits and
    // the space opens the next line. A width below one grapheme still takes one grapheme a line.
    const Case cases[] = {
        { "empty text", { "" }, Lines { "0+0:" } },
        { "a closing separator adds an empty line", { "ab\n" }, Lines { "0+2:ab", "3+0:" } },
        { "CR LF is one separator", { "a\r\n\r\nb" }, Lines { "0+1:a", "3+0:", "5+1:b" } },
        { "a line separator breaks without wrapping", { "a\xE2\x80\xA8" "b" }, Lines { "0+4:a\xE2\x80\xA8", "4+1:b" } },
        { "no wrapping keeps long lines", { "hello world", 30.0 }, Lines { "0+11:hello world" } },
        { "a space that fits stays on the line", { "hello world", 60.0, wrap }, Lines { "0+6:hello ", "6+5:world" } },
        { "a space that overflows starts the next line", { "hello hi", 55.0, wrap }, Lines { "0+5:hello", "5+3: hi" } },
        { "narrower than a grapheme", { "abc", 5.0, wrap }, Lines { "0+1:a", "1+1:b", "2+1:c" } },
        { "a combining mark stays with its base", { "e\xCC\x81" "e\xCC\x81", 5.0, wrap },
            Lines { "0+3:e\xCC\x81", "3+3:e\xCC\x81" } },
        { "a width that is not finite does not wrap", { "hello world", std::numeric_limits<double>::quiet_NaN(), wrap },
            Lines { "0+11:hello world" } },
        { "paragraphs wrap on their own", { "ab cd\nef", 30.0, wrap }, Lines { "0+3:ab ", "3+2:cd", "6+2:ef" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinesOf(*FixedLayout(c.Layout)), c.Expected) << c.Name;
}

TEST(TextLayout, TrimsOverflowingLinesWithAnEllipsis)
{
    Testing::FixedAdvanceShaper shaper;
    const TextTrimming character = TextTrimming::CharacterEllipsis;
    const TextTrimming word = TextTrimming::WordEllipsis;
    struct Case {
        const char* Name;
        const char* Text;
        double MaxWidth;
        TextTrimming Trimming;
        const char* Expected;
    };
    // The marker is one code point and takes 10. At 75 that leaves 65, enough for "hello ", whose
    // space is then dropped. At 95 it leaves 85, enough for "hello wo"; word trimming goes back
    // from there to the break after "hello". At 15 only 5 is left, so the marker stands alone, and
    // at 8 it is shown although it is itself too wide.
    const Case cases[] = {
        { "fits", "hello", 50.0, character, "hello" },
        { "character, trailing space removed", "hello world", 75.0, character, "hello\xE2\x80\xA6" },
        { "character cuts inside a word", "hello world", 95.0, character, "hello wo\xE2\x80\xA6" },
        { "word cuts at the last break", "hello world", 95.0, word, "hello\xE2\x80\xA6" },
        { "word without a break falls back to character", "abcdefghij", 55.0, word, "abcd\xE2\x80\xA6" },
        { "nothing fits beside the marker", "abcdef", 15.0, character, "\xE2\x80\xA6" },
        { "the marker alone does not fit", "abcdef", 8.0, word, "\xE2\x80\xA6" },
        { "not trimmed without a width", "abcdef", std::numeric_limits<double>::infinity(), character, "abcdef" },
    };
    for (const Case& c : cases) {
        LayoutCase request { c.Text, c.MaxWidth };
        request.Trimming = c.Trimming;
        const auto layout = FixedLayout(request);
        ASSERT_EQ(layout->GetLines().size(), 1u) << c.Name;
        const FormattedLine& line = layout->GetLines()[0];
        EXPECT_EQ(line.content.Text(), c.Expected) << c.Name;
        // The line still stands for all of its text.
        EXPECT_EQ(line.length, std::string_view(c.Text).size()) << c.Name;
    }
}

TEST(TextLayout, QueriesOnATrimmedLineStayInsideTheTextItStandsFor)
{
    Testing::FixedAdvanceShaper shaper;
    // "b" trimmed to 5 shows the three-byte marker alone.
    LayoutCase request { "b\nlonger", 5.0 };
    request.Trimming = TextTrimming::CharacterEllipsis;
    const auto layout = FixedLayout(request);
    ASSERT_EQ(LinesOf(*layout), (Lines { "0+1:\xE2\x80\xA6", "2+6:\xE2\x80\xA6" }));
    // The marker shown has three bytes but the line stands for one. A step counted in the bytes
    // shown could reach offset 3, which lies inside the second paragraph, so both directions have
    // to stay at or below 1.
    for (const TextCaretPosition position : { TextCaretPosition { 0, true }, TextCaretPosition { 1, false } }) {
        EXPECT_LE(layout->NextCaretPosition(position).Offset, 1u);
        EXPECT_LE(layout->PreviousCaretPosition(position).Offset, 1u);
    }
    // The point at 50 lies far right of the marker, which ends at 10, so the hit is the end of the
    // text that the first line stands for. On the second line the answer has to fall within
    // "longer", bytes 2 to 8.
    EXPECT_EQ(layout->HitTest(Point { 50.0, 1.0 }).Offset, 1u);
    const std::uint64_t second = layout->HitTest(Point { 50.0, layout->GetLines()[1].top + 1.0 }).Offset;
    EXPECT_GE(second, 2u);
    EXPECT_LE(second, 8u);
}

TEST(TextLayout, AlignsPhysicallyAndJustifiesOnlyWrappedLines)
{
    Testing::FixedAdvanceShaper shaper;
    struct Case {
        const char* Name;
        TextAlignment Alignment;
        std::int32_t FlowDirection;
        double FirstX;
    };
    // "ab" is 20 wide in a box of 100, which leaves 80: half of it goes before centred text and
    // all of it before right-aligned text. A right-to-left flow does not turn Left into the
    // right-hand side.
    const Case cases[] = {
        { "left", TextAlignment::Left, 0, 0.0 },
        { "centre", TextAlignment::Center, 0, 40.0 },
        { "right", TextAlignment::Right, 0, 80.0 },
        { "left stays left right to left", TextAlignment::Left, 1, 0.0 },
        { "justify leaves an unwrapped line", TextAlignment::Justify, 0, 0.0 },
    };
    for (const Case& c : cases) {
        LayoutCase request { "ab", 100.0 };
        request.Alignment = c.Alignment;
        request.FlowDirection = c.FlowDirection;
        const auto layout = FixedLayout(request);
        EXPECT_DOUBLE_EQ(layout->GetCaretBounds({ 0, true }).x, c.FirstX) << c.Name;
        // The size reports the text's own extent and not the box, even when alignment has moved
        // the text to 80.
        EXPECT_DOUBLE_EQ(layout->GetSize().width, 20.0) << c.Name;
    }

    // "a b " wraps before "cc" and is spread over 45: each space gains 2.5.
    LayoutCase justified { "a b cc", 45.0, TextWrapping::Wrap };
    justified.Alignment = TextAlignment::Justify;
    const auto layout = FixedLayout(justified);
    ASSERT_EQ(LinesOf(*layout), (Lines { "0+4:a b ", "4+2:cc" }));
    EXPECT_DOUBLE_EQ(layout->GetLines()[0].content.width, 45.0);
    // A letter of 10 and a widened space of 12.5 come before offset 2. The trailing position at 4
    // lies after the closing space, at the full 45.
    EXPECT_DOUBLE_EQ(layout->GetCaretBounds({ 2, true }).x, 22.5);
    EXPECT_DOUBLE_EQ(layout->GetCaretBounds({ 4, false }).x, 45.0);
    EXPECT_DOUBLE_EQ(layout->GetLines()[1].content.width, 20.0);
    // The added space has to be in the glyph advances as well as in the caret positions, or drawn
    // text and carets would drift apart: 10 + 12.5 + 10 + 12.5 is 45.
    double advances = 0.0;
    layout->ForEachGlyphRunInRange(Point {}, 0, 4, [&](const GlyphRun& run) {
        for (const ShapedGlyph& glyph : run.GetGlyphs())
            advances += glyph.advance;
    });
    EXPECT_DOUBLE_EQ(advances, 45.0);
}

TEST(TextLayout, LineHeightOnlyGrowsLinesAndCentresTheExtra)
{
    Testing::FixedAdvanceShaper shaper;
    const auto natural = FixedLayout({ "ab\ncd" });
    // A reference into natural, which therefore has to stay in scope for the comparison with the
    // taller layout.
    const FormattedLineContent& plain = natural->GetLines()[0].content;
    LayoutCase taller { "ab\ncd" };
    taller.LineHeight = 100.0;
    const auto tall = FixedLayout(taller);
    EXPECT_DOUBLE_EQ(tall->GetLines()[0].content.height, 100.0);
    // The baseline moves down by half of the added height, so the other half ends up below the
    // text.
    EXPECT_DOUBLE_EQ(tall->GetLines()[0].content.baseline, plain.baseline + (100.0 - plain.height) / 2.0);
    EXPECT_DOUBLE_EQ(tall->GetLines()[1].top, 100.0);
    EXPECT_DOUBLE_EQ(tall->GetSize().height, 200.0);

    LayoutCase shorter { "ab\ncd" };
    // 5 is less than the natural height of a line, so it changes nothing.
    shorter.LineHeight = 5.0;
    EXPECT_DOUBLE_EQ(FixedLayout(shorter)->GetSize().height, natural->GetSize().height);
}

TEST(TextLayout, EmptyTextAndUnsetFontSizeStillLayOutALine)
{
    const auto empty = FixedLayout({ "" });
    const double height = empty->GetLines()[0].content.height;
    EXPECT_GT(height, 0.0);
    EXPECT_EQ(empty->GetSize(), (Size { 0.0, height }));
    // With no glyphs to take a height from, the caret still gets the full line height, and it is 1
    // wide.
    EXPECT_EQ(empty->GetCaretBounds({ 0, true }), (Rect { 0.0, 0.0, 1.0, height }));
    EXPECT_EQ(empty->HitTest(Point { 30.0, 30.0 }), (TextHitTestResult { 0, false, true }));
    EXPECT_TRUE(empty->GetSelectionRects(0, 5).empty());

    TextLayoutRequest request;
    request.text = "a";
    request.fontSize = -3.0;
    // A font size of -3 is replaced by 14 instead of being refused.
    EXPECT_EQ(TextLayout::Create(std::move(request))->GetFontSize(), 14.0);

    TextLayoutRequest bad;
    // Not well-formed UTF-8, since E0 has to be followed by a byte of A0 or higher. The try block
    // is used instead of a throw assertion so that the message can be checked too.
    bad.text = "\xE0\x80\x80";
    try {
        TextLayout::Create(std::move(bad));
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unicode text analysis requires well-formed UTF-8 input.");
    }
}

TEST(TextLayout, HitTestsFindTheNearestStopOnTheLineAbove)
{
    Testing::FixedAdvanceShaper shaper;
    const auto layout = FixedLayout({ "abc\nde" });
    const double second = layout->GetLines()[1].top + 1.0;
    struct Case {
        Point At;
        // The fields are the offset, whether the point lies inside the text, and whether the hit
        // is a leading position.
        TextHitTestResult Expected;
    };
    // Stops lie 10 apart, so 4 goes back to offset 0 and 6 on to offset 1. The second line starts
    // at byte 4, hence 14 gives 5 and 16 gives 6. Points above or below the text use the first or
    // last line and count as outside. In the last row x is 5, halfway between two stops, and the
    // later one wins.
    const Case cases[] = {
        { { -5.0, 1.0 }, { 0, false, true } },
        { { 4.0, 1.0 }, { 0, true, true } },
        { { 6.0, 1.0 }, { 1, true, false } },
        { { 29.0, 1.0 }, { 3, true, false } },
        { { 200.0, 1.0 }, { 3, false, false } },
        { { 14.0, second }, { 5, true, false } },
        { { 16.0, second }, { 6, true, false } },
        { { 4.0, -10.0 }, { 0, false, true } },
        { { 5.0, 1000.0 }, { 5, false, false } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout->HitTest(c.At), c.Expected) << c.At.x << "," << c.At.y;
}

TEST(TextLayout, CaretsHitTestsAndSelectionsAgreeAcrossWrappedLines)
{
    Testing::FixedAdvanceShaper shaper;
    const std::string text = "one two three e\xCC\x81 four";
    const auto layout = FixedLayout({ text, 65.0, TextWrapping::Wrap });
    ASSERT_GT(layout->GetLines().size(), 2u);
    const UnicodeTextAnalysis analysis(text, 0, "");
    // The stops come from a separate analysis of the text and not from the layout's own stepping.
    // The accented letter, three bytes long, is one step.
    for (std::uint64_t offset = 0; offset < text.size(); offset = analysis.NextCaretStop(offset)) {
        // A caret's own place hits back to its offset.
        const Rect caret = layout->GetCaretBounds({ offset, true });
        const TextHitTestResult hit = layout->HitTest(Point { caret.x, caret.y + caret.height / 2.0 });
        EXPECT_EQ(hit.Offset, offset);
        EXPECT_TRUE(hit.IsInside);

        // The selection of one grapheme starts at that caret and covers the next.
        const std::uint64_t next = analysis.NextCaretStop(offset);
        const auto rects = layout->GetSelectionRects(offset, next);
        // A space that ends a wrapped line has its next leading caret on the following line, so
        // the comparison within one line does not apply to it.
        if (text[offset] == ' ' && layout->GetCaretBounds({ next, true }).y != caret.y)
            continue;
        ASSERT_EQ(rects.size(), 1u) << offset;
        EXPECT_DOUBLE_EQ(rects[0].x, caret.x) << offset;
        EXPECT_DOUBLE_EQ(rects[0].y, caret.y) << offset;
        // The trailing position is used because it stays on this line when the next offset is a
        // soft break, where the leading one would move to the following line.
        EXPECT_DOUBLE_EQ(rects[0].Right(), layout->GetCaretBounds({ next, false }).x) << offset;
        EXPECT_EQ(layout->GetSelectionRects(next, offset), rects) << offset;
    }
    // Offsets inside a grapheme widen to the whole grapheme.
    const std::size_t accent = text.find("e\xCC\x81");
    // The range from accent + 1 to accent + 2 lies wholly inside the three bytes of the accented
    // letter.
    EXPECT_EQ(layout->GetSelectionRects(accent + 1, accent + 2), layout->GetSelectionRects(accent, accent + 3));
    // One rectangle per line of a selection spanning lines.
    EXPECT_EQ(layout->GetSelectionRects(0, text.size()).size(), layout->GetLines().size());
}

TEST(TextLayout, CaretStepsThroughBothEdgesOfASoftBreak)
{
    Testing::FixedAdvanceShaper shaper;
    const auto layout = FixedLayout({ "hello world", 60.0, TextWrapping::Wrap });
    ASSERT_EQ(LinesOf(*layout), (Lines { "0+6:hello ", "6+5:world" }));
    // Offset 6 is visited twice. From the leading position at 5 the caret goes to the trailing
    // position at 6, the end of the first line; the next step keeps the offset and only turns it
    // into a leading position, the start of the second line; then comes 7.
    std::vector<TextCaretPosition> forward { { 5, true } };
    for (int i = 0; i < 3; ++i)
        forward.push_back(layout->NextCaretPosition(forward.back()));
    EXPECT_EQ(forward, (std::vector<TextCaretPosition> { { 5, true }, { 6, false }, { 6, true }, { 7, false } }));
    EXPECT_EQ(layout->PreviousCaretPosition({ 6, true }), (TextCaretPosition { 6, false }));

    // The two edges of the break draw on different lines.
    EXPECT_EQ(layout->GetCaretBounds({ 6, false }).y, 0.0);
    EXPECT_DOUBLE_EQ(layout->GetCaretBounds({ 6, false }).x, 60.0);
    EXPECT_EQ(layout->GetCaretBounds({ 6, true }), (Rect { 0.0, layout->GetLines()[1].top, 1.0,
                                                       layout->GetLines()[1].content.height }));
    // The ends stay put, clamped to the text.
    EXPECT_EQ(layout->PreviousCaretPosition({ 0, true }), (TextCaretPosition { 0, true }));
    // 99 lies beyond the 11 bytes of text, so the position is brought back to 11 and stays there.
    EXPECT_EQ(layout->NextCaretPosition({ 99, false }), (TextCaretPosition { 11, false }));
}

TEST(TextLayout, ACaretAtAParagraphEndStaysOnItsLine)
{
    Testing::FixedAdvanceShaper shaper;
    const auto layout = FixedLayout({ "ab\n\ncd\nef" });
    struct Case {
        TextCaretPosition Position;
        std::size_t Line;
        double X;
    };
    const Case cases[] = {
        { { 2, true }, 0, 20.0 },
        { { 2, false }, 0, 20.0 },
        { { 3, false }, 1, 0.0 },
        { { 4, false }, 2, 0.0 },
        { { 6, true }, 2, 20.0 },
        { { 7, false }, 3, 0.0 },
    };
    for (const Case& c : cases) {
        const Rect caret = layout->GetCaretBounds(c.Position);
        EXPECT_EQ(caret.y, layout->GetLines()[c.Line].top) << c.Position.Offset << " " << c.Position.IsLeading;
        EXPECT_DOUBLE_EQ(caret.x, c.X) << c.Position.Offset << " " << c.Position.IsLeading;
    }
}

TEST(TextLayout, LongPlainLinesAnswerFromTheirRuns)
{
    Testing::FixedAdvanceShaper shaper;
    // Four characters over the minimum length, so that the line answers from its runs. The
    // assertion on usesRunClusters guards this: without it the test could pass on an ordinary line
    // and show nothing about long ones.
    const std::string text(TextLineFormatter::RunsOnlyMinimumLength + 4, 'x');
    const auto layout = FixedLayout({ text });
    ASSERT_TRUE(layout->GetLines()[0].content.usesRunClusters);
    EXPECT_DOUBLE_EQ(layout->GetCaretBounds({ 7, true }).x, 70.0);
    EXPECT_EQ(layout->HitTest(Point { 74.0, 1.0 }).Offset, 7u);
    EXPECT_EQ(layout->HitTest(Point { 76.0, 1.0 }).Offset, 8u);
    // On such a line the steps arrive at leading positions, where the shorter line in the soft
    // break test gave a trailing one for the same move.
    EXPECT_EQ(layout->NextCaretPosition({ 7, false }), (TextCaretPosition { 8, true }));
    EXPECT_EQ(layout->PreviousCaretPosition({ 7, true }), (TextCaretPosition { 6, true }));
    // The bounds are given in reverse. They select bytes 2 to 10, a rectangle from 20 that is 80
    // wide.
    EXPECT_EQ(layout->GetSelectionRects(10, 2),
        (std::vector<Rect> { { 20.0, 0.0, 80.0, layout->GetLines()[0].content.height } }));
}

TEST(TextLayout, MemoryCostCountsTheLinesItHolds)
{
    Testing::FixedAdvanceShaper shaper;
    const auto small = FixedLayout({ "a" });
    const auto large = FixedLayout({ std::string(2000, 'a') + "\n" + std::string(2000, 'b'), 100.0,
        TextWrapping::Wrap });
    EXPECT_GT(small->GetMemoryCost(), 72u);
    // Ten letters fit a line of 100, so the two paragraphs become 400 lines. Their 4000 letters
    // must add more than 32 bytes each; the figure is a lower bound and not an exact cost.
    EXPECT_GT(large->GetMemoryCost(), small->GetMemoryCost() + 4000 * 32);
}

TEST(TextLayout, ClippedRunsKeepOnlyTheGlyphsNearTheClip)
{
    Testing::FixedAdvanceShaper shaper;
    const auto layout = FixedLayout({ std::string(100, 'a') });
    std::vector<std::pair<double, std::size_t>> seen;
    auto record = [&](const GlyphRun& run) { seen.emplace_back(run.GetOrigin().x, run.GetGlyphCount()); };
    // Clip 500..510 with a margin of 40: glyphs 45 to 55.
    layout->DrawClipped(Point {}, Rect { 500.0, 0.0, 10.0, 10.0 }, record);
    // The widened clip runs from 460 to 550, and glyphs that only touch it count: glyph 45 ends at
    // 460 and glyph 55 starts at 550. That makes 11 glyphs, the first at 450.
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::size_t>> { { 450.0, 11 } }));
    seen.clear();
    // The layout's origin is added to the position of the cut run: glyph 10 lies at 100 in the
    // text and at 105 on the canvas.
    layout->ForEachGlyphRun(Point { 5.0, 0.0 }, Rect { 0.0, 0.0, 2000.0, 10.0 }, 10, 12, record);
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::size_t>> { { 105.0, 2 } }));
    seen.clear();
    // Even 40 to the left of this clip is 1060, beyond the end of the text at 1000.
    layout->DrawClipped(Point {}, Rect { 1100.0, 0.0, 10.0, 10.0 }, record);
    EXPECT_TRUE(seen.empty());
}

// ---- Layouts that take over the lines of an earlier one ----

struct ReuseSettings {
    // Used for traces only; ReuseRequest does not read it.
    const char* name;
    TextWrapping wrapping;
    double maxWidth;
    TextAlignment alignment;
    TextTrimming trimming;
    std::int32_t flowDirection;
};

// The layouts used as a reference are made with a null cache, so that they share no entries with
// the layout being checked. A caller that hands over an edit instead of a text passes an empty
// text here or clears it afterwards.
TextLayoutRequest ReuseRequest(const std::string& text, const ReuseSettings& settings, ShapedTextCache* cache)
{
    TextLayoutRequest request;
    request.text = text;
    request.fontSize = 16.0;
    request.typeface.family.Name = "DejaVu Sans";
    request.wrapping = settings.wrapping;
    request.maxWidth = settings.maxWidth;
    request.alignment = settings.alignment;
    request.trimming = settings.trimming;
    request.flowDirection = settings.flowDirection;
    request.shapingCache = cache;
    return request;
}

// Every answer a text control asks of a layout, to the last bit; the lines
// themselves last, as reading them may settle what the queries work around.
void ExpectSameLayout(const TextLayout& reused, const TextLayout& fresh, bool compareLines = true)
{
    // A failed ASSERT leaves only this function and not the test that called it, so a test with
    // many steps has to look for failures itself if it wants to stop early.
    ASSERT_EQ(reused.GetText(), fresh.GetText());
    EXPECT_EQ(reused.GetSize().width, fresh.GetSize().width);
    EXPECT_EQ(reused.GetSize().height, fresh.GetSize().height);
    const std::uint64_t length = fresh.GetText().size();
    // Goes byte by byte and one past the end, so offsets inside a character or a CR LF, and
    // offsets that have to be clamped, must also get equal answers.
    for (std::uint64_t offset = 0; offset <= length + 1; ++offset) {
        for (const bool leading : { true, false }) {
            SCOPED_TRACE("offset " + std::to_string(offset) + (leading ? " leading" : " trailing"));
            const TextCaretPosition position { offset, leading };
            const Rect caretA = reused.GetCaretBounds(position);
            const Rect caretB = fresh.GetCaretBounds(position);
            EXPECT_EQ(caretA.x, caretB.x);
            EXPECT_EQ(caretA.y, caretB.y);
            EXPECT_EQ(caretA.height, caretB.height);
            const TextCaretPosition nextA = reused.NextCaretPosition(position);
            const TextCaretPosition nextB = fresh.NextCaretPosition(position);
            EXPECT_EQ(nextA.Offset, nextB.Offset);
            EXPECT_EQ(nextA.IsLeading, nextB.IsLeading);
            const TextCaretPosition previousA = reused.PreviousCaretPosition(position);
            const TextCaretPosition previousB = fresh.PreviousCaretPosition(position);
            EXPECT_EQ(previousA.Offset, previousB.Offset);
            EXPECT_EQ(previousA.IsLeading, previousB.IsLeading);
        }
    }
    const Size size = fresh.GetSize();
    // The grid starts 5 outside the text and runs on past its right and bottom edges, so hits that
    // count as outside are compared as well.
    for (double y = -5.0; y < size.height + 10.0; y += 7.0) {
        for (double x = -5.0; x < size.width + 10.0; x += 9.0)
            EXPECT_EQ(reused.HitTest(Point { x, y }), fresh.HitTest(Point { x, y })) << "at " << x << ", " << y;
    }
    const auto rectsA = reused.GetSelectionRects(0, length);
    const auto rectsB = fresh.GetSelectionRects(0, length);
    ASSERT_EQ(rectsA.size(), rectsB.size());
    for (std::size_t i = 0; i < rectsA.size(); ++i) {
        EXPECT_EQ(rectsA[i].x, rectsB[i].x);
        EXPECT_EQ(rectsA[i].y, rectsB[i].y);
        EXPECT_EQ(rectsA[i].width, rectsB[i].width);
    }
    // Stopping here leaves the reused layout's lines unread, so the next edit in a chain starts
    // from whatever state the last one left behind.
    if (!compareLines)
        return;
    const auto& a = reused.GetLines();
    const auto& b = fresh.GetLines();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(a[i].start, b[i].start);
        EXPECT_EQ(a[i].length, b[i].length);
        EXPECT_EQ(a[i].top, b[i].top);
        EXPECT_EQ(a[i].content.Text(), b[i].content.Text());
        EXPECT_EQ(a[i].content.width, b[i].content.width);
        EXPECT_EQ(a[i].content.height, b[i].content.height);
        EXPECT_EQ(a[i].content.baseline, b[i].content.baseline);
        EXPECT_EQ(a[i].content.CaretStops(), b[i].content.CaretStops());
        EXPECT_EQ(a[i].content.ShapedRuns().size(), b[i].content.ShapedRuns().size());
    }
}

// Numbered lines of 100 bytes, as a long paste brings them.
std::string HundredByteLines(std::size_t bytes)
{
    // Each row is filled past 99 bytes, cut to exactly 99 and closed with a newline. The loop
    // overshoots the wanted size by less than one row, which the 100 spare bytes of the reserve
    // cover.
    std::string text;
    text.reserve(bytes + 100);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        std::string row = "line " + std::to_string(line) + " ";
        while (row.size() < 99)
            row += "of pasted text ";
        row.resize(99);
        text += row + "\n";
    }
    // Cuts the last row when the size is not a multiple of 100. For 40,000 bytes nothing is cut
    // and the text ends in a newline; for 1 << 20 the last row keeps 76 bytes and has no newline.
    text.resize(bytes);
    return text;
}

TEST(TextLayout, ALongTextKeepsAFewBytesAByte)
{
    TextLayoutRequest request;
    // 1,048,576 bytes make 10,486 rows, which is over 10,000 lines whether or not any row wraps.
    request.text = HundredByteLines(std::size_t { 1 } << 20);
    request.fontSize = 16.0;
    request.typeface.family.Name = "DejaVu Sans";
    request.wrapping = TextWrapping::Wrap;
    request.maxWidth = 2000.0;
    const auto layout = TextLayout::Create(std::move(request));
    // Allows 12 bytes of layout for each byte of text, a limit that can only hold if most lines do
    // not keep their glyphs and caret stops.
    ASSERT_GT(layout->GetLines().size(), 10000u);
    // Glyphs and stops for every line came to some 85 bytes a byte.
    EXPECT_LT(layout->GetMemoryCost(), std::uint64_t { 12 } << 20);
}

void ExpectLinesShapedAgainAnswerAsLaidOut(
    const std::string& filler, const std::string& tail, const ReuseSettings& setting)
{
    // The same tail is laid out twice, once behind the filler and once by itself. An offset in the
    // second corresponds to that offset plus shift in the first, and a y to that y plus dy.
    const auto whole = TextLayout::Create(ReuseRequest(filler + tail, setting, nullptr));
    const auto alone = TextLayout::Create(ReuseRequest(tail, setting, nullptr));
    const std::uint64_t shift = filler.size();
    const auto& lines = whole->GetLines();
    // Counted before any query is made, since a query may shape a line again and change the count.
    std::size_t setAside = 0;
    double dy = 0.0;
    for (const FormattedLine& line : lines) {
        if (line.start == shift && dy == 0.0)
            dy = line.top;
        if (line.start >= shift && line.content.IsShapingSetAside())
            ++setAside;
    }
    ASSERT_GT(dy, 0.0);
    // Lets two lines of the tail still have their shaping. If more had kept it, the queries below
    // would be answered from the first shaping and would say nothing about lines shaped again.
    EXPECT_GE(setAside, alone->GetLines().size() - 2);

    for (std::uint64_t offset = 0; offset <= tail.size(); ++offset) {
        for (const bool leading : { true, false }) {
            SCOPED_TRACE("offset " + std::to_string(offset) + (leading ? " leading" : " trailing"));
            const Rect a = whole->GetCaretBounds({ shift + offset, leading });
            const Rect b = alone->GetCaretBounds({ offset, leading });
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y + dy);
            EXPECT_EQ(a.height, b.height);
            const TextCaretPosition next = whole->NextCaretPosition({ shift + offset, leading });
            EXPECT_EQ(next, (TextCaretPosition { alone->NextCaretPosition({ offset, leading }).Offset + shift,
                                alone->NextCaretPosition({ offset, leading }).IsLeading }));
            // From the first offset of the tail the long layout steps back into the filler, while
            // the short one has nowhere to go, so the two cannot be compared there.
            if (offset > 0) {
                const TextCaretPosition previous = whole->PreviousCaretPosition({ shift + offset, leading });
                const TextCaretPosition expected = alone->PreviousCaretPosition({ offset, leading });
                EXPECT_EQ(previous, (TextCaretPosition { expected.Offset + shift, expected.IsLeading }));
            }
        }
    }
    const Size size = alone->GetSize();
    for (double y = 0.5; y < size.height; y += 6.0) {
        // The cap at 1000 keeps the number of hit tests down for the unwrapped setting, where one
        // very long line sets the width of the whole layout.
        for (double x = -5.0; x < std::min(size.width, 1000.0) + 10.0; x += 7.0) {
            const TextHitTestResult a = whole->HitTest(Point { x, y + dy });
            const TextHitTestResult b = alone->HitTest(Point { x, y });
            EXPECT_EQ(a.Offset, b.Offset + shift) << "at " << x << ", " << y;
            EXPECT_EQ(a.IsLeading, b.IsLeading) << "at " << x << ", " << y;
        }
    }
    // The first newline of the tail is byte 63, so 3 to 70 begins in one paragraph and ends in the
    // next. The last range takes in the final 12 bytes, where the text ends without a separator.
    const std::pair<std::uint64_t, std::uint64_t> ranges[] = { { 0, tail.size() }, { 3, 70 }, { 70, 200 },
        { 180, 230 }, { 0, 1 }, { tail.size() - 12, tail.size() } };
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE("selecting " + std::to_string(from) + " to " + std::to_string(to));
        const auto a = whole->GetSelectionRects(shift + from, shift + to);
        const auto b = alone->GetSelectionRects(from, to);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], (Rect { b[i].x, b[i].y + dy, b[i].width, b[i].height }));
    }
    // At font size 16 the clip reaches 32 above the tail and so meets lines of the filler too.
    // Starting the range at shift keeps their runs out, and the one extra at its end goes just
    // past the text.
    const Rect clip { 0.0, dy, size.width, size.height };
    const auto runsA = Collect(
        [&](auto callback) { whole->ForEachGlyphRun(Point {}, clip, shift, shift + tail.size() + 1, callback); });
    const auto runsB = Collect([&](auto callback) { alone->DrawAll(Point { 0.0, dy }, callback); });
    ASSERT_EQ(runsA.size(), runsB.size());
    for (std::size_t i = 0; i < runsA.size(); ++i) {
        EXPECT_EQ(runsA[i].Origin, runsB[i].Origin);
        EXPECT_EQ(runsA[i].Glyphs, runsB[i].Glyphs);
        EXPECT_EQ(runsA[i].width, runsB[i].width);
    }
}

// The lines of a long text past what it keeps shaped answer every query as
// the same lines laid out alone do, moved down and along by what precedes them.
TEST(TextLayout, LinesShapedAgainAnswerAsTheyDidWhenLaidOut)
{
    // The 40,000 bytes already end in a newline, so the added one makes an empty paragraph and the
    // tail starts a line of its own at byte 40,001.
    const std::string filler = HundredByteLines(40000) + "\n";
    // Mixes a tab, a possible ligature, combining marks, right-to-left words, an empty paragraph
    // and a line past RunsOnlyMinimumLength, so that shaping again is tried on lines that differ
    // in glyphs, direction and the way they answer queries.
    const std::string tail = "plain words after the filler, with a tab\tand an office ligature\n"
                             "e\xCC\x81t\xC3\xA9 caf\xC3\xA9 na\xC3\xAFve and more words to wrap at the width of the layout here\n"
                             "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85\n"
                             "mixed \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D text\n"
                             "\n"
                             + std::string(TextLineFormatter::RunsOnlyMinimumLength + 10, 'w') + "\nlast line";
    const ReuseSettings settings[] = {
        { "wrapped", TextWrapping::Wrap, 600.0, TextAlignment::Left, TextTrimming::None, 0 },
        { "unwrapped, with a line long enough to answer from its runs", TextWrapping::NoWrap, 600.0,
            TextAlignment::Left, TextTrimming::None, 0 },
    };
    for (const ReuseSettings& setting : settings) {
        SCOPED_TRACE(setting.name);
        ExpectLinesShapedAgainAnswerAsLaidOut(filler, tail, setting);
    }
}

// Typing into a long text makes a layout a key, each drawing the lines
// around the caret: lines shaped again for one stay shaped for the next.
TEST(TextLayout, LinesShapedAgainStayShapedForTheNextLayoutOfAnEdit)
{
    const ReuseSettings wrap { "", TextWrapping::Wrap, 900.0, TextAlignment::Left, TextTrimming::None, 0 };
    const std::string text = HundredByteLines(200000);
    std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, wrap, nullptr));
    const double top = layout->GetLines()[1500].top;
    const Rect screen { 0.0, top, 900.0, 400.0 };
    auto drawScreen = [&] {
        // In scope for this one draw, so calls leaves out the shaping done while a layout is made.
        Testing::CountingShaper shaper;
        layout->DrawClipped(Point {}, screen, [](const GlyphRun&) {});
        return shaper.calls;
    };
    ASSERT_GT(drawScreen(), 10);
    ASSERT_EQ(drawScreen(), 0);

    for (const bool usedUp : { false, true }) {
        SCOPED_TRACE(usedUp ? "used up" : "copied");
        TextLayoutRequest request = ReuseRequest({}, wrap, nullptr);
        // The edit falls in the first row, far above the screen, so the lines drawn are the same
        // ones as before. A count of 0 then means that their shaping was handed on to the next
        // layout.
        request.edit = TextLayoutEdit { 10, 0, "x" };
        // The copying form reads the earlier layout, which stays whole until the assignment below
        // replaces it; the other form takes it over. The second round starts from the layout that
        // the first one made.
        std::unique_ptr<TextLayout> next = usedUp ? TextLayout::CreateReusing(std::move(request), std::move(layout))
                                                  : TextLayout::CreateReusing(std::move(request), *layout);
        layout = std::move(next);
        EXPECT_EQ(drawScreen(), 0);
    }
}

TEST(TextLayout, ALayoutReusingAnEarlierOneEqualsAFreshLayoutAfterAnyEdit)
{
    // Steps run one after another on the same text, so a position refers to the text as the step
    // before left it.
    struct Step {
        std::size_t position;
        std::size_t removed;
        std::string inserted;
    };
    struct Case {
        const char* name;
        std::string before;
        std::vector<Step> steps;
    };
    const std::string lines = "alpha beta gamma\ndelta epsilon\n\nzeta eta theta iota\nkappa lambda mu\n";
    // Many cases are about edits that reach beyond their own paragraph. A "\n" put at byte 4,
    // right after the "\r" at byte 3, merges with it into one separator, and taking it out parts
    // them again. Swapping "\x1C" for "\n" makes two paragraphs of one. Removing 40 bytes from
    // byte 6 joins the first paragraph to the fourth. Where only the first paragraph's letters
    // change script, the one after it starts with digits and depends on them.
    const Case cases[] = {
        { "a character at the end", lines, { { lines.size(), 0, "x" }, { lines.size() + 1, 0, "y" } } },
        { "a character at the start", lines, { { 0, 0, "x" } } },
        { "a character in the middle paragraph", lines, { { 20, 0, "x" }, { 20, 1, "" } } },
        { "a line break splits a paragraph", lines, { { 22, 0, "\n" } } },
        { "a deleted line break joins two paragraphs", lines, { { 16, 1, "" } } },
        { "the empty paragraph gets text", lines, { { 31, 0, "nu" } } },
        { "a paste of many lines", lines, { { 20, 0, "one\ntwo\n\nthree four five six seven\neight" } } },
        { "a delete spanning paragraphs", lines, { { 6, 40, "" } } },
        { "an edit and its undo", lines, { { 10, 15, "XY\nZ" }, { 10, 4, "beta gamma\ndelt" } } },
        { "everything removed and typed again", lines, { { 0, lines.size(), "" }, { 0, 0, "new\n" } } },
        { "a carriage return meets its line feed", "one\rtwo\nthree", { { 4, 0, "\n" }, { 4, 1, "" } } },
        { "a paragraph takes its script from the one before",
            "abc\n123 (x)\n\xCE\xB1\xCE\xB2", { { 0, 3, "\xCE\xB1\xCE\xB2\xCE\xB3" }, { 0, 6, "abc" } } },
        { "an information separator becomes a line feed", "p\x1Cq (r s)\nt", { { 1, 1, "\n" }, { 1, 1, "\x1C" } } },
        { "an information separator ends no line", "a (b\x1C" "c) d\ne f", { { 1, 0, "x" }, { 6, 0, "y" } } },
        { "a paragraph separator that is no hard break", "ab\xE2\x80\xA9" "cd (e)\nfg\nhi",
            { { 5, 0, "x" }, { 1, 0, "z" }, { 14, 0, "\xE2\x80\xA9" } } },
        { "carriage returns with line feeds around the edit", "one\r\ntwo\r\nthree", { { 5, 0, "x" }, { 10, 1, "" } } },
        { "right-to-left text", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc\n\xD8\xB9\xD9\x84\xD9\x8A\nxyz",
            { { 11, 0, "\xD8\xA8" }, { 0, 0, "q" } } },
    };
    const ReuseSettings settings[] = {
        { "no wrapping", TextWrapping::NoWrap, std::numeric_limits<double>::infinity(), TextAlignment::Left,
            TextTrimming::None, 0 },
        { "wrapped and justified", TextWrapping::Wrap, 90.0, TextAlignment::Justify, TextTrimming::None, 0 },
        { "centred and trimmed", TextWrapping::NoWrap, 80.0, TextAlignment::Center, TextTrimming::CharacterEllipsis, 0 },
        { "right to left, wrapped", TextWrapping::Wrap, 70.0, TextAlignment::Right, TextTrimming::None, 1 },
    };
    for (const ReuseSettings& setting : settings) {
        for (const Case& c : cases) {
            // Lines copied from the earlier layout, then moved out of it, and
            // the other way round: a layout used up is edited in place, given
            // the whole text or only the edit.
            for (const auto& [takeFirst, byEdit] : { std::pair { false, false }, { true, false }, { true, true } }) {
                SCOPED_TRACE(std::string(setting.name) + ": " + c.name + (takeFirst ? ", lines taken first" : "")
                    + (byEdit ? ", by the edit" : ""));
                ShapedTextCache cache;
                // A cache keeps nothing until it is given limits. These let entries stay, so that
                // lines taken from the cache are tested together with lines taken from the earlier
                // layout.
                cache.SetMaxEntries(256);
                cache.SetMaxBytes(4 * 1024 * 1024);
                std::string text = c.before;
                std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, setting, &cache));
                // Turned round after each step, so in a case of two steps one is copied and the
                // other moved. Copied lines then have to serve as the source of a move and moved
                // ones as the source of a copy.
                bool takeLines = takeFirst;
                for (const Step& step : c.steps) {
                    text.replace(step.position, step.removed, step.inserted);
                    TextLayoutRequest request = ReuseRequest(text, setting, &cache);
                    // The edit alone is given only to a layout that is used up; a copying step
                    // receives the whole text. The position is the one already applied to text, as
                    // the edit describes the change from the previous layout's text.
                    if (takeLines && byEdit) {
                        request.text.clear();
                        request.edit = TextLayoutEdit { step.position, step.removed, step.inserted };
                    }
                    layout = takeLines ? TextLayout::CreateReusing(std::move(request), std::move(layout))
                                       : TextLayout::CreateReusing(std::move(request), *layout);
                    takeLines = !takeLines;
                    ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, setting, nullptr)));
                }
            }
        }
    }
}

// Typing goes from one used-up layout to the next by edits alone: what an
// edit leaves for the lines after it must hold through the edits that
// follow it, before it, after it and across it, and when lines are read.
TEST(TextLayout, EditsInTurnOfUsedUpLayoutsEachEqualAFreshLayout)
{
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "line " + std::to_string(line) + " of some words\n";
    // Counts newlines in the current text, which it holds by reference, so a line number refers to
    // the text after all earlier steps. It expects the line to exist.
    const auto lineStart = [&text](int line) {
        std::size_t at = 0;
        for (int i = 0; i < line; ++i)
            at = text.find('\n', at) + 1;
        return at;
    };
    // line -1 is the end of the text.
    struct Step {
        const char* name;
        int line;
        std::size_t column;
        std::size_t removed;
        std::string inserted;
    };
    const Step steps[] = {
        { "typing in the middle", 20, 4, 0, "x" },
        { "typing on", 20, 5, 0, "y" },
        { "typing far before", 5, 2, 0, "ab" },
        { "a backspace far after", 30, 3, 1, "" },
        { "typing in the paragraph just after", 31, 0, 0, "z" },
        { "words that wrap the line", 12, 7, 0, " and many more words besides" },
        { "a line break", 25, 3, 0, "\n" },
        { "typing before it", 24, 1, 0, "q" },
        { "a delete across lines", 8, 2, 60, "" },
        { "typing at the start", 0, 0, 0, "s" },
        { "typing at the end", -1, 0, 0, "e" },
    };
    const ReuseSettings settings[] = {
        { "no wrapping", TextWrapping::NoWrap, std::numeric_limits<double>::infinity(), TextAlignment::Left,
            TextTrimming::None, 0 },
        { "wrapped", TextWrapping::Wrap, 150.0, TextAlignment::Left, TextTrimming::None, 0 },
    };
    const std::string before = text;
    for (const ReuseSettings& setting : settings) {
        text = before;
        ShapedTextCache cache;
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, setting, &cache));
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(setting.name) + ": " + step.name);
            // Worked out before the replacement, because both the edit and lineStart need the text
            // as the previous layout has it.
            const std::size_t position = step.line < 0 ? text.size() : lineStart(step.line) + step.column;
            text.replace(position, step.removed, step.inserted);
            TextLayoutRequest request = ReuseRequest({}, setting, &cache);
            request.edit = TextLayoutEdit { position, step.removed, step.inserted };
            layout = TextLayout::CreateReusing(std::move(request), std::move(layout));
            // The lines themselves are not read between steps, since that could settle work the
            // layout has put off and hide a fault in carrying it over. They are compared once
            // after the last step.
            ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, setting, nullptr)), false);
        }
        ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, setting, nullptr)));
    }
}

TEST(TextLayout, ALayoutFormatsAgainOnlyTheParagraphsThatChangedOrWhoseSettingsDiffer)
{
    // A cache that keeps nothing counts every line formatted as a miss.
    ShapedTextCache counter;
    const ReuseSettings plain { "", TextWrapping::NoWrap, 400.0, TextAlignment::Left, TextTrimming::None, 0 };
    // The separators stand between the lines and none at the end, so there are exactly 600 lines
    // and the "x" added later is typed into the last of them.
    std::string text;
    for (int line = 0; line < 600; ++line)
        text += (line == 0 ? "line " : "\nline ") + std::to_string(line);
    const auto before = TextLayout::Create(ReuseRequest(text, plain, &counter));
    const std::uint64_t fresh = counter.GetMisses();
    ASSERT_EQ(fresh, 600u);

    text += "x";
    // The copying form, so before remains usable. The counter adds up over the whole test, which
    // is why each check subtracts the misses counted so far.
    const auto typed = TextLayout::CreateReusing(ReuseRequest(text, plain, &counter), *before);
    EXPECT_EQ(counter.GetMisses() - fresh, 1u) << "only the typed line is formatted";

    ReuseSettings wider = plain;
    wider.maxWidth = 500.0;
    wider.alignment = TextAlignment::Right;
    const std::uint64_t beforeWider = counter.GetMisses();
    // The text is the same as in typed, so the 600 misses come from the changed width and
    // alignment alone. The reference layouts have no cache and do not add to the count.
    const auto aligned = TextLayout::CreateReusing(ReuseRequest(text, wider, &counter), *typed);
    EXPECT_EQ(counter.GetMisses() - beforeWider, fresh) << "other settings format every line";
    ExpectSameLayout(*aligned, *TextLayout::Create(ReuseRequest(text, wider, nullptr)));
}

// A box that grows with its text lays it out wider on each key: the lines
// of the paragraphs that made one line at the narrower width stay, those
// that wrapped and those edited are laid out again, and the result is the
// fresh layout at the wider width.
TEST(TextLayout, ALayoutWiderThanTheOneItReusesEqualsAFreshLayout)
{
    struct Case {
        const char* name;
        std::string before;
        std::size_t position;
        std::size_t removed;
        std::string inserted;
    };
    // The positions refer to this text: 5 follows "alpha", 10 is the first newline, 15 lies inside
    // "gamma" and 48 inside "iota". The second paragraph is the long one, meant to wrap at 90.
    const std::string lines = "alpha beta\ngamma delta epsilon zeta eta theta\n\niota\nkappa lambda mu nu xi omicron\n";
    const Case cases[] = {
        { "the text unchanged", lines, 0, 0, "" },
        { "a character at the start", lines, 0, 0, "x" },
        { "a character at the end", lines, lines.size(), 0, "x" },
        { "a word on a wrapped paragraph", lines, 15, 0, "words " },
        { "a line break", lines, 5, 0, "\n" },
        { "a deleted line break", lines, 10, 1, "" },
        { "a paste of many lines", lines, 48, 0, "one two three four\nfive\nsix seven eight nine ten eleven" },
        { "a paragraph separator that is no hard break", "ab\xE2\x80\xA9" "cd ef gh ij kl\nmn op", 1, 0, "z" },
        { "right-to-left text", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc def\n\xD8\xB9\xD9\x84\xD9\x8A", 0, 0, "q" },
    };
    const ReuseSettings narrow { "narrow", TextWrapping::Wrap, 90.0, TextAlignment::Left, TextTrimming::None, 0 };
    ReuseSettings wide = narrow;
    wide.maxWidth = 160.0;
    for (const Case& c : cases) {
        // Path 0 copies from a layout that is kept and the others use it up. Paths 1 and 3 give
        // the whole new text, 2 and 4 only the edit, which for the unchanged text is an edit that
        // removes and inserts nothing.
        for (const int path : { 0, 1, 2, 3, 4 }) {
            // The last two go the other way, narrower, as a note does when a wrap moves back.
            SCOPED_TRACE(std::string(c.name) + (path == 0 ? ", copied" : path % 2 == 1 ? ", used up" : ", by the edit")
                + (path > 2 ? ", narrower" : ""));
            const ReuseSettings& from = path > 2 ? wide : narrow;
            const ReuseSettings& to = path > 2 ? narrow : wide;
            ShapedTextCache cache;
            std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(c.before, from, &cache));
            std::string text = c.before;
            text.replace(c.position, c.removed, c.inserted);
            TextLayoutRequest request = ReuseRequest(text, to, &cache);
            if (path == 2 || path == 4) {
                request.text.clear();
                request.edit = TextLayoutEdit { c.position, c.removed, c.inserted };
            }
            layout = path == 0 ? TextLayout::CreateReusing(std::move(request), *layout)
                               : TextLayout::CreateReusing(std::move(request), std::move(layout));
            ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, to, nullptr)));
        }
    }
}

TEST(TextLayout, AWiderLayoutFormatsAgainOnlyWhatWrappedOrChanged)
{
    ShapedTextCache counter;
    const ReuseSettings narrow { "", TextWrapping::Wrap, 150.0, TextAlignment::Left, TextTrimming::None, 0 };
    // One paragraph that wraps, followed by 600 short ones that do not. The assertion of more than
    // 601 lines makes sure that the first really wraps.
    std::string text = "a paragraph long enough to wrap at the narrower width";
    for (int line = 0; line < 600; ++line)
        text += "\nline " + std::to_string(line);
    for (const bool usedUp : { false, true }) {
        SCOPED_TRACE(usedUp ? "used up" : "copied");
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, narrow, &counter));
        ASSERT_GT(layout->GetLines().size(), 601u);
        // Leaves out the misses from making the first layout, and in the second round those of the
        // round before, as both share the counter.
        const std::uint64_t before = counter.GetMisses();
        ReuseSettings wider = narrow;
        wider.maxWidth = 151.0;
        layout = usedUp ? TextLayout::CreateReusing(ReuseRequest(text + "x", wider, &counter), std::move(layout))
                        : TextLayout::CreateReusing(ReuseRequest(text + "x", wider, &counter), *layout);
        // The wrapped paragraph: once whole for its widths, once per line; the typed line.
        EXPECT_LE(counter.GetMisses() - before, 10u);
        ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text + "x", wider, nullptr)), true);

        // Narrower again: only a paragraph whose line no longer fits is formatted.
        const std::uint64_t beforeNarrower = counter.GetMisses();
        // Goes back to the text without the "x", so the last paragraph differs again and is the
        // edited one in this step too.
        layout = TextLayout::CreateReusing(ReuseRequest(text, narrow, &counter), std::move(layout));
        EXPECT_LE(counter.GetMisses() - beforeNarrower, 10u);
        ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, narrow, nullptr)), true);
    }
}

// A layout made narrower than the used-up one it comes from takes over every
// line that still fits: only the paragraphs that wrap now are formatted.
TEST(TextLayout, ANarrowerLayoutFormatsAgainOnlyWhatWrapsNow)
{
    std::string text;
    // The paragraphs begin with 1 to 30 letters, each length twice, so their widths are spread out
    // and a maximum width can fall between some that fit and some that wrap.
    for (std::size_t line = 0; line < 60; ++line)
        text += std::string(line % 30 + 1, 'm') + " words\n";
    text += "a paragraph long enough to wrap at the widest width of all, with words and words and words and "
            "more words after them, on and on until the line is full\n";
    const ReuseSettings wide { "", TextWrapping::Wrap, 700.0, TextAlignment::Left, TextTrimming::None, 0 };
    for (const double width : { 650.0, 400.0, 250.5, 120.0 }) {
        SCOPED_TRACE("at " + std::to_string(width));
        ReuseSettings narrow = wide;
        narrow.maxWidth = width;
        const auto fresh = TextLayout::Create(ReuseRequest(text, narrow, nullptr));
        // A paragraph that wraps is measured whole, then formatted line by line.
        std::uint64_t formatsOfWrapped = 0;
        const auto& freshLines = fresh->GetLines();
        // Walks the fresh layout paragraph by paragraph: next stops at the first line that has a
        // newline just before it. A paragraph of three lines adds 1 + 3 = 4 and one that stays on
        // a single line adds nothing. Since next is at least 1, the byte before a line's start
        // exists.
        for (std::size_t i = 0; i < freshLines.size();) {
            std::size_t next = i + 1;
            while (next < freshLines.size() && text[freshLines[next].start - 1] != '\n')
                ++next;
            if (next - i > 1)
                formatsOfWrapped += 1 + (next - i);
            i = next;
        }
        ShapedTextCache counter;
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, wide, &counter));
        const std::uint64_t before = counter.GetMisses();
        layout = TextLayout::CreateReusing(ReuseRequest(text, narrow, &counter), std::move(layout));
        // The one extra is for the empty line after the last newline, which is laid out again
        // although it does not wrap.
        EXPECT_LE(counter.GetMisses() - before, formatsOfWrapped + 1);
        ExpectSameLayout(*layout, *fresh);
    }
}

// A note that grows with its text lays it out again at the wider width on
// each key, from the layout it has just made: the lines are spliced where
// they stand rather than moved to a new array, and the result is the fresh
// layout at that width.
TEST(TextLayout, AWiderLayoutSplicesTheLinesItTakesOverInPlace)
{
    std::string plain = "the widest line of all the lines in this text";
    std::string wrapping = plain;
    for (int line = 0; line < 150; ++line) {
        plain += "\nline " + std::to_string(line);
        wrapping += "\nline " + std::to_string(line);
        if (line % 40 == 7)
            wrapping += " and then words enough to wrap at the narrower width of the note";
    }
    const auto nowrap = TextLayout::Create(ReuseRequest(
        plain, { "", TextWrapping::NoWrap, std::numeric_limits<double>::infinity(), TextAlignment::Left, TextTrimming::None, 0 },
        nullptr));
    // Rounded up and one more, which leaves the widest line between 1 and 2 to spare: it fits, but
    // two more letters do not. That is why the first case, with "xx" typed at this width, gains a
    // line and is not expected to stay in place.
    const ReuseSettings narrow { "narrow", TextWrapping::Wrap, std::ceil(nowrap->GetSize().width) + 1.0,
        TextAlignment::Left, TextTrimming::None, 0 };
    ReuseSettings wide = narrow;
    wide.maxWidth = narrow.maxWidth * 3.0;
    // The widest line fits but has no room to spare: it is laid out again.
    ReuseSettings tight = narrow;
    tight.maxWidth = nowrap->GetSize().width;

    struct Step {
        std::optional<TextLayoutEdit> edit;
        const ReuseSettings* settings;
        // The line array stays where it is: nothing is added to it.
        bool inPlace;
    };
    struct Case {
        const char* name;
        const std::string* before;
        std::vector<Step> steps;
    };
    // Adding 1 steps over the newline that was searched for, so both positions are the start of a
    // line. The case that deletes a line break goes one back to reach that newline.
    const std::size_t middle = plain.find("\nline 70") + 1;
    const std::size_t wrappedMiddle = wrapping.find("\nline 87") + 1;
    const Case cases[] = {
        { "a key at the start of the widest line, then the note grows", &plain,
            { { TextLayoutEdit { 0, 0, "xx" }, &narrow, false }, { std::nullopt, &wide, true } } },
        { "a key at the start of the widest line at the wider width", &plain,
            { { TextLayoutEdit { 0, 0, "xx" }, &wide, true } } },
        { "a key in the middle at the wider width", &plain, { { TextLayoutEdit { middle, 0, "x" }, &wide, true } } },
        { "the note grows past several wrapped paragraphs", &wrapping, { { std::nullopt, &wide, true } } },
        { "a key between wrapped paragraphs at the wider width", &wrapping,
            { { TextLayoutEdit { wrappedMiddle, 0, "x" }, &wide, true } } },
        { "a deleted line break at the wider width", &wrapping,
            { { TextLayoutEdit { wrappedMiddle - 1, 1, "" }, &wide, true } } },
        { "the note narrows when the wrap of its widest line moves back", &wrapping,
            { { std::nullopt, &wide, true }, { TextLayoutEdit { 0, 0, "x" }, &narrow, true } } },
        { "the note narrows to its widest line", &plain, { { std::nullopt, &tight, true } } },
        { "a paste of lines at the wider width", &plain,
            { { TextLayoutEdit { middle, 0, "one\ntwo\nthree\nfour\n" }, &wide, false } } },
        { "a paste of lines before wrapped paragraphs", &wrapping,
            { { TextLayoutEdit { 0, 0, "one\ntwo\nthree\nfour\nfive\nsix\n" }, &wide, false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedTextCache cache;
        cache.SetMaxEntries(64);
        cache.SetMaxBytes(1 << 20);
        std::string text = *c.before;
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, narrow, &cache));
        for (const Step& step : c.steps) {
            TextLayoutRequest request = ReuseRequest({}, *step.settings, &cache);
            if (step.edit.has_value()) {
                text.replace(step.edit->position, step.edit->removed, step.edit->inserted);
                request.edit = step.edit;
            } else {
                request.text = text;
            }
            // Kept only to compare addresses. The layout it came from is used up by the next call,
            // so it must not be read through afterwards.
            const FormattedLine* before = layout->GetLines().data();
            layout = TextLayout::CreateReusing(std::move(request), std::move(layout));
            if (step.inPlace) {
                EXPECT_EQ(layout->GetLines().data(), before) << "the line array is where it was";
            }
            ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, *step.settings, nullptr)));
        }
    }
}

// A note resized on each key takes its lines over at the new width, wider or
// narrower, through every kind of edit: after each step, in any order, the
// layout is the fresh one.
TEST(TextLayout, EditsAndWidthChangesInTurnEachEqualAFreshLayout)
{
    std::string start;
    for (int line = 0; line < 24; ++line)
        start += line % 5 == 2 ? "a longer paragraph of words that wraps at the narrow widths\n" : "line " + std::to_string(line) + "\n";
    // Some widths are only 1 to 2 apart, where most breaks come out alike, and others far apart,
    // where many lines wrap or join at once.
    const double widths[] = { 60.0, 95.0, 96.5, 140.0, 141.0, 143.0, 600.0 };
    // These and the starting text are plain ASCII, so an edit at any byte leaves well-formed UTF-8
    // and no position has to be turned down.
    const std::string pieces[] = { "x", "two words", "\n", "one\ntwo\nthree\n", "a long inserted run of several words", "" };
    for (const unsigned seed : { 7u, 8u, 9u }) {
        // Fixed seeds make a failure repeatable with the same standard library. The distribution's
        // results are not laid down by the C++ standard, so another library may run other edits.
        std::mt19937 random(seed);
        // Gives 0 to count - 1, so count must not be 0. Callers pass text.size() + 1 for a
        // position, which allows the end of the text and also works when the text is empty.
        auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
        std::string text = start;
        ReuseSettings setting { "", TextWrapping::Wrap, 95.0, TextAlignment::Left, TextTrimming::None, 0 };
        ShapedTextCache cache;
        cache.SetMaxEntries(64);
        cache.SetMaxBytes(1 << 20);
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, setting, &cache));
        // Stops at the first failure, as each later step builds on the layout that has already
        // gone wrong and would only repeat it.
        for (int step = 0; step < 80 && !::testing::Test::HasFailure(); ++step) {
            const double previousWidth = setting.maxWidth;
            setting.maxWidth = widths[pick(std::size(widths))];
            TextLayoutRequest request = ReuseRequest({}, setting, &cache);
            // The width alone, an edit handed over, or the whole new text.
            const std::size_t kind = pick(3);
            std::string edit;
            if (kind == 0) {
                request.text = text;
            } else {
                const std::size_t position = pick(text.size() + 1);
                // One edit in three removes something, up to 39 bytes, and never more than there
                // is after the position.
                const std::size_t removed = std::min<std::size_t>(pick(3) == 0 ? pick(40) : 0, text.size() - position);
                const std::string& inserted = pieces[pick(std::size(pieces))];
                text.replace(position, removed, inserted);
                edit = std::to_string(position) + " less " + std::to_string(removed) + " plus \"" + inserted + "\"";
                if (kind == 1)
                    request.edit = TextLayoutEdit { position, removed, inserted };
                else
                    request.text = text;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": "
                + std::to_string(previousWidth) + " to " + std::to_string(setting.maxWidth) + " " + edit);
            layout = TextLayout::CreateReusing(std::move(request), std::move(layout));
            ExpectSameLayout(*layout, *TextLayout::Create(ReuseRequest(text, setting, nullptr)));
        }
    }
}

// A note measures its text at the widest it may grow from the lines its box
// shows at its present width: the size is the fresh layout's to the last
// bit, and only the paragraphs that wrapped in the box are laid out again.
TEST(TextLayout, ASizeMeasuredFromALayoutsLinesIsTheFreshLayouts)
{
    const std::string text = "alpha beta\ngamma delta epsilon zeta eta theta iota kappa\n\nlambda mu\n"
                             "nu xi omicron pi rho sigma tau upsilon\nphi";
    const ReuseSettings narrow { "", TextWrapping::Wrap, 150.0, TextAlignment::Left, TextTrimming::None, 0 };
    struct Case {
        const char* name;
        std::string text;
        double maxWidth;
        TextAlignment alignment;
        double fontSize;
        bool measured;
        // Lines formatted for it at most: two wrapped paragraphs, each once
        // whole for its widths and once per line.
        std::uint64_t formatted;
    };
    // At 900 each of the two wrapped paragraphs is formatted whole and then as one line, which
    // makes 4 in all. At 160 the limit of 8 leaves room for three lines each. The refused rows
    // allow no formatting at all, so the request has to be turned down before any work is done.
    const Case cases[] = {
        { "the same request", text, 150.0, TextAlignment::Left, 16.0, true, 0 },
        { "a little wider, where the wrapped paragraphs still wrap", text, 160.0, TextAlignment::Left, 16.0, true, 8 },
        { "wide enough for every paragraph", text, 900.0, TextAlignment::Left, 16.0, true, 4 },
        { "narrower", text, 140.0, TextAlignment::Left, 16.0, false, 0 },
        { "wider but centred", text, 900.0, TextAlignment::Center, 16.0, false, 0 },
        { "wider in another size", text, 900.0, TextAlignment::Left, 18.0, false, 0 },
        { "another text", text + "x", 900.0, TextAlignment::Left, 16.0, false, 0 },
    };
    const auto layout = TextLayout::Create(ReuseRequest(text, narrow, nullptr));
    ASSERT_GT(layout->GetLines().size(), 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cache that keeps nothing counts every line formatted as a miss.
        ShapedTextCache counter;
        // The text of the request stays empty because MeasureFromLines gets the text as its own
        // argument.
        TextLayoutRequest request = ReuseRequest({}, narrow, &counter);
        request.maxWidth = c.maxWidth;
        request.alignment = c.alignment;
        request.fontSize = c.fontSize;
        const std::optional<Size> size = layout->MeasureFromLines(request, c.text);
        ASSERT_EQ(size.has_value(), c.measured);
        // Read before the reference layout is made, and that layout drops the cache, so only the
        // measuring is counted.
        EXPECT_LE(counter.GetMisses(), c.formatted);
        if (c.measured) {
            request.text = c.text;
            request.shapingCache = nullptr;
            const Size fresh = TextLayout::Create(std::move(request))->GetSize();
            EXPECT_EQ(size->width, fresh.width);
            EXPECT_EQ(size->height, fresh.height);
        }
    }
    // Text ending in a separator keeps the empty line after it.
    const std::string ended = text + "\n";
    const auto endedLayout = TextLayout::Create(ReuseRequest(ended, narrow, nullptr));
    ReuseSettings wide = narrow;
    wide.maxWidth = 900.0;
    const std::optional<Size> size = endedLayout->MeasureFromLines(ReuseRequest({}, wide, nullptr), ended);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, TextLayout::Create(ReuseRequest(ended, wide, nullptr))->GetSize());
}

// A note whose lines wrap grows or shrinks by a little as its widest line
// changes: a wrapped paragraph whose every line comes again at the new width
// keeps its lines, and only those that wrap elsewhere now are formatted.
TEST(TextLayout, AWrappedParagraphKeepsItsLinesAtAWidthWhereTheyComeAgain)
{
    // Paragraphs have from 8 to 38 words, as the remainder by 7 is multiplied by 5. Every fourth
    // one has a line separator, which forces a line break inside the paragraph without ending it.
    std::string text;
    for (int paragraph = 0; paragraph < 30; ++paragraph) {
        text += "paragraph " + std::to_string(paragraph);
        for (int word = 0; word < 8 + paragraph % 7 * 5; ++word)
            text += word % 3 == 0 ? " wrapping" : " words";
        text += paragraph % 4 == 3 ? "\xE2\x80\xA8tail after a line separator\n" : "\n";
    }
    // Breaks inside a word too long for a line, between ideographs, around
    // right-to-left words and after marks.
    text += "averyveryveryverylongwordthatcannotfitonanylineatallandsomore then words\n"
            "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97"
            "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97 and words\n"
            "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 among words, "
            "e\xCC\x81te\xCC\x81 cafe\xCC\x81 and na\xC3\xAFve words after them\n";
    const ReuseSettings from { "", TextWrapping::Wrap, 300.0, TextAlignment::Left, TextTrimming::None, 0 };
    // Each paragraph laid out alone at a width: its lines' offsets.
    auto breaksOf = [](const TextLayout& layout) {
        // Begins with one paragraph for the line at offset 0. Only a newline just before a line
        // opens another, so lines after a soft break or a line separator join the current one. The
        // offsets count from the start of the text and can be compared between widths because the
        // text is the same.
        std::vector<std::vector<std::uint64_t>> paragraphs(1);
        for (const FormattedLine& line : layout.GetLines()) {
            if (line.start > 0 && layout.GetText()[line.start - 1] == '\n')
                paragraphs.emplace_back();
            paragraphs.back().push_back(line.start);
        }
        return paragraphs;
    };
    const auto before = breaksOf(*TextLayout::Create(ReuseRequest(text, from, nullptr)));
    // 0.5, 4, 11 and 60 to either side of 300, from widths where many paragraphs should wrap alike
    // to ones where few do.
    for (const double width : { 300.5, 299.5, 304.0, 296.0, 311.0, 289.0, 360.0, 240.0 }) {
        SCOPED_TRACE("at " + std::to_string(width));
        ReuseSettings to = from;
        to.maxWidth = width;
        const auto fresh = TextLayout::Create(ReuseRequest(text, to, nullptr));
        const auto after = breaksOf(*fresh);
        ASSERT_EQ(after.size(), before.size());
        // A paragraph that wraps elsewhere now: once whole for its widths, once per line.
        std::uint64_t formatsOfChanged = 0;
        // Counts the paragraphs of several lines that wrap as before. It appears only in the
        // failure message and is not checked itself.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i])
                formatsOfChanged += 1 + after[i].size();
            else if (after[i].size() > 1)
                ++kept;
        }
        // A layout that is used up, or one kept as it is, as the box's is
        // while the note measures a composition; that takes lines over at
        // wider widths only.
        for (const bool usedUp : { true, false }) {
            // The copying form is left out at narrower widths, where it may format every line and
            // the limit below would not hold.
            if (!usedUp && width < from.maxWidth)
                continue;
            SCOPED_TRACE(usedUp ? "used up" : "copied");
            ShapedTextCache counter;
            std::unique_ptr<TextLayout> previous = TextLayout::Create(ReuseRequest(text, from, &counter));
            const std::uint64_t built = counter.GetMisses();
            const auto layout = usedUp
                ? TextLayout::CreateReusing(ReuseRequest(text, to, &counter), std::move(previous))
                : TextLayout::CreateReusing(ReuseRequest(text, to, &counter), *previous);
            // The line after the last separator is laid out again too.
            EXPECT_LE(counter.GetMisses() - built, formatsOfChanged + 1) << kept << " wrapped paragraphs wrap alike";
            ExpectSameLayout(*layout, *fresh);
        }
    }
}

// A note whose lines wrap measures its text at the widest it may grow on
// each key, from the box's layout of that key: a wrapped paragraph is laid
// out at that width once and then only where an edit changed it, also as
// the box takes over a layout at another width, and the size is the fresh
// layout's to the last bit after every step.
TEST(TextLayout, MeasuresFromLinesAfterEditsLayOutOnlyTheChangedParagraphs)
{
    std::string start;
    // Every third line is short and fits both widths. The others are long enough to wrap in the
    // box and at the measuring width, so there is something to lay out twice.
    for (int line = 0; line < 40; ++line) {
        start += line % 3 == 1 ? "line " + std::to_string(line) + "\n"
                               : "paragraph " + std::to_string(line)
                + " of words enough to wrap at the box's width and at the widest the note may grow to, "
                  "with words and more words after them until it does\n";
    }
    start += "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 right-to-left words among the left-to-right ones, long enough "
             "to wrap at the box's width and at the widest width as well, \xE6\xBC\xA2\xE5\xAD\x97 too";
    const double boxWidths[] = { 180.0, 230.0 };
    const double measuringWidth = 420.0;
    const std::string pieces[] = { "x", "two words", "\n", "one\ntwo\nthree\n",
        "a long inserted run of several words that wraps at the box's width", "" };
    for (const unsigned seed : { 3u, 4u, 5u }) {
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
        std::string text = start;
        ReuseSettings box { "", TextWrapping::Wrap, boxWidths[0], TextAlignment::Left, TextTrimming::None, 0 };
        ReuseSettings widest = box;
        widest.maxWidth = measuringWidth;
        ShapedTextCache cache;
        cache.SetMaxEntries(64);
        cache.SetMaxBytes(1 << 20);
        std::unique_ptr<TextLayout> layout = TextLayout::Create(ReuseRequest(text, box, &cache));
        for (int step = 0; step < 60 && !::testing::Test::HasFailure(); ++step) {
            // A key, the box at another width, or the box taking over the
            // note's layout at the widest width, as after a paste.
            const std::size_t kind = step == 0 ? 7 : pick(8);
            std::string what;
            // No limit unless a branch below sets one: 24 after an edit and 0 after the way
            // through the widest width. A change of the box width alone keeps this value, so only
            // the size is checked then.
            std::uint64_t mostFormatted = std::numeric_limits<std::uint64_t>::max();
            if (kind < 6) {
                const std::size_t position = pick(text.size() + 1);
                const std::size_t removed = std::min<std::size_t>(pick(3) == 0 ? pick(30) : 0, text.size() - position);
                const std::string& inserted = pieces[pick(std::size(pieces))];
                // Not an edit that leaves ill-formed text between the bytes of a character.
                const std::string edited = std::string(text).replace(position, removed, inserted);
                // The text has multi-byte characters, and a random position can fall inside one.
                // Such a step is dropped whole before text or the layout is touched, so the two
                // stay in step; it still counts as one of the 60.
                if (!IsWellFormedUtf8(edited))
                    continue;
                text = edited;
                what = std::to_string(position) + " less " + std::to_string(removed) + " plus \"" + inserted + "\"";
                TextLayoutRequest request = ReuseRequest({}, box, &cache);
                request.edit = TextLayoutEdit { position, removed, inserted };
                layout = TextLayout::CreateReusing(std::move(request), std::move(layout));
                // The paragraphs around the edit, each once whole for its
                // widths and once per line at the widest width.
                mostFormatted = 24;
            } else if (kind == 6) {
                box.maxWidth = boxWidths[pick(std::size(boxWidths))];
                what = "the box at " + std::to_string(box.maxWidth);
                layout = TextLayout::CreateReusing(ReuseRequest(text, box, &cache), std::move(layout));
            } else {
                what = "the box takes over the layout at the widest width";
                // The layout goes to 420 and straight back to the box's width. The result shows
                // the box's lines, yet it has to give the size at 420 without formatting anything.
                layout = TextLayout::CreateReusing(ReuseRequest(text, widest, &cache), std::move(layout));
                layout = TextLayout::CreateReusing(ReuseRequest(text, box, &cache), std::move(layout));
                mostFormatted = 0;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + what);
            // A cache that keeps nothing counts every line formatted as a miss.
            ShapedTextCache counter;
            const std::optional<Size> size = layout->MeasureFromLines(ReuseRequest({}, widest, &counter), text);
            ASSERT_TRUE(size.has_value());
            const Size fresh = TextLayout::Create(ReuseRequest(text, widest, nullptr))->GetSize();
            EXPECT_EQ(size->width, fresh.width);
            EXPECT_EQ(size->height, fresh.height);
            EXPECT_LE(counter.GetMisses(), mostFormatted);
        }
    }
}

// A layout answers for another request only where laying the text out again
// would give its very lines: then the two sizes agree to the last bit.
TEST(TextLayout, ALayoutHasTheLinesOfARequestOnlyWhereItWouldLayTheTextOutAlike)
{
    const std::string text = "alpha beta\ngamma delta epsilon zeta\n\niota";
    const ReuseSettings narrow { "", TextWrapping::Wrap, 400.0, TextAlignment::Left, TextTrimming::None, 0 };
    struct Case {
        const char* name;
        std::string text;
        double maxWidth;
        TextAlignment alignment;
        double fontSize;
        bool expected;
    };
    // At 400 each of the four paragraphs fits on one line, so a larger width changes nothing for
    // left-aligned text, while centred text would move. The false rows do not claim that a fresh
    // layout would differ; only the true ones are compared with one.
    const Case cases[] = {
        { "the same request", text, 400.0, TextAlignment::Left, 16.0, true },
        { "wider, where no line wrapped", text, 900.0, TextAlignment::Left, 16.0, true },
        { "narrower", text, 390.0, TextAlignment::Left, 16.0, false },
        { "another text", text + "x", 400.0, TextAlignment::Left, 16.0, false },
        { "wider but centred", text, 900.0, TextAlignment::Center, 16.0, false },
        { "another font size", text, 900.0, TextAlignment::Left, 17.0, false },
    };
    const auto layout = TextLayout::Create(ReuseRequest(text, narrow, nullptr));
    ASSERT_EQ(layout->GetLines().size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayoutRequest request = ReuseRequest({}, narrow, nullptr);
        request.maxWidth = c.maxWidth;
        request.alignment = c.alignment;
        request.fontSize = c.fontSize;
        EXPECT_EQ(layout->HasTheLinesOf(request, c.text), c.expected);
        if (c.expected) {
            request.text = c.text;
            ExpectSameLayout(*layout, *TextLayout::Create(std::move(request)));
        }
    }
    // A paragraph wrapped at the narrower width may wrap elsewhere at a wider one.
    ReuseSettings narrower = narrow;
    // At 100 some paragraphs wrap, which the line count confirms. Asking for 400 then has to give
    // false although it is wider, while the width of the layout itself still gives true.
    narrower.maxWidth = 100.0;
    const auto wrapped = TextLayout::Create(ReuseRequest(text, narrower, nullptr));
    ASSERT_GT(wrapped->GetLines().size(), 4u);
    EXPECT_FALSE(wrapped->HasTheLinesOf(ReuseRequest({}, narrow, nullptr), text));
    EXPECT_TRUE(wrapped->HasTheLinesOf(ReuseRequest({}, narrower, nullptr), text));
}

} // namespace
} // namespace Tovalin
