#pragma once

namespace Tovalin {

class IDesktopCaptureService {
public:
    virtual ~IDesktopCaptureService() = default;
};

} // namespace Tovalin
