#pragma once

#include "tests/support/FakeCpuFrameProvider.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"

#include <cstdint>

namespace Tovalin::Testing {

// Draws a shown window's frames through the Cairo CPU target into a buffer
// the test reads, as the platform's frame source does for a window on the
// fake backend: the backend's client pixel size and scale, a transparent
// background, and the window's own frame pass with its damage.
class WindowCpuFrames {
public:
    explicit WindowCpuFrames(Window& window)
        : m_backend(WindowTestApplication::BackendOf(window))
        , m_target(&surface)
    {
        m_callbacks.Prepare = [this](const RenderTargetFrameInfo& info) { return m_backend.SendPrepare(info); };
        m_callbacks.Draw = [this](DrawingContext& context, PreparedPresentationFrame& prepared) {
            return m_backend.SendRender(context, prepared);
        };
    }

    // Skipped when nothing was invalidated since the last frame.
    RenderTargetStatus Render()
    {
        RenderTargetRequest request;
        request.size = PixelSize { m_backend.clientPixelSize.width, m_backend.clientPixelSize.height };
        request.scaleX = m_backend.dpiScale.x;
        request.scaleY = m_backend.dpiScale.y;
        return m_target.Render(request, m_callbacks);
    }

    // Premultiplied B, G, R, A bytes of the last frame.
    const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const { return surface.PixelAt(x, y); }

    FakeCpuFrameProvider surface;

private:
    FakeWindowBackend& m_backend;
    Rendering::Cairo::CairoCpuRenderTarget m_target;
    RenderTargetCallbacks m_callbacks;
};

} // namespace Tovalin::Testing
