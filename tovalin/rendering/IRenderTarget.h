#pragma once

#include "tovalin/runtime/Color.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/tree/PixelSize.h"
#include "tovalin/tree/PresentationFrames.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Tovalin {

class DrawingContext;

enum class RenderTargetStatus : std::uint8_t {
    Presented = 0,
    // Nothing was presented and nothing is wrong.
    Skipped = 1,
    // Ask for another frame tick.
    RetryNextFrame = 2,
    AcquireFailed = 3,
    SurfaceLost = 4,
};

struct RenderTargetKind {
    std::uint8_t kind = 1; // 1 CPU raster
    std::uint8_t reserved1 = 0;
    std::uint8_t reserved2 = 0;
};

// What the window backend asks of one frame.
struct RenderTargetRequest {
    PixelSize size;
    double scaleX = 1.0;
    double scaleY = 1.0;
    Color background;
    std::uint64_t surfaceGeneration = 0;
    const PixelRect* extraDamage = nullptr;
    std::size_t extraDamageCount = 0;
};

// What the prepare callback learns about the frame.
struct RenderTargetFrameInfo {
    PixelSize size;
    double scaleX = 1.0; // finite and positive
    double scaleY = 1.0;
    Color background;
    bool retainedContent = false;
    // The target can present part of a frame.
    bool partialUpdate = false;
    std::uint64_t surfaceGeneration = 0;
    RenderTargetKind kind;
    const PixelRect* extraDamage = nullptr;
    std::size_t extraDamageCount = 0;
};

struct RenderTargetCallbacks {
    std::function<PreparedPresentationFrame(const RenderTargetFrameInfo&)> Prepare;
    std::function<PresentationTransaction(DrawingContext&, PreparedPresentationFrame&)> Draw;
};

// Draws a window's frames.
class IRenderTarget {
public:
    virtual ~IRenderTarget() = default;
    virtual RenderTargetKind GetKind() const = 0;
    virtual RenderTargetStatus Render(const RenderTargetRequest& request, RenderTargetCallbacks& callbacks) = 0;
    // 0 drops what is dead; 1 and 2 release more.
    virtual void Trim(std::uint8_t level) = 0;
};

} // namespace Tovalin
