#pragma once

namespace Tovalin {

// The side of a window that opens URIs and files for the elements it hosts.
// Command sources find it with VisualTree::GetLauncherHost; the launch
// operation itself arrives with the platform launcher.
class ILauncherHost {
public:
    virtual ~ILauncherHost() = default;
};

} // namespace Tovalin
