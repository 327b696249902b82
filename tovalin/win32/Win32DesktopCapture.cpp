/*
 * Copies a display, part of a display or a window into a 32-bit bitmap on a background queue and
 * hands the result to a callback. CaptureAsync queues RunCapture, which picks CaptureDisplay or
 * CaptureWindow; both draw into a CaptureSurface, may add the cursor, and let Finish turn the
 * pixels into a Bitmap. Failures travel as a thrown CaptureFailure through the queue's outcome,
 * and ResultOfOutcome turns them back into a status before the callback runs. A capture therefore
 * reports its failure through Status, not through an exception seen by the callback.
 */
#include "tovalin/win32/Win32DesktopCapture.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/ScreenCopies.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/runtime/WorkQueue.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

// CAPTUREBLT makes the copy include layered windows, which a plain SRCCOPY may leave out.
constexpr DWORD CaptureRasterOperation = SRCCOPY | CAPTUREBLT;
// At four bytes a pixel, a row of this width takes 2,147,483,644 bytes, which still fits a signed
// 32-bit integer; one pixel more would not.
constexpr std::int64_t MaxDibWidth = 536870911;
// A cursor drawn this far left of or above the area may still reach into it;
// fixed, whatever the cursor's real size.
constexpr int CursorAllowance = 64;

// Carries the status of a capture that ended without an image; never leaves the service.
struct CaptureFailure {
    DesktopCaptureStatus status;
};

WorkQueue& CaptureQueue()
{
    // Built on first use and shared by every service instance. With the Reject policy, work that
    // does not fit comes back as a Rejected outcome, which ResultOfOutcome reports as Failed.
    static WorkQueue queue(WorkQueue::Options{1, 64, 30000, WorkQueueOverflowPolicy::Reject});
    return queue;
}

// Passed through EnumDisplayMonitors as its LPARAM. displayId is borrowed and must outlive the
// enumeration; found stays empty when no monitor matches.
struct MonitorSearch {
    const std::string* displayId = nullptr;
    std::optional<RECT> found;
};

// Returning TRUE continues the enumeration, so a monitor whose details cannot be read is just
// passed over. The FALSE on a match makes EnumDisplayMonitors itself return FALSE, which is why
// the caller looks at found and not at that return value.
BOOL MatchMonitorByDisplayId(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* search = reinterpret_cast<MonitorSearch*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    if (DisplayIdFromDeviceName(info.szDevice) != *search->displayId)
        return TRUE;
    search->found = info.rcMonitor;
    return FALSE;
}

// The device contexts and DIB section of one capture, released on every
// path: the previous selection restored, an unclaimed section deleted, then
// the memory and the screen DC, in that order.
class CaptureSurface {
public:
    CaptureSurface() = default;
    CaptureSurface(const CaptureSurface&) = delete;
    CaptureSurface& operator=(const CaptureSurface&) = delete;
    // GDI does not delete a bitmap that is still selected into a device context, so the old
    // selection has to go back first. The null checks let this clean up after a Create that threw
    // halfway.
    ~CaptureSurface()
    {
        if (m_previous != nullptr)
            SelectObject(m_memoryDc, m_previous);
        if (m_section != nullptr)
            DeleteObject(m_section);
        if (m_memoryDc != nullptr)
            DeleteDC(m_memoryDc);
        if (m_screenDc != nullptr)
            ReleaseDC(nullptr, m_screenDc);
    }

    // `screenCopy`: a copy from the screen DC covers the whole section before
    // anything looks at it, so its memory need not be zeroed first.
    void Create(std::int32_t width, std::int32_t height, bool screenCopy)
    {
        m_screenDc = GetDC(nullptr);
        if (m_screenDc == nullptr)
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        m_memoryDc = CreateCompatibleDC(m_screenDc);
        if (m_memoryDc == nullptr)
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        // The guard lives just around the creation of the section, so that later sections on this
        // thread are not made under it.
        std::optional<Win32Compat::SectionsForScreenCopies> forScreenCopy;
        if (screenCopy)
            forScreenCopy.emplace();
        m_section = CreateTopDownDibSection(width, height, &m_bits);
        forScreenCopy.reset();
        if (m_section == nullptr)
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        m_previous = SelectObject(m_memoryDc, m_section);
        // A failed selection leaves nothing to restore; the null keeps the destructor from
        // selecting an error value.
        if (m_previous == nullptr || m_previous == HGDI_ERROR) {
            m_previous = nullptr;
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        }
        m_width = width;
        m_height = height;
    }

