/*
 * Runs WinHttpTransport against local HTTP and HTTPS servers and checks its results from end to
 * end: responses, redirects, size limits, failures, timeouts and cancellation. One plain and one
 * HTTPS server are shared by the whole suite and answer by fixed routes, while the transport is
 * new for each test. Tests usually fill a request and send it through Get, then compare the error
 * code, system error and message with a table. Stalling routes share one atomic flag with the
 * timeout test, which clears it before a request and sets it afterwards. The tests at the end call
 * ParseRawResponseHeaders directly, without a server.
 */
#include "tovalin/services/network/WinHttpTransport.h"

#include "tests/support/HttpsTestServer.h"
#include "tovalin/runtime/OperationCancelledException.h"

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <thread>

namespace Tovalin::Network {
namespace {

using Testing::HttpsTestServer;
using Testing::TestCertificate;

// A result without a response gives an empty string, so a comparison fails as an ordinary
// expectation instead of reading through an empty optional.
std::string BodyText(const HttpResult& result)
{
    return result.response ? std::string(result.response->body.begin(), result.response->body.end()) : std::string();
}

// Stalled handlers hold a server thread until the client has given up.
std::atomic<bool> stallReleased{false};

// Polls every 2 ms and gives up after 3 seconds, so a server thread comes free even if the flag is
// not set. The limit must stay well above the request timeout of the stall test, or the server
// would answer before the client gives up.
void StallUntilReleased()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!stallReleased.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ServeFixedRoutes(httplib::Server& routes, const std::string& plainHelloUrl)
{
    routes.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
        // Has a space and a tab on either side and two spaces inside: the outer ones must go and
        // the inner ones must stay.
        response.set_header("X-Padded", " \t inner  value \t");
        response.set_header("X-Dup", "one");
        response.set_header("X-Dup", "two");
        response.set_header("X-Seen-Agent", request.get_header_value("User-Agent"));
        response.set_header("X-Seen-Custom", request.get_header_value("X-Custom"));
        response.set_content("hello", "text/plain");
    });
    routes.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + ":" + request.body, "text/plain");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("nope", "text/plain");
    });
    routes.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/hello", 301);
    });
    routes.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop", 302);
    });
    // Captures the URL by copy, because the handler runs long after the argument of this function
    // is gone.
    routes.Get("/to-http", [plainHelloUrl](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plainHelloUrl, 302);
    });
    routes.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/file", 302);
    });
    // /chain/n takes n + 1 redirects to reach /hello: /chain/2 goes to /chain/1, /chain/0 and then
    // /hello, which makes three.
    routes.Get(R"(/chain/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const unsigned long left = std::stoul(request.matches[1]);
        response.set_redirect(left == 0 ? "/hello" : "/chain/" + std::to_string(left - 1), 302);
    });
    routes.Get(R"(/with-user/(.*))", [](const httplib::Request& request, httplib::Response& response) {
        // Location values that name user information, each pointing back here.
        const std::string authority = request.get_header_value("Host");
        // Anything but the first two forms gives a target without a scheme, which takes over https
        // from the request; the redirect table asks for it as "relative".
        const std::string form = request.matches[1];
        if (form == "absolute")
            response.set_redirect("https://user:pass@" + authority + "/hello", 302);
        else if (form == "user-only")
            response.set_redirect("https://user@" + authority + "/hello", 302);
        else
            response.set_redirect("//user:pass@" + authority + "/hello", 302);
    });
    // Sends a body whose length is announced up front, the counterpart to the chunked route below,
    // where the client learns the size only by reading.
    routes.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/octet-stream");
    });
    routes.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const std::size_t size = std::stoul(request.matches[1]);
        response.set_chunked_content_provider("application/octet-stream",
            [size, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                // Sends at most 10000 bytes a call and keeps count in the lambda's own state. For
                // 65537 that makes six full pieces and one of 5537, after which sent equals size
                // and the body is ended.
                const std::string piece(std::min<std::size_t>(size - sent, 10000), 'y');
                sent += piece.size();
                sink.write(piece.data(), piece.size());
                if (sent == size)
                    sink.done();
                return true;
            });
    });
    routes.Get(R"(/header/(\d+)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // Pads with ASCII and with a two-byte UTF-8 character.
        std::string value(std::stoul(request.matches[1]), 'h');
        // /header/0/70 gives 70 characters but 140 bytes, the difference that the header limit
        // test relies on.
        for (std::size_t i = std::stoul(request.matches[2]); i > 0; --i)
            value += "\xC3\xA9";
        response.set_header("X-Pad", value);
        response.set_content("ok", "text/plain");
    });
    routes.Get("/stall-headers", [](const httplib::Request&, httplib::Response& response) {
        StallUntilReleased();
        response.set_content("late", "text/plain");
    });
    routes.Get("/stall-body", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [step = 0](std::size_t, httplib::DataSink& sink) mutable {
            // The first call delivers "part", so the client already has the headers and some of
            // the body when the second call stalls. That puts the wait in the body phase and not
            // in the header phase.
            if (step++ == 0) {
                sink.write("part", 4);
                return true;
            }
            StallUntilReleased();
            sink.done();
            return true;
        });
    });
}

class WinHttpTransportTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first because its address is built into the /to-http route of the HTTPS server.
        // Routes are added to each server before it starts.
        s_plain = new HttpsTestServer(HttpsTestServer::Plain{});
        s_plain->Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("plain hello", "text/plain");
        });
        s_plain->Start();
        s_server = new HttpsTestServer();
        ServeFixedRoutes(s_server->Routes(), s_plain->Url("/hello"));
        s_server->Start();
    }

    static void TearDownTestSuite()
    {
        // Goes in the reverse order of creation, as the HTTPS server redirects to the plain one.
        delete s_server;
        delete s_plain;
    }

    // A url already set in the request wins over the path, so tests with an absolute URL pass an
    // empty path. The request is taken by value, so filling in the url leaves the caller's copy as
    // it was.
    HttpResult Get(const std::string& path, HttpRequest request = {})
    {
        if (request.url.empty())
            request.url = s_server->Url(path);
        return m_transport.Execute(request, CancellationToken());
    }

    static HttpsTestServer* s_server;
    static HttpsTestServer* s_plain;
    // Comes before the transport so that the test authority is trusted for as long as the
    // transport exists.
    Testing::TrustTestCertificateAuthority m_trust;
    Internal::WinHttpTransport m_transport{"Scrivlet-Test/1.0"};
};

HttpsTestServer* WinHttpTransportTest::s_server = nullptr;
HttpsTestServer* WinHttpTransportTest::s_plain = nullptr;

TEST_F(WinHttpTransportTest, ReturnsStatusHeadersBodyAndFinalUrl)
{
    HttpRequest request;
    request.headers = {{"X-Custom", "custom value"}};
    const HttpResult result = Get("/hello", request);
    ASSERT_EQ(result.error, HttpErrorCode::None) << result.message;
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 200u);
    EXPECT_EQ(result.response->finalUrl, s_server->Url("/hello"));
    EXPECT_EQ(BodyText(result), "hello");
    EXPECT_EQ(result.systemError, 0u);
    EXPECT_TRUE(result.message.empty());
    // Looked up in lower case although the server sends X-Padded, so the search has to ignore
    // case.
    EXPECT_EQ(FindHttpHeader(result.response->headers, "x-padded"), "inner  value");
    EXPECT_EQ(FindHttpHeader(result.response->headers, "X-Seen-Agent"), "Scrivlet-Test/1.0");
    EXPECT_EQ(FindHttpHeader(result.response->headers, "X-Seen-Custom"), "custom value");
    int duplicates = 0;
    // Adds one for each match. Both X-Dup lines must be kept as separate headers, not joined and
    // not reduced to the last one.
    for (const HttpHeader& header : result.response->headers)
        duplicates += header.name == "X-Dup";
    EXPECT_EQ(duplicates, 2);
}

TEST_F(WinHttpTransportTest, SendsBodyAndAnswersErrorStatusesAsResponses)
{
    HttpRequest post;
    post.method = "POST";
    post.body = {'a', 'b', 'c'};
    const HttpResult echoed = Get("/echo", post);
    ASSERT_EQ(echoed.error, HttpErrorCode::None) << echoed.message;
    EXPECT_EQ(BodyText(echoed), "POST:abc");

    const HttpResult missing = Get("/missing");
    // A 404 is still a completed exchange: the error stays None and the status and body are
    // delivered as with any other answer.
    ASSERT_EQ(missing.error, HttpErrorCode::None) << missing.message;
    EXPECT_EQ(missing.response->statusCode, 404u);
    EXPECT_EQ(BodyText(missing), "nope");
}

