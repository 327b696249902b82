/*
 * Turns an HTTP request into a queued work item, and whatever becomes of that item into one
 * HttpResult for the callback. Create raises unusable limits, and the constructor sets up the
 * transport before the queue. SendAsync packs validation and the blocking transport call into a
 * closure for a worker, and the callback into a second closure for delivery. The first makes the
 * transport's answer consistent through NormalizeResult; the second uses ResultOf to turn
 * cancellation, refusal by the queue and exceptions into error results as well.
 */
#include "tovalin/services/network/HttpClient.h"

#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/services/network/WinHttpTransport.h"

#include <algorithm>
#include <utility>

namespace Tovalin::Network {

namespace {

// Raises limits that would leave the queue without a worker or a waiting place: 0 concurrent
// requests become 1, and an idle timeout of -5 becomes 0. Larger values pass unchanged.
HttpClientOptions Normalized(HttpClientOptions options)
{
    options.maxConcurrentRequests = std::max<std::uint64_t>(options.maxConcurrentRequests, 1);
    options.queueCapacity = std::max<std::uint64_t>(options.queueCapacity, 1);
    options.idleTimeoutMs = std::max<std::int64_t>(options.idleTimeoutMs, 0);
    return options;
}

// Keeps the invariant that a result holds a response exactly when it has no error.
void NormalizeResult(HttpResult& result)
{
    if (result.error != HttpErrorCode::None) {
        result.response.reset();
        return;
    }
    if (!result.response)
        result = HttpResult::Failure(HttpErrorCode::TransportFailure, 0,
            "the HTTP transport returned no response or failure");
}

HttpResult ResultOf(BackgroundWorkResult<HttpResult>&& outcome)
{
    switch (outcome.kind) {
    case BackgroundWorkResultKind::Completed:
        // A completed item without a value leaves the switch and is reported like a failed one, so
        // the caller still gets an error result.
        if (outcome.value)
            return std::move(*outcome.value);
        break;
    case BackgroundWorkResultKind::Cancelled:
        return HttpResult::Failure(HttpErrorCode::Cancelled, 0, "the HTTP request was cancelled");
    case BackgroundWorkResultKind::Rejected:
        if (outcome.rejectReason == WorkItemRejectReason::QueueFull)
            return HttpResult::Failure(HttpErrorCode::RequestRejected, 0, "the HTTP request queue is full");
        return HttpResult::Failure(HttpErrorCode::RequestRejected, 0, "the HTTP client is shutting down");
    case BackgroundWorkResultKind::Failed:
        break;
    }
    return HttpResult::Failure(HttpErrorCode::TransportFailure, 0, "the HTTP transport terminated with an exception");
}

} // namespace

std::unique_ptr<HttpClient> HttpClient::Create(std::shared_ptr<IHttpTransport> transport, HttpClientOptions options)
{
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(transport), Normalized(std::move(options))));
}

// Only the user agent is moved out of options, so the limits can still be read after it. The
// members are initialized in declaration order, which makes m_userAgent ready for the default
// transport.
HttpClient::HttpClient(std::shared_ptr<IHttpTransport> transport, HttpClientOptions options)
    : m_userAgent(std::move(options.userAgent))
    , m_maxConcurrentRequests(options.maxConcurrentRequests)
    , m_queueCapacity(options.queueCapacity)
    , m_idleTimeoutMs(options.idleTimeoutMs)
    , m_transport(transport ? std::move(transport) : Internal::CreateWinHttpTransport(m_userAgent))
    , m_queue(WorkQueue::Options{m_maxConcurrentRequests, m_queueCapacity, m_idleTimeoutMs,
          WorkQueueOverflowPolicy::Reject})
{
}

AsyncOperation HttpClient::SendAsync(DispatcherHandle dispatcher, HttpRequest request, Callback callback)
{
    // The closure owns the request and a share of the transport, so it does not reach back into
    // the client while it runs.
    auto work = [transport = m_transport, userAgent = m_userAgent, request = std::move(request)](
                    CancellationToken cancellation) -> HttpResult {
        cancellation.ThrowIfCancellationRequested();
        // Validation runs on the worker, so a malformed request is reported through the callback
        // like any other failure.
        if (auto error = ValidateHttpRequest(request, userAgent))
            return HttpResult::Failure(error->code, error->systemError, std::move(error->message));
        HttpResult result = transport->Execute(request, cancellation);
        // A cancellation that came during the transport call wins over the result, even a
        // successful one.
        cancellation.ThrowIfCancellationRequested();
        NormalizeResult(result);
        return result;
    };
    auto deliver = [callback = std::move(callback)](BackgroundWorkResult<HttpResult> outcome) {
        if (callback)
            callback(ResultOf(std::move(outcome)));
    };
    // A request cancelled while it waited gives its place to this one: a caller
    // that cancels and asks again at once is not refused for a full queue
    // while the cancelled request is still on its way out.
    m_queue.WithdrawCancelled();
    return EnqueueBackgroundWork(m_queue, std::move(dispatcher), std::move(work), std::move(deliver));
}

} // namespace Tovalin::Network
