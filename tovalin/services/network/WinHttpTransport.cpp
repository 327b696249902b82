/*
 * Carries out one HTTP request synchronously through WinHTTP, with limits on the size of the
 * answer and a total deadline. The session handle is shared by the Execute calls of a transport,
 * while connection, request and timer belong to a single call and are released by
 * RequestResources. Execute splits the URL, sets options and headers, arms the timer, then sends,
 * receives, parses the headers and reads the body in chunks. Once armed, the timer may close the
 * request at any moment, so the handle is then read from an atomic slot and Execute reports failed
 * WinHTTP calls through DeadlineAwareError.
 */
#include "tovalin/services/network/WinHttpTransport.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/Threadpool.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinHttp.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Tovalin::Network::Internal {

namespace {

constexpr const char* DefaultUserAgent = "Tovalin.Network/0.1";
// The body size goes to WinHttpSendRequest as a DWORD, and this is the largest value one can hold.
constexpr std::uint64_t MaxBodyBytes = 4294967295u;
// WinHttpSetTimeouts takes int values, so longer phase timeouts are cut to this, which is almost
// 25 days.
constexpr std::int64_t MaxPhaseTimeoutMs = 2147483647;
// The largest millisecond count whose 100-nanosecond equivalent fits 64 bits.
constexpr std::int64_t MaxDeadlineMs = 922337203685477;
// The largest limit for which 2 * limit + 2 still fits 64 bits; one more would wrap to 0 and
// refuse every header block.
constexpr std::uint64_t UnlimitedHeaderBytes = 9223372036854775806u;
constexpr DWORD ReadChunkBytes = 16384;
// The most a body is reserved ahead of what has arrived: the server's
// Content-Length is a claim, not a size to allocate.
constexpr std::size_t ReserveAheadBytes = 1024 * 1024;

// Groups Windows errors into the codes callers can act on. The exact number is not lost, since
// WindowsError stores it in systemError.
HttpErrorCode CodeForWindowsError(DWORD error)
{
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
        return HttpErrorCode::TimedOut;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return HttpErrorCode::NameNotResolved;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return HttpErrorCode::ConnectionFailed;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
        return HttpErrorCode::SecureConnectionFailed;
    case ERROR_WINHTTP_REDIRECT_FAILED:
        return HttpErrorCode::RedirectFailed;
    default:
        return HttpErrorCode::TransportFailure;
    }
}

HttpResult WindowsError(const char* operation, DWORD error)
{
    return HttpResult::Failure(CodeForWindowsError(error), error,
        std::string(operation) + " failed with Windows error " + std::to_string(error));
}

HttpResult LastWindowsError(const char* operation)
{
    return WindowsError(operation, GetLastError());
}

HttpResult HeadersTooLarge()
{
    return HttpResult::Failure(HttpErrorCode::ResponseHeadersTooLarge, 12182,
        "HTTP response headers exceed their configured limit");
}

HttpResult MalformedResponse()
{
    return HttpResult::Failure(HttpErrorCode::InvalidResponse, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
        "WinHTTP returned malformed response headers");
}

HttpResult BodyTooLarge()
{
    return HttpResult::Failure(HttpErrorCode::ResponseBodyTooLarge, ERROR_INSUFFICIENT_BUFFER,
        "HTTP response body exceeds its configured limit");
}

// The total deadline of one request: the timer's callback closes the request
// handle, which makes the WinHTTP call in progress, or the next one, fail.
struct DeadlineTimer {
    // Points at the request slot of the RequestResources that holds this timer, so both sides work
    // on the same handle.
    std::atomic<HINTERNET>* requestSlot = nullptr;
    PTP_TIMER timer = nullptr;
    std::atomic<bool> fired{false};
};

void OnDeadline(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER)
{
    auto* deadline = static_cast<DeadlineTimer*>(context);
    deadline->fired.store(true);
    // The exchange empties the slot in one step, so whichever of this callback and the destructor
    // comes first closes the handle and the other finds null.
    if (HINTERNET request = deadline->requestSlot->exchange(nullptr))
        WinHttpCloseHandle(request);
}

