#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {

namespace {

// How often a server that has not ended is asked again, how often it is
// looked at, and when it is killed instead.
constexpr std::chrono::milliseconds XvfbTerminationRepeat(250);
constexpr std::chrono::milliseconds XvfbTerminationPoll(5);
constexpr std::chrono::seconds XvfbTerminationLimit(10);

// Xvfb writes its display number and a newline once it accepts clients.
std::string ReadDisplayNumber(int descriptor)
{
    std::string text;
    // Generous: on a loaded machine the server's start (its keymap compiled
    // by xkbcomp among it) has taken over 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("Xvfb did not report its display in time");
        pollfd waiting { descriptor, POLLIN, 0 };
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[32];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0)
            throw std::runtime_error("Xvfb ended before reporting its display");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

} // namespace

XvfbServer::XvfbServer(int width, int height)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string descriptor = std::to_string(pipeEnds[1]);
    const pid_t parent = getpid();
    m_process = fork();
    if (m_process == 0) {
        // The server goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        fcntl(pipeEnds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", "+extension", "COMPOSITE", "+extension", "RANDR", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (m_process < 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    try {
        // Read as a number: the server's line is digits only, and g++ 12 at
        // -O3 misreads string concatenations here as overlapping copies.
        const std::string number = ReadDisplayNumber(pipeEnds[0]);
        std::size_t digits = 0;
        const int display = std::stoi(number, &digits);
        if (digits != number.size() || display < 0)
            throw std::runtime_error("Xvfb reported no display number");
        char name[16];
        std::snprintf(name, sizeof name, ":%d", display);
        m_display = name;
    } catch (...) {
        close(pipeEnds[0]);
        kill(m_process, SIGKILL);
        waitpid(m_process, nullptr, 0);
        throw;
    }
    close(pipeEnds[0]);
}

XvfbServer::~XvfbServer()
{
    if (m_process <= 0)
        return;
    // Xvfb looks for a termination request just before it sleeps, and its
    // sleep lasts until its next timer, minutes away: a SIGTERM that lands
    // between the look and the sleep (as when the last client has just
    // left) is lost. Asking again wakes it; one that still will not end is
    // killed rather than waited for without end.
    const auto giveUp = std::chrono::steady_clock::now() + XvfbTerminationLimit;
    auto nextRequest = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp) {
            kill(m_process, SIGKILL);
            while (waitpid(m_process, nullptr, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        if (now >= nextRequest) {
            kill(m_process, SIGTERM);
            nextRequest = now + XvfbTerminationRepeat;
        }
        const pid_t ended = waitpid(m_process, nullptr, WNOHANG);
        if (ended == m_process || (ended < 0 && errno != EINTR))
            return;
        std::this_thread::sleep_for(XvfbTerminationPoll);
    }
}

xcb_connection_t* XvfbServer::Connect() const
{
    xcb_connection_t* connection = xcb_connect(m_display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        throw std::runtime_error("cannot connect to Xvfb at " + m_display);
    }
    return connection;
}

} // namespace Tovalin::Testing
