// Scrivlet on a real X desktop, driven as a user drives it: hot keys, strokes
// and clicks go in by XTEST, and after each step the root window's pixels are
// read from the server and compared with what the step must show, so a stale
// or missing area fails. One scripted session per kind of desktop: bare, with
// a compositing manager, with a window manager too, and with the server, the
// compositing manager and the program sharing one busy core.

#include "tests/platform/win32/compat/x11/X11FcitxTestSupport.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/X11TestTrayManager.h"
#include "tests/support/XvfbServer.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::ProgramUserFolders;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::X11Fcitx;
using Tovalin::Testing::X11FcitxInstalled;
using Tovalin::Testing::X11TestTrayManager;
using Tovalin::Testing::XvfbServer;

constexpr int ScrivletDesktopWidth = 1920;
constexpr int ScrivletDesktopHeight = 1080;
// The test's own window below everything, standing in for the desktop.
constexpr std::uint32_t ScrivletDesktopColor = 0x305070;
// Colours the settings file gives the tools, so each shape is told apart.
constexpr std::uint32_t ScrivletDesktopPenColor = 0xFF4848;
constexpr std::uint32_t ScrivletDesktopRectangleColor = 0x20C040;
constexpr std::uint32_t ScrivletDesktopEllipseColor = 0x2060FF;
constexpr std::uint32_t ScrivletDesktopArrowColor = 0xC020C0;
constexpr std::uint32_t ScrivletDesktopTextColor = 0xFF8000;
// The highlighter's default colour, drawn translucent.
constexpr std::uint32_t ScrivletDesktopHighlighterColor = 0xFFDC20;

struct ScrivletDesktopCase {
    const char* name;
    bool compositor;
    bool windowManager;
    // The X server, the compositing manager and the program share one
    // processor with a busy loop.
    bool busyCore;
    // How long a step may take to show on this desktop.
    std::chrono::seconds deadline;
    // Whether this session's screen becomes the README's picture.
    bool picture;
};

void PrintTo(const ScrivletDesktopCase& row, std::ostream* stream)
{
    *stream << row.name;
}

struct ScrivletDesktopRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    ScrivletDesktopRect Inflated(int by) const { return { x - by, y - by, width + 2 * by, height + 2 * by }; }
};

struct ScrivletDesktopPoint {
    int x;
    int y;
};

// The bounds of a segment, padded by `pad` on every side.
ScrivletDesktopRect ScrivletDesktopBounds(ScrivletDesktopPoint a, ScrivletDesktopPoint b, int pad)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return { left - pad, top - pad, std::abs(a.x - b.x) + 2 * pad + 1, std::abs(a.y - b.y) + 2 * pad + 1 };
}

// The root window's pixels as 0x00RRGGBB.
struct ScrivletDesktopScreen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    void WritePng(const std::filesystem::path& path) const
    {
        std::filesystem::create_directories(path.parent_path());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        cairo_surface_flush(surface);
        for (int y = 0; y < height; ++y)
            std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride, &pixels[static_cast<std::size_t>(y) * width],
                static_cast<std::size_t>(width) * 4);
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
    }
};

bool ScrivletDesktopNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int left = static_cast<int>((a >> shift) & 0xFF);
        const int right = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(left - right) > tolerance)
            return false;
    }
    return true;
}

std::string ScrivletDesktopHex(std::uint32_t color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", color & 0xFFFFFFu);
    return text;
}

template <typename Reply>
using ScrivletDesktopReply = std::unique_ptr<Reply, decltype(&std::free)>;

bool ScrivletDesktopProgramInstalled(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Another program's copy: xclip owns the clipboard with the text until
// something else copies.
void ScrivletDesktopPutClipboard(const std::string& display, const std::string& text)
{
    const std::string command
        = "printf '%s' '" + text + "' | DISPLAY='" + display + "' xclip -i -selection clipboard >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "xclip could not take the clipboard";
}

// What another program reads from the clipboard.
std::string ScrivletDesktopReadClipboard(const std::string& display)
{
    const std::string command = "DISPLAY='" + display + "' timeout 10 xclip -o -selection clipboard 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, read);
        pclose(pipe);
    }
    return text;
}

// Pins the calling thread to one processor while it lives; a process started
// meanwhile (fork, posix_spawn) inherits the pin.
class ScrivletDesktopPin {
public:
    explicit ScrivletDesktopPin(std::optional<int> processor)
    {
        if (!processor)
            return;
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(*processor, &one);
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~ScrivletDesktopPin()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    ScrivletDesktopPin(const ScrivletDesktopPin&) = delete;
    ScrivletDesktopPin& operator=(const ScrivletDesktopPin&) = delete;

private:
    cpu_set_t m_saved {};
    bool m_pinned = false;
};

// The last processor this test may run on: the one the busy desktop shares.
int ScrivletDesktopBusyProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int last = 0;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed))
            last = processor;
    }
    return last;
}

class ScrivletDesktopSession;

struct ScrivletDesktopStep {
    const char* name;
    std::function<void(ScrivletDesktopSession&)> action;
    // What the screen must show after the action: an empty text when it does,
    // else what is wrong. Polled until it holds or the deadline passes.
    std::function<std::string(ScrivletDesktopSession&, const ScrivletDesktopScreen&)> check;
};

// The test's view of the desktop: its own X connection (the desktop window,
// XTEST input, the root's pixels) and what earlier steps left on screen.
class ScrivletDesktopSession {
public:
    explicit ScrivletDesktopSession(const XvfbServer& server)
        : m_connection(server.Connect())
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        ReadKeyboardMapping();
    }
    ~ScrivletDesktopSession() { xcb_disconnect(m_connection); }
    ScrivletDesktopSession(const ScrivletDesktopSession&) = delete;
    ScrivletDesktopSession& operator=(const ScrivletDesktopSession&) = delete;

    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_screen->root; }

    xcb_atom_t Atom(const char* name) const
    {
        ScrivletDesktopReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    bool HasSelectionOwner(const char* selection) const
    {
        ScrivletDesktopReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(m_connection,
            xcb_get_selection_owner(m_connection, Atom(selection)), nullptr), &std::free);
        return reply != nullptr && reply->owner != XCB_NONE;
    }

    bool RootHasProperty(const char* name) const
    {
        ScrivletDesktopReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, Root(), Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr), &std::free);
        return reply != nullptr && reply->type != XCB_NONE;
    }

    // A plain window filling the screen in the desktop colour, a desktop
    // window to a window manager, that counts the presses it receives.
    void CreateDesktopWindow()
    {
        m_desktop = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { ScrivletDesktopColor, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_desktop, Root(), 0, 0, ScrivletDesktopWidth,
            ScrivletDesktopHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_desktop, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
            32, 1, &type);
        xcb_map_window(m_connection, m_desktop);
        xcb_flush(m_connection);
    }

    // Another program's window, as a user keeps one open beside the program:
    // a managed window at `rect` that counts the keys it receives.
    void CreateForeignWindow(ScrivletDesktopRect rect)
    {
        m_foreign = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { 0xD0D0D0, XCB_EVENT_MASK_KEY_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_foreign, Root(), static_cast<std::int16_t>(rect.x),
            static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // WM_NORMAL_HINTS: the user gave the place (USPosition, USSize); WM_HINTS: it takes input.
        std::uint32_t sizeHints[18] {};
        sizeHints[0] = 1 | 2;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_foreign, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
        const std::uint32_t wmHints[9] = { 1, 1 };
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_foreign, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
        const char name[] = "foreign";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_foreign, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            sizeof(name) - 1, name);
        xcb_map_window(m_connection, m_foreign);
        xcb_flush(m_connection);
    }

    // The window with the keyboard focus, or none.
    xcb_window_t Focus() const
    {
        ScrivletDesktopReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return focus != nullptr ? focus->focus : static_cast<xcb_window_t>(XCB_NONE);
    }

    // Whether the keyboard focus is on `window` or inside it.
    bool FocusWithin(xcb_window_t window) const
    {
        xcb_window_t at = Focus();
        for (int depth = 0; depth < 4 && at != XCB_NONE && at != Root(); ++depth) {
            if (at == window)
                return true;
            ScrivletDesktopReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr), &std::free);
            at = tree != nullptr ? tree->parent : static_cast<xcb_window_t>(XCB_NONE);
        }
        return false;
    }

    bool ForeignHasFocus() const { return m_foreign != XCB_NONE && Focus() == m_foreign; }

    // Presses on the desktop window since the last call.
    int TakeDesktopPresses()
    {
        Poll();
        return std::exchange(m_desktopPresses, 0);
    }

    // Keys the foreign window received since the last call.
    int TakeForeignKeys()
    {
        Poll();
        return std::exchange(m_foreignKeys, 0);
    }

    // Whether the server routes the pointer at `point` to the desktop window
    // (not to a window above it). The pointer is nudged there first, so the
    // server looks again at what lies under it.
    bool DesktopTakesPointer(ScrivletDesktopPoint point)
    {
        MoveTo({ point.x + (m_nudge ^= 1), point.y });
        MoveTo(point);
        ScrivletDesktopReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, Root()), nullptr), &std::free);
        return reply != nullptr && reply->child == DesktopTopLevel();
    }

    ScrivletDesktopScreen Capture() const
    {
        ScrivletDesktopScreen shot;
        ScrivletDesktopReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), 0, 0, ScrivletDesktopWidth,
                ScrivletDesktopHeight, ~0u), nullptr), &std::free);
        const std::size_t count = static_cast<std::size_t>(ScrivletDesktopWidth) * ScrivletDesktopHeight;
        if (reply == nullptr || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
            return shot;
        shot.width = ScrivletDesktopWidth;
        shot.height = ScrivletDesktopHeight;
        shot.pixels.resize(count);
        std::memcpy(shot.pixels.data(), xcb_get_image_data(reply.get()), count * 4);
        for (std::uint32_t& pixel : shot.pixels)
            pixel &= 0xFFFFFFu;
        return shot;
    }

    // ---- input, as a user gives it ----

    void MoveTo(ScrivletDesktopPoint point)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(),
            static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y), XCB_NONE);
        xcb_flush(m_connection);
    }

    void Button(std::uint8_t button, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(m_connection);
    }

    void Click(ScrivletDesktopPoint point, std::uint8_t button = 1)
    {
        MoveTo(point);
        Button(button, true);
        Button(button, false);
    }

    // A left-button drag through `path`, one motion every few milliseconds
    // as a hand gives them, so that the program draws frames in between.
    void Drag(const std::vector<ScrivletDesktopPoint>& path, int stepsPerLeg = 24)
    {
        MoveTo(path.front());
        Button(1, true);
        for (std::size_t leg = 1; leg < path.size(); ++leg) {
            const ScrivletDesktopPoint from = path[leg - 1];
            const ScrivletDesktopPoint to = path[leg];
            for (int step = 1; step <= stepsPerLeg; ++step) {
                MoveTo({ from.x + (to.x - from.x) * step / stepsPerLeg, from.y + (to.y - from.y) * step / stepsPerLeg });
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        }
        Button(1, false);
    }

    // Presses the keys (X keysyms) in order, then releases them in reverse.
    void Chord(std::initializer_list<std::uint32_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (std::uint32_t keysym : keysyms)
            codes.push_back(KeyCode(keysym));
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(m_connection);
    }

    void Type(const std::string& text)
    {
        for (char letter : text)
            Chord({ static_cast<std::uint8_t>(letter) });
    }

    // ---- what the steps left ----

    std::map<std::string, ScrivletDesktopScreen> shots;
    // Areas no check compares: the toolbar, the tray panel, the top-centre announcement.
    std::vector<ScrivletDesktopRect> masks;

    bool Masked(int x, int y) const
    {
        return std::any_of(masks.begin(), masks.end(), [x, y](const ScrivletDesktopRect& mask) { return mask.Contains(x, y); });
    }

    const ScrivletDesktopScreen& Shot(const std::string& step) const { return shots.at(step); }
    // The screen as the step before this one left it.
    const ScrivletDesktopScreen& Before() const { return shots.at(last); }
    std::string last;
    // Whether this step's check has clicked its probe already.
    bool probed = false;
    bool pressed = false;

private:
    void Poll()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS
                && reinterpret_cast<xcb_button_press_event_t*>(event)->event == m_desktop)
                ++m_desktopPresses;
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS
                && reinterpret_cast<xcb_key_press_event_t*>(event)->event == m_foreign)
                ++m_foreignKeys;
            std::free(event);
        }
    }

    void ReadKeyboardMapping()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_minKeyCode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        ScrivletDesktopReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr),
            &std::free);
        if (reply == nullptr)
            return;
        m_symsPerCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    }

    xcb_keycode_t KeyCode(std::uint32_t keysym) const
    {
        for (std::size_t index = 0; m_symsPerCode > 0 && index < m_keysyms.size(); index += m_symsPerCode) {
            if (m_keysyms[index] == keysym)
                return static_cast<xcb_keycode_t>(m_minKeyCode + index / m_symsPerCode);
        }
        ADD_FAILURE() << "the server's keymap has no key for keysym " << keysym;
        return 0;
    }

    // The child of the root that holds the desktop window (a window
    // manager's frame, or the window itself).
    xcb_window_t DesktopTopLevel() const
    {
        xcb_window_t window = m_desktop;
        for (int depth = 0; depth < 4; ++depth) {
            ScrivletDesktopReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr), &std::free);
            if (tree == nullptr || tree->parent == Root() || tree->parent == XCB_NONE)
                break;
            window = tree->parent;
        }
        return window;
    }

    xcb_connection_t* m_connection;
    int m_nudge = 0;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_desktop = XCB_NONE;
    int m_desktopPresses = 0;
    xcb_window_t m_foreign = XCB_NONE;
    int m_foreignKeys = 0;
    std::vector<xcb_keysym_t> m_keysyms;
    std::size_t m_symsPerCode = 0;
    int m_minKeyCode = 8;
};

// ---- what a step must show ----

// Ink drawn again (a stroke cut in two, a stroke committed after its live
// drawing) may round its edges' pixels a little differently; what a step must
// not leave behind differs by far more.
constexpr int ScrivletDesktopRedrawTolerance = 32;

// How long a step's screen must stay the same before the step holds.
constexpr auto ScrivletDesktopSteadyTime = std::chrono::milliseconds(250);

// LeakSanitizer scans the whole heap as the program exits, seconds on a loaded
// machine: how soon the program ends after its windows is not the program's
// own then. Its verdict still counts, in the exit code.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ScrivletDesktopLeakScanAtExit = true;
#else
constexpr bool ScrivletDesktopLeakScanAtExit = false;
#endif

