#pragma once

namespace Tovalin {

// The base of the pattern interfaces. Each pattern derives from it
// virtually, so a peer with several patterns has one provider base, which
// AutomationPeer::GetPattern hands out for every pattern it has.
class IAutomationProvider {
public:
    virtual ~IAutomationProvider() = default;
};

} // namespace Tovalin
