// Temporary: stands in for the access text element until it lands.
#pragma once

#include "tovalin/text/TextBlock.h"

namespace Tovalin {

class AccessText : public TextBlock {
public:
    AccessText();
    ~AccessText() override;
};

} // namespace Tovalin
