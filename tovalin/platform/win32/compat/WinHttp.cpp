#include "tovalin/platform/win32/compat/WinHttp.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Body bytes buffered ahead of the reader before the transfer pauses.
constexpr std::size_t ReadAheadLimit = 64 * 1024;
// The response header bytes of one hop, interim answers included, above
// which the answer is refused, as WinHTTP caps them too. curl refuses a
// header line above 100 KiB and a hop's headers above 300 KiB on its own;
// this cap plus one longest line stays within that, so it fires first.
constexpr std::size_t HeaderBlockLimit = 192 * 1024;
// How long one wait for the network lasts before the loop looks again.
constexpr int PollSliceMs = 1000;

std::mutex trustedCaMutex;
std::optional<std::string> trustedCaFile;

std::optional<std::string> TrustedCaFile()
{
    std::lock_guard lock(trustedCaMutex);
    return trustedCaFile;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string TrimSpaces(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

enum class HandleKind { Session, Connection, Request };

struct InternetStatusCallback {
    WINHTTP_STATUS_CALLBACK function = nullptr;
    DWORD flags = 0;
};

struct InternetHandle {
    explicit InternetHandle(HandleKind k) : kind(k) {}
    virtual ~InternetHandle() = default;
    virtual void OnClose() {}

    InternetStatusCallback Callback() const
    {
        std::lock_guard lock(notificationMutex);
        return callback;
    }
    void SetCallback(InternetStatusCallback value)
    {
        std::lock_guard lock(notificationMutex);
        callback = value;
    }
    DWORD_PTR Context() const
    {
        std::lock_guard lock(notificationMutex);
        return context;
    }
    void SetContext(DWORD_PTR value)
    {
        std::lock_guard lock(notificationMutex);
        context = value;
    }

    const HandleKind kind;
    std::atomic<bool> closed{false};
    HINTERNET value = nullptr;

private:
    mutable std::mutex notificationMutex;
    InternetStatusCallback callback;
    DWORD_PTR context = 0;
};

void NotifyInternetStatus(const InternetHandle& handle, DWORD status, LPVOID information, DWORD informationLength)
{
    const InternetStatusCallback callback = handle.Callback();
    if (callback.function != nullptr && (callback.flags & status) != 0)
        callback.function(handle.value, handle.Context(), status, information, informationLength);
}

struct Timeouts {
    int connectMs = 60000;
    int sendMs = 30000;
    int receiveMs = 30000;
};

struct Session final : InternetHandle {
    Session() : InternetHandle(HandleKind::Session) {}
    std::string userAgent;
    bool async = false;
    std::mutex timeoutsMutex;
    Timeouts timeouts;
};

struct Connection final : InternetHandle {
    Connection() : InternetHandle(HandleKind::Connection) {}
    std::shared_ptr<Session> session;
    std::string host;
    INTERNET_PORT port = 0;
};

enum class AsyncOperationKind { Send, Receive, Read };

struct AsyncOperation {
    AsyncOperationKind kind = AsyncOperationKind::Send;
    LPVOID buffer = nullptr;
    DWORD bytesToRead = 0;
};

// A request drives its curl transfer step by step on the calling thread.
// Only one thread calls into a request at a time; WinHttpCloseHandle may come
// from any thread and only sets `closed` and wakes the wait.
struct Request final : InternetHandle {
    enum class Stage { Created, Sent, Received };

    Request() : InternetHandle(HandleKind::Request)
    {
        multi = curl_multi_init();
        easy = curl_easy_init();
    }

    ~Request() override
    {
        StopTransfer();
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    void OnClose() override
    {
        curl_multi_wakeup(multi);
        std::lock_guard lock(asyncMutex);
        asyncWake.notify_all();
    }

    void StopTransfer()
    {
        if (transferActive)
            curl_multi_remove_handle(multi, easy);
        transferActive = false;
    }

    std::shared_ptr<Connection> connection;
    bool secure = false;
    bool refresh = false;
    std::string method;
    std::string objectName;
    std::vector<std::pair<std::string, std::string>> headers;
    Timeouts timeouts;
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    DWORD maxRedirects = 10;
    DWORD disabledFeatures = 0;

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool transferActive = false;
    Stage stage = Stage::Created;
    std::string url;
    std::string currentMethod;
    std::vector<char> body;
    int redirectCount = 0;

    // Filled by curl's callbacks during the transfer.
    std::string rawHeaders; // every line ends in CR LF, as WinHTTP gives it
    std::size_t headerBytes = 0; // of this hop, interim answers included
    bool headersComplete = false;
    bool headerOverflow = false;
    bool malformedResponse = false;
    // Set once a redirect has left the origin of the request: its
    // credentials never follow it there, nor back.
    bool credentialsDropped = false;
    DWORD statusCode = 0;
    std::string location;
    std::string pending;
    std::size_t pendingOffset = 0;
    bool paused = false;
    bool transferDone = false;
    CURLcode transferResult = CURLE_OK;
    std::uint64_t progress = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // Asynchronous mode: one worker thread per request runs one queued
    // operation at a time and delivers its completion.
    bool async = false;
    std::mutex asyncMutex;
    std::condition_variable asyncWake;
    std::optional<AsyncOperation> queuedOperation;
    bool operationPending = false;
    bool workerStarted = false;
};

std::mutex internetHandleMutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<InternetHandle>> handles;
std::uintptr_t nextInternetHandleValue = 0x1000;

HINTERNET Register(std::shared_ptr<InternetHandle> handle)
{
    std::lock_guard lock(internetHandleMutex);
    nextInternetHandleValue += 4;
    handle->value = reinterpret_cast<HINTERNET>(nextInternetHandleValue);
    handles.emplace(nextInternetHandleValue, std::move(handle));
    return reinterpret_cast<HINTERNET>(nextInternetHandleValue);
}

std::shared_ptr<InternetHandle> LookupAny(HINTERNET value)
{
    std::shared_ptr<InternetHandle> handle;
    {
        std::lock_guard lock(internetHandleMutex);
        const auto found = handles.find(reinterpret_cast<std::uintptr_t>(value));
        if (found != handles.end())
            handle = found->second;
    }
    if (handle == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return handle;
}

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET value, HandleKind kind)
{
    std::shared_ptr<InternetHandle> handle;
    {
        std::lock_guard lock(internetHandleMutex);
        const auto found = handles.find(reinterpret_cast<std::uintptr_t>(value));
        if (found != handles.end())
            handle = found->second;
    }
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (handle->kind != kind) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(handle);
}


// curl checks the host name itself and then only says so in its error text.
DWORD CertificateError(CURL* easy, std::string_view errorText)
{
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    switch (verifyResult) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    case X509_V_ERR_CERT_REVOKED:
        return ERROR_WINHTTP_SECURE_CERT_REV_FAILED;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return ERROR_WINHTTP_SECURE_INVALID_CA;
    default:
        break;
    }
    if (errorText.find("subject name") != std::string_view::npos)
        return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    return ERROR_WINHTTP_SECURE_FAILURE;
}

DWORD ErrorFromCurl(CURLcode code, CURL* easy, std::string_view errorText)
{
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
        return CertificateError(easy, errorText);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    case CURLE_URL_MALFORMAT:
        return ERROR_WINHTTP_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_WINHTTP_INTERNAL_ERROR;
    }
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* request = static_cast<Request*>(context);
    const std::size_t length = size * count;
    ++request->progress;
    request->headerBytes += length;
    if (request->headerBytes > HeaderBlockLimit) {
        request->headerOverflow = true;
        return 0;
    }
    // curl ends a line at LF, with or without CR; the block keeps CR LF.
    std::string_view line(data, length);
    if (line.ends_with('\n'))
        line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    // Trailers after the body are not part of the response head.
    if (request->headersComplete && !line.starts_with("HTTP/"))
        return length;
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer came first.
        request->rawHeaders.clear();
        request->headersComplete = false;
        request->location.clear();
        const auto space = line.find(' ');
        request->statusCode = 0;
        std::size_t digits = 0;
        for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits)
            request->statusCode = request->statusCode * 10 + static_cast<DWORD>(line[i] - '0');
        // A status is three digits from 100 to 599.
        if (digits != 3 || request->statusCode < 100 || request->statusCode > 599) {
            request->malformedResponse = true;
            return 0;
        }
    }
    request->rawHeaders.append(line).append("\r\n");
    if (line.empty()) {
        request->headersComplete = request->statusCode >= 200;
        return length;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringAsciiCase(line.substr(0, colon), "Location"))
        request->location = TrimSpaces(line.substr(colon + 1));
    return length;
}

