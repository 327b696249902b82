#pragma once

#include "tovalin/controls/buttons/ButtonBase.h"
#include "tovalin/presentation/IWindowDialogButton.h"

namespace Tovalin {

// A push button. A window clicks its default button for Enter and its
// cancel button for Escape.
class Button : public ButtonBase, public IWindowDialogButton {
public:
    Button() = default;
    ~Button() override;

    bool GetIsDefault() const noexcept { return m_isDefault; }
    void SetIsDefault(bool value) noexcept { m_isDefault = value; }
    bool GetIsCancel() const noexcept { return m_isCancel; }
    void SetIsCancel(bool value) noexcept { m_isCancel = value; }

    bool IsDefaultButton() const override { return GetIsDefault(); }
    bool IsCancelButton() const override { return GetIsCancel(); }

private:
    bool m_isDefault = false;
    bool m_isCancel = false;
};

} // namespace Tovalin