// Where no pixel may differ from `before` (by more than a rounding step):
// everywhere but the masks and the areas the step may change.
std::string ScrivletDesktopUnchangedOutside(const ScrivletDesktopSession& session, const ScrivletDesktopScreen& now,
    const ScrivletDesktopScreen& before, const std::vector<ScrivletDesktopRect>& changing, const char* what)
{
    int differing = 0;
    ScrivletDesktopPoint first { -1, -1 };
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            if (ScrivletDesktopNear(now.At(x, y), before.At(x, y), ScrivletDesktopRedrawTolerance) || session.Masked(x, y))
                continue;
            if (std::any_of(changing.begin(), changing.end(), [x, y](const ScrivletDesktopRect& area) { return area.Contains(x, y); }))
                continue;
            if (differing++ == 0)
                first = { x, y };
        }
    }
    if (differing == 0)
        return {};
    std::ostringstream text;
    text << differing << " pixels differ from " << what << " where nothing may change, the first at (" << first.x << ", "
         << first.y << "): " << ScrivletDesktopHex(now.At(first.x, first.y)) << " instead of "
         << ScrivletDesktopHex(before.At(first.x, first.y)) << "; ";
    return text.str();
}

// Every point of `path` has a pixel of the ink's colour within a few pixels.
std::string ScrivletDesktopInkAlong(const ScrivletDesktopScreen& now, const std::vector<ScrivletDesktopPoint>& path,
    const std::function<bool(std::uint32_t)>& isInk, const char* what)
{
    int missing = 0;
    ScrivletDesktopPoint first { -1, -1 };
    for (const ScrivletDesktopPoint& point : path) {
        bool found = false;
        for (int dy = -4; dy <= 4 && !found; ++dy) {
            for (int dx = -4; dx <= 4 && !found; ++dx)
                found = now.Inside(point.x + dx, point.y + dy) && isInk(now.At(point.x + dx, point.y + dy));
        }
        if (!found && missing++ == 0)
            first = point;
    }
    if (missing == 0)
        return {};
    std::ostringstream text;
    text << what << " does not show at " << missing << " of " << path.size() << " points, the first ("
         << first.x << ", " << first.y << ") is " << ScrivletDesktopHex(now.At(first.x, first.y)) << "; ";
    return text.str();
}

std::function<bool(std::uint32_t)> ScrivletDesktopColorNear(std::uint32_t color)
{
    return [color](std::uint32_t pixel) { return ScrivletDesktopNear(pixel, color, 48); };
}

// Points along straight legs, `count` per leg.
std::vector<ScrivletDesktopPoint> ScrivletDesktopAlong(const std::vector<ScrivletDesktopPoint>& corners, int count)
{
    std::vector<ScrivletDesktopPoint> points;
    for (std::size_t leg = 1; leg < corners.size(); ++leg) {
        const ScrivletDesktopPoint from = corners[leg - 1];
        const ScrivletDesktopPoint to = corners[leg];
        for (int index = 0; index < count; ++index)
            points.push_back({ from.x + (to.x - from.x) * index / count, from.y + (to.y - from.y) * index / count });
    }
    return points;
}

std::vector<ScrivletDesktopPoint> ScrivletDesktopEllipsePoints(ScrivletDesktopRect box, int count)
{
    std::vector<ScrivletDesktopPoint> points;
    const double cx = box.x + box.width / 2.0;
    const double cy = box.y + box.height / 2.0;
    for (int index = 0; index < count; ++index) {
        const double angle = 2 * M_PI * index / count;
        points.push_back({ static_cast<int>(std::lround(cx + box.width / 2.0 * std::cos(angle))),
            static_cast<int>(std::lround(cy + box.height / 2.0 * std::sin(angle))) });
    }
    return points;
}

// Pixels inside `area` that are not ink of the given test and not masked:
// all of them must equal `reference`.
std::string ScrivletDesktopSameInside(const ScrivletDesktopSession& session, const ScrivletDesktopScreen& now,
    const ScrivletDesktopScreen& reference, ScrivletDesktopRect area, const char* what)
{
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, now.height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, now.width); ++x) {
            if (!session.Masked(x, y) && !ScrivletDesktopNear(now.At(x, y), reference.At(x, y), ScrivletDesktopRedrawTolerance)) {
                std::ostringstream text;
                text << what << ": (" << x << ", " << y << ") is " << ScrivletDesktopHex(now.At(x, y)) << " instead of "
                     << ScrivletDesktopHex(reference.At(x, y)) << "; ";
                return text.str();
            }
        }
    }
    return {};
}

// The share of unmasked pixels in `area` for which `test` holds, every 8th pixel each way.
double ScrivletDesktopShare(const ScrivletDesktopSession& session, const ScrivletDesktopScreen& now, ScrivletDesktopRect area,
    const std::function<bool(std::uint32_t)>& test)
{
    int counted = 0;
    int holding = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, now.height); y += 8) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, now.width); x += 8) {
            if (session.Masked(x, y))
                continue;
            ++counted;
            holding += test(now.At(x, y)) ? 1 : 0;
        }
    }
    return counted == 0 ? 0.0 : static_cast<double>(holding) / counted;
}

constexpr std::uint32_t ScrivletDesktopKeyAlt = 0xFFE9;

// A window of the program as the server shows it, in root coordinates.
struct ScrivletDesktopWindow {
    xcb_window_t window;
    ScrivletDesktopRect rect;
    bool overrideRedirect;
};

class X11ScrivletDesktopTest : public ::testing::TestWithParam<ScrivletDesktopCase> {
protected:
    void SetUp() override
    {
        const ScrivletDesktopCase& row = GetParam();
        // CI installs both; a desktop without them cannot be played here.
        for (const auto& [needed, program] : { std::pair { row.compositor, "xcompmgr" }, std::pair { row.windowManager, "openbox" } }) {
            if (needed && !ScrivletDesktopProgramInstalled(program))
                GTEST_SKIP() << program << " is not installed, so the desktop kind \"" << row.name
                             << "\" cannot be played (Debian package " << program << ")";
        }
        const std::optional<int> processor = row.busyCore
            ? std::optional<int>(ScrivletDesktopBusyProcessor()) : std::nullopt;
        // Everything started while pinned runs on that one processor.
        ScrivletDesktopPin pin(processor);
        if (processor)
            m_helpers.push_back(std::make_unique<ProgramProcess>("/bin/sh", std::vector<std::string> { "-c", "while :; do :; done" },
                std::vector<std::pair<std::string, std::string>> {}));
        m_server.emplace(ScrivletDesktopWidth, ScrivletDesktopHeight);
        m_session = std::make_unique<ScrivletDesktopSession>(*m_server);
        const std::vector<std::pair<std::string, std::string>> helperEnvironment {
            { "DISPLAY", m_server->Display() }, { "HOME", m_folder.Path().string() } };
        // Made before the window manager starts, which adopts it as it finds it.
        m_session->CreateDesktopWindow();
        ASSERT_TRUE(DesktopShows("on the bare server"));
        if (row.windowManager) {
            m_helpers.push_back(std::make_unique<ProgramProcess>("/usr/bin/env",
                std::vector<std::string> { "openbox", "--sm-disable" }, helperEnvironment));
            m_painters.push_back(m_helpers.back().get());
            // Openbox names its check window once it manages windows.
            ASSERT_TRUE(WaitUntil([this] { return m_session->HasSelectionOwner("WM_S0") && m_session->RootHasProperty("_NET_SUPPORTING_WM_CHECK"); }))
                << "openbox did not take over as the window manager";
        }
        if (row.compositor) {
            m_helpers.push_back(std::make_unique<ProgramProcess>("/usr/bin/env", std::vector<std::string> { "xcompmgr" },
                helperEnvironment));
            m_painters.push_back(m_helpers.back().get());
            ASSERT_TRUE(WaitUntil([this] { return m_session->HasSelectionOwner("_NET_WM_CM_S0"); }))
                << "xcompmgr did not take the compositing manager's selection";
        }
        ASSERT_TRUE(DesktopShows("under the desktop's managers"));
        // At the top right, as panels often put it, so the menu must open leftwards to stay on screen.
        m_tray = std::make_unique<X11TestTrayManager>(m_server->Connect(), false,
            ScrivletDesktopWidth - X11TestTrayManager::Slots * X11TestTrayManager::Slot, 0);
        WriteSettings();
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        BeforeProgramStarts(environment);
        m_program = std::make_unique<ProgramProcess>(SCRIVLET_PROGRAM_PATH, std::vector<std::string> {}, environment);
    }

    // What a kind of session starts beside the program, with what it adds to the program's environment.
    virtual void BeforeProgramStarts(std::vector<std::pair<std::string, std::string>>&) { }

    // Waits for the test's desktop window to fill the screen; fails with the
    // screen kept as a PNG when it does not.
    bool DesktopShows(const char* when) const
    {
        ScrivletDesktopScreen shot;
        if (WaitUntil([this, &shot] {
                shot = m_session->Capture();
                return !shot.pixels.empty() && shot.At(1000, 900) == ScrivletDesktopColor && shot.At(10, 10) == ScrivletDesktopColor;
            }))
            return true;
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / (std::string(GetParam().name) + "-desktop.png");
        if (!shot.pixels.empty())
            shot.WritePng(path);
        ADD_FAILURE() << "the test's desktop window does not show " << when << "; the screen is in " << path.string();
        return false;
    }

    void TearDown() override
    {
        m_program.reset();
        m_tray.reset();
        m_session.reset();
        m_painters.clear();
        m_helpers.clear();
        m_server.reset();
    }

    // Whether the program, or a manager drawing the desktop, still has work in
    // hand (a thread running or waiting for a processor): on a loaded machine
    // what the screen shows may then not be its last word yet.
    bool DesktopWorking() const
    {
        return m_program->Working()
            || std::any_of(m_painters.begin(), m_painters.end(), [](const ProgramProcess* painter) { return painter->Working(); });
    }

    // Polls `condition` until it holds or this desktop's deadline passes.
    template <typename Condition>
    bool WaitUntil(Condition condition) const
    {
        const auto deadline = std::chrono::steady_clock::now() + GetParam().deadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The program's viewable windows, found through _NET_WM_PID as another
    // client finds them (below a window manager's frames too).
    std::vector<ScrivletDesktopWindow> ProgramWindows() const
    {
        std::vector<ScrivletDesktopWindow> found;
        xcb_connection_t* connection = m_session->Connection();
        const xcb_atom_t pidAtom = m_session->Atom("_NET_WM_PID");
        std::function<void(xcb_window_t, int)> visit = [&](xcb_window_t parent, int depth) {
            ScrivletDesktopReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr), &std::free);
            if (tree == nullptr)
                return;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
                const xcb_window_t child = children[index];
                ScrivletDesktopReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, child), nullptr), &std::free);
                if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                    continue;
                ScrivletDesktopReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection,
                    xcb_get_property(connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
                const bool ours = pid != nullptr && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4
                    && *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()))
                        == static_cast<std::uint32_t>(m_program->Pid());
                if (ours) {
                    ScrivletDesktopReply<xcb_get_geometry_reply_t> geometry(
                        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr), &std::free);
                    ScrivletDesktopReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(connection,
                        xcb_translate_coordinates(connection, child, m_session->Root(), 0, 0), nullptr), &std::free);
                    if (geometry != nullptr && origin != nullptr)
                        found.push_back({ child, { origin->dst_x, origin->dst_y, geometry->width, geometry->height },
                            attributes->override_redirect != 0 });
                } else if (depth < 3) {
                    visit(child, depth + 1);
                }
            }
        };
        visit(m_session->Root(), 0);
        return found;
    }

    std::string DescribeProgramWindows() const
    {
        std::string text;
        for (const ScrivletDesktopWindow& window : ProgramWindows())
            text += (text.empty() ? "" : ", ") + std::to_string(window.rect.width) + "x" + std::to_string(window.rect.height) + " at ("
                + std::to_string(window.rect.x) + ", " + std::to_string(window.rect.y) + ")" + (window.overrideRedirect ? " override-redirect" : "");
        return text;
    }

    // Once the program has started (its toolbar shows, which it does only with its hot keys taken, and its
    // tray icon docked), turns drawing on until the canvas takes the pointer at the empty spot, and fading
    // off, so that nothing vanishes by itself.
    void StartDrawingWithoutFading(ScrivletDesktopPoint emptySpot) const
    {
        const ScrivletDesktopCase& row = GetParam();
        ScrivletDesktopSession& session = *m_session;
        ASSERT_TRUE(WaitUntil([this] { return Toolbar().has_value() && !m_tray->Docked().empty(); }))
            << row.name << ": no toolbar or tray icon shows";
        session.Chord({ ScrivletDesktopKeyAlt, '3' });
        ASSERT_TRUE(WaitUntil([&session, emptySpot] { return !session.DesktopTakesPointer(emptySpot); }))
            << row.name << ": the canvas did not take the pointer after drawing came on";
        for (int press = 0; press < 3; ++press)
            session.Chord({ ScrivletDesktopKeyAlt, '7' });
    }

    // The toolbar: the program's window narrower than a canvas outside the tray panel. Without a window
    // manager's frame it may be override-redirect, like a popup; a managed one is preferred.
    std::optional<ScrivletDesktopWindow> Toolbar() const
    {
        std::optional<ScrivletDesktopWindow> toolbar;
        for (const ScrivletDesktopWindow& window : ProgramWindows()) {
            if (window.rect.width < 1000 && !InTrayPanel(window.rect) && (!toolbar || toolbar->overrideRedirect))
                toolbar = window;
        }
        return toolbar;
    }

    // Whether a window lies within the tray's panel: the docked icon.
    bool InTrayPanel(ScrivletDesktopRect rect) const
    {
        const ScrivletDesktopRect panel = TrayPanel();
        return panel.Contains(rect.x, rect.y) && panel.Contains(rect.x + rect.width - 1, rect.y + rect.height - 1);
    }

    ScrivletDesktopRect TrayPanel() const
    {
        return { m_tray->PanelLeft(), m_tray->PanelTop(), X11TestTrayManager::Slots * X11TestTrayManager::Slot, X11TestTrayManager::Slot };
    }

    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(m_folder.Path());
        environment.push_back({ "DISPLAY", m_server->Display() });
        environment.push_back({ "TOVALIN_COMPAT_DESKTOP", "" });
        return environment;
    }

    // The entry the desktop starts at sign-in; empty while there is none.
    std::string AutostartEntryText() const
    {
        std::ifstream file(m_folder.Path() / "config" / "autostart" / "com.dovrendal.scrivlet.startup.desktop");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Clear and board have no shortcut until the settings file gives them one;
    // each shape gets a colour of its own.
    void WriteSettings() const
    {
        const std::filesystem::path folder = m_folder.Path() / "data" / "Dovrendal" / "Scrivlet";
        std::filesystem::create_directories(folder);
        for (std::filesystem::path part = folder; part != m_folder.Path(); part = part.parent_path())
            std::filesystem::permissions(part, std::filesystem::perms::owner_all);
        std::ofstream file(folder / "settings.ini");
        file << "clearHotKey=Alt+5\n"
             << "fadeHotKey=Alt+7\n"
             << "boardHotKey=Alt+6\n"
             << "rectangleColor=FF" << ScrivletDesktopHex(ScrivletDesktopRectangleColor).substr(1) << "\n"
             << "ellipseColor=FF" << ScrivletDesktopHex(ScrivletDesktopEllipseColor).substr(1) << "\n"
             << "arrowColor=FF" << ScrivletDesktopHex(ScrivletDesktopArrowColor).substr(1) << "\n"
             << "textColor=FF" << ScrivletDesktopHex(ScrivletDesktopTextColor).substr(1) << "\n"
             << ExtraSettings();
    }

    // Lines a fixture of its own adds to the settings file the program starts with.
    virtual std::string ExtraSettings() const { return {}; }

    TemporaryDirectory m_folder;
    std::optional<XvfbServer> m_server;
    std::vector<std::unique_ptr<ProgramProcess>> m_helpers;
    // The helpers that change what the screen shows: the window and compositing managers.
    std::vector<const ProgramProcess*> m_painters;
    std::unique_ptr<ScrivletDesktopSession> m_session;
    std::unique_ptr<X11TestTrayManager> m_tray;
    std::unique_ptr<ProgramProcess> m_program;
};

