#pragma once

namespace Tovalin {

// Marks an element as a button of a command bar or toolbar.
class ICommandBarElement {
public:
    virtual ~ICommandBarElement() = default;
};

} // namespace Tovalin
