/*
 * Pins down how positions in a TextBox move and expand by UI Automation text units, and how its
 * text is searched without regard to case. Tables of cases feed StepToUnitBoundary, which makes
 * one step, EnclosingUnitRange, which gives the unit around a position, and MoveByUnits, which
 * repeats steps and counts them. Expected offsets are in code points, so wide characters in the
 * samples expose a mix-up with UTF-8 bytes or UTF-16 units. The box is a real one that logs the
 * ranges read from it, and tests of reading cost clear that log just before the call they measure.
 */
#include "tovalin/uiautomation/AutomationTextUnits.h"
#include "tovalin/text/TextBox.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Platform::Win32::EnclosingUnitRange;
using Platform::Win32::FindTextIgnoringCase;
using Platform::Win32::MoveByUnits;
using Platform::Win32::StepToUnitBoundary;
using Platform::Win32::TextUnitMoveResult;

constexpr TextOffsetUnit CodePoints = TextOffsetUnit::CodePoints;
// Four UTF-8 bytes, two UTF-16 units, one code point.
const std::string Grin = "\xF0\x9F\x98\x80";
// A letter outside the Basic Multilingual Plane.
const std::string BoldA = "\xF0\x9D\x90\x80";

// A real text box whose visible range a test may set (the box reports none
// without a laid-out template) and which records every range of text read
// from it.
class UnitsTextBox final : public TextBox {
public:
    // While this is empty the box answers with TextBox's own visible range. The unit inside the
    // range is passed on as set, so a test can report the view in UTF-8 bytes.
    std::optional<TextRange> visible;
    // Mutable because GetTextInRange is const and still has to log. It grows until a test clears
    // it, so counts and sizes mean something only after a clear().
    mutable std::vector<TextRange> reads;

    TextRange GetVisibleRange() const override { return visible ? *visible : TextBox::GetVisibleRange(); }
    std::string GetTextInRange(TextRange range) const override
    {
        // The range is logged as the caller gave it, before TextBox sees it, so the tests check
        // what was asked for and not what came back.
        reads.push_back(range);
        return TextBox::GetTextInRange(range);
    }
};

// Return is accepted before the text goes in, because many samples hold line feeds and their
// expected offsets count each one as a position.
std::shared_ptr<UnitsTextBox> MakeUnitsBox(const std::string& text)
{
    auto box = std::make_shared<UnitsTextBox>();
    box->SetAcceptsReturn(true);
    box->SetText(text);
    return box;
}

// Both ends are code point offsets and the end is exclusive: Span(1, 2) is the second character
// alone. The ends are not put in order, so Span(2, 0) stays reversed, which the search cases rely
// on.
TextRange Span(std::int32_t start, std::int32_t end) { return TextRange { start, end, CodePoints }; }

