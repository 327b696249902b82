/*
 * Pins down what an analysis of UTF-8 text answers: caret stops, word boundaries, line breaks,
 * paragraphs, bidi levels, line runs, script runs and range signatures, all addressed by byte
 * offset. The first tests build an analysis from a small literal and compare its answers with
 * hand-worked tables, including offsets at and past the end. The later ones use a freshly built
 * analysis as the reference: an analysis derived from an earlier one, or changed by Edit, has to
 * give the same answers as one built from the final text. ExpectSameAnalysis makes that
 * comparison, and ExpectChangeHolds checks the description of the change that Edit returns.
 * LongMixedText supplies the large input for the edit tests.
 */
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// The constructor, FindLastLineBreakOpportunity and Edit are all expected to refuse bad input with
// this same text, so a change of wording shows up in several tests.
constexpr const char* MalformedMessage = "Unicode text analysis requires well-formed UTF-8 input.";
constexpr const char* CrossingMessage = "A bidi line must be contained by one paragraph.";

// Packs four characters into one number, the first in the highest byte: "Latn" becomes 0x4C61746E.
// The array of five takes four letters and the terminating zero, so a literal of another length
// does not compile. Going through uint8_t first keeps a negative char from spreading its sign over
// the upper bytes.
constexpr std::uint32_t Tag(const char (&name)[5])
{
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// Hebrew letters alef, bet, gimel, dalet: two bytes each.
const std::string Alef = "\xD7\x90";
const std::string Bet = "\xD7\x91";
const std::string Gimel = "\xD7\x92";

TEST(UnicodeTextAnalysis, RefusesMalformedUtf8)
{
    // In turn: a lead byte with nothing after it, an overlong form of NUL, an encoded surrogate, a
    // value above U+10FFFF, and a three-byte sequence cut after two. Two of them come after valid
    // letters, so checking only the first byte would not be enough.
    for (const char* text : { "\xC3", "a\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE4\xB8" })
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { UnicodeTextAnalysis(text, 0, ""); }), MalformedMessage);
}

