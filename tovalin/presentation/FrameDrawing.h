#pragma once

#include "tovalin/tree/PresentationFrames.h"

#include <cstdint>
#include <string_view>

namespace Tovalin {

class DrawingContext;
class Visual;

// "TOVALIN_GPU_DEBUG_DAMAGE" is off when missing, empty, or exactly one of
// "0", "false", "FALSE", "off", "OFF", "no", "NO"; any other value is on.
bool IsDamageDebugValueOn(const char* value) noexcept;
// The outline switch of the renderer options: forced on, or, where allowed,
// taken from the environment variable, which is read once per process.
bool IsDamageDebugOn(std::uint8_t forced, std::uint8_t environmentAllowed);

// Draws the root into a prepared frame between the context's frame brackets,
// at the frame's scale, optionally outlining the update bounds and the pixel
// damage, and hands the frame's damage and transaction state to the returned
// transaction. A frame whose transaction host is gone draws nothing and gives
// an empty transaction. When drawing fails the frame is still ended and the
// scale popped, and the first failure propagates.
PresentationTransaction DrawPresentationFrame(
    DrawingContext& context, PreparedPresentationFrame& prepared, Visual& root, bool outlineDamage);

} // namespace Tovalin