std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* request = static_cast<Request*>(context);
    const std::size_t length = size * count;
    // Keep at most a window of the body ahead of the reader: the reader's
    // own limit, not this layer, decides how much of a body is wanted.
    if (request->pending.size() - request->pendingOffset >= ReadAheadLimit) {
        request->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Drop what the reader has taken once it is at least what is left, so
    // the buffer stays within twice the window at a small copying cost.
    if (request->pendingOffset > 0 && request->pendingOffset >= request->pending.size() - request->pendingOffset) {
        request->pending.erase(0, request->pendingOffset);
        request->pendingOffset = 0;
    }
    request->pending.append(data, length);
    ++request->progress;
    return length;
}

int OnTransferProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* request = static_cast<Request*>(context);
    static_assert(sizeof(curl_off_t) <= sizeof(std::uint64_t));
    if (uploaded > 0)
        request->progress += static_cast<std::uint64_t>(uploaded);
    return request->closed.load() ? 1 : 0;
}

std::string HostForUrl(const std::string& host)
{
    if (host.find(':') == std::string::npos || host.starts_with("["))
        return host;
    std::string bracketed(1, '[');
    bracketed.append(host).push_back(']');
    return bracketed;
}

std::string BuildUrl(const Request& request)
{
    const Connection& connection = *request.connection;
    std::string url = request.secure ? "https://" : "http://";
    url += HostForUrl(connection.host);
    INTERNET_PORT port = connection.port;
    if (port == INTERNET_DEFAULT_PORT)
        port = request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (port != (request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT))
        url.append(1, ':').append(std::to_string(port));
    const std::string_view object = request.objectName;
    if (!object.starts_with('/'))
        url.push_back('/');
    url.append(object.substr(0, object.find('#')));
    return url;
}

bool HasHeader(const Request& request, std::string_view name)
{
    return std::any_of(request.headers.begin(), request.headers.end(),
        [name](const auto& header) { return EqualsIgnoringAsciiCase(header.first, name); });
}