// Where the canvas shows its tool announcement for a moment: the top centre
// (below the toolbar while that sits there).
constexpr ScrivletDesktopRect ScrivletDesktopAnnouncement { 640, 16, 640, 100 };

// How wide the note's text colour spans in the area, in pixels.
int ScrivletDesktopTextWidth(const ScrivletDesktopScreen& now, ScrivletDesktopRect area)
{
    int left = area.x + area.width;
    int right = area.x - 1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (ScrivletDesktopNear(now.At(x, y), ScrivletDesktopTextColor, 48)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return std::max(right - left + 1, 0);
}

// The typed note shows whole: its text colour spans most of "scrivlet"'s width.
std::string ScrivletDesktopTextSpans(const ScrivletDesktopScreen& now, ScrivletDesktopRect area, const char* what)
{
    const int width = ScrivletDesktopTextWidth(now, area);
    if (width >= 70)
        return {};
    return std::string(what) + " shows text " + std::to_string(std::max(width, 0)) + " pixels wide, not the whole of \"scrivlet\"; ";
}

bool ScrivletDesktopYellowish(std::uint32_t pixel)
{
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    const int green = static_cast<int>((pixel >> 8) & 0xFF);
    const int blue = static_cast<int>(pixel & 0xFF);
    return red > blue + 20 && green > blue + 20;
}

bool ScrivletDesktopWhite(std::uint32_t pixel)
{
    return ScrivletDesktopNear(pixel, 0xFFFFFF, 15);
}

constexpr std::uint32_t ScrivletDesktopKeyControl = 0xFFE3;
constexpr std::uint32_t ScrivletDesktopKeyShift = 0xFFE1;
constexpr std::uint32_t ScrivletDesktopKeyEscape = 0xFF1B;
constexpr std::uint32_t ScrivletDesktopKeyTab = 0xFF09;
constexpr std::uint32_t ScrivletDesktopKeyEnd = 0xFF57;
constexpr std::uint32_t ScrivletDesktopKeySpace = 0x0020;

// The tray menu: seven entries and two separators (each 9 pixels with its
// margins) inside a 2-pixel border and padding. Settings is the third entry,
// below Draw, Toolbar and a separator; the centre of its row from the menu's top.
int ScrivletDesktopMenuSettingsY(int menuHeight)
{
    const int row = (menuHeight - 2 * 2 - 2 * 9) / 7;
    return 2 + 2 * row + 9 + row / 2;
}

// How many pixels inside `r` differ between two screens.
int ScrivletDesktopCountChanged(const ScrivletDesktopScreen& now, const ScrivletDesktopScreen& before, const ScrivletDesktopRect& r)
{
    int changed = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, now.height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, now.width); ++x)
            changed += now.At(x, y) != before.At(x, y) ? 1 : 0;
    return changed;
}

// Tab stops from a settings window just opened to its "Start when you sign
// in" switch: the tab headers, the language box, then the switch.
constexpr int ScrivletDesktopTabsToStartupSwitch = 8;

// The settings window's width fitted to its shortcuts' grid with the bundled
// fonts; an unfitted window would be the 800 of its largest size.
constexpr int ScrivletDesktopSettingsWidth = 523;

// How many pixels inside `area` have exactly `color`.
int ScrivletDesktopCountColor(const ScrivletDesktopScreen& now, ScrivletDesktopRect area, std::uint32_t color)
{
    int count = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, now.height); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, now.width); ++x)
            count += now.At(x, y) == color ? 1 : 0;
    return count;
}

