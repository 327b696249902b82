/*
 * Default input routing for a root: where keys go, how a key reaches the access-key manager, what
 * lies under a point and which ancestor can take the input. A missing manager or element leads to
 * a fallback, null or false.
 */
#include "tovalin/input/IInputRoot.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyboardInputContext.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

Visual* IInputRoot::GetKeyboardTarget() const
{
    if (FocusManager* focus = GetFocusManager(); focus != nullptr) {
        if (Control* focused = focus->GetFocusedElement(); focused != nullptr)
            return focused;
    }
    return GetRootControl();
}

Visual* IInputRoot::GetFocusScopeRoot() const
{
    return GetRootControl();
}

bool IInputRoot::PreProcessKey(const KeyInputRecord& key)
{
    AccessKeyManager* accessKeys = GetAccessKeyManager();
    if (accessKeys == nullptr)
        return false;
    // Any nonzero keyUp makes a KeyUp; zero makes a KeyDown.
    const RawKeyInput input { key.keyUp != 0 ? RawKeyInputKind::KeyUp : RawKeyInputKind::KeyDown, key.key,
        key.modifiers, key.isRepeat, key.text };
    return accessKeys->ProcessKeyInput(*this, input, false);
}

Visual* IInputRoot::HitTest(Point point)
{
    Visual* root = GetRootElement();
    return root != nullptr ? root->HitTest(point) : nullptr;
}

Visual* IInputRoot::FindInputTarget(Visual* element)
{
    // Climbs past effectively disabled controls; a visual that is no Control ends the climb at
    // once. Null when the climb runs out of parents.
    for (Visual* current = element; current != nullptr; current = current->GetVisualParent()) {
        const auto* control = dynamic_cast<const Control*>(current);
        if (control == nullptr || control->ComputeIsEffectivelyEnabled())
            return current;
    }
    return nullptr;
}

} // namespace Tovalin
