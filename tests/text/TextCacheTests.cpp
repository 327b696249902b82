/*
 * Checks two text caches from outside, by their hit, miss, entry and byte counts and by whether
 * repeated requests give back the same objects. Single lines reach the shaped-text cache through
 * the line formatter, which takes the cache as an argument; whole layouts are asked of the layout
 * cache directly. Each test builds its own cache and sets both limits before use, so counts start
 * fresh. Tests that shape text first create a fixed-advance shaper and keep it alive to their end.
 */
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

#include "FixedAdvanceShaper.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/text/TextLineFormatter.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

TextRunProperties CacheProperties()
{
    TextRunProperties properties;
    properties.fontSize = 20.0;
    properties.font.family.Name = "DejaVu Sans";
    return properties;
}

// The default byte limit, 1 << 20 or 1,048,576, is far above what these short strings need, so a
// test that passes only an entry count sees evictions caused by that count alone.
ShapedTextCache LimitedCache(std::uint64_t entries, std::uint64_t bytes = 1 << 20)
{
    ShapedTextCache cache;
    cache.SetMaxEntries(entries);
    cache.SetMaxBytes(bytes);
    return cache;
}

// Formats the whole text as one line: the two numbers given to the formatter are a start and a
// length. The source offset is passed separately and matters to range invalidation.
FormattedLineContent FormatInto(ShapedTextCache& cache, const std::string& text, std::uint64_t sourceOffset = 0)
{
    const UnicodeTextAnalysis analysis(text, 0, "");
    return TextLineFormatter::Instance().FormatLine(analysis, 0, text.size(), CacheProperties(), &cache, sourceOffset);
}

// Publishing and withdrawing text services moves the generation every text cache checks.
void ChangeTextServicesGeneration()
{
    // Both getters throw, so a test fails if moving the generation ever asks these services for a
    // cache.
    struct Services final : ITextServices {
        TextLayoutCache& GetTextLayoutCache() override { throw std::logic_error("unused"); }
        ShapedTextCache& GetShapedTextCache() override { throw std::logic_error("unused"); }
    } services;
    TextServicesScope::Activate(&services);
    TextServicesScope::Publish(&services);
    // The published object is local to this function, so it must be withdrawn before returning.
    TextServicesScope::Withdraw(&services);
}

TEST(ShapedTextCache, ALineFormattedTwiceIsShapedOnceAndSharesItsRuns)
{
    Testing::FixedAdvanceShaper shaper;
    ShapedTextCache cache = LimitedCache(8);
    const FormattedLineContent first = FormatInto(cache, "cached line");
    // Taken after the first formatting, so the later comparison counts only calls made by the
    // second one.
    const int shaped = shaper.calls;
    const FormattedLineContent second = FormatInto(cache, "cached line");
    EXPECT_EQ(shaper.calls, shaped);
    EXPECT_EQ(cache.GetMisses(), 1u);
    EXPECT_EQ(cache.GetHits(), 1u);
    // Compares addresses, not contents: a hit must hand out the stored runs and caret stops, not
    // equal copies.
    EXPECT_EQ(first.ShapedRunsPointer(), second.ShapedRunsPointer());
    EXPECT_EQ(first.CaretStopsPointer(), second.CaretStopsPointer());

    // The same text with other properties is another line.
    const UnicodeTextAnalysis analysis("cached line", 0, "");
    TextRunProperties bigger = CacheProperties();
    bigger.fontSize = 21.0;
    TextLineFormatter::Instance().FormatLine(analysis, 0, 11, bigger, &cache, 0);
    EXPECT_EQ(cache.GetMisses(), 2u);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
}

