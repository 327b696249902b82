#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/WorkQueue.h"
#include "tovalin/services/network/HttpTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin::Network {

struct HttpClientOptions {
    std::string userAgent = "Tovalin.Network/0.1";
    std::uint64_t maxConcurrentRequests = 4;
    std::uint64_t queueCapacity = 64; // requests that may wait besides the running ones
    std::int64_t idleTimeoutMs = 30000; // how long an idle worker thread lives
};

// Runs HTTP requests on its own bounded queue and hands each result back on
// the caller's dispatcher. Every failure, including a full queue, arrives as
// a result. Destroying the client cancels waiting and running requests and
// waits until the running ones have left the transport.
class HttpClient {
public:
    using Callback = std::function<void(HttpResult)>;

    // An empty transport means the WinHTTP transport with the options' user agent.
    static std::unique_ptr<HttpClient> Create(std::shared_ptr<IHttpTransport> transport, HttpClientOptions options);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() = default;

    // Never runs the callback itself. Dropping the returned operation cancels
    // the request and suppresses the callback.
    AsyncOperation SendAsync(DispatcherHandle dispatcher, HttpRequest request, Callback callback);

private:
    HttpClient(std::shared_ptr<IHttpTransport> transport, HttpClientOptions options);

    std::string m_userAgent;
    std::uint64_t m_maxConcurrentRequests;
    std::uint64_t m_queueCapacity;
    std::int64_t m_idleTimeoutMs;
    // Declared before the queue: the queue closes and joins its workers first.
    std::shared_ptr<IHttpTransport> m_transport;
    WorkQueue m_queue;
};

} // namespace Tovalin::Network
