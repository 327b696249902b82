/*
 * Gives PresentationServices its out-of-line destructor and a visibility hook that does nothing.
 */
#include "tovalin/tree/PresentationServices.h"

namespace Tovalin {

PresentationServices::~PresentationServices() = default;

void PresentationServices::OnVisibilityChanged()
{
}

} // namespace Tovalin
