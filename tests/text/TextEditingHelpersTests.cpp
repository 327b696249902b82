/*
 * Checks the free functions that text controls share for editing: validating and trimming UTF-8,
 * counting caret stops, fitting preedit segments to clusters, deciding on a placeholder and
 * writing to the selection clipboard. Most tests run a table of inputs through one function and
 * compare the results. Offsets are in bytes, and the text often starts with a cluster of three
 * bytes, so that a result off a cluster edge shows up. The clipboard test needs a control attached
 * to a root, so two small fakes at the end supply a recording clipboard and a host.
 */
#include "tovalin/text/TextEditingHelpers.h"

#include "tovalin/controls/Control.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

const std::string EAcute = "e\xCC\x81"; // e + combining acute: one cluster of three bytes

TEST(TextEditingHelpers, ValidTextValuesAreWellFormedAndBounded)
{
    EXPECT_TRUE(IsValidTextValue(""));
    EXPECT_TRUE(IsValidTextValue("a" + EAcute));
    // The first string has a lead byte followed by a byte that cannot continue it; the second ends
    // in the middle of a three-byte sequence.
    EXPECT_FALSE(IsValidTextValue("\xC3\x28"));
    EXPECT_FALSE(IsValidTextValue("ab\xE2\x80"));

    // One byte over the limit is refused before a byte is read: the pages are never touched.
    const std::size_t tooLong = std::size_t(std::numeric_limits<std::int32_t>::max()) + 1;
    // PROT_NONE makes a read of these pages fault, so a scan would crash the test instead of
    // passing slowly. MAP_NORESERVE avoids setting aside swap for 2 GiB that is never used.
    void* pages = mmap(nullptr, tooLong, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    EXPECT_FALSE(IsValidTextValue(std::string_view(static_cast<const char*>(pages), tooLong)));
    munmap(pages, tooLong);
}

// A vouched string is taken without a scan, but only that string: a copy, a
// part of it or another string is still read, and the vouch ends with its scope.
TEST(TextEditingHelpers, ValidTextScopeVouchesForOneStringOnly)
{
    // Ill-formed on purpose: a scan would refuse it, so acceptance shows the vouch.
    const std::string vouched = "a long enough text\xC3\x28 with a bad sequence";
    // Same bytes at another address: refusing it shows that the vouch goes by the string's
    // location and not by its content.
    const std::string copy = vouched;
    const std::string invalid = "\xC3\x28";
    EXPECT_FALSE(IsValidTextValue(vouched));
    {
        const ValidTextScope scope(vouched);
        EXPECT_TRUE(IsValidTextValue(vouched));
        EXPECT_FALSE(IsValidTextValue(copy));
        // This view starts at the vouched address but is one byte shorter, so the length has to
        // match as well as the pointer.
        EXPECT_FALSE(IsValidTextValue(std::string_view(vouched).substr(0, vouched.size() - 1)));
        EXPECT_FALSE(IsValidTextValue(invalid));
        {
            // Scopes nest, and the innermost one counts. While it lasts the outer string is
            // scanned again and refused; when it ends the outer vouch is back.
            const ValidTextScope inner(copy);
            EXPECT_TRUE(IsValidTextValue(copy));
            EXPECT_FALSE(IsValidTextValue(vouched));
        }
        EXPECT_TRUE(IsValidTextValue(vouched));
        EXPECT_FALSE(IsValidTextValue(copy));
    }
    EXPECT_FALSE(IsValidTextValue(vouched));
}

TEST(TextEditingHelpers, CodePointBoundaries)
{
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" "b"; // a, e-acute, an emoji, b
    struct Case {
        std::size_t Offset;
        bool Boundary;
    };
    // The e-acute takes bytes 1 and 2, the emoji 3 to 6 and the b byte 7. Offset 8 is the end of
    // the text and counts as a boundary; 9 lies beyond it and does not.
    const Case cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, true }, { 4, false }, { 5, false }, { 6, false },
        { 7, true }, { 8, true }, { 9, false } };
    for (const Case& c : cases)
        EXPECT_EQ(IsCodePointBoundary(text, c.Offset), c.Boundary) << c.Offset;
}

