/*
 * Checks how a signed update feed is judged and how the requests that fetch it are built. The
 * fixture signs feeds with a test key and puts the matching public key into the configuration, so
 * a case can spoil the feed, the signature or the configuration separately. CheckFeed looks at
 * cancellation first, then at the completeness of the configuration, then at the signature, and
 * only after that at the feed's content and version. The remaining tests call the helpers around
 * it directly: URL rules, request limits, trimming of the signature body and the text for failed
 * requests.
 */
#include "app/update/UpdateCheck.h"

#include "tests/app/update/UpdateFeedTestSupport.h"
#include "tests/support/EcdsaTestSigner.h"

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/network/HttpTypes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace ScrivletUpdate {
namespace {

using Testing::FeedWith;

constexpr std::string_view UpdateCheckSignatureInvalid = "the detached update-feed signature is invalid";
constexpr std::string_view UpdateCheckRollback = "the signed feed is older than a previously accepted version";
constexpr std::string_view UpdateCheckFeedInvalid = "the signed update feed is invalid for this build";

// Builds a feed that announces a version without a package for this platform: the url, size and
// sha256 entries are dropped and available=false stands in for them.
std::string UnavailableFeed(std::string_view version)
{
    return FeedWith({{"windows-x64.url", std::nullopt}, {"windows-x64.size", std::nullopt},
                        {"windows-x64.sha256", std::nullopt},
                        {"windows-x64.available", "windows-x64.available=false"}},
        version);
}

class UpdateCheck : public testing::Test {
protected:
    // Restores the crypto provider that one test switches off, so later tests can verify
    // signatures again.
    void TearDown() override { Win32Compat::Testing::ResetState(); }

    // Gives a complete configuration that matches the test feeds. The defaults are running version
    // 1.2.3 and no highest version seen.
    UpdateConfiguration Configuration(std::string current = "1.2.3", std::string highestSeen = "") const
    {
        UpdateConfiguration configuration;
        configuration.feedUrl = "https://updates.dovrendal.invalid/updates/scrivlet/stable.feed";
        // Has to come from the same signer that signs the feeds; any other key turns every outcome
        // into SignatureInvalid.
        configuration.publicKey = m_signer.PublicKeyHex();
        configuration.packageId = std::string(Testing::TestProduct);
        configuration.channel = std::string(Testing::TestChannel);
        configuration.platform = std::string(Testing::TestPlatform);
        configuration.currentVersion = std::move(current);
        configuration.highestVersionSeen = std::move(highestSeen);
        // CheckFeed succeeds with this folder absent, so a check does not depend on the download
        // folder.
        configuration.downloadFolder = u"/nonexistent/Updates";
        return configuration;
    }

    // Signs exactly the text it passes on, so the signature holds and the outcome depends only on
    // the feed's content and the configuration.
    CheckResult CheckSigned(const UpdateConfiguration& configuration, const std::string& feed) const
    {
        return CheckFeed(configuration, feed, m_signer.SignHex(feed), {});
    }

    Tovalin::Testing::EcdsaTestSigner m_signer;
};

// The highest version seen acts as a floor, but only within the major line of the running version.
// With 1.2.3 running and 1.2.5 seen, a feed for 1.2.4 is a rollback although it is newer than the
// running version, and so is 1.2.3, while 1.2.5 itself is accepted. A highest of 2.0.0, 0.9.0 or
// unreadable text sets no floor. An unreadable running version, by contrast, makes the whole check
// FeedInvalid.
TEST_F(UpdateCheck, ComparesTheSignedVersionWithTheRunningAndHighestSeen)
{
    struct Case {
        const char* current;
        const char* highestSeen;
        std::string feed;
        // A newer version in the same major line is UpdateAvailable, in a later one
        // MajorUpgradeAvailable. Without a package the first becomes UpToDate, since there is
        // nothing to install, while a major upgrade is still announced.
        CheckOutcome outcome;
        // The version the result must carry. It is empty for FeedInvalid, even though the
        // signature over that feed was good.
        const char* version;
    };
    // A pre-release sorts below its release: 1.2.3-rc.9 is a rollback for someone running 1.2.3,
    // and 1.2.3 is an update for someone running 1.2.3-rc.1. Among the last rows, available=true
    // is refused, as only false has a use, and the size 536870913 is one byte more than 512 MiB.
    const Case cases[] = {
        {"1.2.3", "", FeedWith({}, "1.2.4"), CheckOutcome::UpdateAvailable, "1.2.4"},
        {"1.2.3", "1.2.5", FeedWith({}, "1.2.4"), CheckOutcome::Rollback, "1.2.4"},
        {"1.2.3", "1.2.5", FeedWith({}, "1.2.3"), CheckOutcome::Rollback, "1.2.3"},
        {"1.2.3", "1.2.5", FeedWith({}, "1.2.5"), CheckOutcome::UpdateAvailable, "1.2.5"},
        // A highest seen of another major release line sets no floor.
        {"1.2.3", "2.0.0", FeedWith({}, "1.2.4"), CheckOutcome::UpdateAvailable, "1.2.4"},
        {"1.2.3", "0.9.0", FeedWith({}, "1.2.4"), CheckOutcome::UpdateAvailable, "1.2.4"},
        {"1.2.3", "not a version", FeedWith({}, "1.2.4"), CheckOutcome::UpdateAvailable, "1.2.4"},
        {"1.2.3", "", FeedWith({}, "2.0.0"), CheckOutcome::MajorUpgradeAvailable, "2.0.0"},
        {"1.2.3", "", UnavailableFeed("2.0.0"), CheckOutcome::MajorUpgradeAvailable, "2.0.0"},
        {"1.2.3", "3.0.0", FeedWith({}, "2.0.0-rc.1"), CheckOutcome::MajorUpgradeAvailable, "2.0.0-rc.1"},
        {"1.2.3", "", UnavailableFeed("1.2.4"), CheckOutcome::UpToDate, "1.2.4"},
        {"1.2.3", "", FeedWith({}, "1.2.3"), CheckOutcome::UpToDate, "1.2.3"},
        {"1.2.3", "1.2.3", FeedWith({}, "1.2.3"), CheckOutcome::UpToDate, "1.2.3"},
        {"1.2.3", "", FeedWith({}, "1.2.3-rc.9"), CheckOutcome::Rollback, "1.2.3-rc.9"},
        {"1.2.3", "", FeedWith({}, "1.2.2"), CheckOutcome::Rollback, "1.2.2"},
        {"1.2.3-rc.1", "", FeedWith({}, "1.2.3"), CheckOutcome::UpdateAvailable, "1.2.3"},
        {"2.0.0", "", FeedWith({}, "1.9.9"), CheckOutcome::Rollback, "1.9.9"},
        {"not a version", "", FeedWith({}, "1.2.4"), CheckOutcome::FeedInvalid, ""},
        {"1.2.3", "", FeedWith({{"product", "product=com.other.app"}}, "1.2.4"), CheckOutcome::FeedInvalid, ""},
        {"1.2.3", "", FeedWith({{"windows-x64.available", "windows-x64.available=true"}}, "9.0.0"),
            CheckOutcome::FeedInvalid, ""},
        {"1.2.3", "", FeedWith({{"windows-x64.size", "windows-x64.size=536870913"}}, "1.2.4"),
            CheckOutcome::FeedInvalid, ""},
    };
    for (const Case& c : cases) {
        const CheckResult result = CheckSigned(Configuration(c.current, c.highestSeen), c.feed);
        const std::string label = std::string("running ") + c.current + ", highest " + c.highestSeen + ", feed "
            + c.version;
        EXPECT_EQ(result.outcome, c.outcome) << label;
        EXPECT_EQ(result.version, c.version) << label;
        // Only UpdateAvailable carries a package. A major upgrade reports its version alone, even
        // when the feed does contain a package, so it cannot be installed by the same path.
        EXPECT_EQ(result.package.has_value(), c.outcome == CheckOutcome::UpdateAvailable) << label;
        // Only the two refusals among these outcomes carry a message; the others leave it empty.
        const std::string_view message = c.outcome == CheckOutcome::Rollback ? UpdateCheckRollback
            : c.outcome == CheckOutcome::FeedInvalid                          ? UpdateCheckFeedInvalid
                                                                              : "";
        EXPECT_EQ(result.message, message) << label;
        if (result.package) {
            EXPECT_EQ(result.package->versionText, c.version);
            // The size that FeedWith puts into a feed when no entry replaces it.
            EXPECT_EQ(result.package->size, 1234u);
        }
    }
}

// Every row but the first two differs from a correctly signed feed in one respect or more, and
// must be refused without a version, a package or any other detail from the feed.
TEST_F(UpdateCheck, NothingUnsignedOrAlteredIsBelieved)
{
    // 9.9.9 lies in another major line than the running 1.2.3, so even the accepted rows end in
    // MajorUpgradeAvailable and carry no package.
    const std::string feed = FeedWith({}, "9.9.9");
    const std::string signature = m_signer.SignHex(feed);
    // Each signer has its own key, so this one produces well-formed signatures that do not fit the
    // configured public key.
    const Tovalin::Testing::EcdsaTestSigner otherSigner;
    std::string alteredFeed = feed;
    // Turns the first "1234" into "2234", which keeps the length and the layout. The feed must
    // contain these digits, as a failed find would index far outside the string.
    alteredFeed[alteredFeed.find("1234")] = '2';
    std::string flippedSignature = signature;
    // Picks a digit that differs from the present one and is still hexadecimal, so the signature
    // remains readable and fails only in the verification itself.
    flippedSignature[10] = flippedSignature[10] == '0' ? '1' : '0';
    std::string upperSignature = signature;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upperSignature)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string feed;
        std::string signature;
        CheckOutcome outcome;
    };
    // The signature covers the exact bytes, so a single added LF breaks it. A raw P-256 signature
    // is 64 bytes or 128 hexadecimal digits, which makes 126 digits one byte short. CheckFeed
    // accepts either letter case but trims nothing: spaces and line ends around the digits are
    // refused, and callers have to use TrimSignatureBody first.
    const Case cases[] = {
        {"signed", feed, signature, CheckOutcome::MajorUpgradeAvailable},
        {"upper-case signature", feed, upperSignature, CheckOutcome::MajorUpgradeAvailable},
        {"other key", feed, otherSigner.SignHex(feed), CheckOutcome::SignatureInvalid},
        {"one feed byte changed", alteredFeed, signature, CheckOutcome::SignatureInvalid},
        {"feed with a final LF added", feed + "\n", signature, CheckOutcome::SignatureInvalid},
        {"one signature digit changed", feed, flippedSignature, CheckOutcome::SignatureInvalid},
        {"leading space", feed, " " + signature, CheckOutcome::SignatureInvalid},
        {"trailing CRLF not trimmed", feed, signature + "\r\n", CheckOutcome::SignatureInvalid},
        {"short signature", feed, signature.substr(0, 126), CheckOutcome::SignatureInvalid},
        {"empty signature", feed, "", CheckOutcome::SignatureInvalid},
        {"empty feed", "", signature, CheckOutcome::SignatureInvalid},
        // Nothing is parsed before the signature holds: a broken feed with a
        // broken signature is a signature failure.
        {"broken feed, broken signature", "format=2\n", signature, CheckOutcome::SignatureInvalid},
    };
    for (const Case& c : cases) {
        const CheckResult result = CheckFeed(Configuration(), c.feed, c.signature, {});
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_FALSE(result.package.has_value()) << c.name;
        if (c.outcome == CheckOutcome::SignatureInvalid) {
            EXPECT_EQ(result.message, UpdateCheckSignatureInvalid) << c.name;
            // The feed's text names 9.9.9, but nothing read from an unverified feed may reach the
            // caller.
            EXPECT_EQ(result.version, "") << c.name;
        }
    }
}

