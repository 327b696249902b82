#pragma once

#include "app/update/UpdateFeed.h"

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/network/HttpClient.h"
#include "tovalin/services/network/HttpTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ScrivletUpdate {

enum class CheckOutcome : std::int32_t {
    UpdateAvailable = 0,
    MajorUpgradeAvailable = 1,
    UpToDate = 2,
    NotConfigured = 3,
    VerificationUnavailable = 4,
    SignatureInvalid = 6,
    Rollback = 7,
    FeedInvalid = 8,
};

struct CheckResult {
    CheckOutcome outcome = CheckOutcome::NotConfigured;
    std::optional<UpdatePackage> package; // only with UpdateAvailable
    std::string message; // empty on success
    std::string version; // the feed version, formatted; empty where none is known
};

// Failure texts of the fetch, which the coordinator reports.
inline constexpr std::string_view FeedUrlRuleMessage = "the feed URL must be HTTPS without a query or fragment";
inline constexpr std::string_view FeedRequestNotSentMessage = "unable to schedule the update request";
inline constexpr std::string_view SignatureRequestNotSentMessage = "unable to schedule the signature request";
inline constexpr std::string_view CheckNotPostedMessage = "unable to schedule feed verification";

inline constexpr std::uint64_t MaxFeedResponseBytes = 65536;
inline constexpr std::uint64_t MaxSignatureResponseBytes = 256;

// Verifies the detached signature over the exact feed bytes, and only then
// parses the feed and compares its version with the running one. Throws
// OperationCancelledException on entry and after the signature when cancelled.
CheckResult CheckFeed(const UpdateConfiguration& configuration, std::string_view feedText,
    std::string_view signatureText, const Tovalin::CancellationToken& cancellation);

// An update URL (IsHttpsUrlWithoutDotSegments) without "?" or "#" anywhere.
bool IsValidFeedUrl(std::string_view feedUrl);

// The options of the client that fetches feed and signature.
Tovalin::Network::HttpClientOptions MakeUpdateClientOptions(std::string_view currentVersion);

Tovalin::Network::HttpRequest MakeFeedRequest(std::string_view feedUrl);

// The feed URL with ".sig" appended.
Tovalin::Network::HttpRequest MakeSignatureRequest(std::string_view feedUrl);

// The signature body with every trailing CR and LF removed, nothing else.
std::string TrimSignatureBody(std::span<const std::uint8_t> body);

std::string DescribeRequestFailure(const Tovalin::Network::HttpResult& result);

} // namespace ScrivletUpdate
