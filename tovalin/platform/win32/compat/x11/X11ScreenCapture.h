#pragma once

// The screen DC's pixels read from the root: by MIT-SHM GetImage straight
// into the caller's memory file when its rows lie whole in one (a large DIB
// section), else into a reused segment when the server shares this
// machine's memory, else by plain GetImage in bounded pieces. While a compositing manager redirects
// the top-level windows, windows of WDA_EXCLUDEFROMCAPTURE are left out by
// composing the others' Composite pixmaps over black; without one the root
// holds their pixels and they are captured with the rest.

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <sys/types.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;
class X11SharedMemory;

class X11ScreenCapture {
public:
    explicit X11ScreenCapture(X11Desktop& desktop);
    // Reads a screen on a connection of its own (benchmarks).
    X11ScreenCapture(xcb_connection_t* connection, const xcb_screen_t& screen);
    ~X11ScreenCapture();
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // The screen's pixels of `area` (screen coordinates), opaque; what lies
    // off the screen is black. None when the server's pixel layout is not
    // one of 32 bits a pixel.
    std::optional<Testing::PixelImage> Read(const RECT& area);
    // The same pixels written straight into `rows`, which are the area's
    // size; false, with nothing written, where Read gives none.
    bool ReadInto(const RECT& area, const DesktopBridge::ScreenRows& rows);
    // Whether a read leaves windows of WDA_EXCLUDEFROMCAPTURE out now.
    bool CanExclude() const;

    bool SharedMemoryInUse() const;
    void SetSharedMemoryAllowed(bool allowed);
    // The shared-memory segment's size: a larger area is read in pieces of
    // rows, so that a program that captured a screen once keeps no
    // screenful of shared memory.
    static constexpr std::size_t SharedSegmentLimit = 1u << 20;
    // The bytes of shared memory the capture keeps now.
    std::size_t SharedMemoryHeld() const;
    // How many reads the server wrote straight into the caller's memory file.
    std::size_t StraightReads() const;

    // How read pixels land in the image: as they are (opaque), or over
    // what is there (premultiplied alpha, depth-32 windows).
    enum class Store { Opaque, Over };

    // Stores one reply's pixels, `rows` rows of `width`, at (x, y) of `to`;
    // a reply of any other size than those rows is refused and nothing is
    // stored. `swap` for a server of the other byte order.
    static bool StoreReply(const std::uint8_t* data, std::size_t size, int width, int rows,
        const DesktopBridge::ScreenRows& to, int x, int y, bool swap, Store store);

private:
    std::vector<xcb_window_t> ExcludedTopLevels() const;
    bool ComposeWithout(
        const std::vector<xcb_window_t>& excluded, const RECT& area, const DesktopBridge::ScreenRows& rows);
    bool ReadDrawable(
        xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store);
    bool ReadShared(
        xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store);
    bool ReadStraight(const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y);
    bool ReadPlain(
        xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store);

    X11Desktop* m_desktop = nullptr;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::uint8_t m_rootDepth = 0;
    bool m_swapBytes = false;
    bool m_layoutSupported = false;
    bool m_composite = false;
    std::atomic<bool> m_sharedMemoryAllowed { true };

    mutable std::mutex m_mutex;
    bool m_sharedMemoryUsable = false;
    std::unique_ptr<X11SharedMemory> m_segment;
    // The callers' memory files attached last, newest last: a capture's
    // sections come from a few recycled blocks, and a file the server has
    // mapped once it writes without faulting its pages in again. The
    // attachment holds the file, so its inode names no other while kept.
    struct AttachedFile {
        dev_t device = 0;
        ino_t inode = 0;
        std::unique_ptr<X11SharedMemory> memory;
    };
    std::vector<AttachedFile> m_attachedFiles;
    std::size_t m_straightReads = 0;
};

} // namespace Win32Compat::Internal
