#include "app/update/UpdateCheck.h"

#include "tovalin/services/network/SignatureVerification.h"

namespace ScrivletUpdate {

namespace {

constexpr std::int64_t UpdateRequestTimeoutMs = 15000;
constexpr std::uint64_t UpdateResponseHeaderBytes = 16384;

CheckResult CheckFailure(CheckOutcome outcome, std::string_view message, std::string version = {})
{
    return CheckResult {outcome, std::nullopt, std::string(message), std::move(version)};
}

Tovalin::Network::HttpRequest MakeUpdateRequest(std::string url, std::uint64_t maxBodyBytes)
{
    Tovalin::Network::HttpRequest request;
    request.url = std::move(url);
    request.method = "GET";
    request.timeoutMs = UpdateRequestTimeoutMs;
    request.maxResponseHeaderBytes = UpdateResponseHeaderBytes;
    request.maxResponseBodyBytes = maxBodyBytes;
    request.followRedirects = false;
    return request;
}

} // namespace

CheckResult CheckFeed(const UpdateConfiguration& configuration, std::string_view feedText,
    std::string_view signatureText, const Tovalin::CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    if (!configuration.IsComplete())
        return CheckResult {CheckOutcome::NotConfigured, std::nullopt, {}, {}};

    const std::span<const std::uint8_t> feedBytes(
        reinterpret_cast<const std::uint8_t*>(feedText.data()), feedText.size());
    switch (Tovalin::VerifyEcdsaP256Signature(feedBytes, configuration.publicKey, signatureText)) {
    case Tovalin::SignatureCheck::Valid:
        break;
    case Tovalin::SignatureCheck::Unavailable:
        return CheckFailure(CheckOutcome::VerificationUnavailable, "update-feed signature verification is unavailable");
    case Tovalin::SignatureCheck::Malformed:
    case Tovalin::SignatureCheck::Mismatch:
    default:
        return CheckFailure(CheckOutcome::SignatureInvalid, "the detached update-feed signature is invalid");
    }
    cancellation.ThrowIfCancellationRequested();

    const ParsedFeed feed = ParseFeed(feedText, configuration.packageId, configuration.channel, configuration.platform);
    const std::optional<Version> current = ParseVersion(configuration.currentVersion);
    if (feed.error != FeedError::None || !feed.version || !current)
        return CheckFailure(CheckOutcome::FeedInvalid, "the signed update feed is invalid for this build");
    const Version& feedVersion = *feed.version;
    std::string versionText = FormatVersion(feedVersion);

    if (feedVersion.major > current->major)
        return CheckResult {CheckOutcome::MajorUpgradeAvailable, std::nullopt, {}, std::move(versionText)};

    // A highest-seen version of another major release line sets no floor here.
    std::string_view highestSeen;
    if (const std::optional<Version> highest = ParseVersion(configuration.highestVersionSeen);
        highest && highest->major == current->major)
        highestSeen = configuration.highestVersionSeen;
    if (IsOlderThanAccepted(feedVersion, *current, highestSeen))
        return CheckFailure(CheckOutcome::Rollback, "the signed feed is older than a previously accepted version",
            std::move(versionText));

    if (feed.package && CompareVersions(feedVersion, *current) > 0)
        return CheckResult {CheckOutcome::UpdateAvailable, feed.package, {}, std::move(versionText)};
    return CheckResult {CheckOutcome::UpToDate, std::nullopt, {}, std::move(versionText)};
}

bool IsValidFeedUrl(std::string_view feedUrl)
{
    return IsHttpsUrlWithoutDotSegments(feedUrl) && feedUrl.find_first_of("?#") == std::string_view::npos;
}

Tovalin::Network::HttpClientOptions MakeUpdateClientOptions(std::string_view currentVersion)
{
    Tovalin::Network::HttpClientOptions options;
    options.userAgent = "Scrivlet Update/" + std::string(currentVersion);
    options.maxConcurrentRequests = 1;
    options.queueCapacity = 1;
    options.idleTimeoutMs = 10000;
    return options;
}

Tovalin::Network::HttpRequest MakeFeedRequest(std::string_view feedUrl)
{
    return MakeUpdateRequest(std::string(feedUrl), MaxFeedResponseBytes);
}

Tovalin::Network::HttpRequest MakeSignatureRequest(std::string_view feedUrl)
{
    return MakeUpdateRequest(std::string(feedUrl) + ".sig", MaxSignatureResponseBytes);
}

std::string TrimSignatureBody(std::span<const std::uint8_t> body)
{
    std::size_t length = body.size();
    while (length > 0 && (body[length - 1] == '\r' || body[length - 1] == '\n'))
        --length;
    return std::string(reinterpret_cast<const char*>(body.data()), length);
}

std::string DescribeRequestFailure(const Tovalin::Network::HttpResult& result)
{
    if (result.response)
        return "update server returned HTTP " + std::to_string(result.response->statusCode);
    if (!result.message.empty())
        return result.message;
    return "the update request failed";
}

} // namespace ScrivletUpdate
