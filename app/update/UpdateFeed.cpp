#include "app/update/UpdateFeed.h"

#include "tovalin/runtime/HexDigitValue.h"

#include <algorithm>
#include <map>

namespace ScrivletUpdate {

namespace {

constexpr std::size_t UpdateFeedMaxLines = 64;
constexpr std::size_t UpdateFeedMaxKeyBytes = 128;
constexpr std::size_t UpdateFeedMaxValueBytes = 4096;
constexpr std::size_t UpdateFeedMinUrlBytes = 9;
constexpr std::size_t UpdateFeedMaxUrlBytes = 2048;

using UpdateFeedEntries = std::map<std::string_view, std::string_view>;

bool StartsWithHttpsIgnoringCase(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

// A path segment as a server sees it once "%2E" is decoded; "." and ".."
// would step out of the folder the URL names.
bool IsUpdateUrlDotSegment(std::string_view segment)
{
    std::size_t dots = 0;
    for (std::size_t i = 0; i < segment.size(); ++dots) {
        if (segment[i] == '.')
            i += 1;
        else if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E")
            i += 3;
        else
            return false;
    }
    return dots == 1 || dots == 2;
}

bool IsUpdateDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpdateHostNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsUpdateDigit(c) || c == '-' || c == '_';
}

// Labels of letters, digits, "-" and "_" joined by single dots (one final
// dot allowed), or an IP literal in brackets; then an optional port. No
// user information: a host of "." or ".." would read as a path step.
bool IsUpdateUrlAuthority(std::string_view authority)
{
    if (const std::size_t colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsUpdateDigit))
            return false;
        authority = authority.substr(0, colon);
    }
    if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']') {
        const std::string_view literal = authority.substr(1, authority.size() - 2);
        return !literal.empty() && std::all_of(literal.begin(), literal.end(), [](char c) {
            return Tovalin::Internal::HexDigitValue(static_cast<unsigned char>(c)) >= 0 || c == ':' || c == '.';
        });
    }
    if (authority.ends_with('.'))
        authority.remove_suffix(1);
    if (authority.empty())
        return false;
    std::size_t labelLength = 0;
    for (const char c : authority) {
        if (c == '.') {
            if (labelLength == 0)
                return false;
            labelLength = 0;
        } else if (IsUpdateHostNameCharacter(c)) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0;
}

// One or more digits, no leading zero unless the number is "0", within 32 bits.
std::optional<std::uint32_t> ParseVersionNumber(std::string_view text)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!IsUpdateDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool IsFeedKeyByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsUpdateDigit(c) || c == '.' || c == '-' || c == '_';
}

bool IsValidFeedKey(std::string_view key)
{
    if (key.empty() || key.size() > UpdateFeedMaxKeyBytes)
        return false;
    for (const char c : key) {
        if (!IsFeedKeyByte(c))
            return false;
    }
    return true;
}

bool IsValidFeedValue(std::string_view value)
{
    if (value.size() > UpdateFeedMaxValueBytes)
        return false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Cuts the text into key/value entries; false when the syntax is broken.
bool ReadFeedEntries(std::string_view text, UpdateFeedEntries& entries)
{
    std::size_t lineCount = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find('\n', position);
        std::string_view line = end == std::string_view::npos ? text.substr(position)
                                                              : text.substr(position, end - position);
        position = end == std::string_view::npos ? text.size() : end + 1;
        if (++lineCount > UpdateFeedMaxLines)
            return false;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (!IsValidFeedKey(key) || !IsValidFeedValue(value))
            return false;
        if (!entries.emplace(key, value).second)
            return false;
    }
    return true;
}

std::optional<std::string_view> FindFeedEntry(const UpdateFeedEntries& entries, std::string_view key)
{
    const auto found = entries.find(key);
    if (found == entries.end())
        return std::nullopt;
    return found->second;
}

bool IsValidPackageUrl(std::string_view url)
{
    return IsHttpsUrlWithoutDotSegments(url) && url.size() >= UpdateFeedMinUrlBytes
        && url.size() <= UpdateFeedMaxUrlBytes && url.find('#') == std::string_view::npos;
}

std::optional<std::uint64_t> ParsePackageSize(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!IsUpdateDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < 1 || value > MaxInstallerSize)
        return std::nullopt;
    return value;
}

