/*
 * Copies a rectangle of the X screen into the caller's memory as opaque 32-bit pixels, black where
 * the screen does not reach. Start settles pixel layout, byte order and extensions, so it has to
 * run before a read. ReadInto clips the area to the root and picks a path: windows composed one by
 * one when some must be left out, otherwise a server write into the caller's file, then a shared
 * segment, then plain replies, each the fallback of the one before. The segment, the attached
 * files and the read count are guarded by m_mutex, which ReadInto holds while pixels are read.
 */
#include "tovalin/platform/win32/compat/x11/X11ScreenCapture.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11SharedMemory.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <sys/stat.h>
#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Win32Compat::Internal {

namespace {

// Plain GetImage replies are allocated whole: keep each one small.
constexpr std::size_t CapturePlainPieceLimit = 4u << 20;
// A read straight into the caller's memory asks for pieces of about this
// size, a few at a time: each piece is made opaque while the server writes
// the next ones, and while it is still in the cache.
constexpr std::size_t CaptureStraightPieceBytes = 512u << 10;
constexpr int CaptureStraightInFlight = 4;
// As many as the layer keeps recycled pixel blocks.
constexpr std::size_t CaptureAttachedFileLimit = 2;

// With blue in the lowest byte, alpha is the top eight bits: OR-ed into a pixel this makes it
// opaque, and on its own it is opaque black.
constexpr std::uint32_t CaptureOpaque = 0xFF000000u;
// Window-manager frames nest a window a level or two below the root.
constexpr int CaptureAncestorLimit = 16;

// Screen pixels as the image holds them: opaque, whatever the server leaves
// in the fourth byte. The row is copied whole first and made opaque while it
// is still in the cache: a plain copy writes a large destination faster than
// a store per pixel does.
void CaptureOpaqueRow(const std::uint8_t* from, std::uint8_t* to, int width)
{
    std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
    for (int i = 0; i < width; ++i) {
        std::uint32_t pixel = 0;
        // Loaded and stored through memcpy because a byte pointer promises neither the alignment
        // nor the type of a 32-bit integer.
        std::memcpy(&pixel, to + static_cast<std::size_t>(i) * 4, 4);
        pixel |= CaptureOpaque;
        std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

// The same for a server of the other byte order.

void CaptureSwappedOpaqueRow(const std::uint8_t* from, std::uint8_t* to, int width)
{
    for (int i = 0; i < width; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
        // The swap comes first, so that the OR lands on the alpha byte and not on blue.
        pixel = __builtin_bswap32(pixel) | CaptureOpaque;
        std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

// Premultiplied: what shows through is scaled by the window's transparency.
void CaptureOverRow(const std::uint8_t* from, std::uint8_t* to, int width, bool swap)
{
    for (int i = 0; i < width; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
        if (swap)
            pixel = __builtin_bswap32(pixel);
        std::uint8_t* out = to + static_cast<std::size_t>(i) * 4;
        // The share of the lower pixel that still shows. With alpha 128, keep is 127: a
        // premultiplied 64 over 200 gives 64 + (200 * 127 + 127) / 255 = 64 + 100 = 164.
        const std::uint32_t keep = 255 - (pixel >> 24);
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t under = out[channel];
            const std::uint32_t over = (pixel >> (channel * 8)) & 0xFF;
            // Adding 127 before the division rounds to the nearest value. The cap at 255 matters
            // for pixels whose colour exceeds their alpha, which would otherwise wrap round to a
            // dark value.
            out[channel] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, over + (under * keep + 127) / 255));
        }
        out[3] = 0xFF;
    }
}

// Pixels the server wrote in place made opaque (and put in this machine's
// byte order).
void CaptureMakeOpaque(std::uint8_t* pixels, std::size_t count, bool swap)
{
    if (swap) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, pixels + i * 4, 4);
            pixel = __builtin_bswap32(pixel) | CaptureOpaque;
            std::memcpy(pixels + i * 4, &pixel, 4);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, pixels + i * 4, 4);
        pixel |= CaptureOpaque;
        std::memcpy(pixels + i * 4, &pixel, 4);
    }
}

