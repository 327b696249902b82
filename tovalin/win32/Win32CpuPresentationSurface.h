#pragma once

#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/tree/PresentationFrames.h"

#include <cstdint>
#include <vector>

namespace Tovalin::Platform::Win32 {

// The CPU frame a window backend lends its render target: one BGRA8888
// buffer, rows top-down and packed, shown on the window with StretchDIBits.
// The buffer is kept across frames while the size holds, so that a frame
// may draw only what changed over the last one presented.
class Win32CpuPresentationSurface final : public ICpuPresentationFrame {
public:
    Win32CpuPresentationSurface() = default;
    Win32CpuPresentationSurface(const Win32CpuPresentationSurface&) = delete;
    Win32CpuPresentationSurface& operator=(const Win32CpuPresentationSurface&) = delete;
    ~Win32CpuPresentationSurface() override = default;

    // Lends the buffer at the size for a frame of the window. NotAcquired
    // when a frame is already out, the size is not positive or too large.
    CpuFrameAcquireResult Acquire(HWND window, std::int32_t width, std::int32_t height);

    CpuFrameDescription Describe() const override;
    bool HasRetainedContent() const override { return m_retained; }
    std::uint64_t Generation() const override { return m_generation; }
    std::uint8_t Present(const FrameDamage& damage) override;
    void Discard() override;

    // Frees the buffer when no frame is out; the next frame starts afresh.
    void ReleaseStorage();
    // Shows the last presented frame again, whole, on the same window.
    bool RepresentLastFrame(HWND window);
    // The window went: nothing can be presented to it any more.
    void Detach() noexcept;

    bool IsAcquired() const noexcept { return m_acquired; }
    std::size_t Capacity() const noexcept { return m_pixels.capacity(); }

    // Blits a frame (whole, or the damaged rectangles band by band) into a DC.
    static bool BlitFrameToDc(HDC dc, const CpuFrameDescription& frame, const FrameDamage& damage);

private:
    HWND m_window = nullptr;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    std::uint64_t m_generation = 0;
    bool m_retained = false;
    bool m_presented = false;
    bool m_acquired = false;
};

} // namespace Tovalin::Platform::Win32
