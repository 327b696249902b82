/*
 * Checks how a DataTransfer is turned into clipboard formats and back, and how the reader copes
 * with blocks that another program put there. Round trips go through the fixture's Write and Read,
 * which hold the clipboard open just for the conversion. Foreign blocks are built byte by byte
 * with Utf16Bytes and DropFilesBytes, placed with SetForeignClipboardContent and then read the
 * same way. The clipboard is state shared by the tests, so the fixture resets it around each one.
 * The HTML offset parser is also tested on plain strings, without a clipboard.
 */
#include "tovalin/win32/Win32ClipboardFormats.h"

#include "tovalin/win32/Win32HtmlClipboardDocument.h"
#include "tovalin/win32/Win32NativeFileOffer.h"
#include "tovalin/platform/win32/compat/ClipboardTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Tovalin;
using namespace Tovalin::Platform::Win32;
using Win32Compat::Testing::ForeignClipboardFormat;

// Resetting before as well as after keeps a test independent of what any earlier code left on the
// clipboard.
class Win32ClipboardFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetClipboard(); }
    void TearDown() override { Win32Compat::Testing::ResetClipboard(); }

    // EmptyClipboard runs before the conversion, so after a refused transfer the clipboard is
    // empty and does not still hold the previous content. It is closed on failure too, or the next
    // OpenClipboard could not be relied on.
    static bool Write(const DataTransfer& transfer)
    {
        EXPECT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(EmptyClipboard());
        const bool written = WriteTransferToClipboard(transfer);
        CloseClipboard();
        return written;
    }

    // The tests examine the result after CloseClipboard, so the transfer has to keep its own data
    // and cannot lean on clipboard memory.
    static DataTransfer Read()
    {
        DataTransfer transfer;
        EXPECT_TRUE(OpenClipboard(nullptr));
        ReadClipboardIntoTransfer(transfer);
        CloseClipboard();
        return transfer;
    }
};

