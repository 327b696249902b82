#pragma once

// GDI's shared state: bitmaps, device contexts, icons, the pixels each
// window presented and the cursor, all behind one lock. The lock may be held
// while asking the window manager about a window, never the other way round.

#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/WinUserIcons.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

// Zeroed pixel memory that stays where it is for the bitmap's life; large
// blocks are mapped from the kernel, and a few freed ones are kept for reuse
// (zeroed again off the caller's thread). A shareable large block is a
// memory file that another process (the X server) may map and write. A block
// that is not `recycled` is always freshly mapped and unmapped when freed:
// its pages that are never written take no memory. A `forScreenCopy` block
// may come with an earlier block's pixels, left for a screen copy to cover
// whole: Data() zeroes them first for anyone else.
class GdiPixelMemory {
public:
    GdiPixelMemory() noexcept = default;
    explicit GdiPixelMemory(std::size_t size, bool shareable = false, bool recycled = true, bool forScreenCopy = false);
    GdiPixelMemory(GdiPixelMemory&& other) noexcept;
    GdiPixelMemory& operator=(GdiPixelMemory&& other) noexcept;
    GdiPixelMemory(const GdiPixelMemory&) = delete;
    GdiPixelMemory& operator=(const GdiPixelMemory&) = delete;
    ~GdiPixelMemory();

    std::uint8_t* Data() const noexcept
    {
        if (m_stale.load(std::memory_order_acquire) != StaleNone)
            ZeroStale();
        return m_data;
    }
    // The memory as it is, for a writer that covers it whole before anyone
    // reads it; MarkOverwritten() once it has.
    std::uint8_t* DataToOverwrite() const noexcept { return m_data; }
    void MarkOverwritten() noexcept;
    std::size_t Size() const noexcept { return m_size; }
    explicit operator bool() const noexcept { return m_data != nullptr; }
    // The memory file whose start Data() is, or -1 for private memory.
    int File() const noexcept { return m_file; }

private:
    static constexpr std::uint8_t StaleNone = 0;
    static constexpr std::uint8_t StaleKept = 1;
    static constexpr std::uint8_t StaleZeroing = 2;

    void Release() noexcept;
    void ZeroStale() const noexcept;

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    int m_file = -1;
    bool m_recycled = true;
    bool m_forScreenCopy = false;
    // Whether the memory still holds an earlier block's pixels.
    mutable std::atomic<std::uint8_t> m_stale { StaleNone };
};

struct GdiBitmap {
    int width = 0;
    int height = 0;
    // 1 (masks) or 32.
    int bitsPerPixel = 32;
    bool dibSection = false;
    // Rows in memory from the top; bottom-up DIB sections keep Windows' order.
    bool topDown = true;
    std::size_t stride = 0;
    GdiPixelMemory memory;
    HDC selectedInto = nullptr;
    bool stock = false;

