#include "tests/support/ChildTestProcess.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tovalin::Testing {

std::optional<std::string> ChildTestRole()
{
    const char* role = std::getenv(ChildTestRoleVariable);
    if (role == nullptr || role[0] == '\0')
        return std::nullopt;
    return std::string(role);
}

ChildTestProcess::ChildTestProcess(const std::string& testName, const std::string& role,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(ChildTestRoleVariable) + "=" + role);
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + testName;
    std::string brief = "--gtest_brief=1";
    char* argv[] = {program.data(), filter.data(), brief.data(), nullptr};
    const int result = ::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data());
    if (result != 0)
        throw std::runtime_error("Could not start the child test process.");
    m_processDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

ChildTestProcess::~ChildTestProcess()
{
    Kill();
    if (m_processDescriptor >= 0)
        ::close(m_processDescriptor);
}

std::optional<int> ChildTestProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!m_reaped) {
        pollfd entry {m_processDescriptor, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            Kill();
            return std::nullopt;
        }
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    if (!WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}

void ChildTestProcess::Kill()
{
    if (m_reaped || m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

} // namespace Tovalin::Testing
