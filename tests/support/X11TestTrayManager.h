#pragma once

// A tray manager of the tests' own, as a desktop panel would run one: a
// second client of the test server that owns _NET_SYSTEM_TRAY_S0, announces
// itself with MANAGER, docks each icon that asks (reparents it into its
// panel, at (PanelX, PanelY) unless told where, one 24-pixel slot per icon,
// maps it and sends XEMBED_EMBEDDED_NOTIFY) and forgets icons that are
// destroyed or leave. Each dock request is recorded with whether its window
// carried _XEMBED_INFO when the tray read it.
// Destroying it is the tray quitting: its connection closes.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {

class X11TestTrayManager {
public:
    static constexpr int PanelX = 100;
    static constexpr int PanelY = 100;
    static constexpr int Slot = 24;
    static constexpr int Slots = 8;

    struct DockRequest {
        xcb_window_t window = XCB_NONE;
        bool xembedInfo = false;
    };

    // With `offerArgbVisual`, the tray names a 32-bit visual for its icons
    // when the server has one (ArgbVisualOffered says whether it did).
    explicit X11TestTrayManager(xcb_connection_t* connection, bool offerArgbVisual = false, int panelX = PanelX,
        int panelY = PanelY)
        : m_connection(connection)
        , m_panelX(panelX)
        , m_panelY(panelY)
    {
        if (m_connection == nullptr || xcb_connection_has_error(m_connection) != 0)
            throw std::runtime_error("the test tray cannot reach the X server");
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_selection = Atom("_NET_SYSTEM_TRAY_S0");
        m_opcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
        m_xembed = Atom("_XEMBED");
        m_xembedInfo = Atom("_XEMBED_INFO");
        m_panel = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_panel, m_root, static_cast<std::int16_t>(m_panelX),
            static_cast<std::int16_t>(m_panelY), Slots * Slot, Slot, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        if (offerArgbVisual) {
            if (const std::optional<xcb_visualid_t> visual = ArgbVisual(*screen)) {
                const std::uint32_t id = *visual;
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_panel, Atom("_NET_SYSTEM_TRAY_VISUAL"),
                    XCB_ATOM_VISUALID, 32, 1, &id);
                m_argbVisualOffered = true;
            }
        }
        xcb_map_window(m_connection, m_panel);
        xcb_set_selection_owner(m_connection, m_panel, m_selection, XCB_CURRENT_TIME);
        Announce();
        m_thread = std::thread([this] { Run(); });
    }

    // Tells the root's clients that this tray owns the selection (again:
    // a client may have found it before the first announcement came).
    void Announce() const
    {
        xcb_client_message_event_t announce {};
        announce.response_type = XCB_CLIENT_MESSAGE;
        announce.format = 32;
        announce.window = m_root;
        announce.type = Atom("MANAGER");
        announce.data.data32[0] = XCB_CURRENT_TIME;
        announce.data.data32[1] = m_selection;
        announce.data.data32[2] = m_panel;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
        xcb_flush(m_connection);
    }

    ~X11TestTrayManager()
    {
        m_stop.store(true);
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    X11TestTrayManager(const X11TestTrayManager&) = delete;
    X11TestTrayManager& operator=(const X11TestTrayManager&) = delete;

    xcb_window_t Window() const { return m_panel; }
    int PanelLeft() const { return m_panelX; }
    int PanelTop() const { return m_panelY; }
    bool ArgbVisualOffered() const { return m_argbVisualOffered; }

    // The icon windows docked now, in the order they came.
    std::vector<xcb_window_t> Docked() const
    {
        std::lock_guard lock(m_mutex);
        return m_docked;
    }

    // Every SYSTEM_TRAY_REQUEST_DOCK this tray received, in order.
    std::vector<DockRequest> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // The screen point at the centre of a docked icon's slot.
    std::pair<int, int> SlotCentre(std::size_t slot) const
    {
        return { m_panelX + static_cast<int>(slot) * Slot + Slot / 2, m_panelY + Slot / 2 };
    }

    // One pixel of a window as the server holds it (depth 24: 0x00RRGGBB;
    // depth 32: 0xAARRGGBB); none when it cannot be read.
    std::optional<std::uint32_t> Pixel(xcb_window_t window, int x, int y) const
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        if (reply == nullptr)
            return std::nullopt;
        std::optional<std::uint32_t> pixel;
        if (xcb_get_image_data_length(reply) >= 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_image_data(reply), 4);
            pixel = reply->depth == 32 ? value : (value & 0xFFFFFFu);
        }
        std::free(reply);
        return pixel;
    }

    std::uint8_t Depth(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t* reply
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const std::uint8_t depth = reply != nullptr ? reply->depth : 0;
        std::free(reply);
        return depth;
    }

    // _NET_WM_NAME (or another UTF-8 text property) of a window.
    std::string Name(xcb_window_t window, const char* property = "_NET_WM_NAME") const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, Atom(property), Atom("UTF8_STRING"), 0, 1024), nullptr);
        std::string name;
        if (reply != nullptr && reply->format == 8)
            name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return name;
    }

    // Whether a window (of any client) is mapped and shows.
    bool Viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // Presses and releases a pointer button at a screen point, `times` times.
    void Click(std::uint8_t button, int x, int y, int times = 1) const
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), XCB_NONE);
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
            xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        }
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t Atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    static std::optional<xcb_visualid_t> ArgbVisual(const xcb_screen_t& screen)
    {
        for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
            if (depths.data->depth != 32)
                continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals))
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    return visuals.data->visual_id;
        }
        return std::nullopt;
    }

    void Run()
    {
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        while (!m_stop.load()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                Handle(event);
                std::free(event);
            }
            poll(&descriptor, 1, 10);
        }
    }

    void Handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            const auto& message = *reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message.type == m_opcode && message.format == 32 && message.data.data32[1] == 0)
                Dock(message.data.data32[2]);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            Forget(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto& reparented = *reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparented.parent != m_panel)
                Forget(reparented.window);
            break;
        }
        default:
            break;
        }
    }

    bool HasXEmbedInfo(xcb_window_t icon) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, icon, m_xembedInfo, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        const bool present = reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 8;
        std::free(reply);
        return present;
    }

    void Dock(xcb_window_t icon)
    {
        const bool xembedInfo = HasXEmbedInfo(icon);
        std::size_t slot = 0;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({ icon, xembedInfo });
            slot = m_docked.size();
        }
        xcb_change_save_set(m_connection, XCB_SET_MODE_INSERT, icon);
        const std::uint32_t size[] = { Slot, Slot };
        xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_reparent_window(m_connection, icon, m_panel, static_cast<std::int16_t>(slot * Slot), 0);
        xcb_map_window(m_connection, icon);
        xcb_client_message_event_t embedded {};
        embedded.response_type = XCB_CLIENT_MESSAGE;
        embedded.format = 32;
        embedded.window = icon;
        embedded.type = m_xembed;
        embedded.data.data32[0] = XCB_CURRENT_TIME;
        embedded.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        embedded.data.data32[3] = m_panel;
        xcb_send_event(m_connection, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&embedded));
        // Checked by a round trip so that the icon counts as docked only
        // once the server has done all of it.
        xcb_generic_error_t* error = xcb_request_check(m_connection, xcb_map_window_checked(m_connection, icon));
        if (error != nullptr) {
            std::free(error);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_docked.push_back(icon);
    }

    void Forget(xcb_window_t window)
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_docked, window);
    }

    xcb_connection_t* m_connection;
    int m_panelX;
    int m_panelY;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_panel = XCB_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    xcb_atom_t m_xembed = XCB_ATOM_NONE;
    xcb_atom_t m_xembedInfo = XCB_ATOM_NONE;
    bool m_argbVisualOffered = false;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<xcb_window_t> m_docked;
    std::vector<DockRequest> m_requests;
    std::thread m_thread;
};

} // namespace Tovalin::Testing