TEST(UnicodeTextAnalysis, RefusesTextBeyondThe32BitRangeUnread)
{
    // The pages cannot be read: the length alone refuses the text.
    const std::size_t tooLong = std::size_t(std::numeric_limits<std::int32_t>::max()) + 1;
    // Reserves 2147483648 bytes of address space, one more than the largest int32_t, without
    // committing memory. PROT_NONE makes a read of the range fault, so a length check placed after
    // the UTF-8 check would crash the test instead of failing it.
    void* pages = mmap(nullptr, tooLong, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Has to stop the test here, because MAP_FAILED is not a usable address and would otherwise be
    // passed on as text.
    ASSERT_NE(pages, MAP_FAILED);
    EXPECT_EQ(ExceptionMessageOf<std::length_error>(
                  [&] { UnicodeTextAnalysis(std::string_view(static_cast<const char*>(pages), tooLong), 0, ""); }),
        "Unicode text analysis input exceeds the supported length.");
    // The pages can go now: the constructor has thrown, so no analysis exists that could still
    // refer to them.
    munmap(pages, tooLong);
}

TEST(UnicodeTextAnalysis, EmptyTextHasOnlyItsEnd)
{
    // With no text, offset 0 is both start and end. That is why the break there is Mandatory, as
    // at the end of other texts, whereas offset 0 of a non-empty text has None.
    const UnicodeTextAnalysis analysis("", 1, "en");
    EXPECT_TRUE(analysis.GetParagraphs().empty());
    EXPECT_TRUE(analysis.GetScriptRuns().empty());
    EXPECT_TRUE(analysis.IsCaretStop(0));
    EXPECT_TRUE(analysis.IsWordBoundary(0));
    EXPECT_EQ(analysis.NextCaretStop(0), 0u);
    EXPECT_EQ(analysis.PreviousCaretStop(0), 0u);
    EXPECT_EQ(analysis.GetLineBreak(0), UnicodeLineBreak::Mandatory);
    EXPECT_EQ(analysis.GetLineBreak(1), UnicodeLineBreak::None);
    // Without a paragraph there is no base level to fall back on, so the level is 0 although the
    // analysis was given direction 1. Compare "abc" with direction 1, where the offset at the end
    // answers 1.
    for (std::uint64_t offset : { 0u, 1u, 7u })
        EXPECT_EQ(analysis.GetBidiLevel(offset), 0) << offset;
    EXPECT_TRUE(analysis.GetLineRuns(0, 0).empty());
    EXPECT_TRUE(analysis.GetLineRuns(0, 1).empty());
}

// Moving from an offset goes strictly past it, and stops at the ends of the text. Offsets inside a
// cluster are accepted: they move to the edges of that cluster rather than being refused.
TEST(UnicodeTextAnalysis, CaretStopsFollowGraphemeClusters)
{
    // e + combining acute, x, then a family emoji joined by ZWJs.
    const std::string text = "e\xCC\x81x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    // Byte layout: e at 0, its accent at 1 to 2, x at 3, then the emoji from 4 to 14 (four bytes,
    // three for the joiner, four more), which makes the size 15. Stops are therefore 0, 3, 4 and
    // 15.
    const UnicodeTextAnalysis analysis(text, 0, "en");
    struct Case {
        std::uint64_t Offset;
        std::uint64_t Next;
        std::uint64_t Previous;
        bool IsStop;
    };
    // Offset 5 lies inside the emoji, so it goes on to 15 and back to 4. Past the end both
    // directions answer 15: offset 16 is beyond the last stop, so the stop before it is the end
    // itself.
    const Case cases[] = {
        { 0, 3, 0, true },
        { 1, 3, 0, false },
        { 2, 3, 0, false },
        { 3, 4, 0, true },
        { 4, text.size(), 3, true },
        { 5, text.size(), 4, false },
        { text.size(), text.size(), 4, true },
        { text.size() + 1, text.size(), text.size(), false },
        { text.size() + 5, text.size(), text.size(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(analysis.NextCaretStop(c.Offset), c.Next) << c.Offset;
        EXPECT_EQ(analysis.PreviousCaretStop(c.Offset), c.Previous) << c.Offset;
        EXPECT_EQ(analysis.IsCaretStop(c.Offset), c.IsStop) << c.Offset;
    }
}

TEST(UnicodeTextAnalysis, WordBoundariesSeparateWordsFromSpaces)
{
    // The letters of hello fill 0 to 4, the comma is at 5, the space at 6 and world runs from 7 to
    // 11. The comma and the space are separate segments, which gives the boundaries 5, 6 and 7.
    const UnicodeTextAnalysis analysis("hello, world", 0, "");
    std::vector<std::uint64_t> boundaries;
    // Runs to 13, one past the end at 12, to show that an offset outside the text is no boundary.
    for (std::uint64_t offset = 0; offset <= 13; ++offset) {
        if (analysis.IsWordBoundary(offset))
            boundaries.push_back(offset);
    }
    EXPECT_EQ(boundaries, (std::vector<std::uint64_t> { 0, 5, 6, 7, 12 }));
    EXPECT_EQ(analysis.NextWordBoundary(1), 5u);
    // The end has no boundary after it and answers itself, while a start far outside, such as 40
    // below, comes back to the end.
    EXPECT_EQ(analysis.NextWordBoundary(12), 12u);
    EXPECT_EQ(analysis.PreviousWordBoundary(7), 6u);
    EXPECT_EQ(analysis.PreviousWordBoundary(40), 12u);
}

// The answer for an offset concerns the gap before the byte there. In "a b" the break is thus
// Allowed at 2, after the space, and not at 1. The end of the text counts as Mandatory, and the
// offset after it as None.
TEST(UnicodeTextAnalysis, LineBreaksLieBeforeTheOffsetTheyAllow)
{
    struct Case {
        std::string Text;
        std::vector<UnicodeLineBreak> Breaks; // offsets 0..L+1
    };
    using B = UnicodeLineBreak;
    // In the CR LF case offset 2 lies between the two characters and must stay None, because the
    // pair ends the line as one unit; the Mandatory break comes at 3. The last entry of each table
    // is the offset past the end.
    const Case cases[] = {
        { "ab", { B::None, B::None, B::Mandatory, B::None } },
        { "a b", { B::None, B::None, B::Allowed, B::Mandatory, B::None } },
        { "a\nb", { B::None, B::None, B::Mandatory, B::Mandatory, B::None } },
        { "a\r\nb", { B::None, B::None, B::None, B::Mandatory, B::Mandatory, B::None } },
        // Inside the two bytes of U+00E9 nothing may break.
        { "\xC3\xA9 x", { B::None, B::None, B::None, B::Allowed, B::Mandatory, B::None } },
    };
    for (const Case& c : cases) {
        const UnicodeTextAnalysis analysis(c.Text, 0, "");
        for (std::uint64_t offset = 0; offset < c.Breaks.size(); ++offset)
            EXPECT_EQ(analysis.GetLineBreak(offset), c.Breaks[offset]) << c.Text << " at " << offset;
    }
}

// Only Allowed breaks count, and -1 stands for none. "one two three" has them at 4 and 8, so 8
// wins. In "a b " the break after the final space coincides with the end, which is Mandatory, so
// the answer falls back to 2.
TEST(UnicodeTextAnalysis, LastLineBreakOpportunityIgnoresMandatoryBreaksAndTheEnd)
{
    struct Case {
        std::string Text;
        std::int64_t Expected;
    };
    const Case cases[] = {
        { "a b", 2 },
        { "ab", -1 },
        { "", -1 },
        { "one two three", 8 },
        { "a\nb", -1 },
        { "a b ", 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLastLineBreakOpportunity(c.Text), c.Expected) << c.Text;
        // The helper object reports the same position unsigned, so it cannot return -1 and uses
        // its own None value instead. Both forms are checked on each text to keep them in step.
        const std::size_t helper = TextBreakHelpers::Instance().FindLastLineBreakOpportunity(c.Text);
        EXPECT_EQ(helper, c.Expected < 0 ? TextBreakHelpers::None : static_cast<std::size_t>(c.Expected)) << c.Text;
    }
    // Here the bad byte comes after a usable break opportunity at 2; the text has to be refused as
    // a whole instead of answering with that position.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { FindLastLineBreakOpportunity("a \xC3"); }),
        MalformedMessage);
}

// Offsets at or past the end answer false instead of failing, so callers may ask without checking
// the length first. The no-break space is white space too, but must not count, since a line may
// not be broken at it.
TEST(UnicodeTextAnalysis, SpaceOrTabIsTheWholeCodePointAtTheOffset)
{
    struct Case {
        std::string Text;
        std::uint64_t Offset;
        bool Expected;
    };
    const Case cases[] = {
        { " x", 0, true },
        { " x", 1, false },
        { " x", 2, false },
        { "\tx", 0, true },
        { "\xC2\xA0", 0, false }, // no-break space
        { "a ", 9, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSpaceOrTabAt(c.Text, c.Offset), c.Expected) << c.Offset;
        EXPECT_EQ(TextBreakHelpers::Instance().IsSpaceOrTabAt(c.Text, c.Offset), c.Expected) << c.Offset;
    }
}

// A paragraph's length includes its separator. In "a\r\nb\nc" the first takes 3 bytes, 2 of them
// separator, so the second starts at 3. A separator at the very end opens no empty paragraph after
// it: "\n\n" makes two paragraphs, not three.
TEST(UnicodeTextAnalysis, ParagraphsEndAfterTheirSeparators)
{
    struct Expected {
        std::uint64_t Offset, Length, Separator;
    };
    struct Case {
        std::string Text;
        std::vector<Expected> Paragraphs;
    };
    const Case cases[] = {
        { "a\r\nb", { { 0, 3, 2 }, { 3, 1, 0 } } },
        { "a\r\nb\nc", { { 0, 3, 2 }, { 3, 2, 1 }, { 5, 1, 0 } } },
        { "a\xE2\x80\xA9", { { 0, 4, 3 } } }, // U+2029 ends the only paragraph
        { "\n\n", { { 0, 1, 1 }, { 1, 1, 1 } } },
    };
    for (const Case& c : cases) {
        const UnicodeTextAnalysis analysis(c.Text, 1, "");
        const auto paragraphs = analysis.GetParagraphs();
        // The counts must agree before the loop, which indexes the expected table by the number of
        // paragraphs found.
        ASSERT_EQ(paragraphs.size(), c.Paragraphs.size()) << c.Text;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            EXPECT_EQ(paragraphs[i].offset, c.Paragraphs[i].Offset) << c.Text;
            EXPECT_EQ(paragraphs[i].length, c.Paragraphs[i].Length) << c.Text;
            EXPECT_EQ(paragraphs[i].separatorLength, c.Paragraphs[i].Separator) << c.Text;
            EXPECT_EQ(paragraphs[i].baseLevel, 1) << c.Text;
        }
    }
}

// The caller's direction sets the base level, whatever the letters are. Latin text in a
// right-to-left paragraph rises to the next even level, 2, and Hebrew in a left-to-right one to 1.
// An offset at the end has no character and answers the base level.
TEST(UnicodeTextAnalysis, BaseDirectionIsGivenNeverDetected)
{
    const UnicodeTextAnalysis latinRightToLeft("abc", FlowDirection::RightToLeft, "");
    EXPECT_EQ(latinRightToLeft.GetParagraphs()[0].baseLevel, 1);
    EXPECT_EQ(latinRightToLeft.GetBidiLevel(0), 2);
    EXPECT_EQ(latinRightToLeft.GetBidiLevel(3), 1);

    const UnicodeTextAnalysis hebrewLeftToRight(Alef + Bet, 0, "");
    EXPECT_EQ(hebrewLeftToRight.GetParagraphs()[0].baseLevel, 0);
    EXPECT_EQ(hebrewLeftToRight.GetBidiLevel(0), 1);
    // Any direction but right-to-left is left-to-right.
    EXPECT_EQ(UnicodeTextAnalysis("abc", 7, "").GetParagraphs()[0].baseLevel, 0);
}

TEST(UnicodeTextAnalysis, LineRunsComeInVisualOrder)
{
    // Byte layout: "abc " takes 0 to 3, the three Hebrew letters 4 to 9, and " def" 10 to 13.
    const std::string text = "abc " + Alef + Bet + Gimel + " def";
    const UnicodeTextAnalysis analysis(text, 0, "");
    EXPECT_EQ(analysis.GetBidiLevel(0), 0);
    EXPECT_EQ(analysis.GetBidiLevel(4), 1);
    EXPECT_EQ(analysis.GetBidiLevel(text.size()), 0);
    // Visual and logical order coincide here: levels 0, 1, 0 give runs starting at 0, 4 and 10.
    // The Hebrew stays one run, and its level 1 tells the caller to draw it reversed.
    const auto runs = analysis.GetLineRuns(0, text.size());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].offset, 0u);
    EXPECT_EQ(runs[1].offset, 4u);
    EXPECT_EQ(runs[1].length, 6u);
    EXPECT_EQ(runs[1].level, 1);
    EXPECT_EQ(runs[2].offset, 10u);

    const UnicodeTextAnalysis rightToLeft(text, 1, "");
    // With base level 1 the run order turns round: def at 11 comes first on the left, then the
    // Hebrew with the spaces on both sides of it, then abc at 0. The Latin runs have level 2 and
    // so still read left to right inside.
    const auto reversed = rightToLeft.GetLineRuns(0, text.size());
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0].offset, 11u);
    EXPECT_EQ(reversed[0].level, 2);
    EXPECT_EQ(reversed[2].offset, 0u);
}

