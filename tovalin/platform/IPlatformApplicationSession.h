#pragma once

#include "tovalin/runtime/ApplicationIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

// A launch that a second instance handed to this one.
struct PlatformApplicationActivation {
    std::int32_t kind = 0;
    std::vector<std::string> arguments;
};

// The primary instance's hold on the single-instance contract; destroying it gives the contract up.
class IPlatformApplicationSession {
public:
    virtual ~IPlatformApplicationSession() = default;

    // From now on forwarded launches are accepted and delivered through the request's activate callback.
    virtual void NotifyReady() = 0;
};

struct ApplicationSessionRequest {
    std::function<bool()> requestShutdown;
    std::function<bool(PlatformApplicationActivation)> activate;
    ApplicationIdentity identity;
    std::vector<std::string> arguments;
    bool singleInstance = false;
};

// Statuses of ApplicationSessionResult.
namespace ApplicationSessionStatus {
inline constexpr std::int32_t Primary = 0;
inline constexpr std::int32_t Forwarded = 1;
inline constexpr std::int32_t MissingIdentity = 3;
inline constexpr std::int32_t SystemFailure = 4;
inline constexpr std::int32_t NotAccepted = 5;
inline constexpr std::int32_t ArgumentsTooLarge = 6;
} // namespace ApplicationSessionStatus

struct ApplicationSessionResult {
    std::int32_t status = 0;
    std::unique_ptr<IPlatformApplicationSession> session; // present when status is Primary
    std::string message;
};

} // namespace Tovalin
