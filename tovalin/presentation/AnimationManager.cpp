#include "tovalin/presentation/AnimationManager.h"

namespace Tovalin {

void AnimationManager::OnElementDetached(Visual&)
{
}

bool AnimationManager::StartImplicitTransition(Control&, const PropertyBase&, const ValueBox&, const ValueBox&,
    const PropertyTransition&, std::int64_t)
{
    return false;
}

} // namespace Tovalin
