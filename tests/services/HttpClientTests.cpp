/*
 * Tests request validation and the asynchronous client around a transport. SendAsync passes a
 * valid request through a bounded queue to worker threads, which call the transport, and the
 * result comes back through the caller's dispatcher. Most client tests use a scripted transport
 * that can hold a call, so that they control which request runs and which waits. They start
 * requests, wait for the transport to be entered, then release, cancel or destroy, and pump the
 * dispatcher to see what was delivered. The last test sends real requests to a local HTTPS server.
 */
#include "tovalin/services/network/HttpClient.h"

#include "tests/runtime/DispatcherPump.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Tovalin::Network {
namespace {

using Testing::PumpUntil;

HttpRequest RequestTo(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Validation returns the first broken rule as an error, or nothing for a valid request. Each case
// changes one otherwise valid request, so the expected message belongs to that change.
TEST(ValidateHttpRequest, FirstBrokenRuleDecides)
{
    struct Case {
        const char* name;
        HttpRequest request;
        std::string userAgent;
        std::optional<HttpErrorCode> code;
        std::string message;
    };
    // Starts from a valid URL and default fields, then lets the case change just what it needs.
    // The request is built anew for each call, so cases cannot affect each other.
    auto with = [](auto change) {
        HttpRequest request = RequestTo("https://example.test/path");
        change(request);
        return request;
    };
    const std::string hostUrl = "https://example.test/";
    const std::string invalid = "the URL is empty or exceeds the 16 KiB limit";
    const std::string noHost = "the URL must contain a host and cannot embed credentials";
    const std::string badMethod = "the HTTP method is not a valid token";
    const std::string redirectRule = "automatic redirects require a GET or HEAD request without a body";
    const std::string badHeader = "an HTTP request header is invalid";
    const auto E = HttpErrorCode::InvalidRequest;
    // Sizes are tested on both sides of their limits. The host URL has 21 bytes, so 16363 letters
    // fill it to exactly 16384 and one more is refused. For headers, the name "X" and 65531 value
    // bytes make 65532, which passes, while 65533 fails against 65536: four bytes are counted
    // beyond this header's name and value. The case with a line feed in the agent also has a bad
    // header name, which shows that the agent is checked before the headers. A redirect limit of
    // zero matters only when redirects are followed.
    const Case cases[] = {
        {"URL of 16384 bytes", RequestTo(hostUrl + std::string(16384 - hostUrl.size(), 'a')), "", std::nullopt, ""},
        {"URL of 16385 bytes", RequestTo(hostUrl + std::string(16385 - hostUrl.size(), 'a')), "", E, invalid},
        {"empty URL", RequestTo(""), "", E, invalid},
        {"mailto", RequestTo("mailto:someone@example.test"), "", E, "the URL must be absolute"},
        {"upper-case scheme", RequestTo("HTTPS://example.test"), "", std::nullopt, ""},
        {"ftp", RequestTo("ftp://example.test/file"), "", HttpErrorCode::UnsupportedScheme,
            "only HTTP and HTTPS URLs are supported"},
        {"empty authority", RequestTo("https:///path"), "", E, noHost},
        {"query right after slashes", RequestTo("https://?q"), "", E, noHost},
        {"user information", RequestTo("https://user@example.test/"), "", E, noHost},
        {"port, query and fragment", RequestTo("https://example.test:8443/a?b=c#d"), "", std::nullopt, ""},
        {"lower-case get", with([](HttpRequest& r) { r.method = "get"; }), "", std::nullopt, ""},
        {"method with space", with([](HttpRequest& r) { r.method = "GE T"; }), "", E, badMethod},
        {"method with slash", with([](HttpRequest& r) { r.method = "GET/"; }), "", E, badMethod},
        {"method of 65 bytes", with([](HttpRequest& r) { r.method = std::string(65, 'G'); }), "", E, badMethod},
        {"zero time-out", with([](HttpRequest& r) { r.timeoutMs = 0; }), "", E, "the request timeout must be positive"},
        {"head with body", with([](HttpRequest& r) { r.method = "head"; r.body = {1}; }), "", E,
            "HEAD requests must not contain a body"},
        {"POST redirects", with([](HttpRequest& r) { r.method = "POST"; r.followRedirects = true; }), "", E,
            redirectRule},
        {"GET with body redirects", with([](HttpRequest& r) { r.body = {1}; r.followRedirects = true; }), "", E,
            redirectRule},
        {"zero redirect limit", with([](HttpRequest& r) { r.followRedirects = true; r.maxRedirects = 0; }), "", E,
            "automatic redirects require a nonzero redirect limit"},
        {"POST without redirects", with([](HttpRequest& r) { r.method = "POST"; r.maxRedirects = 0; }), "",
            std::nullopt, ""},
        {"zero body limit", with([](HttpRequest& r) { r.maxResponseBodyBytes = 0; }), "", E,
            "response byte limits must be nonzero"},
        {"agent with line feed", with([](HttpRequest& r) { r.headers = {{"Bad Name", "v"}}; }), "agent\n", E,
            "the HTTP user agent contains invalid characters"},
        {"agent with tab and UTF-8", RequestTo(hostUrl), "agent\t\xC3\xA9", std::nullopt, ""},
        {"Accept and accept", with([](HttpRequest& r) { r.headers = {{"Accept", "a"}, {"accept", "b"}}; }), "", E,
            "HTTP request header names must be unique"},
        {"value with tab", with([](HttpRequest& r) { r.headers = {{"X-A", "a\tb"}}; }), "", std::nullopt, ""},
        {"value with line feed", with([](HttpRequest& r) { r.headers = {{"X-A", "a\nb"}}; }), "", E, badHeader},
        {"empty name", with([](HttpRequest& r) { r.headers = {{"", "v"}}; }), "", E, badHeader},
        {"65532 header bytes", with([](HttpRequest& r) { r.headers = {{"X", std::string(65531, 'v')}}; }), "",
            std::nullopt, ""},
        {"65533 header bytes", with([](HttpRequest& r) { r.headers = {{"X", std::string(65532, 'v')}}; }), "", E,
            "request headers exceed the 64 KiB limit"},
    };
    for (const Case& c : cases) {
        const auto error = ValidateHttpRequest(c.request, c.userAgent);
        // This must be an ASSERT: it ends the test on a mismatch, so the code below can
        // dereference both the error and the expected code.
        ASSERT_EQ(error.has_value(), c.code.has_value()) << c.name << (error ? ": " + error->message : "");
        if (!error)
            continue;
        EXPECT_EQ(error->code, *c.code) << c.name;
        EXPECT_EQ(error->systemError, 0u) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
    }
}

// A transport whose answer the test chooses; it can hold a call until released.
class ScriptedTransport : public IHttpTransport {
public:
    // Execute calls this after releasing the mutex, so a test may replace it only while no call is
    // running.
    std::function<HttpResult(const HttpRequest&)> answer = [](const HttpRequest&) {
        return HttpResult{HttpResponse{200, "u", {}, {}}, HttpErrorCode::None, 0, {}};
    };
    // Set this before the first request is sent, because the test writes it without the mutex.
    bool holdCalls = false;

    // Runs on the client's worker threads. The start is counted before the hold, so a test can
    // wait for a call to be inside and still find it held. The mutex stays locked from the count
    // until the wait gives it up, which means that once WaitForStarted has returned, a held call
    // is already waiting and cannot miss a wake-up. A cancelled call is counted and still returns
    // the scripted answer; dropping that answer is left to the client.
    HttpResult Execute(const HttpRequest& request, const CancellationToken& cancellation) override
    {
        std::unique_lock lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        // Cancelling a token does not notify this condition variable. A held call therefore
        // notices its cancellation only after Poke or Release has woken it.
        if (holdCalls)
            m_changed.wait(lock, [&] { return m_released || cancellation.IsCancellationRequested(); });
        if (cancellation.IsCancellationRequested())
            ++m_sawCancellation;
        // Unlocked before the answer runs, so a slow answer does not block the counters or other
        // calls.
        lock.unlock();
        return answer(request);
    }

    // The count is the total since the transport was created, not the number of calls running now.
    // There is no time limit, so ask only for calls that are sure to start.
    void WaitForStarted(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started >= count; });
    }

