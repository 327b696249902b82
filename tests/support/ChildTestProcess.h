#pragma once

#include "tests/support/ProgramProcess.h"

// Runs one test of this test executable in a process of its own, for tests
// that need a second process (named kernel objects, pipes between
// processes). The child is this executable started again with an
// environment variable naming its role, so no other program is needed; a
// child test reads its role with ChildTestRole() and skips itself when it
// has none.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Tovalin::Testing {

inline constexpr const char* ChildTestRoleVariable = "TOVALIN_TEST_CHILD_ROLE";

// The role this process was started with, or none in a normal test run.
std::optional<std::string> ChildTestRole();

class ChildTestProcess {
public:
    // Starts `/proc/self/exe --gtest_filter=<testName>` with the role and
    // the extra variables added to this process's environment.
    ChildTestProcess(const std::string& testName, const std::string& role,
        const std::vector<std::pair<std::string, std::string>>& environment = {});

    pid_t Pid() const { return m_process.Pid(); }

    // The child's exit code once it ends; none when it did not end in time
    // (it is then killed) or ended by a signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout) { return m_process.Wait(timeout); }

    // Ends the child at once, as a crash would, and reaps it.
    void Kill() { m_process.Kill(); }

private:
    // Kills a child that is still running when the object goes.
    ProgramProcess m_process;
};

} // namespace Tovalin::Testing
