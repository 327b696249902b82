#pragma once

namespace Tovalin {

// The base of the pattern interfaces a peer implements; a client asks a peer
// for a pattern by casting to its interface.
class IAutomationProvider {
public:
    virtual ~IAutomationProvider() = default;
};

} // namespace Tovalin
