/*
 * Checks an HTTP request against fixed rules before a transport sees it, and offers header lookup
 * that ignores ASCII case. ValidateHttpRequest goes through URL, method, timeout, body, redirects,
 * response limits, user agent and headers in that order and returns the first broken rule, or
 * nothing when all hold. The helpers keep no state and classify characters by byte value, so the
 * outcome does not depend on the locale.
 */
#include "tovalin/services/network/HttpTypes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace Tovalin::Network {

namespace {

constexpr std::size_t MaxUrlBytes = 16384;
constexpr std::size_t MaxMethodBytes = 64;
constexpr std::uint64_t MaxRequestHeaderBytes = 65536;
// The colon, the space and the line break around each header line.
constexpr std::uint64_t HeaderLineOverhead = 4;

// Bytes outside A to Z, including those from 0x80 up, come back unchanged.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The four-iterator form also compares lengths, so a name does not match a longer one that it
    // begins.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
    return lowered;
}

bool IsTokenCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // The range test comes first because strchr would also find a zero byte, namely the terminator
    // of the list.
    return byte >= 0x21 && byte <= 0x7E && std::strchr("(),/:;<=>?[\\]{}@\"", c) == nullptr;
}

bool IsToken(std::string_view text, std::size_t maxBytes)
{
    return !text.empty() && text.size() <= maxBytes && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// Controls other than the tab; bytes from 0x80 up are allowed.
bool HasForbiddenControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20; the
        // cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != 0x09) || byte == 0x7F;
    });
}

HttpRequestError Invalid(std::string message)
{
    return HttpRequestError{HttpErrorCode::InvalidRequest, 0, std::move(message)};
}

std::optional<HttpRequestError> ValidateUrl(std::string_view url)
{
    if (url.empty() || url.size() > MaxUrlBytes)
        return Invalid("the URL is empty or exceeds the 16 KiB limit");
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return Invalid("the URL must be absolute");
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https"))
        return HttpRequestError{HttpErrorCode::UnsupportedScheme, 0, "only HTTP and HTTPS URLs are supported"};
    const std::string_view rest = url.substr(schemeEnd + 3);
    // Without a path, query or fragment find_first_of returns npos, and substr then takes the
    // whole rest as the authority. An @ after the first slash is part of the path and is allowed.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return Invalid("the URL must contain a host and cannot embed credentials");
    return std::nullopt;
}

std::optional<HttpRequestError> ValidateHeaders(const std::vector<HttpHeader>& headers)
{
    std::unordered_set<std::string> seen;
    seen.reserve(headers.size());
    std::uint64_t total = 0;
    for (const HttpHeader& header : headers) {
        // The name's own size is passed as its limit, so only emptiness and characters are tested
        // here; length counts towards the total below. Refusing CR and LF in the value keeps one
        // header from turning into two lines.
        if (!IsToken(header.name, header.name.size()) || HasForbiddenControl(header.value))
            return Invalid("an HTTP request header is invalid");
        // Accept and accept are the same name here. The WinHTTP transport adds headers with the
        // replace flag, so a second one would overwrite the first.
        if (!seen.insert(AsciiLowered(header.name)).second)
            return Invalid("HTTP request header names must be unique");
        // A name of 6 bytes with a value of 3 counts as 6 + 3 + 4 = 13 bytes. The sum is checked
        // after each header, so the loop ends at the first one over the limit.
        total += header.name.size() + header.value.size() + HeaderLineOverhead;
        if (total > MaxRequestHeaderBytes)
            return Invalid("request headers exceed the 64 KiB limit");
    }
    return std::nullopt;
}

} // namespace

bool HttpHeaderNameEquals(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase(a, b);
}

std::optional<std::string> FindHttpHeader(const std::vector<HttpHeader>& headers, std::string_view name)
{
    for (const HttpHeader& header : headers)
        if (HttpHeaderNameEquals(header.name, name))
            return header.value;
    return std::nullopt;
}

std::optional<HttpRequestError> ValidateHttpRequest(const HttpRequest& request, std::string_view userAgent)
{
    if (auto error = ValidateUrl(request.url))
        return error;
    if (!IsToken(request.method, MaxMethodBytes))
        return Invalid("the HTTP method is not a valid token");
    if (request.timeoutMs <= 0)
        return Invalid("the request timeout must be positive");
    const bool isHead = EqualsIgnoringAsciiCase(request.method, "HEAD");
    if (isHead && !request.body.empty())
        return Invalid("HEAD requests must not contain a body");
    if (request.followRedirects) {
        // A HEAD request with a body was refused above, so the body test matters for GET here.
        if (!request.body.empty() || (!isHead && !EqualsIgnoringAsciiCase(request.method, "GET")))
            return Invalid("automatic redirects require a GET or HEAD request without a body");
        if (request.maxRedirects == 0)
            return Invalid("automatic redirects require a nonzero redirect limit");
    }
    if (request.maxResponseBodyBytes == 0 || request.maxResponseHeaderBytes == 0)
        return Invalid("response byte limits must be nonzero");
    if (HasForbiddenControl(userAgent))
        return Invalid("the HTTP user agent contains invalid characters");
    return ValidateHeaders(request.headers);
}

} // namespace Tovalin::Network
