#pragma once

namespace Tovalin {

class IStorageProvider {
public:
    virtual ~IStorageProvider() = default;
};

} // namespace Tovalin
