#include "tovalin/platform/win32/compat/x11/X11Presenter.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/x11/X11AlphaShape.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11SharedMemory.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace Win32Compat::Internal {

namespace {

// Below this a band goes by plain PutImage: one write to the socket costs
// less than a segment's round of completion events.
constexpr std::size_t PresenterSharedThreshold = 64u << 10;
// Plain PutImage pieces, also bounded by the server's request length.
constexpr std::size_t PresenterPlainPieceLimit = 4u << 20;

RECT PresenterClipBand(RECT band, int width, int height)
{
    // X coordinates are 16-bit.
    width = std::min(width, 32767);
    height = std::min(height, 32767);
    band.left = std::clamp<LONG>(band.left, 0, width);
    band.right = std::clamp<LONG>(band.right, band.left, width);
    band.top = std::clamp<LONG>(band.top, 0, height);
    band.bottom = std::clamp<LONG>(band.bottom, band.top, height);
    return band;
}

// The band's part that the target shows, within the pixels.
RECT PresenterVisibleBand(RECT band, const RECT& shown, int width, int height)
{
    if (shown.right > shown.left && shown.bottom > shown.top) {
        band.left = std::max(band.left, shown.left);
        band.top = std::max(band.top, shown.top);
        band.right = std::min(band.right, shown.right);
        band.bottom = std::min(band.bottom, shown.bottom);
    }
    return PresenterClipBand(band, width, height);
}

// Where the target's origin lies in the pixels.
POINT PresenterOrigin(const RECT& shown)
{
    if (shown.right > shown.left && shown.bottom > shown.top)
        return POINT { shown.left, shown.top };
    return POINT { 0, 0 };
}

// A premultiplied pixel in its own colour, opaque: a shaped window shows
// its colour channels as they are, so a translucent pixel would show darkened.
void PresenterStraighten(std::uint8_t* pixel)
{
    const unsigned alpha = pixel[3];
    if (alpha == 0 || alpha == 255)
        return;
    for (int channel = 0; channel < 3; ++channel)
        pixel[channel] = static_cast<std::uint8_t>(std::min(255u, (pixel[channel] * 255u + alpha / 2) / alpha));
    pixel[3] = 255;
}

// `straight`: the pixels go in their own colours (PresenterStraighten).
void PresenterCopyRows(const X11PixelView& view, const RECT& band, int firstRow, int rows, std::uint8_t* out, bool swap,
    bool straight)
{
    const std::size_t rowBytes = static_cast<std::size_t>(band.right - band.left) * 4;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* from = view.pixels + static_cast<std::size_t>(firstRow + row) * view.stride
            + static_cast<std::size_t>(band.left) * 4;
        std::uint8_t* to = out + static_cast<std::size_t>(row) * rowBytes;
        if (straight) {
            std::memcpy(to, from, rowBytes);
            for (std::size_t i = 0; i < rowBytes; i += 4)
                PresenterStraighten(to + i);
            from = to;
        }
        if (!swap) {
            if (from != to)
                std::memcpy(to, from, rowBytes);
            continue;
        }
        if (from == to) {
            for (std::size_t i = 0; i < rowBytes; i += 4)
                std::reverse(to + i, to + i + 4);
            continue;
        }
        // A most-significant-byte-first server reads each pixel's bytes the other way round.
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            to[i] = from[i + 3];
            to[i + 1] = from[i + 2];
            to[i + 2] = from[i + 1];
            to[i + 3] = from[i];
        }
    }
}

X11PixelReader PresenterGdiReader(HWND window)
{
    return [window](const std::function<void(const X11PixelView&)>& visit) {
        GdiState& state = Gdi();
        std::lock_guard lock(state.mutex);
        const auto found = state.surfaces.find(window);
        if (found == state.surfaces.end())
            return false;
        const WindowSurface& surface = found->second;
        visit({ surface.Data(), static_cast<std::size_t>(surface.width) * 4, surface.width, surface.height });
        return true;
    };
}

} // namespace

struct X11Presenter::Slot {
    std::unique_ptr<X11SharedMemory> memory;
    // Filled or being filled; free again once the server has read it.
    bool busy = false;
    // The PutImage that reads it, once sent.
    bool sent = false;
    std::uint32_t sequence = 0;
};

