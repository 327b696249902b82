#pragma once

namespace Tovalin {

class IGlobalHotKeyManager {
public:
    virtual ~IGlobalHotKeyManager() = default;
};

} // namespace Tovalin