// What lies off the screen: `width` × `height` pixels from (x, y).
void CaptureFillBlack(const DesktopBridge::ScreenRows& rows, int x, int y, int width, int height)
{
    // Callers pass margins without checking them, and a margin that does not exist has size 0.
    if (width <= 0 || height <= 0)
        return;
    for (int row = y; row < y + height; ++row) {
        // The cast comes before the addition, so x counts pixels and not bytes.
        auto* pixels = reinterpret_cast<std::uint32_t*>(rows.Row(row)) + x;
        std::fill(pixels, pixels + width, CaptureOpaque);
    }
}

} // namespace

X11ScreenCapture::X11ScreenCapture(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
    , m_root(desktop.Root())
    , m_rootDepth(desktop.Screen().root_depth)
{
}

// Takes no desktop, and so has no window records or presenter to ask: CanExclude tests m_desktop
// for null before it uses either.
X11ScreenCapture::X11ScreenCapture(xcb_connection_t* connection, const xcb_screen_t& screen)
    : m_connection(connection)
    , m_root(screen.root)
    , m_rootDepth(screen.root_depth)
{
}

// Defined where X11SharedMemory is a complete type, which the owning pointers need in order to
// destroy it.
X11ScreenCapture::~X11ScreenCapture() = default;

void X11ScreenCapture::Start()
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_swapBytes = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    // The root's depth must be stored in 32-bit pixels (depth 24 or 32).
    const std::uint8_t depth = m_rootDepth;
    for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0;
         xcb_format_next(&format)) {
        // Depth 24 may also be stored packed in 3 bytes a pixel. The row copies step 4 bytes a
        // pixel, so such a server is marked unsupported and ReadInto refuses to read from it.
        if (format.data->depth == depth)
            m_layoutSupported = format.data->bits_per_pixel == 32 && (depth == 24 || depth == 32);
    }
    // This reply belongs to xcb's own cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (composite != nullptr && composite->present != 0) {
        // NameWindowPixmap came with Composite 0.2.
        xcb_composite_query_version_reply_t* version
            = xcb_composite_query_version_reply(m_connection, xcb_composite_query_version(m_connection, 0, 4), nullptr);
        // Version 0.2 or 0.4 passes by its minor number and 1.0 by its major; 0.1 fails, and so
        // does a query without a reply.
        m_composite = version != nullptr && (version->major_version > 0 || version->minor_version >= 2);
        std::free(version);
    }
    const bool sharedMemory = X11SharedMemory::Usable(m_connection);
    // The lock is needed only for this flag, which ReadShared may clear later when no segment can
    // be made.
    std::lock_guard lock(m_mutex);
    m_sharedMemoryUsable = sharedMemory;
}

// Reads wait for their own replies and need no events, so each event is left for others to claim.
bool X11ScreenCapture::HandleEvent(const xcb_generic_event_t*)
{
    return false;
}

bool X11ScreenCapture::SharedMemoryInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_sharedMemoryUsable && m_sharedMemoryAllowed.load(std::memory_order_relaxed);
}

// Counts the one reused segment, which exists only after the first read through it. Attached files
// are the caller's memory and are not included.
std::size_t X11ScreenCapture::SharedMemoryHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_segment != nullptr ? m_segment->Size() : 0;
}

// Counts only reads that ReadStraight finished whole; one that fell back to another path is not in
// it.
std::size_t X11ScreenCapture::StraightReads() const
{
    std::lock_guard lock(m_mutex);
    return m_straightReads;
}

