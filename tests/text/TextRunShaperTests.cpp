#include "tovalin/text/TextRunShaper.h"

#include "TextFonts.h"
#include "tovalin/runtime/HashPointer.h"
#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

TextShapingProperties DejaVuProperties(double letterSpacing = 0.0)
{
    TextShapingProperties properties;
    // The recorded hashes are taken from runs shaped at this size, so a new value here changes the
    // widths they cover.
    properties.fontSize = 20.0;
    properties.fontRequest.family.Name = "DejaVu Sans";
    properties.letterSpacing = letterSpacing;
    FontManager::Instance().TryGetGlyphTypeface(properties.fontRequest, properties.primaryTypeface);
    return properties;
}

std::vector<TextShapedRun> Shape(const std::string& text, const TextShapingProperties& properties, std::int32_t direction = 0)
{
    // The whole text is analysed and shaped as one range. Callers pass direction 0 for a
    // left-to-right paragraph and 1 for a right-to-left one.
    const UnicodeTextAnalysis analysis(text, direction, "");
    return TextRunShaper::Instance().ShapeText(analysis, 0, text.size(), properties);
}

// Runs must arrive in screen order with no gaps: the first starts at 0 and each later one where
// the widths before it end. Widths of 30 and 12, for instance, require x values of 0 and 30.
void ExpectXFollowsWidths(const std::vector<TextShapedRun>& runs)
{
    double x = 0.0;
    for (const TextShapedRun& run : runs) {
        EXPECT_DOUBLE_EQ(run.x, x);
        x += run.width;
    }
}

// Shapes every run as one glyph of advance 10 per byte, all in cluster 0: one ligature.
struct LigatureShaper final : ITextShaper {
    std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest&) override
    {
        // The size counts UTF-8 bytes, not letters: "ab" gives an advance of 20, while two Hebrew
        // letters take four bytes and give 40.
        return { ShapedGlyph { 1, 0, 10.0 * static_cast<double>(text.size()), 0.0, 0.0 } };
    }
};

// Installs a shaper for the current thread and puts the earlier one back on destruction, which
// also happens when a failed ASSERT returns early. The shaper is not owned, so it must be declared
// before this object in order to outlive it.
struct ShaperOverride {
    explicit ShaperOverride(ITextShaper* shaper)
        : previous(ITextShaper::SetCurrentForThread(shaper))
    {
    }
    ~ShaperOverride() { ITextShaper::SetCurrentForThread(previous); }
    ITextShaper* previous;
};

TEST(TextRunShaper, RangeChecksRefuseWithTheirSentences)
{
    struct Case {
        std::size_t TextLength, Start, Length;
        int Expected; // 0 accepted, 1 out of range, 2 too long
    };
    // The edges matter here. An empty range at the very end (10+0 of 10) is accepted, but 5+6
    // reaches 11 and is refused. The length limit is 2147483647 and applies to the length alone:
    // the last row starts beyond that value and still passes, since 2147483648 + 852516352 is
    // exactly 3000000000. Only sizes are passed, so no huge text is allocated.
    const Case cases[] = {
        { 10, 0, 10, 0 },
        { 10, 10, 0, 0 },
        { 10, 11, 0, 1 },
        { 10, 5, 6, 1 },
        { 3000000000u, 0, 2147483647u, 0 },
        { 3000000000u, 0, 2147483648u, 2 },
        { 3000000000u, 2147483648u, 852516352u, 0 },
    };
    for (const Case& c : cases) {
        try {
            TextRunShaper::CheckShapingRange(c.TextLength, c.Start, c.Length);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here if
            // the range is accepted.
            EXPECT_EQ(c.Expected, 0) << c.Start << "+" << c.Length;
        } catch (const std::length_error& error) {
            EXPECT_EQ(c.Expected, 2);
            EXPECT_STREQ(error.what(), "Text shaping input exceeds the supported run-local offset range.");
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(c.Expected, 1);
            EXPECT_STREQ(error.what(), "Text shaping range is outside the analyzed text.");
        }
    }
    const UnicodeTextAnalysis analysis("abc", 0, "");
    // ShapeText must apply the range check as well: 2+2 ends at 4, past the three bytes of "abc".
    EXPECT_THROW(TextRunShaper::Instance().ShapeText(analysis, 2, 2, DejaVuProperties()), std::out_of_range);
}