TEST(TextEditingHelpers, StripLineBreaksKeepsEveryOtherByte)
{
    struct Case {
        std::string Text;
        std::string Expected;
    };
    // CR and LF are dropped one by one, so a CRLF pair needs no special case. The third row covers
    // U+0085, U+2028 and U+2029, which take two or three bytes and must be removed whole.
    const Case cases[] = {
        { "a\r\nb", "ab" },
        { "\n\r\n", "" },
        { "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", "abc" },
        { "x\xE2", "x\xE2" }, // a lone lead byte at the end stays
        { "x\xE2\x80", "x\xE2\x80" },
        { "\xE2\x80\xAA\xC2\xA0", "\xE2\x80\xAA\xC2\xA0" }, // neighbours of the separators stay
    };
    for (const Case& c : cases) {
        std::string text = c.Text;
        StripLineBreaks(text);
        EXPECT_EQ(text, c.Expected);
    }
}

TEST(TextEditingHelpers, CountCaretStopsCountsClustersBetweenOffsets)
{
    const UnicodeTextAnalysis analysis(EAcute + "xy", 0, "");
    struct Case {
        std::uint64_t A, B, Expected;
    };
    // The stops are at 0, 3, 4 and 5. An offset inside the cluster moves back to 0 and one past
    // the end moves to 5, so 1 to 4 passes the stops 3 and 4 and gives 2. The order of the two
    // offsets does not matter.
    const Case cases[] = {
        { 0, 3, 1 },
        { 3, 0, 1 },
        { 0, 5, 3 },
        { 1, 4, 2 }, // inside the cluster: from the stop before it
        { 1, 2, 0 },
        { 2, 2, 0 },
        { 0, 99, 3 },
        { 99, 4, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountCaretStops(analysis, c.A, c.B), c.Expected) << c.A << ".." << c.B;
}

TEST(TextEditingHelpers, TruncateKeepsWholeClusters)
{
    struct Case {
        std::string Text;
        std::uint64_t Count;
        std::string Expected;
    };
    const Case cases[] = {
        { EAcute + "x", 1, EAcute },
        { EAcute + "x", 0, "" },
        { EAcute + "x", 2, EAcute + "x" },
        { EAcute + "x", 50, EAcute + "x" },
        { "", 3, "" },
    };
    for (const Case& c : cases) {
        std::string text = c.Text;
        TruncateToCaretStops(text, c.Count);
        EXPECT_EQ(text, c.Expected);
    }
    // The text is rejected as a whole, although the one cluster asked for would end before the
    // broken byte.
    std::string bad = "a\xC3";
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { TruncateToCaretStops(bad, 1); }),
        "Unicode text analysis requires well-formed UTF-8 input.");
}