void X11ScreenCapture::SetSharedMemoryAllowed(bool allowed)
{
    // Takes effect when the next read tests the flag. A segment made earlier is kept, so
    // SharedMemoryHeld does not drop. Relaxed order is enough because no other data is published
    // through the flag.
    m_sharedMemoryAllowed.store(allowed, std::memory_order_relaxed);
}

// Writes one piece of a reply to the destination with its top-left at pixel (x, y). The source
// rows lie packed: at 32 bits a pixel a row already ends on the scanline boundary, so there is no
// padding to skip.
bool X11ScreenCapture::StoreReply(const std::uint8_t* data, std::size_t size, int width, int rows,
    const DesktopBridge::ScreenRows& to, int x, int y, bool swap, Store store)
{
    // The server states how much it sent: anything but the rows asked for is refused.
    if (data == nullptr || width <= 0 || rows <= 0 || size != static_cast<std::size_t>(width) * 4 * rows)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* from = data + static_cast<std::size_t>(row) * rowBytes;
        std::uint8_t* out = to.Row(y + row) + static_cast<std::size_t>(x) * 4;
        // Over must be tested before the byte order, since CaptureOverRow swaps for itself; the
        // opaque copies have one function for each order.
        if (store == Store::Over)
            CaptureOverRow(from, out, width, swap);
        else if (swap)
            CaptureSwappedOpaqueRow(from, out, width);
        else
            CaptureOpaqueRow(from, out, width);
    }
    return true;
}

std::optional<Testing::PixelImage> X11ScreenCapture::Read(const RECT& area)
{
    if (!m_layoutSupported)
        return std::nullopt;
    Testing::PixelImage image;
    // An empty area is a successful read of nothing: the caller gets an empty image, while nullopt
    // means the screen could not be read.
    if (area.right <= area.left || area.bottom <= area.top)
        return image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.bgra.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    const DesktopBridge::ScreenRows rows { image.bgra.data(), static_cast<std::ptrdiff_t>(image.width) * 4,
        image.width, image.height };
    if (!ReadInto(area, rows))
        return std::nullopt;
    return image;
}

// False means the request was refused: an unsupported layout, or rows of another size than the
// area. Once past those checks the rows are always filled, with black where the server gives no
// pixels, and the result is true.
bool X11ScreenCapture::ReadInto(const RECT& area, const DesktopBridge::ScreenRows& rows)
{
    // Widened to 64 bits, so that the difference of two extreme coordinates cannot overflow before
    // it is compared.
    if (!m_layoutSupported || static_cast<std::int64_t>(area.right) - area.left != rows.width
        || static_cast<std::int64_t>(area.bottom) - area.top != rows.height)
        return false;
    if (rows.width <= 0 || rows.height <= 0)
        return true;

    // The root's size now (RandR may have changed it since the setup).
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr);
    if (geometry == nullptr) {
        CaptureFillBlack(rows, 0, 0, rows.width, rows.height);
        return true;
    }
    const RECT screen { 0, 0, geometry->width, geometry->height };
    std::free(geometry);
    const RECT part { std::max(area.left, screen.left), std::max(area.top, screen.top),
        std::min(area.right, screen.right), std::min(area.bottom, screen.bottom) };
    // Without this exit an area wholly off the screen would reach the readers with a width or
    // height of zero or less.
    if (part.right <= part.left || part.bottom <= part.top) {
        CaptureFillBlack(rows, 0, 0, rows.width, rows.height);
        return true;
    }
    // Where the visible part begins in the destination. For an area from -100 to 1820 on a screen
    // 1920 wide, part runs from 0 to 1820, so x is 100, width is 1820 and only the left margin of
    // 100 columns stays black.
    const int x = part.left - area.left;
    const int y = part.top - area.top;
    const int width = part.right - part.left;
    const int height = part.bottom - part.top;
    // Layer calls (GDI, the windows area) come before this area's lock.
    const std::vector<xcb_window_t> excluded = ExcludedTopLevels();
    std::lock_guard lock(m_mutex);
    // ComposeWithout blackens all the rows before it draws, so after it no margins are left to
    // fill.
    if (!excluded.empty() && ComposeWithout(excluded, area, rows))
        return true;
    // A straight read that failed halfway may leave some rows written; ReadDrawable then reads the
    // whole part again over them.
    if (!ReadStraight(part, rows, x, y) && !ReadDrawable(m_root, part, rows, x, y, Store::Opaque)) {
        CaptureFillBlack(rows, 0, 0, rows.width, rows.height);
        return true;
    }
    // Only the margins off the screen are written apart: the rest was read.
    CaptureFillBlack(rows, 0, 0, rows.width, y);
    CaptureFillBlack(rows, 0, y + height, rows.width, rows.height - y - height);
    // The strips above and below span the full width and so cover the corners; the side strips
    // need only the rows that were read.
    CaptureFillBlack(rows, 0, y, x, height);
    CaptureFillBlack(rows, x + width, y, rows.width - x - width, height);
    return true;
}