X11Presenter::X11Presenter(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
    , m_root(desktop.Root())
{
}

X11Presenter::X11Presenter(xcb_connection_t* connection)
    : m_connection(connection)
    , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
{
}

X11Presenter::~X11Presenter() = default;

void X11Presenter::Start()
{
    m_swapBytes = xcb_get_setup(m_connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    const bool sharedMemory = X11SharedMemory::Usable(m_connection);
    if (sharedMemory)
        m_shmCompletionEvent = static_cast<std::uint8_t>(
            xcb_get_extension_data(m_connection, &xcb_shm_id)->first_event + XCB_SHM_COMPLETION);
    {
        std::lock_guard lock(m_mutex);
        m_sharedMemoryUsable = sharedMemory;
    }

    if (m_desktop == nullptr)
        return;
    // A compositing manager owns _NET_WM_CM_Sn while it runs; its coming and
    // going decides whether layered windows are shaped.
    m_compositorSelection = m_desktop->Atom("_NET_WM_CM_S" + std::to_string(m_desktop->ScreenNumber()));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0 && m_compositorSelection != XCB_NONE) {
        xcb_xfixes_query_version_reply_t* version
            = xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr);
        m_regions = version != nullptr && version->major_version >= 2;
        std::free(version);
        m_xfixesSelectionEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(m_connection, m_desktop->UtilityWindow(), m_compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    if (m_compositorSelection != XCB_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_compositorSelection), nullptr);
        m_compositorRunning.store(owner != nullptr && owner->owner != XCB_NONE, std::memory_order_release);
        std::free(owner);
    }
}

void X11Presenter::DiscardIfDue()
{
    std::lock_guard lock(m_mutex);
    if (!m_discardDue.has_value() || std::chrono::steady_clock::now() < *m_discardDue)
        return;
    for (const std::unique_ptr<Slot>& slot : m_slots) {
        // A present took a segment meanwhile: its completion sets the time again.
        if (slot->busy) {
            m_discardDue.reset();
            return;
        }
    }
    for (const std::unique_ptr<Slot>& slot : m_slots)
        slot->memory->DiscardPages();
    m_discardDue.reset();
}

std::optional<std::chrono::milliseconds> X11Presenter::DiscardDelay() const
{
    std::lock_guard lock(m_mutex);
    if (!m_discardDue.has_value())
        return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_discardDue - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

bool X11Presenter::HandleEvent(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7F;
    if (m_shmCompletionEvent != 0 && type == m_shmCompletionEvent) {
        DiscardIfDue();
        const auto* completion = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
        std::lock_guard lock(m_mutex);
        bool idle = true;
        for (const std::unique_ptr<Slot>& slot : m_slots) {
            // The full sequence tells this PutImage's completion from an
            // earlier one's of the same segment.
            if (slot->busy && slot->sent && slot->memory->Id() == completion->shmseg
                && slot->sequence == event->full_sequence)
                slot->busy = slot->sent = false;
            idle = idle && !slot->busy;
        }
        // Segments carry large bands only (a screenful's first frame, a
        // redraw): once the server has read them all and no frame has come
        // for a while, their pages go back rather than idle with the program.
        if (idle)
            m_discardDue = std::chrono::steady_clock::now() + SharedDiscardDelay;
        return true;
    }
    if (type == XCB_EXPOSE && m_desktop != nullptr) {
        // The server lost part of a window's pixels (no backing store): the
        // layer keeps what the window last presented, so it is sent again.
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        HWND window = m_desktop->Windows().WindowOf(expose->window);
        const std::optional<X11Windows::Record> record
            = window != nullptr ? m_desktop->Windows().Find(window) : std::nullopt;
        if (!record || record->xWindow != expose->window)
            return false;
        // The pixels did not change, nor does the shape; but a layered
        // window's new X window (a window that became layered) is shaped
        // for the first time.
        bool followed = false;
        {
            std::lock_guard lock(m_mutex);
            followed = m_layered.find(record->xWindow) != m_layered.end();
        }
        const POINT origin = PresenterOrigin(record->shown);
        PresentPixels({ record->xWindow, record->depth, window, record->shown },
            RECT { origin.x + expose->x, origin.y + expose->y, origin.x + expose->x + expose->width,
                origin.y + expose->y + expose->height },
            PresenterGdiReader(window), record->depth == 32 && !followed);
        return true;
    }
    if (m_xfixesSelectionEvent != 0 && type == m_xfixesSelectionEvent) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != m_compositorSelection || notify->window != m_desktop->UtilityWindow())
            return false;
        const bool running
            = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
        if (running != m_compositorRunning.exchange(running, std::memory_order_acq_rel))
            FollowCompositor(running);
        return true;
    }
    return false;
}

