#pragma once

#include <cstdint>
#include <string>

namespace Tovalin {

// The side of a window that opens URIs and files for the elements it hosts.
// Command sources find it with VisualTree::GetLauncherHost.
class ILauncherHost {
public:
    virtual ~ILauncherHost() = default;

    // The platform launcher's status (0 when the shell took the request);
    // 1 when there is no launcher.
    virtual std::int32_t Launch(const std::string& uri) = 0;
};

} // namespace Tovalin
