#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinHttp.h"

#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
    std::thread closer([request] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WinHttpCloseHandle(request);
    });
    const auto start = Clock::now();
    EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(800));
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

} // namespace