TEST(TextRunShaper, EmptyRangeGivesOneEmptyRun)
{
    const UnicodeTextAnalysis analysis("abc", 0, "");
    const auto runs = TextRunShaper::Instance().ShapeText(analysis, 1, 0, DejaVuProperties());
    // An empty range still yields a run, not an empty list. The ASSERT stops the test before
    // runs[0] is read if that changes.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].Text.empty());
    EXPECT_TRUE(runs[0].Glyphs.empty());
    EXPECT_EQ(runs[0].x, 0.0);
    EXPECT_TRUE(runs[0].IsMonotonic);
}

TEST(TextRunShaper, LatinLineIsOneMonotonicRun)
{
    const auto runs = Shape("Hello", DejaVuProperties());
    ASSERT_EQ(runs.size(), 1u);
    const TextShapedRun& run = runs[0];
    EXPECT_EQ(run.ScriptTag, 0x4C61746Eu);
    EXPECT_EQ(run.Script, 1);
    EXPECT_FALSE(run.IsRightToLeft);
    EXPECT_TRUE(run.IsMonotonic);
    ASSERT_EQ(run.CaretStops.size(), 5u);
    double width = 0.0;
    // Each stop must begin where the advances of the earlier glyphs end. Using one index for stops
    // and glyphs works only while every letter has its own glyph, so a word that forms ligatures
    // would not suit this loop.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.CaretStops[i].offset, i);
        EXPECT_DOUBLE_EQ(run.CaretStops[i].x, width);
        width += run.Glyphs[i].advance;
    }
    EXPECT_DOUBLE_EQ(run.width, width);
}

TEST(TextRunShaper, MixedLatinAndArabicSplitsByLevelAndOrdersVisually)
{
    // "abc " + beh teh theh
    const std::string text = "abc \xD8\xA8\xD8\xAA\xD8\xAB";
    const auto runs = Shape(text, DejaVuProperties());
    // The number of Latin runs is left open, so the checks below use the first and last run
    // instead of fixed indexes.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.front().Start, 0u);
    const TextShapedRun& arabic = runs.back();
    // Start is a byte offset into the text, and "abc " takes four bytes. It keeps that value when
    // the paragraph direction moves the run on screen.
    EXPECT_EQ(arabic.Start, 4u);
    EXPECT_TRUE(arabic.IsRightToLeft);
    EXPECT_FALSE(arabic.IsMonotonic);
    EXPECT_EQ(arabic.ScriptTag, 0x41726162u);
    EXPECT_EQ(arabic.Script, 5);
    // One stop for each letter, not for each byte: the three letters take six bytes.
    ASSERT_EQ(arabic.CaretStops.size(), 3u);
    // The first letter is read first, so it sits rightmost.
    EXPECT_GT(arabic.CaretStops[0].x, arabic.CaretStops[1].x);
    EXPECT_GT(arabic.CaretStops[1].x, arabic.CaretStops[2].x);
    ExpectXFollowsWidths(runs);

    // In a right-to-left paragraph the Arabic run comes first on screen.
    const auto reversed = Shape(text, DejaVuProperties(), 1);
    ASSERT_GE(reversed.size(), 2u);
    EXPECT_EQ(reversed.front().Start, 4u);
    ExpectXFollowsWidths(reversed);
}

TEST(TextRunShaper, MissingGlyphsSplitIntoAFallbackRunAtGraphemeBoundaries)
{
    // The literal is split before "cd" because a hex escape takes in every hex digit that follows,
    // so c and d would become part of the last escape.
    const std::string text = "ab\xE4\xB8\xAD\xE6\x96\x87" "cd";
    const auto properties = DejaVuProperties();
    const auto runs = Shape(text, properties);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "ab");
    EXPECT_EQ(runs[1].Text, "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(runs[2].Text, "cd");
    EXPECT_TRUE(TextRunShaper::SameTypeface(runs[0].Typeface, properties.primaryTypeface));
    // Needs an installed fallback face whose path contains "CJK"; the path is printed on failure
    // to show which face was chosen.
    EXPECT_NE(runs[1].Typeface->GetPath().find("CJK"), std::string::npos) << runs[1].Typeface->GetPath();
    EXPECT_EQ(runs[1].ScriptTag, 0x48616E69u);
    ExpectXFollowsWidths(runs);

    // The range is given in bytes: 2+3 is the first Han character, which the primary face lacks.
    // The second call asks about "a", which the primary face covers, so the result must not
    // differ.
    const auto fallback = TextRunShaper::ResolveFallbackTypeface(text, 2, 3, properties.fontRequest, properties.primaryTypeface);
    EXPECT_TRUE(fallback.differs);
    EXPECT_FALSE(fallback.primaryKept);
    const auto kept = TextRunShaper::ResolveFallbackTypeface(text, 0, 1, properties.fontRequest, properties.primaryTypeface);
    EXPECT_FALSE(kept.differs);
}

