#pragma once

#include "tovalin/platform/PlatformValueResult.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

// A held request to keep the computer awake (or the display on); destroying it ends the request.
class IPowerInhibitionToken {
public:
    virtual ~IPowerInhibitionToken() = default;
};

class IPowerManager {
public:
    virtual ~IPowerManager() = default;

    virtual std::int32_t GetAvailability() = 0;
    // Kind 1 keeps the display on; any other kind keeps the system awake.
    virtual PlatformValueResult<std::unique_ptr<IPowerInhibitionToken>> AcquireInhibition(std::int32_t kind) = 0;
};

} // namespace Tovalin