// Disarms the timer, then drops a callback that is still pending and waits for one that is
// running, and only then frees the timer. Without the wait the callback could touch a
// DeadlineTimer that is already gone. Clearing the pointer makes a second call do nothing, which
// is needed because the destructor calls this again after DeadlineAwareError.
void StopTimer(DeadlineTimer& deadline)
{
    if (deadline.timer == nullptr)
        return;
    SetThreadpoolTimer(deadline.timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(deadline.timer, TRUE);
    CloseThreadpoolTimer(deadline.timer);
    deadline.timer = nullptr;
}

// Releases the per-request objects on every way out of Execute, the thrown
// cancellation included; the session stays open.
struct RequestResources {
    HINTERNET connection = nullptr;
    std::atomic<HINTERNET> request{nullptr};
    DeadlineTimer deadline;

    // The timer data points into this same object, which is why copying is disabled.
    RequestResources() { deadline.requestSlot = &request; }
    RequestResources(const RequestResources&) = delete;
    RequestResources& operator=(const RequestResources&) = delete;
    ~RequestResources()
    {
        // The timer goes first, so that its callback cannot run while the handles are released.
        // The request is closed before the connection it was opened on.
        StopTimer(deadline);
        if (HINTERNET handle = request.exchange(nullptr))
            WinHttpCloseHandle(handle);
        if (connection != nullptr)
            WinHttpCloseHandle(connection);
    }

    // Valid only after StopTimer: the worker reads `fired` once the callback can no longer run.
    HttpResult DeadlineAwareError(const char* operation)
    {
        // Read before anything else, because the calls in StopTimer may overwrite the thread's
        // last error.
        const DWORD error = GetLastError();
        StopTimer(deadline);
        // When the deadline closed the handle, WinHTTP's own error only tells of a bad or
        // cancelled handle; the flag reveals the real cause.
        if (deadline.fired.load())
            return HttpResult::Failure(HttpErrorCode::TimedOut, ERROR_WINHTTP_TIMEOUT,
                "the HTTP request exceeded its total deadline");
        // WinHTTP's own header cap and its refusal of a malformed answer are
        // the same failures as the checks below make.
        if (error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW)
            return HeadersTooLarge();
        if (error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE)
            return MalformedResponse();
        return WindowsError(operation, error);
    }
};

struct CrackedUrl {
    std::u16string host;
    INTERNET_PORT port = 0;
    bool secure = false;
    std::u16string objectName;
};

std::optional<CrackedUrl> CrackUrl(const std::u16string& url)
{
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 asks WinHttpCrackUrl for a pointer into the given text instead of a copy.
    // Those pieces are not terminated, so they are copied below with their lengths.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0
        || (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return std::nullopt;
    CrackedUrl cracked;
    cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    cracked.port = parts.nPort;
    cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // A request needs at least a slash as its target: a host followed directly by ?q=1 gives
    // /?q=1.
    if (parts.dwUrlPathLength == 0)
        cracked.objectName = u"/";
    else
        cracked.objectName.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.dwExtraInfoLength != 0)
        cracked.objectName.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    return cracked;
}

// Accepts decimal digits only; a sign, a space, an empty text or a value beyond 64 bits gives no
// length.
std::optional<std::uint64_t> ParseContentLength(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 read so
        // far, a next digit of 5 just fits and a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The body length every Content-Length field agrees on; a field may list the
// same value more than once. Different values make the answer malformed.
struct DeclaredLength {
    bool conflicting = false;
    std::optional<std::uint64_t> length;
};

// Walks through every Content-Length field and every comma-separated item in it, comparing each
// with the one before. "5, 5" agrees on 5, while "5, 6" is a conflict.
DeclaredLength FindContentLength(const std::vector<HttpHeader>& headers)
{
    DeclaredLength declared;
    std::optional<std::string_view> seen;
    for (const HttpHeader& header : headers) {
        if (!HttpHeaderNameEquals(header.name, "Content-Length"))
            continue;
        std::string_view rest = header.value;
        for (;;) {
            const auto comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            const auto first = item.find_first_not_of(" \t");
            item = first == std::string_view::npos ? std::string_view() : item.substr(first);
            // For an item of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0,
            // which leaves an empty text.
            item = item.substr(0, item.find_last_not_of(" \t") + 1);
            // The texts are compared, not the numbers, so 5 and 05 conflict too.
            if (seen && *seen != item) {
                declared.conflicting = true;
                return declared;
            }
            seen = item;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    // Items that agree but are not a number leave the length empty without a conflict; the body is
    // then read as if no length had been declared.
    if (seen)
        declared.length = ParseContentLength(*seen);
    return declared;
}

// Returns an empty text on any failure, and Execute then falls back to the URL that was requested.
std::string QueryFinalUrl(HINTERNET request)
{
    DWORD size = 0;
    // The call without a buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and to store
    // the needed size in bytes.
    if (WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER
        || size == 0)
        return {};
    std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, buffer.data(), &size))
        return {};
    // The size now tells how many bytes were written. It is turned into characters, and a
    // terminator, if counted, is removed.
    buffer.resize(std::min<std::size_t>(buffer.size(), size / sizeof(char16_t)));
    if (!buffer.empty() && buffer.back() == u'\0')
        buffer.pop_back();
    return Platform::Win32::WideToUtf8(buffer);
}

} // namespace

// Splits a raw header block into names and values, keeping order and duplicates. The first line is
// skipped as the status line, and an empty line ends the headers. One malformed line refuses the
// whole block, while an empty block gives an empty list.
std::optional<std::vector<HttpHeader>> ParseRawResponseHeaders(std::string_view block)
{
    std::vector<HttpHeader> headers;
    bool statusLine = true;
    while (!block.empty()) {
        // A line ends at LF, with or without CR before it: no header may
        // hide another one behind a bare LF.
        const auto end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (statusLine) {
            statusLine = false;
            continue;
        }
        if (line.empty())
            break;
        const auto colon = line.find(':');
        // A line needs a name before its colon. A CR that is still there after the line ending was
        // removed sits inside the line and is refused as well.
        if (colon == std::string_view::npos || colon == 0 || line.find('\r') != std::string_view::npos)
            return std::nullopt;
        std::string_view value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string_view::npos ? std::string_view() : value.substr(first);
        // As in FindContentLength, npos + 1 wraps to 0, so a value of blanks only becomes empty.
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
        headers.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(value)});
    }
    return headers;
}

