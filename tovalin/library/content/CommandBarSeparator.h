#pragma once

#include "tovalin/controls/Border.h"

namespace Tovalin {

// The divider between groups of commands in a command bar. It draws itself
// as a border does; its theme gives it its size, margin and colour.
class CommandBarSeparator : public Border {
public:
    CommandBarSeparator();
    ~CommandBarSeparator() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