TEST(UnicodeTextAnalysis, WhiteSpaceEndingALineTakesTheParagraphLevel)
{
    // Inside the paragraph the space between Hebrew words is right-to-left;
    // at the end of a line broken after it, it goes back to the paragraph's level.
    const std::string text = Alef + Bet + " " + Gimel + Alef;
    // The two first letters take bytes 0 to 3, the space is byte 4 and the second word takes 5 to
    // 8. GetBidiLevel knows nothing of lines, so it reports 1 for the space; only GetLineRuns
    // applies the rule for line ends.
    const UnicodeTextAnalysis analysis(text, 0, "");
    EXPECT_EQ(analysis.GetBidiLevel(4), 1);
    const auto whole = analysis.GetLineRuns(0, text.size());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].level, 1);

    // The line is bytes 0 to 4, so the space is its last character and drops from level 1 to 0.
    // That splits what was one run into the letters, 4 bytes long, and the space alone.
    const auto firstLine = analysis.GetLineRuns(0, 5);
    ASSERT_EQ(firstLine.size(), 2u);
    EXPECT_EQ(firstLine[0].offset, 0u);
    EXPECT_EQ(firstLine[0].length, 4u);
    EXPECT_EQ(firstLine[0].level, 1);
    EXPECT_EQ(firstLine[1].offset, 4u);
    EXPECT_EQ(firstLine[1].level, 0);
}

