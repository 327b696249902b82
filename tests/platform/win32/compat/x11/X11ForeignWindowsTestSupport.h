#pragma once

// Another application's windows for the desktop-window tests, through the
// second X client, which also stands in for a window manager: it names a
// check window, sets the root's client list and active window, and hears the
// activation requests sent to the root.

#include "tests/platform/win32/compat/x11/X11TestClient.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Testing {

class X11ForeignClient {
public:
    X11ForeignClient()
    {
        // Notify, not redirect: the layer's own windows still map unmanaged.
        const uint32_t events[] = { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
        xcb_change_window_attributes(Connection(), Root(), XCB_CW_EVENT_MASK, events);
        // A window manager names a check window that names itself.
        m_check = xcb_generate_id(Connection());
        xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, m_check, Root(), -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        SetCardinals(m_check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { m_check });
        SetCardinals(Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { m_check });
    }
    ~X11ForeignClient()
    {
        // The root keeps its properties after a client leaves; the windows go with it.
        xcb_delete_property(Connection(), Root(), Atom("_NET_CLIENT_LIST_STACKING"));
        xcb_delete_property(Connection(), Root(), Atom("_NET_ACTIVE_WINDOW"));
        xcb_delete_property(Connection(), Root(), Atom("_NET_SUPPORTING_WM_CHECK"));
        Sync();
    }
    X11ForeignClient(const X11ForeignClient&) = delete;
    X11ForeignClient& operator=(const X11ForeignClient&) = delete;

    xcb_connection_t* Connection() const { return m_client.Connection(); }
    xcb_window_t Root() const { return m_client.Root(); }
    xcb_atom_t Atom(std::string_view name) const { return m_client.Atom(name); }
    void Sync() const { m_client.Sync(); }
    void Drain() { m_client.Drain(); }

    struct WindowTraits {
        int16_t x = 0;
        int16_t y = 0;
        uint16_t width = 100;
        uint16_t height = 100;
        std::string title;
        std::string className;
        std::optional<uint32_t> pid;
        bool map = true;
        bool overrideRedirect = false;
    };

    // A window as an application makes it (the window manager would manage it).
    xcb_window_t CreateWindow(const WindowTraits& traits)
    {
        const xcb_window_t window = xcb_generate_id(Connection());
        const uint32_t values[] = { traits.overrideRedirect ? 1u : 0u };
        xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, window, Root(), traits.x, traits.y, traits.width, traits.height,
            0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        if (!traits.title.empty())
            SetBytes(window, "_NET_WM_NAME", Atom("UTF8_STRING"), traits.title);
        if (!traits.className.empty())
            SetBytes(window, "WM_CLASS", XCB_ATOM_STRING, traits.className + '\0' + traits.className + '\0');
        if (traits.pid)
            SetCardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, { *traits.pid });
        if (traits.map)
            xcb_map_window(Connection(), window);
        Sync();
        return window;
    }

    void SetBytes(xcb_window_t window, std::string_view property, xcb_atom_t type, std::string_view bytes)
    {
        xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window, Atom(property), type, 8,
            static_cast<uint32_t>(bytes.size()), bytes.data());
        Sync();
    }

    void SetCardinals(xcb_window_t window, std::string_view property, xcb_atom_t type, const std::vector<uint32_t>& items)
    {
        xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window, Atom(property), type, 32,
            static_cast<uint32_t>(items.size()), items.data());
        Sync();
    }

    // The window manager's view: the managed windows, bottom first.
    void SetStacking(const std::vector<xcb_window_t>& bottomFirst)
    {
        SetCardinals(Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, bottomFirst);
    }
    void SetActive(xcb_window_t window) { SetCardinals(Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, { window }); }
    // As a window manager that left: no active window is known.
    void DeleteActive()
    {
        xcb_delete_property(Connection(), Root(), Atom("_NET_ACTIVE_WINDOW"));
        Sync();
    }

    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(Connection(), window);
        Sync();
    }

    // The next activation request that reached the root.
    std::optional<xcb_client_message_event_t> WaitForActivationRequest(
        std::chrono::milliseconds timeout = X11TestPatience)
    {
        const xcb_atom_t type = Atom("_NET_ACTIVE_WINDOW");
        const auto event = m_client.WaitForEvent(
            XCB_CLIENT_MESSAGE,
            [&](const xcb_generic_event_t& event) {
                return reinterpret_cast<const xcb_client_message_event_t&>(event).type == type;
            },
            timeout);
        if (!event)
            return std::nullopt;
        xcb_client_message_event_t message;
        std::memcpy(&message, event.get(), sizeof(message));
        return message;
    }

private:
    X11TestClient m_client;
    xcb_window_t m_check = XCB_NONE;
};

} // namespace Tovalin::Testing
