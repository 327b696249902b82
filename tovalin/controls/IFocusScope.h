#pragma once

namespace Tovalin {

class Visual;

// A region that remembers its own focused element (a window, an overlay, a popup).
class IFocusScope {
public:
    virtual ~IFocusScope() = default;
    // Null when the scope names no root element.
    virtual Visual* GetFocusScopeRoot() const = 0;
};

} // namespace Tovalin