// Joins the two steps a fetched signature goes through: TrimSignatureBody first, then CheckFeed,
// which would refuse the line ends by itself.
TEST_F(UpdateCheck, TrimmedSignatureBodyWithLineEndsVerifies)
{
    const std::string feed = FeedWith({}, "1.2.4");
    const std::string signature = m_signer.SignHex(feed);
    for (const std::string& body : {signature, signature + "\r\n", signature + "\n", signature + "\r\n\r\n\n\r"}) {
        // TrimSignatureBody takes raw bytes, the form in which a response body arrives, and
        // returns text.
        const std::vector<std::uint8_t> bytes(body.begin(), body.end());
        EXPECT_EQ(CheckFeed(Configuration(), feed, TrimSignatureBody(bytes), {}).outcome,
            CheckOutcome::UpdateAvailable);
    }
}

// A key that cannot be used counts as an invalid signature, while a missing provider has an
// outcome of its own, because then nothing is known about the signature either way.
TEST_F(UpdateCheck, BadPublicKeysAndAMissingProviderAreReported)
{
    const std::string feed = FeedWith({}, "1.2.4");
    const std::string signature = m_signer.SignHex(feed);
    UpdateConfiguration configuration = Configuration();

    // The good key has 128 digits, 64 bytes. Dropping two leaves 126, putting "zz" in their place
    // restores the length but not the hexadecimal form, and adding "00" makes 130.
    const std::string goodKey = configuration.publicKey;
    // All zeros is no curve point; the others are of the wrong length or not hexadecimal.
    const std::string badKeys[] = {std::string(128, '0'), goodKey.substr(2), "zz" + goodKey.substr(2), goodKey + "00"};
    for (const std::string& key : badKeys) {
        configuration.publicKey = key;
        const CheckResult result = CheckFeed(configuration, feed, signature, {});
        EXPECT_EQ(result.outcome, CheckOutcome::SignatureInvalid) << key;
        EXPECT_EQ(result.message, UpdateCheckSignatureInvalid);
    }

    Win32Compat::Testing::SetCryptoAlgorithmAvailable(BCRYPT_ECDSA_P256_ALGORITHM, false);
    // Takes a fresh configuration because the loop left a bad key in the other one, which could
    // hide the effect of the missing provider.
    const CheckResult unavailable = CheckFeed(Configuration(), feed, signature, {});
    EXPECT_EQ(unavailable.outcome, CheckOutcome::VerificationUnavailable);
    EXPECT_EQ(unavailable.message, "update-feed signature verification is unavailable");
    EXPECT_FALSE(unavailable.package.has_value());
}