std::optional<Tovalin::Sha256Digest> ParsePackageDigest(std::string_view text)
{
    Tovalin::Sha256Digest digest {};
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = Tovalin::Internal::HexDigitValue(static_cast<unsigned char>(text[2 * i]));
        const int low = Tovalin::Internal::HexDigitValue(static_cast<unsigned char>(text[2 * i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

ParsedFeed FeedFailure(FeedError error)
{
    return ParsedFeed {error, std::nullopt, std::nullopt};
}

} // namespace

bool IsHttpsUrlWithoutDotSegments(std::string_view url)
{
    if (!StartsWithHttpsIgnoringCase(url))
        return false;
    // Some servers take a backslash for a slash; the query and the fragment
    // are no part of the path.
    const std::string_view rest = url.substr(std::string_view("https://").size());
    const std::size_t pathStart = rest.find_first_of("/\\?#");
    if (!IsUpdateUrlAuthority(rest.substr(0, pathStart)))
        return false;
    if (pathStart == std::string_view::npos)
        return true;
    const std::string_view path = rest.substr(pathStart, rest.find_first_of("?#", pathStart) - pathStart);
    std::size_t position = 0;
    while (position < path.size()) {
        const std::size_t start = position + 1;
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (IsUpdateUrlDotSegment(path.substr(start, end - start)))
            return false;
        position = end;
    }
    return true;
}

std::optional<Version> ParseVersion(std::string_view text)
{
    Version version;
    std::string_view core = text;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        const std::string_view suffix = text.substr(dash + 1);
        constexpr std::string_view rcPrefix = "rc.";
        if (suffix.substr(0, rcPrefix.size()) != rcPrefix)
            return std::nullopt;
        const std::optional<std::uint32_t> rc = ParseVersionNumber(suffix.substr(rcPrefix.size()));
        if (!rc || *rc == 0)
            return std::nullopt;
        version.rc = *rc;
        version.hasRc = true;
    }
    const std::size_t firstDot = core.find('.');
    if (firstDot == std::string_view::npos)
        return std::nullopt;
    const std::size_t secondDot = core.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || core.find('.', secondDot + 1) != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint32_t> major = ParseVersionNumber(core.substr(0, firstDot));
    const std::optional<std::uint32_t> minor = ParseVersionNumber(core.substr(firstDot + 1, secondDot - firstDot - 1));
    const std::optional<std::uint32_t> patch = ParseVersionNumber(core.substr(secondDot + 1));
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int CompareVersions(const Version& a, const Version& b) noexcept
{
    const auto compare = [](std::uint32_t x, std::uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (const int result = compare(a.major, b.major))
        return result;
    if (const int result = compare(a.minor, b.minor))
        return result;
    if (const int result = compare(a.patch, b.patch))
        return result;
    if (a.hasRc && b.hasRc)
        return compare(a.rc, b.rc);
    if (a.hasRc != b.hasRc)
        return a.hasRc ? -1 : 1;
    return 0;
}

std::string FormatVersion(const Version& version)
{
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "."
        + std::to_string(version.patch);
    if (version.hasRc)
        text += "-rc." + std::to_string(version.rc);
    return text;
}

bool IsOlderThanAccepted(const Version& candidate, const Version& current, std::string_view highestVersionSeen)
{
    Version floor = current;
    if (const std::optional<Version> highest = ParseVersion(highestVersionSeen);
        highest && CompareVersions(*highest, floor) > 0)
        floor = *highest;
    return CompareVersions(candidate, floor) < 0;
}

ParsedFeed ParseFeed(std::string_view text, std::string_view expectedProduct, std::string_view expectedChannel,
    std::string_view platform)
{
    if (text.empty())
        return FeedFailure(FeedError::Malformed);
    if (text.size() > MaxFeedBytes)
        return FeedFailure(FeedError::TooLarge);
    UpdateFeedEntries entries;
    if (!ReadFeedEntries(text, entries))
        return FeedFailure(FeedError::Malformed);

    if (FindFeedEntry(entries, "format") != "1")
        return FeedFailure(FeedError::UnsupportedFormat);
    if (FindFeedEntry(entries, "product") != expectedProduct)
        return FeedFailure(FeedError::ProductMismatch);
    if (FindFeedEntry(entries, "channel") != expectedChannel)
        return FeedFailure(FeedError::ChannelMismatch);
    const std::optional<std::string_view> versionText = FindFeedEntry(entries, "version");
    const std::optional<Version> version = versionText ? ParseVersion(*versionText) : std::nullopt;
    if (!version)
        return FeedFailure(FeedError::InvalidVersion);

    const std::string prefix = std::string(platform) + ".";
    const std::optional<std::string_view> available = FindFeedEntry(entries, prefix + "available");
    const std::optional<std::string_view> url = FindFeedEntry(entries, prefix + "url");
    const std::optional<std::string_view> size = FindFeedEntry(entries, prefix + "size");
    const std::optional<std::string_view> sha256 = FindFeedEntry(entries, prefix + "sha256");

    if (available) {
        if (*available == "false" && !url && !size && !sha256)
            return ParsedFeed {FeedError::None, std::nullopt, version};
        return FeedFailure(FeedError::InvalidPackage);
    }
    if (!url || !size || !sha256)
        return FeedFailure(FeedError::IncompletePackage);
    const std::optional<std::uint64_t> packageSize = ParsePackageSize(*size);
    const std::optional<Tovalin::Sha256Digest> digest = ParsePackageDigest(*sha256);
    if (!IsValidPackageUrl(*url) || !packageSize || !digest)
        return FeedFailure(FeedError::InvalidPackage);
    return ParsedFeed {
        FeedError::None, UpdatePackage {*version, std::string(*versionText), std::string(*url), *packageSize, *digest},
        version};
}

} // namespace ScrivletUpdate
