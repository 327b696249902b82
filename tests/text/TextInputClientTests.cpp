/*
 * Checks the default behaviour of the text input client base class through a small client that
 * fills in its abstract methods. The base builds its answers about text, lines, searches and
 * selections from the surrounding text and the snapshot's offset into the document, converting
 * between bytes, UTF-16 units and code points. Tests set the client's public fields first, then
 * call the base and compare the answer. Requests that end in a change come back through the
 * overrides, which log them in `calls`.
 */
#include "tovalin/text/TextInputClient.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Implements only what the base leaves abstract, so every other answer is
// the base's own. Its surrounding text starts `offset` units into the
// document; conversions run over that text.
class BaseOnlyInputClient final : public TextInputClient {
public:
    std::string text;
    std::uint32_t offset = 0;
    std::pair<std::int32_t, std::int32_t> selection { 0, 0 };
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;
    std::vector<std::string> calls;

    // Gives the test a way to raise the base's own text notification, as an edit in a real control
    // would.
    void TextChanged() { NotifyTextChanged(); }

    TextOffsetUnit GetOffsetUnit() const override { return unit; }
    TextOffset ConvertOffset(TextOffset value, TextOffsetUnit target) const override
    {
        return ConvertTextOffset(text, value, target);
    }
    Visual* GetTextVisual() const override { return nullptr; }
    std::string GetSurroundingText() const override { return text; }
    std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() const override { return selection; }
    TextInputSnapshot GetSurroundingTextSnapshot() const override
    {
        // The base's snapshot is kept and just its offset replaced, so the tests can move the text
        // away from the start of the document without rebuilding the rest.
        TextInputSnapshot snapshot = TextInputClient::GetSurroundingTextSnapshot();
        snapshot.offset = offset;
        return snapshot;
    }
    void SetSurroundingSelection(std::int32_t start, std::int32_t end) override
    {
        calls.push_back("select " + std::to_string(start) + " " + std::to_string(end));
    }
    Rect GetCaretBounds() const override { return Rect { 3, 4, 1, 12 }; }
    void SetComposition(std::string composition, std::int32_t cursor) override
    {
        calls.push_back("compose " + composition + " " + std::to_string(cursor));
    }
    void CancelComposition() override { calls.push_back("cancel"); }
    void CommitText(std::string_view committed) override { calls.push_back("commit " + std::string(committed)); }
};

constexpr auto Bytes = TextOffsetUnit::Utf8Bytes;
constexpr auto Utf16 = TextOffsetUnit::Utf16CodeUnits;
constexpr auto CodePoints = TextOffsetUnit::CodePoints;

TEST(TextInputClient, CountsDocumentVersionsAndReportsTextChangesAsSurroundingChanges)
{
    BaseOnlyInputClient client;
    int surroundingChanges = 0;
    Subscription subscription = client.SubscribeSurroundingTextChanged([&](TextInputClient&) { ++surroundingChanges; });
    EXPECT_TRUE(subscription);
    // A null handler yields an empty subscription and no error.
    EXPECT_FALSE(client.SubscribeSelectionChanged(nullptr));
    EXPECT_EQ(client.GetDocumentVersion(), 1u);
    client.TextChanged();
    // One notification does two things: it raises the version, which starts at 1, and it reaches
    // those listening for surrounding text changes.
    EXPECT_EQ(client.GetDocumentVersion(), 2u);
    EXPECT_EQ(surroundingChanges, 1);
    // Resetting the subscription ends the calls, so the second text change leaves the count at 1.
    subscription.Reset();
    client.TextChanged();
    EXPECT_EQ(surroundingChanges, 1);
}

TEST(TextInputClient, TextIsOnlyKnownWhenTheSnapshotStartsTheDocument)
{
    BaseOnlyInputClient client;
    client.text = "one\ntwo";
    EXPECT_EQ(client.GetText(), "one\ntwo");
    EXPECT_EQ(client.GetLineCount(), 2);
    // With the snapshot starting at 5, the text before it is unknown. The base then answers as if
    // for an empty document, which still has one line, and does not pass off a fragment as the
    // whole.
    client.offset = 5;
    EXPECT_EQ(client.GetText(), "");
    EXPECT_EQ(client.GetLineCount(), 1);
    EXPECT_EQ(client.GetTextLength(Bytes), 0);
}

