// Motion to pixels on a real X desktop: an XTEST move with the left button
// held, to the moment GetImage of the moved segment shows the new ink. The
// real program draws with the pen on a private 1920 x 1080 Xvfb; beside it, in
// the same run, a bare client on a second Xvfb answers each motion event with
// one PutImage of the same segment's band, the least any drawing program can
// do. Samples alternate between the two in blocks; each gets its median and
// 90th percentile. The pointer rests between moves, as between a hand's
// motion events, so each sample starts from an idle program. In the starved
// mode the servers, their compositing managers, the program and the bare
// client run at nice 10 on two cores that two busy threads at nice 0 keep
// occupied, as on a desktop whose server shares the machine with busier work:
// there every thread woken may wait a scheduler tick for its turn. Also the
// program's idle memory on the same desktop, before and after drawing.

#include "bench/BenchProgramLog.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(SCRIVLET_PROGRAM_PATH)

namespace {

using MotionClock = std::chrono::steady_clock;
using Tovalin::Bench::BenchLogSaysReady;
using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::ProgramUserFolders;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::XvfbServer;

constexpr int MotionScreenWidth = 1920;
constexpr int MotionScreenHeight = 1080;
constexpr std::uint32_t MotionDesktopColor = 0x305070;
constexpr std::uint32_t MotionInkColor = 0xFF4848;
// One move's length, and the rest before the next move.
constexpr int MotionStep = 16;
constexpr auto MotionRest = std::chrono::milliseconds(12);
constexpr int MotionStrokeLeft = 150;
constexpr int MotionStrokeRight = 1750;
constexpr int MotionRowGap = 14;
// Measured rows stay above the scribble that inks the screen first.
constexpr int MotionRowsBottom = 600;
// The bare client's band around a segment, as a pen's invalidation margin.
constexpr int MotionBandMargin = 6;
constexpr std::uint32_t MotionKeyAlt = 0xFFE9;

template <typename Reply>
using MotionReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Two cores kept busy by threads at nice 0, and the way onto them at nice 10
// for whatever a thread starts from then on (niceness and affinity are a
// thread's own on Linux, and a child process inherits its parent thread's).
class MotionStarvedCores {
public:
    MotionStarvedCores()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        CPU_ZERO(&m_cores);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        // The last two cores the process may use.
        int taken = 0;
        for (int core = CPU_SETSIZE - 1; core >= 0 && taken < 2; --core) {
            if (CPU_ISSET(core, &allowed)) {
                CPU_SET(core, &m_cores);
                ++taken;
            }
        }
    }
    // After whatever the launcher started has gone.
    ~MotionStarvedCores()
    {
        StopSpinning();
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        if (m_launcher.joinable())
            m_launcher.join();
    }
    MotionStarvedCores(const MotionStarvedCores&) = delete;
    MotionStarvedCores& operator=(const MotionStarvedCores&) = delete;

    // The calling thread, and all it starts, at nice 10 on the two cores.
    bool Enter() const
    {
        return sched_setaffinity(0, sizeof m_cores, &m_cores) == 0
            && setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10) == 0;
    }

    // Runs `work` on the launcher, a thread that entered first and lives as
    // long as this: what a thread starts is ended when that thread ends
    // (Xvfb and the programs are started with a parent-death signal).
    void RunEntered(const std::function<void()>& work)
    {
        std::unique_lock lock(m_mutex);
        if (!m_launcher.joinable())
            m_launcher = std::thread([this] { Launch(); });
        m_work = &work;
        m_failure = nullptr;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_work == nullptr; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    void StartSpinning()
    {
        m_spin = true;
        for (int index = 0; index < CPU_COUNT(&m_cores); ++index) {
            m_spinners.emplace_back([this] {
                sched_setaffinity(0, sizeof m_cores, &m_cores);
                while (m_spin.load(std::memory_order_relaxed)) {
                }
            });
        }
    }

    void StopSpinning()
    {
        m_spin = false;
        for (std::thread& spinner : m_spinners)
            spinner.join();
        m_spinners.clear();
    }

private:
    void Launch()
    {
        const bool entered = Enter();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_work != nullptr || m_closing; });
            if (m_closing)
                return;
            try {
                if (!entered)
                    throw std::runtime_error("Could not move a thread onto the starved cores.");
                (*m_work)();
            } catch (...) {
                m_failure = std::current_exception();
            }
            m_work = nullptr;
            m_changed.notify_all();
        }
    }

    cpu_set_t m_cores;
    std::atomic<bool> m_spin { false };
    std::vector<std::thread> m_spinners;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()>* m_work = nullptr;
    std::exception_ptr m_failure;
    bool m_closing = false;
    std::thread m_launcher;
};

