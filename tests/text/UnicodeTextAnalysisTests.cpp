#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

constexpr std::uint32_t Tag(const char (&name)[5])
{
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

template <typename Exception, typename Action>
void ExpectThrowWithMessage(Action action, const char* message)
{
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(UnicodeTextAnalysis, RefusesMalformedUtf8)
{
    for (const char* text : { "a\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE4\xB8" }) {
        ExpectThrowWithMessage<std::invalid_argument>(
            [&] { UnicodeTextAnalysis(text, 0, ""); }, "Unicode text analysis requires well-formed UTF-8 input.");
    }
}

TEST(UnicodeTextAnalysis, CaretStopsFollowGraphemeClusters)
{
    // e + combining acute, x, then a family emoji joined by ZWJs.
    const std::string text = "e\xCC\x81x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    const UnicodeTextAnalysis analysis(text, 0, "en");
    struct Case {
        std::size_t Offset;
        std::size_t Next;
        std::size_t Previous;
        bool IsStop;
    };
    const Case cases[] = {
        { 0, 3, 0, true },
        { 1, 3, 0, false },
        { 3, 4, 0, true },
        { 4, text.size(), 3, true },
        { 5, text.size(), 4, false },
        { text.size(), text.size(), 4, true },
        { text.size() + 5, text.size(), text.size(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(analysis.NextCaretStop(c.Offset), c.Next) << c.Offset;
        EXPECT_EQ(analysis.PreviousCaretStop(c.Offset), c.Previous) << c.Offset;
        EXPECT_EQ(analysis.IsCaretStop(c.Offset), c.IsStop) << c.Offset;
    }
}

TEST(UnicodeTextAnalysis, ParagraphsEndAfterTheirSeparators)
{
    const UnicodeTextAnalysis analysis("a\r\nb\nc", 1, "");
    const auto paragraphs = analysis.GetParagraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    struct Expected {
        std::size_t Start, Length, Separator;
    };
    const Expected expected[] = { { 0, 3, 2 }, { 3, 2, 1 }, { 5, 1, 0 } };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(paragraphs[i].offset, expected[i].Start);
        EXPECT_EQ(paragraphs[i].length, expected[i].Length);
        EXPECT_EQ(paragraphs[i].separatorLength, expected[i].Separator);
        EXPECT_EQ(paragraphs[i].baseLevel, 1);
    }
}

TEST(UnicodeTextAnalysis, BidiLevelsAndVisualRunsOfAMixedLine)
{
    // "abc " + Hebrew alef bet gimel + " def"
    const std::string text = "abc \xD7\x90\xD7\x91\xD7\x92 def";
    const UnicodeTextAnalysis analysis(text, 0, "");
    EXPECT_EQ(analysis.GetBidiLevel(0), 0);
    EXPECT_EQ(analysis.GetBidiLevel(4), 1);
    EXPECT_EQ(analysis.GetBidiLevel(text.size()), 0);
    const auto runs = analysis.GetLineRuns(0, text.size());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].offset, 0u);
    EXPECT_EQ(runs[1].offset, 4u);
    EXPECT_EQ(runs[1].length, 6u);
    EXPECT_EQ(runs[1].level, 1);
    EXPECT_EQ(runs[2].offset, 10u);

    const UnicodeTextAnalysis rightToLeft(text, 1, "");
    const auto reversed = rightToLeft.GetLineRuns(0, text.size());
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0].offset, 11u);
    EXPECT_EQ(reversed[2].offset, 0u);
}

TEST(UnicodeTextAnalysis, VisualRunsRefuseARangeAcrossParagraphs)
{
    const UnicodeTextAnalysis analysis("ab\ncd", 0, "");
    ExpectThrowWithMessage<std::out_of_range>(
        [&] { analysis.GetLineRuns(1, 3); }, "A bidi line must be contained by one paragraph.");
    EXPECT_EQ(analysis.GetLineRuns(3, 2).size(), 1u);
}

TEST(UnicodeTextAnalysis, ScriptRunsResolveCommonCharactersToTheirNeighbours)
{
    struct Case {
        std::string Text;
        std::vector<std::pair<std::size_t, std::uint32_t>> Runs;
    };
    const Case cases[] = {
        { "abc \xD7\x90\xD7\x91 \xE4\xB8\xAD", { { 0, Tag("Latn") }, { 4, Tag("Hebr") }, { 9, Tag("Hani") } } },
        { "12 ab", { { 0, Tag("Latn") } } },
        { "123", { { 0, Tag("Zyyy") } } },
        { "", {} },
    };
    for (const Case& c : cases) {
        const UnicodeTextAnalysis analysis(c.Text, 0, "");
        const auto runs = analysis.GetScriptRuns();
        ASSERT_EQ(runs.size(), c.Runs.size()) << c.Text;
        std::size_t covered = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].offset, c.Runs[i].first) << c.Text;
            EXPECT_EQ(runs[i].scriptTag, c.Runs[i].second) << c.Text;
            covered += runs[i].length;
        }
        EXPECT_EQ(covered, c.Text.size());
    }
}

} // namespace
} // namespace Tovalin