TEST(TextEditingHelpers, PreeditSegmentsSnapOutwardToClusters)
{
    const UnicodeTextAnalysis analysis(EAcute + "xy", 0, "");
    struct Case {
        TextPreeditSegment Segment;
        TextPreeditSegment Expected;
    };
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    // The start moves back and the end moves forward to a cluster edge: 1 to 2 lies inside the
    // first cluster and grows to 0 to 3. Both ends are held within the five bytes, so 4 plus 40
    // ends at 5 and keeps a length of 1. The third number is carried through unchanged.
    const Case cases[] = {
        { { 1, 1, 2 }, { 0, 3, 2 } },
        { { 0, 3, 1 }, { 0, 3, 1 } },
        { { 3, 1, 0 }, { 3, 1, 0 } },
        { { 2, -1, 1 }, { 0, 3, 1 } }, // a negative length ends at the start
        { { -4, 2, 1 }, { 0, 0, 1 } },
        { { 4, 40, 1 }, { 4, 1, 1 } },
        { { 40, 4, 1 }, { 5, 0, 1 } },
        // The end is summed in 64 bits: no wrap to a negative offset.
        { { Max, Max, 1 }, { 5, 0, 1 } },
        { { 1, Max, 1 }, { 0, 5, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapPreeditSegment(analysis, c.Segment), c.Expected)
            << c.Segment.Start << "+" << c.Segment.Length;
    }
}

TEST(TextEditingHelpers, SegmentEndsStayInsideTheLimit)
{
    struct Case {
        TextPreeditSegment Segment;
        std::int32_t Limit;
        std::int32_t Expected;
    };
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    // A negative start is raised to 0 before the length is added, so -1 plus 2 ends at 2, not 1. A
    // negative length counts as 0, which leaves 3 as the end of the fourth row. A negative limit
    // gives 0.
    const Case cases[] = {
        { { 2, 5, 0 }, 4, 4 },
        { { -1, 2, 0 }, 4, 2 },
        { { 1, 2, 0 }, -3, 0 },
        { { 3, -2, 0 }, 4, 3 },
        { { 9, 1, 0 }, 4, 4 },
        { { Max, Max, 0 }, Max, Max },
        { { 1, 1, 0 }, 4, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampSegmentEnd(c.Segment, c.Limit), c.Expected) << c.Segment.Start << "+" << c.Segment.Length;
}

TEST(TextEditingHelpers, PlaceholderShowsOnlyForAnEmptyUnfocusedBox)
{
    EXPECT_TRUE(IsPlaceholderVisible(true, "Name", false));
    EXPECT_FALSE(IsPlaceholderVisible(true, "Name", true));
    EXPECT_FALSE(IsPlaceholderVisible(false, "Name", false));
    EXPECT_FALSE(IsPlaceholderVisible(true, "", false));
}

// Stores what is written so that the test can compare it. Just Write has a real effect; the system
// kind is reported as supported at all times, and the other kinds follow `supportsSelection`.
class RecordingClipboard final : public IClipboard {
public:
    bool SupportsKind(ClipboardKind kind) override { return kind == ClipboardKind::System || supportsSelection; }
    AsyncOperation ReadAsync(ClipboardKind, std::function<void(ClipboardReadResult)>) override { return {}; }
    bool Clear(ClipboardKind) override { return true; }
    Subscription ConnectChanged(std::function<void(ClipboardKind)>) override { return {}; }
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override { return data.ExportNativeFiles(); }
    bool Write(ClipboardKind kind, const DataTransfer& data) override
    {
        // A transfer without text is recorded as a marker, which keeps it apart from a transfer
        // that holds an empty string.
        writes.emplace_back(static_cast<int>(kind), data.GetText().value_or("<none>"));
        return true;
    }

    bool supportsSelection = true;
    std::vector<std::pair<int, std::string>> writes;
};

// A visual root that is also a text input host, which is how a control gets from its root to a
// clipboard. The remaining answers are inert.
class TextHostRoot final : public Testing::InertVisualRoot, public ITextInputHost {
public:
    std::shared_ptr<IClipboard> GetClipboard() override { return clipboard; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return nullptr; }
    void SetFocusedTextInputClient(TextInputClient*) override {}
    TextInputClient* GetFocusedTextInputClient() const override { return nullptr; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }

    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
};

TEST(TextEditingHelpers, SelectionGoesToThePrimarySelectionOfTheHost)
{
    TextHostRoot root;
    const auto box = std::make_shared<Control>();
    EXPECT_EQ(GetHostClipboard(*box), nullptr);
    CopyToSelectionClipboard(*box, "lost"); // no host: nothing happens

    box->AttachToVisualRoot(&root);
    EXPECT_EQ(GetHostClipboard(*box), root.clipboard);
    // An empty selection must not be written, or it would replace what the user had picked before.
    CopyToSelectionClipboard(*box, "");
    CopyToSelectionClipboard(*box, "picked");
    root.clipboard->supportsSelection = false;
    CopyToSelectionClipboard(*box, "not written");
    // One write out of four calls: the others had no host, no text or no support for the
    // selection. The 1 is the numeric value of the clipboard kind that was passed.
    EXPECT_EQ(root.clipboard->writes, (std::vector<std::pair<int, std::string>> { { 1, "picked" } }));

    // This root does not implement the text input host, so being attached is not enough to have a
    // clipboard.
    Testing::InertVisualRoot plainRoot;
    const auto other = std::make_shared<Control>();
    other->AttachToVisualRoot(&plainRoot);
    EXPECT_EQ(GetHostClipboard(*other), nullptr);
    // The controls are detached from the same roots they were attached to, while those roots still
    // exist.
    box->DetachFromVisualRoot(&root);
    other->DetachFromVisualRoot(&plainRoot);
}

} // namespace
} // namespace Tovalin
