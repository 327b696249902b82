#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinHttp.h"

#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Tovalin::Testing::HttpsTestServer;

TEST(WinHttpCrackUrl, SplitsTheUrlIntoItsComponents)
{
    struct Case {
        std::u16string url;
        INTERNET_SCHEME scheme;
        std::u16string host;
        INTERNET_PORT port;
        std::u16string path;
        std::u16string extra;
    };
    const Case cases[] = {
        {u"https://example.test:8443/a/b?x=1#f", INTERNET_SCHEME_HTTPS, u"example.test", 8443, u"/a/b", u"?x=1#f"},
        {u"HTTP://example.test", INTERNET_SCHEME_HTTP, u"example.test", 80, u"", u""},
        {u"https://[::1]/p", INTERNET_SCHEME_HTTPS, u"::1", 443, u"/p", u""},
        {u"http://h#frag", INTERNET_SCHEME_HTTP, u"h", 80, u"", u"#frag"},
    };
    for (const Case& c : cases) {
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        ASSERT_TRUE(WinHttpCrackUrl(c.url.c_str(), 0, 0, &parts)) << GetLastError();
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(std::u16string(parts.lpszHostName, parts.dwHostNameLength), c.host);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(std::u16string(parts.lpszUrlPath, parts.dwUrlPathLength), c.path);
        EXPECT_EQ(std::u16string(parts.lpszExtraInfo, parts.dwExtraInfoLength), c.extra);
    }

    struct Failure {
        std::u16string url;
        DWORD error;
    };
    const Failure failures[] = {
        {u"ftp://h/", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {u"no scheme", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {u"http://h:0/", ERROR_WINHTTP_INVALID_URL},
        {u"http://h:65536/", ERROR_WINHTTP_INVALID_URL},
        {u"http://h:8x/", ERROR_WINHTTP_INVALID_URL},
        {u"http:///path", ERROR_WINHTTP_INVALID_URL},
    };
    for (const Failure& f : failures) {
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        SetLastError(0);
        EXPECT_FALSE(WinHttpCrackUrl(f.url.c_str(), 0, 0, &parts));
        EXPECT_EQ(GetLastError(), f.error);
    }
}

// One session, connection and request, closed in reverse order.
struct OpenRequest {
    HINTERNET session = WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    OpenRequest(int port, const char16_t* path)
    {
        connection = WinHttpConnect(session, u"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
        request = WinHttpOpenRequest(connection, u"GET", path, nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
    }
    ~OpenRequest()
    {
        if (request != nullptr)
            WinHttpCloseHandle(request);
        WinHttpCloseHandle(connection);
        WinHttpCloseHandle(session);
    }
};

// Stalled handlers hold a server thread; each test lets them go once its
// client has given up, so the next request finds the server free.
std::atomic<bool> stallReleased{false};

void StallUntilReleased()
{
    const auto limit = Clock::now() + std::chrono::seconds(3);
    while (!stallReleased.load() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class WinHttpPhases : public testing::Test {
protected:
    void SetUp() override { stallReleased.store(false); }
    void TearDown() override { stallReleased.store(true); }

    static void SetUpTestSuite()
    {
        s_server = new HttpsTestServer();
        s_server->Routes().Get("/stall-headers", [](const httplib::Request&, httplib::Response& response) {
            StallUntilReleased();
            response.set_content("late", "text/plain");
        });
        s_server->Routes().Get("/stall-body", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [step = 0](std::size_t, httplib::DataSink& sink) mutable {
                if (step++ == 0) {
                    sink.write("part", 4);
                    return true;
                }
                StallUntilReleased();
                sink.done();
                return true;
            });
        });
        s_server->Routes().Get("/async-body", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(100000, 'x'), "application/octet-stream");
        });
        s_server->Start();
    }
    static void TearDownTestSuite() { delete s_server; }

    static HttpsTestServer* s_server;
    Tovalin::Testing::TrustTestCertificateAuthority m_trust;
};

HttpsTestServer* WinHttpPhases::s_server = nullptr;

TEST_F(WinHttpPhases, EachPhaseHasItsOwnTimeout)
{
    const Tovalin::Testing::SilentLocalListener silent;
    {
        // Connect (with the TLS handshake) limited; the others unlimited.
        OpenRequest open(silent.Port(), u"/");
        ASSERT_TRUE(WinHttpSetTimeouts(open.request, -1, 250, -1, -1));
        const auto start = Clock::now();
        EXPECT_FALSE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(800));
    }
    {
        OpenRequest open(s_server->Port(), u"/stall-headers");
        ASSERT_TRUE(WinHttpSetTimeouts(open.request, -1, -1, -1, 250));
        ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
        EXPECT_FALSE(WinHttpReceiveResponse(open.request, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
    }
    stallReleased.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stallReleased.store(false);
    {
        OpenRequest open(s_server->Port(), u"/stall-body");
        ASSERT_TRUE(WinHttpSetTimeouts(open.request, -1, -1, -1, 250));
        ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
        ASSERT_TRUE(WinHttpReceiveResponse(open.request, nullptr)) << GetLastError();
        char buffer[16];
        DWORD read = 0;
        ASSERT_TRUE(WinHttpReadData(open.request, buffer, sizeof(buffer), &read));
        EXPECT_EQ(std::string(buffer, read), "part");
        EXPECT_FALSE(WinHttpReadData(open.request, buffer, sizeof(buffer), &read));
        EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
    }
}

TEST_F(WinHttpPhases, CloseFromAnotherThreadAbortsABlockedCall)
{
    OpenRequest open(s_server->Port(), u"/stall-headers");
    ASSERT_TRUE(WinHttpSetTimeouts(open.request, -1, -1, -1, -1));
    ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
    HINTERNET request = open.request;
    // The close must come while the call waits, not before it starts (then
    // the call meets a closed handle): a loaded machine can hold this thread
    // back for a while between the flag and the wait.
    std::atomic<bool> calling = false;
    std::thread closer([request, &calling] {
        while (!calling.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WinHttpCloseHandle(request);
    });
    const auto start = Clock::now();
    calling.store(true);
    EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_OPERATION_CANCELLED);
    // The call has no time-out of its own: only the close ends it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    closer.join();
    open.request = nullptr;

    DWORD size = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WinHttpCloseHandle(request));
}

TEST_F(WinHttpPhases, CallsOutOfOrderReportTheHandleState)
{
    OpenRequest open(s_server->Port(), u"/stall-body");
    DWORD size = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(open.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    EXPECT_FALSE(WinHttpReceiveResponse(open.request, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    EXPECT_FALSE(WinHttpSendRequest(open.connection, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

// Every notification of one handle, in arrival order; the handle's context
// value points here.
class NotificationLog {
public:
    struct Entry {
        DWORD status = 0;
        DWORD length = 0;
        WINHTTP_ASYNC_RESULT result {};
        std::thread::id thread;
    };

    static void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length)
    {
        auto* log = reinterpret_cast<NotificationLog*>(context);
        Entry entry {status, length, {}, std::this_thread::get_id()};
        if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR)
            entry.result = *static_cast<WINHTTP_ASYNC_RESULT*>(information);
        std::lock_guard lock(log->m_mutex);
        log->m_entries.push_back(entry);
        log->m_changed.notify_all();
    }

    // Waits until `count` notifications have arrived; false after three seconds.
    bool WaitForCount(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(3), [&] { return m_entries.size() >= count; });
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

constexpr DWORD AllCompletionsAndHandles = 0x097E0C00;

// An asynchronous session with a request whose notifications go to `log`.
struct AsyncRequest {
    HINTERNET session = WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, WINHTTP_FLAG_ASYNC);
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    AsyncRequest(int port, const char16_t* path, NotificationLog& log)
    {
        connection = WinHttpConnect(session, u"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
        request = WinHttpOpenRequest(connection, u"GET", path, nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
        EXPECT_EQ(WinHttpSetStatusCallback(request, NotificationLog::Callback, AllCompletionsAndHandles, 0), nullptr);
        auto context = reinterpret_cast<DWORD_PTR>(&log);
        EXPECT_TRUE(WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)));
    }
    ~AsyncRequest()
    {
        if (request != nullptr)
            WinHttpCloseHandle(request);
        WinHttpCloseHandle(connection);
        WinHttpCloseHandle(session);
    }
};

TEST_F(WinHttpPhases, AsyncCompletionsArriveInOrderOnAnotherThreadAndClosingIsLast)
{
    NotificationLog log;
    AsyncRequest open(s_server->Port(), u"/async-body", log);

    ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
    ASSERT_TRUE(log.WaitForCount(1));
    ASSERT_TRUE(WinHttpReceiveResponse(open.request, nullptr)) << GetLastError();
    ASSERT_TRUE(log.WaitForCount(2));
    DWORD length = 0;
    DWORD size = sizeof(length);
    ASSERT_TRUE(WinHttpQueryHeaders(open.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
        &length, &size, nullptr));
    EXPECT_EQ(length, 100000u);

    std::vector<char> buffer(65536);
    std::size_t total = 0;
    for (std::size_t reads = 0;; ++reads) {
        ASSERT_TRUE(WinHttpReadData(open.request, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr));
        ASSERT_TRUE(log.WaitForCount(3 + reads));
        const auto last = log.Entries().back();
        ASSERT_EQ(last.status, WINHTTP_CALLBACK_STATUS_READ_COMPLETE);
        ASSERT_LE(last.length, buffer.size());
        if (last.length == 0)
            break;
        total += last.length;
    }
    EXPECT_EQ(total, 100000u);
    const std::size_t beforeClose = log.Entries().size();
    ASSERT_TRUE(WinHttpCloseHandle(open.request));
    open.request = nullptr;
    ASSERT_TRUE(log.WaitForCount(beforeClose + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), beforeClose + 1);
    EXPECT_EQ(entries[0].status, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
    EXPECT_EQ(entries[1].status, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
    EXPECT_EQ(entries.back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
    for (const auto& entry : entries)
        EXPECT_NE(entry.thread, std::this_thread::get_id());
}

TEST_F(WinHttpPhases, ClosingDuringAnAsyncReadCancelsItAndNothingFollowsTheClosingNotice)
{
    NotificationLog log;
    AsyncRequest open(s_server->Port(), u"/stall-body", log);
    ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(log.WaitForCount(1));
    ASSERT_TRUE(WinHttpReceiveResponse(open.request, nullptr));
    ASSERT_TRUE(log.WaitForCount(2));
    char buffer[64];
    ASSERT_TRUE(WinHttpReadData(open.request, buffer, sizeof(buffer), nullptr));
    ASSERT_TRUE(log.WaitForCount(3));
    EXPECT_EQ(log.Entries()[2].length, 4u);

    // The body stalls: this read stays pending until the handle closes.
    ASSERT_TRUE(WinHttpReadData(open.request, buffer, sizeof(buffer), nullptr));
    EXPECT_FALSE(WinHttpReadData(open.request, buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.Entries().size(), 3u);

    const auto start = Clock::now();
    ASSERT_TRUE(WinHttpCloseHandle(open.request));
    HINTERNET closed = open.request;
    open.request = nullptr;
    ASSERT_TRUE(log.WaitForCount(5));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(800));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3].status, WINHTTP_CALLBACK_STATUS_REQUEST_ERROR);
    EXPECT_EQ(entries[3].result.dwResult, API_READ_DATA);
    EXPECT_EQ(entries[3].result.dwError, ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_EQ(entries[4].status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
    EXPECT_FALSE(WinHttpReadData(closed, buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinHttpPhases, ClosingAnIdleAsyncRequestStillNotifiesTheClosing)
{
    NotificationLog log;
    AsyncRequest open(s_server->Port(), u"/stall-body", log);
    ASSERT_TRUE(WinHttpCloseHandle(open.request));
    open.request = nullptr;
    ASSERT_TRUE(log.WaitForCount(1));
    EXPECT_EQ(log.Entries()[0].status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
}

TEST(WinHttpAsync, CertificateFailuresArriveAsRequestErrors)
{
    const Tovalin::Testing::TrustTestCertificateAuthority trust;
    struct Case {
        Tovalin::Testing::TestCertificate certificate;
        DWORD error;
    };
    const Case cases[] = {
        {Tovalin::Testing::TestCertificate::WrongHost, ERROR_WINHTTP_SECURE_CERT_CN_INVALID},
        {Tovalin::Testing::TestCertificate::UntrustedCa, ERROR_WINHTTP_SECURE_INVALID_CA},
    };
    for (const Case& c : cases) {
        HttpsTestServer server(c.certificate);
        server.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("never", "text/plain");
        });
        server.Start();
        NotificationLog log;
        AsyncRequest open(server.Port(), u"/", log);
        ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0));
        ASSERT_TRUE(log.WaitForCount(1));
        const auto entry = log.Entries()[0];
        EXPECT_EQ(entry.status, WINHTTP_CALLBACK_STATUS_REQUEST_ERROR);
        EXPECT_EQ(entry.result.dwResult, API_SEND_REQUEST);
        EXPECT_EQ(entry.result.dwError, c.error);
        // The log must outlive the request's last notification.
        WinHttpCloseHandle(std::exchange(open.request, nullptr));
        ASSERT_TRUE(log.WaitForCount(2));
        EXPECT_EQ(log.Entries()[1].status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
    }
}

TEST(WinHttpStatusCallback, ReturnsThePreviousCallbackOrTheInvalidMarker)
{
    HINTERNET session = WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, WINHTTP_FLAG_ASYNC);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(WinHttpSetStatusCallback(session, NotificationLog::Callback, AllCompletionsAndHandles, 0), nullptr);
    EXPECT_EQ(WinHttpSetStatusCallback(session, nullptr, 0, 0), &NotificationLog::Callback);
    WinHttpCloseHandle(session);
    SetLastError(0);
    EXPECT_EQ(WinHttpSetStatusCallback(session, NotificationLog::Callback, AllCompletionsAndHandles, 0),
        WINHTTP_INVALID_STATUS_CALLBACK);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0x1), nullptr);
}

TEST(WinHttpQueryHeaders, ContentLengthAsANumberTakesOnlyA32BitDecimal)
{
    const Tovalin::Testing::TrustTestCertificateAuthority trust;
    struct Case {
        std::string header;
        bool found;
        DWORD value;
        DWORD error;
    };
    const Case cases[] = {
        {"Content-Length: 5\r\n", true, 5, 0},
        {"", false, 0, ERROR_WINHTTP_HEADER_NOT_FOUND},
        {"Content-Length: 4294967296\r\n", false, 0, ERROR_WINHTTP_INVALID_QUERY_REQUEST},
        {"Content-Length: 5x\r\n", false, 0, ERROR_WINHTTP_INVALID_QUERY_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string response = "HTTP/1.1 200 OK\r\n" + c.header + "Connection: close\r\n\r\nhello";
        Tovalin::Testing::RawResponseServer server(
            [&response](Tovalin::Testing::RawResponseServer::Connection& connection) { connection.Send(response); });
        server.Start();
        OpenRequest open(server.Port(), u"/");
        ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
        ASSERT_TRUE(WinHttpReceiveResponse(open.request, nullptr)) << GetLastError();
        DWORD value = 0;
        DWORD size = sizeof(value);
        SetLastError(0);
        EXPECT_EQ(WinHttpQueryHeaders(open.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                      &value, &size, nullptr)
                != FALSE,
            c.found);
        if (c.found)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(WinHttpQueryHeaders, TrailersAfterTheBodyStayOutOfTheResponseHead)
{
    const Tovalin::Testing::TrustTestCertificateAuthority trust;
    const std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Late\r\n"
                                 "Connection: close\r\n\r\n5\r\nhello\r\n0\r\nX-Late: yes\r\n\r\n";
    Tovalin::Testing::RawResponseServer server(
        [&response](Tovalin::Testing::RawResponseServer::Connection& connection) { connection.Send(response); });
    server.Start();
    OpenRequest open(server.Port(), u"/");
    ASSERT_TRUE(WinHttpSendRequest(open.request, nullptr, 0, nullptr, 0, 0, 0)) << GetLastError();
    ASSERT_TRUE(WinHttpReceiveResponse(open.request, nullptr)) << GetLastError();
    std::string body;
    char buffer[64];
    DWORD read = 0;
    while (WinHttpReadData(open.request, buffer, sizeof(buffer), &read) && read > 0)
        body.append(buffer, read);
    EXPECT_EQ(body, "hello");
    std::u16string head(4096, u'\0');
    DWORD size = static_cast<DWORD>(head.size() * sizeof(char16_t));
    ASSERT_TRUE(WinHttpQueryHeaders(open.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, head.data(), &size, nullptr));
    head.resize(size / sizeof(char16_t));
    EXPECT_NE(head.find(u"Trailer: X-Late"), std::u16string::npos);
    EXPECT_EQ(head.find(u"X-Late: yes"), std::u16string::npos);
}

} // namespace
