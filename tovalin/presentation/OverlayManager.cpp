#include "tovalin/presentation/OverlayManager.h"

namespace Tovalin {

void OverlayManager::OnElementDetached(Visual&)
{
}

} // namespace Tovalin
