#pragma once

#include "tovalin/controls/Border.h"

namespace Tovalin::Themes::Fluent {

// The frame of the text input templates: a border that follows the text
// control's background, border and corners, and while that control has
// keyboard focus thickens its bottom edge with a line of the border brush
// just above it. Only the text input templates make one.
class TextBoxChrome : public Border {
public:
    TextBoxChrome();
    ~TextBoxChrome() override;

    void Render(DrawingContext& context) override;
};

} // namespace Tovalin::Themes::Fluent
