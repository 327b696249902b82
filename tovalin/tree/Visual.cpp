#include "tovalin/tree/Visual.h"

#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>

namespace Tovalin {

Visual::Visual() = default;

Visual::~Visual() = default;

IVisualRoot* Visual::GetVisualRoot() const
{
    VerifyOwnerThread(*this);
    return m_visualRoot;
}

bool Visual::IsAttachedToVisualTree() const
{
    VerifyOwnerThread(*this);
    return m_visualRoot != nullptr;
}

void Visual::AttachToVisualRoot(IVisualRoot* root)
{
    VerifyOwnerThread(*this);
    if (root == nullptr)
        throw std::invalid_argument("Visual root cannot be null.");
    if (m_visualRoot == root)
        return;
    if (m_visualRoot != nullptr)
        DetachFromVisualRoot(m_visualRoot);
    m_visualRoot = root;
    OnAttachedToVisualTree(VisualTreeAttachmentArgs { root, nullptr });
}

void Visual::DetachFromVisualRoot(IVisualRoot* root)
{
    VerifyOwnerThread(*this);
    if (root == nullptr)
        throw std::invalid_argument("Visual root cannot be null.");
    if (m_visualRoot != root)
        return;
    m_visualRoot = nullptr;
    OnDetachedFromVisualTree(VisualTreeAttachmentArgs { root, nullptr });
}

void Visual::OnAttachedToVisualTree(const VisualTreeAttachmentArgs&)
{
    NotifyVisualTreeAttachmentChanged();
}

void Visual::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs&)
{
    NotifyVisualTreeAttachmentChanged();
}

} // namespace Tovalin
