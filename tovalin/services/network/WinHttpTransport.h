#pragma once

#include "tovalin/services/network/HttpTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Network::Internal {

// Performs requests with WinHTTP in synchronous mode over one shared session.
// Each request gets one time-out for every phase plus a total deadline that
// closes its request handle from a thread-pool timer.
class WinHttpTransport final : public IHttpTransport {
public:
    // An empty agent, or one that is not UTF-8, becomes "Tovalin.Network/0.1".
    explicit WinHttpTransport(std::string userAgent);
    ~WinHttpTransport() override;
    WinHttpTransport(const WinHttpTransport&) = delete;
    WinHttpTransport& operator=(const WinHttpTransport&) = delete;

    HttpResult Execute(const HttpRequest& request, const CancellationToken& cancellation) override;

private:
    std::string m_userAgent;
    std::atomic<void*> m_session{nullptr};
    std::uint32_t m_openError = 0;
};

std::shared_ptr<IHttpTransport> CreateWinHttpTransport(std::string userAgent);

// Splits a raw header block after its status line at each LF, with or
// without CR; none when a line has no colon, an empty name or a stray CR.
std::optional<std::vector<HttpHeader>> ParseRawResponseHeaders(std::string_view block);

} // namespace Tovalin::Network::Internal
