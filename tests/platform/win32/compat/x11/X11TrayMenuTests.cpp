// The framework's drawn tray menu on an X server: where the server shows it,
// and what clicks injected there do.

#include "tests/platform/win32/compat/x11/X11BridgeTest.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/presentation/TrayMenuHostWindow.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

struct X11MenuGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Clicks at a point from a client of its own the moment the server maps a
// window titled "Tray menu", as a quick hand or a test driver would, while
// the program may still be busy showing it.
class X11ClickWhenMenuMaps {
public:
    X11ClickWhenMenuMaps(xcb_connection_t* connection, POINT point)
        : m_connection(connection)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t events[] = { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, events);
        xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, 12, "_NET_WM_NAME"), nullptr);
        m_nameAtom = name != nullptr ? name->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(name);
        xcb_flush(m_connection);
        m_thread = std::thread([this, point] { Run(point); });
    }

    ~X11ClickWhenMenuMaps()
    {
        m_stop.store(true);
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    X11ClickWhenMenuMaps(const X11ClickWhenMenuMaps&) = delete;
    X11ClickWhenMenuMaps& operator=(const X11ClickWhenMenuMaps&) = delete;

    bool Clicked() const { return m_clicked.load(); }

private:
    void Run(POINT point)
    {
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        while (!m_stop.load() && !m_clicked.load()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !m_clicked.load()
                    && IsMenu(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window))
                    Click(point);
                std::free(event);
            }
            poll(&descriptor, 1, 10);
        }
    }

    bool IsMenu(xcb_window_t window) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, m_nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        bool menu = false;
        if (reply != nullptr && reply->format == 8)
            menu = std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)))
                == TrayMenuHostWindow::Caption;
        std::free(reply);
        return menu;
    }

    void Click(POINT point)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
            static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y), XCB_NONE);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(m_connection);
        m_clicked.store(true);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_clicked { false };
    std::thread m_thread;
};

// An application on the bridge's desktop, whose work area leaves a 40-pixel
// panel at the bottom of the screen, and a second client of the server that
// looks at the menu and clicks as the user would.
class X11TrayMenuTest : public X11BridgeTest {
protected:
    static constexpr int WorkAreaBottom = 1040;

    void SetUp() override
    {
        m_client = Server().Connect();
        ASSERT_NE(m_client, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_client)).data->root;
        const std::uint32_t workArea[] = { 0, 0, 1920, WorkAreaBottom };
        xcb_change_property(
            m_client, XCB_PROP_MODE_REPLACE, m_root, Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, workArea);
        xcb_flush(m_client);