// The paragraphs are bytes 0 to 2 and 3 to 4. A line inside the text that touches both is a
// caller's error and throws, while a line that is empty or reaches outside the text gives no runs.
TEST(UnicodeTextAnalysis, LineRunsStayInsideTheTextAndOneParagraph)
{
    const UnicodeTextAnalysis analysis("ab\ncd", 0, "");
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { analysis.GetLineRuns(1, 3); }), CrossingMessage);
    EXPECT_EQ(analysis.GetLineRuns(3, 2).size(), 1u);
    EXPECT_EQ(analysis.GetLineRuns(0, 3).size(), 1u);
    EXPECT_TRUE(analysis.GetLineRuns(2, 0).empty());
    EXPECT_TRUE(analysis.GetLineRuns(6, 1).empty());
    EXPECT_TRUE(analysis.GetLineRuns(4, 2).empty());
    // The offset plus this length wraps round to 0 in 64 bits, so a bounds check that simply added
    // the two would accept the range.
    EXPECT_TRUE(analysis.GetLineRuns(1, ~std::uint64_t(0)).empty());
}

// Spaces, digits and punctuation have no script of their own. They take the script before them,
// or, at the start of the text, that of the first letter after them; so "12 ab" is one Latin run
// from 0. With no letter to take from, they keep the code for common or inherited characters.
TEST(UnicodeTextAnalysis, ScriptRunsResolveCommonCharactersToTheirNeighbours)
{
    struct Case {
        std::string Text;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> Runs;
    };
    // In the first case the space at 3 joins the Latin and the one at 8 the Hebrew, so the runs
    // start at 0, 4 and 9. In the bracket case ")" at 5 returns to Greek although the Latin x
    // stands right before it. The unassigned code point differs from common characters: it makes a
    // run of its own instead of joining its neighbour.
    const Case cases[] = {
        { "abc " + Alef + Bet + " \xE4\xB8\xAD", { { 0, Tag("Latn") }, { 4, Tag("Hebr") }, { 9, Tag("Hani") } } },
        { "12 ab", { { 0, Tag("Latn") } } },
        { "123", { { 0, Tag("Zyyy") } } },
        { "\xCC\x81", { { 0, Tag("Zinh") } } },
        { "", {} },
        // A closing bracket takes its opening bracket's script: Greek alpha, " (", x, ")".
        { "\xCE\xB1 (x)", { { 0, Tag("Grek") }, { 4, Tag("Latn") }, { 5, Tag("Grek") } } },
        // Hiragana shapes as Kana; Devanagari keeps its code through its OpenType tags.
        { "\xE3\x81\x82", { { 0, Tag("Kana") } } },
        { "\xE0\xA4\x95", { { 0, Tag("Deva") } } },
        // A script with a fixed code (Kawi) and an unassigned code point.
        { "\xF0\x91\xBC\x84", { { 0, Tag("Kawi") } } },
        { "a\xCD\xB8", { { 0, Tag("Latn") }, { 1, Tag("Zzzz") } } },
    };
    for (const Case& c : cases) {
        const UnicodeTextAnalysis analysis(c.Text, 0, "");
        const auto runs = analysis.GetScriptRuns();
        ASSERT_EQ(runs.size(), c.Runs.size()) << c.Text;
        // Adding up the lengths checks them without listing them in the table: with the right
        // starts, a single run of the wrong length still makes the sum differ from the text's
        // size.
        std::uint64_t covered = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].offset, c.Runs[i].first) << c.Text;
            EXPECT_EQ(runs[i].scriptTag, c.Runs[i].second) << c.Text << " run " << i;
            covered += runs[i].length;
        }
        EXPECT_EQ(covered, c.Text.size());
    }
}

// A signature lets two ranges be compared by one number. It has to ignore the language, here ""
// against "de", and change with the levels, the scripts, the places where runs split, and the
// requested length.
TEST(UnicodeTextAnalysis, RangeSignatureFollowsLevelsAndScripts)
{
    const std::string text = "ab " + Alef + Bet;
    const UnicodeTextAnalysis first(text, 0, "");
    const UnicodeTextAnalysis second(text, 0, "de");
    EXPECT_EQ(first.GetRangeSignature(0, text.size()), second.GetRangeSignature(0, text.size()));
    EXPECT_EQ(first.GetRangeSignature(1, 3), second.GetRangeSignature(1, 3));
    // The requested length counts, not the clamped one.
    EXPECT_NE(first.GetRangeSignature(0, text.size()), first.GetRangeSignature(0, text.size() + 1));
    // An offset past the end has nothing to describe and gives the fixed value 0.
    EXPECT_EQ(first.GetRangeSignature(text.size() + 1, 2), 0u);

    // Same length, another level.
    EXPECT_NE(UnicodeTextAnalysis("abc", 0, "").GetRangeSignature(0, 3),
        UnicodeTextAnalysis("abc", 1, "").GetRangeSignature(0, 3));
    // Same levels, another script.
    EXPECT_NE(UnicodeTextAnalysis("ab", 0, "").GetRangeSignature(0, 2),
        UnicodeTextAnalysis("\xCE\xB1", 0, "").GetRangeSignature(0, 2));
    // Same levels and scripts, another split of the script runs.
    EXPECT_NE(UnicodeTextAnalysis("ab\xCE\xB1\xCE\xB1", 0, "").GetRangeSignature(0, 6),
        UnicodeTextAnalysis("abc\xCE\xB1" "d", 0, "").GetRangeSignature(0, 6));
}

// The checks are lower bounds and not exact sizes, since other storage may be charged as well. For
// 1000 letters the cost has to exceed that of the empty text by at least 3000.
TEST(UnicodeTextAnalysis, MemoryCostChargesTheTextAndItsBidiData)
{
    const UnicodeTextAnalysis empty("", 0, "");
    const std::string long_(1000, 'x');
    const UnicodeTextAnalysis analysis(long_, 0, "en-US");
    EXPECT_GT(empty.GetMemoryCost(), 0u);
    // The text, its bidi input and its levels are each charged a byte per byte.
    EXPECT_GE(analysis.GetMemoryCost(), empty.GetMemoryCost() + 3 * long_.size());
    // Equal input has to cost the same, so the figure cannot depend on how one particular object
    // came to be built.
    EXPECT_EQ(analysis.GetMemoryCost(), UnicodeTextAnalysis(long_, 0, "en-US").GetMemoryCost());
}

