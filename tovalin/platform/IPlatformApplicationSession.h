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

    // From now on forwarded launches are delivered through the options' activate callback;
    // those that arrived during start-up are delivered first, in order.
    virtual void StartActivationDelivery() = 0;
};

struct PlatformApplicationSessionOptions {
    std::function<bool()> requestShutdown;
    std::function<bool(PlatformApplicationActivation)> activate;
    ApplicationIdentity identity;
    std::vector<std::string> arguments;
    bool singleInstance = false;
};

enum class PlatformApplicationSessionStatus : std::int32_t {
    Primary = 0,
    Forwarded = 1,
    IdentityRequired = 3,
    SystemError = 4,
    PrimaryUnresponsive = 5,
    ArgumentsTooLarge = 6,
};

struct PlatformApplicationSessionResult {
    PlatformApplicationSessionStatus status = PlatformApplicationSessionStatus::Primary;
    std::unique_ptr<IPlatformApplicationSession> session; // present for a single-instance primary
    std::string message;
};

} // namespace Tovalin
