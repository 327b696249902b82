#include "tovalin/presentation/IInputRoot.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyboardInputContext.h"
#include "tovalin/presentation/FocusManager.h"
#include "tovalin/tree/AccessKeyManager.h"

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
    const RawKeyInput input { key.keyUp != 0 ? RawKeyInputKind::KeyUp : RawKeyInputKind::KeyDown, key.key,
        key.modifiers, key.isRepeat, key.text };
    return accessKeys->ProcessKeyInput(*this, input, false);
}

} // namespace Tovalin