TEST_F(WinHttpTransportTest, EmptyUserAgentSendsTheDefault)
{
    // Uses a transport of its own, since the agent is given at construction and the fixture's has
    // a name.
    Internal::WinHttpTransport transport("");
    HttpRequest request;
    request.url = s_server->Url("/hello");
    const HttpResult result = transport.Execute(request, CancellationToken());
    ASSERT_EQ(result.error, HttpErrorCode::None) << result.message;
    EXPECT_EQ(FindHttpHeader(result.response->headers, "X-Seen-Agent"), "Tovalin.Network/0.1");
}

TEST_F(WinHttpTransportTest, FollowsRedirectsOnlyAsThePolicySays)
{
    struct Case {
        const char* name;
        std::string path;
        bool follow;
        bool allowHttpsToHttp;
        std::uint32_t maxRedirects;
        HttpErrorCode error;
        std::uint32_t status;
        std::string finalUrl;
    };
    // The two /chain rows fix the edge of the limit of 3: /chain/2 needs exactly three redirects
    // and lands, /chain/3 needs four and fails. A refused step from https to http isn't an error
    // but returns the 302 itself, whereas a target with another scheme or with user information
    // fails even if redirects are followed. Status and final URL aren't compared in the failing
    // rows.
    const Case cases[] = {
        {"not followed", "/redirect", false, false, 5, HttpErrorCode::None, 301, s_server->Url("/redirect")},
        {"followed", "/redirect", true, false, 5, HttpErrorCode::None, 200, s_server->Url("/hello")},
        {"loop beyond the limit", "/loop", true, false, 3, HttpErrorCode::RedirectFailed, 0, ""},
        {"https to http refused", "/to-http", true, false, 5, HttpErrorCode::None, 302, s_server->Url("/to-http")},
        {"https to http allowed", "/to-http", true, true, 5, HttpErrorCode::None, 200, s_plain->Url("/hello")},
        {"to another scheme", "/to-ftp", true, true, 5, HttpErrorCode::RedirectFailed, 0, ""},
        {"as many as allowed", "/chain/2", true, false, 3, HttpErrorCode::None, 200, s_server->Url("/hello")},
        {"one more than allowed", "/chain/3", true, false, 3, HttpErrorCode::RedirectFailed, 0, ""},
        {"user and password in the target", "/with-user/absolute", true, false, 5, HttpErrorCode::RedirectFailed,
            0, ""},
        {"user in the target", "/with-user/user-only", true, false, 5, HttpErrorCode::RedirectFailed, 0, ""},
        {"user in a scheme-relative target", "/with-user/relative", true, false, 5, HttpErrorCode::RedirectFailed,
            0, ""},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.followRedirects = c.follow;
        request.allowHttpsToHttpRedirect = c.allowHttpsToHttp;
        request.maxRedirects = c.maxRedirects;
        const HttpResult result = Get(c.path, request);
        EXPECT_EQ(result.error, c.error) << c.name << ": " << result.message;
        if (c.error == HttpErrorCode::RedirectFailed) {
            EXPECT_EQ(result.systemError, 12156u) << c.name;
            EXPECT_EQ(result.message, "WinHttpReceiveResponse failed with Windows error 12156") << c.name;
        }
        if (c.error == HttpErrorCode::None && result.response) {
            EXPECT_EQ(result.response->statusCode, c.status) << c.name;
            EXPECT_EQ(result.response->finalUrl, c.finalUrl) << c.name;
        }
    }
}

TEST_F(WinHttpTransportTest, BodyLimitHoldsWithAndWithoutContentLength)
{
    struct Case {
        std::string path;
        std::uint64_t limit;
        HttpErrorCode error;
    };
    // The limit is inclusive: 65536 bytes pass and 65537 fail, whether the size is announced or
    // the body comes in chunks. The 300000 row passes the limit long before the body ends.
    const Case cases[] = {
        {"/sized/65536", 65536, HttpErrorCode::None},
        {"/sized/65537", 65536, HttpErrorCode::ResponseBodyTooLarge},
        {"/chunked/65536", 65536, HttpErrorCode::None},
        {"/chunked/65537", 65536, HttpErrorCode::ResponseBodyTooLarge},
        {"/chunked/300000", 65536, HttpErrorCode::ResponseBodyTooLarge},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.maxResponseBodyBytes = c.limit;
        const HttpResult result = Get(c.path, request);
        EXPECT_EQ(result.error, c.error) << c.path << ": " << result.message;
        if (c.error == HttpErrorCode::None) {
            // The passing rows ask for exactly as many bytes as the limit, so the limit doubles as
            // the expected size.
            EXPECT_EQ(result.response->body.size(), c.limit) << c.path;
        } else {
            EXPECT_EQ(result.systemError, 122u);
            EXPECT_EQ(result.message, "HTTP response body exceeds its configured limit");
        }
    }
}