bool MotionInkNear(std::uint32_t pixel)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((MotionInkColor >> shift) & 0xFF);
        if (std::abs(a - b) > 40)
            return false;
    }
    return true;
}

double MotionQuantile(std::vector<double> samples, double quantile)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(quantile * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// The bench's own client of a server: XTEST input and the root's pixels.
class MotionDriver {
public:
    explicit MotionDriver(const XvfbServer& server)
        : m_connection(server.Connect())
        , m_screen(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_minKeyCode = setup->min_keycode;
        MotionReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode,
                static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)), nullptr), &std::free);
        if (mapping != nullptr) {
            m_symsPerCode = mapping->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
        }
    }
    ~MotionDriver() { xcb_disconnect(m_connection); }
    MotionDriver(const MotionDriver&) = delete;
    MotionDriver& operator=(const MotionDriver&) = delete;

    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_screen->root; }

    // A plain window below everything in the desktop colour.
    xcb_window_t CreateWindow(std::uint32_t eventMask, bool overrideRedirect)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { MotionDesktopColor, overrideRedirect ? 1u : 0u, eventMask };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, Root(), 0, 0, MotionScreenWidth,
            MotionScreenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        Sync();
        return window;
    }

    void Sync() const
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    void MoveTo(int x, int y) const
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(), static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), XCB_NONE);
        xcb_flush(m_connection);
    }

    void Button(bool press) const
    {
        xcb_test_fake_input(m_connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
            0, 0, XCB_NONE);
        xcb_flush(m_connection);
    }

    void Chord(std::uint32_t modifier, std::uint32_t key) const
    {
        const xcb_keycode_t codes[] = { KeyCode(modifier), KeyCode(key) };
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        for (int index = 1; index >= 0; --index)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, codes[index], XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        Sync();
    }

    // The window the pointer at (x, y) lies in, a child of the root.
    xcb_window_t WindowUnderPointer(int x, int y) const
    {
        MoveTo(x + 1, y);
        MoveTo(x, y);
        MotionReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, Root()), nullptr), &std::free);
        return reply != nullptr ? reply->child : static_cast<xcb_window_t>(XCB_NONE);
    }

    // Whether the root's 3 x 3 pixels around (x, y) show ink at their centre.
    bool InkAt(int x, int y) const
    {
        MotionReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), static_cast<std::int16_t>(x - 1),
                static_cast<std::int16_t>(y - 1), 3, 3, ~0u), nullptr), &std::free);
        if (reply == nullptr || xcb_get_image_data_length(reply.get()) < 36)
            return false;
        std::uint32_t pixels[9];
        std::memcpy(pixels, xcb_get_image_data(reply.get()), sizeof pixels);
        return MotionInkNear(pixels[4] & 0xFFFFFFu);
    }

    // Moves the held pointer from (fromX, y) to (toX, y) and answers the
    // milliseconds until the segment's middle shows ink; negative when it
    // never did within a second, or showed ink already.
    double MoveUntilInk(int toX, int y, int fromX) const
    {
        const int probeX = (fromX + toX) / 2;
        if (InkAt(probeX, y))
            return -1.0;
        const MotionClock::time_point start = MotionClock::now();
        MoveTo(toX, y);
        const MotionClock::time_point deadline = start + std::chrono::seconds(1);
        while (!InkAt(probeX, y)) {
            if (MotionClock::now() > deadline)
                return -1.0;
        }
        return std::chrono::duration<double, std::milli>(MotionClock::now() - start).count();
    }

private:
    xcb_keycode_t KeyCode(std::uint32_t keysym) const
    {
        for (std::size_t index = 0; m_symsPerCode > 0 && index < m_keysyms.size(); index += m_symsPerCode) {
            if (m_keysyms[index] == keysym)
                return static_cast<xcb_keycode_t>(m_minKeyCode + index / m_symsPerCode);
        }
        return 0;
    }

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    xcb_keycode_t m_minKeyCode = 0;
    std::size_t m_symsPerCode = 0;
    std::vector<xcb_keysym_t> m_keysyms;
};