// Call with m_mutex held, as ReadInto does for both its own call and those of ComposeWithout. Once
// ReadShared has found that no segment can be made, later calls go directly to ReadPlain.
bool X11ScreenCapture::ReadDrawable(
    xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store)
{
    if (m_sharedMemoryUsable && m_sharedMemoryAllowed.load(std::memory_order_relaxed)
        && ReadShared(drawable, part, rows, x, y, store))
        return true;
    return ReadPlain(drawable, part, rows, x, y, store);
}

// Leaving a window out means drawing the others from their own pixmaps. These exist only for
// redirected windows, hence the need for both the Composite extension and a running compositing
// manager.
bool X11ScreenCapture::CanExclude() const
{
    return m_desktop != nullptr && m_composite && m_desktop->Presenter().CompositorRunning();
}

// Takes GDI's lock and waits for server replies, so it must be called before m_mutex is taken. An
// empty result sends ReadInto to the ordinary read of the root.
std::vector<xcb_window_t> X11ScreenCapture::ExcludedTopLevels() const
{
    std::vector<xcb_window_t> excluded;
    if (!CanExclude())
        return excluded;
    std::vector<HWND> windows;
    {
        // The handles are copied out under the lock and looked up after it is released, so that
        // GDI is not held up during the round trips below.
        GdiState& state = Gdi();
        std::lock_guard lock(state.mutex);
        for (const auto& [window, affinity] : state.affinities) {
            if (affinity == WDA_EXCLUDEFROMCAPTURE)
                windows.push_back(window);
        }
    }
    for (HWND window : windows) {
        const std::optional<X11Windows::Record> record = m_desktop->Windows().Find(window);
        if (!record)
            continue;
        // The window manager may have framed it: the root's child holding it
        // is what the compositor draws.
        xcb_window_t topLevel = record->xWindow;
        // Climbs until the parent is the root. For a window C in a frame F, the first query finds
        // parent F and moves up, the second finds the root and stops, and F is what gets excluded.
        for (int depth = 0; depth < CaptureAncestorLimit; ++depth) {
            xcb_query_tree_reply_t* tree
                = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, topLevel), nullptr);
            if (tree == nullptr) {
                // The query fails when the window has gone meanwhile; there is then nothing to
                // exclude.
                topLevel = XCB_NONE;
                break;
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_NONE)
                break;
            topLevel = parent;
        }
        if (topLevel != XCB_NONE)
            excluded.push_back(topLevel);
    }
    return excluded;
}