    // Flushes, makes every pixel opaque and hands the section to a Bitmap
    // that deletes it when released. `opaque`: every pixel is known to be
    // opaque already, so the pass over the frame, most of a second copy's
    // cost, is left out.
    std::shared_ptr<Bitmap> Finish(bool opaque)
    {
        // GDI may batch drawing calls. Without the flush, the direct reads and writes of the
        // pixels below could run before the copy or the cursor has landed in memory.
        if (!GdiFlush())
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        auto* bytes = static_cast<std::uint8_t*>(m_bits);
        // A 1920x1080 capture gives 1080 * 4 * 1920 = 8,294,400 bytes. Widening to size_t before
        // multiplying keeps large captures from overflowing 32 bits.
        const std::size_t byteCount = static_cast<std::size_t>(m_height) * 4 * static_cast<std::size_t>(m_width);
        // The OR leaves the colour bytes alone: 0x00112233 becomes 0xFF112233.
        if (!opaque) {
            // One pass, a pixel at a time: the alpha byte is the top byte of
            // each little-endian B, G, R, A word.
            auto* pixels = static_cast<std::uint32_t*>(m_bits);
            const std::size_t pixelCount = byteCount / 4;
            for (std::size_t i = 0; i < pixelCount; ++i)
                pixels[i] |= 0xFF000000u;
        }
        // The section must leave the memory DC before it changes hands, since the Bitmap's deleter
        // could not delete it while it is selected.
        if (SelectObject(m_memoryDc, m_previous) == nullptr)
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        m_previous = nullptr;
        HBITMAP section = m_section;
        // The deleter captures the handle by value because the Bitmap normally outlives this
        // surface. The pixel pointer belongs to the section, so it is the section that gets
        // deleted, not the bytes.
        std::shared_ptr<const std::uint8_t> owner(
            bytes, [section](const std::uint8_t*) { DeleteObject(section); });
        // From here the destructor no longer deletes the section; the shared owner does.
        m_section = nullptr;
        return std::make_shared<Bitmap>(PixelSize{m_width, m_height}, Bitmap::FormatBgra8888, std::move(owner),
                                        static_cast<std::uint64_t>(byteCount), 4 * m_width);
    }

    HDC ScreenDc() const noexcept { return m_screenDc; }
    HDC MemoryDc() const noexcept { return m_memoryDc; }

private:
    static HBITMAP CreateTopDownDibSection(std::int32_t width, std::int32_t height, void** bits)
    {
        if (width <= 0 || height <= 0 || width > MaxDibWidth)
            return nullptr;
        // height × 4 × width must fit in 64 bits.
        if (static_cast<std::uint64_t>(height) > std::numeric_limits<std::uint64_t>::max() / 4
                                                     / static_cast<std::uint64_t>(width))
            return nullptr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
        // A section without a pixel pointer is useless to Finish, so it is deleted and reported
        // like a failed creation.
        if (section != nullptr && *bits == nullptr) {
            DeleteObject(section);
            return nullptr;
        }
        return section;
    }

