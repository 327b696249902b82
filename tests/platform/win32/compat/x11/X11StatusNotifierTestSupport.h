#pragma once

// A session bus of the tests' own and the desktop's side of the
// StatusNotifierItem protocol: a watcher stand-in that records who registers,
// and a host's calls on an item (its properties and methods).

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// dbus-daemon on a private address, gone with the test process. It starts
// no services on demand: a name has an owner only when a test started one.
class X11TestSessionBus {
public:
    X11TestSessionBus()
    {
        char folder[] = "/tmp/tovalin-test-bus-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("cannot make a folder for dbus-daemon");
        m_folder = folder;
        const std::string configuration = m_folder + "/session.conf";
        {
            std::ofstream file(configuration);
            file << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir="
                 << m_folder
                 << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                    "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        }
        const std::string configurationOption = "--config-file=" + configuration;
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe for dbus-daemon");
        const std::string descriptor = "--print-address=" + std::to_string(pipeEnds[1]);
        const pid_t parent = getpid();
        m_process = fork();
        if (m_process == 0) {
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
            execlp("dbus-daemon", "dbus-daemon", configurationOption.c_str(), "--nofork", "--nopidfile",
                descriptor.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting { pipeEnds[0], POLLIN, 0 };
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            m_address.append(buffer, static_cast<std::size_t>(count));
        }
        close(pipeEnds[0]);
        if (m_address.find('\n') == std::string::npos)
            throw std::runtime_error("dbus-daemon did not report its address");
        m_address.resize(m_address.find('\n'));
    }

    ~X11TestSessionBus()
    {
        kill(m_process, SIGTERM);
        waitpid(m_process, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::string& Address() const { return m_address; }

    // A new connection to the bus; the caller closes it.
    sd_bus* Connect() const
    {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, m_address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0
            || sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            throw std::runtime_error("cannot connect to the tests' session bus");
        }
        return bus;
    }

private:
    pid_t m_process = -1;
    std::string m_folder;
    std::string m_address;
};

// A session bus address whose socket takes connections and never answers,
// as a bus whose daemon hangs, or a socket left for a bus that never starts.
class X11SilentSessionBus {
public:
    X11SilentSessionBus()
    {
        char folder[] = "/tmp/tovalin-silent-bus-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("cannot make a folder for the silent bus");
        m_folder = folder;
        const std::string path = m_folder + "/bus";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            throw std::runtime_error("the silent bus's path is too long");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connections wait in the backlog, never accepted: each connects, and
        // what it writes is never read.
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
            || listen(m_socket, 64) != 0)
            throw std::runtime_error("cannot listen on the silent bus's socket");
        m_address = "unix:path=" + path;
    }

    ~X11SilentSessionBus()
    {
        close(m_socket);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    X11SilentSessionBus(const X11SilentSessionBus&) = delete;
    X11SilentSessionBus& operator=(const X11SilentSessionBus&) = delete;

    const std::string& Address() const { return m_address; }

private:
    int m_socket = -1;
    std::string m_folder;
    std::string m_address;
};

// The session bus of every X11 test in the process: the layer connects to
// the session bus once, so all of them must share the one it found.
inline X11TestSessionBus& X11SharedTestSessionBus()
{
    static X11TestSessionBus* const bus = [] {
        auto* started = new X11TestSessionBus();
        setenv("DBUS_SESSION_BUS_ADDRESS", started->Address().c_str(), 1);
        return started;
    }();
    return *bus;
}

// Owns org.kde.StatusNotifierWatcher while it lives and records each
// RegisterStatusNotifierItem as (sender, service).
class X11TestStatusNotifierWatcher {
public:
    explicit X11TestStatusNotifierWatcher(const X11TestSessionBus& bus)
        : m_bus(bus.Connect())
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", &OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        sd_bus_add_object_vtable(m_bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", table, this);
        if (sd_bus_request_name(m_bus, "org.kde.StatusNotifierWatcher", 0) < 0)
            throw std::runtime_error("the watcher stand-in cannot take its name");
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                while (sd_bus_process(m_bus, nullptr) > 0) {
                }
                sd_bus_wait(m_bus, 10'000);
            }
        });
    }

    ~X11TestStatusNotifierWatcher()
    {
        m_stop.store(true);
        m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }

    X11TestStatusNotifierWatcher(const X11TestStatusNotifierWatcher&) = delete;
    X11TestStatusNotifierWatcher& operator=(const X11TestStatusNotifierWatcher&) = delete;

    std::vector<std::pair<std::string, std::string>> Registered() const
    {
        std::lock_guard lock(m_mutex);
        return m_registered;
    }