// Rebuilds the picture from the root's children, bottom to top, without the excluded ones. It
// returns false only before it has written to the rows, so the caller can still read the root
// instead. Needs m_mutex held.
bool X11ScreenCapture::ComposeWithout(
    const std::vector<xcb_window_t>& excluded, const RECT& area, const DesktopBridge::ScreenRows& rows)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (tree == nullptr)
        return false;
    // Bottom to top. The count the server states must fit in the reply it
    // sent (one 4-byte unit a window).
    if (static_cast<std::uint32_t>(xcb_query_tree_children_length(tree)) > tree->length) {
        std::free(tree);
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Copied because the children array lies inside the reply, which is freed next.
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    CaptureFillBlack(rows, 0, 0, rows.width, rows.height);
    for (xcb_window_t child : stack) {
        if (std::find(excluded.begin(), excluded.end(), child) != excluded.end())
            continue;
        // Both requests are sent before either reply is awaited, so a window costs one round trip
        // here and not two.
        const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(m_connection, child);
        const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, child);
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, geometryCookie, nullptr);
        const bool shown = attributes != nullptr && geometry != nullptr
            && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
            && (geometry->depth == 24 || geometry->depth == 32);
        // The window's pixmap holds its border too, from the border's corner.
        const RECT bounds = geometry == nullptr
            ? RECT {}
            : RECT { geometry->x, geometry->y, geometry->x + geometry->width + 2 * geometry->border_width,
                  geometry->y + geometry->height + 2 * geometry->border_width };
        // Only depth 32 carries alpha and has to be blended over the windows already drawn below
        // it; depth 24 simply covers them.
        const Store store = geometry != nullptr && geometry->depth == 32 ? Store::Over : Store::Opaque;
        std::free(attributes);
        std::free(geometry);
        const RECT part { std::max(area.left, bounds.left), std::max(area.top, bounds.top),
            std::min(area.right, bounds.right), std::min(area.bottom, bounds.bottom) };
        if (!shown || part.right <= part.left || part.bottom <= part.top)
            continue;
        // Only windows the compositing manager redirected have a pixmap;
        // others (its overlay) are skipped.
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        // The checked form waits for the outcome and takes the error here, so a window without a
        // pixmap does not leave an error among the connection's events.
        xcb_generic_error_t* error
            = xcb_request_check(m_connection, xcb_composite_name_window_pixmap_checked(m_connection, child, pixmap));
        if (error != nullptr) {
            std::free(error);
            continue;
        }
        // Three coordinate systems meet here. A window at (100, 50), 300 × 200 with a border of 2,
        // has bounds 100, 50, 404, 254. For an area starting at (150, 60) reading begins at (50,
        // 10) in the pixmap and lands at (0, 0) in the rows.
        const RECT inPixmap { part.left - bounds.left, part.top - bounds.top, part.right - bounds.left,
            part.bottom - bounds.top };
        ReadDrawable(pixmap, inPixmap, rows, part.left - area.left, part.top - area.top, store);
        // The name holds a reference of its own: unless freed, the pixmap would outlive the
        // window's next resize or its end.
        xcb_free_pixmap(m_connection, pixmap);
    }
    return true;
}

bool X11ScreenCapture::ReadShared(
    xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store)
{
    const int width = part.right - part.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Made at the first need and kept, so later reads reuse the same segment. If it cannot be
    // made, the flag is cleared and creation is not tried again at each read.
    if (m_segment == nullptr) {
        m_segment = X11SharedMemory::Create(m_connection, SharedSegmentLimit, true);
        if (m_segment == nullptr) {
            m_sharedMemoryUsable = false;
            return false;
        }
    }
    // A row is at most 32767 pixels, well within the segment.
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, m_segment->Size() / rowBytes));
    for (int top = part.top; top < part.bottom; top += rowsPerPiece) {
        const int count = std::min(rowsPerPiece, static_cast<int>(part.bottom) - top);
        // Waiting for each reply is what makes one segment enough: its pixels are complete when
        // they are copied out, and copied out before the next piece overwrites them.
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(m_connection,
            xcb_shm_get_image(m_connection, drawable, static_cast<std::int16_t>(part.left),
                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(count),
                ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->Id(), 0),
            nullptr);
        // A failed request counts as 0 bytes, which StoreReply refuses. The reply can be freed
        // before the copy because the pixels are in the segment, not in it.
        const std::size_t size = reply != nullptr ? reply->size : 0;
        std::free(reply);
        // Straight from the segment into the destination's rows.
        if (!StoreReply(m_segment->Data(), size, width, count, rows, x, y + (top - part.top), m_swapBytes, store))
            return false;
    }
    return true;
}

