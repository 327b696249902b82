#pragma once

#include "tovalin/rendering/IRenderDevice.h"
#include "tovalin/runtime/RendererOptions.h"

namespace Tovalin::Rendering::Cairo {

// The application's render device: CPU targets drawn with Cairo.
class CairoRenderDevice final : public IRenderDevice {
public:
    explicit CairoRenderDevice(const RendererOptions& options = {});

    RenderDeviceCapabilities GetCapabilities() const override;
    void Initialize(const RendererOptions& options) override;
    // Requires a surface that offers ICpuFrameProvider.
    std::unique_ptr<IRenderTarget> CreateRenderTarget(IWindowRenderSurface* surface) override;

    const RendererOptions& GetOptions() const noexcept { return m_options; }

private:
    RendererOptions m_options;
};

} // namespace Tovalin::Rendering::Cairo
