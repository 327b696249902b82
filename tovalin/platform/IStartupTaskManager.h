#pragma once

namespace Tovalin {

class IStartupTaskManager {
public:
    virtual ~IStartupTaskManager() = default;
};

} // namespace Tovalin