TEST_P(X11ScrivletDesktopTest, DrawsEveryToolOverTheDesktopAndEndsFromTheTrayMenu)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;

    const std::vector<ScrivletDesktopPoint> pen { { 300, 400 }, { 500, 425 }, { 700, 450 } };
    const std::vector<ScrivletDesktopPoint> highlighter { { 300, 560 }, { 700, 580 } };
    // Shapes are dragged past their final corner and back, so a preview left
    // behind lies outside the final shape.
    const ScrivletDesktopRect rectangle { 900, 300, 300, 200 };
    const std::vector<ScrivletDesktopPoint> rectangleDrag { { 900, 300 }, { 1450, 760 }, { 1200, 500 } };
    const ScrivletDesktopRect ellipse { 300, 700, 300, 200 };
    const std::vector<ScrivletDesktopPoint> ellipseDrag { { 300, 700 }, { 800, 1000 }, { 600, 900 } };
    const std::vector<ScrivletDesktopPoint> arrowDrag { { 1300, 300 }, { 1800, 800 }, { 1650, 500 } };
    const ScrivletDesktopPoint note { 1300, 700 };
    // "scrivlet" at the note's 28 pixels spans about 90 pixels.
    const ScrivletDesktopRect noteText { note.x, note.y, 160, 60 };
    const ScrivletDesktopRect noteEditor { note.x - 20, note.y - 20, 240, 100 };
    const ScrivletDesktopPoint away { 1700, 950 };
    const std::vector<ScrivletDesktopPoint> eraser { { 500, 360 }, { 500, 500 } };
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const ScrivletDesktopPoint inkSpot { 400, 412 };
    // Clear of every stroke, the toolbar and the tray.
    const ScrivletDesktopRect foreignWindow { 40, 980, 200, 60 };

    const auto hotKey = [](char digit) {
        return [digit](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyAlt, static_cast<std::uint8_t>(digit) }); };
    };
    const auto sameAs = [](const char* step) {
        return [step](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
            return ScrivletDesktopUnchangedOutside(s, now, s.Shot(step), {}, (std::string("the screen after \"") + step + "\"").c_str());
        };
    };
    // Once the screen is as before and the server routes the pointer to the
    // desktop below, a click there must reach it.
    const auto desktopTakesClick = [](ScrivletDesktopPoint spot) {
        return [spot](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
            std::string failure = ScrivletDesktopUnchangedOutside(s, now, s.Before(), {}, "the screen before the step");
            if (!failure.empty())
                return failure;
            if (!s.probed) {
                if (!s.DesktopTakesPointer(spot))
                    return "a window of the program still takes the pointer at (" + std::to_string(spot.x) + ", "
                        + std::to_string(spot.y) + "); ";
                s.TakeDesktopPresses();
                s.Click(spot);
                s.probed = true;
            }
            s.pressed = s.pressed || s.TakeDesktopPresses() > 0;
            if (s.pressed)
                return {};
            return "the desktop window received no press at (" + std::to_string(spot.x) + ", " + std::to_string(spot.y) + "); ";
        };
    };
    // Drawing on, then `then` once the canvas takes the pointer.
    const auto drawingOnThen = [this, emptySpot](std::function<void(ScrivletDesktopSession&)> first, std::function<void(ScrivletDesktopSession&)> then) {
        return [this, emptySpot, first, then](ScrivletDesktopSession& s) {
            first(s);
            if (!WaitUntil([&s, emptySpot] { return !s.DesktopTakesPointer(emptySpot); }))
                ADD_FAILURE() << GetParam().name << ": the canvas did not take the pointer after drawing came on";
            then(s);
        };
    };

    // The program's windows before the settings window opens, and that window.
    std::vector<xcb_window_t> windowsBeforeSettings;
    std::optional<ScrivletDesktopWindow> settingsWindow;
    std::optional<std::chrono::steady_clock::time_point> exitClicked;
    std::optional<std::chrono::steady_clock::time_point> windowsGone;

    const ScrivletDesktopStep steps[] = {
        { "start", [](ScrivletDesktopSession&) {},
            [this](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                const std::optional<ScrivletDesktopWindow> toolbar = Toolbar();
                if (!toolbar)
                    return "no toolbar window of the program shows; ";
                if (m_tray->Docked().empty())
                    return "no tray icon docked; ";
                s.masks = { toolbar->rect.Inflated(12), TrayPanel().Inflated(2), ScrivletDesktopAnnouncement };
                std::string failure;
                for (int y = 0; y < now.height && failure.empty(); ++y) {
                    for (int x = 0; x < now.width && failure.empty(); ++x) {
                        if (!s.Masked(x, y) && now.At(x, y) != ScrivletDesktopColor)
                            failure = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + ScrivletDesktopHex(now.At(x, y))
                                + " where only the desktop may show; ";
                    }
                }
                // Its first frame has come once the desktop no longer shows through it.
                const ScrivletDesktopRect bar = toolbar->rect;
                int desktopShowing = 0;
                for (int y = std::max(bar.y, 0); y < std::min(bar.y + bar.height, now.height); ++y)
                    for (int x = std::max(bar.x, 0); x < std::min(bar.x + bar.width, now.width); ++x)
                        desktopShowing += now.At(x, y) == ScrivletDesktopColor ? 1 : 0;
                if (desktopShowing * 2 > bar.width * bar.height)
                    return failure + "the toolbar shows nothing yet; ";
                // A frame margin the program does not draw shows black along an edge.
                for (int y = std::max(bar.y, 0); y < std::min(bar.y + bar.height, now.height); ++y) {
                    bool black = true;
                    for (int x = std::max(bar.x, 0); x < std::min(bar.x + bar.width, now.width) && black; ++x)
                        black = now.At(x, y) == 0;
                    if (black)
                        return failure + "the toolbar (" + std::to_string(bar.width) + "x" + std::to_string(bar.height)
                            + ") has a black band at y " + std::to_string(y) + "; ";
                }
                return failure;
            } },
        // Under a window manager another program's window has the keyboard, as a
        // user who clicked it left it: drawing and the text note must take the keys from it.
        { "foreign window focused",
            [this, &row, foreignWindow](ScrivletDesktopSession& s) {
                if (!row.windowManager)
                    return;
                s.CreateForeignWindow(foreignWindow);
                s.masks.push_back(foreignWindow.Inflated(40));
                // Clicked once it shows, as a user would.
                WaitUntil([&s, foreignWindow] {
                    const ScrivletDesktopScreen shot = s.Capture();
                    return !shot.pixels.empty() && shot.At(foreignWindow.x + 10, foreignWindow.y + 10) == 0xD0D0D0;
                });
                s.Click({ foreignWindow.x + foreignWindow.width / 2, foreignWindow.y + foreignWindow.height / 2 });
                if (!WaitUntil([&s] { return s.ForeignHasFocus(); }))
                    ADD_FAILURE() << row.name << ": the foreign window did not take the keyboard focus";
                s.TakeForeignKeys();
            },
            [](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopUnchangedOutside(s, now, s.Before(), {}, "the screen before the step");
            } },
        { "drawing on", hotKey('3'),
            [this, emptySpot](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                std::string failure = ScrivletDesktopUnchangedOutside(s, now, s.Before(), {}, "the screen before the step");
                for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                    if (window.rect.width >= 1000 && (window.rect.x != 0 || window.rect.y != 0
                            || window.rect.width != ScrivletDesktopWidth || window.rect.height != ScrivletDesktopHeight))
                        failure += "a canvas window is " + std::to_string(window.rect.width) + "x" + std::to_string(window.rect.height)
                            + " at (" + std::to_string(window.rect.x) + ", " + std::to_string(window.rect.y) + "), not the display; ";
                }
                if (s.DesktopTakesPointer(emptySpot))
                    failure += "the desktop, not the canvas, takes the pointer; ";
                return failure;
            } },
        // Strokes fade away after a few seconds unless fading is off:
        // the fade shortcut steps through short, medium, long and off.
        { "fading off", [](ScrivletDesktopSession& s) { for (int press = 0; press < 3; ++press) s.Chord({ ScrivletDesktopKeyAlt, '7' }); },
            [](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopUnchangedOutside(s, now, s.Before(), {}, "the screen before the step");
            } },
        { "pen stroke", [&pen](ScrivletDesktopSession& s) { s.Drag(pen); },
            [&pen](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopInkAlong(now, ScrivletDesktopAlong(pen, 16), ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ScrivletDesktopBounds(pen.front(), pen.back(), 10) }, "the screen before the step");
            } },
        { "highlighter", [&highlighter](ScrivletDesktopSession& s) { s.Type("h"); s.Drag(highlighter); },
            [&highlighter](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopInkAlong(now, ScrivletDesktopAlong(highlighter, 24), ScrivletDesktopYellowish, "the highlighter stroke")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ScrivletDesktopBounds(highlighter.front(), highlighter.back(), 16) }, "the screen before the step");
            } },
        // Without a compositing manager nothing blends the canvas: each pixel of ink shows in its
        // own colour, the highlighter's translucent yellow as opaque yellow, and no edge darker.
        { "ink in its own colours", [](ScrivletDesktopSession&) {},
            [&row, &pen, &highlighter](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                std::string failure = ScrivletDesktopUnchangedOutside(s, now, s.Before(), {}, "the screen before the step");
                if (row.compositor)
                    return failure;
                failure += ScrivletDesktopInkAlong(now, ScrivletDesktopAlong(highlighter, 24),
                    ScrivletDesktopColorNear(ScrivletDesktopHighlighterColor), "the highlighter in its own colour");
                const ScrivletDesktopRect area = ScrivletDesktopBounds(pen.front(), pen.back(), 10);
                int dark = 0;
                ScrivletDesktopPoint first { -1, -1 };
                for (int y = area.y; y < area.y + area.height; ++y) {
                    for (int x = area.x; x < area.x + area.width; ++x) {
                        const std::uint32_t pixel = now.At(x, y);
                        // The pen's red is full at every alpha once its own colour shows.
                        if (s.Masked(x, y) || pixel == ScrivletDesktopColor || (pixel >> 16) >= 0xF0)
                            continue;
                        if (dark++ == 0)
                            first = { x, y };
                    }
                }
                if (dark > 0)
                    failure += "the pen stroke has " + std::to_string(dark) + " darkened pixels, the first at ("
                        + std::to_string(first.x) + ", " + std::to_string(first.y) + "): " + ScrivletDesktopHex(now.At(first.x, first.y)) + "; ";
                return failure;
            } },
        { "rectangle", [&rectangleDrag](ScrivletDesktopSession& s) { s.Type("r"); s.Drag(rectangleDrag, 40); },
            [rectangle](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                const ScrivletDesktopRect r = rectangle;
                return ScrivletDesktopInkAlong(now, ScrivletDesktopAlong({ { r.x, r.y }, { r.x + r.width, r.y }, { r.x + r.width, r.y + r.height }, { r.x, r.y + r.height }, { r.x, r.y } }, 12),
                           ScrivletDesktopColorNear(ScrivletDesktopRectangleColor), "the rectangle")
                    + ScrivletDesktopSameInside(s, now, s.Before(), r.Inflated(-8), "inside the rectangle")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { r.Inflated(8) }, "the screen before the step");
            } },
        { "ellipse", [&ellipseDrag](ScrivletDesktopSession& s) { s.Type("o"); s.Drag(ellipseDrag, 40); },
            [ellipse](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                const ScrivletDesktopRect inner { ellipse.x + ellipse.width / 4, ellipse.y + ellipse.height / 4, ellipse.width / 2, ellipse.height / 2 };
                return ScrivletDesktopInkAlong(now, ScrivletDesktopEllipsePoints(ellipse, 48), ScrivletDesktopColorNear(ScrivletDesktopEllipseColor), "the ellipse")
                    + ScrivletDesktopSameInside(s, now, s.Before(), inner, "inside the ellipse")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ellipse.Inflated(8) }, "the screen before the step");
            } },
        { "arrow", [&arrowDrag](ScrivletDesktopSession& s) { s.Type("a"); s.Drag(arrowDrag, 40); },
            [&arrowDrag](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopInkAlong(now, ScrivletDesktopAlong({ arrowDrag.front(), arrowDrag.back() }, 20), ScrivletDesktopColorNear(ScrivletDesktopArrowColor), "the arrow")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ScrivletDesktopBounds(arrowDrag.front(), arrowDrag.back(), 30) }, "the screen before the step");
            } },
        // Typed once the note's editor shows, as a user would; all of it must show while typed.
        { "text note typed",
            [this, note, noteEditor, noteText](ScrivletDesktopSession& s) {
                s.Type("t");
                s.Click(note);
                const ScrivletDesktopScreen& before = s.Before();
                if (!WaitUntil([&] { return !ScrivletDesktopSameInside(s, s.Capture(), before, noteEditor, "").empty(); }))
                    ADD_FAILURE() << GetParam().name << ": no text note editor showed";
                // Half the text comes from another program's copy, the rest is
                // typed; the whole note copied is read back by that program.
                const std::string display = m_server->Display();
                ScrivletDesktopPutClipboard(display, "scriv");
                // xclip takes the selection from a child it leaves behind: pasted
                // only once the clipboard reads back, or a loaded machine pastes
                // before it owns anything.
                if (!WaitUntil([&] { return ScrivletDesktopReadClipboard(display) == "scriv"; }))
                    ADD_FAILURE() << GetParam().name << ": xclip never offered its copy";
                s.Chord({ ScrivletDesktopKeyControl, 'v' });
                // The paste is read from the other program in the background:
                // typed on once it shows, as a user would.
                if (!WaitUntil([&] { return ScrivletDesktopTextWidth(s.Capture(), noteText) >= 40; }))
                    ADD_FAILURE() << GetParam().name << ": Ctrl+V pasted nothing xclip had copied into the note";
                s.Type("let");
                s.Chord({ ScrivletDesktopKeyControl, 'a' });
                s.Chord({ ScrivletDesktopKeyControl, 'c' });
                std::string copied;
                if (!WaitUntil([&] { return (copied = ScrivletDesktopReadClipboard(display)) == "scrivlet"; }))
                    ADD_FAILURE() << GetParam().name << ": xclip read \"" << copied << "\" from the clipboard after Ctrl+C in the note";
                // The selection goes; the note shows as typed.
                s.Chord({ ScrivletDesktopKeyEnd });
            },
            [noteText, noteEditor](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopTextSpans(now, noteText, "the note being typed")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { noteEditor }, "the screen before the step");
            } },
        // Committed by a click outside it: the text stays, the editor's frame goes.
        { "text note", [away](ScrivletDesktopSession& s) { s.Click(away); },
            [noteText](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                // The tool keys and the typing were the program's, none the foreign window's.
                const int stray = s.TakeForeignKeys();
                return (stray == 0 ? std::string() : "the foreign window received " + std::to_string(stray) + " keys meant for the program; ")
                    + ScrivletDesktopTextSpans(now, noteText, "the committed note")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Shot("arrow"), { noteText }, "the screen before the note");
            } },
        { "eraser", [&eraser](ScrivletDesktopSession& s) { s.Type("e"); s.Drag(eraser); },
            [&eraser, &pen](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopSameInside(s, now, s.Shot("fading off"), { 494, 405, 13, 40 }, "the cut through the pen stroke")
                    + ScrivletDesktopInkAlong(now, ScrivletDesktopAlong({ { 300, 400 }, { 470, 421 } }, 12), ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke left of the cut")
                    + ScrivletDesktopInkAlong(now, ScrivletDesktopAlong({ { 530, 429 }, { 700, 450 } }, 12), ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke right of the cut")
                    // The cut stroke's pieces are drawn again whole.
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ScrivletDesktopBounds(eraser.front(), eraser.back(), 16), ScrivletDesktopBounds(pen.front(), pen.back(), 10) }, "the screen before the step");
            } },
        { "undo", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyControl, 'z' }); }, sameAs("text note") },
        { "redo", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyControl, ScrivletDesktopKeyShift, 'z' }); }, sameAs("eraser") },
        { "board on", hotKey('6'),
            [&pen](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                const double white = ScrivletDesktopShare(s, now, { 0, 0, ScrivletDesktopWidth, ScrivletDesktopHeight }, ScrivletDesktopWhite);
                std::string failure = white >= 0.85 ? std::string() : "the whiteboard covers " + std::to_string(static_cast<int>(white * 100)) + "% of the screen; ";
                return failure + ScrivletDesktopInkAlong(now, ScrivletDesktopAlong({ pen.front(), { 470, 421 } }, 12), ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke on the board");
            } },
        { "board off", hotKey('6'), sameAs("redo") },
        { "hide", hotKey('1'), sameAs("start") },
        { "show", hotKey('1'), sameAs("board off") },
        { "clear", hotKey('5'), sameAs("drawing on") },
        { "pen after clear", [&pen](ScrivletDesktopSession& s) { s.Type("p"); s.Drag(pen); },
            [&pen](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) {
                return ScrivletDesktopInkAlong(now, ScrivletDesktopAlong(pen, 16), ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke")
                    + ScrivletDesktopUnchangedOutside(s, now, s.Before(), { ScrivletDesktopBounds(pen.front(), pen.back(), 10) }, "the screen before the step");
            } },
        { "drawing off", hotKey('3'), desktopTakesClick(emptySpot) },
        { "pass-through", drawingOnThen(hotKey('3'), hotKey('2')), desktopTakesClick(inkSpot) },
        // Settings from the tray menu: a window fitted to its shortcuts' grid, centred, drawn whole.
        { "settings from the tray menu",
            [this, &windowsBeforeSettings](ScrivletDesktopSession& s) {
                windowsBeforeSettings.clear();
                for (const ScrivletDesktopWindow& window : ProgramWindows())
                    windowsBeforeSettings.push_back(window.window);
                const auto [x, y] = m_tray->SlotCentre(0);
                s.Click({ x, y }, 3);
            },
            [this, &row, &windowsBeforeSettings, &settingsWindow](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                const auto isNew = [&windowsBeforeSettings](const ScrivletDesktopWindow& window) {
                    return std::find(windowsBeforeSettings.begin(), windowsBeforeSettings.end(), window.window) == windowsBeforeSettings.end();
                };
                if (!s.probed) {
                    std::optional<ScrivletDesktopWindow> menu;
                    for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                        if (window.overrideRedirect && isNew(window) && window.rect.width < 1000 && !InTrayPanel(window.rect))
                            menu = window;
                    }
                    if (!menu)
                        return "no tray menu shows (the program's windows: " + DescribeProgramWindows() + "); ";
                    const ScrivletDesktopRect r = menu->rect;
                    if (ScrivletDesktopCountColor(now, r, ScrivletDesktopColor) > 0)
                        return "the tray menu (" + std::to_string(r.width) + "x" + std::to_string(r.height) + ") has not drawn itself; ";
                    s.Click({ r.x + r.width / 2, r.y + ScrivletDesktopMenuSettingsY(r.height) });
                    s.probed = true;
                }
                settingsWindow.reset();
                for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                    if (!window.overrideRedirect && isNew(window))
                        settingsWindow = window;
                }
                if (!settingsWindow)
                    return "no settings window shows (the program's windows: " + DescribeProgramWindows() + "); ";
                const ScrivletDesktopRect r = settingsWindow->rect;
                const std::string where = std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x)
                    + ", " + std::to_string(r.y) + ")";
                if (r.x < 0 || r.y < 0 || r.x + r.width > ScrivletDesktopWidth || r.y + r.height > ScrivletDesktopHeight)
                    return "the settings window (" + where + ") runs past the screen; ";
                if (std::abs(2 * r.x + r.width - ScrivletDesktopWidth) > 2 * 24 || std::abs(2 * r.y + r.height - ScrivletDesktopHeight) > 2 * 48)
                    return "the settings window (" + where + ") is not centred on the screen; ";
                if (std::abs(r.width - ScrivletDesktopSettingsWidth) > 8)
                    return "the settings window (" + where + ") is not as wide as its shortcuts need, about "
                        + std::to_string(ScrivletDesktopSettingsWidth) + "; ";
                if (const int showing = ScrivletDesktopCountColor(now, r, ScrivletDesktopColor); showing > 0)
                    return "the settings window (" + where + ") has not drawn itself: the desktop shows at " + std::to_string(showing) + " pixels; ";
                // A window manager gives it the keyboard as it opens; without one the program does.
                // The keys typed next are for it: typed once it has them, as a user sees it active first.
                if (!s.FocusWithin(settingsWindow->window))
                    return "the settings window (" + where + ") does not have the keyboard, window " + std::to_string(s.Focus())
                        + " has; ";
                // A window manager's frame may border it; the tray menu has gone.
                return ScrivletDesktopUnchangedOutside(s, now, s.Before(), { r.Inflated(32) }, "the screen before the step");
            } },
        // Ctrl+Tab in the window just opened turns the page at once: far more of the window changes than a focus ring.
        // "Start when you sign in", reached by Tab and turned by Space: the
        // entry the desktop starts appears named after the program, and the
        // switch keeps the keyboard through its change, so a second Space
        // turns it back off.
        { "start-up switch on by Tab and Space",
            [](ScrivletDesktopSession& s) {
                for (int tab = 0; tab < ScrivletDesktopTabsToStartupSwitch; ++tab)
                    s.Chord({ ScrivletDesktopKeyTab });
                s.Chord({ ScrivletDesktopKeySpace });
            },
            [this, &settingsWindow](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                if (!settingsWindow)
                    return "no settings window; ";
                const std::string entry = AutostartEntryText();
                if (entry.empty())
                    return "no autostart entry was written after Space on the start-up switch; ";
                if (entry.find("\nName=Scrivlet\n") == std::string::npos || entry.find("\nIcon=/") == std::string::npos)
                    return "the autostart entry is not named after the program with its icon:\n" + entry + "; ";
                return ScrivletDesktopUnchangedOutside(s, now, s.Before(), { settingsWindow->rect }, "the screen before the step");
            } },
        { "start-up switch off by Space again", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeySpace }); },
            [this](ScrivletDesktopSession&, const ScrivletDesktopScreen&) -> std::string {
                return AutostartEntryText().empty() ? std::string()
                                                    : "the autostart entry stays after a second Space: the switch lost the keyboard; ";
            } },
        { "settings page turned by Ctrl+Tab", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyControl, ScrivletDesktopKeyTab }); },
            [&settingsWindow](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                if (!settingsWindow)
                    return "no settings window; ";
                const int changed = ScrivletDesktopCountChanged(now, s.Before(), settingsWindow->rect);
                return changed >= 4000 ? std::string()
                                       : "Ctrl+Tab changed " + std::to_string(changed) + " pixels of the settings window, not its page; ";
            } },
        // Tab moves the focus with a visible ring: some pixels of the window change, none outside it.
        { "settings focus ring after Tab", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyTab }); },
            [&settingsWindow](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                if (!settingsWindow)
                    return "no settings window; ";
                const int changed = ScrivletDesktopCountChanged(now, s.Before(), settingsWindow->rect);
                if (changed < 40)
                    return "Tab changed " + std::to_string(changed) + " pixels of the settings window: no focus ring shows; ";
                return ScrivletDesktopUnchangedOutside(s, now, s.Before(), { settingsWindow->rect }, "the screen before the step");
            } },
        // Esc closes it, leaving the screen as it was.
        { "settings closed by Esc", [](ScrivletDesktopSession& s) { s.Chord({ ScrivletDesktopKeyEscape }); },
            [this, &settingsWindow](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                    if (settingsWindow && window.window == settingsWindow->window)
                        return "the settings window " + std::to_string(window.window) + " still shows after Esc (the keyboard focus is on "
                            + std::to_string(s.Focus()) + "); ";
                }
                return ScrivletDesktopUnchangedOutside(s, now, s.Shot("pass-through"), {}, "the screen before the settings window");
            } },
        { "exit from the tray menu",
            [this](ScrivletDesktopSession& s) {
                const auto [x, y] = m_tray->SlotCentre(0);
                s.Click({ x, y }, 3);
            },
            [this, &row, &exitClicked, &windowsGone](ScrivletDesktopSession& s, const ScrivletDesktopScreen& now) -> std::string {
                if (s.probed && !windowsGone && ProgramWindows().size() <= 1)
                    windowsGone = std::chrono::steady_clock::now();
                if (m_program->HasEnded()) {
                    const auto ended = std::chrono::steady_clock::now();
                    const auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
                    // The process does not linger once its windows are gone (a busy core aside).
                    if (exitClicked && windowsGone && !row.busyCore && !ScrivletDesktopLeakScanAtExit
                        && ms(ended - *windowsGone) > 1000)
                        return "the program ended " + std::to_string(ms(ended - *windowsGone)) + " ms after its windows, "
                            + std::to_string(ms(ended - *exitClicked)) + " ms after Exit was clicked; ";
                    const std::optional<int> code = m_program->Wait(std::chrono::seconds(1));
                    return code == 0 ? std::string() : "the program ended with " + (code ? std::to_string(*code) : std::string("a signal")) + "; ";
                }
                std::optional<ScrivletDesktopWindow> menu;
                for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                    if (window.overrideRedirect && window.rect.width < 1000 && !InTrayPanel(window.rect))
                        menu = window;
                }
                if (!menu)
                    return s.probed ? "the program still runs after Exit was clicked; "
                                    : "no tray menu shows (the program's windows: " + DescribeProgramWindows() + "); ";
                const ScrivletDesktopRect r = menu->rect;
                if (r.x < 0 || r.y < 0 || r.x + r.width > ScrivletDesktopWidth || r.y + r.height > ScrivletDesktopHeight)
                    return "the tray menu (" + std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x)
                        + ", " + std::to_string(r.y) + ")) runs past the screen; ";
                if (!s.probed) {
                    // Clicked once the menu has drawn its face: no desktop shows through it.
                    int desktopShowing = 0;
                    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, now.height); ++y)
                        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, now.width); ++x)
                            desktopShowing += now.At(x, y) == ScrivletDesktopColor ? 1 : 0;
                    if (desktopShowing > 0)
                        return "the tray menu (" + std::to_string(r.width) + "x" + std::to_string(r.height) + ") has not drawn itself; ";
                    // Exit is the menu's last entry.
                    s.Click({ r.x + r.width / 2, r.y + r.height - 14 });
                    exitClicked = std::chrono::steady_clock::now();
                    s.probed = true;
                }
                return "the program still runs after Exit was clicked; ";
            } },
    };

    for (const ScrivletDesktopStep& step : steps) {
        if (m_program->HasEnded() && std::string(step.name) != "exit from the tray menu") {
            ADD_FAILURE() << row.name << ": the program ended before the step \"" << step.name << "\" with "
                          << m_program->Wait(std::chrono::seconds(1)).value_or(-1);
            break;
        }
        session.probed = false;
        session.pressed = false;
        step.action(session);
        ScrivletDesktopScreen now;
        std::string failure = "the screen could not be read; ";
        // A step holds once its check passes on a screen that has stayed the
        // same for a while, with the program idle: one frame of a stroke being
        // drawn is not its end, and on a loaded machine a program waiting for
        // a processor can finish a step (a stroke's commit, which on a bare
        // server may turn the faintest edge pixels of its ink) long after the
        // screen last changed.
        auto steadySince = std::chrono::steady_clock::now();
        const bool held = WaitUntil([&] {
            ScrivletDesktopScreen earlier = std::move(now);
            now = session.Capture();
            if (now.pixels.empty())
                return false;
            failure = step.check(session, now);
            if (now.pixels != earlier.pixels) {
                steadySince = std::chrono::steady_clock::now();
                return false;
            }
            if (!failure.empty() || std::chrono::steady_clock::now() - steadySince < ScrivletDesktopSteadyTime)
                return false;
            if (DesktopWorking()) {
                failure = "the program or a manager of the desktop is still at work; ";
                return false;
            }
            return true;
        });
        if (!held) {
            std::string file = std::string(row.name) + "-" + step.name + ".png";
            std::replace(file.begin(), file.end(), ' ', '-');
            const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
            if (!now.pixels.empty())
                now.WritePng(path);
            ADD_FAILURE() << row.name << ": step \"" << step.name << "\": " << failure << "the screen is in " << path.string();
        }
        // The marks shown again: every shape on screen, no announcement over the toolbar.
        if (row.picture && std::string(step.name) == "show" && held)
            now.WritePng(SCRIVLET_X11_PICTURE_PATH);
        session.shots[step.name] = std::move(now);
        session.last = step.name;
    }
}

