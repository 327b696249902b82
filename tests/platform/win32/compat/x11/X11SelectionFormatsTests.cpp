/*
 * Checks the conversion between clipboard memory blocks and the bytes X11 peers exchange under
 * named selection targets, with no X server or window involved. One table sends each format out
 * and back; the other tests cover conversions that lose or reshape data, malformed peer input, and
 * targets that must not map to a format. Two helpers build the expected bytes, and the shared
 * format constants pair a clipboard id with a name. The calls are static and each test makes its
 * own data, so the tests need no order.
 */
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include "tovalin/platform/win32/compat/WinClipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Win32Compat::Internal::X11SelectionFormats;
using LayerFormat = X11SelectionFormats::LayerFormat;

std::vector<std::uint8_t> X11FormatsBytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Lays text out as a CF_UNICODETEXT block: UTF-16 with the low byte first, then a two-byte
// terminator. For example, "x" becomes 78 00 00 00 and U+20AC starts with AC 20.
std::vector<std::uint8_t> X11FormatsWide(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), { 0, 0 });
    return bytes;
}

// Predefined formats are told apart by their id, registered ones by their name with an id of 0.
const LayerFormat X11FormatsText { CF_UNICODETEXT, {} };
const LayerFormat X11FormatsFiles { CF_HDROP, {} };
const LayerFormat X11FormatsHtml { 0, u"HTML Format" };
const LayerFormat X11FormatsPng { 0, u"PNG" };

