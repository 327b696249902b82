#pragma once

// Runs another program of the build (the real Scrivlet, a bare program) in a
// process of its own, for end-to-end tests and start-up benchmarks.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Tovalin::Testing {

class ProgramProcess {
public:
    // Starts `program` with the arguments after it and the variables added
    // to this process's environment (a variable named again replaces the old value).
    ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::pair<std::string, std::string>>& environment);
    // Kills a program that is still running.
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // The exit code once the program ends; none when it did not end in time
    // (it is then killed) or ended by a signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Whether it has ended, without waiting.
    bool HasEnded();
    void Signal(int signal) const;
    void Kill();
    // The resident set size from /proc, 0 when it cannot be read.
    std::uint64_t ResidentBytes() const;
    // Whether a thread of it is running, waiting for a processor or for the
    // disk: it still has work in hand. False once it has ended.
    bool Working() const;

private:
    pid_t m_pid = -1;
    int m_processDescriptor = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// A started program's home, runtime, temporary, configuration and data
// folders, all below `root`, so that nothing it keeps for its user (registry,
// named objects, settings, log) reaches the real user's. The temporary folder
// too is its own: the user's shared one belongs to every test and program
// running at the same time.
inline std::vector<std::pair<std::string, std::string>> ProgramUserFolders(const std::filesystem::path& root)
{
    for (const char* folder : { "runtime", "tmp" }) {
        std::filesystem::create_directories(root / folder);
        std::filesystem::permissions(root / folder, std::filesystem::perms::owner_all);
    }
    return {
        { "HOME", root.string() },
        { "XDG_RUNTIME_DIR", (root / "runtime").string() },
        { "TMPDIR", (root / "tmp").string() },
        { "XDG_CONFIG_HOME", (root / "config").string() },
        { "XDG_DATA_HOME", (root / "data").string() },
    };
}

} // namespace Tovalin::Testing