    std::uint8_t* Row(int y) const noexcept { return memory.Data() + RowOffset(y); }
    std::uint8_t* RowToOverwrite(int y) const noexcept { return memory.DataToOverwrite() + RowOffset(y); }
    std::size_t RowOffset(int y) const noexcept
    {
        const std::size_t index = topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
        return index * stride;
    }
    bool Bit(int x, int y) const noexcept { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

enum class GdiDcKind { Screen, Window, Memory };

struct GdiDc {
    GdiDcKind kind = GdiDcKind::Memory;
    HWND window = nullptr;
    HBITMAP selected = nullptr;
    // A window DC of GetDC: it draws into the client area only.
    bool clientArea = false;
};

struct GdiIcon {
    bool isIcon = true;
    DWORD hotspotX = 0;
    DWORD hotspotY = 0;
    int width = 0;
    int height = 0;
    // Copies taken at creation: the mask (twice the height without colour)
    // and the 32-bit colour, or null for a monochrome icon.
    std::shared_ptr<GdiBitmap> mask;
    std::shared_ptr<GdiBitmap> color;
    bool shared = false;
};

// The pixels a window presented, rows top-down and packed. Rows the window
// presents are written only where they change, so a window that stays
// transparent (a canvas without ink) holds no memory for them.
struct WindowSurface {
    int width = 0;
    int height = 0;
    GdiPixelMemory pixels;

    std::uint8_t* Data() const noexcept { return pixels.Data(); }
    std::size_t ByteSize() const noexcept
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

// Copies pixels, writing only when they differ from what is there; true
// when they did.
bool WriteChangedPixels(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) noexcept;

struct GdiState {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<GdiBitmap>> bitmaps;
    std::unordered_map<std::uintptr_t, GdiDc> dcs;
    std::unordered_map<std::uintptr_t, GdiIcon> icons;
    // Rectangular regions (CreateRectRgn), normalised: empty ones are all 0.
    std::unordered_map<std::uintptr_t, RECT> regions;
    // Never reused, so a deleted handle stays unknown.
    std::uintptr_t nextHandle = 0x20001;
    HBITMAP stockBitmap = nullptr;
    std::unordered_map<HWND, WindowSurface> surfaces;
    std::unordered_map<HWND, DWORD> affinities;
    // The window-destroyed observer is registered.
    bool watchingWindows = false;
    std::uint32_t background = 0xFFA56E3Au;
    // The arrow until a program calls SetCursor.
    HCURSOR cursor = nullptr;
    bool cursorSet = false;
    bool cursorShowing = true;
    // The shared system cursors and icons by id (cursors with bit 16 set).
    std::unordered_map<std::uint32_t, HICON> systemImages;
    std::set<std::string, std::less<>> failingCalls;
    // Windows whose display affinity cannot be changed (SetWindowDisplayAffinity fails).
    std::set<HWND> affinityRefused;
    // Calls that wait (inside CreateCompatibleDC) until a test lets them go.
    std::set<std::string, std::less<>> heldCalls;
    std::size_t callsWaiting = 0;
    std::condition_variable heldCallReleased;
};

// Locks with the state's mutex; made on first use and never destroyed.
GdiState& Gdi();

GdiBitmap* FindBitmapLocked(GdiState& state, HGDIOBJ handle);
GdiDc* FindDcLocked(GdiState& state, HDC dc);
GdiIcon* FindIconLocked(GdiState& state, HICON icon);
bool CallFailsLocked(const GdiState& state, std::string_view name);
void WaitWhileCallHeldLocked(GdiState& state, std::unique_lock<std::mutex>& lock, std::string_view name);
std::uintptr_t NextGdiHandleLocked(GdiState& state);
// A new bitmap of zeroed pixels (see GdiPixelMemory for `forScreenCopy`);
// null when the memory cannot be had.
std::shared_ptr<GdiBitmap> MakeGdiBitmap(
    int width, int height, int bitsPerPixel, bool topDown, bool shareable = false, bool forScreenCopy = false);
HBITMAP AddBitmapLocked(GdiState& state, std::shared_ptr<GdiBitmap> bitmap);
// Unmaps the freed blocks kept for reuse (a test's start).
void ReleaseKeptPixelBlocks();
// How many freed blocks are kept for reuse, and their bytes.
struct KeptPixelBlockUsage {
    std::size_t count = 0;
    std::size_t bytes = 0;
};
KeptPixelBlockUsage KeptPixelBlocks();
// What the kept blocks may hold together, and how long one is kept that no
// bitmap takes. Tests shorten them; answers the previous limits.
struct KeptPixelBlockLimits {
    std::size_t bytes = 0;
    std::chrono::milliseconds lifetime {};
};
KeptPixelBlockLimits SetKeptPixelBlockLimits(const KeptPixelBlockLimits& limits);
KeptPixelBlockLimits DefaultKeptPixelBlockLimits() noexcept;
// Keeps per-window state until the window goes.
void WatchWindowLocked(GdiState& state);

// Where a DC draws: a bitmap selected into a memory DC, or a window's
// presented pixels (origin at the window's top-left corner).
struct PixelTarget {
    std::uint8_t* (*row)(void* context, int y) = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
    // Where the target's origin lies in the rows (a client area inside its window).
    int offsetX = 0;
    int offsetY = 0;
    // The bitmap, when the target is one.
    GdiBitmap* bitmap = nullptr;
    std::uint8_t* Row(int y) const { return row(context, y + offsetY) + static_cast<std::size_t>(offsetX) * 4; }
};
// False when the DC cannot be drawn into (unknown, the screen, a 1-bit bitmap).
bool ResolvePixelTargetLocked(GdiState& state, HDC dc, PixelTarget& target);

// The 32-bit DIB layouts the layer keeps as they are (B, G, R bytes).
bool IsSupportedDibInfo(const BITMAPINFO* info);

// The window's presented pixels resized to its rectangle now (kept where
// they overlap); null for a window that is gone.
WindowSurface* PresentedSurfaceLocked(GdiState& state, HWND window);
// The same with the window's rectangle already read.
WindowSurface* PresentedSurfaceLocked(GdiState& state, HWND window, const RECT& rect);

// Whether a window last presented its colour key (COLORREF) at `point`
// (relative to its top-left corner); false where it presented nothing.
// Takes the drawing state's lock.
bool ShowsColorKey(HWND window, POINT point, COLORREF key);

struct ComposedWindow {
    HWND window = nullptr;
    RECT rect {};
    // A layered window's constant alpha (LWA_ALPHA); 255 for the others.
    BYTE alpha = 255;
};
// The visible top-level windows that show on the desktop, top first.
std::vector<ComposedWindow> CollectComposedWindows();
// Writes the desktop's pixels of `area` (screen coordinates) into rows
// `destinationRow(y)` starting at column `destinationX`; with `opaque`
// every pixel gets an alpha of 255 as it is written, else a window's pixels
// keep the alpha it presented.
void ComposeDesktopLocked(GdiState& state, const std::vector<ComposedWindow>& windows, RECT area,
    const PixelTarget& destination, int destinationX, int destinationY, bool opaque);

} // namespace Win32Compat::Internal