// The feed and signature are both good, so NotConfigured can only come from the emptied field. The
// result has neither message nor version, which keeps it apart from a failed check.
TEST_F(UpdateCheck, IncompleteConfigurationChecksNothing)
{
    const std::string feed = FeedWith({}, "1.2.4");
    const std::string signature = m_signer.SignHex(feed);
    // Pointers to members let one loop empty a single field at a time, starting each time from a
    // full configuration.
    for (std::string UpdateConfiguration::*field :
        {&UpdateConfiguration::feedUrl, &UpdateConfiguration::publicKey, &UpdateConfiguration::platform}) {
        UpdateConfiguration configuration = Configuration();
        configuration.*field = "";
        const CheckResult result = CheckFeed(configuration, feed, signature, {});
        EXPECT_EQ(result.outcome, CheckOutcome::NotConfigured);
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.version, "");
    }
    // The product is not part of completeness: an empty one simply mismatches.
    UpdateConfiguration noProduct = Configuration();
    // This check gets past the configuration and the signature and fails only when the feed's
    // product is compared with the empty one.
    noProduct.packageId.clear();
    EXPECT_EQ(CheckFeed(noProduct, feed, signature, {}).outcome, CheckOutcome::FeedInvalid);
}

TEST_F(UpdateCheck, CancelledCheckThrowsBeforeAnythingElse)
{
    Tovalin::CancellationToken cancelled;
    {
        // The completer goes out of scope without finishing its operation, and the token it handed
        // out stays behind as cancelled.
        Tovalin::AsyncOperationCompleter completer = Tovalin::Internal::AsyncOperationState::Create({});
        cancelled = completer.GetCancellationToken();
    }
    // If the token were not cancelled, the throws expected below would say nothing about
    // CheckFeed, so the test stops here in that case.
    ASSERT_TRUE(cancelled.IsCancellationRequested());
    const std::string feed = FeedWith({}, "1.2.4");
    EXPECT_THROW(CheckFeed(Configuration(), feed, m_signer.SignHex(feed), cancelled),
        Tovalin::OperationCancelledException);
    // An empty configuration would otherwise return NotConfigured. The exception shows that the
    // token is looked at before the configuration.
    EXPECT_THROW(CheckFeed(UpdateConfiguration{}, feed, "", cancelled), Tovalin::OperationCancelledException);
}

