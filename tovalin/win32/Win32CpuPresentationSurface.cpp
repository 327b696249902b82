/*
 * Keeps one 32-bit pixel buffer between frames, lends it out for drawing and copies it to a window
 * with GDI. A frame begins with Acquire, is drawn through the pointer from Describe and ends with
 * Present or Discard; until then a second Acquire is refused. m_presented records whether the last
 * blit of the buffer succeeded, and Acquire copies it into m_retained to tell the renderer if it
 * may draw just the changes. A failed blit clears m_presented, so the next frame starts without
 * retained content.
 */
#include "tovalin/win32/Win32CpuPresentationSurface.h"

#include <cstring>
#include <limits>

namespace Tovalin::Platform::Win32 {

namespace {

// The negative height marks the rows as top-down, so the first byte in memory is the top-left
// pixel.
BITMAPINFO TopDownBitmapHeader(std::int32_t width, std::int32_t height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace

CpuFrameAcquireResult Win32CpuPresentationSurface::Acquire(HWND window, std::int32_t width, std::int32_t height)
{
    CpuFrameAcquireResult result;
    if (window == nullptr) {
        result.status = CpuFrameAcquireResult::NoNativeWindow;
        return result;
    }
    if (m_acquired || width <= 0 || height <= 0)
        return result;
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w > std::numeric_limits<std::uint64_t>::max() / 4 / h)
        return result;
    const std::uint64_t needed = 4 * w * h;
    if (needed > m_pixels.max_size())
        return result;
    // Going from 800x600 (1,920,000 bytes) to 800x400 (1,280,000) keeps the allocation, since
    // 1,920,000 is not above 2,560,000. Going to 400x300 (480,000) replaces it. Either way the
    // pixels are zeroed and m_presented is cleared, as the old rows no longer line up.
    if (width != m_width || height != m_height || m_pixels.size() != needed) {
        const auto bytes = static_cast<std::size_t>(needed);
        // Reused while it fits without wasting more than half of it.
        if (m_pixels.capacity() < bytes || m_pixels.capacity() > 2 * bytes)
            std::vector<std::uint8_t>(bytes, 0).swap(m_pixels);
        else
            m_pixels.assign(bytes, 0);
        ++m_generation;
        m_width = width;
        m_height = height;
        m_presented = false;
    }
    m_retained = m_presented;
    m_window = window;
    m_acquired = true;
    result.frame = this;
    result.status = CpuFrameAcquireResult::Acquired;
    return result;
}

CpuFrameDescription Win32CpuPresentationSurface::Describe() const
{
    CpuFrameDescription description;
    description.width = m_width;
    description.height = m_height;
    description.stride = m_width > 0 ? 4 * static_cast<std::uint64_t>(m_width) : 0;
    description.sizeInBytes = m_pixels.size();
    description.pixelFormat = 0;
    description.pixels = m_pixels.empty() ? nullptr : const_cast<std::uint8_t*>(m_pixels.data());
    return description;
}

std::uint8_t Win32CpuPresentationSurface::Present(const FrameDamage& damage)
{
    // Ends the loan even when there is nothing to show, for instance after Detach cleared the
    // window mid-frame; otherwise the next Acquire would be refused.
    if (!m_acquired || m_window == nullptr || m_pixels.empty()) {
        m_retained = m_presented = m_acquired = false;
        return NotPresented;
    }
    HDC dc = GetDC(m_window);
    if (dc == nullptr) {
        // Nothing reached the screen: the next frame must be drawn whole.
        m_retained = m_presented = m_acquired = false;
        return DeviceContextUnavailable;
    }
    const bool blitted = BlitFrameToDc(dc, Describe(), damage);
    ReleaseDC(m_window, dc);
    m_acquired = false;
    m_presented = blitted;
    return blitted ? Presented : NotPresented;
}

void Win32CpuPresentationSurface::Discard()
{
    // An abandoned frame may have been partly drawn, so its pixels no longer count as what the
    // window shows.
    m_retained = m_presented = m_acquired = false;
}

void Win32CpuPresentationSurface::ReleaseStorage()
{
    if (m_acquired)
        return;
    std::vector<std::uint8_t>().swap(m_pixels);
    m_window = nullptr;
    m_width = m_height = 0;
    m_generation = 0;
    m_retained = m_presented = false;
}

bool Win32CpuPresentationSurface::RepresentLastFrame(HWND window)
{
    if (window == nullptr || window != m_window || m_acquired || !m_presented || m_pixels.empty())
        return false;
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        m_presented = false;
        return false;
    }
    FrameDamage whole;
    whole.full = 1;
    const bool blitted = BlitFrameToDc(dc, Describe(), whole);
    ReleaseDC(window, dc);
    m_presented = blitted;
    return blitted;
}

void Win32CpuPresentationSurface::Detach() noexcept
{
    m_window = nullptr;
    m_presented = false;
}

bool Win32CpuPresentationSurface::BlitFrameToDc(HDC dc, const CpuFrameDescription& frame, const FrameDamage& damage)
{
    // The bitmap header has no field for a stride, so only packed rows of exactly 4 * width bytes
    // can be described to GDI.
    if (dc == nullptr || frame.pixels == nullptr || frame.width < 1 || frame.height < 1 || frame.stride == 0
        || frame.stride != 4 * static_cast<std::uint64_t>(frame.width)
        || frame.sizeInBytes / static_cast<std::uint64_t>(frame.height) < frame.stride || frame.pixelFormat != 0
        || frame.sizeInBytes < 4 * static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height))
        return false;
    const std::int32_t width = frame.width;
    const std::int32_t height = frame.height;
    if (damage.full != 0) {
        const BITMAPINFO header = TopDownBitmapHeader(width, height);
        return StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, frame.pixels, &header, DIB_RGB_COLORS, SRCCOPY)
            > 0;
    }
    // An empty list draws nothing and still returns true. A failure partway returns false although
    // earlier rectangles were drawn, and the callers then treat the frame as not presented.
    for (const PixelRect& rect : damage.rects.Rects()) {
        const PixelRect clipped = PixelRect::ClipToSurface(rect, width, height);
        if (clipped.width <= 0 || clipped.height <= 0)
            continue;
        // The band of rows from the rectangle's top, as a bitmap of its own.
        const BITMAPINFO header = TopDownBitmapHeader(width, clipped.height);
        // With a width of 100 the stride is 400, so a rectangle at y = 10 starts 4000 bytes in.
        // The source y is therefore 0, while the source x stays clipped.x because the band keeps
        // full rows.
        const std::uint8_t* band = frame.pixels + static_cast<std::uint64_t>(clipped.y) * frame.stride;
        if (StretchDIBits(dc, clipped.x, clipped.y, clipped.width, clipped.height, clipped.x, 0, clipped.width,
                clipped.height, band, &header, DIB_RGB_COLORS, SRCCOPY)
            < 1)
            return false;
    }
    return true;
}

} // namespace Tovalin::Platform::Win32