bool IsCredentialHeader(std::string_view name)
{
    return EqualsIgnoringAsciiCase(name, "Authorization") || EqualsIgnoringAsciiCase(name, "Proxy-Authorization")
        || EqualsIgnoringAsciiCase(name, "Cookie");
}

// Suppresses headers curl would add on its own that WinHTTP does not send.
void BuildHeaderList(Request& request)
{
    curl_slist_free_all(request.headerList);
    request.headerList = nullptr;
    auto add = [&request](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(request.headerList, line.c_str()))
            request.headerList = grown;
    };
    if (request.refresh) {
        add("Pragma: no-cache");
        add("Cache-Control: no-cache");
    }
    for (const auto& [name, value] : request.headers) {
        if (request.credentialsDropped && IsCredentialHeader(name))
            continue;
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const char* suppressed : {"Accept", "Expect", "Content-Type"})
        if (!HasHeader(request, suppressed))
            add(std::string(suppressed) + ":");
}

long CurlTimeout(int ms)
{
    return ms <= 0 ? 0 : ms;
}

void ResetResponse(Request& request)
{
    request.rawHeaders.clear();
    request.headerBytes = 0;
    request.headersComplete = false;
    request.headerOverflow = false;
    request.malformedResponse = false;
    request.statusCode = 0;
    request.location.clear();
    request.pending.clear();
    request.pendingOffset = 0;
    request.paused = false;
    request.transferDone = false;
    request.transferResult = CURLE_OK;
    request.errorText[0] = '\0';
}

bool StartTransfer(Request& request)
{
    request.StopTransfer();
    ResetResponse(request);
    CURL* easy = request.easy;
    curl_easy_reset(easy);
    BuildHeaderList(request);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto caFile = TrustedCaFile()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile->c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.connection->session->userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, CurlTimeout(request.timeouts.connectMs));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.currentMethod;
    if (EqualsIgnoringAsciiCase(method, "HEAD") && request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (method != "HEAD")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (!request.body.empty() || method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (curl_multi_add_handle(request.multi, easy) != CURLM_OK)
        return false;
    request.transferActive = true;
    return true;
}

bool ReachedPretransfer(Request& request)
{
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(request.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0;
}

// Lets curl move whatever the network has ready, without waiting.
bool PerformTransfer(Request& request)
{
    int running = 0;
    if (curl_multi_perform(request.multi, &running) != CURLM_OK)
        return false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(request.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            request.transferDone = true;
            request.transferResult = message->data.result;
        }
    }
    return true;
}

// Runs the transfer on the calling thread until `ready` holds or the transfer
// ends. A phase time-out counts from the last sign of progress. Returns the
// Windows error that ended the wait early, or ERROR_SUCCESS.
DWORD Drive(Request& request, const std::function<bool()>& ready, int phaseTimeoutMs)
{
    const bool limited = phaseTimeoutMs > 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(phaseTimeoutMs);
    std::uint64_t seenProgress = request.progress;
    for (;;) {
        if (request.closed.load())
            return ERROR_WINHTTP_OPERATION_CANCELLED;
        if (!PerformTransfer(request))
            return ERROR_WINHTTP_INTERNAL_ERROR;
        if (request.closed.load())
            return ERROR_WINHTTP_OPERATION_CANCELLED;
        if (ready() || request.transferDone)
            return ERROR_SUCCESS;
        const auto now = Clock::now();
        if (request.progress != seenProgress) {
            seenProgress = request.progress;
            deadline = now + std::chrono::milliseconds(phaseTimeoutMs);
        }
        if (limited && now >= deadline)
            return ERROR_WINHTTP_TIMEOUT;
        int waitMs = PollSliceMs;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            waitMs = static_cast<int>(std::min<long long>(waitMs, left));
        }
        curl_multi_poll(request.multi, nullptr, 0, waitMs, nullptr);
    }
}

DWORD TransferError(Request& request)
{
    if (request.headerOverflow)
        return ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    if (request.malformedResponse)
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    if (!request.headersComplete) {
        switch (request.transferResult) {
        case CURLE_OUT_OF_MEMORY:
            // curl's own refusal of a header line longer than it takes.
            return ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // Every URL sent here is http or https: curl means an answer
            // without an HTTP/1.x status line.
            return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        default:
            break;
        }
    }
    return ErrorFromCurl(request.transferResult, request.easy, request.errorText);
}

bool IsRedirectStatus(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

// Whether a Location names user information (an at sign in its authority),
// absolute ("scheme://user@host") or scheme-relative ("//user@host").
bool LocationHasUserInfo(std::string_view location)
{
    std::size_t start = std::string_view::npos;
    if (location.starts_with("//")) {
        start = 2;
    } else if (const auto marker = location.find("://"); marker != std::string_view::npos) {
        const std::string_view scheme = location.substr(0, marker);
        if (std::all_of(scheme.begin(), scheme.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                    || c == '-' || c == '.';
            }))
            start = marker + 3;
    }
    if (start == std::string_view::npos)
        return false;
    const std::string_view authority = location.substr(start, location.find_first_of("/?#\\", start) - start);
    return authority.find('@') != std::string_view::npos;
}

struct RedirectTarget {
    std::string url;
    bool hasUserInfo = false;
    bool sameOrigin = false;
};

