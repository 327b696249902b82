// The update feed and its detached signature come from the network. Any
// bytes must parse without a crash or an exception into a result that keeps
// the feed's rules, and without the maker's private key no input may ever
// check as anything but a refused signature.

#include "app/update/UpdateCheck.h"
#include "app/update/UpdateFeed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A public key only; its private half exists nowhere.
constexpr std::string_view UpdateFuzzPublicKey =
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool StartsWithHttps(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
        if (c != scheme[i])
            return false;
    }
    return true;
}

ScrivletUpdate::ParsedFeed ParseFuzzFeed(std::string_view text)
{
    return ScrivletUpdate::ParseFeed(text, "com.dovrendal.scrivlet", "stable", "windows-x64");
}

void CheckParsedFeed(std::string_view text, const ScrivletUpdate::ParsedFeed& feed)
{
    using ScrivletUpdate::FeedError;
    if (text.empty())
        Require(feed.error == FeedError::Malformed);
    if (text.size() > ScrivletUpdate::MaxFeedBytes)
        Require(feed.error == FeedError::TooLarge);
    Require((feed.error == FeedError::None) == feed.version.has_value());
    if (feed.error != FeedError::None) {
        Require(!feed.package);
        return;
    }
    if (!feed.package)
        return;
    const ScrivletUpdate::UpdatePackage& package = *feed.package;
    Require(package.version == *feed.version);
    Require(ScrivletUpdate::FormatVersion(package.version) == package.versionText);
    Require(package.size >= 1 && package.size <= ScrivletUpdate::MaxInstallerSize);
    Require(StartsWithHttps(package.url) && package.url.size() >= 9 && package.url.size() <= 2048);
    Require(package.url.find('#') == std::string::npos);
    // The host is a name, never a path step such as "." or "..".
    const std::string_view rest = std::string_view(package.url).substr(8);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/\\?"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    Require(!authority.empty() && authority.front() != '.' && authority.find("..") == std::string_view::npos);
    const std::string_view afterHost = rest.substr(authorityEnd);
    const std::string_view path = afterHost.substr(0, afterHost.find('?'));
    Require(path.find("/../") == std::string_view::npos && !path.ends_with("/.."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ScrivletUpdate::ParsedFeed feed = ParseFuzzFeed(text);
    CheckParsedFeed(text, feed);

    // CRLF and LF lines read alike.
    if (text.find('\r') == std::string_view::npos) {
        std::string crlf;
        for (const char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (crlf.size() <= ScrivletUpdate::MaxFeedBytes) {
            const ScrivletUpdate::ParsedFeed same = ParseFuzzFeed(crlf);
            Require(same.error == feed.error && same.version == feed.version);
            Require(same.package.has_value() == feed.package.has_value());
        }
    }

    // The first line stands for the signature body, the rest for the feed.
    const std::size_t lineEnd = text.find('\n');
    const std::string_view signatureBody = text.substr(0, lineEnd);
    const std::string_view feedText = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    ScrivletUpdate::UpdateConfiguration configuration;
    configuration.feedUrl = "https://updates.dovrendal.invalid/updates/scrivlet/stable.feed";
    configuration.publicKey = std::string(UpdateFuzzPublicKey);
    configuration.packageId = "com.dovrendal.scrivlet";
    configuration.channel = "stable";
    configuration.platform = "windows-x64";
    configuration.currentVersion = "1.2.3";
    const std::string signature = ScrivletUpdate::TrimSignatureBody(
        std::span(reinterpret_cast<const std::uint8_t*>(signatureBody.data()), signatureBody.size()));
    const ScrivletUpdate::CheckResult result = ScrivletUpdate::CheckFeed(configuration, feedText, signature, {});
    Require(result.outcome == ScrivletUpdate::CheckOutcome::SignatureInvalid);
    Require(!result.package && result.version.empty());
    return 0;
}
