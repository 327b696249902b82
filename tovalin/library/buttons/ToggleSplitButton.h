#pragma once

#include "tovalin/library/buttons/SplitButton.h"

#include <optional>

namespace Tovalin {

// A split button with a checked state, which its template shows.
class ToggleSplitButton : public SplitButton {
public:
    ToggleSplitButton();
    ~ToggleSplitButton() override;

    static const StyledProperty<std::optional<bool>>& IsCheckedProperty();

    // The state as a bool: an empty value reads as unchecked.
    bool GetIsChecked() const;
    std::optional<bool> GetIsCheckedValue() const;
    void SetIsChecked(std::optional<bool> value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
