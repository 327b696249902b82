#pragma once

// The desktop's input method server for the tests: fcitx5 on the test's
// display with a session bus of its own, asked through its dbus addon which
// input contexts it has and which has the focus.

#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Tovalin::Testing {

// fcitx5 on the test server and a bus of the test's own. By default the
// keyboard engine's word hints are on: typed letters stay in an on-the-spot
// pre-edit until committed. Given an input method (as "keyboard-us-intl"),
// the profile has that one alone, as a user who chose it has. The dbus addon
// answers which input contexts have the focus.
class X11Fcitx {
public:
    explicit X11Fcitx(const std::string& display, const std::string& onlyInputMethod = {})
    {
        const std::filesystem::path configuration = m_folder.Path() / "config";
        std::filesystem::create_directories(configuration / "fcitx5" / "conf");
        if (onlyInputMethod.empty())
            std::ofstream(configuration / "fcitx5" / "conf" / "keyboard.conf") << "EnableHintByDefault=True\n";
        else
            std::ofstream(configuration / "fcitx5" / "profile")
                << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" << onlyInputMethod
                << "\n\n[Groups/0/Items/0]\nName=" << onlyInputMethod << "\nLayout=\n\n[GroupOrder]\n0=Default\n";
        std::ofstream(configuration / "fcitx5" / "conf" / "xim.conf") << "UseOnTheSpot=True\n";
        const std::string bus = m_bus.Address();
        const std::string data = (m_folder.Path() / "data").string();
        const pid_t parent = getpid();
        m_process = fork();
        if (m_process == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            setenv("XDG_CONFIG_HOME", configuration.c_str(), 1);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("fcitx5", "fcitx5", "--disable=all", "--enable=xim,xcb,keyboard,spell,dbus,classicui",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        m_connection = m_bus.Connect();
    }

    ~X11Fcitx()
    {
        sd_bus_flush_close_unref(m_connection);
        Kill(SIGTERM);
    }

    // Stops the server where it is (SIGSTOP): what it was sent stays unread.
    void Stop() const
    {
        if (m_process > 0)
            kill(m_process, SIGSTOP);
    }

    // Lets a stopped server go on (SIGCONT), with what it was sent meanwhile.
    void Continue() const
    {
        if (m_process > 0)
            kill(m_process, SIGCONT);
    }

    // Ends the server as a crash would (SIGKILL) or as it is asked to.
    void Kill(int signal)
    {
        if (m_process <= 0)
            return;
        kill(m_process, signal);
        // A stopped server takes no signal but SIGKILL until it goes on.
        kill(m_process, SIGCONT);
        waitpid(m_process, nullptr, 0);
        m_process = -1;
    }

    // The server's account of its input contexts; empty while it does not answer.
    std::string DebugInfo() const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string info;
        if (sd_bus_call_method(m_connection, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                "DebugInfo", &error, &reply, "")
            >= 0) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr)
                info = text;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return info;
    }

    // Whether one of the server's XIM input contexts has the focus.
    bool XimFocused() const
    {
        const std::string info = DebugInfo();
        return info.find("frontend:xim") != std::string::npos && info.find("focus:1") != std::string::npos;
    }

    // The name of the XIM input context that has the focus; empty when none has.
    std::string FocusedXimContext() const
    {
        const std::string info = DebugInfo();
        for (std::size_t line = 0; line < info.size();) {
            const std::size_t end = std::min(info.find('\n', line), info.size());
            const std::string text = info.substr(line, end - line);
            const std::size_t name = text.find("IC [");
            if (name != std::string::npos && text.find("frontend:xim") != std::string::npos
                && text.find("focus:1") != std::string::npos)
                return text.substr(name + 4, text.find(']', name) - name - 4);
            line = end + 1;
        }
        return {};
    }

    // How many XIM input contexts the server has.
    std::size_t XimContexts() const
    {
        const std::string info = DebugInfo();
        std::size_t count = 0;
        for (std::size_t at = info.find("frontend:xim"); at != std::string::npos; at = info.find("frontend:xim", at + 1))
            ++count;
        return count;
    }

private:
    TemporaryDirectory m_folder;
    X11TestSessionBus m_bus;
    pid_t m_process = -1;
    sd_bus* m_connection = nullptr;
};

inline bool X11FcitxInstalled()
{
    return std::system("command -v fcitx5 >/dev/null 2>&1") == 0;
}

} // namespace Tovalin::Testing