// Opens the session that later requests share. A failure does not throw: the error number is kept,
// and each Execute call then reports it as its result.
WinHttpTransport::WinHttpTransport(std::string userAgent)
    : m_userAgent(std::move(userAgent))
{
    std::u16string agent = Platform::Win32::Utf8ToWide(m_userAgent);
    if (agent.empty())
        agent = Platform::Win32::Utf8ToWide(DefaultUserAgent);
    HINTERNET session
        = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr)
        m_openError = GetLastError();
    m_session.store(session);
}

// Work items of HttpClient hold a share of the transport, so the session stays open while one of
// them is still in Execute.
WinHttpTransport::~WinHttpTransport()
{
    if (HINTERNET session = m_session.exchange(nullptr))
        WinHttpCloseHandle(session);
}

HttpResult WinHttpTransport::Execute(const HttpRequest& request, const CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    HINTERNET session = m_session.load();
    if (session == nullptr)
        return HttpResult::Failure(CodeForWindowsError(m_openError), m_openError,
            "WinHttpOpen failed with Windows error " + std::to_string(m_openError));
    if (request.body.size() > MaxBodyBytes)
        return HttpResult::Failure(HttpErrorCode::InvalidRequest, ERROR_INVALID_PARAMETER,
            "WinHTTP cannot send a request body larger than 4 GiB");

    const std::u16string url = Platform::Win32::Utf8ToWide(request.url);
    const std::u16string method = Platform::Win32::Utf8ToWide(request.method);
    if (url.empty() || method.empty())
        return HttpResult::Failure(HttpErrorCode::InvalidRequest, ERROR_NO_UNICODE_TRANSLATION,
            "the URL or HTTP method is not valid UTF-8");
    // The converted URL stays alive in this function, but CrackedUrl holds copies of its parts and
    // does not depend on it.
    const auto cracked = CrackUrl(url);
    if (!cracked)
        return HttpResult::Failure(HttpErrorCode::InvalidRequest, GetLastError(), "WinHTTP rejected the absolute URL");

    // From here on every return and every thrown cancellation releases the handles through this
    // object.
    RequestResources resources;
    // This call only records host and port; the network is first used when the request is sent.
    resources.connection = WinHttpConnect(session, cracked->host.c_str(), cracked->port, 0);
    if (resources.connection == nullptr)
        return LastWindowsError("WinHttpConnect");
    // The refresh flag asks caches on the way for a fresh answer. The secure flag is what turns on
    // TLS; the port alone would not.
    const DWORD openFlags = WINHTTP_FLAG_REFRESH | (cracked->secure ? WINHTTP_FLAG_SECURE : 0);
    HINTERNET handle = WinHttpOpenRequest(resources.connection, method.c_str(), cracked->objectName.c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, openFlags);
    if (handle == nullptr)
        return LastWindowsError("WinHttpOpenRequest");
    resources.request.store(handle);

    // WinHTTP otherwise keeps cookies in the session, and an answer to one request could influence
    // later ones sent through the same transport.
    DWORD disableCookies = WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &disableCookies, sizeof(disableCookies)))
        return LastWindowsError("WinHttpSetOption(disable cookies)");
    const int phaseTimeout = static_cast<int>(std::min(request.timeoutMs, MaxPhaseTimeoutMs));
    if (!WinHttpSetTimeouts(handle, phaseTimeout, phaseTimeout, phaseTimeout, phaseTimeout))
        return LastWindowsError("WinHttpSetTimeouts");

    // Set explicitly even when redirects are off, because WinHTTP follows them by default. The ban
    // on going from HTTPS to HTTP is chosen when the request starts with HTTPS and has not allowed
    // that step.
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (request.followRedirects)
        redirectPolicy = request.allowHttpsToHttpRedirect || !cracked->secure
            ? WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS
            : WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof(redirectPolicy)))
        return LastWindowsError("WinHttpSetOption(redirect policy)");
    if (request.followRedirects) {
        DWORD maxRedirects = request.maxRedirects;
        if (!WinHttpSetOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects, sizeof(maxRedirects)))
            return LastWindowsError("WinHttpSetOption(maximum redirects)");
    }

    for (const HttpHeader& header : request.headers) {
        const std::u16string line = Platform::Win32::Utf8ToWide(header.name + ": " + header.value);
        // Add and replace together set the header whether or not the request already has one of
        // that name; replace alone fails when there is none.
        if (line.empty() || !WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(line.size()),
                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return LastWindowsError("WinHttpAddRequestHeaders");
    }

    // Created after the setup, so the deadline covers sending, receiving and reading. Until then
    // the local handle can be used directly, since nothing else can close it.
    resources.deadline.timer = CreateThreadpoolTimer(OnDeadline, &resources.deadline, nullptr);
    if (resources.deadline.timer == nullptr)
        return HttpResult::Failure(HttpErrorCode::TransportFailure, ERROR_NOT_ENOUGH_MEMORY,
            "Windows could not allocate the HTTP deadline timer");
    // A negative due time is relative to now, in units of 100 nanoseconds: 30000 ms become
    // -300000000. The two halves of the 64-bit value then go into the FILETIME.
    const std::int64_t deadlineTicks = -std::min(request.timeoutMs, MaxDeadlineMs) * 10000;
    FILETIME due{static_cast<DWORD>(static_cast<std::uint64_t>(deadlineTicks) & 0xFFFFFFFFu),
        static_cast<DWORD>(static_cast<std::uint64_t>(deadlineTicks) >> 32)};
    SetThreadpoolTimer(resources.deadline.timer, &due, 0, 0);

    // Cancellation is polled between the blocking calls, so it takes effect once the call in
    // progress has returned.
    cancellation.ThrowIfCancellationRequested();
    const auto bodySize = static_cast<DWORD>(request.body.size());
    LPVOID body = request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<std::uint8_t*>(request.body.data());
    // Loads the handle from the slot anew, as the calls below do. After the deadline the slot
    // holds null, so the call fails and DeadlineAwareError reports the timeout.
    if (!WinHttpSendRequest(resources.request.load(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0))
        return resources.DeadlineAwareError("WinHttpSendRequest");

    cancellation.ThrowIfCancellationRequested();
    if (!WinHttpReceiveResponse(resources.request.load(), nullptr))
        return resources.DeadlineAwareError("WinHttpReceiveResponse");

    cancellation.ThrowIfCancellationRequested();
    DWORD statusCode = 0;
    DWORD statusSize = sizeof(statusCode);
    if (!WinHttpQueryHeaders(resources.request.load(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &statusCode, &statusSize, WINHTTP_NO_HEADER_INDEX))
        return resources.DeadlineAwareError("WinHttpQueryHeaders(status)");

    DWORD headerBlockSize = 0;
    // Asking for the size without a buffer should fail with ERROR_INSUFFICIENT_BUFFER; success or
    // another error means there is no usable size.
    if (WinHttpQueryHeaders(resources.request.load(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
            WINHTTP_NO_OUTPUT_BUFFER, &headerBlockSize, WINHTTP_NO_HEADER_INDEX)
        || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return resources.DeadlineAwareError("WinHttpQueryHeaders(size)");
    const std::uint64_t headerLimit = request.maxResponseHeaderBytes;
    // An early test before memory is allocated. The block size is in bytes of UTF-16 with a
    // terminator, and each UTF-16 unit needs at least one byte in UTF-8, so a limit of 65536
    // allows at most 131074 here.
    if (headerLimit <= UnlimitedHeaderBytes && headerBlockSize > 2 * headerLimit + 2)
        return HeadersTooLarge();

    std::u16string wideHeaders(headerBlockSize / sizeof(char16_t) + 1, u'\0');
    if (!WinHttpQueryHeaders(resources.request.load(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
            wideHeaders.data(), &headerBlockSize, WINHTTP_NO_HEADER_INDEX))
        return resources.DeadlineAwareError("WinHttpQueryHeaders");
    wideHeaders.resize(std::min<std::size_t>(wideHeaders.size(), headerBlockSize / sizeof(char16_t)));
    if (!wideHeaders.empty() && wideHeaders.back() == u'\0')
        wideHeaders.pop_back();
    const std::string headerText = Platform::Win32::WideToUtf8(wideHeaders);
    // The exact test: the limit counts UTF-8 bytes, and characters outside ASCII take more than
    // one.
    if (headerText.size() > headerLimit)
        return HeadersTooLarge();

    auto headers = ParseRawResponseHeaders(headerText);
    if (!headers)
        return HttpResult::Failure(HttpErrorCode::InvalidResponse, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
            "WinHTTP returned malformed response headers");

    HttpResponse response;
    response.statusCode = statusCode;
    response.finalUrl = QueryFinalUrl(resources.request.load());
    if (response.finalUrl.empty())
        response.finalUrl = request.url;
    response.headers = std::move(*headers);

    const std::uint64_t bodyLimit = request.maxResponseBodyBytes;
    const DeclaredLength declared = FindContentLength(response.headers);
    if (declared.conflicting)
        return MalformedResponse();
    if (declared.length) {
        if (*declared.length > bodyLimit)
            return BodyTooLarge();
        // Only a reservation, capped at 1 MiB; the body still grows and is limited by the bytes
        // that really arrive.
        response.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*declared.length, ReserveAheadBytes)));
    }

    cancellation.ThrowIfCancellationRequested();
    std::array<std::uint8_t, ReadChunkBytes> chunk;
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(resources.request.load(), chunk.data(), ReadChunkBytes, &read))
            return resources.DeadlineAwareError("WinHttpReadData");
        // A successful read of zero bytes marks the end of the body.
        if (read == 0)
            break;
        const std::uint64_t held = response.body.size();
        // Compares with the room left, so nothing can wrap. With a limit of 4194304 and 4190000
        // bytes held, 4304 remain, and a chunk of 16384 is refused before it is stored.
        if (bodyLimit - std::min(bodyLimit, held) < read)
            return BodyTooLarge();
        if (response.body.capacity() - response.body.size() < read) {
            // Grow with what arrives; an honest length saves the last copies.
            std::uint64_t wanted = std::max<std::uint64_t>(held + read, 2 * response.body.capacity());
            // Neither cap can push the size below held + read: the limit was checked above, and
            // the declared length counts only while it covers what has arrived. With 1500000
            // declared, the first 1048576 reserved would double to 2097152 but grow to 1500000
            // instead.
            wanted = std::min(wanted, bodyLimit);
            if (declared.length && *declared.length >= held + read)
                wanted = std::min(wanted, *declared.length);
            response.body.reserve(static_cast<std::size_t>(wanted));
        }
        response.body.insert(response.body.end(), chunk.begin(), chunk.begin() + read);
        cancellation.ThrowIfCancellationRequested();
    }
    cancellation.ThrowIfCancellationRequested();
    // The deadline may pass after the last read has succeeded. Stopping the timer first makes the
    // flag final, and a request that ran over its time is then reported as timed out even though
    // its body is complete.
    StopTimer(resources.deadline);
    if (resources.deadline.fired.load())
        return HttpResult::Failure(HttpErrorCode::TimedOut, ERROR_WINHTTP_TIMEOUT,
            "the HTTP request exceeded its total deadline");
    return HttpResult{std::move(response), HttpErrorCode::None, 0, {}};
}

std::shared_ptr<IHttpTransport> CreateWinHttpTransport(std::string userAgent)
{
    return std::make_shared<WinHttpTransport>(std::move(userAgent));
}

} // namespace Tovalin::Network::Internal