    // The flag is not reset, so calls that start later pass straight through even with holdCalls
    // set. Tests rely on this when a queued request runs after the held one.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // Wakes held calls so they look at their tokens again.
    void Poke()
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    int Started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

    int SawCancellation()
    {
        std::lock_guard lock(m_mutex);
        return m_sawCancellation;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_sawCancellation = 0;
    bool m_released = false;
};

class HttpClientTest : public testing::Test {
protected:
    // The worker count sets how many requests run at once, and the capacity how many may wait
    // behind them. With one worker and a capacity of one, a third request finds no room.
    std::unique_ptr<HttpClient> MakeClient(std::uint64_t workers = 4, std::uint64_t capacity = 64)
    {
        HttpClientOptions options;
        options.maxConcurrentRequests = workers;
        options.queueCapacity = capacity;
        return HttpClient::Create(m_transport, options);
    }

    // The callback keeps a reference to the slot, so the slot has to outlive the operation. The
    // tests declare their slots first for this reason. An empty slot means that no callback has
    // run.
    AsyncOperation Send(HttpClient& client, std::optional<HttpResult>& slot, std::string url = "https://example.test/")
    {
        return client.SendAsync(m_dispatcher.GetHandle(), RequestTo(std::move(url)),
            [&slot](HttpResult result) { slot = std::move(result); });
    }

