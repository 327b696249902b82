#include "tovalin/platform/win32/compat/x11/X11XEmbedIcon.h"

#include "tovalin/platform/win32/compat/x11/X11Desktop.h"

#include <algorithm>
#include <cstring>

namespace Win32Compat::Internal {

namespace {

constexpr int XEmbedIconInitialSide = 24;
// The tray may make the window larger than any icon; the pixels beyond
// this show the window's background.
constexpr int XEmbedIconLargestDrawn = 512;
constexpr std::uint32_t XEmbedVersion = 0;
constexpr std::uint32_t XEmbedMapped = 1;
constexpr std::uint32_t SystemTrayRequestDock = 0;

// Whether ZPixmap images of `depth` are little-endian 32-bit B,G,R(,A)
// values, the icon's own layout; other servers get no pixels.
bool XEmbedIconTakesBgra(const xcb_setup_t* setup, const xcb_screen_t& screen, std::uint8_t depth, xcb_visualid_t visual)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32;
    if (!thirtyTwoBits)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == visual)
                return visuals.data->red_mask == 0xFF0000u && visuals.data->green_mask == 0xFF00u
                    && visuals.data->blue_mask == 0xFFu;
        }
    }
    return false;
}

} // namespace

X11XEmbedIcon::X11XEmbedIcon(X11Desktop& desktop, const X11TrayVisual& visual)
    : m_desktop(desktop)
    , m_width(XEmbedIconInitialSide)
    , m_height(XEmbedIconInitialSide)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_screen_t& screen = m_desktop.Screen();
    m_window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
        | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_visualid_t visualId = screen.root_visual;
    if (visual.depth != 0 && visual.colormap != XCB_NONE) {
        // A visual of its own needs a colormap and border of its own.
        const std::uint32_t values[] = { 0, 0, events, visual.colormap };
        xcb_create_window(connection, visual.depth, m_window, m_desktop.Root(), 0, 0, static_cast<std::uint16_t>(m_width),
            static_cast<std::uint16_t>(m_height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual.visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
        m_depth = visual.depth;
        visualId = visual.visual;
    } else {
        const std::uint32_t values[] = { screen.black_pixel, events };
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_desktop.Root(), 0, 0,
            static_cast<std::uint16_t>(m_width), static_cast<std::uint16_t>(m_height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        m_depth = screen.root_depth;
    }
    m_canDraw = XEmbedIconTakesBgra(xcb_get_setup(connection), screen, m_depth, visualId);
    m_gc = xcb_generate_id(connection);
    xcb_create_gc(connection, m_gc, m_window, 0, nullptr);

    const std::uint32_t xembedInfo[] = { XEmbedVersion, XEmbedMapped };
    const xcb_atom_t xembedInfoAtom = m_desktop.Atom("_XEMBED_INFO");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, xembedInfoAtom, xembedInfoAtom, 32, 2, xembedInfo);
    static constexpr char windowClass[] = "tovalin\0Tovalin";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        sizeof(windowClass), windowClass);
}

X11XEmbedIcon::~X11XEmbedIcon()
{
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_free_gc(connection, m_gc);
    // Destroying the window undocks it: the tray sees it go.
    xcb_destroy_window(connection, m_window);
}

void X11XEmbedIcon::RequestDock(xcb_window_t manager)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = manager;
    message.type = m_desktop.Atom("_NET_SYSTEM_TRAY_OPCODE");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = SystemTrayRequestDock;
    message.data.data32[2] = m_window;
    xcb_send_event(m_desktop.Connection(), 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

void X11XEmbedIcon::Withdraw()
{
    xcb_unmap_window(m_desktop.Connection(), m_window);
}

void X11XEmbedIcon::SetToolTip(const std::string& utf8)
{
    if (utf8 == m_toolTip)
        return;
    m_toolTip = utf8;
    // Trays that show an icon's name read either property.
    const xcb_atom_t utf8String = m_desktop.Atom("UTF8_STRING");
    const auto length = static_cast<std::uint32_t>(m_toolTip.size());
    for (const xcb_atom_t name : { m_desktop.Atom("_NET_WM_NAME"), static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME) })
        xcb_change_property(
            m_desktop.Connection(), XCB_PROP_MODE_REPLACE, m_window, name, utf8String, 8, length, m_toolTip.data());
}

void X11XEmbedIcon::SetImage(X11TrayIconImage image)
{
    m_image = std::move(image);
    Draw();
}

void X11XEmbedIcon::Resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    Draw();
}

void X11XEmbedIcon::Draw()
{
    if (!m_canDraw || m_image.Empty() || m_width <= 0 || m_height <= 0)
        return;
    const X11TrayIconImage scaled
        = m_image.Scaled(std::min(m_width, XEmbedIconLargestDrawn), std::min(m_height, XEmbedIconLargestDrawn));
    xcb_connection_t* connection = m_desktop.Connection();
    // Bands of whole rows, each within the server's largest request.
    const std::size_t stride = static_cast<std::size_t>(scaled.width) * 4;
    const std::size_t largest = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4;
    const std::size_t rowsPerBand = std::max<std::size_t>(1, (largest > 64 ? largest - 64 : 0) / stride);
    for (int top = 0; top < scaled.height;) {
        const int rows = static_cast<int>(std::min<std::size_t>(rowsPerBand, static_cast<std::size_t>(scaled.height - top)));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(scaled.pixels.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(scaled.width));
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<std::uint16_t>(scaled.width),
            static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, m_depth,
            static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)), bytes);
        top += rows;
    }
}

} // namespace Win32Compat::Internal