// Gives little-endian units followed by a zero unit: u"x" becomes 78 00 00 00, and empty text
// becomes two zero bytes. Surrogate pairs need no special care, as each half is written as a unit
// of its own.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// A DROPFILES block of `count` wide paths made by `pathOf`.
std::vector<std::uint8_t> DropFilesBytes(std::size_t count, const std::function<std::u16string(std::size_t)>& pathOf)
{
    std::vector<std::uint8_t> bytes(sizeof(DROPFILES), 0);
    // The first field is the offset of the path list, which starts right behind the header, and
    // the last says that the paths are wide. Without that flag the bytes would be taken for ANSI
    // text, ending at the first zero high byte.
    const DROPFILES header { sizeof(DROPFILES), { 0, 0 }, FALSE, TRUE };
    std::memcpy(bytes.data(), &header, sizeof header);
    for (std::size_t index = 0; index < count; ++index) {
        const std::vector<std::uint8_t> path = Utf16Bytes(pathOf(index));
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    // Each path brought its own terminator; this extra zero unit ends the list. One path "/f"
    // therefore takes 6 bytes and the end of the list 2 more.
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}


// One row of the round trip: fill prepares the transfer to write, and verify gets a different
// transfer, the one read back.
struct RoundTripCase {
    const char* name;
    std::function<void(DataTransfer&)> fill;
    std::function<void(const DataTransfer&)> verify;
};

TEST_F(Win32ClipboardFormatsTest, PayloadsRoundTripThroughTheClipboard)
{
    const DataFormat appString = DataFormat::Application("com.example.note", DataFormatValueKind::String);
    const DataFormat appBytes = DataFormat::Application("com.example.blob", DataFormatValueKind::Bytes);
    const DataFormat platform(DataFormatKind::Platform, DataFormatValueKind::Bytes, "Other Program Format");
    // Has zeros in the middle, so a reader that stopped at the first zero would return 4 bytes
    // instead of 8.
    const std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', 0, 1, 0, 2 };
    const std::vector<RoundTripCase> cases {
        { "text with characters beyond Latin-1",
            [](DataTransfer& t) { t.SetText("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"); },
            [](const DataTransfer& t) { EXPECT_EQ(t.GetText(), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"); } },
        { "empty text", [](DataTransfer& t) { t.SetText(""); },
            [](const DataTransfer& t) { EXPECT_EQ(t.GetText(), ""); } },
        { "html holding the fragment markers",
            [](DataTransfer& t) { t.SetHtml("<b>a</b><!--EndFragment-->b<!--StartFragment-->c EndFragment:0000000001"); },
            [](const DataTransfer& t) {
                // The fragment contains both marker comments and an offset key, so searching for
                // them would cut it short. It survives because the reader goes by the first header
                // offsets.
                EXPECT_EQ(t.GetHtml(), "<b>a</b><!--EndFragment-->b<!--StartFragment-->c EndFragment:0000000001");
            } },
        { "uri", [](DataTransfer& t) { t.SetUri("https://example.com/a?b=c"); },
            [](const DataTransfer& t) { EXPECT_EQ(t.GetUri(), "https://example.com/a?b=c"); } },
        { "png", [&](DataTransfer& t) { t.SetBytes(DataFormat::Png(), png); },
            [&](const DataTransfer& t) { EXPECT_EQ(t.GetBytes(DataFormat::Png()), png); } },
        { "files", [](DataTransfer& t) { t.SetFileSource(MakeLocalTransferFileSource({ "/tmp/a b.txt", "/tmp/\xC3\xA9" })); },
            [](const DataTransfer& t) {
                const auto paths = t.GetNativeFilePaths();
                // Stops this check before the optional value is dereferenced, since a failed
                // result holds none.
                ASSERT_EQ(paths.status, StorageStatus::Success);
                EXPECT_EQ(*paths.value, (std::vector<std::string> { "/tmp/a b.txt", "/tmp/\xC3\xA9" }));
            } },
        { "application string", [&](DataTransfer& t) { t.SetString(appString, "note \xE2\x9C\x93"); },
            [&](const DataTransfer& t) { EXPECT_EQ(t.GetString(appString), "note \xE2\x9C\x93"); } },
        { "application bytes with zeros", [&](DataTransfer& t) { t.SetBytes(appBytes, { 0, 1, 0, 2 }); },
            [&](const DataTransfer& t) { EXPECT_EQ(t.GetBytes(appBytes), (std::vector<std::uint8_t> { 0, 1, 0, 2 })); } },
        { "platform bytes", [&](DataTransfer& t) { t.SetBytes(platform, { 7 }); },
            [&](const DataTransfer& t) { EXPECT_EQ(t.GetBytes(platform), (std::vector<std::uint8_t> { 7 })); } },
    };
    // Each row starts from a new transfer and Write empties the clipboard first, so a format left
    // by one row cannot satisfy the next.
    for (const RoundTripCase& row : cases) {
        SCOPED_TRACE(row.name);
        DataTransfer written;
        row.fill(written);
        ASSERT_TRUE(Write(written));
        row.verify(Read());
    }
}

TEST_F(Win32ClipboardFormatsTest, FormatsGoUnderTheirWellKnownAndRegisteredNames)
{
    const DataFormat appBytes = DataFormat::Application("com.example.blob", DataFormatValueKind::Bytes);
    DataTransfer written;
    written.SetText("t");
    written.SetHtml("h");
    written.SetUri("u");
    written.SetBytes(DataFormat::Png(), { 1 });
    written.SetBytes(appBytes, { 2 });
    ASSERT_TRUE(Write(written));

    std::vector<std::u16string> names;
    std::vector<UINT> predefined;
    for (const auto& entry : Win32Compat::Testing::ReadClipboardContent()) {
        // Predefined formats have no registered name and are told apart by number alone; the rest
        // are compared by name because their numbers are given out at registration.
        if (entry.name.empty())
            predefined.push_back(entry.format);
        else
            names.push_back(entry.name);
    }
    EXPECT_EQ(predefined, (std::vector<UINT> { CF_UNICODETEXT }));
    // Comparing whole vectors also fixes the order, which follows the order in which the payloads
    // were set above, and shows that no further format was added.
    EXPECT_EQ(names, (std::vector<std::u16string> { u"HTML Format", u"UniformResourceLocatorW", u"PNG",
                         u"Tovalin.Application.bytes:com.example.blob" }));
    // The value kind is part of the registered name, so the format number alone is enough to get
    // back the same application format, kind included.
    EXPECT_EQ(DataFormatOfClipboardFormat(ClipboardFormatOfDataFormat(appBytes)), appBytes);
    // Zero is the answer for a standard format that has no clipboard counterpart here.
    EXPECT_EQ(ClipboardFormatOfDataFormat(DataFormat(DataFormatKind::Standard, DataFormatValueKind::String, "Rtf")), 0u);
}

TEST_F(Win32ClipboardFormatsTest, HtmlDocumentOffsetsFollowFromTheLengths)
{
    const std::string document = BuildHtmlClipboardDocument("<b>x</b>");
    // The header is 105 bytes, so the HTML starts at 105. The opening tags and start marker take
    // 32, which puts the fragment at 137; its 8 bytes end at 145, and the end marker and closing
    // tags add 32 more to give 177. Padding the numbers to ten digits keeps the header length
    // independent of their values.
    EXPECT_EQ(document.substr(0, 105),
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000177\r\nStartFragment:0000000137\r\n"
        "EndFragment:0000000145\r\n");
    EXPECT_EQ(document.substr(105), "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
    // A clipboard block may carry a terminating zero, which must not end up in the fragment.
    EXPECT_EQ(ReadHtmlFragmentText(document + '\0'), "<b>x</b>");

    // Marker texts inside the fragment do not move the offsets.
    const std::string marked = BuildHtmlClipboardDocument("1<!--EndFragment-->2");
    // The fragment is 20 bytes long, so its end is 137 + 20 = 157, past the marker text inside it.
    EXPECT_NE(marked.find("EndFragment:0000000157\r\n"), std::string::npos);
    EXPECT_EQ(ReadHtmlFragmentText(marked), "1<!--EndFragment-->2");
}

// Here fragment is the expected result: the selected range if the offsets hold, otherwise the
// whole document without its trailing zeros.
struct HtmlHeaderCase {
    const char* name;
    std::string document;
    std::string fragment;
};

// Offsets count only if both keys are followed directly by digits and start < end <= length, where
// the length leaves out trailing zeros. In the first row, bytes 33 up to but not including 38 are
// "bcdef". Numbers too large for 64 bits must be refused rather than wrapped: 18446744073709551617
// is 2^64 + 1 and would turn into 1.
TEST(Win32HtmlClipboardDocument, HostileHeadersYieldTheWholeText)
{
    // Two-digit offsets make a 32-byte header, so the text after it starts at 32.
    const std::vector<HtmlHeaderCase> cases {
        { "in range", "StartFragment:33 EndFragment:38 abcdefghij", "bcdef" },
        { "end beyond the data", "StartFragment:10 EndFragment:9999 text", "StartFragment:10 EndFragment:9999 text" },
        { "end exactly at the end", "StartFragment:32 EndFragment:35 abc", "abc" },
        { "start after end", "StartFragment:20 EndFragment:10 xxxxxxxxxxxxxxxxxxxxxxxx",
            "StartFragment:20 EndFragment:10 xxxxxxxxxxxxxxxxxxxxxxxx" },
        { "start equals end", "StartFragment:20 EndFragment:20 xxxxxxxxxxxxxxxx",
            "StartFragment:20 EndFragment:20 xxxxxxxxxxxxxxxx" },
        { "negative start", "StartFragment:-5 EndFragment:10 xxxxxxxxxxxxxx",
            "StartFragment:-5 EndFragment:10 xxxxxxxxxxxxxx" },
        { "negative end", "StartFragment:0 EndFragment:-1 xxxx", "StartFragment:0 EndFragment:-1 xxxx" },
        { "overflowing end", "StartFragment:1 EndFragment:18446744073709551617 xx",
            "StartFragment:1 EndFragment:18446744073709551617 xx" },
        { "huge start wraps to nothing", "StartFragment:99999999999999999999999999 EndFragment:5 xx",
            "StartFragment:99999999999999999999999999 EndFragment:5 xx" },
        { "no end", "StartFragment:1 xxxxx", "StartFragment:1 xxxxx" },
        { "no digits", "StartFragment: 1 EndFragment:3 x", "StartFragment: 1 EndFragment:3 x" },
        { "keys at the very end", "EndFragment:", "EndFragment:" },
        { "end on the last byte before trailing zeros", std::string("StartFragment:32 EndFragment:35 abc\0\0", 37), "abc" },
        { "end on a trailing zero", std::string("StartFragment:32 EndFragment:36 abc\0\0", 37),
            "StartFragment:32 EndFragment:36 abc" },
        { "empty", "", "" },
    };
    for (const HtmlHeaderCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadHtmlFragmentText(row.document), row.fragment);
    }
}

TEST_F(Win32ClipboardFormatsTest, FileOffersOverTheirLimitsFailWithAReason)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
        StorageStatus status;
        std::string message;
    };
    // Each row breaks one limit and stays within the others: one file over 4096, a single path of
    // 32768 units, and 33 paths of 32000 units, each short enough alone but 1,056,000 units
    // together.
    const std::vector<Case> cases {
        { "4097 files", DropFilesBytes(4097, [](std::size_t i) { return u"/f" + std::u16string(1, u'a' + i % 26); }),
            StorageStatus::LimitExceeded, "The native file offer exceeds 4096 items." },
        { "a path of 32768 units", DropFilesBytes(1, [](std::size_t) { return std::u16string(32768, u'p'); }),
            StorageStatus::LimitExceeded, "The native file offer contains invalid or oversized paths." },
        { "over a million units in all", DropFilesBytes(33, [](std::size_t) { return std::u16string(32000, u'p'); }),
            StorageStatus::LimitExceeded, "The native file offer contains invalid or oversized paths." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_HDROP, {}, row.block } }));
        // Reading the clipboard still succeeds; the refusal is stored in the transfer and comes
        // out when the paths are asked for.
        const auto paths = Read().GetNativeFilePaths();
        EXPECT_EQ(paths.status, row.status);
        EXPECT_EQ(paths.message, row.message);
        // No partial list is handed over, not even the paths that were within the limits.
        EXPECT_FALSE(paths.value.has_value());
    }
    // A null offer is reported through the status as well, without being dereferenced.
    EXPECT_EQ(ReadFileOffer(nullptr).status, 9u);

    // Exactly 4096 is still accepted. The names repeat after 26 files and all of them are counted,
    // so equal paths are not merged.
    const auto fits = DropFilesBytes(4096, [](std::size_t i) { return u"/" + std::u16string(1, u'a' + i % 26); });
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_HDROP, {}, fits } }));
    const auto paths = Read().GetNativeFilePaths();
    ASSERT_EQ(paths.status, StorageStatus::Success);
    EXPECT_EQ(paths.value->size(), 4096u);
}

