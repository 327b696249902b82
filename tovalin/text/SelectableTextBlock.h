#pragma once

#include "tovalin/text/TextBlock.h"

#include <memory>

namespace Tovalin {

class Brush;

// Read-only text whose selection the theme colours.
class SelectableTextBlock : public TextBlock {
public:
    SelectableTextBlock();
    ~SelectableTextBlock() override;

    // Not inherited: each block takes it from its own style.
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