TEST(UnicodeTextAnalysis, CopiesShareOneRecordAcrossThreads)
{
    // One line is 17 bytes and mixes Latin, Hebrew, a combining accent and digits; forty of them
    // make 680 bytes in 40 paragraphs.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word " + Alef + Bet + " e\xCC\x81 12\n";
    const UnicodeTextAnalysis shared(text, 0, "en");

    struct Answers {
        std::vector<std::uint64_t> stops;
        std::vector<std::uint8_t> levels;
        std::vector<std::uint64_t> signatures;
        std::size_t lineRuns = 0;
    };
    // Takes the analysis by value, so the questions go to a copy and not to the caller's object.
    const auto ask = [&text](UnicodeTextAnalysis analysis) {
        Answers answers;
        for (std::uint64_t offset = 0; offset <= text.size(); ++offset) {
            // Two answers are folded into one sum to keep the record short; a wrong value in one
            // of them still changes it.
            answers.stops.push_back(analysis.NextCaretStop(offset) + analysis.PreviousWordBoundary(offset));
            answers.levels.push_back(analysis.GetBidiLevel(offset));
            answers.signatures.push_back(analysis.GetRangeSignature(offset, 7));
        }
        for (const UnicodeParagraph& paragraph : analysis.GetParagraphs())
            answers.lineRuns += analysis.GetLineRuns(paragraph.offset, paragraph.length).size();
        return answers;
    };
    const Answers expected = ask(shared);

    // Sized before the threads start and not grown afterwards, because each thread writes through
    // a reference to its own element.
    std::vector<Answers> results(4);
    std::vector<std::thread> threads;
    // The capture makes its copy on this thread, before the new one starts. Asking then copies
    // again inside the thread, so several threads copy and read the shared record at the same
    // time.
    for (auto& result : results)
        threads.emplace_back([&, copy = shared] { result = ask(copy); });
    // All threads have to finish before the results are read below, as nothing else orders their
    // writes against these reads.
    for (auto& thread : threads)
        thread.join();
    for (const Answers& result : results) {
        EXPECT_EQ(result.stops, expected.stops);
        EXPECT_EQ(result.levels, expected.levels);
        EXPECT_EQ(result.signatures, expected.signatures);
        EXPECT_EQ(result.lineRuns, expected.lineRuns);
    }
}

// Every answer of two analyses of one text.
void ExpectSameAnalysis(const UnicodeTextAnalysis& a, const UnicodeTextAnalysis& b)
{
    // A failed ASSERT leaves only this function, not the calling test. It is used where going on
    // would compare unrelated offsets or index past the shorter list; the other checks use EXPECT,
    // to report as many differences as possible.
    ASSERT_EQ(a.Text(), b.Text());
    const std::uint64_t length = b.Length();
    // Includes the end and one offset beyond it, so the answers outside the text are compared too.
    for (std::uint64_t offset = 0; offset <= length + 1; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        EXPECT_EQ(a.IsCaretStop(offset), b.IsCaretStop(offset));
        EXPECT_EQ(a.IsWordBoundary(offset), b.IsWordBoundary(offset));
        EXPECT_EQ(a.GetLineBreak(offset), b.GetLineBreak(offset));
        EXPECT_EQ(a.GetBidiLevel(offset), b.GetBidiLevel(offset));
        EXPECT_EQ(a.NextCaretStop(offset), b.NextCaretStop(offset));
        EXPECT_EQ(a.PreviousWordBoundary(offset), b.PreviousWordBoundary(offset));
    }
    ASSERT_EQ(a.GetParagraphs().size(), b.GetParagraphs().size());
    for (std::size_t i = 0; i < b.GetParagraphs().size(); ++i) {
        const UnicodeParagraph& x = a.GetParagraphs()[i];
        const UnicodeParagraph& y = b.GetParagraphs()[i];
        EXPECT_EQ(x.offset, y.offset);
        EXPECT_EQ(x.length, y.length);
        EXPECT_EQ(x.separatorLength, y.separatorLength);
        EXPECT_EQ(x.baseLevel, y.baseLevel);
        // Takes the whole paragraph as one line, which satisfies the rule that a line lies within
        // one paragraph.
        const auto runsA = a.GetLineRuns(x.offset, x.length);
        const auto runsB = b.GetLineRuns(y.offset, y.length);
        ASSERT_EQ(runsA.size(), runsB.size());
        for (std::size_t r = 0; r < runsB.size(); ++r) {
            EXPECT_EQ(runsA[r].offset, runsB[r].offset);
            EXPECT_EQ(runsA[r].length, runsB[r].length);
            EXPECT_EQ(runsA[r].level, runsB[r].level);
        }
    }
    ASSERT_EQ(a.GetScriptRuns().size(), b.GetScriptRuns().size());
    for (std::size_t i = 0; i < b.GetScriptRuns().size(); ++i) {
        EXPECT_EQ(a.GetScriptRuns()[i].offset, b.GetScriptRuns()[i].offset);
        EXPECT_EQ(a.GetScriptRuns()[i].length, b.GetScriptRuns()[i].length);
        EXPECT_EQ(a.GetScriptRuns()[i].scriptTag, b.GetScriptRuns()[i].scriptTag);
    }
    // One last comparison in the form callers use to detect change: equal levels and script runs
    // must also yield an equal signature.
    EXPECT_EQ(a.GetRangeSignature(0, length), b.GetRangeSignature(0, length));
}

