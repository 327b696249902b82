// Pixels between the layer and an X server (a 3840 x 2160 Xvfb of its own):
// presenting a frame whole, a 1920 x 1080 part of it and one 64 x 64 band by
// MIT-SHM PutImage, by plain PutImage and as a plain copy of the same bytes; reading the whole
// root by MIT-SHM GetImage and by plain GetImage, into an image of the layer
// or straight into a caller's bitmap, and the server's requests alone. "Completed" presents wait
// for the server to have drawn each one (a round trip); the others measure
// what the presenting thread spends, the server drawing alongside.

#include "tests/support/XvfbServer.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11ScreenCapture.h"
#include "tovalin/platform/win32/compat/x11/X11SharedMemory.h"

#include <xcb/shm.h>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Win32Compat::Internal::X11PixelReader;
using Win32Compat::Internal::X11PixelView;
using Win32Compat::Internal::X11Presenter;
using Win32Compat::Internal::X11ScreenCapture;
using Win32Compat::Internal::X11SharedMemory;

// Times moving a 3840 x 2160 frame to and from an X server, with a plain memory copy as the
// yardstick. The present and capture benchmarks are thin wrappers that pass a rectangle and a few
// flags to shared helpers, while the raw request ones talk to xcb directly. They share one scene,
// built before the first measured loop, whose presenter and capture keep their shared-memory
// switch from one benchmark to the next, so code that depends on the switch sets it first. A
// detached thread hands the connection's events to the presenter while the benchmarks run.
constexpr int X11BenchWidth = 3840;
constexpr int X11BenchHeight = 2160;
// Right and bottom are exclusive: 1064 - 1000 gives 64 columns and 764 - 700 gives 64 rows, or
// 16384 bytes at 4 bytes a pixel.
constexpr RECT X11BenchBand { 1000, 700, 1064, 764 };

// One server, one connection and one full-screen window for every
// benchmark here, started by the first that runs; they end with the process.
class X11PixelsBenchScene {
public:
    static X11PixelsBenchScene& Get()
    {
        // Held by pointer and not deleted, so no static destructor takes the connection or
        // presenter away from the detached event thread while the process exits.
        static X11PixelsBenchScene* const scene = new X11PixelsBenchScene();
        return *scene;
    }

    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_screen->root; }
    X11Presenter& Presenter() { return m_presenter; }
    X11ScreenCapture& Capture() { return m_capture; }
    // The window is created with its parent's depth, so the root's depth is also the depth of the
    // target.
    X11Presenter::Target Target() const { return { m_window, m_screen->root_depth }; }
    const std::vector<std::uint8_t>& Frame() const { return m_frame; }
    X11PixelReader Reader() const
    {
        // The view points straight into m_frame with a stride of 15360 bytes and is handed over
        // without a copy. The lambda keeps this, which is sound because the scene lives as long as
        // the process and m_frame is not resized after construction.
        return [this](const std::function<void(const X11PixelView&)>& visit) {
            visit({ m_frame.data(), static_cast<std::size_t>(X11BenchWidth) * 4, X11BenchWidth, X11BenchHeight });
            return true;
        };
    }
    void Sync() const
    {
        // The server handles one connection's requests in order, so the reply to this cheap query
        // shows that those sent before it have been processed. The reply is allocated by xcb and
        // has to be freed here; freeing null, as after a failed connection, does nothing.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    // Brings up server, connection, window, presenter and capture in that order, then warms both
    // paths up before the event thread starts.
    X11PixelsBenchScene()
        : m_server(X11BenchWidth, X11BenchHeight)
        , m_connection(m_server.Connect())
        , m_screen(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data)
        , m_presenter(m_connection)
        , m_capture(m_connection, *m_screen)
        , m_frame(static_cast<std::size_t>(X11BenchWidth) * X11BenchHeight * 4)
    {
        // The cast keeps the value modulo 256: bytes run 0, 7, 14 and so on, and index 37 gives
        // 259, stored as 3. The pattern repeats after 256 bytes, or 64 pixels.
        for (std::size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = static_cast<std::uint8_t>(i * 7);
        m_window = xcb_generate_id(m_connection);
        // Values must follow the order of their mask bits, with the back pixmap before
        // override-redirect. Without a background the server paints nothing of its own when the
        // window is mapped, and override-redirect keeps a window manager from intervening.
        const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 1 };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, X11BenchWidth,
            X11BenchHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        m_presenter.Start();
        m_capture.Start();
        // Segments are made (and their pages first touched) on the first
        // presents and capture, outside the measured loops.
        for (int i = 0; i < 3; ++i)
            m_presenter.Present(Target(), RECT { 0, 0, X11BenchWidth, X11BenchHeight }, Reader());
        m_capture.Read(RECT { 0, 0, X11BenchWidth, X11BenchHeight });
        // Waits until the server has worked through the warm-up requests, so that they do not run
        // into the first measurement.
        Sync();
        // The presenter learns from completion events when a segment is free.
        std::thread([this] {
            // HandleEvent runs on this thread while Present runs on the benchmark's. The wait
            // returns null once the connection fails, which ends the loop; each event is xcb's
            // allocation and is freed after handling.
            while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
                m_presenter.HandleEvent(event);
                std::free(event);
            }
        }).detach();
    }

    // Members are initialised in the order declared here: the connection comes from the server,
    // the screen from the connection's setup data, and the presenter and capture need both
    // connection and screen ready. Keep that order when adding or moving members.
    Tovalin::Testing::XvfbServer m_server;
    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    X11Presenter m_presenter;
    X11ScreenCapture m_capture;
    xcb_window_t m_window = XCB_NONE;
    std::vector<std::uint8_t> m_frame;
};

