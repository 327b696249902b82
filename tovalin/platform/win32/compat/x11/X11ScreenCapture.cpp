#include "tovalin/platform/win32/compat/x11/X11ScreenCapture.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11SharedMemory.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Win32Compat::Internal {

namespace {

// Plain GetImage replies are allocated whole: keep each one small.
constexpr std::size_t CapturePlainPieceLimit = 4u << 20;

constexpr std::uint32_t CaptureOpaque = 0xFF000000u;
// Window-manager frames nest a window a level or two below the root.
constexpr int CaptureAncestorLimit = 16;

void CaptureStoreRows(const std::uint8_t* from, int width, int rows, Testing::PixelImage& image, int imageX, int imageY,
    bool swap, X11ScreenCapture::Store store)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* source = from + static_cast<std::size_t>(row) * rowBytes;
        std::uint8_t* to = image.bgra.data()
            + (static_cast<std::size_t>(imageY + row) * static_cast<std::size_t>(image.width) + imageX) * 4;
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, source + i, 4);
            if (swap)
                pixel = __builtin_bswap32(pixel);
            if (store == X11ScreenCapture::Store::Over) {
                // Premultiplied: what shows through is scaled by the window's transparency.
                const std::uint32_t keep = 255 - (pixel >> 24);
                for (int shift = 0; shift < 24; shift += 8) {
                    const std::uint32_t under = to[i + shift / 8];
                    const std::uint32_t over = (pixel >> shift) & 0xFF;
                    to[i + shift / 8]
                        = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, over + (under * keep + 127) / 255));
                }
                to[i + 3] = 0xFF;
                continue;
            }
            // The screen is opaque, whatever the server leaves in the fourth byte.
            pixel |= CaptureOpaque;
            std::memcpy(to + i, &pixel, 4);
        }
    }
}

// What lies off the screen.
void MakeOpaqueBlack(Testing::PixelImage& image)
{
    for (std::size_t i = 0; i < image.bgra.size(); i += 4)
        std::memcpy(image.bgra.data() + i, &CaptureOpaque, 4);
}

} // namespace

X11ScreenCapture::X11ScreenCapture(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
    , m_root(desktop.Root())
    , m_rootDepth(desktop.Screen().root_depth)
{
}

X11ScreenCapture::X11ScreenCapture(xcb_connection_t* connection, const xcb_screen_t& screen)
    : m_connection(connection)
    , m_root(screen.root)
    , m_rootDepth(screen.root_depth)
{
}

X11ScreenCapture::~X11ScreenCapture() = default;

void X11ScreenCapture::Start()
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_swapBytes = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    // The root's depth must be stored in 32-bit pixels (depth 24 or 32).
    const std::uint8_t depth = m_rootDepth;
    for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0;
         xcb_format_next(&format)) {
        if (format.data->depth == depth)
            m_layoutSupported = format.data->bits_per_pixel == 32 && (depth == 24 || depth == 32);
    }
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (composite != nullptr && composite->present != 0) {
        // NameWindowPixmap came with Composite 0.2.
        xcb_composite_query_version_reply_t* version
            = xcb_composite_query_version_reply(m_connection, xcb_composite_query_version(m_connection, 0, 4), nullptr);
        m_composite = version != nullptr && (version->major_version > 0 || version->minor_version >= 2);
        std::free(version);
    }
    const bool sharedMemory = X11SharedMemory::Usable(m_connection);
    std::lock_guard lock(m_mutex);
    m_sharedMemoryUsable = sharedMemory;
}

bool X11ScreenCapture::HandleEvent(const xcb_generic_event_t*)
{
    return false;
}

bool X11ScreenCapture::SharedMemoryInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_sharedMemoryUsable && m_sharedMemoryAllowed.load(std::memory_order_relaxed);
}

std::size_t X11ScreenCapture::SharedMemoryHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_segment != nullptr ? m_segment->Size() : 0;
}

void X11ScreenCapture::SetSharedMemoryAllowed(bool allowed)
{
    m_sharedMemoryAllowed.store(allowed, std::memory_order_relaxed);
}