// The absolute target of the current response's Location, or none.
std::optional<RedirectTarget> ResolveLocation(const Request& request)
{
    UrlHandle current(curl_url(), curl_url_cleanup);
    UrlHandle target(curl_url(), curl_url_cleanup);
    if (current == nullptr || target == nullptr
        || curl_url_set(current.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK
        || curl_url_set(target.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK
        || curl_url_set(target.get(), CURLUPART_URL, request.location.c_str(), CURLU_NON_SUPPORT_SCHEME)
            != CURLUE_OK)
        return std::nullopt;
    auto url = UrlPart(target.get(), CURLUPART_URL, 0);
    if (!url)
        return std::nullopt;
    RedirectTarget resolved;
    resolved.url = std::move(*url);
    resolved.hasUserInfo = LocationHasUserInfo(request.location) || UrlPart(target.get(), CURLUPART_USER, 0)
        || UrlPart(target.get(), CURLUPART_PASSWORD, 0) || UrlPart(target.get(), CURLUPART_OPTIONS, 0);
    // The origin: scheme, host and port (curl lower-cases the scheme).
    const auto scheme = UrlPart(target.get(), CURLUPART_SCHEME, 0);
    const auto host = UrlPart(target.get(), CURLUPART_HOST, 0);
    const auto port = UrlPart(target.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto currentHost = UrlPart(current.get(), CURLUPART_HOST, 0);
    resolved.sameOrigin = scheme && host && port && currentHost
        && scheme == UrlPart(current.get(), CURLUPART_SCHEME, 0) && EqualsIgnoringAsciiCase(*host, *currentHost)
        && port == UrlPart(current.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return resolved;
}

enum class RedirectStep { Final, Follow, Failed };

RedirectStep DecideRedirect(Request& request, RedirectTarget& target)
{
    if (request.redirectPolicy == WINHTTP_OPTION_REDIRECT_POLICY_NEVER || !IsRedirectStatus(request.statusCode)
        || request.location.empty())
        return RedirectStep::Final;
    const auto resolved = ResolveLocation(request);
    // A URL never carries credentials, on any hop.
    if (!resolved || resolved->hasUserInfo)
        return RedirectStep::Failed;
    const bool toHttps = resolved->url.starts_with("https://");
    const bool toHttp = resolved->url.starts_with("http://");
    if (!toHttps && !toHttp)
        return RedirectStep::Failed;
    if (toHttp && request.url.starts_with("https://")
        && request.redirectPolicy == WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP)
        return RedirectStep::Final;
    if (static_cast<DWORD>(request.redirectCount) >= request.maxRedirects)
        return RedirectStep::Failed;
    target = *resolved;
    return RedirectStep::Follow;
}

DWORD SendCurrent(Request& request)
{
    if (!StartTransfer(request))
        return ERROR_WINHTTP_INTERNAL_ERROR;
    const DWORD error = Drive(request,
        [&request] { return ReachedPretransfer(request) || !request.rawHeaders.empty(); }, 0);
    if (error != ERROR_SUCCESS)
        return error;
    // A whole answer may arrive before this returns; once its head is in,
    // the request was sent, and a broken body is the reader's error.
    if (request.transferDone && request.transferResult != CURLE_OK && !request.headersComplete)
        return TransferError(request);
    return ERROR_SUCCESS;
}

DWORD ReceiveFinalResponse(Request& request)
{
    for (;;) {
        const DWORD error = Drive(request, [&request] { return request.headersComplete; },
            request.timeouts.receiveMs);
        if (error != ERROR_SUCCESS)
            return error;
        if (!request.headersComplete) {
            const DWORD failure = TransferError(request);
            return failure != ERROR_SUCCESS ? failure : ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        }
        RedirectTarget target;
        switch (DecideRedirect(request, target)) {
        case RedirectStep::Final:
            return ERROR_SUCCESS;
        case RedirectStep::Failed:
            return ERROR_WINHTTP_REDIRECT_FAILED;
        case RedirectStep::Follow:
            break;
        }
        ++request.redirectCount;
        request.url = std::move(target.url);
        if (!target.sameOrigin)
            request.credentialsDropped = true;
        if (request.statusCode == 303 || ((request.statusCode == 301 || request.statusCode == 302)
                                             && request.currentMethod == "POST")) {
            if (!EqualsIgnoringAsciiCase(request.currentMethod, "HEAD"))
                request.currentMethod = "GET";
            request.body.clear();
        }
        const DWORD sendError = SendCurrent(request);
        if (sendError != ERROR_SUCCESS)
            return sendError;
    }
}

BOOL CopyWideOut(const std::u16string& text, LPVOID buffer, LPDWORD bufferLength)
{
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = needed - sizeof(char16_t);
    return TRUE;
}

std::optional<std::string> ToUtf8(LPCWSTR text, DWORD length)
{
    if (text == nullptr)
        return std::string();
    const std::u16string_view view
        = length == static_cast<DWORD>(-1) ? std::u16string_view(text) : std::u16string_view(text, length);
    return Win32Compat::Detail::Utf16ToUtf8Strict(view);
}

bool IsTokenText(std::string_view text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr;
    });
}

// The first Content-Length of the final response, as text or, with
// `asNumber`, as a 32-bit number (a value that is not one fails).
BOOL QueryContentLength(const Request& request, bool asNumber, LPVOID buffer, LPDWORD bufferLength)
{
    std::string_view rest = request.rawHeaders;
    std::optional<std::string> value;
    rest.remove_prefix(std::min(rest.size(), rest.find("\r\n") == std::string_view::npos ? rest.size()
                                                                                         : rest.find("\r\n") + 2));
    while (!rest.empty() && !value) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && EqualsIgnoringAsciiCase(line.substr(0, colon), "Content-Length"))
            value = TrimSpaces(line.substr(colon + 1));
    }
    if (!value)
        return FailWithLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
    if (!asNumber)
        return CopyWideOut(Win32Compat::Detail::Utf8ToUtf16Lossy(*value), buffer, bufferLength);
    std::uint64_t number = 0;
    const bool valid = !value->empty() && value->size() <= 10
        && std::all_of(value->begin(), value->end(), [&number](char c) {
               number = number * 10 + static_cast<unsigned>(c - '0');
               return c >= '0' && c <= '9';
           });
    if (!valid || number > 0xFFFFFFFFu)
        return FailWithLastError(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
        *bufferLength = sizeof(DWORD);
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    const auto result = static_cast<DWORD>(number);
    std::memcpy(buffer, &result, sizeof(result));
    *bufferLength = sizeof(DWORD);
    return TRUE;
}

Request::Stage CurrentStage(Request& request)
{
    std::lock_guard lock(request.asyncMutex);
    return request.stage;
}

// Hands out up to `bytesToRead` body bytes, driving the transfer on the
// calling thread until some are there or the body has ended.
DWORD ReadResponseBody(Request& r, LPVOID buffer, DWORD bytesToRead, DWORD& count)
{
    count = 0;
    auto available = [&r] { return r.pending.size() - r.pendingOffset; };
    if (available() == 0 && r.paused) {
        r.paused = false;
        curl_easy_pause(r.easy, CURLPAUSE_CONT);
    }
    const DWORD error = Drive(r, [&] { return available() > 0; }, r.timeouts.receiveMs);
    if (error != ERROR_SUCCESS)
        return error;
    if (available() == 0 && r.transferDone && r.transferResult != CURLE_OK)
        return TransferError(r);
    // Fill the reader's buffer from what has already arrived, within the
    // read-ahead window, so that a large read is not a string of small ones.
    while (available() < bytesToRead && !r.paused && !r.transferDone && !r.closed.load()) {
        const std::size_t before = available();
        if (!PerformTransfer(r) || available() == before)
            break;
    }
    count = static_cast<DWORD>(std::min<std::size_t>(available(), bytesToRead));
    std::memcpy(buffer, r.pending.data() + r.pendingOffset, count);
    r.pendingOffset += count;
    if (r.paused && available() < ReadAheadLimit) {
        r.paused = false;
        curl_easy_pause(r.easy, CURLPAUSE_CONT);
    }
    return ERROR_SUCCESS;
}

DWORD RunAsyncOperation(Request& request, const AsyncOperation& operation, DWORD& count)
{
    count = 0;
    switch (operation.kind) {
    case AsyncOperationKind::Send:
        return SendCurrent(request);
    case AsyncOperationKind::Receive: {
        const DWORD error = ReceiveFinalResponse(request);
        if (error == ERROR_SUCCESS) {
            std::lock_guard lock(request.asyncMutex);
            request.stage = Request::Stage::Received;
        }
        return error;
    }
    case AsyncOperationKind::Read:
        return ReadResponseBody(request, operation.buffer, operation.bytesToRead, count);
    }
    return ERROR_WINHTTP_INTERNAL_ERROR;
}

DWORD_PTR AsyncApiOf(AsyncOperationKind kind)
{
    switch (kind) {
    case AsyncOperationKind::Send:
        return API_SEND_REQUEST;
    case AsyncOperationKind::Receive:
        return API_RECEIVE_RESPONSE;
    case AsyncOperationKind::Read:
        return API_READ_DATA;
    }
    return 0;
}

void NotifyCompletion(Request& request, const AsyncOperation& operation, DWORD error, DWORD count)
{
    if (error != ERROR_SUCCESS) {
        WINHTTP_ASYNC_RESULT result {AsyncApiOf(operation.kind), error};
        NotifyInternetStatus(request, WINHTTP_CALLBACK_STATUS_REQUEST_ERROR, &result, sizeof(result));
        return;
    }
    switch (operation.kind) {
    case AsyncOperationKind::Send:
        NotifyInternetStatus(request, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, nullptr, 0);
        break;
    case AsyncOperationKind::Receive:
        NotifyInternetStatus(request, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, nullptr, 0);
        break;
    case AsyncOperationKind::Read:
        NotifyInternetStatus(request, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, operation.buffer, count);
        break;
    }
}

// Callers hold asyncMutex.
bool CanReadAhead(const Request& request)
{
    return request.stage == Request::Stage::Received && !request.transferDone && !request.paused;
}

// Runs the request's operations one at a time until the handle is closed,
// then says so last. The operation is no longer pending when its
// notification arrives, so the callback may start the next one.
void RunAsyncWorker(const std::shared_ptr<Request>& request)
{
    for (;;) {
        AsyncOperation operation;
        {
            std::unique_lock lock(request->asyncMutex);
            while (!request->queuedOperation && !request->closed.load()) {
                if (!CanReadAhead(*request)) {
                    request->asyncWake.wait(lock);
                    continue;
                }
                // Between reads, move the body on within the read-ahead
                // window, so the network overlaps the reader's own work.
                lock.unlock();
                curl_multi_poll(request->multi, nullptr, 0, PollSliceMs, nullptr);
                PerformTransfer(*request); // a failure reaches the next read
                lock.lock();
            }
            if (!request->queuedOperation)
                break;
            operation = *std::exchange(request->queuedOperation, std::nullopt);
        }
        DWORD count = 0;
        DWORD error = RunAsyncOperation(*request, operation, count);
        // A closed handle's operation is cancelled, whatever it achieved.
        if (request->closed.load())
            error = ERROR_WINHTTP_OPERATION_CANCELLED;
        {
            std::lock_guard lock(request->asyncMutex);
            request->operationPending = false;
        }
        NotifyCompletion(*request, operation, error, count);
    }
    HINTERNET value = request->value;
    NotifyInternetStatus(*request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &value, sizeof(value));
}

// Queues an operation when the request is in `expected`; `next` becomes its
// stage at once.
BOOL QueueAsync(const std::shared_ptr<Request>& request, AsyncOperation operation, Request::Stage expected,
    Request::Stage next)
{
    {
        std::lock_guard lock(request->asyncMutex);
        if (request->closed.load())
            return FailWithLastError(ERROR_INVALID_HANDLE);
        if (request->operationPending || request->stage != expected)
            return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        if (!request->workerStarted) {
            try {
                std::thread(RunAsyncWorker, request).detach();
            } catch (const std::system_error&) {
                return FailWithLastError(ERROR_NOT_ENOUGH_MEMORY);
            }
            request->workerStarted = true;
        }
        request->operationPending = true;
        request->queuedOperation = operation;
        request->stage = next;
    }
    request->asyncWake.notify_all();
    curl_multi_wakeup(request->multi);
    return TRUE;
}

// Whether a worker thread will deliver the request's closing notification.
bool WorkerNotifiesClosing(InternetHandle& handle)
{
    if (handle.kind != HandleKind::Request)
        return false;
    auto& request = static_cast<Request&>(handle);
    std::lock_guard lock(request.asyncMutex);
    return request.workerStarted;
}

} // namespace