// Presents the band once per iteration from the full frame. With completed set, the round trip
// falls inside the timed loop; otherwise the loop covers what Present itself takes.
void X11BenchPresent(benchmark::State& state, const RECT& band, bool sharedMemory, bool completed)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    scene.Presenter().SetSharedMemoryAllowed(sharedMemory);
    // Allowing shared memory does not ensure it is used, so the path really in use is compared
    // with the one asked for, lest a result appear under the wrong name.
    if (scene.Presenter().SharedMemoryInUse() != sharedMemory) {
        state.SkipWithError("MIT-SHM is not available");
        return;
    }
    const X11PixelReader reader = scene.Reader();
    for (auto _ : state) {
        scene.Presenter().Present(scene.Target(), band, reader);
        if (completed)
            scene.Sync();
    }
    // The timer has stopped by now. This drains presents still queued at the server so that their
    // drawing does not slow the next benchmark.
    scene.Sync();
    // Counts the band's pixels, not the whole frame's: 1920 x 1080 gives 8294400 bytes an
    // iteration. The 64-bit cast comes first, so the whole product is computed in 64 bits.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * (band.right - band.left) * (band.bottom - band.top) * 4);
}

// Copies the band's rows out of the frame, packed one after another, as the cost of merely
// touching those bytes.
void X11BenchCopy(benchmark::State& state, const RECT& band)
{
    const std::vector<std::uint8_t>& frame = X11PixelsBenchScene::Get().Frame();
    // Sized for the whole frame, so a band of any size within it fits. The vector zeroes its
    // memory here, which keeps first-touch page faults out of the loop.
    std::vector<std::uint8_t> copy(frame.size());
    const std::size_t stride = static_cast<std::size_t>(X11BenchWidth) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(band.right - band.left) * 4;
    for (auto _ : state) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            // For the 64 x 64 band the first row starts at 700 * 15360 + 1000 * 4 = 10756000 and
            // is 256 bytes long.
            const std::size_t offset = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(band.left) * 4;
            std::memcpy(
                copy.data() + static_cast<std::size_t>(y - band.top) * rowBytes, frame.data() + offset, rowBytes);
        }
        // Together with the clobber below, this makes the compiler treat the copied bytes as read,
        // so it cannot drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * (band.right - band.left) * (band.bottom - band.top) * 4);
}

constexpr RECT X11BenchWhole { 0, 0, X11BenchWidth, X11BenchHeight };

void BM_X11PresentWholeFrameShared(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchWhole, true, false);
}
void BM_X11PresentWholeFrameSharedCompleted(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchWhole, true, true);
}
void BM_X11PresentWholeFramePlain(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchWhole, false, false);
}
void BM_X11PresentWholeFramePlainCompleted(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchWhole, false, true);
}
void BM_X11PresentWholeFrameCopy(benchmark::State& state)
{
    X11BenchCopy(state, X11BenchWhole);
}
// Half the frame's width, so its rows of 7680 bytes are not contiguous in the source, whose stride
// is 15360.
constexpr RECT X11BenchFullHd { 0, 0, 1920, 1080 };

