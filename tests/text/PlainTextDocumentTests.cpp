/*
 * Checks PlainTextDocument against a plain std::string that goes through the same edits. ScanLines
 * derives the line table from the string, and ExpectMatchesText compares the document's length,
 * text, line bounds and position lookup with it. Some tests send texts or edits through that
 * comparison; others pin edge values and refused calls by hand. Offsets count bytes, and a line's
 * end leaves out its newline.
 */
#include "tovalin/text/PlainTextDocument.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using Tovalin::PlainTextDocument;

namespace {

template <typename F>
std::string OutOfRangeMessage(F&& call)
{
    return Tovalin::Testing::ExceptionMessageOf<std::out_of_range>(std::forward<F>(call));
}

// The line table a reader expects of a text, from a plain scan of it.
struct ExpectedLine {
    std::uint64_t start;
    std::uint64_t end;
};

// Splits at '\n' alone, so a carriage return stays in its line. For "ab\ncd\n" the result is {0,
// 2}, {3, 5} and {6, 6}.
std::vector<ExpectedLine> ScanLines(const std::string& text)
{
    std::vector<ExpectedLine> lines;
    std::uint64_t start = 0;
    for (std::uint64_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back({ start, i });
            start = i + 1;
        }
    }
    // Runs even when nothing follows the last newline, so the table is never empty: an empty text
    // gives the single line {0, 0}.
    lines.push_back({ start, text.size() });
    return lines;
}

// A failed ASSERT leaves just this function, so the caller carries on with its next case or step.
// The line count is asserted before the loop that asks the document for each expected line.
void ExpectMatchesText(const PlainTextDocument& document, const std::string& text)
{
    ASSERT_EQ(document.Length(), text.size());
    ASSERT_EQ(document.GetText(0, text.size()), text);
    const std::vector<ExpectedLine> lines = ScanLines(text);
    ASSERT_EQ(document.LineCount(), lines.size());
    for (std::uint64_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(document.LineStart(i), lines[i].start) << "line " << i;
        EXPECT_EQ(document.LineEnd(i), lines[i].end) << "line " << i;
        EXPECT_EQ(document.LineText(i), text.substr(lines[i].start, lines[i].end - lines[i].start)) << "line " << i;
    }
    for (std::uint64_t p = 0; p <= text.size(); ++p) {
        std::uint64_t expected = 0;
        while (expected + 1 < lines.size() && lines[expected + 1].start <= p)
            ++expected;
        EXPECT_EQ(document.LineIndexAt(p), expected) << "position " << p;
    }
}

} // namespace

TEST(PlainTextDocument, AnswersLinesOfUneditedTexts)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // In the multi-byte text the lines start at bytes 0, 6 and 13, though the first holds just
    // three characters.
    const Case cases[] = {
        { "empty", "" },
        { "one line", "abc" },
        { "trailing newline", "abc\n" },
        { "only newlines", "\n\n\n" },
        { "crlf keeps the carriage return in the line", "ab\r\ncd\r\n" },
        { "multi-byte text", "\xC3\xA9t\xC3\xA9\n\xE6\x97\xA5\xE6\x9C\xAC\n\xF0\x9F\x98\x80" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainTextDocument document(c.text);
        ExpectMatchesText(document, c.text);
    }
}

TEST(PlainTextDocument, EdgesOfEmptyAndNewlineEndedTexts)
{
    PlainTextDocument empty;
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.LineCount(), 1u);
    EXPECT_EQ(empty.LineStart(0), 0u);
    EXPECT_EQ(empty.LineEnd(0), 0u);
    EXPECT_EQ(empty.LineText(0), "");
    EXPECT_EQ(empty.LineIndexAt(0), 0u);
    EXPECT_EQ(empty.GetText(0, 0), "");

    PlainTextDocument text("ab\ncd\n");
    EXPECT_EQ(text.LineIndexAt(2), 0u) << "the newline belongs to the line it ends";
    EXPECT_EQ(text.LineIndexAt(3), 1u);
    EXPECT_EQ(text.LineStart(2), 6u) << "the last line is empty and starts at the length";
    EXPECT_EQ(text.LineIndexAt(6), 2u);
    EXPECT_EQ(text.GetText(6, 0), "");
}

