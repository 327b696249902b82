/*
 * Eases by returning the progress itself, limited by ClampAnimationProgress; Instance() creates
 * one shared object on first use.
 */
#include "tovalin/presentation/IEasing.h"

#include "tovalin/presentation/KeyframeEvaluation.h"

namespace Tovalin {

std::shared_ptr<IEasing> LinearEasing::Instance()
{
    static const std::shared_ptr<IEasing> instance = std::make_shared<LinearEasing>();
    return instance;
}

double LinearEasing::Ease(double progress) const
{
    return ClampAnimationProgress(progress);
}

} // namespace Tovalin
