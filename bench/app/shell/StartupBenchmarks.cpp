// Start-up of the real program beside a bare one: the time from starting
// Scrivlet to its first presented frame (the layer writes the desktop picture
// right after a present) and to its "application.ready" log line, each beside
// starting a program that links the library and exits; and Scrivlet's
// resident memory when idle beside the same bare program idling.

#include "bench/BenchProgramLog.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(SCRIVLET_PROGRAM_PATH)

namespace {

using StartupClock = std::chrono::steady_clock;
using Tovalin::Bench::BenchLogSaysReady;
using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::TemporaryDirectory;

constexpr const char* BareProgramVariable = "TOVALIN_BENCH_BARE_PROGRAM";

// Started again with the variable set, this executable is the bare program:
// it has loaded the library and then exits at once, or idles until killed.
const bool startupBareProgramRole = [] {
    const char* role = std::getenv(BareProgramVariable);
    if (role == nullptr)
        return false;
    if (std::strcmp(role, "idle") == 0) {
        for (;;)
            ::pause();
    }
    ::_exit(0);
}();

std::vector<std::pair<std::string, std::string>> StartupEnvironment(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    return {
        { "HOME", root.string() },
        { "XDG_RUNTIME_DIR", (root / "runtime").string() },
        { "XDG_CONFIG_HOME", (root / "config").string() },
        { "XDG_DATA_HOME", (root / "data").string() },
        { "DISPLAY", "" },
        { "TOVALIN_COMPAT_SCREENSHOT", (root / "desktop.png").string() },
    };
}

// Starts Scrivlet and answers how long it took to the first written desktop; negative when it never came.
double StartToFirstFrameMs(ProgramProcess*& started, std::unique_ptr<ProgramProcess>& holder,
    const std::filesystem::path& root)
{
    const std::filesystem::path picture = root / "desktop.png";
    const StartupClock::time_point start = StartupClock::now();
    holder = std::make_unique<ProgramProcess>(SCRIVLET_PROGRAM_PATH, std::vector<std::string> {},
        StartupEnvironment(root));
    started = holder.get();
    const auto deadline = start + std::chrono::seconds(30);
    std::error_code error;
    while (!std::filesystem::exists(picture, error)) {
        if (StartupClock::now() > deadline || holder->HasEnded())
            return -1.0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(StartupClock::now() - start).count();
}

double BareStartAndExitMs()
{
    const StartupClock::time_point start = StartupClock::now();
    ProgramProcess bare("/proc/self/exe", {}, { { BareProgramVariable, "exit" } });
    bare.Wait(std::chrono::seconds(30));
    return std::chrono::duration<double, std::milli>(StartupClock::now() - start).count();
}

void BM_StartToFirstFrameBesideBareStart(benchmark::State& state)
{
    double firstFrameTotal = 0;
    double bareTotal = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        TemporaryDirectory folder;
        ProgramProcess* program = nullptr;
        std::unique_ptr<ProgramProcess> holder;
        const double firstFrame = StartToFirstFrameMs(program, holder, folder.Path());
        if (firstFrame < 0) {
            state.SkipWithError("Scrivlet presented no frame.");
            break;
        }
        // Ending the program is not measured.
        program->Kill();
        const double bare = BareStartAndExitMs();
        state.SetIterationTime(firstFrame / 1000.0);
        firstFrameTotal += firstFrame;
        bareTotal += bare;
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["first_frame_ms"] = firstFrameTotal / static_cast<double>(runs);
    state.counters["bare_start_exit_ms"] = bareTotal / static_cast<double>(runs);
    state.counters["ratio"] = firstFrameTotal / bareTotal;
}
BENCHMARK(BM_StartToFirstFrameBesideBareStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Whether the log already holds the line that ends start-up.
// Start to the "application.ready" log line on the virtual desktop: the whole
// start-up (catalogs, icons, settings, the session with its canvases and
// toolbar, tray, hot keys), beside a bare start and exit in the same run.
void BM_StartToReadyBesideBareStart(benchmark::State& state)
{
    double readyTotal = 0;
    double bareTotal = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        TemporaryDirectory folder;
        const std::filesystem::path log = folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "Logs" / "Scrivlet.log";
        const StartupClock::time_point start = StartupClock::now();
        ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, StartupEnvironment(folder.Path()));
        const auto deadline = start + std::chrono::seconds(30);
        bool ready = false;
        while (!(ready = BenchLogSaysReady(log))) {
            if (StartupClock::now() > deadline || program.HasEnded())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double readyMs = std::chrono::duration<double, std::milli>(StartupClock::now() - start).count();
        program.Kill();
        if (!ready) {
            state.SkipWithError("Scrivlet never logged application.ready.");
            break;
        }
        const double bare = BareStartAndExitMs();
        state.SetIterationTime(readyMs / 1000.0);
        readyTotal += readyMs;
        bareTotal += bare;
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["ready_ms"] = readyTotal / static_cast<double>(runs);
    state.counters["bare_start_exit_ms"] = bareTotal / static_cast<double>(runs);
    state.counters["ratio"] = readyTotal / bareTotal;
}
BENCHMARK(BM_StartToReadyBesideBareStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleResidentSetBesideBareProgram(benchmark::State& state)
{
    for (auto _ : state) {
        TemporaryDirectory folder;
        ProgramProcess* program = nullptr;
        std::unique_ptr<ProgramProcess> holder;
        if (StartToFirstFrameMs(program, holder, folder.Path()) < 0) {
            state.SkipWithError("Scrivlet presented no frame.");
            break;
        }
        ProgramProcess bare("/proc/self/exe", {}, { { BareProgramVariable, "idle" } });
        // Both settle: the program goes idle after its first frames.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double programMb = static_cast<double>(program->ResidentBytes()) / (1024.0 * 1024.0);
        const double bareMb = static_cast<double>(bare.ResidentBytes()) / (1024.0 * 1024.0);
        program->Kill();
        state.counters["idle_rss_mb"] = programMb;
        state.counters["bare_rss_mb"] = bareMb;
        state.counters["ratio"] = bareMb > 0 ? programMb / bareMb : 0;
    }
}
BENCHMARK(BM_IdleResidentSetBesideBareProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

// Idle memory of the program as users run it, without the desktop picture
// the benchmarks above have the layer write (its writer holds a screenful of
// its own): on the virtual desktop's 1920 x 1080 display, and on a private X
// server of 1920 x 1080 and of 3840 x 2160. Idle is one second after the
// "application.ready" log line, settled five seconds after it (past the three
// seconds after which an idle window gives its CPU frame back); the bare
// program idles beside it.
void BM_IdleResidentSetOnDesktopBesideBareProgram(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const bool onX = state.range(0) != 0;
    for (auto _ : state) {
        std::optional<Tovalin::Testing::XvfbServer> server;
        if (onX)
            server.emplace(width, height);
        TemporaryDirectory folder;
        std::vector<std::pair<std::string, std::string>> environment = StartupEnvironment(folder.Path());
        std::erase_if(environment, [](const auto& entry) {
            return entry.first == "TOVALIN_COMPAT_SCREENSHOT" || entry.first == "DISPLAY";
        });
        environment.emplace_back("DISPLAY", onX ? server->Display() : std::string());
        environment.emplace_back("TOVALIN_COMPAT_DESKTOP", onX ? "x11" : "virtual");
        const std::filesystem::path log = folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "Logs" / "Scrivlet.log";
        const StartupClock::time_point start = StartupClock::now();
        ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, environment);
        const auto deadline = start + std::chrono::seconds(30);
        bool ready = false;
        while (!(ready = BenchLogSaysReady(log))) {
            if (StartupClock::now() > deadline || program.HasEnded())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double readyMs = std::chrono::duration<double, std::milli>(StartupClock::now() - start).count();
        if (!ready) {
            state.SkipWithError("Scrivlet never logged application.ready.");
            break;
        }
        ProgramProcess bare("/proc/self/exe", {}, { { BareProgramVariable, "idle" } });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double programMb = static_cast<double>(program.ResidentBytes()) / (1024.0 * 1024.0);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double settledMb = static_cast<double>(program.ResidentBytes()) / (1024.0 * 1024.0);
        const double bareMb = static_cast<double>(bare.ResidentBytes()) / (1024.0 * 1024.0);
        program.Kill();
        state.counters["ready_ms"] = readyMs;
        state.counters["idle_rss_mb"] = programMb;
        state.counters["settled_rss_mb"] = settledMb;
        state.counters["bare_rss_mb"] = bareMb;
        state.counters["ratio"] = bareMb > 0 ? programMb / bareMb : 0;
    }
}
BENCHMARK(BM_IdleResidentSetOnDesktopBesideBareProgram)
    ->ArgNames({ "x11", "width", "height" })
    ->Args({ 0, 1920, 1080 })
    ->Args({ 1, 1920, 1080 })
    ->Args({ 1, 3840, 2160 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

#endif