    HDC m_screenDc = nullptr;
    HDC m_memoryDc = nullptr;
    HBITMAP m_section = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// Whether a cursor was drawn (its pixels need not be opaque).
bool DrawCursor(HDC memoryDc, POINT origin, std::int32_t width, std::int32_t height)
{
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(CURSORINFO);
    // A hidden cursor is not an error: the capture goes on without one.
    if (!GetCursorInfo(&cursor) || (cursor.flags & CURSOR_SHOWING) == 0 || cursor.hCursor == nullptr)
        return false;
    // GetIconInfo creates copies of the mask and colour bitmaps that the caller must delete. Only
    // the hotspot is needed, so both go at once, or each capture with a cursor would leak them.
    ICONINFO icon{};
    if (!GetIconInfo(cursor.hCursor, &icon))
        return false;
    if (icon.hbmMask != nullptr)
        DeleteObject(icon.hbmMask);
    if (icon.hbmColor != nullptr)
        DeleteObject(icon.hbmColor);
    // The hotspot is the pixel that sits at the reported position, so the image starts up and left
    // of it. A cursor at x = 500 with hotspot 4, in an area starting at 100, is drawn at 396.
    const std::int64_t x = static_cast<std::int64_t>(cursor.ptScreenPos.x) - icon.xHotspot - origin.x;
    const std::int64_t y = static_cast<std::int64_t>(cursor.ptScreenPos.y) - icon.yHotspot - origin.y;
    // With the allowance of 64, x = -64 is still drawn and x = -65 is skipped.
    if (x >= width || y >= height || x + CursorAllowance < 0 || y + CursorAllowance < 0)
        return false;
    // Zero width and height without DI_DEFAULTSIZE draw the cursor at its own size. True is
    // returned whatever the call reports, so at worst the alpha pass runs without need.
    DrawIconEx(memoryDc, static_cast<int>(x), static_cast<int>(y), cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
    return true;
}

// Finds the monitor by its id, checks the area against the monitor's size and copies it from the
// screen DC. Without withRegion the area is the whole monitor and request.Region is ignored.
DesktopCaptureResult CaptureDisplay(const DesktopCaptureRequest& request, bool withRegion)
{
    MonitorSearch search;
    search.displayId = &request.DisplayId;
    EnumDisplayMonitors(nullptr, nullptr, &MatchMonitorByDisplayId, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        throw CaptureFailure{DesktopCaptureStatus::NotFound};
    const RECT monitor = *search.found;
    const std::int64_t monitorWidth = static_cast<std::int64_t>(monitor.right) - monitor.left;
    const std::int64_t monitorHeight = static_cast<std::int64_t>(monitor.bottom) - monitor.top;
    DesktopCaptureRegion region{0, 0, static_cast<std::int32_t>(monitorWidth), static_cast<std::int32_t>(monitorHeight)};
    if (withRegion) {
        region = request.Region;
        if (region.X < 0 || region.Y < 0)
            throw CaptureFailure{DesktopCaptureStatus::InvalidRequest};
    }
    // Written as subtractions so that X + Width is never formed and cannot overflow. On a
    // 1920-wide monitor a region 800 wide may start at 1120 at most: 1920 - 800 = 1120, and X =
    // 1121 is refused.
    if (region.Width <= 0 || region.Height <= 0 || region.Width > monitorWidth || region.Height > monitorHeight
        || monitorWidth - region.Width < region.X || monitorHeight - region.Height < region.Y)
        throw CaptureFailure{DesktopCaptureStatus::InvalidRequest};
    // Region coordinates count from the monitor's corner, the screen DC's from the virtual
    // desktop. A monitor at left = -1920 with X = 100 is read from -1820.
    const POINT origin{monitor.left + region.X, monitor.top + region.Y};

    CaptureSurface surface;
    surface.Create(region.Width, region.Height, true);
    if (!BitBlt(surface.MemoryDc(), 0, 0, region.Width, region.Height, surface.ScreenDc(), origin.x, origin.y,
                CaptureRasterOperation))
        throw CaptureFailure{DesktopCaptureStatus::Failed};
    // The screen copy covers the whole section.
    bool opaque = Win32Compat::ScreenCopiesAreOpaque();
    // Cursor pixels are blended in after the screen copy, so the copy's promise of opaque pixels
    // no longer holds once one was drawn.
    if (request.IncludeCursor && DrawCursor(surface.MemoryDc(), origin, region.Width, region.Height))
        opaque = false;
    DesktopCaptureResult result;
    result.DisplayId = request.DisplayId;
    result.Image = surface.Finish(opaque);
    result.Status = DesktopCaptureStatus::Succeeded;
    return result;
}

// The visible frame of a window: DWM's extended frame bounds where it
// reports a non-empty one, else the window rectangle.
RECT WindowCaptureBounds(HWND window)
{
    RECT bounds{};
    if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)) == S_OK
        && bounds.right > bounds.left && bounds.bottom > bounds.top)
        return bounds;
    bounds = RECT{};
    GetWindowRect(window, &bounds);
    return bounds;
}

std::optional<std::string> DisplayIdOfWindow(HWND window)
{
    // MONITOR_DEFAULTTONULL gives no monitor for a window that lies off all of them, and the id
    // then stays empty instead of naming the nearest display.
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr)
        return std::nullopt;
    MONITORINFOEXW info{};
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    return DisplayIdFromDeviceName(info.szDevice);
}

// A malformed identity is an invalid request, a well-formed one whose window is gone is NotFound,
// and a window with an empty frame is Failed.
DesktopCaptureResult CaptureWindow(const DesktopCaptureRequest& request)
{
    const ParsedWindowIdentity parsed = ParseWindowIdentity(request.WindowId);
    if (!parsed.parsed)
        throw CaptureFailure{DesktopCaptureStatus::InvalidRequest};
    const HWND window = parsed.handle;
    if (!IsWindow(window))
        throw CaptureFailure{DesktopCaptureStatus::NotFound};
    const RECT bounds = WindowCaptureBounds(window);
    const std::int64_t width = static_cast<std::int64_t>(bounds.right) - bounds.left;
    const std::int64_t height = static_cast<std::int64_t>(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max()
        || height > std::numeric_limits<std::int32_t>::max())
        throw CaptureFailure{DesktopCaptureStatus::Failed};

    CaptureSurface surface;
    // Passes false because PrintWindow need not paint every pixel, so the section's memory cannot
    // be left uninitialised.
    surface.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false);
    // A window draws itself with whatever alpha it has; only a screen copy
    // may come out opaque.
    bool opaque = false;
    // PrintWindow has the window render itself, so windows lying over it do not show. The fallback
    // copies that part of the screen instead, together with whatever covers the window there.
    if (!PrintWindow(window, surface.MemoryDc(), PW_RENDERFULLCONTENT)) {
        if (!BitBlt(surface.MemoryDc(), 0, 0, static_cast<int>(width), static_cast<int>(height), surface.ScreenDc(),
                    bounds.left, bounds.top, CaptureRasterOperation))
            throw CaptureFailure{DesktopCaptureStatus::Failed};
        opaque = Win32Compat::ScreenCopiesAreOpaque();
    }
    if (request.IncludeCursor
        && DrawCursor(surface.MemoryDc(), POINT{bounds.left, bounds.top}, static_cast<std::int32_t>(width),
                      static_cast<std::int32_t>(height)))
        opaque = false;
    DesktopCaptureResult result;
    result.DisplayId = DisplayIdOfWindow(window);
    result.Image = surface.Finish(opaque);
    result.Status = DesktopCaptureStatus::Succeeded;
    return result;
}

