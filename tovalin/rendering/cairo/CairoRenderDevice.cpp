/*
 * Creates CPU render targets for window surfaces and holds the renderer options. The constructor
 * and Initialize both normalize what they store, so GetOptions returns normalized values; the
 * options are not passed on to the targets.
 */
#include "tovalin/rendering/cairo/CairoRenderDevice.h"

#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"

namespace Tovalin::Rendering::Cairo {

CairoRenderDevice::CairoRenderDevice(const RendererOptions& options)
    : m_options(RendererOptions::Normalize(options))
{
}

RenderDeviceCapabilities CairoRenderDevice::GetCapabilities() const
{
    return RenderDeviceCapabilities { 1, 0, 0, 1 };
}

void CairoRenderDevice::Initialize(const RendererOptions& options)
{
    m_options = RendererOptions::Normalize(options);
}

std::unique_ptr<IRenderTarget> CairoRenderDevice::CreateRenderTarget(IWindowRenderSurface* surface)
{
    return std::make_unique<CairoCpuRenderTarget>(surface);
}

} // namespace Tovalin::Rendering::Cairo
