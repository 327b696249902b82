#pragma once

#include "tovalin/runtime/RendererOptions.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class IRenderTarget;
class IWindowRenderSurface;

struct RenderDeviceCapabilities {
    std::uint8_t reserved = 0;
    std::uint8_t preferredPresentationMode = 0; // 0 CPU, 1 GPU
    std::uint8_t allowsCpuFallback = 0;         // CPU presentation may replace a failed GPU presentation
    std::uint8_t reserved2 = 0;
};

// Draws frames for the application's windows.
class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;

    virtual RenderDeviceCapabilities GetCapabilities() const = 0;
    // The device normalises the options and keeps them.
    virtual void Initialize(const RendererOptions& options) = 0;
    virtual std::unique_ptr<IRenderTarget> CreateRenderTarget(IWindowRenderSurface* surface) = 0;
};

} // namespace Tovalin