bool X11Presenter::SharedMemoryInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_sharedMemoryUsable && m_sharedMemoryAllowed.load(std::memory_order_relaxed);
}

std::size_t X11Presenter::SharedMemoryHeld() const
{
    std::lock_guard lock(m_mutex);
    std::size_t held = 0;
    for (const std::unique_ptr<Slot>& slot : m_slots)
        held += slot->memory->Size();
    return held;
}

std::size_t X11Presenter::SharedMemoryResident() const
{
    std::lock_guard lock(m_mutex);
    std::size_t resident = 0;
    for (const std::unique_ptr<Slot>& slot : m_slots)
        resident += slot->memory->ResidentBytes();
    return resident;
}

void X11Presenter::SetSharedMemoryAllowed(bool allowed)
{
    m_sharedMemoryAllowed.store(allowed, std::memory_order_relaxed);
}

xcb_gcontext_t X11Presenter::GraphicsContextFor(const Target& target)
{
    std::lock_guard lock(m_mutex);
    if (auto found = m_contexts.find(target.depth); found != m_contexts.end())
        return found->second;
    // A context serves every drawable of its depth on the screen. It is made
    // on a pixmap of this client's, not on the target, which may already be
    // gone (and the context with it).
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, target.depth, pixmap, m_root, 1, 1);
    const xcb_gcontext_t context = xcb_generate_id(m_connection);
    const std::uint32_t values[] = { 0 };
    xcb_create_gc(m_connection, context, pixmap, XCB_GC_GRAPHICS_EXPOSURES, values);
    xcb_free_pixmap(m_connection, pixmap);
    m_contexts.emplace(target.depth, context);
    return context;
}

X11Presenter::Slot* X11Presenter::AcquireSlot()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint32_t syncSequence = 0;
        {
            std::lock_guard lock(m_mutex);
            for (const std::unique_ptr<Slot>& slot : m_slots) {
                if (!slot->busy) {
                    slot->busy = true;
                    return slot.get();
                }
            }
            if (m_slots.size() < SharedSegmentCount) {
                std::unique_ptr<X11SharedMemory> memory
                    = X11SharedMemory::Create(m_connection, SharedSegmentLimit, false);
                if (memory == nullptr) {
                    // Refused once, refused always: plain transfers from now on.
                    m_sharedMemoryUsable = false;
                    return nullptr;
                }
                Slot* slot = m_slots.emplace_back(std::make_unique<Slot>()).get();
                slot->memory = std::move(memory);
                slot->busy = true;
                return slot;
            }
            if (attempt == 1)
                return nullptr;
            // Every segment waits for the server (or its completion was
            // lost to an error): one round trip frees all sent before it.
            syncSequence = xcb_get_input_focus(m_connection).sequence;
        }
        xcb_get_input_focus_cookie_t cookie { syncSequence };
        std::free(xcb_get_input_focus_reply(m_connection, cookie, nullptr));
        std::lock_guard lock(m_mutex);
        for (const std::unique_ptr<Slot>& slot : m_slots) {
            if (slot->busy && slot->sent && static_cast<std::int32_t>(slot->sequence - syncSequence) < 0)
                slot->busy = slot->sent = false;
        }
    }
    return nullptr;
}

