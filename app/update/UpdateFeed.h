#pragma once

#include "tovalin/services/network/SignatureVerification.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ScrivletUpdate {

// What the application tells the update checker at start. Complete when the
// feed URL, the public key and the platform tag are all set.
struct UpdateConfiguration {
    std::string feedUrl; // absolute https URL of the feed
    std::string publicKey; // ECDSA P-256 key: X then Y, 128 hexadecimal digits
    std::string packageId; // expected "product"
    std::string channel; // expected "channel"
    std::string platform; // prefix of the package keys, e.g. "windows-x64"
    std::string currentVersion;
    std::string highestVersionSeen; // may be empty
    std::u16string downloadFolder;

    bool IsComplete() const noexcept { return !feedUrl.empty() && !publicKey.empty() && !platform.empty(); }
};

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t rc = 0; // meaningful only with hasRc
    bool hasRc = false;

    friend bool operator==(const Version&, const Version&) = default;
};

// The installer a feed offers for this platform.
struct UpdatePackage {
    Version version;
    std::string versionText; // the feed's "version" value as written
    std::string url;
    std::uint64_t size = 0; // 1 to MaxInstallerSize
    Tovalin::Sha256Digest sha256 {};
};

inline constexpr std::uint64_t MaxInstallerSize = 536870912;
inline constexpr std::size_t MaxFeedBytes = 65536;

enum class FeedError : std::int32_t {
    None = 0,
    TooLarge = 1,
    Malformed = 2,
    UnsupportedFormat = 3,
    ProductMismatch = 4,
    ChannelMismatch = 5,
    InvalidVersion = 6,
    IncompletePackage = 7,
    InvalidPackage = 8,
};

struct ParsedFeed {
    FeedError error = FeedError::Malformed;
    std::optional<UpdatePackage> package; // absent when the feed declares the platform unavailable
    std::optional<Version> version; // present on success
};

// The rule every update URL keeps, the feed's and the installer's alike:
// "https://" in any letter case, a host name or bracketed IP literal with an
// optional port (no user information), and no "." or ".." path segment, also
// when spelt with "%2E" or after a backslash. The query and fragment are not
// looked at here.
bool IsHttpsUrlWithoutDotSegments(std::string_view url);

// MAJOR.MINOR.PATCH with an optional "-rc.N"; one spelling per version.
std::optional<Version> ParseVersion(std::string_view text);

// -1, 0 or 1. A release candidate sorts below its release.
int CompareVersions(const Version& a, const Version& b) noexcept;

std::string FormatVersion(const Version& version);

// Whether the candidate is below the floor: the current version, raised to
// the highest version seen when that parses and is greater.
bool IsOlderThanAccepted(const Version& candidate, const Version& current, std::string_view highestVersionSeen);

ParsedFeed ParseFeed(std::string_view text, std::string_view expectedProduct, std::string_view expectedChannel,
    std::string_view platform);

} // namespace ScrivletUpdate
