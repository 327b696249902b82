#pragma once

#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"
#include "tovalin/tree/PresentationFrames.h"

#include <array>
#include <cstdint>

namespace Tovalin::Rendering::Cairo {

// Draws a window's frames straight into the pixel buffer its frame
// provider lends for each frame. The Cairo surfaces that wrap those buffers
// are kept per buffer and generation, one slot per buffer the provider
// rotates (at most three), and the drawing context with its caches lives as
// long as the target.
class CairoCpuRenderTarget final : public IRenderTarget {
public:
    explicit CairoCpuRenderTarget(IWindowRenderSurface* surface);

    RenderTargetKind GetKind() const override { return RenderTargetKind {}; }
    RenderTargetStatus Render(const RenderTargetRequest& request, RenderTargetCallbacks& callbacks) override;
    void Trim(std::uint8_t level) override;

    CairoDrawingContext& GetContext() noexcept { return m_context; }
    std::uint64_t GetActiveSlotCount() const noexcept { return m_activeSlots; }
    // The surface in a slot, for checking reuse; null when the slot is free.
    cairo_surface_t* GetSlotSurface(std::size_t slot) const noexcept { return m_slots[slot].surface.Get(); }

private:
    struct SurfaceSlot {
        std::uint8_t* pixels = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint64_t stride = 0;
        std::uint64_t generation = 0;
        CairoSurfaceRef surface;
    };

    void ReadSlotCount();
    cairo_surface_t* GetOrWrapSurface(const CpuFrameDescription& description, std::uint64_t generation);
    RenderTargetStatus PresentAndCommit(ICpuPresentationFrame& frame, FrameDamage damage, PresentationTransaction& transaction);

    ICpuFrameProvider* m_provider = nullptr;
    std::array<SurfaceSlot, 3> m_slots {};
    std::uint64_t m_activeSlots = 1;
    std::uint64_t m_nextSlot = 0;
    CairoDrawingContext m_context;
};

} // namespace Tovalin::Rendering::Cairo