TEST(TextInputClient, MeasuresTextAndRangesInEachUnit)
{
    BaseOnlyInputClient client;
    // a, é (2 bytes), an emoji (4 bytes, 2 UTF-16 units), b.
    client.text = "a\xC3\xA9\xF0\x9F\x98\x80"
                  "b";
    EXPECT_EQ(client.GetTextLength(Bytes), 8);
    EXPECT_EQ(client.GetTextLength(Utf16), 5);
    EXPECT_EQ(client.GetTextLength(CodePoints), 4);

    struct Case {
        TextRange range;
        const char* expected;
    };
    // Ends given in reverse order are swapped, and ends outside the text are pulled to its edges:
    // -7 becomes 0 and 900 becomes 8. In UTF-16 units 1 to 4 covers the e-acute (one unit) and the
    // emoji (two).
    const Case cases[] = {
        { { 1, 4, Utf16 }, "\xC3\xA9\xF0\x9F\x98\x80" },
        { { 4, 1, Utf16 }, "\xC3\xA9\xF0\x9F\x98\x80" },
        { { 2, 3, CodePoints }, "\xF0\x9F\x98\x80" },
        { { -7, 1, Bytes }, "a" },
        { { 7, 900, Bytes }, "b" },
        { { 900, 901, Bytes }, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.GetTextInRange(c.range), c.expected) << c.range.start << " " << c.range.end;
}

TEST(TextInputClient, FindsLinesByLineFeedsKeepingCarriageReturns)
{
    BaseOnlyInputClient client;
    client.text = "ab\r\n\xC3\xA9\nz";
    struct Case {
        std::int32_t line;
        TextOffsetUnit unit;
        TextRange expected;
    };
    const Case cases[] = {
        { 0, Bytes, { 0, 3, Bytes } },
        { -1, Bytes, { 0, 3, Bytes } },
        { 1, Bytes, { 4, 6, Bytes } },
        { 1, Utf16, { 4, 5, Utf16 } },
        { 2, Bytes, { 7, 8, Bytes } },
        { 5, Bytes, { 7, 8, Bytes } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.GetLineRange(c.line, c.unit), c.expected) << c.line;

    EXPECT_EQ(client.GetLineIndex(TextOffset { 0, Bytes }), 0);
    EXPECT_EQ(client.GetLineIndex(TextOffset { 4, Bytes }), 1);
    EXPECT_EQ(client.GetLineIndex(TextOffset { 6, Utf16 }), 2);
    EXPECT_EQ(client.GetLineIndex(TextOffset { 900, Bytes }), 2);
    EXPECT_EQ(client.GetLineIndex(TextOffset { -3, Bytes }), 0);
}

TEST(TextInputClient, FindsTextForwardBackwardAndWithoutAsciiCase)
{
    // The two options are, in order, searching backward and ignoring ASCII case. `clientUnit` is
    // the unit the client itself works in, which may differ from that of the range.
    struct Case {
        const char* name;
        std::string text;
        TextOffsetUnit clientUnit;
        std::string search;
        TextRange range;
        TextFindOptions options;
        TextFindResult expected;
    };
    // A match must lie wholly inside the range, so "ab" at 2 to 4 is missed by a range that ends
    // at 3. Results use the range's unit: the emoji is two UTF-16 units, which puts the y at 3,
    // but one code point, which puts "xy" at 1 to 3. A miss gives 0 to 0 with that unit.
    const Case cases[] = {
        { "folded case", "xABCx", Bytes, "abc", { 0, 5, Bytes }, { 0, 1 }, { 1, 4, Bytes, true } },
        { "exact case misses", "xABCx", Bytes, "abc", { 0, 5, Bytes }, { 0, 0 }, { 0, 0, Bytes, false } },
        { "backward finds the last", "abab", Bytes, "ab", { 0, 4, Bytes }, { 1, 0 }, { 2, 4, Bytes, true } },
        { "forward finds the first", "abab", Bytes, "ab", { 4, 0, Bytes }, { 0, 0 }, { 0, 2, Bytes, true } },
        { "range limits the search", "abab", Bytes, "ab", { 1, 4, Bytes }, { 0, 0 }, { 2, 4, Bytes, true } },
        { "range cuts the match", "abab", Bytes, "ab", { 1, 3, Bytes }, { 0, 0 }, { 0, 0, Bytes, false } },
        { "answers in the range unit", "\xF0\x9F\x98\x80xy", Utf16, "y", { 0, 99, Utf16 }, { 0, 0 },
            { 3, 4, Utf16, true } },
        { "a UTF-16 client answers code points", "\xF0\x9F\x98\x80xy", Utf16, "xy", { 0, 4, CodePoints },
            { 0, 0 }, { 1, 3, CodePoints, true } },
        { "folding leaves other letters", "\xC3\x89", Bytes, "\xC3\xA9", { 0, 2, Bytes }, { 0, 1 },
            { 0, 0, Bytes, false } },
        { "empty search", "abc", Bytes, "", { 0, 3, Bytes }, { 0, 0 }, { 0, 0, Bytes, false } },
    };
    for (const Case& c : cases) {
        BaseOnlyInputClient client;
        client.text = c.text;
        client.unit = c.clientUnit;
        const TextFindResult result = client.FindText(c.search, c.range, c.options);
        EXPECT_EQ(result.found, c.expected.found) << c.name;
        EXPECT_EQ(result.start, c.expected.start) << c.name;
        EXPECT_EQ(result.end, c.expected.end) << c.name;
        EXPECT_EQ(result.unit, c.expected.unit) << c.name;
    }

    BaseOnlyInputClient client;
    client.text = "abc";
    // A broken search string is an error and not a plain miss, even though it could not match
    // well-formed text.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { client.FindText("\xC3\x28", TextRange { 0, 3, Bytes }, {}); }),
        "Search text must be well-formed UTF-8.");
}

TEST(TextInputClient, SelectsOnlyInsideTheSnapshot)
{
    // The text has four UTF-16 units and starts at 10, so it covers document offsets 10 to 14.
    // Selections are reported with the 10 added: 1 to 3 becomes 11 to 13.
    BaseOnlyInputClient client;
    client.text = "\xC3\xA9xyz";
    client.offset = 10;
    client.unit = Utf16;
    client.selection = { 1, 3 };
    EXPECT_EQ(client.GetSelection(), (TextRange { 11, 13, Utf16 }));
    EXPECT_EQ(client.GetVisibleRange(), (TextRange { 10, 14, Utf16 }));
    // The base does not work out a position from the point; this far-off point gives 13, the end
    // of the selection.
    EXPECT_EQ(client.GetOffsetFromPoint(Point { 500, -20 }), (TextOffset { 13, Utf16 }));

    // Going the other way, the 10 is subtracted before the override is called. The reversed order
    // is kept, so 14 to 10 arrives as 4 and 0. Both 10 and 14 are still allowed, while 9 and 15
    // fall outside.
    EXPECT_TRUE(client.SetSelection(TextRange { 14, 10, Utf16 }));
    EXPECT_FALSE(client.SetSelection(TextRange { 9, 12, Utf16 }));
    EXPECT_FALSE(client.SetSelection(TextRange { 12, 15, Utf16 }));
    // Another unit needs the document text, which a snapshot away from its start does not give.
    EXPECT_FALSE(client.SetSelection(TextRange { 12, 12, Bytes }));
    // The three refused requests left no entry, so a refusal must happen before the client is
    // touched.
    EXPECT_EQ(client.calls, (std::vector<std::string> { "select 4 0" }));

    // Now the snapshot starts the document and bytes can be converted: byte 2 is the end of the
    // e-acute, which is UTF-16 offset 1.
    client.offset = 0;
    EXPECT_TRUE(client.SetSelection(TextRange { 2, 2, Bytes }));
    EXPECT_EQ(client.calls.back(), "select 1 1");
}

TEST(TextInputClient, BaseAnswersForGeometryEditsAndCompositions)
{
    BaseOnlyInputClient client;
    client.text = "\xC3\xA9";
    // The base has no layout to ask, so character and range bounds are both answered with the
    // caret rectangle.
    EXPECT_EQ(client.GetCharacterBounds(TextOffset { 1, Bytes }), (Rect { 3, 4, 1, 12 }));
    EXPECT_EQ(client.GetRangeBounds(TextRange { 0, 2, Bytes }), (std::vector<Rect> { Rect { 3, 4, 1, 12 } }));
    // Nothing is replaced or deleted by the base, which still reports whether it did.
    EXPECT_FALSE(client.ReplaceText(TextRange { 0, 1, Utf16 }, "x"));
    EXPECT_FALSE(client.DeleteSurroundingText(1, 0));
    EXPECT_FALSE(client.SelectReconversionRange());
    EXPECT_TRUE(client.SupportsComposition());
    EXPECT_TRUE(client.SupportsSurroundingText());
    EXPECT_EQ(client.GetInputOptions(), TextInputOptions {});
    EXPECT_FALSE(client.CanExecuteCommand(TextContextMenuCommand::Copy));

    // The base drops the segments and passes the text and cursor on to SetComposition. Finishing a
    // composition ends up in CancelComposition, so a client that wants to keep the text has to
    // override it.
    client.SetCompositionWithSegments("ka", 1, { TextPreeditSegment { 0, 2, 2 } });
    client.FinishComposition();
    EXPECT_EQ(client.calls, (std::vector<std::string> { "compose ka 1", "cancel" }));
}

TEST(TextInputClient, DefaultInputOptionsAskForCorrectionAndCapitalsButKeepTheInputMethod)
{
    const TextInputOptions options;
    // The slots are compared by position, so reordering the flags or values would break code that
    // fills them in by index as well as this test.
    EXPECT_EQ(options.flags, (std::array<bool, 4> { false, true, true, false }));
    EXPECT_EQ(options.values, (std::array<std::uint32_t, 2> { 1, 0 }));
}

} // namespace
} // namespace Tovalin
