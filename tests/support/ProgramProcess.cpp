#include "tests/support/ProgramProcess.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tovalin::Testing {

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& added : environment)
            replaced = replaced || added.first == name;
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<std::string> words { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int result = ::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (result != 0)
        throw std::runtime_error("Could not start " + program + ": " + std::strerror(result));
    m_processDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

ProgramProcess::~ProgramProcess()
{
    Kill();
    if (m_processDescriptor >= 0)
        ::close(m_processDescriptor);
}

std::optional<int> ProgramProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!m_reaped) {
        pollfd entry { m_processDescriptor, POLLIN, 0 };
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

bool ProgramProcess::HasEnded()
{
    if (m_reaped)
        return true;
    pollfd entry { m_processDescriptor, POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0;
}

void ProgramProcess::Signal(int signal) const
{
    if (!m_reaped && m_pid > 0)
        ::kill(m_pid, signal);
}

void ProgramProcess::Kill()
{
    if (m_reaped || m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

std::uint64_t ProgramProcess::ResidentBytes() const
{
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

bool ProgramProcess::Working() const
{
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(m_pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name in parentheses, which may hold any character.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 2 >= line.size())
            continue;
        const char state = line[nameEnd + 2];
        if (state == 'R' || state == 'D')
            return true;
    }
    return false;
}

} // namespace Tovalin::Testing