// Runs each URL through both users of the rule: IsValidFeedUrl for the feed address and ParseFeed
// for the installer address inside a feed. The two columns differ only in rows with a question
// mark.
TEST(UpdateFetch, FeedAndInstallerUrlsKeepOneRule)
{
    // The feed URL also refuses any query; the installer URL may carry one.
    struct Case {
        std::string url;
        // True only without a query; even the bare question mark in "/?" is enough to refuse a
        // feed URL.
        bool validFeed;
        // A query is allowed here and is not searched for dot segments, so "?from=/../x" passes. A
        // fragment is refused in both columns.
        bool validInstaller;
    };
    const std::string host = "https://updates.dovrendal.invalid";
    // The scheme may be in any letter case. A path segment that is "." or ".." is refused, also
    // when written with %2e in either case, but "..stable.feed", "..." and "%2e%2e%2e" are
    // ordinary names. Backslashes are refused anywhere. A host may not be empty, have an empty
    // label inside or in front, or carry user information, though one final dot is allowed. A
    // port, if its colon is there, needs digits. IPv6 addresses stand in brackets.
    const Case cases[] = {
        {host + "/updates/scrivlet/stable.feed", true, true},
        {"https://u", true, true},
        {"HTTPS://updates.dovrendal.invalid/stable.feed", true, true},
        {"Https://updates.dovrendal.invalid/stable.feed", true, true},
        {"http://updates.dovrendal.invalid/stable.feed", false, false},
        {"https:/updates.dovrendal.invalid/stable.feed", false, false},
        {"https:updates.dovrendal.invalid/stable.feed", false, false},
        {" https://updates.dovrendal.invalid/stable.feed", false, false},
        {"", false, false},
        {host + "/stable.feed?channel=beta", false, true},
        {host + "/stable.feed#top", false, false},
        {host + "/?", false, true},
        {host + "/updates/../private/stable.feed", false, false},
        {host + "/updates/scrivlet/..", false, false},
        {host + "/./stable.feed", false, false},
        {host + "/updates/%2e%2E/stable.feed", false, false},
        {host + "/updates/.%2e/stable.feed", false, false},
        {host + "/updates/%2E/stable.feed", false, false},
        {host + "\\..\\stable.feed", false, false},
        {host + "/updates\\..\\stable.feed", false, false},
        {"HTTPS://updates.dovrendal.invalid/a/../stable.feed", false, false},
        {host + "/..stable.feed", true, true},
        {host + "/.../stable.feed", true, true},
        {host + "/%2e%2e%2e/stable.feed", true, true},
        {host + "/%2e%2x/stable.feed", true, true},
        {host + "/stable.feed?from=/../x", false, true},
        {"HTTPS://../stable.feed", false, false},
        {"https://..", false, false},
        {"https://./stable.feed", false, false},
        {"https://%2e%2e/stable.feed", false, false},
        {"https:///stable.feed", false, false},
        {"https://updates..invalid/stable.feed", false, false},
        {"https://.updates.invalid/stable.feed", false, false},
        {"https://user@updates.invalid/stable.feed", false, false},
        {"https://updates.invalid:/stable.feed", false, false},
        {"https://updates.invalid:x/stable.feed", false, false},
        {"https://updates.invalid./stable.feed", true, true},
        {"https://127.0.0.1:8443/stable.feed", true, true},
        {"https://[::1]:8443/stable.feed", true, true},
        {"https://[::1]?x", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsValidFeedUrl(c.url), c.validFeed);
        // The feed is parsed directly, with no signature involved, and only its url entry is
        // replaced. A refused URL therefore shows up as InvalidPackage and not as some other
        // error.
        const ParsedFeed feed = ParseFeed(FeedWith({{"windows-x64.url", "windows-x64.url=" + c.url}}),
            Testing::TestProduct, Testing::TestChannel, "windows-x64");
        EXPECT_EQ(feed.error, c.validInstaller ? FeedError::None : FeedError::InvalidPackage);
    }
}