std::optional<Testing::PixelImage> X11ScreenCapture::Read(const RECT& area)
{
    if (!m_layoutSupported)
        return std::nullopt;
    Testing::PixelImage image;
    if (area.right <= area.left || area.bottom <= area.top)
        return image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.bgra.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);

    // The root's size now (RandR may have changed it since the setup).
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr);
    if (geometry == nullptr) {
        MakeOpaqueBlack(image);
        return image;
    }
    const RECT screen { 0, 0, geometry->width, geometry->height };
    std::free(geometry);
    const RECT part { std::max(area.left, screen.left), std::max(area.top, screen.top),
        std::min(area.right, screen.right), std::min(area.bottom, screen.bottom) };
    if (part.right <= part.left || part.bottom <= part.top) {
        MakeOpaqueBlack(image);
        return image;
    }
    if (part.left != area.left || part.top != area.top || part.right != area.right || part.bottom != area.bottom)
        MakeOpaqueBlack(image);
    const int imageX = part.left - area.left;
    const int imageY = part.top - area.top;
    // Layer calls (GDI, the windows area) come before this area's lock.
    const std::vector<xcb_window_t> excluded = ExcludedTopLevels();
    std::lock_guard lock(m_mutex);
    if (!excluded.empty() && ComposeWithout(excluded, area, image))
        return image;
    if (!ReadDrawable(m_root, part, image, imageX, imageY, Store::Opaque))
        MakeOpaqueBlack(image);
    return image;
}

bool X11ScreenCapture::ReadDrawable(
    xcb_drawable_t drawable, const RECT& part, Testing::PixelImage& image, int imageX, int imageY, Store store)
{
    if (m_sharedMemoryUsable && m_sharedMemoryAllowed.load(std::memory_order_relaxed)
        && ReadShared(drawable, part, image, imageX, imageY, store))
        return true;
    return ReadPlain(drawable, part, image, imageX, imageY, store);
}

std::vector<xcb_window_t> X11ScreenCapture::ExcludedTopLevels() const
{
    std::vector<xcb_window_t> excluded;
    if (m_desktop == nullptr || !m_composite || !m_desktop->Presenter().CompositorRunning())
        return excluded;
    std::vector<HWND> windows;
    {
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
        for (int depth = 0; depth < CaptureAncestorLimit; ++depth) {
            xcb_query_tree_reply_t* tree
                = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, topLevel), nullptr);
            if (tree == nullptr) {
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

bool X11ScreenCapture::ComposeWithout(
    const std::vector<xcb_window_t>& excluded, const RECT& area, Testing::PixelImage& image)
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
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    MakeOpaqueBlack(image);
    for (xcb_window_t child : stack) {
        if (std::find(excluded.begin(), excluded.end(), child) != excluded.end())
            continue;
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
        xcb_generic_error_t* error
            = xcb_request_check(m_connection, xcb_composite_name_window_pixmap_checked(m_connection, child, pixmap));
        if (error != nullptr) {
            std::free(error);
            continue;
        }
        const RECT inPixmap { part.left - bounds.left, part.top - bounds.top, part.right - bounds.left,
            part.bottom - bounds.top };
        ReadDrawable(pixmap, inPixmap, image, part.left - area.left, part.top - area.top, store);
        xcb_free_pixmap(m_connection, pixmap);
    }
    return true;
}

bool X11ScreenCapture::ReadShared(
    xcb_drawable_t drawable, const RECT& part, Testing::PixelImage& image, int imageX, int imageY, Store store)
{
    const int width = part.right - part.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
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
        const int rows = std::min(rowsPerPiece, static_cast<int>(part.bottom) - top);
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(m_connection,
            xcb_shm_get_image(m_connection, drawable, static_cast<std::int16_t>(part.left),
                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->Id(), 0),
            nullptr);
        // The server states how much it wrote: anything but the rows asked for is refused.
        const bool whole = reply != nullptr && reply->size == rowBytes * static_cast<std::size_t>(rows);
        std::free(reply);
        if (!whole)
            return false;
        CaptureStoreRows(m_segment->Data(), width, rows, image, imageX, imageY + (top - part.top), m_swapBytes, store);
    }
    return true;
}

bool X11ScreenCapture::ReadPlain(
    xcb_drawable_t drawable, const RECT& part, Testing::PixelImage& image, int imageX, int imageY, Store store)
{
    const int width = part.right - part.left;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, CapturePlainPieceLimit / rowBytes));
    for (int top = part.top; top < part.bottom; top += rowsPerPiece) {
        const int rows = std::min(rowsPerPiece, static_cast<int>(part.bottom) - top);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(part.left),
                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                ~0u),
            nullptr);
        const bool whole = reply != nullptr
            && static_cast<std::size_t>(xcb_get_image_data_length(reply)) == rowBytes * static_cast<std::size_t>(rows);
        if (whole)
            CaptureStoreRows(
                xcb_get_image_data(reply), width, rows, image, imageX, imageY + (top - part.top), m_swapBytes, store);
        std::free(reply);
        if (!whole)
            return false;
    }
    return true;
}

std::optional<Testing::PixelImage> DesktopBridge::ReadScreen(const RECT& area)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return std::nullopt;
    return desktop->Capture().Read(area);
}

} // namespace Win32Compat::Internal
