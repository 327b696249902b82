#include "tovalin/themes/fluent/TextBoxChrome.h"

#include "tovalin/controls/IFocusable.h"
#include "tovalin/tree/DrawingContext.h"

namespace Tovalin::Themes::Fluent {

TextBoxChrome::TextBoxChrome() = default;

TextBoxChrome::~TextBoxChrome() = default;

void TextBoxChrome::Render(DrawingContext& context)
{
    Border::Render(context);
    // The focus of the control that built this chrome, read at each frame: the
    // focus rule's change of border brush repaints it.
    const auto* control = dynamic_cast<const IFocusable*>(GetTemplatedParent());
    if (control == nullptr || !control->GetIsFocused())
        return;
    const std::shared_ptr<Brush> brush = GetBorderBrush();
    const Rect bounds = GetLocalBounds();
    if (brush == nullptr || bounds.width <= 2 || bounds.height <= 1)
        return;
    context.FillRectangle(Rect { 1, bounds.height - 2, bounds.width - 2, 1 }, brush);
}

} // namespace Tovalin::Themes::Fluent
