#pragma once

#include "tovalin/controls/ContentControl.h"

namespace Tovalin {

// A content control that a theme can style apart from plain content
// controls: a page or pane of a window shown through its own theme.
class View : public ContentControl {
public:
    View();
    ~View() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