    Dispatcher m_dispatcher;
    std::shared_ptr<ScriptedTransport> m_transport = std::make_shared<ScriptedTransport>();
};

// Whatever the transport does, the caller gets either a response or an error, not both. An
// exception or an empty result becomes a transport failure, and a response that comes with an
// error is dropped in favour of the error.
TEST_F(HttpClientTest, TransportAnswersAreNormalizedIntoOneResult)
{
    struct Case {
        const char* name;
        std::function<HttpResult(const HttpRequest&)> answer;
        HttpErrorCode error;
        std::string message;
        bool hasResponse;
    };
    const Case cases[] = {
        {"response", [](const HttpRequest&) { return HttpResult{HttpResponse{204, "u", {}, {}}, {}, 0, {}}; },
            HttpErrorCode::None, "", true},
        {"throws", [](const HttpRequest&) -> HttpResult { throw std::runtime_error("boom"); },
            HttpErrorCode::TransportFailure, "the HTTP transport terminated with an exception", false},
        {"empty", [](const HttpRequest&) { return HttpResult{}; }, HttpErrorCode::TransportFailure,
            "the HTTP transport returned no response or failure", false},
        {"response with error",
            [](const HttpRequest&) {
                return HttpResult{HttpResponse{200, "u", {}, {}}, HttpErrorCode::TimedOut, 12002, "late"};
            },
            HttpErrorCode::TimedOut, "late", false},
    };
    // One client serves all the cases, so it must still work after the transport has thrown.
    auto client = MakeClient();
    for (const Case& c : cases) {
        // Replacing the answer is possible here because the previous result has been delivered, so
        // the previous call has finished with it.
        m_transport->answer = c.answer;
        std::optional<HttpResult> result;
        AsyncOperation operation = Send(*client, result);
        ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return result.has_value(); })) << c.name;
        EXPECT_EQ(result->error, c.error) << c.name;
        EXPECT_EQ(result->message, c.message) << c.name;
        EXPECT_EQ(result->response.has_value(), c.hasResponse) << c.name;
    }
}

TEST_F(HttpClientTest, InvalidRequestNeverReachesTheTransport)
{
    auto client = MakeClient();
    std::optional<HttpResult> result;
    AsyncOperation operation = Send(*client, result, "ftp://example.test/");
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return result.has_value(); }));
    EXPECT_EQ(result->error, HttpErrorCode::UnsupportedScheme);
    // The failure has already been delivered at this point, so a count of zero means the request
    // was refused before the transport and not merely delayed.
    EXPECT_EQ(m_transport->Started(), 0);
}

TEST_F(HttpClientTest, FullQueueRejectsThroughTheDispatcher)
{
    m_transport->holdCalls = true;
    auto client = MakeClient(1, 1);
    std::optional<HttpResult> running, waiting, rejected;
    AsyncOperation first = Send(*client, running);
    // Wait until the worker has taken the first request. Otherwise that request could still fill
    // the single queue place, and the second would be rejected instead of the third.
    m_transport->WaitForStarted(1);
    AsyncOperation second = Send(*client, waiting);
    AsyncOperation third = Send(*client, rejected);
    EXPECT_FALSE(rejected.has_value()) << "delivered only through the dispatcher";
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return rejected.has_value(); }));
    EXPECT_EQ(rejected->error, HttpErrorCode::RequestRejected);
    EXPECT_EQ(rejected->message, "the HTTP request queue is full");
    EXPECT_FALSE(rejected->response);

    // Frees the running request. The waiting one then starts and is not held, because the release
    // stays in force.
    m_transport->Release();
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return running.has_value() && waiting.has_value(); }));
    EXPECT_EQ(running->error, HttpErrorCode::None);
    EXPECT_EQ(waiting->error, HttpErrorCode::None);
}

// A cancel followed at once by a new request: the cancelled one still waits
// behind the running one, but its place goes to the new one.
TEST_F(HttpClientTest, AWaitingRequestThatIsCancelledGivesItsPlaceToTheNext)
{
    m_transport->holdCalls = true;
    auto client = MakeClient(1, 1);
    std::optional<HttpResult> running, cancelled, next;
    AsyncOperation first = Send(*client, running);
    m_transport->WaitForStarted(1);
    AsyncOperation second = Send(*client, cancelled);
    // The cancel comes before the third request is sent, while the only worker is still held. The
    // capacity of one is thus enough only if a cancelled entry stops counting at once.
    second.Cancel();
    AsyncOperation third = Send(*client, next);

    m_transport->Release();
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return running.has_value() && next.has_value(); }));
    EXPECT_EQ(next->error, HttpErrorCode::None) << next->message;
    EXPECT_FALSE(cancelled.has_value());
    // The two calls are the first and third requests. The cancelled one neither reached the
    // transport nor ran its callback.
    EXPECT_EQ(m_transport->Started(), 2);
}