// Runs on the queue's worker and either returns a succeeded result or throws. A kind outside the
// switch keeps the initial Failed status and ends as a CaptureFailure too.
DesktopCaptureResult RunCapture(const DesktopCaptureRequest& request, const CancellationToken& token)
{
    token.ThrowIfCancellationRequested();
    DesktopCaptureResult result;
    result.Status = DesktopCaptureStatus::Failed;
    if (!request.IsValid()) {
        result.Status = DesktopCaptureStatus::InvalidRequest;
    } else {
        switch (request.Kind) {
        case DesktopCaptureKind::WholeDesktop:
            result.Status = DesktopCaptureStatus::Unsupported;
            break;
        case DesktopCaptureKind::Window:
            result = CaptureWindow(request);
            break;
        case DesktopCaptureKind::Display:
            result = CaptureDisplay(request, false);
            break;
        case DesktopCaptureKind::DisplayRegion:
            result = CaptureDisplay(request, true);
            break;
        }
    }
    // The GDI calls cannot be interrupted, so a cancellation that came during the capture is
    // noticed here and the finished image is dropped.
    token.ThrowIfCancellationRequested();
    if (result.Status == DesktopCaptureStatus::Cancelled)
        throw OperationCancelledException();
    if (result.Status != DesktopCaptureStatus::Succeeded)
        throw CaptureFailure{result.Status};
    return result;
}

DesktopCaptureResult ResultOfOutcome(BackgroundWorkResult<DesktopCaptureResult>& outcome)
{
    DesktopCaptureResult result;
    result.Status = DesktopCaptureStatus::Failed;
    switch (outcome.kind) {
    case BackgroundWorkResultKind::Completed:
        if (outcome.value)
            result = std::move(*outcome.value);
        break;
    case BackgroundWorkResultKind::Cancelled:
        result.Status = DesktopCaptureStatus::Cancelled;
        break;
    case BackgroundWorkResultKind::Failed:
        // The stored exception has to be rethrown to learn its type: a CaptureFailure keeps its
        // own status, anything else becomes Failed. A missing exception leaves the Failed set at
        // the top.
        try {
            if (outcome.error)
                std::rethrow_exception(outcome.error);
        } catch (const CaptureFailure& failure) {
            result.Status = failure.status;
        } catch (...) {
            result.Status = DesktopCaptureStatus::Failed;
        }
        break;
    case BackgroundWorkResultKind::Rejected:
        break;
    }
    return result;
}

} // namespace

Win32DesktopCapture::Win32DesktopCapture(DispatcherHandle dispatcher) noexcept : m_dispatcher(std::move(dispatcher)) {}

// Returns 0 for the kinds that RunCapture carries out and 1 for the rest. The two switches must
// change together, or a kind announced here would end as Unsupported there.
std::int32_t Win32DesktopCapture::GetCaptureSupport(DesktopCaptureKind kind)
{
    switch (kind) {
    case DesktopCaptureKind::Display:
    case DesktopCaptureKind::Window:
    case DesktopCaptureKind::DisplayRegion:
        return 0;
    case DesktopCaptureKind::WholeDesktop:
        break;
    }
    return 1;
}

AsyncOperation Win32DesktopCapture::CaptureAsync(const DesktopCaptureRequest& request,
                                                 std::function<void(DesktopCaptureResult)> callback)
{
    WorkQueue& queue = CaptureQueue();
    // The request is captured by copy because the work runs later, when the caller's reference may
    // be gone.
    auto work = [request](CancellationToken token) { return RunCapture(request, token); };
    auto deliver = [callback = std::move(callback)](BackgroundWorkResult<DesktopCaptureResult> outcome) {
        if (!callback)
            return;
        // The local copy keeps the function alive for the whole call, even if the handler causes
        // the closure that holds callback to be destroyed.
        const std::function<void(DesktopCaptureResult)> handler = callback;
        handler(ResultOfOutcome(outcome));
    };
    return EnqueueBackgroundWork(queue, m_dispatcher, std::move(work), std::move(deliver));
}

} // namespace Tovalin::Platform::Win32