// The baseline: a client that answers each motion with the button held by
// one PutImage of the moved segment's band in the ink colour.
class MotionBareClient {
public:
    MotionBareClient(const XvfbServer& server, MotionDriver& driver, const MotionStarvedCores* starved)
        : m_connection(server.Connect())
    {
        m_window = xcb_generate_id(m_connection);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_depth = screen->root_depth;
        const std::uint32_t values[] = { MotionDesktopColor, 1,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, MotionScreenWidth,
            MotionScreenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        m_context = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_context, m_window, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        driver.Sync();
        m_thread = std::thread([this, starved] {
            if (starved != nullptr)
                starved->Enter();
            Run();
        });
    }
    ~MotionBareClient()
    {
        // Unblocks the event wait.
        ::shutdown(xcb_get_file_descriptor(m_connection), SHUT_RDWR);
        m_thread.join();
        xcb_disconnect(m_connection);
    }
    MotionBareClient(const MotionBareClient&) = delete;
    MotionBareClient& operator=(const MotionBareClient&) = delete;

private:
    void Run()
    {
        int lastX = 0;
        int lastY = 0;
        std::vector<std::uint32_t> band;
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
                lastX = press->event_x;
                lastY = press->event_y;
            } else if (type == XCB_MOTION_NOTIFY) {
                const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
                const int left = std::min<int>(lastX, motion->event_x) - MotionBandMargin;
                const int top = std::min<int>(lastY, motion->event_y) - MotionBandMargin;
                const int width = std::abs(motion->event_x - lastX) + 2 * MotionBandMargin + 1;
                const int height = std::abs(motion->event_y - lastY) + 2 * MotionBandMargin + 1;
                band.assign(static_cast<std::size_t>(width) * height, MotionInkColor);
                xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_context,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), static_cast<std::int16_t>(left),
                    static_cast<std::int16_t>(top), 0, m_depth, static_cast<std::uint32_t>(band.size() * 4),
                    reinterpret_cast<const std::uint8_t*>(band.data()));
                xcb_flush(m_connection);
                lastX = motion->event_x;
                lastY = motion->event_y;
            }
            std::free(event);
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_gcontext_t m_context = XCB_NONE;
    std::uint8_t m_depth = 24;
    std::thread m_thread;
};

// One desktop where something draws, and where its next sample goes.
struct MotionDesk {
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<MotionDriver> driver;
    // The desktop's window manager, panel and compositing manager.
    std::vector<std::unique_ptr<ProgramProcess>> helpers;
    int x = MotionStrokeLeft;
    int y = 120;
    bool pressed = false;

