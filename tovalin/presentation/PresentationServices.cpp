#include "tovalin/presentation/PresentationServices.h"

namespace Tovalin {

PresentationServices::~PresentationServices() = default;

void PresentationServices::OnVisibilityChanged()
{
}

} // namespace Tovalin