HINTERNET WinHttpOpen(LPCWSTR userAgent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD flags)
{
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalInit != CURLE_OK) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return nullptr;
    }
    if ((flags & ~WINHTTP_FLAG_ASYNC) != 0 || (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && accessType != WINHTTP_ACCESS_TYPE_NO_PROXY
                          && accessType != WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->userAgent = userAgent != nullptr ? Win32Compat::Detail::Utf16ToUtf8Lossy(userAgent) : std::string();
    session->async = (flags & WINHTTP_FLAG_ASYNC) != 0;
    return Register(std::move(session));
}

HINTERNET WinHttpConnect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT serverPort, DWORD)
{
    auto session = Lookup<Session>(sessionHandle, HandleKind::Session);
    if (session == nullptr)
        return nullptr;
    const auto host = serverName != nullptr ? ToUtf8(serverName, static_cast<DWORD>(-1)) : std::nullopt;
    if (!host || host->empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->SetCallback(session->Callback());
    connection->session = std::move(session);
    connection->host = *host;
    connection->port = serverPort;
    return Register(std::move(connection));
}

HINTERNET WinHttpOpenRequest(HINTERNET connectionHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR,
    LPCWSTR*, DWORD flags)
{
    auto connection = Lookup<Connection>(connectionHandle, HandleKind::Connection);
    if (connection == nullptr)
        return nullptr;
    const auto method = verb != nullptr ? ToUtf8(verb, static_cast<DWORD>(-1)) : std::optional<std::string>("GET");
    const auto object = ToUtf8(objectName, static_cast<DWORD>(-1));
    if (!method || !object || !IsTokenText(*method)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    if (request->multi == nullptr || request->easy == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    request->SetCallback(connection->Callback());
    {
        Session& session = *connection->session;
        std::lock_guard lock(session.timeoutsMutex);
        request->timeouts = session.timeouts;
    }
    request->async = connection->session->async;
    request->connection = std::move(connection);
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    request->refresh = (flags & WINHTTP_FLAG_REFRESH) != 0;
    request->method = *method;
    request->objectName = *object;
    return Register(std::move(request));
}

BOOL WinHttpCloseHandle(HINTERNET value)
{
    std::shared_ptr<InternetHandle> handle;
    {
        std::lock_guard lock(internetHandleMutex);
        const auto found = handles.find(reinterpret_cast<std::uintptr_t>(value));
        if (found == handles.end())
            return FailWithLastError(ERROR_INVALID_HANDLE);
        handle = std::move(found->second);
        handles.erase(found);
    }
    handle->closed.store(true);
    handle->OnClose();
    if (!WorkerNotifiesClosing(*handle)) {
        HINTERNET closing = handle->value;
        NotifyInternetStatus(*handle, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &closing, sizeof(closing));
    }
    return TRUE;
}

WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
    DWORD notificationFlags, DWORD_PTR)
{
    const auto internetHandle = LookupAny(handle);
    if (internetHandle == nullptr)
        return WINHTTP_INVALID_STATUS_CALLBACK;
    const InternetStatusCallback previous = internetHandle->Callback();
    internetHandle->SetCallback({callback, callback != nullptr ? notificationFlags : 0});
    return previous.function;
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
    int receiveTimeout)
{
    if (resolveTimeout < -1 || connectTimeout < -1 || sendTimeout < -1 || receiveTimeout < -1)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const auto internetHandle = LookupAny(handle);
    if (internetHandle == nullptr)
        return FALSE;
    const Timeouts timeouts {connectTimeout, sendTimeout, receiveTimeout};
    switch (internetHandle->kind) {
    case HandleKind::Session: {
        // Requests opened later start from the session's time-outs.
        auto& session = static_cast<Session&>(*internetHandle);
        std::lock_guard lock(session.timeoutsMutex);
        session.timeouts = timeouts;
        return TRUE;
    }
    case HandleKind::Request:
        static_cast<Request&>(*internetHandle).timeouts = timeouts;
        return TRUE;
    case HandleKind::Connection:
        break;
    }
    return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    if (option == WINHTTP_OPTION_CONTEXT_VALUE) {
        const auto internetHandle = LookupAny(handle);
        if (internetHandle == nullptr)
            return FALSE;
        if (buffer == nullptr || bufferLength != sizeof(DWORD_PTR))
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        DWORD_PTR context = 0;
        std::memcpy(&context, buffer, sizeof(context));
        internetHandle->SetContext(context);
        return TRUE;
    }
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (buffer == nullptr || bufferLength != sizeof(DWORD))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof(value));
    switch (option) {
    case WINHTTP_OPTION_DISABLE_FEATURE:
        request->disabledFeatures |= value; // curl keeps no cookies unless asked to
        return TRUE;
    case WINHTTP_OPTION_REDIRECT_POLICY:
        if (value > WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS)
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        request->redirectPolicy = value;
        return TRUE;
    case WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS:
        request->maxRedirects = value;
        return TRUE;
    default:
        return FailWithLastError(ERROR_WINHTTP_INVALID_OPTION);
    }
}

BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (bufferLength == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (option != WINHTTP_OPTION_URL)
        return FailWithLastError(ERROR_WINHTTP_INVALID_OPTION);
    const std::string url = CurrentStage(*request) == Request::Stage::Created ? BuildUrl(*request) : request->url;
    return CopyWideOut(Win32Compat::Detail::Utf8ToUtf16Lossy(url), buffer, bufferLength);
}

BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (headers == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const auto text = ToUtf8(headers, headersLength == 0 ? static_cast<DWORD>(-1) : headersLength);
    if (!text)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const bool replace = (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !IsTokenText(line.substr(0, colon))
            || line.find_first_of("\r\n") != std::string_view::npos)
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        std::string name(line.substr(0, colon));
        std::string value = TrimSpaces(line.substr(colon + 1));
        auto& list = request->headers;
        const auto existing = std::find_if(list.begin(), list.end(),
            [&name](const auto& header) { return EqualsIgnoringAsciiCase(header.first, name); });
        if (existing != list.end() && replace)
            existing->second = std::move(value);
        else
            list.emplace_back(std::move(name), std::move(value));
    }
    return TRUE;
}

BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
    DWORD optionalLength, DWORD totalLength, DWORD_PTR context)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (CurrentStage(*request) != Request::Stage::Created)
        return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (totalLength != optionalLength || (optional == nullptr && optionalLength != 0))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (headers != nullptr && !WinHttpAddRequestHeaders(handle, headers, headersLength, WINHTTP_ADDREQ_FLAG_ADD))
        return FALSE;
    const auto* bytes = static_cast<const char*>(optional);
    request->body.assign(bytes, bytes + optionalLength);
    request->url = BuildUrl(*request);
    request->currentMethod = request->method;
    if (request->async) {
        if (context != 0)
            request->SetContext(context);
        return QueueAsync(request, {AsyncOperationKind::Send}, Request::Stage::Created, Request::Stage::Sent);
    }
    request->stage = Request::Stage::Sent;
    const DWORD error = SendCurrent(*request);
    return error == ERROR_SUCCESS ? TRUE : FailWithLastError(error);
}

BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (request->async)
        return QueueAsync(request, {AsyncOperationKind::Receive}, Request::Stage::Sent, Request::Stage::Sent);
    if (request->stage != Request::Stage::Sent)
        return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    const DWORD error = ReceiveFinalResponse(*request);
    if (error != ERROR_SUCCESS)
        return FailWithLastError(error);
    request->stage = Request::Stage::Received;
    return TRUE;
}

BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR, LPVOID buffer, LPDWORD bufferLength,
    LPDWORD)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (CurrentStage(*request) != Request::Stage::Received)
        return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (bufferLength == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const DWORD level = infoLevel & 0xFFFF;
    if (level == WINHTTP_QUERY_STATUS_CODE && (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0) {
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, &request->statusCode, sizeof(DWORD));
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    if (level == WINHTTP_QUERY_STATUS_CODE)
        return CopyWideOut(Win32Compat::Detail::Utf8ToUtf16Lossy(std::to_string(request->statusCode)), buffer,
            bufferLength);
    if (level == WINHTTP_QUERY_CONTENT_LENGTH)
        return QueryContentLength(*request, (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0, buffer, bufferLength);
    if (level == WINHTTP_QUERY_RAW_HEADERS_CRLF)
        return CopyWideOut(Win32Compat::Detail::Utf8ToUtf16Lossy(request->rawHeaders), buffer, bufferLength);
    return FailWithLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
}

BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead)
{
    auto request = Lookup<Request>(handle, HandleKind::Request);
    if (request == nullptr)
        return FALSE;
    if (buffer == nullptr && bytesToRead != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (request->async) {
        // The count arrives with the completion.
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return QueueAsync(request, {AsyncOperationKind::Read, buffer, bytesToRead}, Request::Stage::Received,
            Request::Stage::Received);
    }
    if (bytesRead == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *bytesRead = 0;
    if (request->stage != Request::Stage::Received)
        return FailWithLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    DWORD count = 0;
    const DWORD error = ReadResponseBody(*request, buffer, bytesToRead, count);
    if (error != ERROR_SUCCESS)
        return FailWithLastError(error);
    *bytesRead = count;
    return TRUE;
}

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD, URL_COMPONENTS* components)
{
    if (url == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTS))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::u16string_view text = urlLength == 0 ? std::u16string_view(url) : std::u16string_view(url, urlLength);
    const auto schemeEnd = text.find(u"://");
    if (schemeEnd == std::u16string_view::npos)
        return FailWithLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    const std::u16string_view scheme = text.substr(0, schemeEnd);
    auto lower = [](std::u16string_view s) {
        std::u16string out(s);
        for (char16_t& c : out)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return out;
    };
    INTERNET_SCHEME schemeValue;
    INTERNET_PORT port;
    if (lower(scheme) == u"http") {
        schemeValue = INTERNET_SCHEME_HTTP;
        port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (lower(scheme) == u"https") {
        schemeValue = INTERNET_SCHEME_HTTPS;
        port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return FailWithLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }

    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = text.find_first_of(u"/?#", authorityStart);
    if (authorityEnd == std::u16string_view::npos)
        authorityEnd = text.size();
    std::u16string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
    std::u16string_view user;
    std::u16string_view password;
    if (const auto at = authority.rfind(u'@'); at != std::u16string_view::npos) {
        const std::u16string_view userInfo = authority.substr(0, at);
        const auto colon = userInfo.find(u':');
        user = userInfo.substr(0, colon);
        if (colon != std::u16string_view::npos)
            password = userInfo.substr(colon + 1);
        authority = authority.substr(at + 1);
    }
    std::u16string_view host = authority;
    std::size_t portStart = std::u16string_view::npos;
    if (authority.starts_with(u"[")) {
        const auto close = authority.find(u']');
        if (close == std::u16string_view::npos)
            return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != u':')
                return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
            portStart = close + 2;
        }
    } else if (const auto colon = authority.find(u':'); colon != std::u16string_view::npos) {
        host = authority.substr(0, colon);
        portStart = colon + 1;
    }
    if (host.empty() || std::any_of(host.begin(), host.end(), [](char16_t c) { return c <= 0x20 || c == 0x7F; }))
        return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
    if (portStart != std::u16string_view::npos) {
        const std::u16string_view digits = authority.substr(portStart);
        DWORD value = 0;
        if (digits.empty() || digits.size() > 5)
            return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9')
                return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
            value = value * 10 + (c - u'0');
        }
        if (value == 0 || value > 65535)
            return FailWithLastError(ERROR_WINHTTP_INVALID_URL);
        port = static_cast<INTERNET_PORT>(value);
    }
    const std::size_t pathEnd = std::min(text.find_first_of(u"?#", authorityEnd), text.size());
    const std::u16string_view path = text.substr(authorityEnd, pathEnd - authorityEnd);
    const std::u16string_view extra = text.substr(pathEnd);

    struct Part {
        std::u16string_view value;
        LPWSTR& pointer;
        DWORD& length;
    };
    Part parts[] = {
        {scheme, components->lpszScheme, components->dwSchemeLength},
        {host, components->lpszHostName, components->dwHostNameLength},
        {user, components->lpszUserName, components->dwUserNameLength},
        {password, components->lpszPassword, components->dwPasswordLength},
        {path, components->lpszUrlPath, components->dwUrlPathLength},
        {extra, components->lpszExtraInfo, components->dwExtraInfoLength},
    };
    for (Part& part : parts) {
        if (part.pointer != nullptr && part.length <= part.value.size())
            return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    for (Part& part : parts) {
        if (part.pointer != nullptr) {
            std::copy(part.value.begin(), part.value.end(), part.pointer);
            part.pointer[part.value.size()] = u'\0';
            part.length = static_cast<DWORD>(part.value.size());
        } else if (part.length != 0) {
            part.pointer = const_cast<LPWSTR>(part.value.data());
            part.length = static_cast<DWORD>(part.value.size());
        }
    }
    components->nScheme = schemeValue;
    components->nPort = port;
    return TRUE;
}

namespace Win32Compat::Testing {

void SetTrustedCertificateAuthorities(std::optional<std::string> pemFile)
{
    std::lock_guard lock(trustedCaMutex);
    trustedCaFile = std::move(pemFile);
}

} // namespace Win32Compat::Testing
