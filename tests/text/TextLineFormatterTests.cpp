/*
 * Exercises line formatting from a byte range of analyzed text to shaped runs, caret stops,
 * metrics and caret positions. Most tests build a UnicodeTextAnalysis, pass a range of it to
 * FormatLine and check the resulting FormattedLineContent; others call BuildCaretStops,
 * MeasureWidth or FormatText directly. Tests that expect exact positions keep a FixedAdvanceShaper
 * alive while they format, and their numbers then count 10 units for each code point, whatever its
 * byte length. Text offsets are UTF-8 bytes, so a Hebrew letter moves the offset by 2 and x by 10.
 */
#include "tovalin/text/TextLineFormatter.h"

#include "FixedAdvanceShaper.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

// Direction 0 gives a left-to-right paragraph even when the text starts with Hebrew, and 1 gives a
// right-to-left one. The font size of 20 also appears in the metric expectations below.
TextRunProperties LineProperties(std::int32_t direction = 0)
{
    TextRunProperties properties;
    properties.fontSize = 20.0;
    properties.font.family.Name = "DejaVu Sans";
    properties.baseDirection = direction;
    return properties;
}

// Builds a run without shaping anything, so caret logic can be tested on hand-picked geometry.
// Cluster offsets and x values are relative to the run: a cluster at 0 in a run with start 1 and x
// 10 belongs to line offset 1 and begins at x 10.
TextShapedRun SyntheticRun(std::uint64_t start, double x, bool rightToLeft, std::vector<RunCaretStop> clusters)
{
    TextShapedRun run;
    run.Start = start;
    run.x = x;
    run.IsRightToLeft = rightToLeft;
    for (const RunCaretStop& cluster : clusters) {
        // Length and width are summed from the clusters so that the run agrees with them; this has
        // to happen before the vector is moved away below.
        run.Length += cluster.length;
        run.width += cluster.width;
    }
    run.CaretStops = std::move(clusters);
    return run;
}

TEST(TextLineFormatter, RangesOutsideTheTextAreRefusedWithoutTouchingTheCache)
{
    const UnicodeTextAnalysis analysis("abc", 0, "");
    ShapedTextCache cache;
    cache.SetMaxEntries(4);
    cache.SetMaxBytes(1 << 20);
    struct Case {
        std::size_t Start, Length;
    };
    // The text has 3 bytes. The cases start past the end, start inside but end at 4, and start at
    // 0 but are one byte too long. Start 3 with length 0 is still valid, as the next test relies
    // on.
    for (const Case c : { Case { 4, 0 }, Case { 1, 3 }, Case { 0, 4 } }) {
        try {
            TextLineFormatter::Instance().FormatLine(analysis, c.Start, c.Length, LineProperties(), &cache, 0);
            FAIL() << c.Start << "+" << c.Length;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Formatted line is outside the analyzed text.");
        }
    }
    // No miss was counted, so the range is checked before the cache is asked for anything.
    EXPECT_EQ(cache.GetMisses(), 0u);
}

TEST(TextLineFormatter, AnEmptyLineHasOneEmptyRunOneStopAndThePrimaryMetrics)
{
    const UnicodeTextAnalysis analysis("abc", 0, "");
    const FormattedLineContent line
        = TextLineFormatter::Instance().FormatLine(analysis, 3, 0, LineProperties(), nullptr, 0);
    ASSERT_EQ(line.ShapedRuns().size(), 1u);
    EXPECT_TRUE(line.ShapedRuns()[0].Glyphs.empty());
    EXPECT_TRUE(line.ShapedRuns()[0].CaretStops.empty());
    ASSERT_NE(line.ShapedRuns()[0].Typeface, nullptr);
    EXPECT_EQ(line.width, 0.0);
    // The stop has offset 0 although the line starts at byte 3 of the text: stop offsets count
    // from the start of the line. The last field is 1 for a leading edge and 0 for a trailing one.
    EXPECT_EQ(line.CaretStops(), (std::vector<TextCaretStop> { { 0.0, 0, 1 } }));

    const GlyphTypeface& face = *line.ShapedRuns()[0].Typeface;
    // Typeface metrics are in font design units; dividing by units per em and multiplying by the
    // font size gives line units.
    const double scale = 20.0 / face.GetUnitsPerEm();
    EXPECT_DOUBLE_EQ(line.ascent, face.GetMetrics().ascent * scale);
    EXPECT_DOUBLE_EQ(line.descent, face.GetMetrics().descent * scale);
    EXPECT_DOUBLE_EQ(line.baseline, line.ascent + line.lineGap / 2.0);
    // Half of the line gap lies above the ascent, and the height never falls below 20, even if the
    // typeface's own metrics add up to less.
    EXPECT_DOUBLE_EQ(line.height, std::max(line.ascent + line.descent + line.lineGap, 20.0));
}

