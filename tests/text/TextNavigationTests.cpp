/*
 * Checks caret and word movement over UTF-8 text, with offsets given and returned as signed byte
 * positions. The functions come in two forms, one taking a ready UnicodeTextAnalysis and one
 * taking a plain string, and where both are called they must agree. Offsets outside the text are
 * clamped to it, and offsets inside a grapheme are treated as belonging to that grapheme.
 * Ill-formed text is refused by the string forms tested here.
 */
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

TEST(TextNavigation, CaretMovesClampAndSnapToGraphemes)
{
    // e + combining acute, then x.
    const UnicodeTextAnalysis analysis("e\xCC\x81x", 0, "");
    struct Case {
        std::int32_t Offset;
        std::int32_t Next;
        std::int32_t Previous;
        std::int32_t Snapped;
    };
    // The cluster takes bytes 0 to 2 and x is byte 3, so the only stops are 0, 3 and 4. Offset 2
    // lies inside the cluster: next goes to its end, while previous and snap both go back to 0. At
    // either end of the text a move stays where it is.
    const Case cases[] = {
        { -5, 3, 0, 0 },
        { 0, 3, 0, 0 },
        { 2, 3, 0, 0 },
        { 3, 4, 0, 3 },
        { 4, 4, 3, 4 },
        { 90, 4, 3, 4 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextNavigation::NextCaretStop(analysis, c.Offset), c.Next) << c.Offset;
        EXPECT_EQ(TextNavigation::PreviousCaretStop(analysis, c.Offset), c.Previous) << c.Offset;
        EXPECT_EQ(TextNavigation::SnapToCaretStop(analysis, c.Offset), c.Snapped) << c.Offset;
        EXPECT_EQ(TextNavigation::SnapToCaretStopInString(analysis.GetText(), c.Offset), c.Snapped) << c.Offset;
    }
}

TEST(TextNavigation, WordStartsSkipRunsOfSpaces)
{
    struct Case {
        std::string Text;
        std::int32_t Offset;
        std::int32_t Next;
        std::int32_t Previous;
    };
    // Spaces are never a target, but punctuation is: from 0 in "foo, bar" the next start is the
    // comma at 3, and from the space at 4 it is "bar" at 5. When no word follows, next returns the
    // text length, as from 3 in "a  b".
    const Case cases[] = {
        { "a  b", 0, 3, 0 },
        { "a  b", 4, 4, 3 },
        { "a  b", 3, 4, 0 },
        { "a  b", 1, 3, 0 },
        { "foo, bar", 0, 3, 0 },
        { "foo, bar", 4, 5, 3 },
        { "foo bar", 5, 7, 4 },
        { "", 0, 0, 0 },
        { "  x", 0, 2, 0 },
    };
    for (const Case& c : cases) {
        const UnicodeTextAnalysis analysis(c.Text, 0, "");
        EXPECT_EQ(TextNavigation::NextWordStart(analysis, c.Offset), c.Next) << c.Text << " @" << c.Offset;
        EXPECT_EQ(TextNavigation::PreviousWordStart(analysis, c.Offset), c.Previous) << c.Text << " @" << c.Offset;
        EXPECT_EQ(TextNavigation::NextWordStartInString(c.Text, c.Offset), c.Next) << c.Text;
        EXPECT_EQ(TextNavigation::PreviousWordStartInString(c.Text, c.Offset), c.Previous) << c.Text;
    }
}

TEST(TextNavigation, WordRangeAtCoversTheWordUnderTheOffset)
{
    struct Case {
        std::string Text;
        std::int32_t Offset;
        std::pair<std::int32_t, std::int32_t> Expected;
    };
    // Ranges are half-open. A space is a range of its own, so offset 5 gives 5 to 6, and at or
    // past the end the range is empty.
    const Case cases[] = {
        { "hello world", 2, { 0, 5 } },
        { "hello world", 0, { 0, 5 } },
        { "hello world", -3, { 0, 5 } },
        { "hello world", 5, { 5, 6 } },
        { "hello world", 11, { 11, 11 } },
        { "hello world", 50, { 11, 11 } },
        // Inside a cluster: the word of the cluster.
        { "ae\xCC\x81 b", 2, { 0, 4 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextNavigation::WordRangeAt(c.Text, c.Offset), c.Expected) << c.Text << " @" << c.Offset;
}

TEST(TextNavigation, StringFormsRefuseIllFormedText)
{
    // The broken byte is at 1 and the offset is 0, so the whole string is validated, not just the
    // part before the caret.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [] { TextNavigation::NextCaretStopInString("a\xC3", 0); }),
        "Unicode text analysis requires well-formed UTF-8 input.");
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([] { TextNavigation::WordRangeAt("\xFF", 0); }),
        "Unicode text analysis requires well-formed UTF-8 input.");
}

} // namespace
} // namespace Tovalin