TEST(X11SelectionFormats, EachFormatGoesOutAndComesBackUnderItsTargets)
{
    struct Case {
        const char* what;
        LayerFormat format;
        std::vector<std::uint8_t> block;
        std::string target;
        std::vector<std::uint8_t> peerBytes;
    };
    // The first path holds a space, a non-ASCII letter and a percent sign, which must travel as
    // %20, %C3%BC and %25. Without the last, a reader would take the percent sign for the start of
    // an escape.
    const std::vector<std::u16string> paths { u"/tmp/a b/\u00FCber%.txt", u"/srv/x" };
    const std::vector<Case> cases {
        { "UTF-8 text", X11FormatsText, X11FormatsWide(u"caf\u00E9 \u20AC"), "UTF8_STRING",
            X11FormatsBytes("caf\xC3\xA9 \xE2\x82\xAC") },
        { "MIME text", X11FormatsText, X11FormatsWide(u"x"), "text/plain;charset=utf-8", X11FormatsBytes("x") },
        { "HTML fragment", X11FormatsHtml, X11SelectionFormats::HtmlDocument("<b>\xC3\xA9</b>"), "text/html",
            X11FormatsBytes("<b>\xC3\xA9</b>") },
        { "PNG bytes", X11FormatsPng, { 0x89, 'P', 'N', 'G', 0, 1 }, "image/png", { 0x89, 'P', 'N', 'G', 0, 1 } },
        { "file list", X11FormatsFiles, X11SelectionFormats::DropFilesOfPaths(paths), "text/uri-list",
            X11FormatsBytes("file:///tmp/a%20b/%C3%BCber%25.txt\r\nfile:///srv/x\r\n") },
        { "registered name", LayerFormat { 0, u"Tovalin.Application.bytes:ink" }, { 1, 2, 3 },
            "Tovalin.Application.bytes:ink", { 1, 2, 3 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::vector<std::string> targets = X11SelectionFormats::TargetsOf(test.format);
        EXPECT_NE(std::find(targets.begin(), targets.end(), test.target), targets.end());
        // The peer's bytes carry no terminator or HTML header: Export strips them and Import below
        // must restore them, so the block has to match exactly, closing zeros included.
        EXPECT_EQ(X11SelectionFormats::Export(test.target, test.format, test.block), test.peerBytes);
        // Stands in for the lookup of registered names and accepts just this case's own name, so a
        // target cannot resolve to some other registered format.
        const auto registered = [&test](std::u16string_view name) { return name == test.format.name; };
        EXPECT_EQ(X11SelectionFormats::FormatOfTarget(test.target, registered), test.format);
        EXPECT_EQ(X11SelectionFormats::Import(test.target, test.peerBytes), test.block);
    }
}

TEST(X11SelectionFormats, LatinTextAndForeignHtmlAreConverted)
{
    // STRING is Latin-1: U+00E9 fits in the single byte E9, while the euro sign has no place there
    // and becomes a question mark.
    EXPECT_EQ(X11SelectionFormats::Export("STRING", X11FormatsText, X11FormatsWide(u"\u00E9\u20AC")),
        (std::vector<std::uint8_t> { 0xE9, '?' }));
    EXPECT_EQ(X11SelectionFormats::Import("STRING", std::vector<std::uint8_t> { 0xE9, 'a' }),
        X11FormatsWide(u"\u00E9a"));
    // Browsers send text/html in UTF-16 after a byte order mark, often with a closing 0.
    std::vector<std::uint8_t> utf16 { 0xFF, 0xFE };
    const std::vector<std::uint8_t> wide = X11FormatsWide(u"<i>\u00E9</i>");
    // The helper's two-byte terminator comes along, which gives the closing 0 that must not show
    // up in the result.
    utf16.insert(utf16.end(), wide.begin(), wide.end());
    EXPECT_EQ(X11SelectionFormats::HtmlText(utf16), "<i>\xC3\xA9</i>");
    // The explicit length 5 keeps both NULs in the view; built from the bare literal, it would end
    // at the first one.
    EXPECT_EQ(X11SelectionFormats::HtmlText(X11FormatsBytes(std::string_view("<p>\0\0", 5))), "<p>");
    // The document's header as the clipboard's HTML format lays it out.
    const std::vector<std::uint8_t> document = X11SelectionFormats::HtmlDocument("12345678");
    const std::string text(document.begin(), document.end());
    // The offsets count bytes from the start of the document. The header takes 105, 32 bytes of
    // markup lead to the fragment at 137, its 8 bytes end at 145, and 32 more bytes reach 177.
    EXPECT_NE(text.find("StartHTML:0000000105\r\nEndHTML:0000000177\r\nStartFragment:0000000137\r\n"
                        "EndFragment:0000000145\r\n"),
        std::string::npos);
    // One byte more than EndHTML, so the block goes on for a single byte after the markup.
    EXPECT_EQ(document.size(), 178u);
}

TEST(X11SelectionFormats, PeerDataIsReadWithinWhatItHolds)
{
    // Offsets beyond the document or backwards give the whole text.
    EXPECT_EQ(X11SelectionFormats::HtmlFragment("StartFragment:0000000001\r\nEndFragment:0000099999\r\n"),
        "StartFragment:0000000001\r\nEndFragment:0000099999\r\n");
    EXPECT_EQ(X11SelectionFormats::HtmlFragment("StartFragment:9\r\nEndFragment:2\r\n"),
        "StartFragment:9\r\nEndFragment:2\r\n");

    // Only local file URIs, decoded; malformed escapes, decoded NULs, other
    // hosts and schemes are left out.
    EXPECT_EQ(X11SelectionFormats::FilePathsOfUriList("# comment\r\nfile:///a%20b\nhttp://x/y\r\nfile://host/c\n"
                                                      "file:///bad%zz\nfile:///nul%00\nfile:///cut%4\n"
                                                      "FILE://localhost/d\n\nfile:///e"),
        (std::vector<std::string> { "/a b", "/d", "/e" }));
    std::string many;
    for (int index = 0; index < 5000; ++index)
        many += "file:///f\n";
    // The list has 5000 valid entries, so the result is cut at the limit instead of growing with
    // what a peer sends.
    EXPECT_EQ(X11SelectionFormats::FilePathsOfUriList(many).size(), X11SelectionFormats::MaxFileListPaths);
    // A list without a single local file yields no block at all, not an empty file list.
    EXPECT_FALSE(X11SelectionFormats::Import("text/uri-list", X11FormatsBytes("https://example.com/\n")));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        // No value means the block is malformed; an empty vector means a well-formed list with no
        // paths.
        std::optional<std::vector<std::u16string>> paths;
    };
    std::vector<std::uint8_t> unterminated = X11SelectionFormats::DropFilesOfPaths({ u"/a" });
    // Four bytes are two UTF-16 zeros: the path's own terminator and the one that closes the list.
    unterminated.resize(unterminated.size() - 4);
    std::vector<std::uint8_t> pastEnd = X11SelectionFormats::DropFilesOfPaths({ u"/a" });
    // The header's first field is the offset of the path list, low byte first. The block is only
    // 28 bytes long, so 200 points past its end.
    pastEnd[0] = 200;
    // A DROPFILES header is 20 bytes. Its wide flag stays 0, so the paths after it are read as one
    // byte per character.
    std::vector<std::uint8_t> narrow(20, 0);
    narrow[0] = 20;
    for (const char c : std::string_view("/n\0\0", 4))
        narrow.push_back(static_cast<std::uint8_t>(c));
    const std::vector<Case> cases {
        { "too short for its header", { 20, 0, 0 }, std::nullopt },
        { "no closing terminator", unterminated, std::nullopt },
        { "list offset past the end", pastEnd, std::nullopt },
        { "ANSI paths", narrow, std::vector<std::u16string> { u"/n" } },
        { "empty list", X11SelectionFormats::DropFilesOfPaths({}), std::vector<std::u16string> {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(X11SelectionFormats::PathsOfDropFiles(test.block), test.paths);
    }
}

TEST(X11SelectionFormats, ProtocolTargetsAndOtherProgramsNamesAreNotFormats)
{
    // Claiming that every name is registered shows that protocol targets are refused before the
    // lookup could accept them.
    const auto anyName = [](std::u16string_view) { return true; };
    const auto noName = [](std::u16string_view) { return false; };
    for (const char* target : { "TARGETS", "MULTIPLE", "INCR", "SAVE_TARGETS", "TIMESTAMP" }) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(X11SelectionFormats::FormatOfTarget(target, anyName));
        // A registered format of such a name is not offered under it either.
        EXPECT_TRUE(X11SelectionFormats::TargetsOf(LayerFormat { 0, std::u16string(target, target + std::strlen(target)) })
                        .empty());
    }
    EXPECT_FALSE(X11SelectionFormats::FormatOfTarget("application/x-other", noName));
    EXPECT_TRUE(X11SelectionFormats::TargetsOf(LayerFormat { CF_BITMAP, {} }).empty());
    // The smaller value goes to UTF8_STRING, which can carry characters that STRING has to
    // replace.
    EXPECT_LT(X11SelectionFormats::Preference("UTF8_STRING"), X11SelectionFormats::Preference("STRING"));
}

} // namespace
} // namespace Tovalin::Testing