// The limits matter because the answers come from the network before any signature has been
// checked: size, time and redirects are all fixed in the request itself.
TEST(UpdateFetch, RequestsAreBoundedGetsWithoutRedirects)
{
    const std::string url = "https://updates.dovrendal.invalid/updates/scrivlet/stable.feed";
    const Tovalin::Network::HttpRequest feed = MakeFeedRequest(url);
    const Tovalin::Network::HttpRequest signature = MakeSignatureRequest(url);
    EXPECT_EQ(feed.url, url);
    // The signature address is the feed address with ".sig" added at the end. This works only
    // because a feed URL has no query or fragment; otherwise the suffix would land there instead
    // of on the path.
    EXPECT_EQ(signature.url, url + ".sig");
    EXPECT_EQ(feed.maxResponseBodyBytes, 65536u);
    // A signature is 128 digits, so 256 bytes leave room for line ends and little else.
    EXPECT_EQ(signature.maxResponseBodyBytes, 256u);
    for (const Tovalin::Network::HttpRequest* request : {&feed, &signature}) {
        EXPECT_EQ(request->method, "GET");
        EXPECT_TRUE(request->headers.empty());
        EXPECT_TRUE(request->body.empty());
        EXPECT_EQ(request->timeoutMs, 15000);
        EXPECT_EQ(request->maxResponseHeaderBytes, 16384u);
        // With redirects off, an answer such as 302 comes back as it is and is reported as a
        // failure with its status.
        EXPECT_FALSE(request->followRedirects);
        EXPECT_FALSE(request->allowHttpsToHttpRedirect);
    }

    const Tovalin::Network::HttpClientOptions options = MakeUpdateClientOptions("1.2.3");
    // The argument is the running version, which ends up in the user agent.
    EXPECT_EQ(options.userAgent, "Scrivlet Update/1.2.3");
    EXPECT_EQ(options.maxConcurrentRequests, 1u);
    EXPECT_EQ(options.queueCapacity, 1u);
    EXPECT_EQ(options.idleTimeoutMs, 10000);
    // An empty optional means that the request was accepted. This ties the fixed limits and the
    // user agent to what the network layer itself allows.
    EXPECT_FALSE(Tovalin::Network::ValidateHttpRequest(feed, options.userAgent).has_value());
    EXPECT_FALSE(Tovalin::Network::ValidateHttpRequest(signature, options.userAgent).has_value());
}