TEST(TextRunShaper, LetterSpacingWidensAllButTheLastCluster)
{
    const double plain = Shape("ab", DejaVuProperties()).at(0).width;
    const auto spaced = Shape("ab", DejaVuProperties(2.0));
    ASSERT_EQ(spaced.size(), 1u);
    // Two clusters have one gap between them, so a spacing of 2 adds 2 to the width, not 4.
    EXPECT_NEAR(spaced[0].width, plain + 2.0, 1e-9);
    // Ties the second caret to the first glyph's advance, so spacing applied to one but not the
    // other fails here.
    EXPECT_NEAR(spaced[0].CaretStops[1].x, spaced[0].Glyphs[0].advance, 1e-9);
}

TEST(TextRunShaper, LigatureAdvanceIsSharedEvenlyInReadingOrder)
{
    LigatureShaper shaper;
    const ShaperOverride scope(&shaper);
    struct Case {
        const char* Text;
        std::int32_t Direction;
        double FirstX;
    };
    // For "ab" the single glyph is 20 wide, so the stops are 10 wide and start at 0 and 10. The
    // Hebrew pair is 40 wide, so each half is 20 and the first letter starts at 20.
    const Case cases[] = {
        { "ab", 0, 0.0 },
        // Hebrew alef bet: the first grapheme takes the rightmost half.
        { "\xD7\x90\xD7\x91", 1, 20.0 },
    };
    for (const Case& c : cases) {
        const auto runs = Shape(c.Text, DejaVuProperties(), c.Direction);
        ASSERT_EQ(runs.size(), 1u);
        const auto& stops = runs[0].CaretStops;
        ASSERT_EQ(stops.size(), 2u);
        const double half = runs[0].width / 2.0;
        EXPECT_DOUBLE_EQ(stops[0].width, half);
        EXPECT_DOUBLE_EQ(stops[1].width, half);
        EXPECT_DOUBLE_EQ(stops[0].x, c.FirstX);
        // The second letter has no glyph of its own, so its stop points back to the cluster of the
        // shared glyph.
        EXPECT_EQ(stops[1].cluster, 0u);
    }
}

// Every field of every run, doubles to the last bit.
std::string DescribeRuns(const std::vector<TextShapedRun>& runs)
{
    std::string out;
    // Bounds each formatted line to 159 characters, and snprintf cuts the rest. The run text is
    // appended directly below, so its length is not limited.
    char buffer[160];
    // The values pass through C variadic arguments, so their types must match the format. That is
    // why offsets are cast for %llu and strings are passed as c_str().
    auto add = [&](const char* format, auto... values) {
        std::snprintf(buffer, sizeof buffer, format, values...);
        out += buffer;
    };
    for (const TextShapedRun& run : runs) {
        // %a writes a double in hexadecimal without rounding, so a change in the last bit alters
        // the hash. Any edit to these format strings also invalidates every recorded value.
        add("run %llu+%llu x=%a w=%a script=%d/%08x level=%u rtl=%d mono=%d\n",
            static_cast<unsigned long long>(run.Start), static_cast<unsigned long long>(run.Length), run.x, run.width,
            run.Script, run.ScriptTag, unsigned(run.BidiLevel), int(run.IsRightToLeft), int(run.IsMonotonic));
        // A run without a typeface gets no face line. Otherwise the font's path is part of the
        // hashed text, so moving a font file can change the result without any change in shaping.
        if (run.Typeface)
            add("  face %s#%d %s %d/%d/%d\n", run.Typeface->GetPath().c_str(), run.Typeface->GetFaceIndex(),
                run.Typeface->GetFamilyName().c_str(), run.Typeface->GetStyle(), run.Typeface->GetWeight(),
                run.Typeface->GetStretch());
        out += "  text " + run.Text + "\n";
        for (const ShapedGlyph& glyph : run.Glyphs)
            add("  glyph %u @%u %a %a %a\n", glyph.glyph, glyph.cluster, glyph.advance, glyph.xOffset, glyph.yOffset);
        for (const RunCaretStop& stop : run.CaretStops)
            add("  stop %u+%u %a %a @%u\n", stop.offset, stop.length, stop.x, stop.width, stop.cluster);
    }
    return out;
}

