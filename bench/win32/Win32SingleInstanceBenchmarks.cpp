// A second launch of a single-instance application: from starting the
// process until the primary's activation callback has its arguments,
// beside the bare cost of starting the same executable that exits at once.

#include "tests/win32/ApplicationSessionHarness.h"
#include "tovalin/win32/Win32ApplicationSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* SingleInstanceBenchRole = "TOVALIN_BENCH_SINGLE_INSTANCE_ROLE";
constexpr const char* SingleInstanceBenchId = "TOVALIN_BENCH_SINGLE_INSTANCE_ID";

constexpr const char* SingleInstanceChildBenchmark = "SingleInstanceChildRole";

// What a spawned copy of this executable does, from the benchmark library's
// main like any launch: one exits at once, the other forwards one launch
// and exits with the session's status.
void RunSingleInstanceChildRole(benchmark::State& state)
{
    for (auto _ : state) {
    }
    if (std::string_view(std::getenv(SingleInstanceBenchRole)) == "exit")
        std::_Exit(0);
    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    const char* id = std::getenv(SingleInstanceBenchId);
    const Tovalin::PlatformApplicationSessionResult result = Tovalin::Platform::Win32::CreateWin32ApplicationSession(
        Tovalin::Testing::SessionTestOptions(id ? id : "", { "--bench", "file.png" }), nullptr, handler, wakeHandle);
    std::_Exit(static_cast<int>(result.status));
}

// Registered only in the spawned copies, so normal runs never list it.
[[maybe_unused]] const bool g_singleInstanceChildRegistered = [] {
    if (std::getenv(SingleInstanceBenchRole) == nullptr)
        return false;
    benchmark::RegisterBenchmark(SingleInstanceChildBenchmark, RunSingleInstanceChildRole)->Iterations(1);
    return true;
}();

pid_t SpawnSelf(const std::string& role, const std::string& id)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(SingleInstanceBenchRole) + "=" + role);
    environment.push_back(std::string(SingleInstanceBenchId) + "=" + id);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--benchmark_filter=^") + SingleInstanceChildBenchmark;
    char* argv[] = { program.data(), filter.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies' own benchmark reports would mix into this one's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void BM_StartExecutableThatExitsAtOnce(benchmark::State& state)
{
    for (auto _ : state) {
        const pid_t pid = SpawnSelf("exit", "");
        if (pid < 0 || WaitForExit(pid) != 0) {
            state.SkipWithError("the child did not start and exit");
            return;
        }
    }
}
BENCHMARK(BM_StartExecutableThatExitsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SecondLaunchUntilPrimaryActivation(benchmark::State& state)
{
    Tovalin::Testing::SessionPrimaryHarness primary(Tovalin::Testing::UniqueSessionTestId("bench"));
    if (!primary.result.session) {
        state.SkipWithError("this process could not become the primary");
        return;
    }
    primary.result.session->StartActivationDelivery();
    for (auto _ : state) {
        const std::size_t before = primary.activations.size();
        const pid_t pid = SpawnSelf("forward", primary.Id());
        if (pid < 0 || !primary.PumpUntilDelivered(before + 1)) {
            state.SkipWithError("the launch did not reach the primary");
            return;
        }
        state.PauseTiming();
        const int status = WaitForExit(pid);
        state.ResumeTiming();
        if (status != static_cast<int>(Tovalin::PlatformApplicationSessionStatus::Forwarded)) {
            state.SkipWithError("the second launch did not report that it forwarded");
            return;
        }
    }
}
BENCHMARK(BM_SecondLaunchUntilPrimaryActivation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
