/*
 * Runs WinHttpTransport against local servers that send raw, often malformed, response bytes, and
 * checks the error code, system error and message or the parsed response that comes back. The
 * cases cover redirects that cross origins or carry user information, line endings in headers,
 * contradictory or huge content lengths, oversized headers and broken status lines. Most tests are
 * tables of cases, and those that need one fixed answer go through Fetch, which starts a server
 * for a single request. Text a handler captures by reference must be complete before its server
 * starts.
 */
#include "tovalin/services/network/WinHttpTransport.h"

#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace Tovalin::Network {
namespace {

using Testing::RawResponseServer;

// The path of a raw request head ("GET /path HTTP/1.1...").
std::string RequestPath(const std::string& head)
{
    // For "GET /path HTTP/1.1" the first space is at 3, so start is 4; the next space is at 9,
    // which gives the 5 characters "/path". Without any space npos + 1 wraps to 0 and the whole
    // text comes back, which matches none of the routes.
    const auto start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

bool HeadHasLine(const std::string& head, const std::string& line)
{
    // The CRLF on both sides makes this a whole-line match: a longer line that merely contains the
    // text doesn't count, nor does the request line, which has no CRLF before it. Case and spacing
    // must be the same too.
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The empty body and the close end the exchange here, so the next hop arrives as a request of its
// own whose head can be examined.
std::string Redirect(const std::string& location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Content-Length has to stay equal to the length of the body text, 6 for "landed".
const std::string landed = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nlanded";

class HostileServerTest : public testing::Test {
protected:
    HttpResult Execute(HttpRequest request) { return m_transport.Execute(request, CancellationToken()); }

    // Serves `response` to every request and runs one request against it.
    HttpResult Fetch(std::string response, HttpRequest request = {})
    {
        // The handler refers to the response parameter, which outlives this local server. The
        // request's own url and timeout are overwritten below, so callers can set only the other
        // fields.
        RawResponseServer server([&response](RawResponseServer::Connection& connection) { connection.Send(response); });
        server.Start();
        request.url = server.Url("/feed");
        request.timeoutMs = 5000;
        return Execute(request);
    }

    // Declared before the transport, so the test authority is trusted before the transport is
    // built and until after it is destroyed.
    Testing::TrustTestCertificateAuthority m_trust;
    Internal::WinHttpTransport m_transport{"Scrivlet-Test/1.0"};
};

TEST_F(HostileServerTest, RedirectsCarryCredentialsOnlyWithinTheOrigin)
{
    // The servers need each other's addresses, so the handlers capture these strings by reference.
    // They are filled once all three servers exist and before the first one starts, so no handler
    // reads them while they change.
    std::string originUrl;
    std::string otherUrl;
    std::string plainUrl;
    // Each server answers by path; every other path lands.
    const auto route = [&](RawResponseServer::Connection& connection) {
        const std::string path = RequestPath(connection.RequestHead());
        if (path == "/same")
            connection.Send(Redirect("/landing"));
        else if (path == "/to-other-port")
            connection.Send(Redirect(otherUrl + "/landing"));
        else if (path == "/to-plain")
            connection.Send(Redirect(plainUrl + "/landing"));
        else if (path == "/away-and-back")
            connection.Send(Redirect(otherUrl + "/back"));
        else if (path == "/back")
            connection.Send(Redirect(originUrl + "/landing"));
        else
            connection.Send(landed);
    };
    RawResponseServer origin(route);
    RawResponseServer other(route);
    RawResponseServer plain(RawResponseServer::Plain{}, route);
    originUrl = origin.Url("");
    otherUrl = other.Url("");
    plainUrl = plain.Url("");
    origin.Start();
    other.Start();
    plain.Start();

    struct Case {
        const char* name;
        std::string path;
        const RawResponseServer* landing;
        bool credentialsArrive;
    };
    // The last row goes from the origin to other's /back and then to the origin's /landing.
    // Credentials dropped on the first hop must not return on the second, although the final
    // server is the one they were meant for.
    const Case cases[] = {
        {"same origin", "/same", &origin, true},
        {"another port", "/to-other-port", &other, false},
        {"https to http", "/to-plain", &plain, false},
        {"away and back to the origin", "/away-and-back", &origin, false},
    };
    const std::vector<std::string> credentials
        = {"Authorization: Bearer secret", "Proxy-Authorization: Basic cHJveHk6cHc=", "Cookie: session=1"};
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = origin.Url(c.path);
        request.followRedirects = true;
        // Needed by the https to http case, which would otherwise stop at the redirect and not
        // reach its landing server.
        request.allowHttpsToHttpRedirect = true;
        request.timeoutMs = 5000;
        for (const std::string& line : credentials) {
            const auto colon = line.find(':');
            // Splits "Cookie: session=1" at the colon; adding 2 skips the colon and the space, so
            // the value is "session=1".
            request.headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
        }
        // An ordinary header has to survive every redirect, which shows that only the credentials
        // are taken out.
        request.headers.push_back({"X-Plain", "kept"});
        const HttpResult result = Execute(request);
        ASSERT_EQ(result.error, HttpErrorCode::None) << c.name << ": " << result.message;
        EXPECT_EQ(result.response->finalUrl, c.landing->Url("/landing")) << c.name;
        const std::vector<std::string> heads = c.landing->RequestHeads();
        ASSERT_FALSE(heads.empty()) << c.name;
        // The landing is the last hop of a case, so its request is the newest head on that server;
        // the path check below confirms it.
        const std::string& head = heads.back();
        ASSERT_EQ(RequestPath(head), "/landing") << c.name;
        for (const std::string& line : credentials)
            EXPECT_EQ(HeadHasLine(head, line), c.credentialsArrive) << c.name << ": " << line;
        EXPECT_TRUE(HeadHasLine(head, "X-Plain: kept")) << c.name;
        EXPECT_TRUE(HeadHasLine(origin.RequestHeads().front(), credentials.front())) << c.name;
    }
}

TEST_F(HostileServerTest, RedirectNamingCredentialsIsRefusedBeforeItIsFollowed)
{
    std::string authority;
    RawResponseServer server([&authority](RawResponseServer::Connection& connection) {
        if (RequestPath(connection.RequestHead()) == "/start")
            connection.Send(Redirect("https://user:pass@" + authority + "/landing"));
        else
            connection.Send(landed);
    });
    // Put together from the port before the server starts, because the handler reads it by
    // reference.
    authority = "127.0.0.1:" + std::to_string(server.Port());
    server.Start();
    HttpRequest request;
    request.url = server.Url("/start");
    request.followRedirects = true;
    request.timeoutMs = 5000;
    const HttpResult result = Execute(request);
    EXPECT_EQ(result.error, HttpErrorCode::RedirectFailed) << result.message;
    EXPECT_EQ(result.systemError, 12156u);
    EXPECT_FALSE(result.response);
    // A single recorded request shows that the refusal came before the landing was asked for, not
    // after its answer.
    EXPECT_EQ(server.RequestHeads().size(), 1u);
}

TEST_F(HostileServerTest, HeaderLinesEndAtEveryLineFeed)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string response;
        Pairs headers;
    };
    // In the second row a quotation mark opens before the bare LF and closes after it. Quotes
    // don't hold a line together, so it becomes two headers, each keeping its own half of the
    // quotes.
    const Case cases[] = {
        {"bare LF throughout", "HTTP/1.1 200 OK\nContent-Length: 2\nX-A: 1\nConnection: close\n\nok",
            Pairs{{"Content-Length", "2"}, {"X-A", "1"}, {"Connection", "close"}}},
        {"a bare LF inside a CRLF block",
            "HTTP/1.1 200 OK\r\nX-Feed-Version: \"1\nX-Hidden: injected\"\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nok",
            Pairs{{"X-Feed-Version", "\"1"}, {"X-Hidden", "injected\""}, {"Content-Length", "2"},
                {"Connection", "close"}}},
    };
    for (const Case& c : cases) {
        const HttpResult result = Fetch(c.response);
        ASSERT_EQ(result.error, HttpErrorCode::None) << c.name << ": " << result.message;
        EXPECT_EQ(result.response->statusCode, 200u) << c.name;
        // Comparing the whole list in order also catches an extra, missing or reordered header,
        // not just a wrong value.
        Pairs headers;
        for (const HttpHeader& header : result.response->headers)
            headers.emplace_back(header.name, header.value);
        EXPECT_EQ(headers, c.headers) << c.name;
        EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), "ok") << c.name;
    }
}