// The constructor taking an earlier analysis receives only the new text, so direction and language
// have to come from that analysis. The cases aim at what reuse can get wrong: separators joined or
// split, and scripts or brackets that carry an edit's effect into paragraphs it did not touch.
TEST(UnicodeTextAnalysis, AnAnalysisMadeFromAnEarlierOneEqualsAFreshOne)
{
    struct Case {
        const char* name;
        std::string before;
        std::size_t position;
        std::size_t removed;
        std::string inserted;
    };
    // Line starts are at 0, 8, 20, 21, 31 and 37, and the size is 43. The bracket opens at 14, the
    // carriage return and line feed are at 29 and 30, and the lone carriage return is at 36. The
    // positions in the table refer to these.
    const std::string lines = "one two\nthree (four\n\nfive six\r\nseven\reight\n";
    // Some literals are written in two pieces because a hex escape takes in as many hex digits as
    // follow: "\x1Cc" would be read as one longer escape. In the case with the digits, Greek typed
    // at the start changes the script of all later digits and brackets up to abc, two paragraphs
    // on.
    const Case cases[] = {
        { "typing at the end", lines, lines.size(), 0, "x" },
        { "typing at the start", lines, 0, 0, "x" },
        { "typing in the middle", lines, 10, 0, "y" },
        { "a line break splits a paragraph", lines, 12, 0, "\n" },
        { "a deleted line break joins paragraphs", lines, 7, 1, "" },
        { "a delete spanning paragraphs", lines, 4, 20, "" },
        { "a paste of many lines", lines, 21, 0, "a\nb c\r\n\nd) e\n" },
        { "a line feed after a carriage return", lines, 37, 0, "\n" },
        { "the line feed of a CR LF removed", lines, 30, 1, "" },
        { "text between a carriage return and its line feed", lines, 30, 0, "z" },
        { "a carriage return before a line feed", "ab\ncd", 2, 0, "\r" },
        { "everything removed", lines, 0, lines.size(), "" },
        { "text into the empty text", "", 0, 0, "a\nb" },
        { "a closing bracket paragraphs after its opening", lines, 26, 0, "\xD7\x90)" },
        { "a script that later paragraphs take up", "123\n456 (7)\nabc", 0, 0, "\xCE\xB1" },
        { "right-to-left letters", "ab\n" + Alef + Bet + " 12\ncd", 3, 0, Gimel },
        { "an information separator does not end a line", "a (b\x1C" "c) d\ne", 1, 0, "x" },
        { "a paragraph separator and a next line", "a\xE2\x80\xA9" "b\xC2\x85" "c\nd", 5, 0, "q" },
        { "a combining mark at a paragraph start", "a\n\xCC\x81x\nb", 2, 0, "e" },
    };
    for (const std::int32_t direction : { 0, 1 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direction == 1 ? ", right to left" : ""));
            const UnicodeTextAnalysis before(c.before, direction, "");
            std::string text = c.before;
            // The new text is worked out by plain string replacement, independently of the
            // analysis under test.
            text.replace(c.position, c.removed, c.inserted);
            const UnicodeTextAnalysis reused(before, text);
            ExpectSameAnalysis(reused, UnicodeTextAnalysis(text, direction, ""));
            // And back, as an undo does.
            ExpectSameAnalysis(UnicodeTextAnalysis(reused, c.before), before);
        }
    }
}

// Lines of mixed scripts, directions, graphemes and brackets, long enough
// for a script scan to restart from a point inside the text; it starts with
// digits, whose script comes from the first letter after them, and a brace
// opened after a Greek letter closes a thousand lines on, taking Greek there.
std::string LongMixedText()
{
    // No letter comes before the word line, so the opening digits can take their script only from
    // what follows. The edit test relies on this when it inserts a letter in front of them.
    std::string text = "12 ";
    for (int line = 0; line < 1500; ++line) {
        text += "line " + std::to_string(line);
        if (line == 2)
            text += " \xCE\xB1{";
        if (line == 1400)
            text += " }";
        // The choice repeats every seven lines. The bracket opened in case 3 is closed by case 4
        // on the next line, so its script has to be carried across a paragraph end, while case 0
        // closes its bracket on the same line.
        switch (line % 7) {
        case 0: text += " \xCE\xB1\xCE\xB2\xCE\xB3 (Greek) "; break;
        case 1: text += " " + Alef + Bet + " 12 " + Gimel; break;
        case 2: text += " e\xCC\x81 \xF0\x9F\x98\x80 emoji"; break;
        case 3: text += " \xCE\xB1[open"; break;
        case 4: text += " close] "; break;
        case 5: text += " \xD0\xB0\xD0\xB1 cyr"; break;
        default: text += " \xE3\x81\x82\xE3\x82\xA2 kana"; break;
        }
        // Every fiftieth line ends in CR LF, which gives the tests pairs to split; the others end
        // in a single line feed.
        text += line % 50 == 49 ? "\r\n" : "\n";
    }
    return text;
}

std::uint32_t ScriptTagAt(const UnicodeTextAnalysis& analysis, std::uint64_t offset)
{
    // Finds the run by bisection, which needs runs in ascending order without gaps. A run's end is
    // exclusive: with runs of 4 bytes at 0 and 5 bytes at 4, offset 4 skips the first and finds
    // the second. Past the last run the answer is 0.
    const auto runs = analysis.GetScriptRuns();
    const auto run = std::partition_point(
        runs.begin(), runs.end(), [offset](const UnicodeScriptRun& r) { return r.offset + r.length <= offset; });
    return run == runs.end() ? 0 : run->scriptTag;
}

bool StartsScriptRun(const UnicodeTextAnalysis& analysis, std::uint64_t offset)
{
    // The probe carries only an offset; its zero length and tag do not matter, as the comparison
    // looks at offsets alone.
    const auto runs = analysis.GetScriptRuns();
    return std::binary_search(runs.begin(), runs.end(), UnicodeScriptRun { offset, 0, 0 },
        [](const UnicodeScriptRun& a, const UnicodeScriptRun& b) { return a.offset < b.offset; });
}

