#pragma once

#include "tovalin/controls/ContentControl.h"

namespace Tovalin {

// A content control that only presents its content; it exists so that a
// theme can give labels a look of their own under their own type key.
class Label : public ContentControl {
public:
    Label();
    ~Label() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
