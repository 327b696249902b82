/*
 * Shapes short strings and checks the glyphs, clusters and advances that come back. With a font
 * file, HarfBuzz picks real glyphs by script, direction and features; without one, each code point
 * becomes a placeholder glyph. Clusters are byte offsets into the text in both cases. The last
 * test covers how ITextShaper::Current() chooses between a thread's override and the default
 * shaper.
 */
#include "tovalin/text/HarfBuzzTextShaper.h"

#include "TextFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin {
namespace {

TextShapingRequest RequestFor(std::shared_ptr<GlyphTypeface> typeface, double size = 20.0)
{
    TextShapingRequest request;
    request.typeface = std::move(typeface);
    request.size = size;
    return request;
}

TEST(HarfBuzzTextShaper, EmptyTextGivesNoGlyphs)
{
    HarfBuzzTextShaper shaper;
    EXPECT_TRUE(shaper.Shape("", RequestFor(nullptr)).empty());
    EXPECT_TRUE(shaper.Shape("", RequestFor(TestFonts::FromFile(TestFonts::DejaVuSansPath))).empty());
}

TEST(HarfBuzzTextShaper, WithoutAFontShapesPlaceholdersPerCodePoint)
{
    HarfBuzzTextShaper shaper;
    struct Case {
        const char* Text;
        std::uint32_t Glyph;
        double Advance;
    };
    // Placeholders use the code point as glyph number. At size 14 the advance is 7.7, which is
    // 0.55 of the size, while line breaks and invisible format characters get none. The cases sit
    // at the edges of the zero-width ranges: U+202E has no width, but its neighbour U+202F, a
    // narrow space, has the full one.
    const Case cases[] = {
        { "A", 'A', 7.7 },
        { "\xE4\xB8\xAD", 0x4E2D, 7.7 },
        { "\n", 0x0A, 0.0 },
        { "\r", 0x0D, 0.0 },
        { "\xE2\x80\x8B", 0x200B, 0.0 },
        { "\xE2\x80\x8F", 0x200F, 0.0 },
        { "\xE2\x80\xAA", 0x202A, 0.0 },
        { "\xE2\x80\xAE", 0x202E, 0.0 },
        { "\xE2\x81\xA0", 0x2060, 0.0 },
        { "\xE2\x81\xA9", 0x2069, 0.0 },
        { "\xE2\x80\xAF", 0x202F, 7.7 },
    };
    for (const Case& c : cases) {
        const auto glyphs = shaper.Shape(c.Text, RequestFor(nullptr, 14.0));
        ASSERT_EQ(glyphs.size(), 1u) << c.Text;
        EXPECT_EQ(glyphs[0].glyph, c.Glyph);
        EXPECT_EQ(glyphs[0].cluster, 0u);
        EXPECT_DOUBLE_EQ(glyphs[0].advance, c.Advance) << std::hex << c.Glyph;
    }
    const auto typefaceWithoutFile = FontManager::MakeGlyphTypefaceWithoutFile(Typeface {});
    // The literal is split because B is a hex digit and would otherwise join the \xFF escape. The
    // invalid byte turns into U+FFFD and uses up one byte, so B follows at cluster 2.
    const auto broken = shaper.Shape("A\xFF" "B", RequestFor(typefaceWithoutFile, 14.0));
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ(broken[1].glyph, 0xFFFDu);
    EXPECT_EQ(broken[1].cluster, 1u);
    EXPECT_EQ(broken[2].cluster, 2u);
}

TEST(HarfBuzzTextShaper, SizeNotAboveZeroShapesAtFourteen)
{
    HarfBuzzTextShaper shaper;
    const auto typeface = TestFonts::FromFile(TestFonts::DejaVuSansPath);
    const double at14 = shaper.Shape("H", RequestFor(typeface, 14.0)).at(0).advance;
    // NaN fails every comparison, so it has to be caught by asking whether the size is above zero,
    // not whether it is zero or less.
    for (double size : { 0.0, -2.0, std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_DOUBLE_EQ(shaper.Shape("H", RequestFor(typeface, size)).at(0).advance, at14);
        EXPECT_DOUBLE_EQ(shaper.Shape("H", RequestFor(nullptr, size)).at(0).advance, 7.7);
    }
    // A size beyond the 26.6 range is clamped, not converted out of range.
    EXPECT_FALSE(shaper.Shape("H", RequestFor(typeface, 1e12)).empty());
}

TEST(HarfBuzzTextShaper, LatinShapesRealGlyphsAtTheSize)
{
    HarfBuzzTextShaper shaper;
    const auto typeface = TestFonts::FromFile(TestFonts::DejaVuSansPath);
    const auto small = shaper.Shape("Hello", RequestFor(typeface, 10.0));
    const auto large = shaper.Shape("Hello", RequestFor(typeface, 20.0));
    ASSERT_EQ(small.size(), 5u);
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_EQ(small[i].cluster, i);
        // A glyph number equal to the character would point to placeholders instead of glyphs from
        // the font.
        EXPECT_NE(small[i].glyph, static_cast<std::uint32_t>("Hello"[i]));
        // The tolerance leaves room for rounding, since 26.6 positions move in steps of 1/64.
        EXPECT_NEAR(large[i].advance, 2.0 * small[i].advance, 0.05);
    }
}

TEST(HarfBuzzTextShaper, RightToLeftGivesVisualOrderWithDecreasingClusters)
{
    HarfBuzzTextShaper shaper;
    struct Case {
        const char* Path;
        const char* Text;
        TextScript Script;
        std::uint32_t Tag;
    };
    // Each letter takes two bytes, so the four Hebrew letters should come back with clusters 6, 4,
    // 2, 0. The last case names the wrong script but carries the Arabic tag.
    const Case cases[] = {
        { TestFonts::DejaVuSansPath, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", TextScript::Unknown, 0 },
        { TestFonts::NotoArabicPath, "\xD8\xA8\xD8\xA8\xD8\xA8", TextScript::Arabic, 0 },
        { TestFonts::NotoArabicPath, "\xD8\xA8\xD8\xA8\xD8\xA8", TextScript::Latin, 0x41726162 },
    };
    for (const Case& c : cases) {
        auto request = RequestFor(TestFonts::FromFile(c.Path));
        request.direction = 1;
        request.script = c.Script;
        request.scriptTag = c.Tag;
        const auto glyphs = shaper.Shape(c.Text, request);
        ASSERT_GE(glyphs.size(), 3u) << c.Text;
        for (std::size_t i = 1; i < glyphs.size(); ++i)
            EXPECT_GT(glyphs[i - 1].cluster, glyphs[i].cluster) << c.Text;
    }
}

TEST(HarfBuzzTextShaper, ArabicLettersTakeTheirJoiningForms)
{
    HarfBuzzTextShaper shaper;
    auto request = RequestFor(TestFonts::FromFile(TestFonts::NotoArabicPath));
    request.direction = 1;
    request.script = TextScript::Arabic;
    const auto isolated = shaper.Shape("\xD8\xA8", request);
    const auto joined = shaper.Shape("\xD8\xA8\xD8\xA8\xD8\xA8", request);
    ASSERT_EQ(isolated.size(), 1u);
    ASSERT_EQ(joined.size(), 3u);
    // The middle beh joins on both sides and is not the isolated glyph.
    EXPECT_NE(joined[1].glyph, isolated[0].glyph);
}

TEST(HarfBuzzTextShaper, TagWinsOverScriptAndNeitherLeavesTheScriptToGuessing)
{
    HarfBuzzTextShaper shaper;
    auto request = RequestFor(TestFonts::FromFile(TestFonts::NotoArabicPath));
    // A lone letter has no neighbour to join, so shaping it before any script is set still gives
    // the isolated form to compare with.
    request.direction = 1;
    const auto isolated = shaper.Shape("\xD8\xA8", request);
    ASSERT_EQ(isolated.size(), 1u);
    struct Case {
        TextScript Script;
        std::uint32_t Tag;
        bool Joins;
    };
    // A tag other than 0 decides, whatever the script says. With no tag, a known script is obeyed
    // even if it is wrong for the text, and Latin then leaves the letters unjoined. An unknown or
    // out-of-range script is guessed from the text, so the Arabic letters join.
    const Case cases[] = {
        { TextScript::Arabic, 0, true },
        { TextScript::Latin, 0, false },
        { TextScript::Latin, 0x41726162, true }, // Arab
        { TextScript::Arabic, 0x4C61746E, false }, // Latn
        { TextScript::Unknown, 0, true },
        { static_cast<TextScript>(99), 0, true },
    };
    for (const Case& c : cases) {
        request.script = c.Script;
        request.scriptTag = c.Tag;
        const auto glyphs = shaper.Shape("\xD8\xA8\xD8\xA8\xD8\xA8", request);
        // Three glyphs make index 1 the middle letter in either direction, the one whose form
        // tells joining from not joining.
        ASSERT_EQ(glyphs.size(), 3u);
        EXPECT_EQ(glyphs[1].glyph != isolated[0].glyph, c.Joins) << static_cast<int>(c.Script) << " " << c.Tag;
    }
}

TEST(HarfBuzzTextShaper, RaisedMarkHasANegativeYOffset)
{
    HarfBuzzTextShaper shaper;
    // No precomposed X with acute exists, so the accent is a mark the font lifts over the capital.
    const auto glyphs = shaper.Shape("X\xCC\x81", RequestFor(TestFonts::FromFile(TestFonts::DejaVuSansPath)));
    ASSERT_EQ(glyphs.size(), 2u);
    // The accent starts at byte 1 but shares the cluster of its base letter.
    EXPECT_EQ(glyphs[1].cluster, 0u);
    // Here y grows downwards, so a raised mark has a negative offset.
    EXPECT_LT(glyphs[1].yOffset, 0.0);
}

TEST(HarfBuzzTextShaper, FeaturesSwitchLigaturesAndBadNamesAreDropped)
{
    HarfBuzzTextShaper shaper;
    auto request = RequestFor(TestFonts::FromFile(TestFonts::DejaVuSansPath));
    const auto withLigatures = shaper.Shape("ffi", request);
    // The value 0 turns off the ligatures that the first call had by default. An OpenType tag has
    // four characters, so "not a tag!" cannot be one; it must not disturb the valid feature beside
    // it.
    request.features = { FontFeature { "liga", 0 }, FontFeature { "", 1 }, FontFeature { "not a tag!", 1 } };
    const auto without = shaper.Shape("ffi", request);
    EXPECT_EQ(without.size(), 3u);
    EXPECT_LT(withLigatures.size(), without.size());
}

TEST(HarfBuzzTextShaper, CurrentIsTheThreadOverrideElseTheDefault)
{
    struct FixedShaper final : ITextShaper {
        std::vector<ShapedGlyph> Shape(std::string_view, const TextShapingRequest&) override { return { {} }; }
    } fixed;
    // Taken before the override is set, so the end of the test can show that the same default
    // object returns.
    ITextShaper& standard = ITextShaper::Current();
    EXPECT_NE(dynamic_cast<HarfBuzzTextShaper*>(&standard), nullptr);
    // Setting an override returns the one it replaces, and null means there was none; this is what
    // lets a caller restore it later.
    EXPECT_EQ(ITextShaper::SetCurrentForThread(&fixed), nullptr);
    EXPECT_EQ(&ITextShaper::Current(), &fixed);
    // The override is a bare pointer to a local object, so it has to be cleared before that object
    // goes out of scope.
    EXPECT_EQ(ITextShaper::SetCurrentForThread(nullptr), &fixed);
    EXPECT_EQ(&ITextShaper::Current(), &standard);
}

} // namespace
} // namespace Tovalin
