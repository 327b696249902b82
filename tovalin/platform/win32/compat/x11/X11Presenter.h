#pragma once

// Presented pixels sent to X windows: by MIT-SHM PutImage from a few reused
// segments when the server shares this machine's memory, else by plain
// PutImage in pieces the server accepts. The segments are small, so a large
// band goes through them in pieces of rows; a present costs no round trip
// unless it outgrows them: the server's completion events say when a
// segment may be filled again.
// Windows with per-pixel alpha (depth 32) take premultiplied BGRA as it is;
// while no compositing manager runs they are shaped to their pixels with
// alpha above 0 and take each pixel in its own colour, opaque (nothing
// blends them, so premultiplied colours would show darkened).

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;
class X11SharedMemory;

// Top-down rows of B, G, R, A pixels.
struct X11PixelView {
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
};
// Shows the current pixels to `visit` while they cannot change (under their
// owner's lock); false when they are gone.
using X11PixelReader = std::function<bool(const std::function<void(const X11PixelView&)>& visit)>;

class X11Presenter {
public:
    explicit X11Presenter(X11Desktop& desktop);
    // A presenter on a connection of its own (its first screen), with no
    // layer windows behind its targets (benchmarks): no exposures or
    // compositor followed; the owner hands it the connection's events.
    explicit X11Presenter(xcb_connection_t* connection);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);
    // Called on the event thread: the pages of segments idle since the
    // discard delay go back to the system, and how long until that is due
    // (none while nothing waits for it).
    void DiscardIfDue();
    std::optional<std::chrono::milliseconds> DiscardDelay() const;
    // How long segments the server has read keep their pages: frames that
    // follow each other (keys typed into a tall note) fill them again without
    // a fault on each page.
    static constexpr std::chrono::milliseconds SharedDiscardDelay { 1000 };

    struct Target {
        xcb_window_t window = XCB_NONE;
        // 24, or 32 for premultiplied alpha.
        std::uint8_t depth = 24;
        // The layer window it shows, if any.
        HWND owner = nullptr;
        // The part of the pixels the window shows, its top-left at the
        // window's origin (a layer window's client area); empty for all.
        RECT shown {};
    };
    // Sends the pixels of `band` (pixel coordinates, clipped to the pixels
    // and to what the window shows) to the window's matching place. Presents
    // reach the server in the order they read their pixels, whichever threads
    // make them. Any thread; no round trip unless every segment is busy.
    void Present(const Target& target, const RECT& band, const X11PixelReader& reader);
    // The window is gone: its shape is no longer followed.
    void Forget(xcb_window_t window);

    // Whether a compositing manager shows alpha (someone owns _NET_WM_CM_Sn).
    bool CompositorRunning() const { return m_compositorRunning.load(std::memory_order_acquire); }
    // Whether presents go through shared memory (tests turn it off to try
    // the plain transfers).
    bool SharedMemoryInUse() const;
    void SetSharedMemoryAllowed(bool allowed);
    // A shared-memory segment's size: a larger band goes in pieces of rows,
    // so that a window that presented a screenful keeps no screenful of
    // shared memory once it idles.
    static constexpr std::size_t SharedSegmentLimit = 1u << 20;
    // Two segments: one filled while the server copies from the other.
    static constexpr std::size_t SharedSegmentCount = 2;
    // The bytes of shared memory the presenter keeps now.
    std::size_t SharedMemoryHeld() const;
    // The bytes of it that take room now: none once every segment the server
    // read is free again.
    std::size_t SharedMemoryResident() const;

private:
    struct Slot;
    struct LayeredWindow {
        HWND owner = nullptr;
        X11PixelReader reader;
        bool shaped = false;
        // The bounding shape kept on the server, so that a band's change
        // reaches the window as one shape change (exposing only what newly shows).
        std::uint32_t region = 0;
        RECT shown {};
    };

    std::uint32_t PixelRowBytesLimit(int width) const;
    xcb_gcontext_t GraphicsContextFor(const Target& target);
    Slot* AcquireSlot();
    void SendShared(
        const Target& target, xcb_gcontext_t context, const RECT& band, const X11PixelReader& reader, bool straight);
    void SendPlain(
        const Target& target, xcb_gcontext_t context, const RECT& band, const X11PixelReader& reader, bool straight);
    void PresentPixels(const Target& target, const RECT& band, const X11PixelReader& reader, bool reshape);
    // PresentPixels with m_orderMutex held.
    void PresentOrdered(const Target& target, const RECT& band, const X11PixelReader& reader, bool reshape);
    void ReshapeLayered(
        xcb_window_t window, const RECT& shown, const RECT& band, const X11PixelReader& reader, bool whole);
    std::uint32_t RegionOf(const std::vector<xcb_rectangle_t>& rectangles);
    void FollowCompositor(bool running);

    X11Desktop* m_desktop = nullptr;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    bool m_swapBytes = false;
    std::uint8_t m_shmCompletionEvent = 0;
    std::uint8_t m_xfixesSelectionEvent = 0;
    // XFixes 2 regions shape windows in one request.
    bool m_regions = false;
    xcb_atom_t m_compositorSelection = XCB_NONE;
    std::atomic<bool> m_compositorRunning { false };
    std::atomic<bool> m_sharedMemoryAllowed { true };

    // Held from reading a window's pixels until the requests carrying them
    // (pixels and shape) are queued: a present that read older pixels (an
    // exposure's resend on the event thread) must never reach the server after
    // one that read newer pixels, and no shape may follow a compositor's
    // arrival unless it was made after it. Taken before GDI's lock and m_mutex.
    std::mutex m_orderMutex;
    mutable std::mutex m_mutex;
    bool m_sharedMemoryUsable = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Set once every segment is read, until their pages go back.
    std::optional<std::chrono::steady_clock::time_point> m_discardDue;
    std::unordered_map<std::uint8_t, xcb_gcontext_t> m_contexts;
    std::unordered_map<xcb_window_t, LayeredWindow> m_layered;
};

} // namespace Win32Compat::Internal