// Only CR and LF at the very end are removed, in any order and number. Spaces and tabs stay and
// stop the trimming, so "abc \r\n" keeps its space and the signature check later refuses it. Line
// ends inside the text are kept as well, and a body of nothing but line ends becomes empty.
TEST(UpdateFetch, SignatureBodyLosesOnlyTrailingLineEnds)
{
    struct Case {
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"abc\r\n", "abc"},
        {"abc\n\r\n\r", "abc"},
        {"abc \r\n", "abc "},
        {" abc\n", " abc"},
        {"ab\r\nc", "ab\r\nc"},
        {"abc\t\n", "abc\t"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.body.begin(), c.body.end());
        EXPECT_EQ(TrimSignatureBody(bytes), c.text);
    }
}

TEST(UpdateFetch, DescribesAFailedRequestByStatusOrMessage)
{
    // Builds a result that has both a response and a message, to show that the status wins: the
    // word "ignored" must not turn up in any text.
    const auto withStatus = [](std::uint32_t status) {
        Tovalin::Network::HttpResult result;
        // The response is an optional and must hold a value before its status can be set.
        result.response.emplace();
        result.response->statusCode = status;
        result.message = "ignored";
        return result;
    };
    struct Case {
        Tovalin::Network::HttpResult result;
        const char* text;
    };
    // Even 200 is described by its number, as the function does not judge whether a status means
    // success. Without a response the message is used, and when that is empty a fixed sentence
    // takes its place, so the text is never blank. The error number 12002 does not appear in it.
    const Case cases[] = {
        {withStatus(404), "update server returned HTTP 404"},
        {withStatus(302), "update server returned HTTP 302"},
        {withStatus(200), "update server returned HTTP 200"},
        {Tovalin::Network::HttpResult::Failure(Tovalin::Network::HttpErrorCode::ResponseBodyTooLarge, 0,
             "the response body exceeds its limit"),
            "the response body exceeds its limit"},
        {Tovalin::Network::HttpResult::Failure(Tovalin::Network::HttpErrorCode::TimedOut, 12002, ""),
            "the update request failed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeRequestFailure(c.result), c.text);
}

} // namespace
} // namespace ScrivletUpdate
