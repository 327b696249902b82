#include "app/update/UpdateFeed.h"

#include "tests/app/update/UpdateFeedTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ScrivletUpdate {
namespace {

using Testing::FeedWith;
using Testing::TestChannel;
using Testing::TestPlatform;
using Testing::TestProduct;

ParsedFeed ParseTestFeed(std::string_view text)
{
    return ParseFeed(text, TestProduct, TestChannel, TestPlatform);
}

TEST(UpdateVersion, ParsesOnlyTheOneSpellingOfEachVersion)
{
    struct Case {
        std::string text;
        std::optional<Version> expected;
    };
    const Case cases[] = {
        {"1.2.3", Version{1, 2, 3, 0, false}},
        {"0.0.0", Version{0, 0, 0, 0, false}},
        {"1.10.0", Version{1, 10, 0, 0, false}},
        {"4294967295.4294967295.4294967295", Version{4294967295u, 4294967295u, 4294967295u, 0, false}},
        {"1.2.3-rc.1", Version{1, 2, 3, 1, true}},
        {"1.2.3-rc.4294967295", Version{1, 2, 3, 4294967295u, true}},
        {"1.2.3-rc.0", std::nullopt},
        {"1.2.3-rc.01", std::nullopt},
        {"1.2.3-rc.4294967296", std::nullopt},
        {"1.2.3-rc.", std::nullopt},
        {"1.2.3-rc1", std::nullopt},
        {"1.2.3-RC.1", std::nullopt},
        {"1.2.3-beta.1", std::nullopt},
        {"1.2.3-rc.1-rc.2", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"-rc.1", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.02.3", std::nullopt},
        {"1.2.03", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.", std::nullopt},
        {"4294967296.0.0", std::nullopt},
        {"99999999999.0.0", std::nullopt},
        {"v1.2.3", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"1.2.3+build.5", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Version> parsed = ParseVersion(c.text);
        EXPECT_EQ(parsed, c.expected) << '"' << c.text << '"';
        if (parsed) {
            EXPECT_EQ(FormatVersion(*parsed), c.text);
        }
    }
}

TEST(UpdateVersion, OrdersCandidatesBelowTheirReleaseAndNumbersAsNumbers)
{
    const std::vector<std::string> ascending = {
        "0.0.0", "1.2.3-rc.1", "1.2.3-rc.2", "1.2.3-rc.10", "1.2.3", "1.2.4", "1.10.0", "2.0.0-rc.1", "2.0.0",
        "4294967295.0.0"};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(CompareVersions(*ParseVersion(ascending[i]), *ParseVersion(ascending[j])), expected)
                << ascending[i] << " against " << ascending[j];
        }
    }
}

TEST(UpdateVersion, RollbackFloorIsTheGreaterOfCurrentAndParsableHighestSeen)
{
    struct Case {
        const char* candidate;
        const char* current;
        const char* highestSeen;
        bool older;
    };
    const Case cases[] = {
        {"1.2.4", "1.2.3", "", false},
        {"1.2.3", "1.2.3", "", false},
        {"1.2.2", "1.2.3", "", true},
        {"1.2.3-rc.9", "1.2.3", "", true},
        {"1.2.4", "1.2.3", "1.2.5", true},
        {"1.2.3", "1.2.3", "1.2.5", true},
        {"1.2.5", "1.2.3", "1.2.5", false},
        {"1.2.4", "1.2.3", "1.2.0", false}, // a lower highest seen never lowers the floor
        {"1.2.2", "1.2.3", "1.2.0", true},
        {"1.2.4", "1.2.3", "garbage", false},
        {"1.2.4", "1.2.3", "1.2.5 ", false}, // not a version, so no floor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOlderThanAccepted(*ParseVersion(c.candidate), *ParseVersion(c.current), c.highestSeen), c.older)
            << c.candidate << " running " << c.current << " highest " << c.highestSeen;
    }
}

TEST(UpdateFeed, ReadsThePackageOfItsPlatform)
{
    const ParsedFeed feed = ParseTestFeed(FeedWith({
        {"windows-x64.sha256", "windows-x64.sha256=" + std::string(64, 'A')},
        {"windows-x64.url", "windows-x64.url=HTTPS://downloads.dovrendal.invalid/setup.exe?build=7&x=a=b"},
        {"linux-x64.url", "linux-x64.url=http://elsewhere.invalid/ignored"},
        {"notes", "notes=Verbesserte Stifte – schneller"},
    }, "1.3.0-rc.2"));
    ASSERT_EQ(feed.error, FeedError::None);
    ASSERT_TRUE(feed.package.has_value());
    EXPECT_EQ(feed.version, (Version{1, 3, 0, 2, true}));
    EXPECT_EQ(feed.package->version, *feed.version);
    EXPECT_EQ(feed.package->versionText, "1.3.0-rc.2");
    EXPECT_EQ(feed.package->url, "HTTPS://downloads.dovrendal.invalid/setup.exe?build=7&x=a=b");
    EXPECT_EQ(feed.package->size, 1234u);
    Tovalin::Sha256Digest allA;
    allA.fill(0xAA);
    EXPECT_EQ(feed.package->sha256, allA);

    const ParsedFeed mixedCase = ParseTestFeed(FeedWith({}));
    ASSERT_TRUE(mixedCase.package.has_value());
    EXPECT_EQ(mixedCase.package->sha256[0], 0x00);
    EXPECT_EQ(mixedCase.package->sha256[1], 0x11);
    EXPECT_EQ(mixedCase.package->sha256[31], 0x10);
}

TEST(UpdateFeed, LineEndingsAndAFinalLineFeedDoNotChangeTheResult)
{
    const std::vector<std::string> lines = Testing::BaseFeedLines();
    const ParsedFeed lf = ParseTestFeed(Testing::JoinFeedLines(lines, "\n"));
    const std::string crlfText = Testing::JoinFeedLines(lines, "\r\n");
    std::string unterminated = Testing::JoinFeedLines(lines, "\n");
    unterminated.pop_back();
    std::string unterminatedCrlf = crlfText;
    unterminatedCrlf.resize(unterminatedCrlf.size() - 2);
    std::string blankLines = "\n\r\n" + Testing::JoinFeedLines(lines, "\n\n");

    ASSERT_EQ(lf.error, FeedError::None);
    for (const std::string& text : {crlfText, unterminated, unterminatedCrlf, blankLines}) {
        const ParsedFeed other = ParseTestFeed(text);
        EXPECT_EQ(other.error, FeedError::None);
        ASSERT_TRUE(other.package.has_value());
        EXPECT_EQ(other.package->url, lf.package->url);
        EXPECT_EQ(other.package->size, lf.package->size);
        EXPECT_EQ(other.package->sha256, lf.package->sha256);
    }
}

TEST(UpdateFeed, ReadsAtMostSixtyFourLinesAndSixtyFourKilobytes)
{
    std::vector<std::string> lines = Testing::BaseFeedLines();
    while (lines.size() < 64)
        lines.push_back("padding" + std::to_string(lines.size()) + "=x");
    const std::string sixtyFour = Testing::JoinFeedLines(lines);
    EXPECT_EQ(ParseTestFeed(sixtyFour).error, FeedError::None);
    // The final LF closes line 64; one more opens an empty 65th line.
    EXPECT_EQ(ParseTestFeed(sixtyFour + "\n").error, FeedError::Malformed);
    EXPECT_EQ(ParseTestFeed(sixtyFour + "extra=1").error, FeedError::Malformed);
    EXPECT_EQ(ParseTestFeed(sixtyFour + "\r\n").error, FeedError::Malformed);

    // Exactly 65,536 bytes is read; one byte more is refused before any line is.
    std::vector<std::string> bulky = Testing::BaseFeedLines();
    std::string text = Testing::JoinFeedLines(bulky);
    for (int i = 0; text.size() + 4200 < MaxFeedBytes; ++i)
        text += "pad" + std::to_string(i) + "=" + std::string(4000, 'p') + "\n";
    const std::size_t fillerKey = std::string("fill=").size() + 1;
    text += "fill=" + std::string(MaxFeedBytes - text.size() - fillerKey, 'f') + "\n";
    ASSERT_EQ(text.size(), MaxFeedBytes);
    EXPECT_EQ(ParseTestFeed(text).error, FeedError::None);
    EXPECT_EQ(ParseTestFeed(text + "f").error, FeedError::TooLarge);
    EXPECT_EQ(ParseTestFeed(std::string(MaxFeedBytes + 1, '\n')).error, FeedError::TooLarge);
    EXPECT_EQ(ParseTestFeed("").error, FeedError::Malformed);
}

TEST(UpdateFeed, RefusesBrokenLines)
{
    struct Case {
        const char* name;
        std::string line;
        FeedError expected;
    };
    const Case cases[] = {
        {"spaces around =", "notes = x", FeedError::Malformed},
        {"space before =", "notes =x", FeedError::Malformed},
        {"empty value", "notes=", FeedError::None},
        {"value holding =", "notes=a=b==", FeedError::None},
        {"line begins with =", "=value", FeedError::Malformed},
        {"no =", "notes", FeedError::Malformed},
        {"tab in value", "notes=a\tb", FeedError::Malformed},
        {"lone CR inside value", "notes=a\rb", FeedError::Malformed},
        {"DEL in value", "notes=a\x7f", FeedError::Malformed},
        {"NUL in value", std::string("notes=a\0b", 9), FeedError::Malformed},
        {"UTF-8 value", "notes=\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", FeedError::None},
        {"key characters", "Az09.-_=1", FeedError::None},
        {"key with slash", "a/b=1", FeedError::Malformed},
        {"key with UTF-8", "cl\xc3\xa9=1", FeedError::Malformed},
        {"key of 128 bytes", std::string(128, 'k') + "=1", FeedError::None},
        {"key of 129 bytes", std::string(129, 'k') + "=1", FeedError::Malformed},
        {"value of 4096 bytes", "notes=" + std::string(4096, 'v'), FeedError::None},
        {"value of 4097 bytes", "notes=" + std::string(4097, 'v'), FeedError::Malformed},
        {"same key twice, same value", "format=1", FeedError::Malformed},
        {"key differing in case only", "Format=2", FeedError::None},
    };
    for (const Case& c : cases) {
        const std::string text = Testing::JoinFeedLines(Testing::BaseFeedLines()) + c.line + "\n";
        EXPECT_EQ(ParseTestFeed(text).error, c.expected) << c.name;
    }
}

TEST(UpdateFeed, ChecksKeysInOrderAndTheFirstFailureDecides)
{
    using Change = Testing::FeedLineChange;
    struct Case {
        const char* name;
        std::vector<Change> changes;
        FeedError expected;
    };
    const Case cases[] = {
        {"format 2", {{"format", "format=2"}}, FeedError::UnsupportedFormat},
        {"format 01", {{"format", "format=01"}}, FeedError::UnsupportedFormat},
        {"format 1.0", {{"format", "format=1.0"}}, FeedError::UnsupportedFormat},
        {"format with a space", {{"format", "format= 1"}}, FeedError::UnsupportedFormat},
        {"format missing", {{"format", std::nullopt}}, FeedError::UnsupportedFormat},
        {"format before product", {{"format", "format=2"}, {"product", "product=other"}},
            FeedError::UnsupportedFormat},
        {"product of another application", {{"product", "product=com.other.app"}}, FeedError::ProductMismatch},
        {"product in other case", {{"product", "product=COM.DOVRENDAL.SCRIVLET"}}, FeedError::ProductMismatch},
        {"product missing", {{"product", std::nullopt}}, FeedError::ProductMismatch},
        {"product before channel", {{"product", "product=x"}, {"channel", "channel=beta"}},
            FeedError::ProductMismatch},
        {"channel beta", {{"channel", "channel=beta"}}, FeedError::ChannelMismatch},
        {"channel missing", {{"channel", std::nullopt}}, FeedError::ChannelMismatch},
        {"channel before version", {{"channel", "channel=beta"}, {"version", "version=x"}},
            FeedError::ChannelMismatch},
        {"version with v", {{"version", "version=v1.2.4"}}, FeedError::InvalidVersion},
        {"version missing", {{"version", std::nullopt}}, FeedError::InvalidVersion},
        {"version before package", {{"version", "version=1.2"}, {"windows-x64.url", std::nullopt}},
            FeedError::InvalidVersion},
        {"unavailable without package", {{"windows-x64.url", std::nullopt}, {"windows-x64.size", std::nullopt},
            {"windows-x64.sha256", std::nullopt}, {"windows-x64.available", "windows-x64.available=false"}},
            FeedError::None},
        {"unavailable beside a url", {{"windows-x64.size", std::nullopt}, {"windows-x64.sha256", std::nullopt},
            {"windows-x64.available", "windows-x64.available=false"}}, FeedError::InvalidPackage},
        {"unavailable beside all keys", {{"windows-x64.available", "windows-x64.available=false"}},
            FeedError::InvalidPackage},
        {"available true", {{"windows-x64.url", std::nullopt}, {"windows-x64.size", std::nullopt},
            {"windows-x64.sha256", std::nullopt}, {"windows-x64.available", "windows-x64.available=true"}},
            FeedError::InvalidPackage},
        {"available FALSE", {{"windows-x64.url", std::nullopt}, {"windows-x64.size", std::nullopt},
            {"windows-x64.sha256", std::nullopt}, {"windows-x64.available", "windows-x64.available=FALSE"}},
            FeedError::InvalidPackage},
        {"url missing", {{"windows-x64.url", std::nullopt}}, FeedError::IncompletePackage},
        {"size missing", {{"windows-x64.size", std::nullopt}}, FeedError::IncompletePackage},
        {"digest missing", {{"windows-x64.sha256", std::nullopt}}, FeedError::IncompletePackage},
        {"missing before invalid", {{"windows-x64.size", std::nullopt}, {"windows-x64.url", "windows-x64.url=x"}},
            FeedError::IncompletePackage},
        {"only another platform's package", {{"windows-x64.url", std::nullopt}, {"windows-x64.size", std::nullopt},
            {"windows-x64.sha256", std::nullopt}, {"windows-arm64.url", "windows-arm64.url=https://a.invalid/s"}},
            FeedError::IncompletePackage},
        {"url over http", {{"windows-x64.url", "windows-x64.url=http://downloads.invalid/s.exe"}},
            FeedError::InvalidPackage},
        {"url with fragment", {{"windows-x64.url", "windows-x64.url=https://downloads.invalid/s.exe#x"}},
            FeedError::InvalidPackage},
        {"url with query", {{"windows-x64.url", "windows-x64.url=https://downloads.invalid/s.exe?x=1"}},
            FeedError::None},
        {"url in capitals", {{"windows-x64.url", "windows-x64.url=HtTpS://DOWNLOADS.INVALID/S.EXE"}},
            FeedError::None},
        {"url of 8 bytes", {{"windows-x64.url", "windows-x64.url=https://"}}, FeedError::InvalidPackage},
        {"url of 9 bytes", {{"windows-x64.url", "windows-x64.url=https://a"}}, FeedError::None},
        {"url of 2048 bytes", {{"windows-x64.url", "windows-x64.url=https://" + std::string(2040, 'a')}},
            FeedError::None},
        {"url of 2049 bytes", {{"windows-x64.url", "windows-x64.url=https://" + std::string(2041, 'a')}},
            FeedError::InvalidPackage},
        {"size 0", {{"windows-x64.size", "windows-x64.size=0"}}, FeedError::InvalidPackage},
        {"size 1", {{"windows-x64.size", "windows-x64.size=1"}}, FeedError::None},
        {"size 512 MiB", {{"windows-x64.size", "windows-x64.size=536870912"}}, FeedError::None},
        {"size one over 512 MiB", {{"windows-x64.size", "windows-x64.size=536870913"}}, FeedError::InvalidPackage},
        {"size overflowing 64 bits", {{"windows-x64.size", "windows-x64.size=18446744073709551617"}},
            FeedError::InvalidPackage},
        {"size with leading zeros", {{"windows-x64.size", "windows-x64.size=0001234"}}, FeedError::None},
        {"size with sign", {{"windows-x64.size", "windows-x64.size=+1234"}}, FeedError::InvalidPackage},
        {"size with space", {{"windows-x64.size", "windows-x64.size=1234 "}}, FeedError::InvalidPackage},
        {"size empty", {{"windows-x64.size", "windows-x64.size="}}, FeedError::InvalidPackage},
        {"size in hex", {{"windows-x64.size", "windows-x64.size=0x10"}}, FeedError::InvalidPackage},
        {"digest of 63", {{"windows-x64.sha256", "windows-x64.sha256=" + std::string(63, 'a')}},
            FeedError::InvalidPackage},
        {"digest of 65", {{"windows-x64.sha256", "windows-x64.sha256=" + std::string(65, 'a')}},
            FeedError::InvalidPackage},
        {"digest not hex", {{"windows-x64.sha256", "windows-x64.sha256=" + std::string(63, 'a') + "g"}},
            FeedError::InvalidPackage},
        {"digest upper case", {{"windows-x64.sha256", "windows-x64.sha256=" + std::string(64, 'F')}},
            FeedError::None},
    };
    for (const Case& c : cases) {
        const ParsedFeed feed = ParseTestFeed(FeedWith(c.changes));
        EXPECT_EQ(feed.error, c.expected) << c.name;
        if (c.expected == FeedError::None) {
            EXPECT_EQ(feed.version, ParseVersion("1.2.4")) << c.name;
        } else {
            EXPECT_FALSE(feed.package.has_value()) << c.name;
            EXPECT_FALSE(feed.version.has_value()) << c.name;
        }
    }
}

TEST(UpdateFeed, UsesTheGivenPlatformPrefixAndExpectedValues)
{
    const std::string feed = FeedWith({{"windows-arm64.available", "windows-arm64.available=false"}});
    const ParsedFeed arm = ParseFeed(feed, TestProduct, TestChannel, "windows-arm64");
    EXPECT_EQ(arm.error, FeedError::None);
    EXPECT_FALSE(arm.package.has_value());
    EXPECT_EQ(arm.version, ParseVersion("1.2.4"));

    EXPECT_EQ(ParseFeed(feed, "com.other", TestChannel, TestPlatform).error, FeedError::ProductMismatch);
    EXPECT_EQ(ParseFeed(feed, TestProduct, "beta", TestPlatform).error, FeedError::ChannelMismatch);
}

} // namespace
} // namespace ScrivletUpdate