// The shapes the grapheme-by-grapheme fallback walk gave before it learnt to
// skip graphemes the primary face covers; any faster path must give them bit for bit.
TEST(TextRunShaper, ShapesMatchTheRecordedGraphemeWalk)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::int32_t Direction = 0;
        std::size_t Start = 0;
        // npos stands for the rest of the text and is cut to the real length before shaping.
        std::size_t Length = std::string::npos;
        double LetterSpacing = 0.0;
        bool WithoutPrimary = false;
        std::uint64_t Expected = 0;
    };
    const Case cases[] = {
        { "latin", "Shaping costs less when the primary face covers the line.", 0, 0, std::string::npos, 0.0, false, 0x19aabf7cae8c953bull },
        { "ligatures and spacing", "office fluff, 'quoted' -- done", 0, 0, std::string::npos, 1.5, false, 0x432ab84a5411a36full },
        { "middle of a line", "keep only the middle part here", 0, 5, 14, 0.0, false, 0x1592869e1b41b01aull },
        { "combining marks", "e\xCC\x81le\xCC\x80ve n\xCC\x83o a\xCC\x8A\xCC\x81", 0, 0, std::string::npos, 0.0, false, 0x1590d95f8b1fc578ull },
        { "greek and cyrillic", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 0, 0, std::string::npos, 0.0, false, 0x130e8120841f1e38ull },
        { "emoji zwj and keycap",
            "hi \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xE2\x9D\xA4\xEF\xB8\x8F 1\xEF\xB8\x8F\xE2\x83\xA3!",
            0, 0, std::string::npos, 0.0, false, 0xc2f27106bdb49e1cull },
        { "han thai and devanagari fallback",
            "ab \xE4\xB8\xAD\xE6\x96\x87 \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
            "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 cd",
            0, 0, std::string::npos, 0.0, false, 0x195629172f3546d4ull },
        { "arabic in a left-to-right line", "abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 123 \xD8\xA8\xD8\xAA def", 0, 0, std::string::npos, 0.0, false, 0xbd4258ae8216caadull },
        { "hebrew paragraph", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ", 1, 0, std::string::npos, 0.0, false, 0x8f2f2425b0a15950ull },
        { "missing glyphs", "a\xF4\x8F\xBF\xBD b\xCD\xB8 c\xEE\x80\x80\xEF\xBF\xBD", 0, 0, std::string::npos, 0.0, false, 0xe3e4075765076e36ull },
        { "ignorables and controls", "\xE2\x80\x8C" "ab\tc\xE2\x80\x8B" "d\xE2\x81\xA0" "e\n", 0, 0, std::string::npos, 0.0, false, 0xa089ab4c9f415345ull },
        { "no primary typeface", "plain \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", 0, 0, std::string::npos, 0.0, true, 0x8361ee3476ef1086ull },
    };
    for (const Case& c : cases) {
        TextShapingProperties properties = DejaVuProperties(c.LetterSpacing);
        // Only the resolved face is cleared; the font request still names the family, so shaping
        // has to find faces from that.
        if (c.WithoutPrimary)
            properties.primaryTypeface = nullptr;
        const UnicodeTextAnalysis analysis(c.Text, c.Direction, "");
        // Start must not exceed the text size, or the unsigned subtraction wraps. For the row with
        // start 5 and length 14 the text has 30 bytes, so min(14, 25) keeps 14 and the range ends
        // inside the word "middle".
        const std::size_t length = std::min(c.Length, c.Text.size() - c.Start);
        const std::string description
            = DescribeRuns(TextRunShaper::Instance().ShapeText(analysis, c.Start, length, properties));
        // On a mismatch the message gives the new hash in hex and the full description, since the
        // hash alone does not show which field moved.
        EXPECT_EQ(Internal::Fnv1a64(description), c.Expected)
            << c.Name << std::hex << " 0x" << Internal::Fnv1a64(description) << "\n" << description;
    }
}