TEST_F(Win32ClipboardFormatsTest, ForeignFormatsReadAsPlatformFormatsAndVirtualFilesAreRefused)
{
    using Win32Compat::Testing::SetForeignClipboardContent;
    // An entry with an empty name is a predefined format given by number; one with 0 and a name is
    // a registered format.
    ASSERT_TRUE(SetForeignClipboardContent({
        { CF_TEXT, {}, { 'a', 'b', 0 } },
        { 0, u"Other.Program Format", { 9, 8 } },
        { 0, u"Tovalin.Application.bytes:com.example.blob", { 5 } },
        { 0, u"FileGroupDescriptorW", { 1, 2, 3 } },
        { 0, u"FileContents", { 4 } },
    }));
    const DataTransfer read = Read();
    // CF_TEXT has no registered name, so its bytes are offered under one made from its number, 1.
    // They keep their terminating zero, since platform bytes are passed on as they are.
    EXPECT_EQ(read.GetBytes(DataFormat(DataFormatKind::Platform, DataFormatValueKind::Bytes, "CF_1")),
        (std::vector<std::uint8_t> { 'a', 'b', 0 }));
    EXPECT_EQ(read.GetBytes(DataFormat(DataFormatKind::Platform, DataFormatValueKind::Bytes, "Other.Program Format")),
        (std::vector<std::uint8_t> { 9, 8 }));
    // The prefix of the registered name is recognised, so this block comes back as an application
    // format and not as a platform one.
    EXPECT_EQ(read.GetBytes(DataFormat::Application("com.example.blob", DataFormatValueKind::Bytes)),
        (std::vector<std::uint8_t> { 5 }));
    const auto files = read.GetNativeFilePaths();
    // A virtual-file offer must be reported as unsupported and not look like a clipboard without
    // files, so that the caller can give the reason.
    EXPECT_EQ(files.status, StorageStatus::NotSupported);
    EXPECT_EQ(files.message, "OLE virtual file streams are not supported by this backend.");
    EXPECT_EQ(read.GetText(), "ab") << "synthesized from CF_TEXT";

    // Real files beside a virtual-file offer are kept.
    ASSERT_TRUE(SetForeignClipboardContent({
        { CF_HDROP, {}, DropFilesBytes(1, [](std::size_t) { return u"/real"; }) },
        { 0, u"FileGroupDescriptorW", { 1 } },
    }));
    const auto kept = Read().GetNativeFilePaths();
    // The refusal applies only when there is no real file list: with CF_HDROP present, its paths
    // win over the descriptor.
    ASSERT_EQ(kept.status, StorageStatus::Success);
    EXPECT_EQ(*kept.value, (std::vector<std::string> { "/real" }));
}