// Lets the server write the root's pixels into the file behind the caller's rows, so the only work
// left here is setting alpha and byte order in place. False means another path must fill the part.
// Needs m_mutex held.
bool X11ScreenCapture::ReadStraight(const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y)
{
    const int width = part.right - part.left;
    const int height = part.bottom - part.top;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The server writes rows one after another: only whole rows of the
    // caller's file, top down, can take them in place.
    if (!m_sharedMemoryUsable || !m_sharedMemoryAllowed.load(std::memory_order_relaxed) || rows.file < 0 || x != 0
        || width != rows.width || rows.stride != static_cast<std::ptrdiff_t>(rowBytes))
        return false;
    // Byte positions in the file, not in the mapping: with a file offset of 4096, y = 10 and rows
    // of 7680 bytes, writing starts at 4096 + 76800 = 80896.
    const std::size_t first = rows.fileOffset + static_cast<std::size_t>(y) * rowBytes;
    const std::size_t end = first + static_cast<std::size_t>(height) * rowBytes;
    // The request's offset is 32 bits.
    if (end > std::numeric_limits<std::uint32_t>::max())
        return false;
    struct stat status {};
    // The file must already reach the last row, since memory mapped past a file's end cannot be
    // written.
    if (fstat(rows.file, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < end)
        return false;
    // Matched by device and inode, because a descriptor number may be reused for another file
    // after it is closed.
    auto found = std::find_if(m_attachedFiles.begin(), m_attachedFiles.end(), [&](const AttachedFile& attached) {
        return attached.device == status.st_dev && attached.inode == status.st_ino;
    });
    if (found == m_attachedFiles.end()) {
        // The attachment covers the file from its first byte, so the offset of the first row is
        // taken off again.
        std::uint8_t* const file = rows.first - rows.fileOffset;
        std::unique_ptr<X11SharedMemory> memory = X11SharedMemory::AttachFile(
            m_connection, rows.file, file, static_cast<std::size_t>(status.st_size));
        if (memory == nullptr)
            return false;
        // The list runs from least to most recently used, so the front entry is the one to drop.
        if (m_attachedFiles.size() >= CaptureAttachedFileLimit)
            m_attachedFiles.erase(m_attachedFiles.begin());
        m_attachedFiles.push_back({ status.st_dev, status.st_ino, std::move(memory) });
        found = m_attachedFiles.end() - 1;
    } else {
        // Moves the match to the back: with [A, B] and A found, the list becomes [B, A]. The
        // failure path below relies on the entry in use being last.
        std::rotate(found, found + 1, m_attachedFiles.end());
        found = m_attachedFiles.end() - 1;
    }
    const X11SharedMemory* const attached = found->memory.get();
    // Rows of 7680 bytes (1920 pixels) give 524288 / 7680 = 68 rows a piece; 1080 rows then take
    // 16 pieces, the last one of 60. The minimum of 1 keeps a very wide row from giving pieces of
    // no rows.
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, CaptureStraightPieceBytes / rowBytes));
    const int pieces = (height + rowsPerPiece - 1) / rowsPerPiece;
    // A ring of pending requests: piece 4 uses the slot of piece 0 again, which is free because
    // piece 4 is asked for only after the reply to piece 0 was taken.
    xcb_shm_get_image_cookie_t cookies[CaptureStraightInFlight] {};
    const auto ask = [&](int piece) {
        const int top = piece * rowsPerPiece;
        cookies[piece % CaptureStraightInFlight] = xcb_shm_get_image(m_connection, m_root,
            static_cast<std::int16_t>(part.left), static_cast<std::int16_t>(part.top + top),
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(std::min(rowsPerPiece, height - top)), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, attached->Id(),
            static_cast<std::uint32_t>(first + static_cast<std::size_t>(top) * rowBytes));
    };
    int asked = 0;
    while (asked < std::min(pieces, CaptureStraightInFlight))
        ask(asked++);
    bool whole = true;
    // Every request asked is answered, even after a bad reply.
    for (int piece = 0; piece < asked; ++piece) {
        // An error is this read's own, not the event thread's.
        xcb_generic_error_t* error = nullptr;
        xcb_shm_get_image_reply_t* reply
            = xcb_shm_get_image_reply(m_connection, cookies[piece % CaptureStraightInFlight], &error);
        const int top = piece * rowsPerPiece;
        const int count = std::min(rowsPerPiece, height - top);
        // The server states how much it wrote: anything but the rows asked for is refused.
        whole = whole && reply != nullptr && reply->size == static_cast<std::size_t>(count) * rowBytes;
        std::free(reply);
        std::free(error);
        // After a bad piece the loop only drains what is pending: nothing new is asked and nothing
        // more is converted, so it ends after the requests already sent.
        if (!whole)
            continue;
        // Asked before the conversion below, so that the server is busy with a later piece while
        // this one is made opaque.
        if (asked < pieces)
            ask(asked++);
        // One run over several rows is right only because the stride was checked to equal
        // rowBytes, which leaves no gap between rows.
        CaptureMakeOpaque(rows.Row(y + top), static_cast<std::size_t>(count) * static_cast<std::size_t>(width),
            m_swapBytes);
    }
    if (!whole) {
        // An attachment the server no longer honours (the newest) is not tried again.
        m_attachedFiles.pop_back();
        return false;
    }
    ++m_straightReads;
    return true;
}