// One glyph per byte of advance 10, with one glyph's values replaced.
struct OddGlyphShaper final : ITextShaper {
    // Must be less than the byte length of the shaped text, because the glyph at this position is
    // overwritten without a bounds check.
    std::size_t index = 0;
    ShapedGlyph odd;
    std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest&) override
    {
        std::vector<ShapedGlyph> glyphs;
        for (std::size_t i = 0; i < text.size(); ++i)
            glyphs.push_back(ShapedGlyph { 1, static_cast<std::uint32_t>(i), 10.0, 0.0, 0.0 });
        // The cluster given in a test row is replaced by the glyph's real position, which keeps
        // clusters in step with the bytes.
        odd.cluster = static_cast<std::uint32_t>(index);
        glyphs[index] = odd;
        return glyphs;
    }
};

TEST(TextRunShaper, OneGlyphRunsAreMonotonicOnlyWithFiniteOrderedExtents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* Name;
        ShapedGlyph Odd;
        bool Monotonic;
        double OddX, OddWidth;
    };
    // Two plain glyphs come first, so the odd one starts at 20. An advance of -4 spans 20 back to
    // 16, which gives x 16 and width 4. A bad offset leaves x and width alone but still costs the
    // run its monotonic flag.
    const Case cases[] = {
        { "plain", { 1, 0, 10.0, 0.0, 0.0 }, true, 20.0, 10.0 },
        { "zero advance", { 1, 0, 0.0, 0.0, 0.0 }, true, 20.0, 0.0 },
        { "negative advance", { 1, 0, -4.0, 0.0, 0.0 }, false, 16.0, 4.0 },
        { "advance not a number", { 1, 0, nan, 0.0, 0.0 }, false, 20.0, 0.0 },
        // Sharing an infinite extent leaves its start not a number.
        { "infinite advance", { 1, 0, inf, 0.0, 0.0 }, false, nan, inf },
        { "infinite x offset", { 1, 0, 10.0, inf, 0.0 }, false, 20.0, 10.0 },
        { "y offset not a number", { 1, 0, 10.0, 0.0, nan }, false, 20.0, 10.0 },
    };
    OddGlyphShaper shaper;
    shaper.index = 2;
    const ShaperOverride scope(&shaper);
    for (const Case& c : cases) {
        shaper.odd = c.Odd;
        const auto runs = Shape("abcd", DejaVuProperties());
        ASSERT_EQ(runs.size(), 1u) << c.Name;
        const auto& stops = runs[0].CaretStops;
        ASSERT_EQ(stops.size(), 4u) << c.Name;
        EXPECT_EQ(runs[0].IsMonotonic, c.Monotonic) << c.Name;
        // A NaN never equals itself, so two NaNs are matched explicitly; plain equality already
        // handles infinities.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_PRED2(same, stops[2].x, c.OddX) << c.Name;
        EXPECT_PRED2(same, stops[2].width, c.OddWidth) << c.Name;
        EXPECT_EQ(stops[0].x, 0.0) << c.Name;
        EXPECT_EQ(stops[1].x, 10.0) << c.Name;
    }
}

TEST(TextRunShaper, SameTypefaceComparesIdentityThenFields)
{
    const auto a = TestFonts::FromFile(TestFonts::DejaVuSansPath);
    const auto b = TestFonts::FromFile(TestFonts::DejaVuSansPath);
    const auto other = TestFonts::FromFile(TestFonts::NotoArabicPath);
    EXPECT_TRUE(TextRunShaper::SameTypeface(nullptr, nullptr));
    // Both come from separate loads of one path, so they must count as the same face even if they
    // are distinct objects.
    EXPECT_TRUE(TextRunShaper::SameTypeface(a, b));
    EXPECT_FALSE(TextRunShaper::SameTypeface(a, nullptr));
    EXPECT_FALSE(TextRunShaper::SameTypeface(a, other));
}

} // namespace
} // namespace Tovalin