TEST_F(Win32ClipboardFormatsTest, AForeignNameThatIsNoApplicationFormatIsSkippedNotFatal)
{
    const UINT bad = RegisterClipboardFormatW(u"Tovalin.Application.string:bad name!");
    // Converting the format on its own throws, so the clipboard reader has to catch this for each
    // format, or one odd name would cost the user all the other content.
    EXPECT_THROW(DataFormatOfClipboardFormat(bad), std::invalid_argument);
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({
        { 0, u"Tovalin.Application.string:bad name!", Utf16Bytes(u"x") },
        { CF_UNICODETEXT, {}, Utf16Bytes(u"kept") },
    }));
    DataTransfer read;
    // Done by hand instead of through Read, so that a throw is reported by EXPECT_NO_THROW and the
    // clipboard is closed all the same.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NO_THROW(ReadClipboardIntoTransfer(read));
    CloseClipboard();
    EXPECT_EQ(read.GetText(), "kept");
    // The bad name must not turn up as an application format in any form, while the text placed
    // after it was read as usual.
    for (const DataFormat& format : read.Formats())
        EXPECT_NE(format.Kind(), DataFormatKind::Application);
}

TEST_F(Win32ClipboardFormatsTest, TextBlocksAreReadWithinTheirSize)
{
    // No terminator: the text ends with the block.
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_UNICODETEXT, {}, { 'h', 0, 'i', 0, '!' } } }));
    // The block has 5 bytes, so the odd last one is half a unit and is dropped; the reader must
    // not fetch its missing half from beyond the block.
    EXPECT_EQ(Read().GetText(), "hi");
    // A lone surrogate becomes a replacement character.
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_UNICODETEXT, {}, { 0x00, 0xD8, 'a', 0 } } }));
    // The first unit is 0xD800, a high surrogate with no partner, and becomes U+FFFD. The literal
    // is split because "a" is a hex digit and would otherwise be read as part of the escape before
    // it.
    EXPECT_EQ(Read().GetText(), "\xEF\xBF\xBD" "a");
}

TEST_F(Win32ClipboardFormatsTest, APayloadWhoseFilesCannotBeExportedRendersNothing)
{
    DataTransfer failing;
    // The text could be written on its own, but rendering is all or nothing: a paste must not
    // silently get the text without the files.
    failing.SetText("text too");
    failing.SetFileSource(MakeFailedTransferFileSource(StorageOperationResult::Failure(StorageStatus::Failed, "gone")));
    EXPECT_TRUE(RenderTransferForClipboard(failing).empty());
    EXPECT_FALSE(Write(failing));
    // Zero formats shows that the text was not placed before the failure of the files was noticed.
    EXPECT_EQ(CountClipboardFormats(), 0);

    DataTransfer emptyPath;
    // An empty path cannot be exported either, although this source reports no failure itself, so
    // it has the same effect as the failed source above.
    emptyPath.SetFileSource(MakeLocalTransferFileSource({ "" }));
    EXPECT_TRUE(RenderTransferForClipboard(emptyPath).empty());
}

} // namespace
