// With TOVALIN_COMPAT_SCREENSHOT naming a file, the layer keeps a PNG of
// the composed desktop there: after windows present or change how they show
// (at most twice a second) and once more when the presenting thread or the
// process ends with a change still unwritten. A thread of its own writes it,
// so presenting never waits for the encoder.

#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/PaintState.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Win32Compat::Internal {

namespace {

using ScreenshotClock = std::chrono::steady_clock;
constexpr auto ScreenshotInterval = std::chrono::milliseconds(500);

struct ScreenshotWriter {
    std::mutex mutex;
    std::condition_variable changed;
    std::string path;
    bool dirty = false;
    bool started = false;
    // Serialises writes of the thread and of the exit handler.
    std::mutex writeMutex;
    // Set under writeMutex by the exit handler: the desktop the writer reads
    // is destroyed after it, while the thread may still be running.
    bool closed = false;
};

ScreenshotWriter& Screenshots()
{
    // Never destroyed: the exit handler and the thread use it to the end.
    static auto* writer = [] {
        auto* created = new ScreenshotWriter();
        if (const char* path = std::getenv("TOVALIN_COMPAT_SCREENSHOT"))
            created->path = path;
        return created;
    }();
    return *writer;
}

void WriteDesktopPicture(ScreenshotWriter& writer)
{
    std::lock_guard writing(writer.writeMutex);
    if (writer.closed)
        return;
    const RECT area = VirtualScreen();
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    Testing::PixelImage image = Testing::ReadDesktopPixels(area);
    // The desktop is opaque.
    for (std::size_t index = 3; index < image.bgra.size(); index += 4)
        image.bgra[index] = 0xFF;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bgra.data(), CAIRO_FORMAT_ARGB32, image.width, image.height, image.width * 4);
    // Written beside the target and renamed over it: a reader never sees half a picture.
    const std::string partial = writer.path + ".partial";
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
        && cairo_surface_write_to_png(surface, partial.c_str()) == CAIRO_STATUS_SUCCESS)
        std::rename(partial.c_str(), writer.path.c_str());
    cairo_surface_destroy(surface);
}

void ScreenshotLoop(ScreenshotWriter& writer)
{
    for (;;) {
        {
            std::unique_lock lock(writer.mutex);
            writer.changed.wait(lock, [&] { return writer.dirty; });
            writer.dirty = false;
        }
        WriteDesktopPicture(writer);
        std::this_thread::sleep_for(ScreenshotInterval);
    }
}

void WritePendingDesktopPicture()
{
    ScreenshotWriter& writer = Screenshots();
    {
        std::lock_guard lock(writer.mutex);
        if (!writer.dirty)
            return;
        writer.dirty = false;
    }
    WriteDesktopPicture(writer);
}

// The last picture, then no more: the process's statics go next.
void WriteLastDesktopPictureAtExit()
{
    WritePendingDesktopPicture();
    ScreenshotWriter& writer = Screenshots();
    std::lock_guard writing(writer.writeMutex);
    writer.closed = true;
}

// A picture still owed when a presenting thread ends is written then, while
// its windows still exist: this object is made after the thread's message
// queue, so it goes before the queue takes the thread's windows with it.
struct PendingPictureAtThreadEnd {
    bool armed = false;
    ~PendingPictureAtThreadEnd()
    {
        if (armed)
            WritePendingDesktopPicture();
    }
};

thread_local PendingPictureAtThreadEnd pendingPictureAtThreadEnd;

} // namespace

// A window is usually drawn before it is shown or uncloaked: were only
// presents counted, a picture taken between the two would stay the last one.
void NoteDesktopWindowChanged()
{
    ScreenshotWriter& writer = Screenshots();
    if (writer.path.empty())
        return;
    std::lock_guard lock(writer.mutex);
    if (!writer.started)
        return;
    pendingPictureAtThreadEnd.armed = true;
    writer.dirty = true;
    writer.changed.notify_one();
}

void NoteDesktopPresented()
{
    ScreenshotWriter& writer = Screenshots();
    if (writer.path.empty())
        return;
    pendingPictureAtThreadEnd.armed = true;
    std::lock_guard lock(writer.mutex);
    writer.dirty = true;
    if (!writer.started) {
        writer.started = true;
        std::thread(ScreenshotLoop, std::ref(writer)).detach();
        std::atexit(&WriteLastDesktopPictureAtExit);
    }
    writer.changed.notify_one();
}

} // namespace Win32Compat::Internal