TEST(ShapedTextCache, EvictsTheLineUsedLongestAgoCountingHitsAsUses)
{
    Testing::FixedAdvanceShaper shaper;
    ShapedTextCache cache = LimitedCache(2);
    FormatInto(cache, "one");
    FormatInto(cache, "two");
    // This hit makes "two" the oldest entry, so storing "three" in a cache of two drops "two" and
    // keeps "one".
    FormatInto(cache, "one");
    FormatInto(cache, "three");
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    EXPECT_EQ(cache.GetHits(), 1u);
    FormatInto(cache, "one");
    EXPECT_EQ(cache.GetHits(), 2u);
    // A miss, so the hit count stays at 2. It also stores "two" again, pushing out "three", which
    // is by now older than "one".
    FormatInto(cache, "two");
    EXPECT_EQ(cache.GetHits(), 2u);

    // Lowering a limit trims at once; clearing zeroes the counts.
    cache.SetMaxEntries(1);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    cache.SetMaxBytes(1);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.GetBytesInUse(), 0u);
    cache.Clear();
    EXPECT_EQ(cache.GetHits(), 0u);
    EXPECT_EQ(cache.GetMisses(), 0u);
}

TEST(ShapedTextCache, ZeroLimitsAndLinesLongerThanTheByteLimitAreNeverStored)
{
    // Each case formats the same line twice. Two misses and no hit show that lookups are still
    // counted when nothing can be stored, and the text check shows that the caller gets a full
    // result anyway.
    Testing::FixedAdvanceShaper shaper;
    struct Case {
        const char* Name;
        std::uint64_t Entries, Bytes;
    };
    // The text is 13 bytes long. A limit of 4 is below the text itself, while 64 is above it but
    // below the cost of the complete entry.
    for (const Case c : { Case { "no entries", 0, 1 << 20 }, Case { "no bytes", 8, 0 },
             Case { "line above byte limit", 8, 4 }, Case { "entry above byte limit", 8, 64 } }) {
        ShapedTextCache cache = LimitedCache(c.Entries, c.Bytes);
        FormatInto(cache, "a longer line");
        const FormattedLineContent again = FormatInto(cache, "a longer line");
        EXPECT_EQ(cache.GetEntryCount(), 0u) << c.Name;
        EXPECT_EQ(cache.GetHits(), 0u) << c.Name;
        EXPECT_EQ(cache.GetMisses(), 2u) << c.Name;
        EXPECT_EQ(again.Text(), "a longer line") << c.Name;
    }
}

TEST(ShapedTextCache, AGenerationChangeEmptiesTheCacheOnItsNextUse)
{
    Testing::FixedAdvanceShaper shaper;
    ShapedTextCache cache = LimitedCache(8);
    FormatInto(cache, "kept");
    ChangeTextServicesGeneration();
    FormatInto(cache, "kept");
    EXPECT_EQ(cache.GetHits(), 0u);
    // The first miss is still counted, so emptying by generation keeps the counters, whereas Clear
    // resets them. The single entry is the line stored anew.
    EXPECT_EQ(cache.GetMisses(), 2u);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
}

TEST(ShapedTextCache, RangeInvalidationDropsTheLinesItMeetsInEitherOrder)
{
    Testing::FixedAdvanceShaper shaper;
    struct Case {
        std::uint64_t A, B;
        bool LineGone, EmptyGone;
    };
    // A five-byte line stands at source offset 5, an empty line at 5 too.
    const Case cases[] = {
        { 5, 10, true, true },
        { 10, 5, true, true },
        { 5, 6, true, true },
        { 4, 5, false, false },
        { 9, 20, true, false },
        { 10, 20, false, false },
        { 0, 0, false, false },
    };
    for (const Case& c : cases) {
        ShapedTextCache cache = LimitedCache(8);
        FormatInto(cache, "abcde", 5);
        const UnicodeTextAnalysis analysis("xyz", 0, "");
        // Length 0 makes the empty line. Its place in the source is the last argument, 5, and the
        // start index 1 is not added to it.
        TextLineFormatter::Instance().FormatLine(analysis, 1, 0, CacheProperties(), &cache, 5);
        ASSERT_EQ(cache.GetEntryCount(), 2u);
        const std::uint64_t before = cache.GetBytesInUse();
        cache.InvalidateRange(c.A, c.B);
        const std::size_t expected = 2 - (c.LineGone ? 1 : 0) - (c.EmptyGone ? 1 : 0);
        EXPECT_EQ(cache.GetEntryCount(), expected) << c.A << "," << c.B;
        // Bytes in use must fall exactly when something was dropped, and stay the same otherwise.
        EXPECT_EQ(cache.GetBytesInUse() < before, expected < 2) << c.A << "," << c.B;
    }
}

