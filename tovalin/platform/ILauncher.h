#pragma once

namespace Tovalin {

class ILauncher {
public:
    virtual ~ILauncher() = default;
};

} // namespace Tovalin
