/*
 * Exercises the way from a font request to a usable face: matching a typeface, scoring candidate
 * entries, reading coverage from the font file, and choosing a fallback for code points the
 * primary face lacks. The tests that resolve faces share the one FontManager::Instance(), so what
 * one test caches is still there for the next, and a test about cache limits needs keys of its
 * own. The scoring and file-name tests call static functions on made-up entries and open no font.
 * Several others rely on DejaVu Sans and a CJK face being installed.
 */
#include "tovalin/text/FontManager.h"

#include "tovalin/services/localization/MessageCatalog.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/SystemFontDatabase.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Must name an installed regular file: the file test expects it to exist and also uses it as a
// parent folder that is not one, and the coverage test looks up glyphs in it.
constexpr const char* DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Fields not set here keep the defaults of Typeface, so equal arguments make equal requests, which
// the cache tests depend on.
Typeface Request(std::string family, std::int32_t weight = 400, FontStyle style = FontStyle::Normal,
    FontStretch stretch = FontStretch::Normal)
{
    Typeface request;
    request.family.Name = std::move(family);
    request.style = style;
    request.weight.Value = weight;
    request.stretch = stretch;
    return request;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TEST(FontManager, DefaultFamilyInAnyCaseResolvesTheSystemFamilyAndIsCached)
{
    auto& manager = FontManager::Instance();
    const std::string system = SystemFontDatabase::GetSystemUiFontFamily();
    for (const char* family : { "Default", "DEFAULT", "" }) {
        std::shared_ptr<GlyphTypeface> first;
        ASSERT_TRUE(manager.TryGetGlyphTypeface(Request(family), first)) << family;
        // The face reports the resolved system family, not the word asked for; a named family
        // keeps the caller's spelling instead.
        EXPECT_EQ(first->GetFamilyName(), system);
        EXPECT_FALSE(first->GetPath().empty());
        std::shared_ptr<GlyphTypeface> second;
        ASSERT_TRUE(manager.TryGetGlyphTypeface(Request(family), second));
        // Compares pointers: the second lookup has to hand back the same object, not an equal
        // copy.
        EXPECT_EQ(first, second);
    }
}

TEST(FontManager, NamedFamilyKeepsItsNameAndPicksTheWeight)
{
    std::shared_ptr<GlyphTypeface> bold;
    ASSERT_TRUE(FontManager::Instance().TryGetGlyphTypeface(Request("dejavu sans", 700), bold));
    // Matching ignores case, yet the face carries the name as it was requested, in lower case.
    EXPECT_EQ(bold->GetFamilyName(), "dejavu sans");
    EXPECT_TRUE(Contains(bold->GetPath(), "DejaVuSans-Bold.ttf")) << bold->GetPath();
    EXPECT_EQ(bold->GetUnitsPerEm(), 2048);
    // Metrics are in font units, so they are to be read against the 2048 units of the em, not as
    // pixels. Descent is a positive distance below the baseline.
    EXPECT_GT(bold->GetMetrics().ascent, 1500.0);
    EXPECT_GT(bold->GetMetrics().descent, 0.0);
}

TEST(FontManager, UnknownFamilyFallsBackToAnInstalledFace)
{
    std::shared_ptr<GlyphTypeface> typeface;
    EXPECT_TRUE(FontManager::Instance().TryGetGlyphTypeface(Request("No Such Family 1234"), typeface));
    // Success for an unknown name still has to mean a face backed by a file.
    EXPECT_FALSE(typeface->GetPath().empty());
}

// Traced with a limit of 4: 5000 to 5003 fill the cache, and asking for 5000 again makes it the
// newest. The three new keys 5004 to 5006 push out the others but leave 5000, which is then
// renewed once more. The four new keys 6004 to 6007 finally push it out, so the last request
// builds another face.
TEST(FontManager, TypefaceCacheForgetsTheLeastRecentlyUsedRequest)
{
    auto& manager = FontManager::Instance();
    auto resolve = [&](std::int32_t weight) {
        std::shared_ptr<GlyphTypeface> out;
        manager.TryGetGlyphTypeface(Request("DejaVu Sans", weight), out);
        return out;
    };
    // Weights far from any other test's, so each request is a new key.
    const std::int32_t first = 5000;
    // Held to the end of the test so that the object stays alive after eviction; otherwise a new
    // face could land at the same address and compare equal.
    const auto kept = resolve(first);
    for (std::int32_t weight = first + 1; weight < first + static_cast<std::int32_t>(FontManager::TypefaceCacheLimit);
         ++weight)
        resolve(weight);
    // A hit makes the first request the most recently used again.
    EXPECT_EQ(resolve(first), kept);
    const std::int32_t next = first + static_cast<std::int32_t>(FontManager::TypefaceCacheLimit);
    // One key fewer than the limit, the most that can be added without losing the renewed first
    // request.
    for (std::int32_t weight = next; weight < next + static_cast<std::int32_t>(FontManager::TypefaceCacheLimit) - 1;
         ++weight)
        resolve(weight);
    EXPECT_EQ(resolve(first), kept);
    // A full limit of unseen keys is needed to evict the first request. The jump of 1000 keeps
    // them apart from the previous batch as long as the limit is at most 1001; overlapping weights
    // could be hits and evict nothing.
    for (std::int32_t weight = next + 1000; weight < next + 1000 + static_cast<std::int32_t>(FontManager::TypefaceCacheLimit);
         ++weight)
        resolve(weight);
    EXPECT_NE(resolve(first), kept);
}

TEST(FontManager, MissingFileGivesDefaultMetrics)
{
    // The face index of -1 is raised to 0, and a file that cannot be opened still yields a
    // typeface, with an em of 1000 units and metrics to suit.
    const auto typeface = FontManager::MakeGlyphTypeface(Request("X"), "/nonexistent/x.ttf", -1);
    EXPECT_EQ(typeface->GetUnitsPerEm(), 1000);
    EXPECT_EQ(typeface->GetFaceIndex(), 0);
    EXPECT_EQ(typeface->GetMetrics(), FontMetrics::DefaultsFor(1000));
}

TEST(FontManager, MatchScoreWeighsWeightStyleAndStretch)
{
    struct Case {
        Typeface Asked;
        FontManager::FontEntry Entry;
        int Expected;
    };
    // The score is a distance, so lower is closer. Weight costs its plain difference: 600 against
    // 700 gives 100. An italic request costs 1000 against style 0 but only 100 against style 2,
    // and a condensed request costs 500 against stretch 0. In the last case the stretch agrees,
    // leaving just the 400 between weights 400 and 800.
    const Case cases[] = {
        { Request("A", 600), { "A", "a.ttf", 0, 0, 700, 0 }, 100 },
        { Request("A", 600), { "A", "a.ttf", 0, 0, 400, 0 }, 200 },
        { Request("A", 400, FontStyle::Italic), { "A", "a.ttf", 0, 0, 400, 0 }, 1000 },
        { Request("A", 400, FontStyle::Italic), { "A", "a.ttf", 0, 2, 400, 0 }, 100 },
        { Request("A", 400, FontStyle::Normal, FontStretch::Condensed), { "A", "a.ttf", 0, 0, 400, 0 }, 500 },
        { Request("A", 400, FontStyle::Normal, FontStretch::Condensed), { "A", "a.ttf", 0, 0, 800, 1 }, 400 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::MatchScore(c.Asked, c.Entry), c.Expected) << c.Entry.weight;
}

TEST(FontManager, FallbackFamilyScoresFavourEmojiAndCjkFaces)
{
    struct Case {
        const char* Family;
        const char* Path;
        std::uint32_t CodePoint;
        int Expected;
    };
    // Lower scores win here too. 1000 is the score of a family with no special claim to the code
    // point; a CJK family asked for a Han character, or an emoji family asked for an emoji, drops
    // to 500 or 400. Arial stays at 1000 even for a plain Latin letter.
    const Case cases[] = {
        { "Microsoft YaHei", "C:/f/msyh.ttc", 0x4E2D, 500 },
        { "Arial", "C:/f/arial.ttf", 0x4E2D, 1000 },
        { "Noto Sans CJK SC", "/usr/share/fonts/NotoSansCJK.ttc", 0x4E2D, 400 },
        { "Segoe UI Emoji", "seguiemj.ttf", 0x1F600, 500 },
        { "Noto Color Emoji", "NotoColorEmoji.ttf", 0x1F600, 400 },
        { "Arial", "arial.ttf", 0x1F600, 1000 },
        { "Arial", "arial.ttf", 0x41, 1000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::ScoreFallbackFamily({ c.Family, c.Path, 0, 0, 400, 0 }, c.CodePoint, false), c.Expected)
            << c.Family;
}

TEST(FontManager, FamilyNameFromFileNameCutsAtTheFirstSeparator)
{
    struct Case {
        const char* Path;
        const char* Expected;
    };
    // Folder and extension go first, then everything from the first hyphen or underscore. A
    // separator in front does not cut, since that would leave no name, so "_x" stays whole.
    const Case cases[] = {
        { "/f/NotoSansCJK-Regular.ttc", "NotoSansCJK" },
        { "/f/seguiemj.ttf", "seguiemj" },
        { "/f/_x.ttf", "_x" },
        { "/f/a_b-c.otf", "a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::FamilyNameFromFileName(c.Path), c.Expected);
}

TEST(FontManager, FontFileExistsOnlyForARegularFileItCanExamine)
{
    Testing::TemporaryDirectory folder;
    const auto loop = folder.Path() / "loop.ttf";
    // A link to itself can never be resolved, so examining it ends in an error other than "not
    // found".
    std::filesystem::create_symlink(loop, loop);
    struct Case {
        std::string Path;
        bool Expected;
    };
    const Case cases[] = {
        { DejaVuSans, true },
        { (folder.Path() / "missing.ttf").string(), false },
        { folder.Path().string(), false },
        { "", false },
        // Errors other than a missing path are no less a missing font; raising
        // them would fail every layout that reaches the entry.
        { loop.string(), false },
        { (folder.Path() / std::string(5000, 'n')).string(), false },
        { (std::filesystem::path(DejaVuSans) / "inside.ttf").string(), false },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that throws before assigning
        // fails the second check as well.
        bool exists = !c.Expected;
        EXPECT_NO_THROW(exists = FontManager::FontFileExists(c.Path)) << c.Path.substr(0, 80);
        EXPECT_EQ(exists, c.Expected) << c.Path.substr(0, 80);
    }
}

TEST(FontManager, CoverageComesFromTheFontFile)
{
    auto& manager = FontManager::Instance();
    EXPECT_TRUE(manager.HasGlyph(DejaVuSans, 0, 'A'));
    EXPECT_FALSE(manager.HasGlyph(DejaVuSans, 0, 0x4E2D));
    // A path that cannot be opened counts as covering nothing and is not an error.
    EXPECT_FALSE(manager.HasGlyph("/nonexistent/x.ttf", 0, 'A'));
    EXPECT_FALSE(manager.HasGlyph("", 0, 'A'));
}

// The one-pass coverage of a line must agree with HasGlyph code point by code
// point, or the shaper would keep the primary face where fallback would not.
TEST(FontManager, TypefaceCoverageAgreesWithHasGlyphAndFlagsEmojiPresentation)
{
    auto& manager = FontManager::Instance();
    std::shared_ptr<GlyphTypeface> primary;
    ASSERT_TRUE(manager.TryGetGlyphTypeface(Request("DejaVu Sans"), primary));
    // A reference into primary, which must therefore outlive each use of the path below.
    const std::string& path = primary->GetPath();
    // DejaVu maps U+200D and U+FE0F, yet they ask for emoji presentation.
    ASSERT_TRUE(manager.HasGlyph(path, primary->GetFaceIndex(), 0x200D));
    ASSERT_TRUE(manager.HasGlyph(path, primary->GetFaceIndex(), 0xFE0F));
    // Mixes controls, one- to four-byte encodings, private-use and unassigned code points, so the
    // offsets are tested across changing sequence lengths.
    const std::uint32_t codePoints[] = { 'A', '\t', '\n', ' ', 0x7F, 0xE9, 0x378, 0x416, 0x5D0, 0x627, 0xE01, 0x200C,
        0x200D, 0x20E3, 0x2764, 0x4E2D, 0xE000, 0xFE0F, 0xFFFD, 0x1F600, 0x1F4BB, 0x10FFFD, 'z' };
    std::string text;
    std::vector<std::size_t> expected;
    for (const std::uint32_t c : codePoints) {
        const bool emoji = c == 0x200D || c == 0x20E3 || c == 0xFE0F;
        // Records the byte offset where the code point starts, so it has to run before the append.
        // Five one-byte, five two-byte and two three-byte code points precede U+200D, which puts
        // it at offset 21.
        if (emoji || !manager.HasGlyph(path, primary->GetFaceIndex(), c))
            expected.push_back(text.size());
        AppendUtf8(text, c);
    }
    // The stale 99 shows that the call replaces the contents of the list and does not append to
    // them.
    std::vector<std::size_t> uncovered { 99 };
    const auto own = manager.GetTypefaceCoverage(Request("DejaVu Sans"), text, uncovered);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetPath(), path);
    EXPECT_EQ(uncovered, expected);

}

TEST(FontManager, FallbackKeepsACoveringPrimaryAndFindsCjkFaces)
{
    auto& manager = FontManager::Instance();
    std::shared_ptr<GlyphTypeface> primary;
    ASSERT_TRUE(manager.TryGetGlyphTypeface(Request("DejaVu Sans"), primary));

    std::shared_ptr<GlyphTypeface> latin;
    ASSERT_TRUE(manager.TryGetFallbackGlyphTypeface('A', Request("DejaVu Sans"), latin));
    // A primary face that covers the code point is returned as the same cached object, with no
    // substitute sought.
    EXPECT_EQ(latin, primary);

    std::shared_ptr<GlyphTypeface> han;
    ASSERT_TRUE(manager.TryGetFallbackGlyphTypeface(0x4E2D, Request("DejaVu Sans"), han));
    // Coverage is asked for the face index too, because a collection file holds several faces
    // under one path.
    EXPECT_TRUE(manager.HasGlyph(han->GetPath(), han->GetFaceIndex(), 0x4E2D));
    EXPECT_TRUE(Contains(han->GetPath(), "CJK")) << han->GetPath();
}

TEST(FontManager, UncoveredCodePointIsRememberedAsNotFound)
{
    auto& manager = FontManager::Instance();
    // A private-use code point of plane 16 that no installed font draws.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A fresh pointer on each attempt, so the second answer cannot be left over from the
        // first. Not finding a face returns false but still sets a typeface, one with an empty
        // path, and the repeated request must give the same result.
        std::shared_ptr<GlyphTypeface> out;
        EXPECT_FALSE(manager.TryGetFallbackGlyphTypeface(0x10FFFD, Request("DejaVu Sans"), out));
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->GetPath().empty());
    }
}

TEST(FontManager, EmojiPresentationClusterNeedsAnEmojiFace)
{
    auto& manager = FontManager::Instance();
    const std::uint32_t heart[] = { 0x2764, 0xFE0F };
    std::shared_ptr<GlyphTypeface> out;
    // No installed face calls itself emoji, so the final ranking picks a face that draws the heart.
    if (manager.TryGetFallbackGlyphTypefaceForCluster(heart, Request("DejaVu Sans"), out)) {
        EXPECT_TRUE(manager.HasGlyph(out->GetPath(), out->GetFaceIndex(), 0x2764));
    } else {
        // Unlike the single code point lookup, a failed cluster lookup leaves the pointer null.
        EXPECT_FALSE(out);
    }
    const std::uint32_t combining[] = { 'e', 0x0301 };
    // Without an emoji selector the cluster stays with the requested family, which has both the
    // letter and the accent.
    ASSERT_TRUE(manager.TryGetFallbackGlyphTypefaceForCluster(combining, Request("DejaVu Sans"), out));
    EXPECT_TRUE(Contains(out->GetPath(), "DejaVuSans"));
}

TEST(FontManager, GetFontFamiliesListsEachFamilyOnceInOrder)
{
    const auto families = FontManager::Instance().GetFontFamilies("");
    ASSERT_FALSE(families.empty());
    // Strictly less, not less or equal: this proves the order and also that no family appears
    // twice under different ASCII case.
    for (std::size_t i = 1; i < families.size(); ++i)
        EXPECT_LT(FontManager::LowerAscii(families[i - 1].name), FontManager::LowerAscii(families[i].name));
}

} // namespace
} // namespace Tovalin
