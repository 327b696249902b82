/*
 * Registers the inherited AllowDrop property, false by default, the first time it is asked for,
 * and reads and writes it through the visual's ordinary property values.
 */
#include "tovalin/input/DragDrop.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

const AttachedProperty<DragDrop, Visual, bool>& DragDrop::AllowDropProperty()
{
    static const auto* property = AttachedProperty<DragDrop, Visual, bool>::Register(
        "AllowDrop", StyledPropertyMetadata<bool>(false, PropertyFlags{.Inherits = true}));
    return *property;
}

bool DragDrop::GetAllowDrop(const Visual& visual)
{
    return visual.GetValue<bool>(AllowDropProperty());
}

void DragDrop::SetAllowDrop(Visual& visual, bool allowDrop)
{
    visual.SetValue<bool>(AllowDropProperty(), allowDrop);
}

} // namespace Tovalin