std::uint32_t X11Presenter::PixelRowBytesLimit(int) const
{
    // The request's length, in 4-byte units, less PutImage's 24-byte head
    // (and the 4 more a big request takes).
    const std::uint64_t maximum = static_cast<std::uint64_t>(xcb_get_maximum_request_length(m_connection)) * 4;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(maximum > 28 ? maximum - 28 : 0, PresenterPlainPieceLimit));
}

void X11Presenter::SendShared(
    const Target& target, xcb_gcontext_t context, const RECT& band, const X11PixelReader& reader, bool straight)
{
    const int width = band.right - band.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // A row is at most 32767 pixels, well within a segment.
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, SharedSegmentLimit / rowBytes));
    for (int top = band.top; top < band.bottom; top += rowsPerPiece) {
        const int rows = std::min(rowsPerPiece, static_cast<int>(band.bottom) - top);
        Slot* slot = AcquireSlot();
        if (slot == nullptr) {
            SendPlain(target, context, RECT { band.left, top, band.right, band.bottom }, reader, straight);
            return;
        }
        bool copied = false;
        reader([&](const X11PixelView& view) {
            const RECT now = PresenterClipBand(band, view.width, view.height);
            // The pixels shrank since the band was measured: send what is left.
            if (now.left != band.left || now.right != band.right || now.bottom < top + rows)
                return;
            PresenterCopyRows(view, band, top, rows, slot->memory->Data(), m_swapBytes, straight);
            copied = true;
        });
        std::lock_guard lock(m_mutex);
        if (!copied) {
            slot->busy = false;
            return;
        }
        const POINT origin = PresenterOrigin(target.shown);
        slot->sequence = xcb_shm_put_image(m_connection, target.window, context, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(rows), 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
            static_cast<std::int16_t>(band.left - origin.x), static_cast<std::int16_t>(top - origin.y), target.depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 1, slot->memory->Id(), 0)
                             .sequence;
        slot->sent = true;
        // The server copies this piece while the next one is filled.
        xcb_flush(m_connection);
    }
}

void X11Presenter::SendPlain(
    const Target& target, xcb_gcontext_t context, const RECT& band, const X11PixelReader& reader, bool straight)
{
    const int width = band.right - band.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t limit = PixelRowBytesLimit(width);
    // A row wider than a request allows cannot belong to an X window (16-bit widths).
    if (rowBytes > limit)
        return;
    const int rowsPerPiece = static_cast<int>(limit / rowBytes);
    std::vector<std::uint8_t> piece(
        rowBytes * static_cast<std::size_t>(std::min(rowsPerPiece, static_cast<int>(band.bottom - band.top))));
    for (int top = band.top; top < band.bottom; top += rowsPerPiece) {
        const int rows = std::min(rowsPerPiece, static_cast<int>(band.bottom) - top);
        bool copied = false;
        reader([&](const X11PixelView& view) {
            const RECT now = PresenterClipBand(band, view.width, view.height);
            if (now.left != band.left || now.right != band.right || now.bottom < top + rows)
                return;
            PresenterCopyRows(view, band, top, rows, piece.data(), m_swapBytes, straight);
            copied = true;
        });
        if (!copied)
            return;
        const POINT origin = PresenterOrigin(target.shown);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target.window, context,
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
            static_cast<std::int16_t>(band.left - origin.x), static_cast<std::int16_t>(top - origin.y), 0, target.depth,
            static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)), piece.data());
    }
}

void X11Presenter::Present(const Target& target, const RECT& area, const X11PixelReader& reader)
{
    PresentPixels(target, area, reader, true);
}

void X11Presenter::PresentPixels(const Target& target, const RECT& area, const X11PixelReader& reader, bool reshape)
{
    if (target.window == XCB_NONE)
        return;
    std::lock_guard order(m_orderMutex);
    PresentOrdered(target, area, reader, reshape);
}