// Counts the program's windows being unmapped, seen from a connection of its own.
class ScrivletMosaicDesktopUnmaps {
public:
    ScrivletMosaicDesktopUnmaps(xcb_connection_t* connection, const std::vector<ScrivletDesktopWindow>& windows)
        : m_connection(connection)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (const ScrivletDesktopWindow& window : windows)
            xcb_change_window_attributes(m_connection, window.window, XCB_CW_EVENT_MASK, &mask);
        ScrivletDesktopReply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
    }
    ~ScrivletMosaicDesktopUnmaps() { xcb_disconnect(m_connection); }
    ScrivletMosaicDesktopUnmaps(const ScrivletMosaicDesktopUnmaps&) = delete;
    ScrivletMosaicDesktopUnmaps& operator=(const ScrivletMosaicDesktopUnmaps&) = delete;

    // Unmaps since the last call.
    int Take()
    {
        ScrivletDesktopReply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        int unmaps = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            unmaps += (event->response_type & 0x7F) == XCB_UNMAP_NOTIFY ? 1 : 0;
            std::free(event);
        }
        return unmaps;
    }

private:
    xcb_connection_t* m_connection;
};

// How many pixels within `radius` of `centre` pass `test`.
int ScrivletMosaicDesktopCountNear(const ScrivletDesktopScreen& now, ScrivletDesktopPoint centre, int radius,
    const std::function<bool(std::uint32_t)>& test)
{
    int count = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x)
            count += now.Inside(x, y) && test(now.At(x, y)) ? 1 : 0;
    return count;
}

// The mosaic tool as a user meets it: a press pixelates the ink under it with
// the desktop's colour (the program's own windows stay out of the capture),
// under a compositing manager without hiding any window of the program, its
// release ends the stroke though the windows were hidden meanwhile, and the
// tool letters and undo keep working afterwards. On a board the blocks
// take the board's colour: the desktop behind it never shows through.
TEST_P(X11ScrivletDesktopTest, MosaicHidesNothingUnderACompositorAndLeavesTheKeysToTheCanvas)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const std::vector<ScrivletDesktopPoint> pen { { 300, 400 }, { 500, 425 }, { 700, 450 } };
    const std::vector<ScrivletDesktopPoint> highlighter { { 300, 560 }, { 700, 580 } };
    // Points on the pen stroke, far enough apart for one brush each.
    const ScrivletDesktopPoint firstPress { 500, 425 };
    const ScrivletDesktopPoint secondPress { 350, 406 };
    const ScrivletDesktopPoint boardPress { 660, 445 };
    const auto penInk = ScrivletDesktopColorNear(ScrivletDesktopPenColor);
    const auto desktopShows = [](std::uint32_t pixel) { return ScrivletDesktopNear(pixel, ScrivletDesktopColor, 24); };
    ScrivletDesktopScreen now;
    const auto shows = [this, &session, &now](const std::function<bool(const ScrivletDesktopScreen&)>& condition) {
        return WaitUntil([&] {
            now = session.Capture();
            return !now.pixels.empty() && condition(now);
        });
    };
    const auto keep = [&row, &now](const char* step) {
        std::string file = std::string(row.name) + "-mosaic-" + step + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
        if (!now.pixels.empty())
            now.WritePng(path);
        return " (the screen is in " + path.string() + ")";
    };

    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading(emptySpot));
    session.Drag(pen);
    ASSERT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong(pen, 16), penInk, "the pen stroke").empty();
    })) << row.name << ": the pen stroke does not show" << keep("pen");

    const auto canvasTakesPointer = [this, &session, emptySpot] {
        const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
        return std::any_of(windows.begin(), windows.end(), [](const ScrivletDesktopWindow& window) { return window.rect.width >= 1000; })
            && !session.DesktopTakesPointer(emptySpot);
    };
    ScrivletMosaicDesktopUnmaps unmaps(m_server->Connect(), ProgramWindows());
    int unmapped = 0;
    // On a bare server the windows are hidden for each capture: the step waits for that and for their return, as
    // a press or a key meanwhile would reach the desktop.
    const auto capturedAndBack = [&](const char* after) {
        if (!row.compositor) {
            EXPECT_TRUE(WaitUntil([&] { return (unmapped += unmaps.Take()) > 0; })) << row.name << ": nothing hidden " << after;
        }
        unmapped += unmaps.Take();
        ASSERT_TRUE(WaitUntil(canvasTakesPointer)) << row.name << ": the canvas does not take the pointer " << after;
        unmapped += unmaps.Take();
    };
    session.Type("m");
    capturedAndBack("after choosing the mosaic tool");
    // A mosaic click as a user's. On a bare server the windows are hidden for the stroke's capture once the
    // button is up: hidden under the button, they would take the pointer away from the stroke.
    const auto mosaicClick = [&](ScrivletDesktopPoint point, const char* after) {
        session.MoveTo(point);
        session.Button(1, true);
        session.Button(1, false);
        capturedAndBack(after);
    };
    mosaicClick(firstPress, "after the mosaic press");
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletMosaicDesktopCountNear(screen, firstPress, 6, penInk) == 0
            && ScrivletMosaicDesktopCountNear(screen, firstPress, 6, desktopShows) > 0
            && ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong({ pen.front(), { 450, 419 } }, 8), penInk, "").empty();
    })) << row.name << ": the mosaic press does not cover the ink with the desktop's colour" << keep("press");
    // The pointer moving on over the ink with the button up pixelates nothing; the next click only where it is made.
    for (int step = 1; step <= 24; ++step) {
        session.MoveTo({ firstPress.x + (secondPress.x - firstPress.x) * step / 24, firstPress.y + (secondPress.y - firstPress.y) * step / 24 });
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    mosaicClick(secondPress, "after the second mosaic press");
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletMosaicDesktopCountNear(screen, secondPress, 6, penInk) == 0
            && ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong({ { 400, 413 }, { 450, 419 } }, 8), penInk, "").empty();
    })) << row.name << ": the pointer moving after a mosaic click pixelates the ink it passes" << keep("hover");
    if (row.compositor) {
        EXPECT_EQ(unmapped + unmaps.Take(), 0) << row.name << ": the program's windows were hidden for a capture under a compositing manager";
    }

    // The tool letters and undo still reach the canvas, typed as soon as it takes the pointer again (on a bare
    // server right after the windows came back from their hiding).
    session.Type("h");
    session.Drag(highlighter);
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong(highlighter, 24), ScrivletDesktopYellowish, "").empty();
    })) << row.name << ": H after the mosaic capture did not bring the highlighter" << keep("highlighter");
    session.Chord({ ScrivletDesktopKeyControl, 'z' });
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletMosaicDesktopCountNear(screen, highlighter.back(), 4, ScrivletDesktopYellowish) == 0;
    })) << row.name << ": Ctrl+Z after the mosaic capture did not take the stroke back" << keep("undo");
    session.Chord({ ScrivletDesktopKeyControl, ScrivletDesktopKeyShift, 'z' });
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletMosaicDesktopCountNear(screen, highlighter.back(), 4, ScrivletDesktopYellowish) > 0;
    })) << row.name << ": Ctrl+Shift+Z after the mosaic capture did not bring the stroke back" << keep("redo");

    // On the whiteboard the blocks hide the ink in the board's colour.
    session.Chord({ ScrivletDesktopKeyAlt, '6' });
    ASSERT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletDesktopShare(session, screen, { 0, 0, ScrivletDesktopWidth, ScrivletDesktopHeight }, ScrivletDesktopWhite) >= 0.85
            && ScrivletMosaicDesktopCountNear(screen, boardPress, 3, penInk) > 0;
    })) << row.name << ": the whiteboard does not show with the pen stroke on it" << keep("board");
    session.Type("m");
    ASSERT_TRUE(WaitUntil(canvasTakesPointer)) << row.name << ": the canvas does not take the pointer on the board";
    session.Click(boardPress);
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletMosaicDesktopCountNear(screen, boardPress, 6, penInk) == 0
            && ScrivletMosaicDesktopCountNear(screen, boardPress, 40, desktopShows) == 0;
    })) << row.name << ": the mosaic press on the board does not hide the ink in the board's colour" << keep("board-press");
}

// Mosaic drags on desktops where the program's windows are hidden for each capture.
class X11ScrivletMosaicDragTest : public X11ScrivletDesktopTest {
protected:
    void BeforeProgramStarts(std::vector<std::pair<std::string, std::string>>&) override
    {
        // More busy loops on the shared processor, so that its captures take long.
        if (!GetParam().busyCore)
            return;
        for (int loop = 0; loop < 3; ++loop)
            m_helpers.push_back(std::make_unique<ProgramProcess>("/bin/sh", std::vector<std::string> { "-c", "while :; do :; done" },
                std::vector<std::pair<std::string, std::string>> {}));
    }
};

// A mosaic drag over a pen stroke hides the ink along the drag's whole path, however long the capture for its
// colours takes. The windows are not hidden under the drag: its moves would go to the desktop meanwhile, and a
// release then would end the stroke where the canvas last saw the pointer.
TEST_P(X11ScrivletMosaicDragTest, ADragKeepsTheWindowsAndHidesTheInkAlongItsWholePath)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const std::vector<ScrivletDesktopPoint> line { { 300, 300 }, { 900, 500 } };
    const auto penInk = ScrivletDesktopColorNear(ScrivletDesktopPenColor);
    ScrivletDesktopScreen now;
    const auto shows = [this, &session, &now](const std::function<bool(const ScrivletDesktopScreen&)>& condition) {
        return WaitUntil([&] {
            now = session.Capture();
            return !now.pixels.empty() && condition(now);
        });
    };
    const auto keep = [&row, &now](const char* step) {
        std::string file = std::string(row.name) + "-mosaic-drag-" + step + ".png";
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
        if (!now.pixels.empty())
            now.WritePng(path);
        return " (the screen is in " + path.string() + ")";
    };

    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading(emptySpot));
    session.Drag(line, 30);
    ASSERT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong(line, 30), penInk, "the pen stroke").empty();
    })) << row.name << ": the pen stroke does not show" << keep("pen");

    // The tool's own capture hides the canvas once; the drag starts when it is back. Only the canvas counts:
    // the tool's announcement goes by itself meanwhile.
    std::vector<ScrivletDesktopWindow> canvases = ProgramWindows();
    std::erase_if(canvases, [](const ScrivletDesktopWindow& window) { return window.rect.width < 1000; });
    ASSERT_FALSE(canvases.empty()) << row.name << ": no canvas shows";
    ScrivletMosaicDesktopUnmaps unmaps(m_server->Connect(), canvases);
    session.Type("m");
    EXPECT_TRUE(WaitUntil([&] { return unmaps.Take() > 0; })) << row.name << ": the canvas was not hidden for the mosaic tool";
    ASSERT_TRUE(WaitUntil([&] { return !session.DesktopTakesPointer(emptySpot); }))
        << row.name << ": the canvas does not take the pointer after choosing the mosaic tool";

    // A drag as a hand gives it, for about a second: nothing of the program is hidden under it.
    const std::vector<ScrivletDesktopPoint> along = ScrivletDesktopAlong(line, 30);
    session.MoveTo(along.front());
    session.Button(1, true);
    for (const ScrivletDesktopPoint& point : along) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        session.MoveTo(point);
    }
    EXPECT_EQ(unmaps.Take(), 0) << row.name << ": the canvas was hidden under the mosaic drag";
    session.Button(1, false);
    std::string left;
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        left.clear();
        for (const ScrivletDesktopPoint& point : along) {
            if (ScrivletMosaicDesktopCountNear(screen, point, 3, penInk) > 0)
                left += " (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
        }
        return left.empty();
    })) << row.name << ": the pen ink still shows under the mosaic drag at" << left << keep("drag");
}

