#pragma once

namespace Tovalin {

class ItemsControl;

// Brackets a run of an items control's container lifecycle callbacks with its
// container-callback flag: begun on construction, which is refused while a
// callback already runs, and ended however the scope is left.
class ContainerCallbackGuard {
public:
    explicit ContainerCallbackGuard(ItemsControl& owner);
    ~ContainerCallbackGuard();
    ContainerCallbackGuard(const ContainerCallbackGuard&) = delete;
    ContainerCallbackGuard& operator=(const ContainerCallbackGuard&) = delete;

private:
    ItemsControl& m_owner;
};

} // namespace Tovalin
