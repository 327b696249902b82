#include "tovalin/presentation/PopupManager.h"

namespace Tovalin {

void PopupManager::OnElementDetached(Visual&)
{
}

} // namespace Tovalin
