#pragma once

#include "tovalin/library/content/HeaderedContentControl.h"

namespace Tovalin {

// A frame around related content with a header over its top edge.
class GroupBox : public HeaderedContentControl {
public:
    GroupBox();
    ~GroupBox() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
