#pragma once

// A second X client for the bridge's tests, on its own connection to the
// tests' server: it reads what the layer's X windows say of themselves, makes
// windows of another application, stands in for the window manager and
// injects key and pointer input by XTEST as the user would.

#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovalin::Testing {

class X11TestClient {
public:
    // Connects to DISPLAY, the tests' server once X11BridgeTest has started it.
    X11TestClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~X11TestClient()
    {
        for (xcb_window_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        Sync();
        xcb_disconnect(m_connection);
    }
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool Connected() const { return m_screen != nullptr; }
    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_screen->root; }

    // The X window the layer made for a window; XCB_NONE while it has none.
    static xcb_window_t XWindowOf(HWND window)
    {
        auto* desktop = Win32Compat::Internal::X11Desktop::Instance();
        if (desktop == nullptr)
            return XCB_NONE;
        const auto record = desktop->Windows().Find(window);
        return record ? record->xWindow : static_cast<xcb_window_t>(XCB_NONE);
    }

    xcb_atom_t Atom(std::string_view name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection,
                xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::string AtomName(xcb_atom_t atom) const
    {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
        if (!reply)
            return {};
        return std::string(xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    // Makes sure every request so far, of this client and of the layer, has
    // been carried out by the server (which serves clients in turn, so a round
    // trip of one says nothing of the other).
    void Sync() const
    {
        if (auto* desktop = Win32Compat::Internal::X11Desktop::Instance())
            RoundTrip(desktop->Connection());
        RoundTrip(m_connection);
    }
    static void RoundTrip(xcb_connection_t* connection)
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::vector<std::uint8_t> bytes;

        std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
        std::vector<std::uint32_t> Values() const
        {
            std::vector<std::uint32_t> values(bytes.size() / 4);
            if (format == 32 && !values.empty())
                std::memcpy(values.data(), bytes.data(), values.size() * 4);
            return values;
        }
    };
    // None when the window has no such property.
    std::optional<Property> ReadProperty(xcb_window_t window, std::string_view name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr),
            &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        Property property;
        property.type = reply->type;
        property.format = reply->format;
        const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
        property.bytes.assign(data, data + xcb_get_property_value_length(reply.get()));
        return property;
    }
    // An ATOM list property as atom names.
    std::vector<std::string> AtomNames(xcb_window_t window, std::string_view name) const
    {
        std::vector<std::string> names;
        if (const auto property = ReadProperty(window, name)) {
            for (std::uint32_t atom : property->Values())
                names.push_back(AtomName(atom));
        }
        return names;
    }

    struct Attributes {
        bool exists = false;
        bool overrideRedirect = false;
        bool viewable = false;
        bool mapped = false;
        std::uint8_t depth = 0;
        xcb_visualid_t visual = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Geometry in root coordinates.
    Attributes Inspect(xcb_window_t window) const
    {
        Attributes attributes;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, window, Root(), 0, 0), nullptr),
            &std::free);
        if (!reply || !geometry || !origin)
            return attributes;
        attributes.exists = true;
        attributes.overrideRedirect = reply->override_redirect != 0;
        attributes.viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
        attributes.mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
        attributes.visual = reply->visual;
        attributes.depth = geometry->depth;
        attributes.x = origin->dst_x;
        attributes.y = origin->dst_y;
        attributes.width = geometry->width;
        attributes.height = geometry->height;
        return attributes;
    }

    // Whether a bounding shape cuts the window, once every request so far is carried out.
    bool BoundingShaped(xcb_window_t window) const
    {
        Sync();
        std::unique_ptr<xcb_shape_query_extents_reply_t, decltype(&std::free)> extents(
            xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, window), nullptr),
            &std::free);
        return extents && extents->bounding_shaped != 0;
    }

    // A mapped window of this client, destroyed with the client.
    xcb_window_t CreateWindow(int x, int y, int width, int height, std::uint32_t eventMask)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { m_screen->white_pixel, 1, eventMask };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, Root(), static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        m_windows.push_back(window);
        Sync();
        return window;
    }

    // Takes the compositing manager's selection, as one does when it starts,
    // or lets it go, as one does when it ends.
    void OwnCompositorSelection()
    {
        const xcb_window_t owner = CreateWindow(-10, -10, 1, 1, 0);
        xcb_set_selection_owner(m_connection, owner, Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        Sync();
    }
    void DropCompositorSelection()
    {
        xcb_set_selection_owner(m_connection, XCB_NONE, Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        Sync();
    }

    // Selects events on another client's window (adds to this client's mask there).
    void SelectEvents(xcb_window_t window, std::uint32_t eventMask)
    {
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &eventMask);
        Sync();
    }

    // Input as the user makes it (XTEST). Keys by keycode; buttons 1..5.
    void FakeKey(std::uint8_t keycode, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0);
        Sync();
    }
    void FakeButton(std::uint8_t button, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0);
        Sync();
    }
    void FakeMotion(int x, int y)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(), static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), 0);
        Sync();
    }
    void FakeClick(int x, int y, std::uint8_t button = 1)
    {
        FakeMotion(x, y);
        FakeButton(button, true);
        FakeButton(button, false);
    }

    // Waits for an event of `type` (response type without the synthetic bit)
    // that `matches`; events passed over on the way are dropped.
    using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
    EventPointer WaitForEvent(std::uint8_t type, const std::function<bool(const xcb_generic_event_t&)>& matches,
        std::chrono::milliseconds timeout = X11TestPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                EventPointer owned(event, &std::free);
                if ((event->response_type & 0x7F) == type && matches(*event))
                    return owned;
            }
            if (std::chrono::steady_clock::now() >= deadline || xcb_connection_has_error(m_connection) != 0)
                return EventPointer(nullptr, &std::free);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // An event of `type` whose window field (as xcb lays it out for that
    // event: `event` for input events) is `window`.
    template<typename Event>
    EventPointer WaitForEventOn(std::uint8_t type, xcb_window_t window,
        std::chrono::milliseconds timeout = X11TestPatience)
    {
        const auto onWindow = [&](const xcb_generic_event_t& event) {
            return reinterpret_cast<const Event&>(event).event == window;
        };
        return WaitForEvent(type, onWindow, timeout);
    }

    // Drops every event that has arrived.
    void Drain()
    {
        Sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    xcb_window_t InputFocus() const
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
    }

    // Sends a WM_PROTOCOLS client message as a window manager would.
    void SendProtocol(xcb_window_t window, std::string_view protocol)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("WM_PROTOCOLS");
        message.data.data32[0] = Atom(protocol);
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        Sync();
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::vector<xcb_window_t> m_windows;
};

} // namespace Tovalin::Testing
