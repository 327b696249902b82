// A second launch of a single-instance application: from starting the
// process until the primary's activation callback has its arguments,
// beside the bare cost of starting the same executable that exits at once.

#include "tests/platform/win32/ApplicationSessionHarness.h"
#include "tovalin/platform/win32/Win32ApplicationSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* SingleInstanceBenchRole = "TOVALIN_BENCH_SINGLE_INSTANCE_ROLE";
constexpr const char* SingleInstanceBenchId = "TOVALIN_BENCH_SINGLE_INSTANCE_ID";

// The spawned copies of this executable act before the benchmark library's
// main: one exits at once, the other forwards one launch and exits with
// the session's status.
[[maybe_unused]] const bool g_singleInstanceChildRole = [] {
    const char* role = std::getenv(SingleInstanceBenchRole);
    if (role == nullptr)
        return false;
    if (std::string_view(role) == "exit")
        std::_Exit(0);
    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    const char* id = std::getenv(SingleInstanceBenchId);
    const Tovalin::PlatformApplicationSessionResult result = Tovalin::Platform::Win32::CreateWin32ApplicationSession(
        Tovalin::Testing::SessionTestOptions(id ? id : "", { "--bench", "file.png" }), nullptr, handler, wakeHandle);
    std::_Exit(static_cast<int>(result.status));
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
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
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