void BM_X11PresentFullHdShared(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchFullHd, true, false);
}
void BM_X11PresentFullHdSharedCompleted(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchFullHd, true, true);
}
void BM_X11PresentFullHdPlain(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchFullHd, false, false);
}
void BM_X11PresentFullHdCopy(benchmark::State& state)
{
    X11BenchCopy(state, X11BenchFullHd);
}
void BM_X11PresentBandShared(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchBand, true, false);
}
void BM_X11PresentBandSharedCompleted(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchBand, true, true);
}
void BM_X11PresentBandPlain(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchBand, false, false);
}
void BM_X11PresentBandPlainCompleted(benchmark::State& state)
{
    X11BenchPresent(state, X11BenchBand, false, true);
}
void BM_X11PresentBandCopy(benchmark::State& state)
{
    X11BenchCopy(state, X11BenchBand);
}

// Reads the root into a fresh image per iteration, after the same check of the path in use as for
// presents.
void X11BenchCapture(benchmark::State& state, bool sharedMemory)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    scene.Capture().SetSharedMemoryAllowed(sharedMemory);
    if (scene.Capture().SharedMemoryInUse() != sharedMemory) {
        state.SkipWithError("MIT-SHM is not available");
        return;
    }
    for (auto _ : state) {
        // The image is returned by value and destroyed at the end of the iteration, so making and
        // releasing it is part of the measured time.
        std::optional<Win32Compat::Testing::PixelImage> image = scene.Capture().Read(X11BenchWhole);
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

void BM_X11CaptureRootShared(benchmark::State& state)
{
    X11BenchCapture(state, true);
}
void BM_X11CaptureRootPlain(benchmark::State& state)
{
    X11BenchCapture(state, false);
}

// The whole root read straight into a caller's bitmap (here rows at hand), as
// a copy from the screen DC into a DIB section does.
void BM_X11CaptureRootIntoBitmap(benchmark::State& state)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    scene.Capture().SetSharedMemoryAllowed(true);
    if (!scene.Capture().SharedMemoryInUse()) {
        state.SkipWithError("MIT-SHM is not available");
        return;
    }
    // Filling with 1 writes to the whole buffer up front, so its pages are already present when
    // the loop starts.
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(X11BenchWidth) * X11BenchHeight * 4, 1);
    // These rows name no memory file, unlike those of the straight read below.
    const Win32Compat::Internal::DesktopBridge::ScreenRows rows { bitmap.data(),
        static_cast<std::ptrdiff_t>(X11BenchWidth) * 4, X11BenchWidth, X11BenchHeight };
    for (auto _ : state) {
        if (!scene.Capture().ReadInto(X11BenchWhole, rows)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the root cannot be read");
            break;
        }
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

// The same into a bitmap whose rows lie whole in a memory file, as a large
// DIB section's on the X desktop: the server writes them in place.
void BM_X11CaptureRootStraightIntoBitmap(benchmark::State& state)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    scene.Capture().SetSharedMemoryAllowed(true);
    const std::size_t size = static_cast<std::size_t>(X11BenchWidth) * X11BenchHeight * 4;
    const int file = memfd_create("bench-bitmap", MFD_CLOEXEC);
    void* mapping = MAP_FAILED;
    // A new memory file is empty, so it must be given its 33177600 bytes before the mapping is
    // touched. MAP_SHARED makes what the server writes to the file visible through this mapping.
    if (file >= 0 && ftruncate(file, static_cast<off_t>(size)) == 0)
        mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    // Reached when creating, sizing or mapping the file fails; the descriptor is closed if it was
    // opened.
    if (mapping == MAP_FAILED) {
        state.SkipWithError("no memory file");
        if (file >= 0)
            close(file);
        return;
    }
    std::memset(mapping, 1, size);
    Win32Compat::Internal::DesktopBridge::ScreenRows rows { static_cast<std::uint8_t*>(mapping),
        static_cast<std::ptrdiff_t>(X11BenchWidth) * 4, X11BenchWidth, X11BenchHeight };
    // The descriptor must stay open until the last read, so it is closed after the loop.
    rows.file = file;
    // The capture is shared and its counter runs on across benchmarks, so only the difference from
    // this value tells about the reads below.
    const std::size_t straight = scene.Capture().StraightReads();
    for (auto _ : state) {
        if (!scene.Capture().ReadInto(X11BenchWhole, rows)) {
            state.SkipWithError("the root cannot be read");
            break;
        }
        benchmark::DoNotOptimize(mapping);
        benchmark::ClobberMemory();
    }
    // An unchanged counter means that the pixels arrived by another route, and the time would not
    // be that of a straight read.
    if (scene.Capture().StraightReads() == straight)
        state.SkipWithError("the server did not write into the file");
    munmap(mapping, size);
    close(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

// The server's own part of a shared-memory capture: the same requests in
// pieces of the capture's segment, nothing stored.
void BM_X11CaptureRootSharedRequestPieces(benchmark::State& state)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    const std::unique_ptr<X11SharedMemory> segment
        = X11SharedMemory::Create(scene.Connection(), X11ScreenCapture::SharedSegmentLimit, true);
    if (segment == nullptr) {
        state.SkipWithError("MIT-SHM is not available");
        return;
    }
    // Rounds down to whole rows. A 16 MiB segment, for example, would hold 1092 rows of 15360
    // bytes, giving one request for 1092 rows and a second for the remaining 1068. The segment
    // must hold at least one row, or the loop would not advance.
    const int rowsPerPiece = static_cast<int>(segment->Size() / (static_cast<std::size_t>(X11BenchWidth) * 4));
    for (auto _ : state) {
        for (int top = 0; top < X11BenchHeight; top += rowsPerPiece) {
            const int rows = std::min(rowsPerPiece, X11BenchHeight - top);
            // Each piece is written at offset 0, over the one before. Waiting for the reply before
            // the next request keeps a single piece in flight, and the reply itself carries no
            // pixels.
            std::free(xcb_shm_get_image_reply(scene.Connection(),
                xcb_shm_get_image(scene.Connection(), scene.Root(), 0, static_cast<std::int16_t>(top), X11BenchWidth,
                    static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->Id(), 0),
                nullptr));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

// The requests alone, without storing the pixels into an image of the layer.
void BM_X11CaptureRootSharedRequest(benchmark::State& state)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    // Big enough for the whole root, 33177600 bytes, so one request covers it where the variant
    // above needs pieces.
    const std::unique_ptr<X11SharedMemory> segment = X11SharedMemory::Create(
        scene.Connection(), static_cast<std::size_t>(X11BenchWidth) * X11BenchHeight * 4, true);
    if (segment == nullptr) {
        state.SkipWithError("MIT-SHM is not available");
        return;
    }
    for (auto _ : state) {
        std::free(xcb_shm_get_image_reply(scene.Connection(),
            xcb_shm_get_image(scene.Connection(), scene.Root(), 0, 0, X11BenchWidth, X11BenchHeight, ~0u,
                XCB_IMAGE_FORMAT_Z_PIXMAP, segment->Id(), 0),
            nullptr));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

// Here the reply does carry the pixels: some 33 MB come through the connection into memory that
// xcb allocates and this loop frees each time.
void BM_X11CaptureRootPlainRequest(benchmark::State& state)
{
    X11PixelsBenchScene& scene = X11PixelsBenchScene::Get();
    for (auto _ : state) {
        std::free(xcb_get_image_reply(scene.Connection(),
            xcb_get_image(
                scene.Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, scene.Root(), 0, 0, X11BenchWidth, X11BenchHeight, ~0u),
            nullptr));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * X11BenchWidth * X11BenchHeight * 4);
}

} // namespace

// Wall time is reported because the thread may sleep while the server works, and CPU time would
// leave that wait out.
BENCHMARK(BM_X11PresentWholeFrameShared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentWholeFrameSharedCompleted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentWholeFramePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentWholeFramePlainCompleted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentWholeFrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentFullHdShared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentFullHdSharedCompleted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentFullHdPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11PresentFullHdCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
// A band is 16384 bytes against the frame's 33177600, so its times are given in microseconds.
BENCHMARK(BM_X11PresentBandShared)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11PresentBandSharedCompleted)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11PresentBandPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11PresentBandPlainCompleted)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11PresentBandCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootShared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootStraightIntoBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootIntoBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootSharedRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootSharedRequestPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X11CaptureRootPlainRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