TEST_F(HttpClientTest, DroppingTheOperationCancelsWithoutCallback)
{
    m_transport->holdCalls = true;
    auto client = MakeClient();
    // The inner block ends the operation's life while the transport still holds the call, and
    // leaving it is what cancels the request.
    std::optional<HttpResult> result;
    {
        AsyncOperation operation = Send(*client, result);
        m_transport->WaitForStarted(1);
    }
    // The held call is already waiting and its token is already cancelled, so a single wake-up is
    // enough here.
    m_transport->Poke();
    ASSERT_TRUE(Testing::WaitUntil([&] { return m_transport->SawCancellation() == 1; }));
    client.reset(); // joins the worker, so any delivery would be queued by now
    m_dispatcher.ProcessQueue();
    EXPECT_FALSE(result.has_value());
}

// Requests still waiting when the client goes away get a Cancelled result, unlike those whose own
// operation is cancelled or dropped, which hear nothing. The operations stay alive here, so the
// result can still be delivered.
TEST_F(HttpClientTest, DestroyingTheClientCancelsWaitingRequests)
{
    m_transport->holdCalls = true;
    auto client = MakeClient(1, 4);
    std::optional<HttpResult> running, waiting;
    AsyncOperation first = Send(*client, running);
    m_transport->WaitForStarted(1);
    AsyncOperation second = Send(*client, waiting);
    // The held call sees its cancellation only when woken.
    std::atomic<bool> destroyed{false};
    // Destroying the client blocks until the held call returns, so the wake-ups must come from
    // another thread. They repeat because a wake-up that comes before the cancellation finds the
    // token unchanged and the call goes back to waiting.
    std::thread poker([&] {
        while (!destroyed.load()) {
            m_transport->Poke();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    client.reset();
    destroyed.store(true);
    poker.join();
    // The result reaches the dispatcher although the client no longer exists. The count of one
    // below shows that the waiting request did not slip into the transport during shutdown.
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return waiting.has_value(); }));
    EXPECT_EQ(waiting->error, HttpErrorCode::Cancelled);
    EXPECT_EQ(waiting->message, "the HTTP request was cancelled");
    EXPECT_EQ(m_transport->Started(), 1);
}

TEST(HttpClientOverHttps, DeliversTheServersAnswerOnTheDispatcher)
{
    Testing::TrustTestCertificateAuthority trust;
    Testing::HttpsTestServer server;
    std::atomic<bool> stallReleased{false};
    server.Routes().Get("/feed", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("feed", "text/plain");
    });
    // Delays the answer for at most 200 steps of 5 ms, about one second, and ends early once the
    // flag is set, so a failing test does not hang the server.
    server.Routes().Get("/stall", [&stallReleased](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 200 && !stallReleased.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        response.set_content("late", "text/plain");
    });
    server.Start();

    Dispatcher dispatcher;
    // With no transport passed in, the client uses its own, so this test covers the real network
    // path.
    auto client = HttpClient::Create(nullptr, HttpClientOptions{});
    std::optional<HttpResult> result;
    std::thread::id deliveredOn;
    AsyncOperation operation = client->SendAsync(dispatcher.GetHandle(), RequestTo(server.Url("/feed")),
        [&](HttpResult r) {
            deliveredOn = std::this_thread::get_id();
            result = std::move(r);
        });
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return result.has_value(); }));
    ASSERT_EQ(result->error, HttpErrorCode::None) << result->message;
    EXPECT_EQ(std::string(result->response->body.begin(), result->response->body.end()), "feed");
    // The callback must run on the thread that pumps the dispatcher, not on the worker that
    // fetched the answer.
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    bool called = false;
    AsyncOperation stalled = client->SendAsync(dispatcher.GetHandle(), RequestTo(server.Url("/stall")),
        [&called](HttpResult) { called = true; });
    // Gives the request time to leave the queue and reach the stalled handler, so that the
    // cancellation hits a request in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Assigning an empty operation drops the old one and so cancels the request. This comes before
    // the handler is released, so the late answer belongs to a request that is already cancelled.
    stalled = AsyncOperation();
    stallReleased.store(true);
    client.reset();
    dispatcher.ProcessQueue();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace Tovalin::Network