// The program started with "Confirm before clearing marks" on.
class X11ScrivletClearConfirmationTest : public X11ScrivletDesktopTest {
protected:
    std::string ExtraSettings() const override { return "confirmClear=true\n"; }
};

// The question before clearing, as a user meets it on a managed desktop: the toolbar's clear button opens it
// fully visible (nothing of the program covers it, so the root shows exactly the dialog's own pixels), with its
// text drawn, and its clear button clears.
TEST_P(X11ScrivletClearConfirmationTest, ClearAsksInADialogShownWholeWhoseClearButtonClears)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const std::vector<ScrivletDesktopPoint> pen { { 300, 400 }, { 500, 425 }, { 700, 450 } };
    const auto penInk = ScrivletDesktopColorNear(ScrivletDesktopPenColor);
    ScrivletDesktopScreen now;
    const auto shows = [this, &session, &now](const std::function<bool(const ScrivletDesktopScreen&)>& condition) {
        return WaitUntil([&] {
            now = session.Capture();
            return !now.pixels.empty() && condition(now);
        });
    };
    const auto keep = [this, &row, &now](const std::string& step) {
        std::string file = std::string(row.name) + "-clear-question-" + step + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
        if (!now.pixels.empty())
            now.WritePng(path);
        return " (the screen is in " + path.string() + "; the program's windows: " + DescribeProgramWindows() + ")";
    };
    // What a window draws, read from the window itself: the compositing manager keeps it whole even where
    // something covers it.
    const auto ownPixels = [&session](const ScrivletDesktopWindow& window) -> std::vector<std::uint32_t> {
        const ScrivletDesktopRect r = window.rect;
        xcb_connection_t* connection = session.Connection();
        ScrivletDesktopReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window.window, 0, 0, static_cast<std::uint16_t>(r.width),
                static_cast<std::uint16_t>(r.height), ~0u), nullptr), &std::free);
        const std::size_t count = static_cast<std::size_t>(r.width) * r.height;
        if (reply == nullptr || reply->depth != 24 || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
            return {};
        std::vector<std::uint32_t> pixels(count);
        std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), count * 4);
        for (std::uint32_t& pixel : pixels)
            pixel &= 0xFFFFFFu;
        return pixels;
    };

    ASSERT_TRUE(WaitUntil([this] { return Toolbar().has_value() && !m_tray->Docked().empty(); }))
        << row.name << ": no toolbar or tray icon shows";
    const ScrivletDesktopRect bar = Toolbar()->rect;
    session.Chord({ ScrivletDesktopKeyAlt, '3' });
    ASSERT_TRUE(WaitUntil([&session, emptySpot] { return !session.DesktopTakesPointer(emptySpot); }))
        << row.name << ": the canvas did not take the pointer after drawing came on";
    // Fading off, so that nothing vanishes by itself.
    for (int press = 0; press < 3; ++press)
        session.Chord({ ScrivletDesktopKeyAlt, '7' });

    session.Drag(pen);
    ASSERT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        return ScrivletDesktopInkAlong(screen, ScrivletDesktopAlong(pen, 16), penInk, "").empty();
    })) << row.name << ": the pen stroke does not show" << keep("pen");

    std::vector<xcb_window_t> before;
    for (const ScrivletDesktopWindow& window : ProgramWindows())
        before.push_back(window.window);
    // The clear button is the toolbar's last, at its right end.
    session.Click({ bar.x + bar.width - 22, bar.y + bar.height / 2 });
    std::optional<ScrivletDesktopWindow> dialog;
    ASSERT_TRUE(WaitUntil([&] {
        dialog.reset();
        for (const ScrivletDesktopWindow& window : ProgramWindows()) {
            if (std::find(before.begin(), before.end(), window.window) == before.end() && window.rect.width >= 420
                && window.rect.width < 1000)
                dialog = window;
        }
        return dialog.has_value();
    })) << row.name << ": no dialog opens for the clear button" << keep("no-dialog");
    const ScrivletDesktopRect r = dialog->rect;
    const std::string where = std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x)
        + ", " + std::to_string(r.y) + ")";
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= ScrivletDesktopWidth && r.y + r.height <= ScrivletDesktopHeight)
        << row.name << ": the dialog (" << where << ") runs past the screen";
    EXPECT_FALSE(r.x < bar.x + bar.width && bar.x < r.x + r.width && r.y < bar.y + bar.height && bar.y < r.y + r.height)
        << row.name << ": the dialog (" << where << ") opens over the toolbar";
    // Within a little: it is placed by the size its content first measures, before its text has wrapped.
    EXPECT_TRUE(std::abs(2 * r.x + r.width - ScrivletDesktopWidth) <= 2 * 48 && std::abs(2 * r.y + r.height - ScrivletDesktopHeight) <= 2 * 48)
        << row.name << ": the dialog (" << where << ") is not centred on the toolbar's display";

    std::string covered;
    const bool whole = shows([&](const ScrivletDesktopScreen& screen) {
        const std::vector<std::uint32_t> own = ownPixels(*dialog);
        if (own.empty()) {
            covered = "the dialog's own pixels cannot be read; ";
            return false;
        }
        // The background, inside the padding at the top left.
        const std::uint32_t background = own[static_cast<std::size_t>(4) * r.width + 4];
        int differing = 0;
        int text = 0;
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const std::uint32_t pixel = own[static_cast<std::size_t>(y) * r.width + x];
                differing += screen.Inside(r.x + x, r.y + y) && !ScrivletDesktopNear(screen.At(r.x + x, r.y + y), pixel, 8) ? 1 : 0;
                text += ScrivletDesktopNear(pixel, background, 96) ? 0 : 1;
            }
        }
        covered = std::to_string(differing) + " of its pixels show something else on the screen, and "
            + std::to_string(text) + " of them stand out from its background as text; ";
        // Its body and both buttons' captions: a few hundred text pixels at least.
        return differing == 0 && text >= 300;
    });
    EXPECT_TRUE(whole) << row.name << ": the dialog (" << where << ") does not show whole and drawn: " << covered
                       << keep("dialog");

    // The clear button: the right one of the button row at the bottom right, inside the 24 and 20 pixel padding.
    session.Click({ r.x + r.width - 24 - 30, r.y + r.height - 20 - 14 });
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
        return std::none_of(windows.begin(), windows.end(), [&](const ScrivletDesktopWindow& window) { return window.window == dialog->window; });
    })) << row.name << ": the dialog stays open" << keep("open");
    // Only the desktop shows where the stroke was: no ink, nor a board or anything else over it.
    EXPECT_TRUE(shows([&](const ScrivletDesktopScreen& screen) {
        const std::vector<ScrivletDesktopPoint> along = ScrivletDesktopAlong(pen, 16);
        return std::all_of(along.begin(), along.end(), [&](ScrivletDesktopPoint point) {
            return ScrivletMosaicDesktopCountNear(screen, point, 6,
                       [](std::uint32_t pixel) { return !ScrivletDesktopNear(pixel, ScrivletDesktopColor, 24); })
                == 0;
        });
    })) << row.name << ": the clear button did not clear the marks" << keep("cleared");
}

// ---- the clear question and the keyboard ----

// Counts the dialogs the program opens: windows of the question's size made unmanaged on the root, as it
// makes them while its toolbar is unmanaged. Read on a connection of its own, so nothing else takes the
// events first.
class ScrivletDesktopDialogCounter {
public:
    explicit ScrivletDesktopDialogCounter(const XvfbServer& server)
        : m_connection(server.Connect())
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // A round trip: the selection holds before the first key goes in.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~ScrivletDesktopDialogCounter() { xcb_disconnect(m_connection); }
    ScrivletDesktopDialogCounter(const ScrivletDesktopDialogCounter&) = delete;
    ScrivletDesktopDialogCounter& operator=(const ScrivletDesktopDialogCounter&) = delete;

    int Opened()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7F) == XCB_CREATE_NOTIFY) {
                const auto& created = *reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (created.parent == m_root && created.override_redirect != 0 && created.width >= 420 && created.width < 1000)
                    ++m_opened;
            }
            std::free(event);
        }
        return m_opened;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    int m_opened = 0;
};

// The clear hot key pressed again while the question is open, and keys typed right after the hot key, as a
// user types them without waiting for the question to show: one question at a time, every key reaches it (Esc
// cancels it), none reaches the canvas (where Esc turns drawing off), and the marks and drawing stay.
TEST_P(X11ScrivletClearConfirmationTest, OneQuestionAtATimeTakesTheKeysTypedAfterItsHotKey)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const std::vector<ScrivletDesktopPoint> pen { { 300, 400 }, { 500, 425 }, { 700, 450 } };
    const std::vector<ScrivletDesktopPoint> later { { 300, 700 }, { 500, 725 }, { 700, 750 } };
    const auto penInk = ScrivletDesktopColorNear(ScrivletDesktopPenColor);
    const auto inkShows = [&session, &penInk](const std::vector<ScrivletDesktopPoint>& path) {
        const ScrivletDesktopScreen now = session.Capture();
        return !now.pixels.empty() && ScrivletDesktopInkAlong(now, ScrivletDesktopAlong(path, 16), penInk, "").empty();
    };
    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading(emptySpot));
    session.Drag(pen);
    ASSERT_TRUE(WaitUntil([&] { return inkShows(pen); })) << row.name << ": the pen stroke does not show";

    std::vector<xcb_window_t> before;
    for (const ScrivletDesktopWindow& window : ProgramWindows())
        before.push_back(window.window);
    const auto dialogs = [&] {
        std::vector<ScrivletDesktopWindow> shown;
        for (const ScrivletDesktopWindow& window : ProgramWindows()) {
            if (std::find(before.begin(), before.end(), window.window) == before.end() && window.rect.width >= 420
                && window.rect.width < 1000)
                shown.push_back(window);
        }
        return shown;
    };
    ScrivletDesktopDialogCounter counter(*m_server);
    const auto clearKey = [&session] { session.Chord({ ScrivletDesktopKeyAlt, '5' }); };
    const auto escape = [&session] { session.Chord({ ScrivletDesktopKeyEscape }); };
    // A round ends once the program is idle with its one question opened and closed again.
    const auto roundEnds = [&](int opened, const char* round, int index) {
        std::string state;
        const bool ended = WaitUntil([&] {
            const int now = counter.Opened();
            const std::size_t shown = dialogs().size();
            state = std::to_string(now - opened) + " questions opened, " + std::to_string(shown) + " still shown";
            return now == opened + 1 && shown == 0 && !DesktopWorking();
        });
        EXPECT_TRUE(ended) << row.name << ": round " << index + 1 << " of " << round << " ends with " << state
                           << "; the program's windows: " << DescribeProgramWindows();
        return ended;
    };

    for (int index = 0; index < 10; ++index) {
        const int opened = counter.Opened();
        clearKey();
        std::vector<ScrivletDesktopWindow> shown;
        ASSERT_TRUE(WaitUntil([&] { return (shown = dialogs()).size() == 1; }))
            << row.name << ": no question shows for the hot key";
        // While it shows, it holds the keyboard, and a tool's key typed there selects no tool.
        EXPECT_TRUE(WaitUntil([&] { return session.FocusWithin(shown.front().window); }))
            << row.name << ": the question does not take the keyboard focus";
        session.Type("h");
        clearKey();
        if (index == 0) {
            // Asked again, the open question stays the only one, in front of the program's other windows.
            EXPECT_TRUE(WaitUntil([&] {
                const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
                return !DesktopWorking() && dialogs().size() == 1 && !windows.empty()
                    && windows.back().window == shown.front().window;
            })) << row.name << ": asked again, the question is not the only one in front; the program's windows: "
                << DescribeProgramWindows();
        }
        escape();
        if (!roundEnds(opened, "Alt+5, Alt+5, Esc", index))
            break;
    }
    for (int index = 0; index < 20; ++index) {
        const int opened = counter.Opened();
        clearKey();
        escape();
        if (!roundEnds(opened, "Alt+5, Esc", index))
            break;
    }

    // The marks stay, and drawing is still on with the pen (the tool keys typed at the question did not reach
    // the canvas), its strokes still ink.
    EXPECT_TRUE(WaitUntil([&] { return inkShows(pen); })) << row.name << ": the marks are gone";
    EXPECT_TRUE(WaitUntil([&session, emptySpot] { return !session.DesktopTakesPointer(emptySpot); }))
        << row.name << ": drawing is off after the questions";
    session.Drag(later);
    EXPECT_TRUE(WaitUntil([&] { return inkShows(later); })) << row.name << ": a pen stroke after the questions does not ink";
}

// ---- end of the clear question and the keyboard ----