TEST_F(WinHttpTransportTest, HeaderLimitCountsCharactersThenUtf8Bytes)
{
    // Measure the block once: status line, "Name: value" lines and the blank line.
    const HttpResult probe = Get("/header/100/0");
    ASSERT_EQ(probe.error, HttpErrorCode::None) << probe.message;
    // Starts with the status line and 2 for the blank line; each header then adds its name, ": "
    // as 2, its value and CRLF as 2. All the text is ASCII here, so characters and bytes are the
    // same number.
    std::uint64_t blockCharacters = std::string("HTTP/1.1 200 OK\r\n").size() + 2;
    for (const HttpHeader& header : probe.response->headers)
        blockCharacters += header.name.size() + 2 + header.value.size() + 2;

    struct Case {
        const char* name;
        std::string path;
        std::uint64_t limit;
        HttpErrorCode error;
    };
    // Call the measured block B. With /header/0/70 the block has B - 30 characters but B - 100 +
    // 140 = B + 40 bytes. A limit of B - 1 therefore lets the characters through and refuses the
    // bytes, and B + 40 is the smallest limit that admits both.
    const Case cases[] = {
        {"block at the limit", "/header/100/0", blockCharacters, HttpErrorCode::None},
        {"block one over", "/header/100/0", blockCharacters - 1, HttpErrorCode::ResponseHeadersTooLarge},
        // 70 two-byte characters replace 100 one-byte ones: fewer characters, more bytes.
        {"UTF-8 bytes over", "/header/0/70", blockCharacters - 1, HttpErrorCode::ResponseHeadersTooLarge},
        {"UTF-8 bytes within", "/header/0/70", blockCharacters + 40, HttpErrorCode::None},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.maxResponseHeaderBytes = c.limit;
        const HttpResult result = Get(c.path, request);
        EXPECT_EQ(result.error, c.error) << c.name << ": " << result.message;
        if (c.error != HttpErrorCode::None) {
            EXPECT_EQ(result.systemError, 12182u);
            EXPECT_EQ(result.message, "HTTP response headers exceed their configured limit");
        }
    }
}

TEST_F(WinHttpTransportTest, ConnectionAndCertificateFailuresMapToTheirCodes)
{
    // Both servers live until the end of the test, because the table below only keeps their
    // addresses as text.
    HttpsTestServer wrongHost(TestCertificate::WrongHost);
    wrongHost.Start();
    HttpsTestServer untrusted(TestCertificate::UntrustedCa);
    untrusted.Start();

    struct Case {
        const char* name;
        std::string url;
        HttpErrorCode error;
        std::uint32_t systemError;
        std::string message;
    };
    // The first three rows fail while the request is sent, so their message names
    // WinHttpSendRequest and the system error. The last two are refused because of the URL itself:
    // the byte FF can't occur in UTF-8, and 99999 is above 65535, the highest port. They report
    // InvalidRequest with a message of their own.
    const Case cases[] = {
        {"refused", "https://127.0.0.1:" + std::to_string(Testing::UnusedLocalPort()) + "/",
            HttpErrorCode::ConnectionFailed, 12029, "WinHttpSendRequest failed with Windows error 12029"},
        {"wrong host", wrongHost.Url("/"), HttpErrorCode::SecureConnectionFailed, 12038,
            "WinHttpSendRequest failed with Windows error 12038"},
        {"untrusted CA", untrusted.Url("/"), HttpErrorCode::SecureConnectionFailed, 12045,
            "WinHttpSendRequest failed with Windows error 12045"},
        {"invalid UTF-8", "https://127.0.0.1/\xFF", HttpErrorCode::InvalidRequest, 1113,
            "the URL or HTTP method is not valid UTF-8"},
        {"bad port", "https://127.0.0.1:99999/", HttpErrorCode::InvalidRequest, 12005,
            "WinHTTP rejected the absolute URL"},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.timeoutMs = 5000;
        const HttpResult result = Get("", request);
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.systemError, c.systemError) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_FALSE(result.response) << c.name;
    }
}