    // Three dense zigzag strokes across the screen's lower part: ink a
    // shaped window follows with tens of thousands of rectangles.
    void Scribble()
    {
        for (int band = 0; band < 3; ++band) {
            const int top = 680 + band * 110;
            driver->MoveTo(MotionStrokeLeft, top);
            driver->Button(true);
            for (int x = MotionStrokeLeft, index = 0; x <= MotionStrokeRight; x += 10, ++index) {
                driver->MoveTo(x, top + (index % 2) * 80);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            driver->Button(false);
            driver->Sync();
        }
    }

    // Moves one step along the current row, pressing at its start and
    // starting the next row at the right edge.
    double Sample()
    {
        if (!pressed) {
            driver->MoveTo(x, y);
            driver->Button(true);
            driver->Sync();
            pressed = true;
            std::this_thread::sleep_for(MotionRest);
        }
        const double ms = driver->MoveUntilInk(x + MotionStep, y, x);
        x += MotionStep;
        if (x + MotionStep > MotionStrokeRight) {
            driver->Button(false);
            driver->Sync();
            pressed = false;
            x = MotionStrokeLeft;
            y += MotionRowGap;
            if (y > MotionRowsBottom)
                y = 120;
        }
        std::this_thread::sleep_for(MotionRest);
        return ms;
    }
};

template <typename Condition>
bool MotionWaitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const MotionClock::time_point deadline = MotionClock::now() + limit;
    while (!condition()) {
        if (MotionClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool MotionProgramInstalled(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (end > start && ::access((folders.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Scrivlet on a desk's server with the pen's colour known, fading off and
// drawing on; `error` says what went wrong when it could not be.
std::unique_ptr<ProgramProcess> MotionStartScrivlet(
    MotionDesk& desk, const TemporaryDirectory& folder, xcb_window_t desktop, std::string& error)
{
    std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(folder.Path());
    environment.emplace_back("DISPLAY", desk.server->Display());
    environment.emplace_back("TOVALIN_COMPAT_DESKTOP", "");
    const std::filesystem::path settings = folder.Path() / "data" / "Dovrendal" / "Scrivlet";
    std::filesystem::create_directories(settings);
    for (std::filesystem::path part = settings; part != folder.Path(); part = part.parent_path())
        std::filesystem::permissions(part, std::filesystem::perms::owner_all);
    std::ofstream(settings / "settings.ini") << "fadeHotKey=Alt+7\npenColor=FFFF4848\npenThickness=4\n";
    auto program = std::make_unique<ProgramProcess>(SCRIVLET_PROGRAM_PATH, std::vector<std::string> {}, environment);
    if (!MotionWaitUntil([&] { return BenchLogSaysReady(settings / "Logs" / "Scrivlet.log"); })) {
        error = "Scrivlet never logged application.ready.";
        return nullptr;
    }
    // Drawing on: the canvas takes the pointer.
    desk.driver->Chord(MotionKeyAlt, '3');
    if (!MotionWaitUntil([&] { return desk.driver->WindowUnderPointer(1700, 250) != desktop; })) {
        error = "The canvas never took the pointer.";
        return nullptr;
    }
    // Fading off (medium, long, off), so that nothing redraws by itself.
    for (int press = 0; press < 3; ++press)
        desk.driver->Chord(MotionKeyAlt, '7');
    return program;
}

// Scrivlet drawing with the pen (fading off), and the bare client on a
// desktop of its own: both bare, or both under openbox with tint2 and
// xcompmgr, or both under xcompmgr alone; with the screen clean, or after
// three dense scribbles; fed or starved of CPU.
void BM_X11MotionToPixelsBesideBarePutImage(benchmark::State& state)
{
    const int samplesPerBlock = 25;
    const bool managers = state.range(0) != 0;
    const bool compositor = state.range(1) != 0;
    std::unique_ptr<MotionStarvedCores> starved
        = state.range(3) != 0 ? std::make_unique<MotionStarvedCores>() : nullptr;
    // What the desktops run is started from a thread on the starved cores.
    const auto start = [&](const std::function<void()>& work) {
        if (starved != nullptr)
            starved->RunEntered(work);
        else
            work();
    };
    for (const auto& [wanted, name] : { std::pair { managers, "openbox" }, std::pair { managers, "tint2" },
             std::pair { compositor, "xcompmgr" } }) {
        if (wanted && !MotionProgramInstalled(name)) {
            state.SkipWithError((std::string(name) + " is not installed.").c_str());
            return;
        }
    }
    TemporaryDirectory folder;
    MotionDesk program;
    MotionDesk bare;
    std::unique_ptr<ProgramProcess> scrivlet;
    std::unique_ptr<MotionBareClient> client;
    try {
        start([&] {
            program.server = std::make_unique<XvfbServer>(MotionScreenWidth, MotionScreenHeight);
            bare.server = std::make_unique<XvfbServer>(MotionScreenWidth, MotionScreenHeight);
        });
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    program.driver = std::make_unique<MotionDriver>(*program.server);
    bare.driver = std::make_unique<MotionDriver>(*bare.server);
    const xcb_window_t desktop = program.driver->CreateWindow(0, false);
    for (MotionDesk* desk : { &program, &bare }) {
        const std::vector<std::pair<std::string, std::string>> helperEnvironment {
            { "DISPLAY", desk->server->Display() }, { "HOME", folder.Path().string() } };
        // Their chatter on standard error would bury the figures.
        for (const auto& [wanted, command] : { std::pair { managers, "exec openbox --sm-disable 2>/dev/null" },
                 std::pair { managers, "exec tint2 2>/dev/null" }, std::pair { compositor, "exec xcompmgr 2>/dev/null" } }) {
            if (wanted)
                start([&, command = command] {
                    desk->helpers.push_back(std::make_unique<ProgramProcess>(
                        "/bin/sh", std::vector<std::string> { "-c", command }, helperEnvironment));
                });
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client = std::make_unique<MotionBareClient>(*bare.server, *bare.driver, starved.get());
    std::string error;
    start([&] { scrivlet = MotionStartScrivlet(program, folder, desktop, error); });
    if (scrivlet == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (state.range(2) != 0) {
        program.Scribble();
        bare.Scribble();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (starved != nullptr)
        starved->StartSpinning();

    std::vector<double> ours;
    std::vector<double> theirs;
    int lost = 0;
    for (auto _ : state) {
        double blockMs = 0;
        for (int index = 0; index < samplesPerBlock; ++index) {
            const double ms = program.Sample();
            if (ms < 0)
                ++lost;
            else
                ours.push_back(ms);
            blockMs += std::max(ms, 0.0);
        }
        // The time of one move.
        state.SetIterationTime(blockMs / samplesPerBlock / 1000.0);
        for (int index = 0; index < samplesPerBlock; ++index) {
            const double ms = bare.Sample();
            if (ms < 0)
                ++lost;
            else
                theirs.push_back(ms);
        }
    }
    if (starved != nullptr)
        starved->StopSpinning();
    program.driver->Button(false);
    scrivlet->Kill();
    state.counters["median_ms"] = MotionQuantile(ours, 0.5);
    state.counters["p90_ms"] = MotionQuantile(ours, 0.9);
    state.counters["bare_median_ms"] = MotionQuantile(theirs, 0.5);
    state.counters["bare_p90_ms"] = MotionQuantile(theirs, 0.9);
    state.counters["lost"] = lost;
    if (lost > 0)
        state.SkipWithError(("Some moves (" + std::to_string(lost) + ") never showed their ink within a second, or found ink there before.").c_str());
}
BENCHMARK(BM_X11MotionToPixelsBesideBarePutImage)
    ->ArgNames({ "managers", "compositor", "inked", "starved" })
    ->Args({ 0, 0, 0, 0 })
    ->Args({ 1, 1, 0, 0 })
    ->Args({ 0, 0, 1, 0 })
    ->Args({ 1, 1, 1, 0 })
    ->Args({ 0, 1, 0, 1 })
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// Megabytes of one kind of a process's resident memory ("VmRSS", "RssAnon",
// "RssFile", "RssShmem" of /proc/<pid>/status); 0 when unreadable.
double MotionResidentMb(pid_t pid, const std::string& kind)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(kind + ":", 0) == 0)
            return static_cast<double>(std::stoull(line.substr(kind.size() + 1))) / 1024.0;
    }
    return 0.0;
}

// Idle memory of the program on a 1920 x 1080 X desktop, drawing on: after
// "application.ready", then after 200 pen strokes spread over the screen;
// each read one second after (as the program is met right away) and five
// seconds after (settled: past the three seconds after which an idle window
// gives its CPU frame back). Beside it this executable idles as a bare
// program (the start-up benchmarks' "idle" role). The settled figures are
// also split into anonymous, file-backed and shared memory. Also how long
// the first move of the first stroke after settling takes to show its ink,
// beside the same move in the next stroke.
void BM_X11IdleResidentSetAfterStrokesBesideBareProgram(benchmark::State& state)
{
    for (auto _ : state) {
        TemporaryDirectory folder;
        MotionDesk desk;
        try {
            desk.server = std::make_unique<XvfbServer>(MotionScreenWidth, MotionScreenHeight);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        desk.driver = std::make_unique<MotionDriver>(*desk.server);
        const xcb_window_t desktop = desk.driver->CreateWindow(0, false);
        std::string error;
        std::unique_ptr<ProgramProcess> scrivlet = MotionStartScrivlet(desk, folder, desktop, error);
        if (scrivlet == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        ProgramProcess bare("/proc/self/exe", {}, { { "TOVALIN_BENCH_BARE_PROGRAM", "idle" } });
        const auto settle = [&](const std::string& name) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            state.counters[name + "_1s_rss_mb"] = MotionResidentMb(scrivlet->Pid(), "VmRSS");
            std::this_thread::sleep_for(std::chrono::seconds(4));
            state.counters[name + "_rss_mb"] = MotionResidentMb(scrivlet->Pid(), "VmRSS");
            state.counters[name + "_anon_mb"] = MotionResidentMb(scrivlet->Pid(), "RssAnon");
            state.counters[name + "_file_mb"] = MotionResidentMb(scrivlet->Pid(), "RssFile");
            state.counters[name + "_shmem_mb"] = MotionResidentMb(scrivlet->Pid(), "RssShmem");
        };
        settle("idle");
        for (int stroke = 0; stroke < 200; ++stroke) {
            const int left = 100 + (stroke % 8) * 220;
            const int top = 100 + (stroke / 8) * 36;
            desk.driver->MoveTo(left, top);
            desk.driver->Button(true);
            if (stroke < 2) {
                // The first stroke's first move comes to a settled program
                // (its frame given back), the second's right after a stroke.
                desk.driver->MoveTo(left + 40, top);
                desk.driver->Sync();
                const double ms = desk.driver->MoveUntilInk(left + 60, top, left + 40);
                state.counters[stroke == 0 ? "first_move_after_idle_ms" : "next_move_ms"] = ms;
            }
            for (int step = 1; step <= 8; ++step) {
                desk.driver->MoveTo(left + step * 20, top + (step % 2) * 12);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            desk.driver->Button(false);
            desk.driver->Sync();
        }
        settle("after_strokes");
        state.counters["bare_rss_mb"] = MotionResidentMb(bare.Pid(), "VmRSS");
        state.counters["bare_file_mb"] = MotionResidentMb(bare.Pid(), "RssFile");
        scrivlet->Kill();
    }
}
BENCHMARK(BM_X11IdleResidentSetAfterStrokesBesideBareProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

#endif