// What an edit reports as left alone is what it had been, moved by the edit.
void ExpectChangeHolds(const UnicodeTextAnalysis& before, const UnicodeTextAnalysis& after,
    const UnicodeTextAnalysisChange& change, std::uint64_t position, std::uint64_t removed, std::uint64_t inserted)
{
    // Maps an offset in the new text to its place in the old one. With position 10, 2 bytes
    // removed and 5 inserted, 20 goes to 17. It is meant for offsets outside the inserted bytes;
    // inside them the unsigned subtraction could wrap.
    const auto moved = [&](std::uint64_t offset) { return offset < position ? offset : offset - inserted + removed; };
    // True for bytes that the edit neither inserted nor reported as having changed script; these
    // are the ones whose old answers must still hold.
    const auto outside = [&](std::uint64_t offset) {
        return (offset < position || offset >= position + inserted)
            && (offset < change.scriptStart || offset >= change.scriptEnd);
    };
    for (std::uint64_t offset = 0; offset < after.Length(); ++offset) {
        if (!outside(offset))
            continue;
        ASSERT_EQ(ScriptTagAt(after, offset), ScriptTagAt(before, moved(offset))) << "offset " << offset;
        // Whether a run starts here depends on the byte before as well, so that byte must be
        // unchanged too. The first byte after the edit is left out even when nothing was inserted:
        // a pure deletion gives it a new neighbour although both bytes are old.
        if (offset > 0 && outside(offset - 1) && offset != position + inserted) {
            ASSERT_EQ(StartsScriptRun(after, offset), StartsScriptRun(before, moved(offset))) << "offset " << offset;
        }
    }
    const auto oldParagraphs = before.GetParagraphs();
    const auto newParagraphs = after.GetParagraphs();
    // The paragraphs not reported as replaced must be equal in number on both sides; otherwise the
    // index mapping below would pair the wrong ones.
    ASSERT_EQ(newParagraphs.size() - change.newParagraphs, oldParagraphs.size() - change.oldParagraphs);
    for (std::size_t i = 0; i < newParagraphs.size(); ++i) {
        if (i >= change.firstParagraph && i < change.firstParagraph + change.newParagraphs)
            continue;
        // Paragraphs behind the replaced ones shift by the difference in count. If one paragraph
        // at index 3 was split into two, new index 5 corresponds to old index 4.
        const std::size_t old = i < change.firstParagraph ? i : i - change.newParagraphs + change.oldParagraphs;
        // Starts before the changed range stay where they were; later ones move by the distance
        // between its old and new end.
        EXPECT_EQ(newParagraphs[i].offset, oldParagraphs[old].offset < change.start ? oldParagraphs[old].offset
                                                                             : oldParagraphs[old].offset - change.oldEnd + change.newEnd);
        EXPECT_EQ(newParagraphs[i].length, oldParagraphs[old].length);
    }
}

TEST(UnicodeTextAnalysis, AnEditOfALongTextEqualsAFreshAnalysisAndUndoesBack)
{
    const std::string text = LongMixedText();
    // Finds edit places by their content, so they follow the generated text. A marker with a
    // trailing space matches only that whole line number. If a marker were missing, find would
    // return npos and the replacement below would throw.
    const auto at = [&text](const char* marker, std::size_t from = 0) { return text.find(marker, from); };
    struct Case {
        const char* name;
        std::size_t position;
        std::size_t removed;
        std::string inserted;
    };
    const Case cases[] = {
        { "typing at the end", text.size(), 0, "x" },
        { "typing at the start", 0, 0, "x" },
        { "a letter of another script before the first letter", 0, 0, "\xCE\xB4" },
        { "typing in the middle", at("line 800") + 2, 0, "y" },
        { "a line starting past a restart point", at("\n", 16384) + 1, 0, "q " },
        { "a line break splits a paragraph", at("line 300") + 4, 0, "\n" },
        { "a deleted line break joins paragraphs", at("\n", 20000), 1, "" },
        { "a delete across many paragraphs", at("line 100 "), at("line 1200 ") - at("line 100 "), "" },
        { "a bracket left open", at("line 500 "), 0, "\xCE\xB1 (" },
        { "a closing bracket removed", at("close]", 9000), 6, "" },
        { "a brace closed a checkpoint before its old closing one", at("line 800 "), 0, "}" },
        { "the brace's opening removed", at("{"), 1, "" },
        { "a surrogate pair", at("line 900 "), 0, "\xF0\x9F\x98\x81" },
        { "a combining mark joins the letter before", at("line 901 ") + 4, 0, "\xCC\x81" },
        { "right-to-left letters", at("line 1000 "), 0, Alef + Bet },
        { "the line feed of a CR LF removed", at("\r\n") + 1, 1, "" },
        { "text between a carriage return and its line feed", at("\r\n") + 1, 0, "z" },
        { "everything replaced", 0, text.size(), "abc" },
    };
    for (const std::int32_t direction : { 0, 1 }) {
        // Built once per direction and never edited, so it serves as the reference both for what
        // an edit left alone and for the state after undoing it.
        const UnicodeTextAnalysis before(text, direction, "");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direction == 1 ? ", right to left" : ""));
            std::string edited = text;
            edited.replace(c.position, c.removed, c.inserted);
            const UnicodeTextAnalysis expected(edited, direction, "");
            // Held alone, so edited in place.
            UnicodeTextAnalysis analysis(text, direction, "");
            // Edits by position and byte counts; the returned change is then checked against the
            // analyses before and after.
            const UnicodeTextAnalysisChange change = analysis.Edit(c.position, c.removed, c.inserted);
            ExpectSameAnalysis(analysis, expected);
            ExpectChangeHolds(before, analysis, change, c.position, c.removed, c.inserted.size());
            // Back again while a copy is held: the copy keeps its answers.
            const UnicodeTextAnalysis kept = analysis;
            // The reverse edit removes as many bytes as were inserted and puts back the original
            // ones. Since a copy now shares the record, writing into it in place would also alter
            // that copy, which the last comparison would show.
            analysis.Edit(c.position, c.inserted.size(), text.substr(c.position, c.removed));
            ExpectSameAnalysis(analysis, before);
            ExpectSameAnalysis(kept, expected);
        }
    }
}