// The path that needs no shared memory: the pixels travel inside each reply. At 7680 bytes a row
// the 4 MiB limit allows 546 rows, so 1080 rows come as 546 and 534. Needs m_mutex held by the
// caller.
bool X11ScreenCapture::ReadPlain(
    xcb_drawable_t drawable, const RECT& part, const DesktopBridge::ScreenRows& rows, int x, int y, Store store)
{
    const int width = part.right - part.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, CapturePlainPieceLimit / rowBytes));
    for (int top = part.top; top < part.bottom; top += rowsPerPiece) {
        const int count = std::min(rowsPerPiece, static_cast<int>(part.bottom) - top);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(part.left),
                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(count),
                ~0u),
            nullptr);
        // The image data points into the reply, so here the reply may be freed only after
        // StoreReply has copied the rows.
        const bool stored = reply != nullptr
            && StoreReply(xcb_get_image_data(reply), static_cast<std::size_t>(xcb_get_image_data_length(reply)), width,
                count, rows, x, y + (top - part.top), m_swapBytes, store);
        std::free(reply);
        if (!stored)
            return false;
    }
    return true;
}

// Gives nullopt when no X11 desktop exists, as well as when Read itself cannot deliver an image.
std::optional<Testing::PixelImage> DesktopBridge::ReadScreen(const RECT& area)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return std::nullopt;
    return desktop->Capture().Read(area);
}

bool DesktopBridge::ReadScreenInto(const RECT& area, const ScreenRows& rows)
{
    X11Desktop* desktop = X11Desktop::Instance();
    return desktop != nullptr && desktop->Capture().ReadInto(area, rows);
}

bool DesktopBridge::CanExcludeFromCapture()
{
    X11Desktop* desktop = X11Desktop::Instance();
    // Without an X11 desktop the answer is true, whereas the two reads above report failure in
    // that case.
    return desktop == nullptr || desktop->Capture().CanExclude();
}

} // namespace Win32Compat::Internal
