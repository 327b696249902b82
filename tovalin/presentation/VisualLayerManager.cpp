#include "tovalin/presentation/VisualLayerManager.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

bool VisualLayerManager::HasContent() const
{
    return m_content != nullptr && m_content->SnapshotVisualChildren().Size() != 0;
}

void VisualLayerManager::OnElementDetached(Visual&)
{
}

void VisualLayerManager::RefreshFocusAdorner(Visual&)
{
}

void VisualLayerManager::UpdateAdorners(Visual&)
{
}

} // namespace Tovalin
