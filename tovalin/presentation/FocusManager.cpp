#include "tovalin/presentation/FocusManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusEligibility.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

bool FocusManager::CanFocus(const Control& element) const
{
    return Tovalin::CanFocus(element);
}

bool FocusManager::IsTabStop(const Control& element) const
{
    return CanFocus(element) && KeyboardNavigation::GetIsTabStop(element);
}

bool FocusManager::FocusNearestFocusableAncestor(Visual* element, KeyModifiers modifiers)
{
    for (Visual* current = element; current != nullptr; current = current->GetVisualParent()) {
        auto* control = dynamic_cast<Control*>(current);
        if (control != nullptr && CanFocus(*control))
            return Focus(control, NavigationMethod::Pointer, modifiers);
    }
    return false;
}

} // namespace Tovalin
