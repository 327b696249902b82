#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/StringInterner.h"

#include <memory>

namespace Tovalin {

class Brush;

// A masked single-line text input; the theme styles it through these
// properties and names its reveal button by the part name.
class PasswordBox : public TemplatedControl {
public:
    PasswordBox();
    ~PasswordBox() override;

    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();

    // "PART_RevealButton", interned on the first call.
    static StringInternerId RevealButtonPartName();

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
