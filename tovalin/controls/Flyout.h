#pragma once

#include "tovalin/controls/PopupFlyoutBase.h"

#include <memory>

namespace Tovalin {

class Visual;

// A flyout that shows one visual as its content.
class Flyout : public PopupFlyoutBase {
public:
    // The popup role of a plain flyout.
    static constexpr std::int32_t PopupRoleValue = 4;

    Flyout();
    ~Flyout() override;

    const std::shared_ptr<Visual>& GetContent() const noexcept { return m_content; }
    // An open flyout shows the new content at once.
    void SetContent(std::shared_ptr<Visual> content);

    std::shared_ptr<Visual> GetPresenter() override { return m_content; }
    std::int32_t GetPopupRole() const override { return PopupRoleValue; }

private:
    std::shared_ptr<Visual> m_content;
};

} // namespace Tovalin
