#pragma once

// Starts this test executable again as a child with a role chosen by
// environment variables, so two-process tests need no second program.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Tovalin::Testing {

class TestChildProcess {
public:
    // Runs `/proc/self/exe --gtest_filter=<filter>` with the parent's
    // environment plus `variables`; its standard output is discarded.
    TestChildProcess(const std::string& filter, const std::map<std::string, std::string>& variables);
    ~TestChildProcess();

    TestChildProcess(const TestChildProcess&) = delete;
    TestChildProcess& operator=(const TestChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The exit code once the child has ended, without waiting.
    std::optional<int> TryExitCode();
    // Waits up to `timeout` for the exit code; none when it did not end
    // normally in time.
    std::optional<int> WaitExitCode(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Kill();

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    bool m_reaped = false;
};

} // namespace Tovalin::Testing
