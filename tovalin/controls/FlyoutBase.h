#pragma once

#include <memory>

namespace Tovalin {

// Content shown on request above the element tree, opened and closed by
// its owner. This form carries only the open state that callers read.
class FlyoutBase : public std::enable_shared_from_this<FlyoutBase> {
public:
    FlyoutBase() = default;
    virtual ~FlyoutBase();
    FlyoutBase(const FlyoutBase&) = delete;
    FlyoutBase& operator=(const FlyoutBase&) = delete;

    bool GetIsOpen() const noexcept { return m_isOpen; }

protected:
    void SetIsOpen(bool open) noexcept { m_isOpen = open; }

private:
    bool m_isOpen = false;
};

} // namespace Tovalin
