/*
 * Walks from popup to hosting root until a root is no popup or reports no host, then casts it to
 * IInputRoot; a null root yields null.
 */
#include "tovalin/presentation/VisualTree.h"

#include "tovalin/presentation/IInputRoot.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/IVisualRoot.h"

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
