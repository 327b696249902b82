/*
 * Draws a visual tree into a prepared frame and decides whether damage outlines are shown.
 * DrawPresentationFrame pushes the scale, brackets the drawing with begin and end calls, and
 * undoes both on failure before rethrowing the first exception.
 */
#include "tovalin/presentation/FrameDrawing.h"

#include "tovalin/platform/Thickness.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <cmath>
#include <cstdlib>
#include <exception>

namespace Tovalin {
namespace {

// Colour words are red, green, blue and alpha from the high byte down.
const Color UpdateBoundsOutline = Color::FromArgb(0xDC, 0xFF, 0xC8, 0x40);
const Color PixelDamageOutline = Color::FromArgb(0xDC, 0xFF, 0x40, 0xFF);

void OutlineFrameDamage(DrawingContext& context, const PreparedPresentationFrame& prepared)
{
    const Rect& bounds = prepared.renderFrame.redrawBounds;
    if (bounds.width > 0.0 && bounds.height > 0.0)
        context.DrawBorder(bounds, Thickness(1.0), UpdateBoundsOutline);
    // Full damage has no separate rectangles worth outlining, so only the update bounds are drawn.
    if (prepared.damage.full)
        return;
    const double scaleX = DpiScale::SanitizeComponent(prepared.renderFrame.scaleX);
    const double scaleY = DpiScale::SanitizeComponent(prepared.renderFrame.scaleY);
    for (const PixelRect& rect : prepared.damage.rects.Rects()) {
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        // Damage is in pixels while the context already applies the frame scale, so it is divided
        // out: pixel 150 at scale 1.5 is drawn at 100.
        context.DrawBorder(Rect { rect.x / scaleX, rect.y / scaleY, rect.width / scaleX, rect.height / scaleY },
            Thickness(1.0), PixelDamageOutline);
    }
}

bool ReadDamageDebugEnvironment() noexcept
{
    return IsDamageDebugValueOn(std::getenv("TOVALIN_GPU_DEBUG_DAMAGE"));
}

} // namespace

bool IsDamageDebugValueOn(const char* value) noexcept
{
    // Must come first, because a string_view cannot be built from a null pointer.
    if (value == nullptr)
        return false;
    const std::string_view text(value);
    for (const std::string_view off : { "", "0", "false", "FALSE", "off", "OFF", "no", "NO" }) {
        if (text == off)
            return false;
    }
    return true;
}

bool IsDamageDebugOn(std::uint8_t forced, std::uint8_t environmentAllowed)
{
    if (forced != 0)
        return true;
    if (environmentAllowed == 0)
        return false;
    // Initialised on the first call that gets this far; later changes to the variable have no
    // effect.
    static const bool requested = ReadDamageDebugEnvironment();
    return requested;
}

PresentationTransaction DrawPresentationFrame(
    DrawingContext& context, PreparedPresentationFrame& prepared, Visual& root, bool outlineDamage)
{
    if (!prepared.IsLive())
        return {};

    // Outside the try block, so PopScale runs only after a push that succeeded.
    context.PushScale(prepared.renderFrame.scaleX, prepared.renderFrame.scaleY);
    std::exception_ptr failure;
    bool frameActive = false;
    try {
        context.BeginRenderFrame(prepared.renderFrame);
        frameActive = true;
        Visual::RenderChild(root, context);
        if (outlineDamage)
            OutlineFrameDamage(context, prepared);
        // Cleared before the call, so an EndRenderFrame that throws is not followed by a second
        // attempt to end the frame.
        frameActive = false;
        context.EndRenderFrame();
    } catch (...) {
        Internal::KeepFirstException(failure);
    }
    if (frameActive)
        context.EndRenderFrameGuarded(failure);
    Internal::CollectFirstException(failure, [&context] { context.PopScale(); });
    Internal::RethrowIfFailed(failure);
    // Reached only when drawing, ending and popping all succeeded; after a failure the prepared
    // frame is not handed over.
    return PresentationTransaction(prepared);
}

} // namespace Tovalin
