// The program's windows read by a screen reader over the accessibility bus:
// one name read beside a bare round trip to the same application on the same
// bus, and a walk of the settings window (name, role and states per node),
// to set beside SettingsWindowClientWalk, the same walk in the process.
#include "bench/WalkBenchProgram.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/support/ProgramProcess.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"

#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr int kRoundTrips = 1000;

using BusReference = std::pair<std::string, std::string>;

// A private session bus with the accessibility bus on it, turned on; kept
// for the whole run, as a desktop keeps it.
class AccessibilityBenchDesktop {
public:
    AccessibilityBenchDesktop()
    {
        if (access(kBusLauncher, X_OK) != 0)
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // The accessibility bus's socket goes in a runtime folder of its own,
        // which outlives every program the benchmarks start and end.
        std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all);
        m_launcher = std::make_unique<Testing::ProgramProcess>(kBusLauncher,
            std::vector<std::string> { "--launch-immediately", "--a11y=1" },
            std::vector<std::pair<std::string, std::string>> { { "XDG_RUNTIME_DIR", m_runtime.Path().string() } });
        sd_bus* bus = m_bus.Connect();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_ready && std::chrono::steady_clock::now() < deadline) {
            m_ready = sd_bus_call_method(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                          nullptr, nullptr, "ssv", "org.a11y.Status", "IsEnabled", "b", 1)
                >= 0;
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sd_bus_message* reply = nullptr;
        const char* address = nullptr;
        if (m_ready && sd_bus_call_method(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                           &reply, "")
                >= 0
            && sd_bus_message_read(reply, "s", &address) >= 0)
            m_address = address;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }

    ~AccessibilityBenchDesktop()
    {
        if (m_launcher) {
            m_launcher->Signal(SIGTERM);
            m_launcher->Wait(std::chrono::seconds(10));
        }
    }

    bool Ready() const { return m_ready && !m_address.empty(); }

    // A client's own connection to the accessibility bus.
    sd_bus* Connect() const
    {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, m_address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0
            || sd_bus_start(bus) < 0)
            return sd_bus_unref(bus);
        return bus;
    }

private:
    Testing::TemporaryDirectory m_runtime;
    Testing::X11TestSessionBus m_bus;
    std::unique_ptr<Testing::ProgramProcess> m_launcher;
    bool m_ready = false;
    std::string m_address;
};

AccessibilityBenchDesktop& BenchDesktop()
{
    static auto* const desktop = new AccessibilityBenchDesktop();
    return *desktop;
}

std::vector<BusReference> BusChildren(sd_bus* bus, const BusReference& node)
{
    std::vector<BusReference> children;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, node.first.c_str(), node.second.c_str(), "org.a11y.atspi.Accessible", "GetChildren",
            nullptr, &reply, "")
            >= 0
        && sd_bus_message_enter_container(reply, 'a', "(so)") >= 0) {
        const char* name = nullptr;
        const char* path = nullptr;
        while (sd_bus_message_read(reply, "(so)", &name, &path) > 0)
            children.emplace_back(name, path);
    }
    sd_bus_message_unref(reply);
    return children;
}

std::string BusName(sd_bus* bus, const BusReference& node)
{
    char* text = nullptr;
    std::string name;
    if (sd_bus_get_property_string(
            bus, node.first.c_str(), node.second.c_str(), "org.a11y.atspi.Accessible", "Name", nullptr, &text)
        >= 0)
        name = text;
    std::free(text);
    return name;
}

// One node as a screen reader first reads it: name, role and states.
bool BusReadNode(sd_bus* bus, const BusReference& node)
{
    sd_bus_message* role = nullptr;
    sd_bus_message* states = nullptr;
    const bool read = sd_bus_call_method(bus, node.first.c_str(), node.second.c_str(), "org.a11y.atspi.Accessible",
                          "GetRole", nullptr, &role, "")
            >= 0
        && sd_bus_call_method(bus, node.first.c_str(), node.second.c_str(), "org.a11y.atspi.Accessible", "GetState",
               nullptr, &states, "")
            >= 0;
    sd_bus_message_unref(role);
    sd_bus_message_unref(states);
    BusName(bus, node);
    return read;
}

