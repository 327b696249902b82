#pragma once

#include "tovalin/properties/Size.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/tree/PresentationFrames.h"

namespace Tovalin {

struct RenderFramePlan;
struct RenderTargetFrameInfo;

// A frame's damage in the render target's pixels and the description the
// drawing context clears and clips by.
struct PreparedSurface {
    FrameDamage pixelDamage;
    PresentationRenderFrame surface;
};

// Turns the render manager's plan into what the target presents. The frame
// stays partial only when the target kept its last pixels and can present
// part of a frame; damage that covers the whole surface becomes a full frame.
// Scales that are not finite and positive count as 1.
PreparedSurface PrepareSurface(RenderFramePlan plan, const RenderTargetFrameInfo& info, double scaleX, double scaleY,
    Size logicalSize);

} // namespace Tovalin