// A highlighter drag whose moves the program hears only once it runs again, all of them at once, as on a
// desktop too busy to give it its share: both legs show, the first not cut off by a slanted line to the last
// point.
TEST_P(X11ScrivletDesktopTest, AHighlighterDragHeardInOneBurstKeepsBothLegs)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const std::vector<ScrivletDesktopPoint> path { { 1530, 320 }, { 1530, 520 }, { 1770, 520 } };
    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading(emptySpot));
    session.Type("h");
    session.MoveTo(path.front());
    session.Button(1, true);
    // Let the tool, the move and the press land before the program stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_EQ(kill(m_program->Pid(), SIGSTOP), 0);
    for (std::size_t leg = 1; leg < path.size(); ++leg) {
        for (int step = 1; step <= 20; ++step) {
            const ScrivletDesktopPoint from = path[leg - 1];
            const ScrivletDesktopPoint to = path[leg];
            session.MoveTo({ from.x + (to.x - from.x) * step / 20, from.y + (to.y - from.y) * step / 20 });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A round trip: the server has made every event of the drag before the program runs again.
    session.Atom("_NET_WM_PID");
    ASSERT_EQ(kill(m_program->Pid(), SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    session.Button(1, false);

    // Inside each leg, clear of the corner the other leg also covers.
    const std::vector<ScrivletDesktopPoint> down = ScrivletDesktopAlong({ { 1530, 340 }, { 1530, 500 } }, 8);
    const std::vector<ScrivletDesktopPoint> right = ScrivletDesktopAlong({ { 1550, 520 }, { 1760, 520 } }, 8);
    std::string failure;
    EXPECT_TRUE(WaitUntil([&] {
        const ScrivletDesktopScreen now = session.Capture();
        failure = now.pixels.empty() ? std::string("no screen; ")
                                     : ScrivletDesktopInkAlong(now, down, ScrivletDesktopYellowish, "the first leg")
                + ScrivletDesktopInkAlong(now, right, ScrivletDesktopYellowish, "the second leg");
        return failure.empty();
    })) << row.name << ": " << failure;
}

const ScrivletDesktopCase ScrivletDesktopCases[] = {
    { "bare", false, false, false, std::chrono::seconds(10), false },
    { "xcompmgr", true, false, false, std::chrono::seconds(10), true },
    { "openbox-xcompmgr", true, true, false, std::chrono::seconds(10), false },
    { "busy-core-xcompmgr", true, false, true, std::chrono::seconds(30), false },
};

std::string ScrivletDesktopCaseName(const ::testing::TestParamInfo<ScrivletDesktopCase>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletDesktopTest, ::testing::ValuesIn(ScrivletDesktopCases), ScrivletDesktopCaseName);

// A bare server idle, and sharing its one processor with the program and busy loops.
INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletMosaicDragTest,
    ::testing::Values(ScrivletDesktopCases[0], ScrivletDesktopCase { "busy-core-bare", false, false, true, std::chrono::seconds(30), false }),
    ScrivletDesktopCaseName);

// The desktops with a window manager.
std::vector<ScrivletDesktopCase> ScrivletDesktopManagedCases()
{
    std::vector<ScrivletDesktopCase> managed;
    std::copy_if(std::begin(ScrivletDesktopCases), std::end(ScrivletDesktopCases), std::back_inserter(managed),
        [](const ScrivletDesktopCase& row) { return row.windowManager; });
    return managed;
}

INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletClearConfirmationTest, ::testing::ValuesIn(ScrivletDesktopManagedCases()),
    ScrivletDesktopCaseName);

// ---- Keyboard alone: the tray menu, the settings window and its drop-downs ----

class X11ScrivletKeyboardOnlyTest : public X11ScrivletDesktopTest {};

constexpr std::uint32_t ScrivletDesktopKeyDown = 0xFF54;
constexpr std::uint32_t ScrivletDesktopKeyReturn = 0xFF0D;

// Another program's window has the keyboard, as a terminal the user types in would. The tray menu opened from
// the panel takes the keys while it shows (Esc closes it; the arrows and Enter choose Settings), the settings
// window it opens takes the keyboard, and the language drop-down, reached by Tab, opens under its box and
// chooses by its arrows and Enter, which the settings file keeps; the feedback window opens with the keyboard too.
TEST_P(X11ScrivletKeyboardOnlyTest, TheTrayMenuAndTheSettingsWorkByKeysTakenFromAnotherProgram)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const auto keep = [this, &row](const std::string& step) {
        const ScrivletDesktopScreen now = m_session->Capture();
        std::string file = std::string(row.name) + "-keyboard-" + step + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
        if (!now.pixels.empty())
            now.WritePng(path);
        return " (the screen is in " + path.string() + "; the program's windows: " + DescribeProgramWindows()
            + "; the keyboard focus is on " + std::to_string(m_session->Focus()) + ")";
    };
    const auto windowsNow = [this] {
        std::vector<xcb_window_t> windows;
        for (const ScrivletDesktopWindow& window : ProgramWindows())
            windows.push_back(window.window);
        return windows;
    };
    // A program window that was not there in `before`: an override-redirect one (a menu or a list) or a managed one.
    const auto newWindow = [this](const std::vector<xcb_window_t>& before, bool overrideRedirect) {
        std::optional<ScrivletDesktopWindow> found;
        for (const ScrivletDesktopWindow& window : ProgramWindows()) {
            if (window.overrideRedirect == overrideRedirect && window.rect.width < 1000 && !InTrayPanel(window.rect)
                && std::find(before.begin(), before.end(), window.window) == before.end())
                found = window;
        }
        return found;
    };
    const auto shows = [this](xcb_window_t window) {
        const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
        return std::any_of(windows.begin(), windows.end(), [window](const ScrivletDesktopWindow& shown) { return shown.window == window; });
    };
    // A click into it, again now and then while the window manager has yet to map it.
    const auto focusOther = [&] {
        int polls = 0;
        return WaitUntil([&session, &polls] {
            if (session.ForeignHasFocus())
                return true;
            if (polls++ % 25 == 0)
                session.Click({ 400, 700 });
            return false;
        });
    };
    const auto openTrayMenu = [&]() -> std::optional<ScrivletDesktopWindow> {
        const std::vector<xcb_window_t> before = windowsNow();
        const auto [x, y] = m_tray->SlotCentre(0);
        session.Click({ x, y }, 3);
        std::optional<ScrivletDesktopWindow> menu;
        WaitUntil([&] { return (menu = newWindow(before, true)).has_value(); });
        return menu;
    };

    ASSERT_TRUE(WaitUntil([this] { return Toolbar().has_value() && !m_tray->Docked().empty(); }))
        << row.name << ": no toolbar or tray icon shows";
    session.CreateForeignWindow({ 200, 600, 400, 200 });
    ASSERT_TRUE(focusOther()) << row.name << ": the other program's window did not get the keyboard" << keep("other");
    session.TakeForeignKeys();

    // Esc reaches the menu, not the other program.
    std::optional<ScrivletDesktopWindow> menu = openTrayMenu();
    ASSERT_TRUE(menu) << row.name << ": no tray menu shows" << keep("no-menu");
    EXPECT_TRUE(WaitUntil([&] { return session.FocusWithin(menu->window); }))
        << row.name << ": the tray menu shows without the keyboard" << keep("menu-focus");
    session.Chord({ ScrivletDesktopKeyEscape });
    EXPECT_TRUE(WaitUntil([&] { return !shows(menu->window); })) << row.name << ": Esc did not close the tray menu" << keep("menu-esc");
    EXPECT_EQ(session.TakeForeignKeys(), 0) << row.name << ": the other program got the keys meant for the menu";

    // Down past Draw and Toolbar to Settings, then Enter.
    ASSERT_TRUE(focusOther()) << row.name << ": the other program's window did not get the keyboard back" << keep("other-again");
    session.TakeForeignKeys();
    const std::vector<xcb_window_t> beforeSettings = windowsNow();
    menu = openTrayMenu();
    ASSERT_TRUE(menu) << row.name << ": no tray menu shows the second time" << keep("no-menu-again");
    for (int press = 0; press < 3; ++press)
        session.Chord({ ScrivletDesktopKeyDown });
    session.Chord({ ScrivletDesktopKeyReturn });
    std::optional<ScrivletDesktopWindow> settings;
    ASSERT_TRUE(WaitUntil([&] { return (settings = newWindow(beforeSettings, false)).has_value(); }))
        << row.name << ": Down and Enter in the tray menu did not open the settings window" << keep("no-settings");
    EXPECT_TRUE(WaitUntil([&] { return session.FocusWithin(settings->window); }))
        << row.name << ": the settings window opened without the keyboard" << keep("settings-focus");
    EXPECT_EQ(session.TakeForeignKeys(), 0) << row.name << ": the other program got the keys meant for the tray menu";

    // Tab to the language box; Down opens its list under the box, at the right of the window, not at its corner.
    const std::vector<xcb_window_t> beforeList = windowsNow();
    for (int tab = 0; tab < ScrivletDesktopTabsToStartupSwitch - 1; ++tab)
        session.Chord({ ScrivletDesktopKeyTab });
    session.Chord({ ScrivletDesktopKeyDown });
    std::optional<ScrivletDesktopWindow> list;
    ASSERT_TRUE(WaitUntil([&] { return (list = newWindow(beforeList, true)).has_value(); }))
        << row.name << ": Down on the language box did not open its list" << keep("no-list");
    const ScrivletDesktopRect window = WaitUntil([&] { return (settings = newWindow(beforeSettings, false)).has_value(); })
        ? settings->rect : ScrivletDesktopRect {};
    EXPECT_TRUE(list->rect.x > window.x + window.width / 3 && list->rect.y > window.y + 64)
        << row.name << ": the list (" << list->rect.width << "x" << list->rect.height << " at " << list->rect.x << ", "
        << list->rect.y << ") does not open under the language box of the window at " << window.x << ", " << window.y;
    // From "Use system setting" down to Deutsch, the sixth below it; Enter closes the list.
    for (int press = 0; press < 6; ++press)
        session.Chord({ ScrivletDesktopKeyDown });
    session.Chord({ ScrivletDesktopKeyReturn });
    const std::filesystem::path file = m_folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "settings.ini";
    std::string text;
    EXPECT_TRUE(WaitUntil([&] {
        std::ifstream stream(file);
        std::stringstream read;
        read << stream.rdbuf();
        text = read.str();
        return text.find("locale=de\n") != std::string::npos;
    })) << row.name << ": the language chosen by keys is not in the settings file:\n" << text << keep("language");
    EXPECT_TRUE(WaitUntil([&] { return !shows(list->window); })) << row.name << ": Enter did not close the list" << keep("list-open");
    EXPECT_TRUE(session.FocusWithin(settings->window)) << row.name << ": the settings window lost the keyboard" << keep("after-list");
    EXPECT_EQ(session.TakeForeignKeys(), 0) << row.name << ": the other program got keys meant for the settings";

    // Esc closes the settings; the feedback window, five entries down the menu, takes the keyboard too.
    session.Chord({ ScrivletDesktopKeyEscape });
    ASSERT_TRUE(WaitUntil([&] { return !shows(settings->window); })) << row.name << ": Esc did not close the settings" << keep("settings-esc");
    ASSERT_TRUE(focusOther()) << row.name << ": the other program's window did not get the keyboard back" << keep("other-last");
    session.TakeForeignKeys();
    const std::vector<xcb_window_t> beforeFeedback = windowsNow();
    menu = openTrayMenu();
    ASSERT_TRUE(menu) << row.name << ": no tray menu shows the third time" << keep("no-menu-last");
    for (int press = 0; press < 5; ++press)
        session.Chord({ ScrivletDesktopKeyDown });
    session.Chord({ ScrivletDesktopKeyReturn });
    std::optional<ScrivletDesktopWindow> feedback;
    ASSERT_TRUE(WaitUntil([&] { return (feedback = newWindow(beforeFeedback, false)).has_value(); }))
        << row.name << ": Down and Enter in the tray menu did not open the feedback window" << keep("no-feedback");
    EXPECT_TRUE(WaitUntil([&] { return session.FocusWithin(feedback->window); }))
        << row.name << ": the feedback window opened without the keyboard" << keep("feedback-focus");
    EXPECT_EQ(session.TakeForeignKeys(), 0) << row.name << ": the other program got the keys meant for the tray menu";
}

INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletKeyboardOnlyTest, ::testing::ValuesIn(ScrivletDesktopManagedCases()),
    ScrivletDesktopCaseName);

// ---- end of the keyboard-alone block ----

// A text note typed through the desktop's input method, as a user with the
// US international layout in fcitx5 types it: the apostrophe is a dead key
// the server composes with the next letter, so the note must get "café"
// from the server, not the keys past it ("caf'e").
class X11ScrivletInputMethodTest : public X11ScrivletDesktopTest {
protected:
    void SetUp() override
    {
        if (!X11FcitxInstalled())
            GTEST_SKIP() << "fcitx5, the input method server, is not installed";
        X11ScrivletDesktopTest::SetUp();
    }

    void TearDown() override
    {
        X11ScrivletDesktopTest::TearDown();
        m_fcitx.reset();
    }

    void BeforeProgramStarts(std::vector<std::pair<std::string, std::string>>& environment) override
    {
        m_fcitx = std::make_unique<X11Fcitx>(m_server->Display(), "keyboard-us-intl");
        // Started first, as at sign-in; the program still finds it if it answers late.
        WaitUntil([this] { return m_session->RootHasProperty("XIM_SERVERS"); });
        environment.push_back({ "XMODIFIERS", "@im=fcitx" });
    }

    std::unique_ptr<X11Fcitx> m_fcitx;
};

TEST_P(X11ScrivletInputMethodTest, ANoteGetsWhatTheInputMethodComposes)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    const ScrivletDesktopPoint note { 1300, 700 };
    const ScrivletDesktopRect noteText { note.x, note.y, 160, 60 };
    const ScrivletDesktopRect noteEditor { note.x - 20, note.y - 20, 240, 100 };
    ASSERT_TRUE(WaitUntil([this] { return Toolbar().has_value() && !m_tray->Docked().empty(); }))
        << row.name << ": no toolbar or tray icon shows";
    session.Chord({ ScrivletDesktopKeyAlt, '3' });
    ASSERT_TRUE(WaitUntil([&session, emptySpot] { return !session.DesktopTakesPointer(emptySpot); }))
        << row.name << ": the canvas did not take the pointer after drawing came on";
    session.Type("t");
    const ScrivletDesktopScreen before = session.Capture();
    session.Click(note);
    ASSERT_TRUE(WaitUntil([&] { return ScrivletDesktopCountChanged(session.Capture(), before, noteEditor) > 0; }))
        << row.name << ": no text note editor showed";
    // Typed as a user types once the editor shows: the plain letters first.
    session.Type("caf");
    ASSERT_TRUE(WaitUntil([&] { return ScrivletDesktopTextWidth(session.Capture(), noteText) >= 20; }))
        << row.name << ": the letters typed do not show in the note";
    // While the note has the keyboard, the server's context for it has the focus.
    EXPECT_TRUE(m_fcitx->XimFocused()) << row.name << "\n" << m_fcitx->DebugInfo();
    session.Chord({ '\'' });
    session.Chord({ 'e' });
    session.Chord({ ScrivletDesktopKeyControl, 'a' });
    session.Chord({ ScrivletDesktopKeyControl, 'c' });
    std::string copied;
    EXPECT_TRUE(WaitUntil([&] { return (copied = ScrivletDesktopReadClipboard(m_server->Display())) == "caf\u00e9"; }))
        << row.name << ": the note holds \"" << copied << "\"\n" << m_fcitx->DebugInfo();
}

// ---- notes one after another, and a server that stops, through the input method ----

