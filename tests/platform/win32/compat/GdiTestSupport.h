#pragma once

// Windows that present known pixels, and DIB sections to copy into, for the
// GDI and desktop capture tests.

#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace GdiTestSupport {

// A distinct opaque colour for every pixel of a window, from a seed.
inline std::uint32_t PatternPixel(int seed, int x, int y)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(seed & 0xFF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8)
        | static_cast<std::uint32_t>(x & 0xFF);
}

inline std::vector<std::uint32_t> Pattern(int seed, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = PatternPixel(seed, x, y);
    }
    return pixels;
}

inline BITMAPINFO DibInfo(int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

inline LRESULT PlainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A visible top-level popup window at `rect` that has presented the seed's
// pattern through its window DC, as a frame presenter does; destroyed with
// the object.
class PresentingWindow {
public:
    PresentingWindow(RECT rect, int seed, bool present = true)
    {
        static const ATOM atom = [] {
            WNDCLASSW description {};
            description.lpfnWndProc = &PlainWindowProcedure;
            description.lpszClassName = u"Tovalin.Tests.PresentingWindow";
            return RegisterClassW(&description);
        }();
        (void)atom;
        m_window = CreateWindowExW(0, u"Tovalin.Tests.PresentingWindow", u"", WS_POPUP | WS_VISIBLE, rect.left,
            rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        if (present)
            Present(seed);
    }
    ~PresentingWindow()
    {
        if (m_window != nullptr && IsWindow(m_window))
            DestroyWindow(m_window);
    }
    PresentingWindow(const PresentingWindow&) = delete;
    PresentingWindow& operator=(const PresentingWindow&) = delete;

    int Present(int seed)
    {
        RECT rect {};
        GetWindowRect(m_window, &rect);
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        const std::vector<std::uint32_t> pixels = Pattern(seed, width, height);
        const BITMAPINFO info = DibInfo(width, -height);
        HDC dc = GetDC(m_window);
        const int lines = StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels.data(), &info,
            DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(m_window, dc);
        return lines;
    }

    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// A top-down 32-bit DIB section selected into a memory DC, released with the object.
class DibCanvas {
public:
    DibCanvas(int width, int height)
        : width(width), height(height)
    {
        const BITMAPINFO info = DibInfo(width, -height);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
    }
    ~DibCanvas()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    std::uint32_t Pixel(int x, int y) const
    {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const std::uint8_t*>(bits) + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        return pixel;
    }

    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};

} // namespace GdiTestSupport
