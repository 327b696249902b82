/*
 * Registers the selection background property and makes SelectableTextBlock the key its theme is
 * looked up by.
 */
#include "tovalin/text/SelectableTextBlock.h"

#include "tovalin/text/TextBrushDefaults.h"

#include <typeinfo>

namespace Tovalin {

SelectableTextBlock::SelectableTextBlock() = default;
SelectableTextBlock::~SelectableTextBlock() = default;

const StyledProperty<std::shared_ptr<Brush>>& SelectableTextBlock::SelectionBackgroundProperty()
{
    // Registered once, on the first call; later calls return the same property. RenderFlags is
    // passed with the default brush as the property's metadata.
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<SelectableTextBlock>(
        "SelectionBackground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            Detail::MakeTextDefaultBrush(Detail::kTextSelectionBackgroundColor), RenderFlags));
    return property;
}

Control::ControlThemeKey SelectableTextBlock::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(SelectableTextBlock));
}

} // namespace Tovalin