// Each note of a session is typed as the first: the first letter typed into
// a later note is not lost on its way through the server, however the note
// before it ended (Esc, or a click on the canvas beside it).
TEST_P(X11ScrivletInputMethodTest, EveryNoteInARowGetsEveryLetter)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading({ 1700, 250 }));
    session.Type("t");
    for (int index = 0; index < 4; ++index) {
        const ScrivletDesktopPoint note { 300 + index * 300, 600 };
        const ScrivletDesktopRect noteEditor { note.x - 20, note.y - 20, 240, 100 };
        ScrivletDesktopPutClipboard(m_server->Display(), "none");
        const ScrivletDesktopScreen before = session.Capture();
        session.Click(note);
        ASSERT_TRUE(WaitUntil([&] { return ScrivletDesktopCountChanged(session.Capture(), before, noteEditor) > 0; }))
            << row.name << ", note " << index + 1 << ": no text note editor showed";
        session.Type("caf");
        session.Chord({ '\'' });
        session.Chord({ 'e' });
        session.Chord({ ScrivletDesktopKeyControl, 'a' });
        session.Chord({ ScrivletDesktopKeyControl, 'c' });
        std::string copied;
        EXPECT_TRUE(WaitUntil([&] { return (copied = ScrivletDesktopReadClipboard(m_server->Display())) == "caf\u00e9"; }))
            << row.name << ", note " << index + 1 << ": the note holds \"" << copied << "\"\n" << m_fcitx->DebugInfo();
        if (index % 2 == 0)
            session.Chord({ ScrivletDesktopKeyEscape });
        else
            session.Click({ note.x, note.y + 300 });
    }
}

// A server that stops (SIGSTOP) while a note is open holds back neither the
// program's hot keys nor its strokes. What it kept of the keys reaches the
// note once and in order when it goes on while the note is open, and is
// dropped when the note ended meanwhile, never taken as the canvas's tool
// keys ("t" the text tool, "a" the arrow, "c" the next colour).
TEST_P(X11ScrivletInputMethodTest, AStoppedServerHoldsNothingBackAndTypesNoKeyTwice)
{
    ScrivletDesktopSession& session = *m_session;
    const ScrivletDesktopPoint emptySpot { 1700, 250 };
    // Far longer than a frame, far shorter than the 2 to 3 s a stopped server once held the program back.
    constexpr auto responsive = std::chrono::milliseconds(1000);
    struct Case {
        const char* name;
        // Whether the note ends (a click on the canvas) before the server goes on.
        bool noteEndsFirst;
    };
    const Case cases[] = { { "the server goes on while the note is open", false },
        { "the note ends before the server goes on", true } };
    ASSERT_NO_FATAL_FAILURE(StartDrawingWithoutFading(emptySpot));
    const auto within = [&](const std::function<bool()>& condition) {
        const auto start = std::chrono::steady_clock::now();
        const bool held = WaitUntil(condition);
        return std::make_pair(held, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    };
    int index = 0;
    for (const Case& c : cases) {
        const ScrivletDesktopPoint note { 300 + index * 600, 500 };
        const ScrivletDesktopRect noteText { note.x, note.y, 300, 60 };
        const ScrivletDesktopRect noteEditor { note.x - 20, note.y - 20, 400, 100 };
        ++index;
        session.Type("t");
        ScrivletDesktopPutClipboard(m_server->Display(), "none");
        const ScrivletDesktopScreen before = session.Capture();
        session.Click(note);
        ASSERT_TRUE(WaitUntil([&] { return ScrivletDesktopCountChanged(session.Capture(), before, noteEditor) > 0; }))
            << c.name << ": no text note editor showed";
        session.Type("caf");
        ASSERT_TRUE(WaitUntil([&] { return ScrivletDesktopTextWidth(session.Capture(), noteText) >= 20; }))
            << c.name << ": the letters typed do not show in the note";
        ASSERT_TRUE(m_fcitx->XimFocused()) << c.name << "\n" << m_fcitx->DebugInfo();
        m_fcitx->Stop();
        for (const char letter : std::string("tacos")) {
            session.Type(std::string(1, letter));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!c.noteEndsFirst) {
            m_fcitx->Continue();
            session.Chord({ ScrivletDesktopKeyControl, 'a' });
            session.Chord({ ScrivletDesktopKeyControl, 'c' });
            std::string copied;
            EXPECT_TRUE(WaitUntil([&] { return (copied = ScrivletDesktopReadClipboard(m_server->Display())) == "caftacos"; }))
                << c.name << ": the note holds \"" << copied << "\"";
            session.Chord({ ScrivletDesktopKeyEscape });
            continue;
        }
        // The click ends the note; the hot keys and the pen's stroke act at
        // once while the server is still stopped.
        session.Click({ note.x + 400, note.y - 200 });
        session.Chord({ ScrivletDesktopKeyAlt, '3' });
        const auto off = within([&session, emptySpot] { return session.DesktopTakesPointer(emptySpot); });
        EXPECT_TRUE(off.first && off.second < responsive)
            << c.name << ": drawing went off after " << off.second.count() << " ms";
        session.Chord({ ScrivletDesktopKeyAlt, '3' });
        ASSERT_TRUE(WaitUntil([&session, emptySpot] { return !session.DesktopTakesPointer(emptySpot); })) << c.name;
        session.Type("p");
        const std::vector<ScrivletDesktopPoint> stroke { { 300, 800 }, { 500, 850 } };
        session.Drag(stroke);
        const auto drawn = within([&] {
            return ScrivletDesktopInkAlong(session.Capture(), ScrivletDesktopAlong(stroke, 8),
                ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke").empty();
        });
        EXPECT_TRUE(drawn.first && drawn.second < responsive)
            << c.name << ": the pen stroke showed after " << drawn.second.count() << " ms";
        // The server goes on with the note's keys; the canvas keeps its pen.
        m_fcitx->Continue();
        ASSERT_TRUE(WaitUntil([this] { return !m_fcitx->DebugInfo().empty(); })) << c.name;
        const std::vector<ScrivletDesktopPoint> after { { 900, 800 }, { 1100, 850 } };
        session.Drag(after);
        EXPECT_TRUE(WaitUntil([&] {
            return ScrivletDesktopInkAlong(session.Capture(), ScrivletDesktopAlong(after, 8),
                ScrivletDesktopColorNear(ScrivletDesktopPenColor), "the pen stroke").empty();
        })) << c.name << ": the pen is no longer the tool";
        EXPECT_EQ(ScrivletDesktopCountColor(session.Capture(), { 0, 0, ScrivletDesktopWidth, ScrivletDesktopHeight },
                      ScrivletDesktopArrowColor), 0)
            << c.name << ": an arrow was drawn";
    }
}

// ---- end of notes one after another ----

// A bare server and one with a window manager: the note's window is activated differently on each.
INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletInputMethodTest,
    ::testing::Values(ScrivletDesktopCases[0], ScrivletDesktopCases[2]),
    [](const ::testing::TestParamInfo<ScrivletDesktopCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// ---- The settings and feedback windows by keyboard alone ----

constexpr std::uint32_t ScrivletDesktopKeyHome = 0xFF50;
constexpr std::uint32_t ScrivletDesktopKeyPageDown = 0xFF56;

// The centre of a tray menu entry from the menu's top: entries 0 and 1 (Draw,
// Toolbar) lie above the first separator, entries 2 to 5 (Settings, Updates,
// Feedback, Help) below it.
int ScrivletDesktopMenuEntryY(int menuHeight, int entry)
{
    const int row = (menuHeight - 2 * 2 - 2 * 9) / 7;
    return 2 + entry * row + (entry >= 2 ? 9 : 0) + row / 2;
}

class X11ScrivletKeyboardWindowsTest : public X11ScrivletDesktopTest {
protected:
    // Opens the tray menu, clicks its entry and returns the window that opens.
    std::optional<ScrivletDesktopWindow> OpenFromTray(int entry)
    {
        ScrivletDesktopSession& session = *m_session;
        std::vector<xcb_window_t> before;
        for (const ScrivletDesktopWindow& window : ProgramWindows())
            before.push_back(window.window);
        const auto isNew = [&before](const ScrivletDesktopWindow& window) {
            return std::find(before.begin(), before.end(), window.window) == before.end();
        };
        const auto [x, y] = m_tray->SlotCentre(0);
        session.Click({ x, y }, 3);
        std::optional<ScrivletDesktopWindow> menu;
        if (!WaitUntil([&] {
                for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                    if (window.overrideRedirect && isNew(window) && window.rect.width < 1000 && !InTrayPanel(window.rect))
                        menu = window;
                }
                return menu.has_value()
                    && ScrivletDesktopCountColor(session.Capture(), menu->rect, ScrivletDesktopColor) == 0;
            }))
            return std::nullopt;
        session.Click({ menu->rect.x + menu->rect.width / 2, menu->rect.y + ScrivletDesktopMenuEntryY(menu->rect.height, entry) });
        std::optional<ScrivletDesktopWindow> opened;
        WaitUntil([&] {
            opened.reset();
            for (const ScrivletDesktopWindow& window : ProgramWindows()) {
                if (!window.overrideRedirect && isNew(window))
                    opened = window;
            }
            return opened.has_value() && ScrivletDesktopCountColor(session.Capture(), opened->rect, ScrivletDesktopColor) == 0;
        });
        if (!opened)
            return opened;
        // Clicked on its title first, as a user makes sure the window has the
        // keys: under openbox the focus the window manager falls back to as
        // the menu closes may win over the window's own activation.
        session.Click({ opened->rect.x + opened->rect.width / 3, opened->rect.y + 12 });
        if (!WaitUntil([&] { return session.FocusWithin(opened->window); }))
            ADD_FAILURE() << GetParam().name << ": the window from the tray menu's entry " << entry
                          << " does not take the keyboard when clicked: window " << session.Focus() << " has it";
        Steady();
        return opened;
    }

    // The screen once it has stayed the same for a while with the program idle.
    ScrivletDesktopScreen Steady()
    {
        ScrivletDesktopScreen now;
        auto since = std::chrono::steady_clock::now();
        WaitUntil([&] {
            ScrivletDesktopScreen earlier = std::move(now);
            now = m_session->Capture();
            if (now.pixels.empty() || now.pixels != earlier.pixels) {
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= ScrivletDesktopSteadyTime && !DesktopWorking();
        });
        return now;
    }

    std::string Keep(const ScrivletDesktopScreen& now, const std::string& step) const
    {
        std::string file = std::string(GetParam().name) + "-keyboard-" + step + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        const std::filesystem::path path = std::filesystem::path(SCRIVLET_X11_OUTPUT_FOLDER) / file;
        if (!now.pixels.empty())
            now.WritePng(path);
        return " (the screen is in " + path.string() + ")";
    }
};

// The Help page read by keyboard to its end and back: Page Down scrolls its
// text, End goes to its last line, Home back to the top with the keyboard
// still on the page's first link. The feedback window's notice takes no key:
// Tabs and Space typed in one burst while "Copied to clipboard." shows reach
// the close button.
TEST_P(X11ScrivletKeyboardWindowsTest, HelpScrollsAndTheFeedbackNoticeLeavesTheKeys)
{
    const ScrivletDesktopCase& row = GetParam();
    ScrivletDesktopSession& session = *m_session;
    ASSERT_TRUE(WaitUntil([this] { return Toolbar().has_value() && !m_tray->Docked().empty(); }))
        << row.name << ": no toolbar or tray icon shows";

    const std::optional<ScrivletDesktopWindow> settings = OpenFromTray(5);
    ASSERT_TRUE(settings.has_value()) << row.name << ": the tray menu's Help opened no window with the keyboard"
                                      << " (the program's windows: " << DescribeProgramWindows() << ")";
    // Below the title bar and the tab headers: the page.
    const ScrivletDesktopRect page { settings->rect.x, settings->rect.y + 120, settings->rect.width, settings->rect.height - 140 };
    // The tab headers, then the page's first link.
    for (int tab = 0; tab < 7; ++tab)
        session.Chord({ ScrivletDesktopKeyTab });
    const ScrivletDesktopScreen top = Steady();
    ScrivletDesktopScreen now = top;
    ScrivletDesktopScreen before = top;
    const auto scrolled = [&](std::uint32_t keysym, const char* name) {
        before = now;
        session.Chord({ keysym });
        const bool moved = WaitUntil([&] {
            now = session.Capture();
            return !now.pixels.empty() && ScrivletDesktopCountChanged(now, before, page) > 2000;
        });
        now = Steady();
        EXPECT_TRUE(moved) << row.name << ": " << name << " did not scroll the Help page" << Keep(now, name);
    };
    scrolled(ScrivletDesktopKeyPageDown, "Page Down");
    scrolled(ScrivletDesktopKeyEnd, "End");
    scrolled(ScrivletDesktopKeyHome, "Home");
    // Left of the scroll bar, which may still show that it moved.
    const ScrivletDesktopRect content { settings->rect.x, settings->rect.y, settings->rect.width - 24, settings->rect.height };
    const int differing = ScrivletDesktopCountChanged(now, top, content);
    EXPECT_LE(differing, 16) << row.name << ": after Home the settings window differs from its top in " << differing
                            << " pixels: the keyboard left the page's first link" << Keep(now, "home");
    session.Chord({ ScrivletDesktopKeyEscape });
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
        return std::none_of(windows.begin(), windows.end(),
            [&](const ScrivletDesktopWindow& window) { return window.window == settings->window; });
    })) << row.name << ": Esc did not close the settings window";

    const std::optional<ScrivletDesktopWindow> feedback = OpenFromTray(4);
    ASSERT_TRUE(feedback.has_value()) << row.name << ": the tray menu's Feedback opened no window with the keyboard"
                                      << " (the program's windows: " << DescribeProgramWindows() << ")";
    ScrivletDesktopPutClipboard(m_server->Display(), "nothing yet");
    // Tab past Close (the first stop) to "Copy email address" and Space;
    // then, while its notice shows, on past "Open email app" and the
    // diagnostics to Close, and Space.
    session.Chord({ ScrivletDesktopKeyTab });
    session.Chord({ ScrivletDesktopKeyTab });
    session.Chord({ ScrivletDesktopKeySpace });
    for (int tab = 0; tab < 3; ++tab)
        session.Chord({ ScrivletDesktopKeyTab });
    session.Chord({ ScrivletDesktopKeySpace });
    std::string copied;
    EXPECT_TRUE(WaitUntil([&] { return (copied = ScrivletDesktopReadClipboard(m_server->Display())) == "support@dovrendal.invalid"; }))
        << row.name << ": Space on \"Copy email address\" left \"" << copied << "\" on the clipboard";
    const bool closed = WaitUntil([&] {
        const std::vector<ScrivletDesktopWindow> windows = ProgramWindows();
        return std::none_of(windows.begin(), windows.end(),
            [&](const ScrivletDesktopWindow& window) { return window.window == feedback->window; });
    });
    EXPECT_TRUE(closed) << row.name << ": the Tabs and Space typed while the notice showed did not reach the close button"
                        << Keep(session.Capture(), "feedback");
}

INSTANTIATE_TEST_SUITE_P(X11Desktops, X11ScrivletKeyboardWindowsTest, ::testing::ValuesIn(ScrivletDesktopManagedCases()),
    ScrivletDesktopCaseName);

} // namespace