        ApplicationOptions options;
        options.identity = { "com.example.x11traymenu", "", "", "" };
        options.platformBackend = std::make_unique<Platform::Win32::Win32PlatformBackend>();
        options.renderDevice = std::make_unique<FakeWindowRenderDevice>();
        options.platformColorsWaitMs = 0;
        // The menu takes its look from the theme, as in the program.
        options.theme = std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions {});
        m_application = std::make_unique<ApplicationBase>(std::move(options));
        m_displays = m_application->PlatformServices().GetDisplayService();
        ASSERT_NE(m_displays, nullptr);
        ASSERT_TRUE(Pump([&] {
            const std::optional<PlatformDisplay> primary = m_displays->GetPrimaryDisplay();
            return primary && primary->WorkArea.height == WorkAreaBottom;
        })) << "the work area reaches the display service";
        m_host = std::make_shared<TrayMenuHostWindow>();
    }

    void TearDown() override
    {
        if (m_host != nullptr)
            m_host->Close();
        m_host.reset();
        xcb_delete_property(m_client, m_root, Atom("_NET_WORKAREA"));
        xcb_flush(m_client);
        if (m_displays != nullptr) {
            EXPECT_TRUE(Pump([&] {
                const std::optional<PlatformDisplay> primary = m_displays->GetPrimaryDisplay();
                return primary && primary->WorkArea.height == primary->Size.height;
            })) << "the whole screen is the work area again for the tests after";
        }
        m_displays.reset();
        m_application.reset();
        xcb_disconnect(m_client);
    }

    // Runs the thread's messages and the dispatcher's work until `done` holds.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        return PumpUntil(
            [&] {
                Platform::Win32::RethrowPendingException();
                m_application->Dispatcher().ProcessQueue();
                return done();
            },
            timeout);
    }

    xcb_atom_t Atom(std::string_view name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_client, xcb_intern_atom(m_client, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    HWND MenuWindow() const
    {
        const auto* backend = dynamic_cast<Platform::Win32::Win32WindowBackend*>(m_host->GetBackend());
        return backend != nullptr ? backend->GetHandle() : nullptr;
    }

    // The mapped top-level window the server shows titled "Tray menu", with
    // its place on the root; none while no such window shows.
    std::optional<X11MenuGeometry> ShownMenu() const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_client, xcb_query_tree(m_client, m_root), nullptr);
        if (tree == nullptr)
            return std::nullopt;
        std::optional<X11MenuGeometry> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree) && !found; ++index) {
            if (Viewable(children[index]) && Title(children[index]) == TrayMenuHostWindow::Caption)
                found = Geometry(children[index]);
        }
        std::free(tree);
        return found;
    }

    bool Viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_client, xcb_get_window_attributes(m_client, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    std::string Title(xcb_window_t window) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_client,
            xcb_get_property(m_client, 0, window, Atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string title;
        if (reply != nullptr && reply->format == 8)
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return title;
    }

    std::optional<X11MenuGeometry> Geometry(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t* geometry
            = xcb_get_geometry_reply(m_client, xcb_get_geometry(m_client, window), nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            m_client, xcb_translate_coordinates(m_client, window, m_root, 0, 0), nullptr);
        std::optional<X11MenuGeometry> found;
        if (geometry != nullptr && origin != nullptr)
            found = X11MenuGeometry { origin->dst_x, origin->dst_y, geometry->width, geometry->height };
        std::free(geometry);
        std::free(origin);
        return found;
    }

    void Click(int x, int y) const
    {
        xcb_test_fake_input(m_client, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), XCB_NONE);
        xcb_test_fake_input(m_client, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(m_client, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(m_client);
    }

    // The screen point at the middle of the menu's entry, where the user sees it.
    std::optional<POINT> EntryCentre(std::size_t index) const
    {
        const auto entry = std::dynamic_pointer_cast<MenuItem>(m_host->GetPresenter()->GetItemAt(index).GetElement());
        Matrix toWindow;
        if (entry == nullptr || !entry->TryGetTransformToRoot(toWindow))
            return std::nullopt;
        const Rect slot = entry->GetLastArrangeSlot();
        const Point centre = toWindow.Transform(Point { slot.width / 2, slot.height / 2 });
        POINT point { static_cast<LONG>(centre.x), static_cast<LONG>(centre.y) };
        if (!ClientToScreen(MenuWindow(), &point))
            return std::nullopt;
        return point;
    }

    TrayIconContextMenuEvent RequestAt(double x, double y) const
    {
        const std::optional<PlatformDisplay> primary = m_displays->GetPrimaryDisplay();
        return TrayIconContextMenuEvent { DisplayPosition { primary ? primary->Id : std::string(), { x, y } },
            std::nullopt };
    }

    xcb_connection_t* m_client = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::unique_ptr<ApplicationBase> m_application;
    std::shared_ptr<IDisplayService> m_displays;
    std::shared_ptr<TrayMenuHostWindow> m_host;
};

NativeMenuItem X11MenuItem(std::string text, std::vector<std::string>& ran)
{
    NativeMenuItem item;
    item.Text = text;
    item.Click = [&ran, text] { ran.push_back(text); };
    return item;
}

TEST_F(X11TrayMenuTest, OpensInsideTheWorkAreaNearTheScreensCorner)
{
    std::vector<std::string> ran;
    const std::vector<NativeMenuItem> items
        = { X11MenuItem("Open", ran), X11MenuItem("Settings", ran), X11MenuItem("Exit", ran) };
    struct Case {
        const char* name;
        double x;
        double y;
    };
    const Case cases[] = {
        { "bottom-right corner, over the panel", 1915, 1075 },
        { "right edge, above the panel", 1919, 600 },
        { "top-right corner", 1910, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host->ShowMenu(items, RequestAt(c.x, c.y));
        ASSERT_TRUE(m_host->IsMenuOpen());
        std::optional<X11MenuGeometry> shown;
        ASSERT_TRUE(Pump([&] { return (shown = ShownMenu()).has_value(); })) << "the server shows the menu";
        EXPECT_GE(shown->x, 0);
        EXPECT_GE(shown->y, 0);
        EXPECT_LE(shown->x + shown->width, 1920) << shown->x << " + " << shown->width;
        EXPECT_LE(shown->y + shown->height, WorkAreaBottom) << shown->y << " + " << shown->height;
        m_host->CloseMenu();
        EXPECT_TRUE(Pump([&] { return !ShownMenu().has_value(); }));
    }
}

// The clicks come the moment the menu shows, while the program may still be
// drawing it: none of them may fall through.
TEST_F(X11TrayMenuTest, AClickOutsideClosesTheMenuAndAClickOnAnEntryRunsIt)
{
    std::vector<std::string> ran;
    const std::vector<NativeMenuItem> items
        = { X11MenuItem("Open", ran), X11MenuItem("Settings", ran), X11MenuItem("Exit", ran) };
    const TrayIconContextMenuEvent request = RequestAt(1915, 1075);
    {
        X11ClickWhenMenuMaps outside(Server().Connect(), POINT { 300, 300 });
        m_host->ShowMenu(items, request);
        EXPECT_TRUE(Pump([&] { return outside.Clicked() && !m_host->IsMenuOpen() && !ShownMenu().has_value(); }))
            << "a click outside closes the menu";
        EXPECT_TRUE(ran.empty());
    }

    for (std::size_t entry = 0; entry < items.size(); ++entry) {
        SCOPED_TRACE(items[entry].Text);
        // Where the entry shows, from the same menu opened once before.
        m_host->ShowMenu(items, request);
        std::optional<POINT> centre;
        ASSERT_TRUE(Pump([&] { return ShownMenu().has_value() && (centre = EntryCentre(entry)).has_value(); }));
        m_host->CloseMenu();
        ASSERT_TRUE(Pump([&] { return !ShownMenu().has_value(); }));

        ran.clear();
        X11ClickWhenMenuMaps onEntry(Server().Connect(), *centre);
        m_host->ShowMenu(items, request);
        EXPECT_TRUE(Pump([&] { return onEntry.Clicked() && !ran.empty() && !ShownMenu().has_value(); }))
            << "the entry at " << centre->x << "," << centre->y << " ran and the menu closed";
        EXPECT_EQ(ran, std::vector<std::string> { items[entry].Text });
        EXPECT_FALSE(m_host->IsMenuOpen());
    }
}

} // namespace
} // namespace Tovalin::Testing
