#pragma once

namespace Tovalin {

class IDesktopPointerService {
public:
    virtual ~IDesktopPointerService() = default;
};

} // namespace Tovalin
