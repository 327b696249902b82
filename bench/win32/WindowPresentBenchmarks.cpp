// Presenting a window's CPU frame through the layer (GetDC, StretchDIBits into
// the window's presented pixels), whole at 3840 x 2160 and as one 64 x 64
// damage band, each beside a plain copy of the same bytes.

#include "tovalin/win32/Win32CpuPresentationSurface.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Tovalin::Platform::Win32::Win32CpuPresentationSurface;

// Times presenting an already drawn frame against copying bytes between two ordinary buffers. Each
// benchmark builds its own PresentScene, which sets up the display, creates the window, fills and
// presents one frame, and keeps a copy of that frame's bytes as the source for the plain copies.
// The timed loops then either call Present with fixed damage or run memcpy from source to copy. No
// pixels are redrawn between iterations.
constexpr int PresentWidth = 3840;
constexpr int PresentHeight = 2160;
constexpr int BandSize = 64;

LRESULT PresentBenchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A 4K display covered by one window, and its presentation surface holding a drawn frame.
class PresentScene {
public:
    PresentScene()
    {
        Win32Compat::Testing::ResetState();
        // The display has to be in place before the window is created. Its rectangles match the
        // window's, so the whole frame lies on screen.
        Win32Compat::Testing::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, PresentWidth, PresentHeight },
            { 0, 0, PresentWidth, PresentHeight }, 96, 96, true } });
        WNDCLASSW description {};
        description.lpfnWndProc = &PresentBenchProcedure;
        description.lpszClassName = u"Tovalin.Bench.Present";
        RegisterClassW(&description);
        // WS_POPUP gives no border or caption, so the client area is the full 3840 x 2160 that
        // Acquire is asked for.
        window = CreateWindowExW(0, u"Tovalin.Bench.Present", u"", WS_POPUP | WS_VISIBLE, 0, 0, PresentWidth,
            PresentHeight, nullptr, nullptr, nullptr, nullptr);
        const Tovalin::CpuFrameAcquireResult acquired = surface.Acquire(window, PresentWidth, PresentHeight);
        const Tovalin::CpuFrameDescription frame = acquired.frame->Describe();
        // Only the low byte of the product is kept: byte 37 becomes 259 - 256 = 3. The pattern
        // repeats every 256 bytes.
        for (std::uint64_t i = 0; i < frame.sizeInBytes; ++i)
            frame.pixels[i] = static_cast<std::uint8_t>(i * 7);
        Tovalin::FrameDamage whole;
        whole.full = 1;
        acquired.frame->Present(whole);
        source.assign(frame.pixels, frame.pixels + frame.sizeInBytes);
        // Resizing writes zeros to the whole buffer, so its memory has been touched before a timed
        // copy starts.
        copy.resize(source.size());
    }
    ~PresentScene()
    {
        DestroyWindow(window);
        Win32Compat::Testing::ResetState();
    }

    // One frame: acquire, present the damage.
    void Present(const Tovalin::FrameDamage& damage)
    {
        // The frame is acquired anew for each present and nothing is drawn into it, so the loop
        // times acquisition and presentation alone.
        const Tovalin::CpuFrameAcquireResult acquired = surface.Acquire(window, PresentWidth, PresentHeight);
        acquired.frame->Present(damage);
    }

    HWND window = nullptr;
    Win32CpuPresentationSurface surface;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> copy;
};

// The plain copy of the band repeats the position 1000, 700 in its own offset, so the two must
// change together.
Tovalin::FrameDamage BandDamage()
{
    Tovalin::FrameDamage damage;
    damage.rects.Add(Tovalin::PixelRect { 1000, 700, BandSize, BandSize });
    return damage;
}

void BM_WindowPresentWholeFrame(benchmark::State& state)
{
    PresentScene scene;
    Tovalin::FrameDamage whole;
    whole.full = 1;
    for (auto _ : state)
        scene.Present(whole);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(scene.source.size()));
}
BENCHMARK(BM_WindowPresentWholeFrame)->Unit(benchmark::kMillisecond);

// The same bytes copied once, as the floor a present cannot beat.
void BM_WindowPresentWholeFramePlainCopy(benchmark::State& state)
{
    PresentScene scene;
    for (auto _ : state) {
        std::memcpy(scene.copy.data(), scene.source.data(), scene.source.size());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(scene.source.size()));
}
BENCHMARK(BM_WindowPresentWholeFramePlainCopy)->Unit(benchmark::kMillisecond);

void BM_WindowPresentDamageBand(benchmark::State& state)
{
    PresentScene scene;
    const Tovalin::FrameDamage band = BandDamage();
    for (auto _ : state)
        scene.Present(band);
}
BENCHMARK(BM_WindowPresentDamageBand)->Unit(benchmark::kMicrosecond);

// The band's 64 rows of 64 pixels copied row by row.
void BM_WindowPresentDamageBandPlainCopy(benchmark::State& state)
{
    PresentScene scene;
    constexpr std::size_t stride = static_cast<std::size_t>(PresentWidth) * 4;
    // With 4 bytes a pixel and unpadded rows, the stride is 15,360 bytes and the band starts at
    // 700 * 15,360 + 4,000 = 10,756,000. Each row copies 256 bytes, 16,384 in all.
    constexpr std::size_t offset = 700 * stride + 1000 * 4;
    for (auto _ : state) {
        for (int row = 0; row < BandSize; ++row) {
            std::memcpy(scene.copy.data() + offset + row * stride, scene.source.data() + offset + row * stride,
                BandSize * 4);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowPresentDamageBandPlainCopy)->Unit(benchmark::kMicrosecond);

} // namespace
