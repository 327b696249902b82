/*
 * Remembers a queued input's root together with the lifetime of its element, so a root closed
 * while waiting is not used.
 */
#include "tovalin/input/PendingRawInput.h"

#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

QueuedInputRoot::QueuedInputRoot(IInputRoot* root) : m_root(root)
{
    if (root == nullptr)
        return;
    if (Visual* element = root->GetRootElement()) {
        m_lifetime = element->GetWeakLifetime();
        m_watched = true;
    }
}

// A root that had no element is not watched and is returned as stored.
IInputRoot* QueuedInputRoot::Get() const noexcept
{
    if (m_watched && m_lifetime.expired())
        return nullptr;
    return m_root;
}

} // namespace Tovalin