TEST(TextCacheKeyHash, IsFnv1aOverLittleEndianFieldsWithFoldedFloats)
{
    TextCacheKeyHash empty;
    // With no input the hash is the FNV-1a 64-bit offset basis.
    EXPECT_EQ(empty.Value(), 0xcbf29ce484222325ull);
    TextCacheKeyHash letter;
    letter.AddBytes("a", 1);
    EXPECT_EQ(letter.Value(), 0xaf63dc4c8601ec8cull);

    TextCacheKeyHash one;
    one.AddUnsigned(1);
    TextCacheKeyHash oneBytes;
    // The length is explicit because the literal contains zero bytes. The low byte comes first,
    // which fixes the field order whatever the machine's own byte order.
    oneBytes.AddBytes("\x01\0\0\0\0\0\0\0", 8);
    EXPECT_EQ(one.Value(), oneBytes.Value());

    // Zeros of either sign fold to one value, and so do NaNs of any sign or payload, but the sign
    // of ordinary numbers is kept.
    EXPECT_EQ(TextCacheKeyHash::FoldDouble(-0.0), TextCacheKeyHash::FoldDouble(0.0));
    EXPECT_EQ(TextCacheKeyHash::FoldDouble(-std::numeric_limits<double>::quiet_NaN()),
        TextCacheKeyHash::FoldDouble(std::numeric_limits<double>::signaling_NaN()));
    EXPECT_EQ(TextCacheKeyHash::FoldDouble(std::nan("7")), 0x7ff8000000000000ull);
    EXPECT_NE(TextCacheKeyHash::FoldDouble(1.0), TextCacheKeyHash::FoldDouble(-1.0));

    EXPECT_EQ(SaturatingAdd(std::numeric_limits<std::uint64_t>::max(), 1), std::numeric_limits<std::uint64_t>::max());
    // The true product is 2^80, which does not fit in 64 bits, so the result stays at the maximum
    // instead of wrapping to 0.
    EXPECT_EQ(SaturatingMultiply(std::uint64_t(1) << 40, std::uint64_t(1) << 40), std::numeric_limits<std::uint64_t>::max());
}

TEST(ShapedTextCache, KeysThatDifferOnlyByZeroSignOrNaNPayloadFindEachOther)
{
    Testing::FixedAdvanceShaper shaper;
    ShapedTextCache cache = LimitedCache(8);
    const UnicodeTextAnalysis analysis("spacing", 0, "");
    TextRunProperties properties = CacheProperties();
    properties.letterSpacing = 0.0;
    TextLineFormatter::Instance().FormatLine(analysis, 0, 7, properties, &cache, 0);
    // Equal to 0.0 in value but different in its bits, so a key using raw bits would miss here.
    properties.letterSpacing = -0.0;
    TextLineFormatter::Instance().FormatLine(analysis, 0, 7, properties, &cache, 0);
    EXPECT_EQ(cache.GetHits(), 1u);
}

TextLayoutRequest CacheRequest(std::string text, double maxWidth)
{
    TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = 20.0;
    request.maxWidth = maxWidth;
    request.typeface.family.Name = "DejaVu Sans";
    return request;
}