private:
    static int OnRegister(sd_bus_message* message, void* self, sd_bus_error*)
    {
        const char* service = nullptr;
        if (sd_bus_message_read(message, "s", &service) < 0)
            return -EINVAL;
        auto& watcher = *static_cast<X11TestStatusNotifierWatcher*>(self);
        {
            std::lock_guard lock(watcher.m_mutex);
            watcher.m_registered.emplace_back(sd_bus_message_get_sender(message), service);
        }
        return sd_bus_reply_method_return(message, "");
    }

    sd_bus* m_bus;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_registered;
    std::thread m_thread;
};

// A host's calls on one item (service, path), each a blocking round trip.
class X11TestStatusNotifierHost {
public:
    X11TestStatusNotifierHost(const X11TestSessionBus& bus, std::string service, std::string path)
        : m_bus(bus.Connect())
        , m_service(std::move(service))
        , m_path(std::move(path))
    {
    }
    ~X11TestStatusNotifierHost() { sd_bus_flush_close_unref(m_bus); }
    X11TestStatusNotifierHost(const X11TestStatusNotifierHost&) = delete;
    X11TestStatusNotifierHost& operator=(const X11TestStatusNotifierHost&) = delete;

    // A string property; none when the item does not answer.
    std::optional<std::string> Text(const char* property) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* value = nullptr;
        std::optional<std::string> text;
        if (sd_bus_get_property_string(m_bus, m_service.c_str(), m_path.c_str(), "org.kde.StatusNotifierItem", property,
                &error, &value)
            >= 0)
            text = value;
        std::free(value);
        sd_bus_error_free(&error);
        return text;
    }

    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> argb;
    };

    // The title of the ToolTip property (icon name, pictures, title, text).
    std::optional<std::string> ToolTipTitle() const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::string> title;
        const char* iconName = nullptr;
        const char* read = nullptr;
        if (sd_bus_get_property(m_bus, m_service.c_str(), m_path.c_str(), "org.kde.StatusNotifierItem", "ToolTip",
                &error, &reply, "(sa(iiay)ss)")
                >= 0
            && sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") > 0
            && sd_bus_message_read(reply, "s", &iconName) >= 0 && sd_bus_message_skip(reply, "a(iiay)") >= 0
            && sd_bus_message_read(reply, "s", &read) >= 0)
            title = read;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return title;
    }

    // The first picture of IconPixmap.
    std::optional<Pixmap> Icon() const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<Pixmap> pixmap;
        if (sd_bus_get_property(m_bus, m_service.c_str(), m_path.c_str(), "org.kde.StatusNotifierItem", "IconPixmap",
                &error, &reply, "a(iiay)")
            >= 0
            && sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0
            && sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
            Pixmap read;
            const void* bytes = nullptr;
            std::size_t size = 0;
            if (sd_bus_message_read(reply, "ii", &read.width, &read.height) >= 0
                && sd_bus_message_read_array(reply, 'y', &bytes, &size) >= 0) {
                const auto* begin = static_cast<const std::uint8_t*>(bytes);
                read.argb.assign(begin, begin + size);
                pixmap = std::move(read);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return pixmap;
    }

    // Calls a method taking (x, y); whether the item answered without error.
    bool Call(const char* method, std::int32_t x, std::int32_t y) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const bool answered = sd_bus_call_method(m_bus, m_service.c_str(), m_path.c_str(), "org.kde.StatusNotifierItem",
                                  method, &error, nullptr, "ii", x, y)
            >= 0;
        sd_bus_error_free(&error);
        return answered;
    }

private:
    sd_bus* m_bus;
    std::string m_service;
    std::string m_path;
};

} // namespace Tovalin::Testing
