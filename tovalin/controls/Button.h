#pragma once

#include "tovalin/controls/ButtonBase.h"

namespace Tovalin {

// A push button. A window clicks its default button for Enter and its
// cancel button for Escape.
class Button : public ButtonBase {
public:
    Button() = default;
    ~Button() override;

    bool GetIsDefault() const noexcept { return m_isDefault; }
    void SetIsDefault(bool value) noexcept { m_isDefault = value; }
    bool GetIsCancel() const noexcept { return m_isCancel; }
    void SetIsCancel(bool value) noexcept { m_isCancel = value; }

private:
    bool m_isDefault = false;
    bool m_isCancel = false;
};

} // namespace Tovalin
