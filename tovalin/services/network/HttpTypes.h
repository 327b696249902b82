#pragma once

#include "tovalin/runtime/AsyncOperationState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Network {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::vector<HttpHeader> headers;
    std::vector<std::uint8_t> body;
    // One value for each transport phase and for the whole request.
    std::int64_t timeoutMs = 30000;
    std::uint64_t maxResponseBodyBytes = 4194304;
    std::uint64_t maxResponseHeaderBytes = 65536;
    std::uint32_t maxRedirects = 5;
    bool followRedirects = false;
    bool allowHttpsToHttpRedirect = false;
};

struct HttpResponse {
    std::uint32_t statusCode = 0;
    std::string finalUrl;
    std::vector<HttpHeader> headers; // as received, duplicates kept
    std::vector<std::uint8_t> body;
};

enum class HttpErrorCode : std::int32_t {
    None = 0,
    InvalidRequest = 1,
    UnsupportedScheme = 2,
    NameNotResolved = 3,
    ConnectionFailed = 4,
    SecureConnectionFailed = 5,
    TimedOut = 6,
    RedirectFailed = 7,
    ResponseHeadersTooLarge = 9,
    ResponseBodyTooLarge = 10,
    Cancelled = 11,
    RequestRejected = 12,
    InvalidResponse = 13,
    TransportFailure = 14,
};

// Holds a response exactly when `error` is None; an HTTP status such as 404
// is a response, not an error.
struct HttpResult {
    std::optional<HttpResponse> response;
    HttpErrorCode error = HttpErrorCode::None;
    std::uint32_t systemError = 0; // the Windows error number, where one applies
    std::string message;

    static HttpResult Failure(HttpErrorCode error, std::uint32_t systemError, std::string message)
    {
        return HttpResult{std::nullopt, error, systemError, std::move(message)};
    }
};

// Performs one validated request synchronously on a worker thread. Must allow
// concurrent calls. May throw OperationCancelledException.
class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    virtual HttpResult Execute(const HttpRequest& request, const CancellationToken& cancellation) = 0;
};

// Header names compare ignoring ASCII case.
bool HttpHeaderNameEquals(std::string_view a, std::string_view b);

// The value of the first header named `name`, ignoring ASCII case.
std::optional<std::string> FindHttpHeader(const std::vector<HttpHeader>& headers, std::string_view name);

struct HttpRequestError {
    HttpErrorCode code = HttpErrorCode::InvalidRequest;
    std::uint32_t systemError = 0;
    std::string message;
};

// Checks a request before anything reaches the network; the first broken rule decides.
std::optional<HttpRequestError> ValidateHttpRequest(const HttpRequest& request, std::string_view userAgent);

} // namespace Tovalin::Network