// Edits in turn at places far apart, each on the analysis the last one left:
// what an edit keeps of its arrays at one place must still read right after
// edits before it, after it, across it and larger than the room it keeps.
TEST(UnicodeTextAnalysis, EditsInTurnAtPlacesFarApartEachEqualAFreshAnalysis)
{
    const std::string text = LongMixedText();
    std::string pasted;
    // Grows in whole lines of 19 bytes to 24016, so no character is cut and the brackets stay
    // balanced.
    while (pasted.size() < 24000)
        pasted += "pasted \xCE\xB1\xCE\xB2 " + Alef + " (x)\n";
    // place is a fraction of the text; without one, the edit is shift bytes
    // from the end of the one before.
    struct Case {
        const char* name;
        std::optional<double> place;
        std::ptrdiff_t shift;
        std::size_t removed;
        std::string inserted;
    };
    // The order matters, since places and shifts are taken from the text and the edit position
    // left by the case before.
    const Case cases[] = {
        { "typing in the middle", 0.5, 0, 0, "x" },
        { "typing on", std::nullopt, 0, 0, "yz" },
        { "a backspace", std::nullopt, -1, 1, "" },
        { "typing one byte back", std::nullopt, -1, 0, "w" },
        { "typing far before", 0.1, 0, 0, "a" },
        { "typing far after", 0.9, 0, 0, "\xCE\xB4" },
        { "a line break far before", 0.2, 0, 0, "\n" },
        { "a paste larger than the room kept", 0.6, 0, 0, pasted },
        { "a delete across the last edit", std::nullopt, -3000, 6000, "" },
        { "typing at the end", 1.0, 0, 0, "e" },
        { "a paste at the start", 0.0, 0, 0, pasted },
        { "right-to-left letters in the middle", 0.5, 0, 2, Alef + Bet },
    };
    for (const std::int32_t direction : { 0, 1 }) {
        std::string expectedText = text;
        UnicodeTextAnalysis analysis(text, direction, "");
        std::size_t lastEnd = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direction == 1 ? ", right to left" : ""));
            const double size = static_cast<double>(expectedText.size());
            // A fraction refers to the current size of the text, which grows and shrinks over the
            // loop. The shift is signed because some cases step back from the last edit.
            const auto wanted = c.place ? static_cast<std::ptrdiff_t>(*c.place * size) : static_cast<std::ptrdiff_t>(lastEnd) + c.shift;
            // Asking from one byte further on gives the last caret stop at or before the wanted
            // place, since the search goes strictly backwards. Without this, a place taken from a
            // fraction could fall inside a multi-byte character and cut it.
            const std::size_t position = analysis.PreviousCaretStop(static_cast<std::size_t>(wanted) + 1);
            // The end is moved to a stop in the same way, so fewer bytes than asked may be
            // removed. With nothing to remove it equals the position, which is a stop already.
            // Both lookups must come before the edit, as they refer to the old text.
            const std::size_t end = analysis.PreviousCaretStop(std::min(position + c.removed, expectedText.size()) + 1);
            expectedText.replace(position, end - position, c.inserted);
            analysis.Edit(position, end - position, c.inserted);
            // Kept in terms of the new text, just behind what was inserted, where the next
            // relative case starts.
            lastEnd = position + c.inserted.size();
            ExpectSameAnalysis(analysis, UnicodeTextAnalysis(expectedText, direction, ""));
        }
    }
}

// The text is 5 bytes long. The first edit starts beyond it, the second starts inside but would
// remove up to 6, and the third inserts a lead byte without its continuation. After all three
// refusals the same object has to match a fresh analysis, so checks must come before changes.
TEST(UnicodeTextAnalysis, AnEditOutsideTheTextOrOfIllFormedTextChangesNothing)
{
    UnicodeTextAnalysis analysis("ab\ncd", 0, "");
    EXPECT_THROW(analysis.Edit(6, 0, "x"), std::out_of_range);
    EXPECT_THROW(analysis.Edit(4, 2, ""), std::out_of_range);
    EXPECT_EQ(ExceptionMessageOf([&] { analysis.Edit(4, 0, std::string("\xC3", 1)); }), MalformedMessage);
    ExpectSameAnalysis(analysis, UnicodeTextAnalysis("ab\ncd", 0, ""));
}

// A Greek letter stands before the character under test. A Latin letter starts a second run,
// whereas a digit, sign or control character, the line feed included, extends the Greek one.
TEST(UnicodeTextAnalysis, AsciiLettersAreLatinAndOtherAsciiTakesTheScriptAroundIt)
{
    const std::string alpha = "\xCE\xB1";
    for (int c = 1; c < 0x80; ++c) {
        SCOPED_TRACE("code point " + std::to_string(c));
        const UnicodeTextAnalysis analysis(alpha + static_cast<char>(c), 0, "");
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const auto runs = analysis.GetScriptRuns();
        ASSERT_EQ(runs.size(), letter ? 2u : 1u);
        EXPECT_EQ(runs.back().scriptTag, letter ? Tag("Latn") : Tag("Grek"));
    }
    // Each ASCII pair closes in the script it opened in.
    for (const char* pair : { "()", "[]", "{}" }) {
        // The closing character follows a Latin x, so without matching the pair it would take
        // Latin. The last run being Greek shows that the opening one was remembered.
        const UnicodeTextAnalysis analysis(alpha + pair[0] + "x" + pair[1], 0, "");
        EXPECT_EQ(analysis.GetScriptRuns().back().scriptTag, Tag("Grek")) << pair;
    }
}

} // namespace
} // namespace Tovalin