TEST(TextLineFormatter, CaretStopsTakeTheEdgeThatStartsEachGrapheme)
{
    using Stops = std::vector<TextCaretStop>;
    struct Case {
        const char* Name;
        std::vector<TextShapedRun> Runs;
        std::size_t LineLength;
        Stops Expected;
    };
    // Expected stops run from left to right by x. In the right-to-left case the first cluster
    // covers x 10 to 20, so offset 0 is at its right edge, 20, and its end, offset 2, is at 10,
    // where the next cluster begins. Where two clusters meet at the same offset and x, one stop
    // remains and it is the trailing one.
    const Case cases[] = {
        { "left to right, neighbours meet in one trailing stop",
            { SyntheticRun(0, 0.0, false, { { 0, 1, 0.0, 10.0, 0 }, { 1, 1, 10.0, 10.0, 1 } }) }, 2,
            Stops { { 0.0, 0, 1 }, { 10.0, 1, 0 }, { 20.0, 2, 0 } } },
        { "right to left starts at the right edge",
            { SyntheticRun(0, 0.0, true, { { 0, 2, 10.0, 10.0, 0 }, { 2, 2, 0.0, 10.0, 2 } }) }, 4,
            Stops { { 0.0, 4, 0 }, { 10.0, 2, 0 }, { 20.0, 0, 1 } } },
        { "a direction change gives one offset two stops",
            { SyntheticRun(0, 0.0, false, { { 0, 1, 0.0, 10.0, 0 } }),
                SyntheticRun(1, 10.0, true, { { 0, 2, 0.0, 10.0, 0 } }) },
            3, Stops { { 0.0, 0, 1 }, { 10.0, 1, 0 }, { 10.0, 3, 0 }, { 20.0, 1, 1 } } },
        { "offsets past the line are clamped", { SyntheticRun(0, 0.0, false, { { 0, 5, 0.0, 10.0, 0 } }) }, 2,
            Stops { { 0.0, 0, 1 }, { 10.0, 2, 0 } } },
        { "no clusters still give a caret", {}, 0, Stops { { 0.0, 0, 1 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLineFormatter::BuildCaretStops(c.LineLength, c.Runs), c.Expected) << c.Name;
}

TEST(TextLineFormatter, CaretXPicksTheRequestedEdgeAndClampsPastTheEnd)
{
    Testing::FixedAdvanceShaper shaper;
    // "ab " then two Hebrew letters: the right-to-left run is drawn from x 30 to 50.
    const std::string text = "ab \xD7\x90\xD7\x91";
    const UnicodeTextAnalysis analysis(text, 0, "");
    const FormattedLineContent line
        = TextLineFormatter::Instance().FormatLine(analysis, 0, text.size(), LineProperties(), nullptr, 0);
    // From left to right the stops have offsets 0, 1, 2, 3 and then 7, 5, 3, so a search that
    // assumes rising offsets would go wrong on this line.
    EXPECT_FALSE(line.caretStopsOrderedByOffset);
    struct Case {
        std::uint64_t Offset;
        bool Leading;
        double X;
    };
    // The last case shows that clamping goes by offset and not by position: the largest offset is
    // 7, at x 30, while the rightmost stop is at 50.
    const Case cases[] = {
        { 0, true, 0.0 }, { 2, true, 20.0 },
        // Offset 3 ends the left-to-right run and starts the right-to-left one.
        { 3, false, 30.0 }, { 3, true, 50.0 },
        { 7, false, 30.0 },
        // Past every stop: the stop with the largest offset.
        { 99, true, 30.0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(line.GetCaretX(c.Offset, c.Leading), c.X) << c.Offset << " " << c.Leading;

    const UnicodeTextAnalysis plain("abc", 0, "");
    const FormattedLineContent ordered = TextLineFormatter::Instance().FormatLine(plain, 0, 3, LineProperties(), nullptr, 0);
    EXPECT_TRUE(ordered.caretStopsOrderedByOffset);
    EXPECT_DOUBLE_EQ(ordered.GetCaretX(99, true), 30.0);
}

TEST(TextLineFormatter, SpaceEndingALineAfterRightToLeftTextGoesBackToTheParagraphLevel)
{
    Testing::FixedAdvanceShaper shaper;
    // Alef Bet, space, Gimel Alef; the line holds the first word and the space.
    const UnicodeTextAnalysis analysis("\xD7\x90\xD7\x91 \xD7\x92\xD7\x90", 0, "");
    // Five bytes hold two 2-byte letters and the space. Between Hebrew words the space would run
    // right to left, but whitespace at the end of a line takes the paragraph level, here left to
    // right. It therefore becomes its own run at x 20, to the right of the word, instead of being
    // drawn at the left edge.
    const FormattedLineContent line = TextLineFormatter::Instance().FormatLine(analysis, 0, 5, LineProperties(), nullptr, 0);
    const auto& runs = line.ShapedRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Start, 0u);
    EXPECT_TRUE(runs[0].IsRightToLeft);
    EXPECT_EQ(runs[1].Text, " ");
    EXPECT_FALSE(runs[1].IsRightToLeft);
    EXPECT_DOUBLE_EQ(runs[1].x, 20.0);
    EXPECT_DOUBLE_EQ(line.GetCaretX(0, true), 20.0);
    EXPECT_DOUBLE_EQ(line.GetCaretX(5, false), 30.0);
}

TEST(TextLineFormatter, LongPlainLinesKeepNoStopsAndAnswerFromTheirClusters)
{
    Testing::FixedAdvanceShaper shaper;
    // The text is exactly at the threshold, which is inclusive; the line one byte shorter,
    // formatted below from the same analysis, must store its stops again.
    const std::string text(TextLineFormatter::RunsOnlyMinimumLength, 'a');
    const UnicodeTextAnalysis analysis(text, 0, "");
    const FormattedLineContent line
        = TextLineFormatter::Instance().FormatLine(analysis, 0, text.size(), LineProperties(), nullptr, 0);
    EXPECT_TRUE(line.usesRunClusters);
    EXPECT_TRUE(line.caretStopsOrderedByOffset);
    // With no stored stops, GetCaretX has to work from the clusters of the runs and still clamp:
    // offset 3 gives 30, and an offset past the end gives the full width.
    EXPECT_EQ(line.CaretStopsPointer(), nullptr);
    EXPECT_DOUBLE_EQ(line.GetCaretX(3, false), 30.0);
    EXPECT_DOUBLE_EQ(line.GetCaretX(text.size() + 5, true), 10.0 * static_cast<double>(text.size()));

    const FormattedLineContent shorter
        = TextLineFormatter::Instance().FormatLine(analysis, 0, text.size() - 1, LineProperties(), nullptr, 0);
    EXPECT_FALSE(shorter.usesRunClusters);
    // A line of n letters has n + 1 stops, and this one has one letter fewer than the text.
    EXPECT_EQ(shorter.CaretStops().size(), text.size());
}

TEST(TextLineFormatter, ShortTextStaysInlineAndLongerTextIsShared)
{
    FormattedLineContent content;
    // Fifteen bytes is the longest text kept inline; the sixteenth moves it to shared storage.
    content.SetText("fifteen bytes!!");
    EXPECT_EQ(content.Text(), "fifteen bytes!!");
    EXPECT_EQ(content.SharedText(), nullptr);
    content.SetText("sixteen bytes!!!");
    EXPECT_EQ(content.Text(), "sixteen bytes!!!");
    ASSERT_NE(content.SharedText(), nullptr);

    // Copies share vectors until one of them writes.
    content.SetShapedRuns(std::make_shared<std::vector<TextShapedRun>>(1));
    FormattedLineContent copy = content;
    EXPECT_EQ(copy.ShapedRunsPointer(), content.ShapedRunsPointer());
    // Asking for mutable runs detaches the copy first, so the write leaves the original's x at 0.
    copy.MutableShapedRuns()[0].x = 5.0;
    EXPECT_NE(copy.ShapedRunsPointer(), content.ShapedRunsPointer());
    EXPECT_EQ(content.ShapedRuns()[0].x, 0.0);
}

TEST(TextLineFormatter, MeasureWidthIsTheWidthOfTheFormattedText)
{
    Testing::FixedAdvanceShaper shaper;
    EXPECT_DOUBLE_EQ(TextLineFormatter::Instance().MeasureWidth("abcd", LineProperties()), 40.0);
    EXPECT_DOUBLE_EQ(TextLineFormatter::Instance().MeasureWidth("", LineProperties()), 0.0);
    // A lead byte without its continuation byte is refused instead of being measured as some
    // width.
    EXPECT_THROW(TextLineFormatter::Instance().MeasureWidth("\xC3", LineProperties()), std::invalid_argument);
}

// A separator ends a bidi paragraph; text holding one still makes one line,
// its paragraphs placed one after the other.
TEST(TextLineFormatter, TextHoldingLineOrParagraphSeparatorsFormatsAsOneLine)
{
    Testing::FixedAdvanceShaper shaper;
    struct Case {
        const char* name;
        std::string text;
        std::int32_t direction;
        std::size_t codePoints;
    };
    // Separators take up width like other characters, and CR LF counts as two code points, so
    // "a\r\nb" is 40 wide.
    const Case cases[] = {
        { "paragraph separator", "a\xE2\x80\xA9" "b", 0, 3 },
        { "line separator", "a\xE2\x80\xA8" "b", 0, 3 },
        { "CR LF", "a\r\nb", 0, 4 },
        { "lone CR", "a\rb", 0, 3 },
        { "LF", "a\nb", 0, 3 },
        { "NEL", "a\xC2\x85" "b", 0, 3 },
        { "ending in a paragraph separator", "ab\xE2\x80\xA9", 0, 3 },
        { "ending in CR LF", "ab\r\n", 0, 4 },
        { "separators only", "\n\n\xE2\x80\xA9", 0, 3 },
        { "right-to-left paragraphs", "\xD7\x90\xD7\x91\n" "cd\xE2\x80\xA9\xD7\x92", 1, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormattedLineContent line;
        // The line is declared outside the macro because the macro runs its statement in a block
        // of its own.
        ASSERT_NO_THROW(line = TextLineFormatter::Instance().FormatText(c.text, LineProperties(c.direction)));
        EXPECT_EQ(line.Text(), c.text);
        EXPECT_DOUBLE_EQ(line.width, 10.0 * static_cast<double>(c.codePoints));

        std::vector<TextShapedRun> runs = line.ShapedRuns();
        // A copy is sorted by start, since bidi reordering can put runs in another order than the
        // text. Each run must then begin where the previous one ended, which rules out gaps and
        // overlaps up to the last byte.
        std::sort(runs.begin(), runs.end(), [](const TextShapedRun& a, const TextShapedRun& b) { return a.Start < b.Start; });
        std::uint64_t covered = 0;
        for (const TextShapedRun& run : runs) {
            EXPECT_EQ(run.Start, covered);
            EXPECT_GE(run.x, 0.0);
            EXPECT_LE(run.x + run.width, line.width + 1e-9);
            covered = run.Start + run.Length;
        }
        EXPECT_EQ(covered, c.text.size());
        for (const TextCaretStop& stop : line.CaretStops()) {
            EXPECT_GE(stop.x, 0.0);
            EXPECT_LE(stop.x, line.width + 1e-9);
        }
        // Only in a left-to-right paragraph is the end of the text expected at the right edge of
        // the line.
        if (c.direction == 0) {
            EXPECT_DOUBLE_EQ(line.GetCaretX(c.text.size(), false), line.width);
        }
    }

    // A range of a larger analysis that crosses a paragraph end.
    const UnicodeTextAnalysis analysis("ab\ncd", 0, "");
    // Bytes 1 to 3 are "b", the line feed and "c": three code points, so a width of 30.
    const FormattedLineContent crossing = TextLineFormatter::Instance().FormatLine(analysis, 1, 3, LineProperties(), nullptr, 0);
    EXPECT_EQ(crossing.Text(), "b\nc");
    EXPECT_DOUBLE_EQ(crossing.width, 30.0);
}

} // namespace
} // namespace Tovalin