void X11Presenter::PresentOrdered(const Target& target, const RECT& area, const X11PixelReader& reader, bool reshape)
{
    RECT band {};
    if (!reader([&](const X11PixelView& view) {
            band = PresenterVisibleBand(area, target.shown, view.width, view.height);
        }))
        return;
    if (band.right <= band.left || band.bottom <= band.top)
        return;
    if (target.depth == 32 && reshape) {
        bool whole = false;
        {
            std::lock_guard lock(m_mutex);
            LayeredWindow& layered = m_layered[target.window];
            layered.owner = target.owner;
            layered.reader = reader;
            // A window that shows other pixels (its client area moved or
            // resized) is shaped anew.
            whole = !layered.shaped || std::memcmp(&layered.shown, &target.shown, sizeof(RECT)) != 0;
            layered.shown = target.shown;
        }
        // Shaped before the pixels go: what the new shape uncovers the server
        // clears, and the pixels then cover it.
        if (!CompositorRunning())
            ReshapeLayered(target.window, target.shown, band, reader, whole);
    }
    const xcb_gcontext_t context = GraphicsContextFor(target);
    // A shaped window cannot blend: it shows each pixel in its own colour.
    const bool straight = target.depth == 32 && !CompositorRunning();
    const std::size_t bytes
        = static_cast<std::size_t>(band.right - band.left) * static_cast<std::size_t>(band.bottom - band.top) * 4;
    if (bytes >= PresenterSharedThreshold && m_sharedMemoryAllowed.load(std::memory_order_relaxed)
        && SharedMemoryInUse())
        SendShared(target, context, band, reader, straight);
    else
        SendPlain(target, context, band, reader, straight);
    xcb_flush(m_connection);
}

std::uint32_t X11Presenter::RegionOf(const std::vector<xcb_rectangle_t>& rectangles)
{
    // Rectangles go in requests the server accepts: 8 bytes of head, 8 a rectangle.
    const std::size_t maximum = static_cast<std::size_t>(xcb_get_maximum_request_length(m_connection)) * 4;
    const std::size_t perRequest = std::max<std::size_t>(1, std::min<std::size_t>((maximum - 16) / 8, 65536));
    const xcb_xfixes_region_t region = xcb_generate_id(m_connection);
    const std::size_t first = std::min(perRequest, rectangles.size());
    xcb_xfixes_create_region(m_connection, region, static_cast<std::uint32_t>(first), rectangles.data());
    for (std::size_t next = first; next < rectangles.size(); next += perRequest) {
        const std::size_t count = std::min(perRequest, rectangles.size() - next);
        const xcb_xfixes_region_t part = xcb_generate_id(m_connection);
        xcb_xfixes_create_region(m_connection, part, static_cast<std::uint32_t>(count), rectangles.data() + next);
        xcb_xfixes_union_region(m_connection, region, part, region);
        xcb_xfixes_destroy_region(m_connection, part);
    }
    return region;
}

void X11Presenter::ReshapeLayered(
    xcb_window_t window, const RECT& shown, const RECT& band, const X11PixelReader& reader, bool whole)
{
    std::vector<xcb_rectangle_t> rectangles;
    RECT shaped = band;
    if (!reader([&](const X11PixelView& view) {
            if (whole)
                shaped = PresenterVisibleBand(RECT { 0, 0, view.width, view.height }, shown, view.width, view.height);
            rectangles = X11AlphaShapeRectangles(view.pixels, view.stride, view.width, view.height, shaped);
        })) {
        // The window's pixels are gone with the window.
        Forget(window);
        return;
    }
    const POINT origin = PresenterOrigin(shown);
    for (xcb_rectangle_t& rectangle : rectangles) {
        rectangle.x = static_cast<std::int16_t>(rectangle.x - origin.x);
        rectangle.y = static_cast<std::int16_t>(rectangle.y - origin.y);
    }
    shaped.left -= origin.x;
    shaped.right -= origin.x;
    shaped.top -= origin.y;
    shaped.bottom -= origin.y;
    const xcb_rectangle_t cut { static_cast<std::int16_t>(shaped.left), static_cast<std::int16_t>(shaped.top),
        static_cast<std::uint16_t>(shaped.right - shaped.left),
        static_cast<std::uint16_t>(shaped.bottom - shaped.top) };
    std::unique_lock lock(m_mutex);
    const auto found = m_layered.find(window);
    if (found == m_layered.end())
        return;
    LayeredWindow& layered = found->second;
    if (!m_regions) {
        // Without regions: cut the band out and add its rectangles.
        xcb_shape_rectangles(m_connection, whole ? XCB_SHAPE_SO_SET : XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING,
            XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, whole ? 0 : 1, &cut);
        const std::size_t maximum = static_cast<std::size_t>(xcb_get_maximum_request_length(m_connection)) * 4;
        const std::size_t perRequest = std::max<std::size_t>(1, std::min<std::size_t>((maximum - 20) / 8, 65536));
        for (std::size_t first = 0; first < rectangles.size(); first += perRequest) {
            const std::size_t count = std::min(perRequest, rectangles.size() - first);
            xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                window, 0, 0, static_cast<std::uint32_t>(count), rectangles.data() + first);
        }
        layered.shaped = true;
        return;
    }
    const xcb_xfixes_region_t pixels = RegionOf(rectangles);
    if (whole || layered.region == 0) {
        if (layered.region != 0)
            xcb_xfixes_destroy_region(m_connection, layered.region);
        layered.region = pixels;
    } else {
        const xcb_xfixes_region_t bandRegion = xcb_generate_id(m_connection);
        xcb_xfixes_create_region(m_connection, bandRegion, 1, &cut);
        xcb_xfixes_subtract_region(m_connection, layered.region, bandRegion, layered.region);
        xcb_xfixes_union_region(m_connection, layered.region, pixels, layered.region);
        xcb_xfixes_destroy_region(m_connection, bandRegion);
        xcb_xfixes_destroy_region(m_connection, pixels);
    }
    xcb_xfixes_set_window_shape_region(m_connection, window, XCB_SHAPE_SK_BOUNDING, 0, 0, layered.region);
    layered.shaped = true;
}