// The settings window's frame among this process's on the bus.
BusReference FindSettingsFrame(sd_bus* bus, const std::string& title)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const BusReference& application :
            BusChildren(bus, { "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root" })) {
            if (application.first.empty() || BusName(bus, application) != program_invocation_short_name)
                continue;
            for (const BusReference& frame : BusChildren(bus, application))
                if (BusName(bus, frame) == title)
                    return frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

double BenchMedian(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// The settings window open in the process, served on the accessibility bus,
// and a client connected to that bus; the work runs on the client's thread
// while this one is the windows' UI thread.
class AccessibilityBenchSession {
public:
    explicit AccessibilityBenchSession(benchmark::State& state)
    {
        if (!BenchDesktop().Ready()) {
            state.SkipWithError("the accessibility bus (at-spi2-core) is not there");
            return;
        }
        program.application->OpenSettingsWindow();
        Scrivlet::InkSettingsWindow& settings = *program.application->SettingsWindow();
        if (!program.PumpUntil([&] { return settings.GetControls().tabControl->GetLastArrangeSlot().width > 0; })) {
            state.SkipWithError("the settings window was not laid out");
            return;
        }
        m_title = settings.GetTitle();
        bridge.Start();
        client = BenchDesktop().Connect();
        OffThread([this] { frame = FindSettingsFrame(client, m_title); });
        if (frame.first.empty())
            state.SkipWithError("the settings window is not on the accessibility bus");
    }

    ~AccessibilityBenchSession() { sd_bus_flush_close_unref(client); }

    bool Ready() const { return !frame.first.empty(); }

    void OffThread(const std::function<void()>& work)
    {
        std::atomic<bool> finished { false };
        std::thread worker([&] {
            work();
            finished.store(true);
        });
        program.PumpUntil([&] { return finished.load(); });
        worker.join();
    }

    WalkBenchProgram program;
    Win32Compat::Internal::X11Accessibility bridge;
    sd_bus* client = nullptr;
    BusReference frame;

private:
    std::string m_title;
};

// One GetName of the settings window's first control beside an
// org.freedesktop.DBus.Peer.Ping of the same application, which its bus
// thread answers without the UI thread. Medians of 1,000 each, interleaved.
void AtspiGetNameRoundTrip(benchmark::State& state)
{
    AccessibilityBenchSession session(state);
    if (!session.Ready())
        return;
    std::vector<double> names;
    std::vector<double> pings;
    for (auto _ : state) {
        session.OffThread([&] {
            const std::vector<BusReference> children = BusChildren(session.client, session.frame);
            const BusReference node = children.empty() ? session.frame : children.front();
            names.clear();
            pings.clear();
            for (int trip = 0; trip < kRoundTrips; ++trip) {
                auto started = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(BusName(session.client, node));
                names.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
                started = std::chrono::steady_clock::now();
                sd_bus_call_method(session.client, node.first.c_str(), node.second.c_str(), "org.freedesktop.DBus.Peer",
                    "Ping", nullptr, nullptr, "");
                pings.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
            }
        });
    }
    const double name = BenchMedian(names);
    const double ping = BenchMedian(pings);
    state.counters["get_name_median_us"] = name;
    state.counters["bare_ping_median_us"] = ping;
    state.counters["ratio"] = ping > 0 ? name / ping : 0;
}
BENCHMARK(AtspiGetNameRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A screen reader walking the settings window over the bus: children, name,
// role and states of every node.
void AtspiSettingsWindowBusWalk(benchmark::State& state)
{
    AccessibilityBenchSession session(state);
    if (!session.Ready())
        return;
    std::size_t nodes = 0;
    int failures = 0;
    for (auto _ : state) {
        session.OffThread([&] {
            nodes = 0;
            std::vector<BusReference> pending { session.frame };
            while (!pending.empty()) {
                const BusReference node = pending.back();
                pending.pop_back();
                ++nodes;
                if (!BusReadNode(session.client, node))
                    ++failures;
                for (BusReference& child : BusChildren(session.client, node))
                    pending.push_back(std::move(child));
            }
        });
    }
    if (failures != 0)
        state.SkipWithError("a call of the walk failed");
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(AtspiSettingsWindowBusWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Tovalin