TEST_F(WinHttpTransportTest, EachStalledPhaseTimesOut)
{
    // Must stay alive for the whole loop, as the handshake case connects to its port and waits
    // there for an answer.
    const Testing::SilentLocalListener silent;
    const std::string silentUrl = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/";

    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"handshake", silentUrl},
        {"response headers", s_server->Url("/stall-headers")},
        {"body", s_server->Url("/stall-body")},
    };
    for (const Case& c : cases) {
        // Has to be cleared before the request goes out, or the handler would find it still set by
        // the previous case and answer at once.
        stallReleased.store(false);
        HttpRequest request;
        request.url = c.url;
        request.timeoutMs = 300;
        const auto start = std::chrono::steady_clock::now();
        const HttpResult result = Get("", request);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.error, HttpErrorCode::TimedOut) << c.name << ": " << result.message;
        EXPECT_EQ(result.systemError, 12002u) << c.name;
        // Leaves room above the 300 ms timeout for slow machines but stays far below the 3 seconds
        // after which a handler answers by itself, so the end must come from the client's timeout.
        EXPECT_LT(elapsed, std::chrono::milliseconds(900)) << c.name;
        stallReleased.store(true);
        // Gives a handler, which looks at the flag every 2 ms, time to see it set before the next
        // case clears it again. Without the pause a handler could miss the release and hold its
        // server thread for the full limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(WinHttpTransportTest, CancellationBeforeTheExchangeThrows)
{
    // A token of an operation that is already gone reports cancellation.
    AsyncOperationCompleter completer = Tovalin::Internal::AsyncOperationState::Create(DispatcherHandle());
    // The token has to be taken while the completer still holds the operation; the assignment
    // below then lets go of it, and the token is left behind.
    const CancellationToken token = completer.GetCancellationToken();
    completer = AsyncOperationCompleter();
    HttpRequest request;
    request.url = s_server->Url("/hello");
    // Cancellation comes as an exception and not as an error code in the result, unlike the
    // failures tested above.
    EXPECT_THROW(m_transport.Execute(request, token), OperationCancelledException);
}

TEST(ParseRawResponseHeaders, KeepsNamesTrimsValuesAndRefusesBadLines)
{
    struct Case {
        const char* name;
        std::string block;
        // An empty optional means the whole block must be refused, which differs from an empty
        // list: the empty block is accepted and simply has no headers.
        std::optional<std::vector<std::pair<std::string, std::string>>> expected;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The first line is passed over without a check, so "S" serves as well as a status line. Names
    // are kept exactly as sent, even with a space before the colon, while values lose outer spaces
    // and tabs. A CR that no LF follows refuses the block, and so does a line with no name or no
    // colon.
    const Case cases[] = {
        {"trimmed", "HTTP/1.1 200 OK\r\nA: \t x y \t\r\nb:z\r\n\r\n", Pairs{{"A", "x y"}, {"b", "z"}}},
        {"stops at the blank line", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nB: 2\r\n", Pairs{{"A", "1"}}},
        {"last line without CRLF", "HTTP/1.1 200 OK\r\nA: 1", Pairs{{"A", "1"}}},
        {"name kept as sent", "HTTP/1.1 200 OK\r\nX-Name : v\r\n", Pairs{{"X-Name ", "v"}}},
        {"duplicates kept", "S\r\nA: 1\r\nA: 2\r\n", Pairs{{"A", "1"}, {"A", "2"}}},
        {"empty block", "", Pairs{}},
        {"bare LF lines", "HTTP/1.1 200 OK\nA: 1\nB: 2\n\nC: 3\n", Pairs{{"A", "1"}, {"B", "2"}}},
        {"LF inside a CRLF block", "HTTP/1.1 200 OK\r\nV: \"1\nX-Hidden: injected\"\r\n\r\n",
            Pairs{{"V", "\"1"}, {"X-Hidden", "injected\""}}},
        {"stray CR in a value", "HTTP/1.1 200 OK\r\nA: 1\r2\r\n\r\n", std::nullopt},
        {"stray CR ends the block", "HTTP/1.1 200 OK\r\nA: 1\r", std::nullopt},
        {"leading colon", "HTTP/1.1 200 OK\r\n: v\r\n", std::nullopt},
        {"no colon", "HTTP/1.1 200 OK\r\nnonsense\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = Internal::ParseRawResponseHeaders(c.block);
        // Checked first so that a block accepted or refused against expectation stops here; after
        // that, a refused block has nothing more to compare.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (!parsed)
            continue;
        Pairs pairs;
        for (const HttpHeader& header : *parsed)
            pairs.emplace_back(header.name, header.value);
        EXPECT_EQ(pairs, *c.expected) << c.name;
    }
}

} // namespace
} // namespace Tovalin::Network