TEST_F(HostileServerTest, ContentLengthIsAClaimNotAnAllocation)
{
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::string response;
        std::uint64_t bodyLimit;
        HttpErrorCode error;
        std::uint32_t systemError;
        std::string body;
    };
    // The largest claim equals 2^64 - 1 and is expected to succeed with the three bytes sent,
    // while the terabyte claim fails as a broken connection. Two different lengths are refused as
    // malformed even though abcde also exceeds that row's body limit of 4, so the length conflict
    // must win over the limit. Repeating one same length is accepted.
    const Case cases[] = {
        {"a terabyte claimed, three bytes sent", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nabc",
            unlimited, HttpErrorCode::ConnectionFailed, 12030, ""},
        {"the largest length claimed", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc",
            unlimited, HttpErrorCode::None, 0, "abc"},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 4,
            HttpErrorCode::InvalidResponse, 12152, ""},
        {"two different lengths in one field", "HTTP/1.1 200 OK\r\nContent-Length: 3, 5\r\n\r\nabcde", unlimited,
            HttpErrorCode::InvalidResponse, 12152, ""},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nabcde",
            unlimited, HttpErrorCode::None, 0, "abcde"},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.maxResponseBodyBytes = c.bodyLimit;
        HttpResult result;
        // Reserving memory for the claimed size could throw, so an exception is reported as a
        // failure of the case. The result is declared outside because the macro puts the statement
        // in a block of its own.
        ASSERT_NO_THROW(result = Fetch(c.response, request)) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name << ": " << result.message;
        EXPECT_EQ(result.systemError, c.systemError) << c.name;
        if (c.error == HttpErrorCode::InvalidResponse) {
            EXPECT_EQ(result.message, "WinHTTP returned malformed response headers") << c.name;
        }
        if (result.response) {
            EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), c.body) << c.name;
        }
    }
}