TEST(TextLayoutCache, UnboundedRequestsShareOneLayoutWhateverWidthTheyAsk)
{
    Testing::FixedAdvanceShaper shaper;
    struct Case {
        const char* Name;
        TextWrapping Wrapping;
        TextAlignment Alignment;
        TextTrimming Trimming;
        bool Shared;
    };
    // Width can be ignored only for unwrapped, left-aligned, untrimmed text. Each later case
    // changes one of these settings, and then widths 50 and 500 need separate layouts.
    const Case cases[] = {
        { "plain", TextWrapping::NoWrap, TextAlignment::Left, TextTrimming::None, true },
        { "wrapped", TextWrapping::Wrap, TextAlignment::Left, TextTrimming::None, false },
        { "centred", TextWrapping::NoWrap, TextAlignment::Center, TextTrimming::None, false },
        { "trimmed", TextWrapping::NoWrap, TextAlignment::Left, TextTrimming::CharacterEllipsis, false },
    };
    for (const Case& c : cases) {
        TextLayoutCache cache;
        cache.SetMaxEntries(8);
        cache.SetMaxBytes(1 << 20);
        auto narrow = CacheRequest("some words", 50.0);
        auto wide = CacheRequest("some words", 500.0);
        for (auto* request : { &narrow, &wide }) {
            request->wrapping = c.Wrapping;
            request->alignment = c.Alignment;
            request->trimming = c.Trimming;
        }
        const auto first = cache.GetOrCreateLayout(std::move(narrow));
        const auto second = cache.GetOrCreateLayout(std::move(wide));
        EXPECT_EQ(first == second, c.Shared) << c.Name;
        EXPECT_EQ(cache.GetHits(), c.Shared ? 1u : 0u) << c.Name;
        EXPECT_EQ(cache.GetEntryCount(), c.Shared ? 1u : 2u) << c.Name;
    }
}

TEST(TextLayoutCache, KeepsWithinItsLimitsAndStillHandsOutWhatItCannotKeep)
{
    Testing::FixedAdvanceShaper shaper;
    TextLayoutCache cache;
    cache.SetMaxEntries(2);
    cache.SetMaxBytes(1 << 20);
    const auto a = cache.GetOrCreateLayout(CacheRequest("a", 0.0));
    cache.GetOrCreateLayout(CacheRequest("b", 0.0));
    // A hit, which leaves "b" as the oldest entry, so adding "c" evicts "b" and "a" is found again
    // below.
    EXPECT_EQ(cache.GetOrCreateLayout(CacheRequest("a", 0.0)), a);
    cache.GetOrCreateLayout(CacheRequest("c", 0.0));
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    EXPECT_EQ(cache.GetOrCreateLayout(CacheRequest("a", 0.0)), a);
    EXPECT_EQ(cache.GetHits(), 2u);
    EXPECT_GT(cache.GetBytesInUse(), a->GetMemoryCost());

    // An entry dearer than the byte limit is made and returned, never kept.
    cache.SetMaxBytes(a->GetMemoryCost());
    const auto alone = cache.GetOrCreateLayout(CacheRequest("d", 0.0));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->GetText(), "d");
    EXPECT_EQ(cache.GetEntryCount(), 0u);

    // A changed generation empties it.
    cache.SetMaxBytes(1 << 20);
    const auto kept = cache.GetOrCreateLayout(CacheRequest("e", 0.0));
    ChangeTextServicesGeneration();
    EXPECT_NE(cache.GetOrCreateLayout(CacheRequest("e", 0.0)), kept);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
}

TEST(TextLayoutCache, IllFormedTextIsRefusedAndNothingIsKept)
{
    TextLayoutCache cache;
    cache.SetMaxEntries(2);
    cache.SetMaxBytes(1 << 20);
    try {
        // The byte 0xFF cannot occur in UTF-8. No shaper is set up here, since the text is refused
        // during analysis.
        cache.GetOrCreateLayout(CacheRequest("bad \xFF", 0.0));
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot hide a missing exception.
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unicode text analysis requires well-formed UTF-8 input.");
    }
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

} // namespace
} // namespace Tovalin