// Keeps the unit the search reported instead of assuming code points, so the comparison with a
// Span does not hide a result given in another unit.
TextRange MatchOf(const TextFindResult& found) { return TextRange { found.start, found.end, found.unit }; }

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives one per
// code point in well-formed text. Grin + "x" is five bytes, of which 0xF0 and 'x' count, so the
// result is 2.
std::int32_t CodePointsOf(const std::string& text)
{
    return static_cast<std::int32_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

TEST(AutomationTextUnitsTest, StepsLandOnTheBoundariesOfEachUnit)
{
    // A direction of 0 only clamps: position 9 in "ab\ncd" becomes 5. Word steps also stop at a
    // line's end: in "one two\nthree" the step from 4 finds no further word on its line and stops
    // at 7, the line feed, and the next one goes to 8. Going back, 8 gives 7, and 6, inside "two",
    // gives that word's start at 4.
    const struct {
        std::string text;
        std::int32_t position;
        TextUnit unit;
        int direction;
        std::int32_t expected;
    } cases[] = {
        // "ab\ncd": a line feed is one character and one word step of its own.
        { "ab\ncd", 2, TextUnit_Character, +1, 3 },
        { "ab\ncd", 3, TextUnit_Character, -1, 2 },
        { "ab\ncd", 0, TextUnit_Character, -1, 0 },
        { "ab\ncd", 5, TextUnit_Character, +1, 5 },
        { "ab\ncd", 1, TextUnit_Character, 0, 1 },
        { "ab\ncd", 9, TextUnit_Character, 0, 5 },
        { "ab\ncd", -4, TextUnit_Word, 0, 0 },
        { "ab\ncd", 4, TextUnit_Line, -1, 0 },
        { "ab\ncd", 3, TextUnit_Line, -1, 0 },
        { "ab\ncd", 1, TextUnit_Line, +1, 3 },
        { "ab\ncd", 4, TextUnit_Line, +1, 5 },
        { "ab\ncd", 0, TextUnit_Line, -1, 0 },
        { "ab\ncd", 2, TextUnit_Document, -1, 0 },
        { "ab\ncd", 2, TextUnit_Document, +1, 5 },
        // Positions past the text are clamped before they move.
        { "ab\ncd", 40, TextUnit_Character, -1, 4 },
        { "ab\ncd", -3, TextUnit_Line, +1, 3 },
        // Words: starts within the line, white space skipped.
        { "one two\nthree", 0, TextUnit_Word, +1, 4 },
        { "one two\nthree", 4, TextUnit_Word, +1, 7 },
        { "one two\nthree", 7, TextUnit_Word, +1, 8 },
        { "one two\nthree", 8, TextUnit_Word, -1, 7 },
        { "one two\nthree", 6, TextUnit_Word, -1, 4 },
        { "one two\nthree", 4, TextUnit_Word, -1, 0 },
        { "one two\nthree", 13, TextUnit_Word, +1, 13 },
        // A combining mark belongs to its base: one caret step over both.
        { "e\xCC\x81x", 0, TextUnit_Character, +1, 2 },
        { "e\xCC\x81x", 2, TextUnit_Character, -1, 0 },
        // A character outside the Basic Multilingual Plane is one position.
        { "a" + Grin + "b\n" + Grin, 1, TextUnit_Character, +1, 2 },
        { "a" + Grin + "b\n" + Grin, 3, TextUnit_Character, -1, 2 },
        { "a" + Grin + "b\n" + Grin, 4, TextUnit_Character, +1, 5 },
        { "a" + Grin + "b\n" + Grin, 0, TextUnit_Line, +1, 4 },
        { "a" + Grin + "b\n" + Grin, 0, TextUnit_Document, +1, 5 },
        // Empty text: every step stays at 0.
        { "", 0, TextUnit_Character, +1, 0 },
        { "", 0, TextUnit_Word, -1, 0 },
        { "", 0, TextUnit_Line, +1, 0 },
        { "", 3, TextUnit_Page, +1, 0 },
    };
    for (const auto& each : cases) {
        // A fresh box per case keeps text or state from one row out of the next.
        const auto box = MakeUnitsBox(each.text);
        EXPECT_EQ(StepToUnitBoundary(*box, each.position, each.unit, each.direction), each.expected)
            << '"' << each.text << "\" from " << each.position << " unit " << each.unit << " direction "
            << each.direction;
    }
}

TEST(AutomationTextUnitsTest, EnclosingUnitsHoldThePosition)
{
    // The rows fix what happens at the edges. A position on the line feed belongs to the line it
    // ends, so 2 in "ab\ncd" gives (0, 3), while the end of "ab\n" lies on an empty last line, (3,
    // 3). A word does not take the line feed after it: 4 in "ab cd\nef" gives (3, 5). A position
    // past the text is clamped first, so 7 in "abc" answers like 3.
    const struct {
        std::string text;
        std::int32_t position;
        TextUnit unit;
        TextRange expected;
    } cases[] = {
        // A line that is not the last one takes its line feed.
        { "ab\ncd", 1, TextUnit_Line, Span(0, 3) },
        { "ab\ncd", 2, TextUnit_Line, Span(0, 3) },
        { "ab\ncd", 4, TextUnit_Line, Span(3, 5) },
        { "ab\ncd", 5, TextUnit_Line, Span(3, 5) },
        { "ab\n", 3, TextUnit_Line, Span(3, 3) },
        { "ab\ncd", 3, TextUnit_Document, Span(0, 5) },
        { "ab\ncd", 2, TextUnit_Character, Span(2, 3) },
        // At the end of the text the last character, or nothing in an empty one.
        { "abc", 3, TextUnit_Character, Span(2, 3) },
        { "abc", 7, TextUnit_Character, Span(2, 3) },
        { "", 0, TextUnit_Character, Span(0, 0) },
        { "", 0, TextUnit_Word, Span(0, 0) },
        { "", 0, TextUnit_Line, Span(0, 0) },
        // At the end of the text the word that ends there.
        { "hello world", 11, TextUnit_Word, Span(6, 11) },
        { "hello world", 2, TextUnit_Word, Span(0, 5) },
        { "hello world", 6, TextUnit_Word, Span(6, 11) },
        { "ab cd\nef", 4, TextUnit_Word, Span(3, 5) },
        { "ab cd\nef", 7, TextUnit_Word, Span(6, 8) },
        { "a" + Grin + "b", 1, TextUnit_Character, Span(1, 2) },
        { "a" + Grin + "b", 3, TextUnit_Character, Span(2, 3) },
        { "x " + BoldA + BoldA + " y\nz", 2, TextUnit_Word, Span(2, 4) },
        { "x " + BoldA + BoldA + " y\nz", 7, TextUnit_Line, Span(7, 8) },
    };
    for (const auto& each : cases) {
        const auto box = MakeUnitsBox(each.text);
        const TextRange found = EnclosingUnitRange(*box, each.position, each.unit);
        EXPECT_EQ(found, each.expected) << '"' << each.text << "\" at " << each.position << " unit " << each.unit
                                        << ": (" << found.start << ", " << found.end << ")";
    }
}

TEST(AutomationTextUnitsTest, MovesCountTheStepsMadeAndStopWithoutProgress)
{
    // The count in the result has the sign of the direction and covers only steps that changed the
    // position. Five lines forward from 0 in "ab\ncd" go 0, 3, 5 and then stop, giving { 5, 2 }.
    // INT_MAX and INT_MIN must end at the text's borders as well; INT_MIN has no positive
    // counterpart in an int, so it cannot simply be negated.
    const struct {
        std::string text;
        std::int32_t position;
        TextUnit unit;
        std::int32_t count;
        TextUnitMoveResult expected;
    } cases[] = {
        { "ab\ncd", 2, TextUnit_Character, 1, { 3, 1 } },
        { "ab\ncd", 4, TextUnit_Line, -1, { 0, -1 } },
        { "ab\ncd", 0, TextUnit_Line, 5, { 5, 2 } },
        { "ab\ncd", 2, TextUnit_Character, 0, { 2, 0 } },
        { "ab\ncd", 0, TextUnit_Character, -3, { 0, 0 } },
        { "ab\ncd", 0, TextUnit_Document, 1, { 5, 1 } },
        { "ab\ncd", 5, TextUnit_Document, 1, { 5, 0 } },
        { "ab\ncd", 5, TextUnit_Document, -2, { 0, -1 } },
        // The end of (3, 6) moved back by five characters.
        { "abcdefgh", 6, TextUnit_Character, -5, { 1, -5 } },
        { "one two three", 0, TextUnit_Word, 2, { 8, 2 } },
        { "one two three", 0, TextUnit_Word, INT_MAX, { 13, 3 } },
        { "one two three", 13, TextUnit_Word, INT_MIN, { 0, -3 } },
        { "a" + Grin + Grin + "b", 0, TextUnit_Character, 3, { 3, 3 } },
        // A count of 0 leaves even a position past the text as it is.
        { "ab", 9, TextUnit_Character, 0, { 9, 0 } },
    };
    for (const auto& each : cases) {
        const auto box = MakeUnitsBox(each.text);
        const TextUnitMoveResult moved = MoveByUnits(*box, each.position, each.unit, each.count);
        EXPECT_EQ(moved.position, each.expected.position)
            << '"' << each.text << "\" from " << each.position << " unit " << each.unit << " count " << each.count;
        // The count is checked apart from the position because two results can share a position
        // and differ in it: { 5, 1 } and { 5, 0 } for a document step from 0 and from 5.
        EXPECT_EQ(moved.moved, each.expected.moved)
            << '"' << each.text << "\" from " << each.position << " unit " << each.unit << " count " << each.count;
    }
}

// Compares MoveByUnits with a plain loop over StepToUnitBoundary on small texts, then limits how
// often it may read a long line. The first part guards the results, the second the cost, so a
// shortcut for long moves has to satisfy both.
TEST(AutomationTextUnitsTest, LongMovesStepAsSingleStepsDoAndAnalyseEachLineOnce)
{
    // A move of many steps gives what one step after another gives.
    for (const std::string& text : { std::string("ab\ncd"), std::string("one  two\n\n three\n"),
             "e\xCC\x81x " + Grin + Grin + "\n" + BoldA + " y\nz", std::string() }) {
        const auto box = MakeUnitsBox(text);
        const std::int32_t length = box->GetTextLength(CodePoints);
        for (const TextUnit unit : { TextUnit_Character, TextUnit_Word }) {
            // Starting at -1 and ending at length + 1 takes in one position outside the text on
            // either side.
            for (std::int32_t position = -1; position <= length + 1; ++position) {
                for (const std::int32_t count : { -20, -3, -1, 1, 2, 20 }) {
                    // This loop is the reference result. It starts from the raw position, not the
                    // clamped one, so the clamp itself can count as progress: from -1 a backward
                    // step lands on 0, which differs from -1 and is counted as -1.
                    TextUnitMoveResult expected { position, 0 };
                    const int direction = count < 0 ? -1 : 1;
                    for (std::int32_t step = 0; step < std::abs(count); ++step) {
                        const std::int32_t next = StepToUnitBoundary(*box, expected.position, unit, direction);
                        // A step that stays in place means the border is reached. Without this
                        // break a count of 20 in a short text would go on adding steps that moved
                        // nothing.
                        if (next == expected.position)
                            break;
                        expected.position = next;
                        expected.moved += direction;
                    }
                    const TextUnitMoveResult moved = MoveByUnits(*box, position, unit, count);
                    EXPECT_EQ(moved.position, expected.position)
                        << '"' << text << "\" from " << position << " unit " << unit << " count " << count;
                    EXPECT_EQ(moved.moved, expected.moved)
                        << '"' << text << "\" from " << position << " unit " << unit << " count " << count;
                }
            }
        }
    }

    // Across one line of 70,000 characters a client's move must not read
    // and analyse the line again for every step.
    const auto box = MakeUnitsBox(std::string(70000, 'x') + "\nend");
    // Drops whatever was read before the move, so the limit below measures MoveByUnits alone.
    box->reads.clear();
    // The 70,000 letters take 70,000 steps, the line feed one more and the 'e' of "end" the last,
    // so the move works through two lines and ends at 70,002.
    const TextUnitMoveResult forward = MoveByUnits(*box, 0, TextUnit_Character, 70002);
    EXPECT_EQ(forward.position, 70002);
    EXPECT_EQ(forward.moved, 70002);
    // Four reads leave a little room for each of the two lines touched, yet fail at once if a read
    // is made per step.
    EXPECT_LE(box->reads.size(), 4u);
    box->reads.clear();
    // From the start of "end" the way back is one step over the line feed and 70,000 over the
    // letters, which makes -70,001; the rest of INT_MIN's count must be dropped at 0.
    const TextUnitMoveResult back = MoveByUnits(*box, 70001, TextUnit_Character, INT_MIN);
    EXPECT_EQ(back.position, 0);
    EXPECT_EQ(back.moved, -70001);
    EXPECT_LE(box->reads.size(), 4u);
}

TEST(AutomationTextUnitsTest, ParagraphIsLineAndFormatIsDocumentEverywhere)
{
    // Each pair holds a unit and the one it must behave as. The loops below compare the two
    // answers with each other and not with fixed numbers, so they hold only the equivalence; the
    // tables above fix the values themselves.
    const std::pair<TextUnit, TextUnit> aliases[] = {
        { TextUnit_Paragraph, TextUnit_Line },
        { TextUnit_Format, TextUnit_Document },
    };
    for (const std::string& text : { std::string(), std::string("ab\ncd"), std::string("\n\nx y\n"),
             "a" + Grin + "\n" + Grin + " b" }) {
        const auto box = MakeUnitsBox(text);
        const std::int32_t length = box->GetTextLength(CodePoints);
        for (const auto& [alias, unit] : aliases) {
            for (std::int32_t position = -1; position <= length + 1; ++position) {
                for (const int direction : { -1, 0, 1 }) {
                    EXPECT_EQ(StepToUnitBoundary(*box, position, alias, direction),
                        StepToUnitBoundary(*box, position, unit, direction))
                        << '"' << text << "\" at " << position << " unit " << alias;
                }
                EXPECT_EQ(EnclosingUnitRange(*box, position, alias), EnclosingUnitRange(*box, position, unit));
                // One count in each direction and larger than 1, so that repeated steps and early
                // stops at the borders are compared too.
                for (const std::int32_t count : { -3, 2 }) {
                    const TextUnitMoveResult a = MoveByUnits(*box, position, alias, count);
                    const TextUnitMoveResult b = MoveByUnits(*box, position, unit, count);
                    EXPECT_EQ(a.position, b.position);
                    EXPECT_EQ(a.moved, b.moved);
                }
            }
        }
    }
}

TEST(AutomationTextUnitsTest, PagesAreTheVisibleRangeConvertedToCodePoints)
{
    // Three lines of two wide characters each; the view shows the middle
    // line, which it reports in UTF-8 bytes.
    const auto box = MakeUnitsBox(Grin + Grin + "\n" + Grin + Grin + "\n" + Grin + Grin);
    // The first line is two characters of four bytes and a line feed, nine bytes in all, so the
    // middle line runs from byte 9 to byte 17. In code points that is 3 to 5, the numbers expected
    // below.
    box->visible = TextRange { 9, 17, TextOffsetUnit::Utf8Bytes };
    // A forward page step goes to the end of the visible range and a backward one to its start,
    // whatever the distance from the position.
    EXPECT_EQ(StepToUnitBoundary(*box, 0, TextUnit_Page, +1), 5);
    EXPECT_EQ(StepToUnitBoundary(*box, 4, TextUnit_Page, -1), 3);
    EXPECT_EQ(EnclosingUnitRange(*box, 7, TextUnit_Page), Span(3, 5)) << "wherever the position lies";
    // After the visible range a forward step goes back to its end and still counts.
    const TextUnitMoveResult back = MoveByUnits(*box, 7, TextUnit_Page, 1);
    EXPECT_EQ(back.position, 5);
    EXPECT_EQ(back.moved, 1);
    // The first step goes from 0 to 5. The second starts at 5 and is sent to 5 again, so it is not
    // counted.
    const TextUnitMoveResult twice = MoveByUnits(*box, 0, TextUnit_Page, 2);
    EXPECT_EQ(twice.position, 5);
    EXPECT_EQ(twice.moved, 1) << "the second step makes no progress";

    // A view that gives its range end first: the ends are taken as they come.
    box->visible = TextRange { 17, 9, TextOffsetUnit::Utf8Bytes };
    // Byte 17 is code point 5 and byte 9 is 3. Each end is converted on its own and the two are
    // not swapped.
    EXPECT_EQ(EnclosingUnitRange(*box, 0, TextUnit_Page), Span(5, 3));

    // A box with no presenter has no visible range: (0, 0).
    box->visible.reset();
    // An assertion and not an expectation, because the page results below mean nothing unless the
    // box really reports an empty range at 0.
    ASSERT_EQ(box->GetVisibleRange(), (TextRange { 0, 0, TextOffsetUnit::Utf8Bytes }));
    // With both ends of the range at 0, even a forward step from 4 lands on 0. The move further
    // down starts at 0 already, so it makes no progress and counts nothing.
    EXPECT_EQ(StepToUnitBoundary(*box, 4, TextUnit_Page, +1), 0);
    EXPECT_EQ(StepToUnitBoundary(*box, 4, TextUnit_Page, -1), 0);
    EXPECT_EQ(EnclosingUnitRange(*box, 4, TextUnit_Page), Span(0, 0));
    const TextUnitMoveResult none = MoveByUnits(*box, 0, TextUnit_Page, 3);
    EXPECT_EQ(none.position, 0);
    EXPECT_EQ(none.moved, 0);
}

TEST(AutomationTextUnitsTest, UnitStepsReadOnlyTheLineThatHoldsThePosition)
{
    const std::string line(200, 'x');
    // The first line fills 0 to 200 with its line feed at 200, so "ab cd" covers 201 to 206 and
    // 203 is the space in its middle. From there a character or word step in either direction can
    // be settled within that line, and the long lines around it would show up in the log if they
    // were read.
    const auto box = MakeUnitsBox(line + "\nab cd\n" + line);
    for (const TextUnit unit : { TextUnit_Character, TextUnit_Word }) {
        for (const int direction : { -1, 1 }) {
            box->reads.clear();
            StepToUnitBoundary(*box, 203, unit, direction);
            // Without this check the loop below would pass on an empty log and prove nothing.
            EXPECT_FALSE(box->reads.empty());
            for (const TextRange& read : box->reads)
                EXPECT_EQ(read, Span(201, 206)) << "unit " << unit;
        }
        box->reads.clear();
        EnclosingUnitRange(*box, 204, TextUnit_Word);
        for (const TextRange& read : box->reads)
            EXPECT_EQ(read, Span(201, 206));
    }
}

TEST(AutomationTextUnitsTest, UnknownUnitsAreRefused)
{
    const auto box = MakeUnitsBox("ab");
    // The values lie just below TextUnit_Character, just above TextUnit_Document and far outside,
    // so a range check that is off by one at either end is caught.
    for (const int value : { -1, 7, 1000 }) {
        const auto unit = static_cast<TextUnit>(value);
        EXPECT_THROW(StepToUnitBoundary(*box, 0, unit, 1), std::invalid_argument) << value;
        EXPECT_THROW(EnclosingUnitRange(*box, 0, unit), std::invalid_argument) << value;
        EXPECT_THROW(MoveByUnits(*box, 0, unit, 1), std::invalid_argument) << value;
    }
}

TEST(AutomationTextUnitsTest, CaseInsensitiveSearchFindsCodePointRanges)
{
    // A match must lie wholly inside the range: "AB" in "bab" would need 1 to 3, so (0, 2) finds
    // nothing. An empty needle or an empty range finds nothing either. The literals "\xC3\xA4" "b"
    // are split because a hex escape takes every hex digit that follows, and 'b' is one. The
    // strings with a NUL are given their length, since construction from the bare literal would
    // stop at the NUL.
    const struct {
        std::string text;
        TextRange range;
        std::string needle;
        bool backward;
        std::optional<TextRange> expected;
    } cases[] = {
        { "abc", Span(0, 3), "B", false, Span(1, 2) },
        { "aBc", Span(0, 3), "b", true, Span(1, 2) },
        { "b.b.b", Span(0, 5), "B", false, Span(0, 1) },
        { "b.b.b", Span(0, 5), "B", true, Span(4, 5) },
        // Only inside the range, which may be given end first or past the text.
        { "bab", Span(1, 3), "B", false, Span(2, 3) },
        { "bab", Span(0, 2), "B", true, Span(0, 1) },
        { "bab", Span(2, 0), "B", true, Span(0, 1) },
        { "bab", Span(1, 400), "AB", false, Span(1, 3) },
        { "bab", Span(0, 2), "AB", false, std::nullopt },
        { "bab", Span(1, 1), "a", false, std::nullopt },
        { "abc", Span(0, 3), "x", false, std::nullopt },
        { "abc", Span(0, 3), "", false, std::nullopt },
        // Code points, not UTF-16 units: a wide character before the match counts once.
        { "a" + Grin + "b", Span(0, 3), "B", false, Span(2, 3) },
        { Grin + Grin + "xB" + Grin, Span(0, 5), "b" + Grin, true, Span(3, 5) },
        { "x\xC3\xA4" "b\xCE\xA3" "x", Span(0, 5), "\xC3\x84" "B\xCF\x83", false, Span(1, 4) },
        { "one\ntwo", Span(0, 7), "E\nT", false, Span(2, 5) },
        // Embedded NUL characters are text like any other.
        { std::string("a\0b", 3), Span(0, 3), std::string("\0B", 2), false, Span(1, 3) },
    };
    for (const auto& each : cases) {
        const auto box = MakeUnitsBox(each.text);
        const TextFindResult found
            = FindTextIgnoringCase(*box, each.range.start, each.range.end, each.needle, each.backward);
        EXPECT_EQ(found.found, each.expected.has_value()) << '"' << each.text << "\" for \"" << each.needle << '"';
        // Both sides are tested before the optional is read, so a wrong hit or miss is reported by
        // the check above and the loop goes on to the next row.
        if (found.found && each.expected) {
            EXPECT_EQ(MatchOf(found), *each.expected)
                << '"' << each.text << "\" for \"" << each.needle << "\": (" << found.start << ", " << found.end
                << ")";
        }
    }

    // Case-sensitive search is the view's own: a capital B does not find a small b there.
    const auto box = MakeUnitsBox("abc");
    EXPECT_FALSE(box->FindText("B", Span(0, 3), TextFindOptions {}).found);
    EXPECT_TRUE(FindTextIgnoringCase(*box, 0, 3, "B", false).found);

    // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it, so the needle is malformed. It
    // must be refused with an exception, not reported as absent from the text.
    EXPECT_THROW(FindTextIgnoringCase(*box, 0, 3, "\xC3", false), std::invalid_argument);
}

TEST(AutomationTextUnitsTest, CaseInsensitiveSearchOfLongTextsGoesByWindowsAndFindsMatchesAcrossTheirBorders)
{
    // 70,000 code points, wide ones among them so UTF-16 indexes and code
    // points differ; "HeLLo" starts at 65,534 and crosses the first window's
    // border at 65,536, "WoRlD" crosses the last window's start (4,464)
    // counted from the end.
    std::string text;
    // Each of these takes two UTF-16 units, so from here on a UTF-16 index is 100 more than the
    // code point offset: "HeLLo" is at 65,534 in code points and at 65,634 in UTF-16 units.
    for (int index = 0; index < 100; ++index)
        text += Grin;
    // The 100 wide characters and 4,362 letters put "WoRlD" at 4,462 to 4,467, on both sides of
    // 4,464, which is 70,000 less 65,536.
    text += std::string(4362, 'x') + "WoRlD";
    text += std::string(65534 - 4467, 'y') + "HeLLo";
    text += std::string(70000 - 65539, 'z');
    const auto box = MakeUnitsBox(text);
    // The offsets in the table depend on this exact length, so the test stops here if the text was
    // built or stored differently.
    ASSERT_EQ(box->GetTextLength(CodePoints), 70000);

    // "z" fills the whole tail, so the two directions must give different ends of it, 65,539 and
    // 69,999. The last row starts with the final wide character at 99 and covers two code points,
    // though it is three UTF-16 units long.
    const struct {
        std::string needle;
        bool backward;
        TextRange expected;
    } cases[] = {
        { "hello", false, Span(65534, 65539) },
        { "hello", true, Span(65534, 65539) },
        { "world", false, Span(4462, 4467) },
        { "world", true, Span(4462, 4467) },
        { "z", false, Span(65539, 65540) },
        { "z", true, Span(69999, 70000) },
        { Grin + "x", false, Span(99, 101) },
    };
    for (const auto& each : cases) {
        box->reads.clear();
        const TextFindResult found = FindTextIgnoringCase(*box, 0, 70000, each.needle, each.backward);
        ASSERT_TRUE(found.found) << each.needle << " backward " << each.backward;
        EXPECT_EQ(MatchOf(found), each.expected)
            << each.needle << " backward " << each.backward << ": (" << found.start << ", " << found.end << ")";
        // Each window holds at most one chunk and the needle's overlap.
        const std::int32_t needleLength = CodePointsOf(each.needle);
        // The overlap is one less than the needle, enough for a match that starts on a window's
        // last code point. For "hello" that allows 65,536 + 4 = 65,540 code points; for "z" there
        // is no overlap.
        for (const TextRange& read : box->reads)
            EXPECT_LE(std::abs(read.end - read.start), 65536 + needleLength - 1) << each.needle;
    }

    // A needle that is nowhere forces the search through the whole text, so the exact count shows
    // that no window is read twice and none is added at the end.
    box->reads.clear();
    EXPECT_FALSE(FindTextIgnoringCase(*box, 0, 70000, "absent", true).found);
    EXPECT_EQ(box->reads.size(), 2u) << "two windows cover the text";
}

} // namespace
} // namespace Tovalin::Testing