void X11Presenter::FollowCompositor(bool running)
{
    // After every present that decided on the old state, before any that decides on the new one.
    std::lock_guard order(m_orderMutex);
    // Layered windows take input where they show nothing through input
    // windows while they are shaped: those come before the shapes, and go after.
    if (!running && m_desktop != nullptr)
        m_desktop->Windows().FollowCompositor();
    struct Followed {
        xcb_window_t window;
        X11PixelReader reader;
        RECT shown;
        HWND owner;
    };
    std::vector<Followed> windows;
    std::vector<std::pair<xcb_window_t, HWND>> owners;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [window, layered] : m_layered) {
            windows.push_back({ window, layered.reader, layered.shown, layered.owner });
            owners.emplace_back(window, layered.owner);
            layered.shaped = false;
        }
    }
    // A layer window that changed X window (or went) leaves its old one behind.
    for (const auto& [window, owner] : owners) {
        if (owner == nullptr || m_desktop == nullptr)
            continue;
        const std::optional<X11Windows::Record> record = m_desktop->Windows().Find(owner);
        if (!record || record->xWindow != window) {
            Forget(window);
            std::erase_if(windows, [window = window](const Followed& entry) { return entry.window == window; });
        }
    }
    for (const Followed& followed : windows) {
        if (running)
            // Alpha shows now: the whole window, unshaped.
            xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, followed.window, 0, 0, XCB_NONE);
        else
            ReshapeLayered(followed.window, followed.shown, RECT {}, followed.reader, true);
        // Its pixels go again in the form the new state shows: premultiplied
        // for blending, or in their own colours for a shape.
        PresentOrdered({ followed.window, 32, followed.owner, followed.shown },
            RECT { 0, 0, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max() }, followed.reader, false);
    }
    if (running && m_desktop != nullptr)
        m_desktop->Windows().FollowCompositor();
    xcb_flush(m_connection);
}

void X11Presenter::Forget(xcb_window_t window)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_layered.find(window);
    if (found == m_layered.end())
        return;
    if (found->second.region != 0)
        xcb_xfixes_destroy_region(m_connection, found->second.region);
    m_layered.erase(found);
}

void DesktopBridge::WindowPresented(HWND window, const RECT& area)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    const std::optional<X11Windows::Record> record = desktop->Windows().Find(window);
    if (!record)
        return;
    desktop->Presenter().Present(
        { record->xWindow, record->depth, window, record->shown }, area, PresenterGdiReader(window));
}

} // namespace Win32Compat::Internal
