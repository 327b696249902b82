#include "tovalin/input/VisualTree.h"

#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/PopupRoot.h"
#include "tovalin/tree/IVisualRoot.h"

namespace Tovalin {

IInputRoot* VisualTree::GetHostInputRoot(IVisualRoot* root)
{
    IVisualRoot* outermost = root;
    while (auto* popup = dynamic_cast<PopupRoot*>(outermost)) {
        IVisualRoot* host = popup->GetHostRoot();
        if (host == nullptr)
            break;
        outermost = host;
    }
    return dynamic_cast<IInputRoot*>(outermost);
}

} // namespace Tovalin
