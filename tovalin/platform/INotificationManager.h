#pragma once

namespace Tovalin {

class INotificationManager {
public:
    virtual ~INotificationManager() = default;
};

} // namespace Tovalin