TEST_F(HostileServerTest, OversizedHeadersFailWithTheHeaderLimit)
{
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    // Each writer stops at the first refused write, and after a bounded count.
    const auto flood = [](RawResponseServer::Connection& connection) {
        if (!connection.Send("HTTP/1.1 200 OK\r\n"))
            return;
        const std::string padding(100, 'f');
        // Each line takes 113 to 117 bytes, so 65536 is passed after fewer than 600 lines, while
        // the full count would send more than 4.5 million bytes.
        for (int i = 0; i < 40000 && connection.Send("X-Flood-" + std::to_string(i) + ": " + padding + "\r\n"); ++i) {
        }
    };
    const auto endlessContinue = [](RawResponseServer::Connection& connection) {
        // One answer is only 25 bytes, so no single block comes near the limit; the failure has to
        // come from the answers taken together.
        for (int i = 0; i < 200000 && connection.Send("HTTP/1.1 100 Continue\r\n\r\n"); ++i) {
        }
    };
    const auto longLine = [](RawResponseServer::Connection& connection) {
        // 150 * 1024 is 153600 characters in one line, above both 65536 and 100 KiB.
        connection.Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(150 * 1024, 'l') + "\r\n\r\n");
    };
    struct Case {
        const char* name;
        RawResponseServer::Responder responder;
        std::uint64_t headerLimit;
    };
    // The rows with the unlimited value expect the same failure, so headers must stay bounded even
    // when the caller sets no bound.
    const Case cases[] = {
        {"a flood of header lines", flood, 65536},
        {"a flood of header lines without a caller's limit", flood, unlimited},
        {"endless interim answers", endlessContinue, 65536},
        {"one header line over 100 KiB", longLine, 65536},
        {"one header line over 100 KiB without a caller's limit", longLine, unlimited},
    };
    for (const Case& c : cases) {
        RawResponseServer server(c.responder);
        server.Start();
        HttpRequest request;
        request.url = server.Url("/feed");
        request.maxResponseHeaderBytes = c.headerLimit;
        // Twice the 5 seconds allowed below, so a case can't pass by running into the timeout.
        request.timeoutMs = 10000;
        const auto start = std::chrono::steady_clock::now();
        const HttpResult result = Execute(request);
        EXPECT_EQ(result.error, HttpErrorCode::ResponseHeadersTooLarge) << c.name << ": " << result.message;
        EXPECT_EQ(result.systemError, 12182u) << c.name;
        EXPECT_EQ(result.message, "HTTP response headers exceed their configured limit") << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    }
}

TEST_F(HostileServerTest, AnswersWithoutAValidStatusLineAreInvalidResponses)
{
    // Completes an otherwise valid response, so in the rows that use it the status line alone is
    // the reason for the refusal.
    const std::string tail = "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    struct Case {
        const char* name;
        std::string response;
    };
    const Case cases[] = {
        {"garbage", "garbage\r\n\r\n"},
        {"HTTP/0.9, a body without a status line", "<html>hello</html>"},
        {"a four-digit status", "HTTP/1.1 1000 Big" + tail},
        {"a status below 100", "HTTP/1.1 099 Low" + tail},
        {"a status above 599", "HTTP/1.1 600 High" + tail},
        {"a status that is not a number", "HTTP/1.1 abc Words" + tail},
    };
    for (const Case& c : cases) {
        const HttpResult result = Fetch(c.response);
        EXPECT_EQ(result.error, HttpErrorCode::InvalidResponse) << c.name << ": " << result.message;
        EXPECT_EQ(result.systemError, 12152u) << c.name;
        EXPECT_EQ(result.message, "WinHTTP returned malformed response headers") << c.name;
        EXPECT_FALSE(result.response) << c.name;
    }
}

} // namespace
} // namespace Tovalin::Network