TEST(PlainTextDocument, RefusesQueriesOutsideTheDocument)
{
    const std::string line = "PlainTextDocument line is outside the document.";
    const std::string position = "Text position is outside the document.";
    const std::string range = "PlainTextDocument range is outside the document.";
    PlainTextDocument empty;
    PlainTextDocument text("ab\ncd");
    EXPECT_EQ(OutOfRangeMessage([&] { empty.LineStart(1); }), line);
    EXPECT_EQ(OutOfRangeMessage([&] { text.LineEnd(2); }), line);
    EXPECT_EQ(OutOfRangeMessage([&] { text.LineText(UINT64_MAX); }), line);
    EXPECT_EQ(OutOfRangeMessage([&] { empty.LineIndexAt(1); }), position);
    EXPECT_EQ(OutOfRangeMessage([&] { text.LineIndexAt(6); }), position);
    EXPECT_EQ(OutOfRangeMessage([&] { text.GetText(6, 0); }), range);
    EXPECT_EQ(OutOfRangeMessage([&] { text.GetText(5, 1); }), range);
    // 1 + UINT64_MAX wraps to 0, so a bounds check that added the two first would let this call
    // through.
    EXPECT_EQ(OutOfRangeMessage([&] { text.GetText(1, UINT64_MAX); }), range) << "no wrap-around of start + count";
    EXPECT_EQ(OutOfRangeMessage([&] { text.Erase(4, 2); }), range);
    EXPECT_EQ(text.GetText(0, 5), "ab\ncd") << "a failed query or edit changes nothing";
}

TEST(PlainTextDocument, EditsReadBackWholeAcrossPieces)
{
    // Each step edits both the document and a plain string; every answer of
    // the document must match a scan of the string.
    struct Step {
        std::uint64_t position;
        std::uint64_t erase;
        std::string insert;
    };
    // Positions refer to the text left by the steps before, so the order matters. The fourth step
    // cuts "XYll" out of "\nheXYllone", and the sixth replaces "\ntw" in "heone\ntwo" with a CRLF.
    const Step steps[] = {
        { 2, 0, "XY" }, // inside a line: the line now spans three pieces
        { 0, 0, "\n" },
        { 7, 0, "one\ntwo\n" },
        { 3, 4, "" }, // across piece boundaries
        { 0, 1, "" },
        { 5, 3, "\r\n" },
        { 10, 0, "\xE2\x82\xAC" },
    };
    std::string text = "hello\nworld\nend";
    PlainTextDocument document(text);
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> changes;
    Tovalin::Subscription subscription = document.ConnectChanged(
        [&](std::uint64_t p, std::uint64_t removed, std::uint64_t inserted) { changes.emplace_back(p, removed, inserted); });
    for (const Step& step : steps) {
        document.Replace(step.position, step.erase, step.insert);
        text.replace(step.position, step.erase, step.insert);
        SCOPED_TRACE(text);
        ExpectMatchesText(document, text);
    }
    // One notification per Replace, even for a step that both erases and inserts. The count is
    // checked first because the next line reads the fourth entry.
    ASSERT_EQ(changes.size(), std::size(steps));
    EXPECT_EQ(changes[3], std::make_tuple(std::uint64_t { 3 }, std::uint64_t { 4 }, std::uint64_t { 0 }));

    document.Erase(0, document.Length());
    ExpectMatchesText(document, "");
}

TEST(PlainTextDocument, ManySmallEditsKeepLineAnswers)
{
    // Typing a long text character by character builds one piece per
    // character; line answers must stay exact.
    std::string text;
    PlainTextDocument document;
    for (int i = 0; i < 3000; ++i) {
        const std::string piece = (i % 7 == 6) ? "\n" : std::string(1, static_cast<char>('a' + i % 26));
        // Every fifth insertion goes to the middle, which splits earlier text instead of extending
        // the end: at i = 5 the five characters so far are cut at offset 2.
        const std::uint64_t at = (i % 5 == 0) ? text.size() / 2 : text.size();
        document.Insert(at, piece);
        text.insert(at, piece);
    }
    ExpectMatchesText(document, text);
}
