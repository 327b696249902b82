#include "tovalin/input/VisualTree.h"

#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/ILauncherHost.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/input/IHostedVisualTreeRoot.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

namespace {

// The root a hosted root's input and services belong to; null at the top.
IVisualRoot* HostRootOf(IVisualRoot* root)
{
    auto* hosted = dynamic_cast<IHostedVisualTreeRoot*>(root);
    return hosted != nullptr ? hosted->GetHostRoot() : nullptr;
}

IVisualRoot* OutermostRootOfElement(const Visual* element)
{
    return element != nullptr ? VisualTree::GetOutermostRoot(element->GetVisualRoot()) : nullptr;
}

} // namespace

IVisualRoot* VisualTree::GetOutermostRoot(IVisualRoot* root)
{
    // A second walker at half speed meets the first only when the hosts form a cycle.
    IVisualRoot* slow = root;
    IVisualRoot* fast = root;
    for (;;) {
        IVisualRoot* next = HostRootOf(fast);
        if (next == nullptr)
            return fast;
        IVisualRoot* afterNext = HostRootOf(next);
        if (afterNext == nullptr)
            return next;
        fast = afterNext;
        slow = HostRootOf(slow);
        if (slow == fast)
            return nullptr;
    }
}

IInputRoot* VisualTree::GetHostInputRoot(IVisualRoot* root)
{
    return dynamic_cast<IInputRoot*>(GetOutermostRoot(root));
}

ILauncherHost* VisualTree::GetLauncherHost(const Visual* element)
{
    return dynamic_cast<ILauncherHost*>(OutermostRootOfElement(element));
}

IOverlayHost* VisualTree::GetOverlayHost(const Visual* element)
{
    return dynamic_cast<IOverlayHost*>(OutermostRootOfElement(element));
}

} // namespace Tovalin
