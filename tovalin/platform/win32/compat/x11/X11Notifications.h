#pragma once

// Balloons shown as desktop notifications through the notification server
// on the session bus (org.freedesktop.Notifications). The server's answers
// come back as the balloon's callback messages: a click on the notification
// as NIN_BALLOONUSERCLICK, its expiry or dismissal as NIN_BALLOONTIMEOUT.
// Like the StatusNotifierItems, the bus connection belongs to a worker
// thread of its own. A caller that shows a balloon never waits for the
// server: its show is announced (NIN_BALLOONSHOW) when the server has taken
// it, and a balloon the server refuses or never answers for ends as timed
// out. Only the server that gave a notification its id may end it.

#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/x11/X11TrayIconImage.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Win32Compat::Internal {

class X11Notifications {
public:
    // The process's one connection to the notification server, made on
    // first use; it lives to the end of the process.
    static X11Notifications& Instance();

    X11Notifications(const X11Notifications&) = delete;
    X11Notifications& operator=(const X11Notifications&) = delete;

    // Sends the balloon (window, id) shows to the server as its
    // notification, replacing the one it showed before; false when it
    // cannot be sent (no session bus, or too many balloons are waiting for
    // the server's answer). Calls into GDI for the picture: the caller holds
    // no lock of the layer.
    bool Show(HWND window, UINT id, const Testing::NotifyBalloonRecord& balloon, HICON picture);

    // The shell's icon (window, id) changed: when it no longer shows a
    // balloon, its notification is closed.
    void IconChanged(HWND window, UINT id);

    // The server's id for (window, id)'s notification; 0 when it has none.
    std::uint32_t ServerIdOf(HWND window, UINT id) const;

private:
    struct Shown {
        HWND window = nullptr;
        UINT id = 0;
        std::uint32_t serverId = 0;
        // The unique bus name of the server that gave the id.
        std::string server;
        // The balloon it shows.
        std::uint64_t serial = 0;
    };
    struct Pending;

    X11Notifications() = default;
    ~X11Notifications() = default;

    void Start();
    void Run();
    bool Connect();
    bool Post(std::function<void()> work);
    void RunPosted();
    void AskCapabilities(const std::shared_ptr<Pending>& pending);
    void Notify(const std::shared_ptr<Pending>& pending, bool markup);
    // The server's answer to a balloon's Notify: its id, 0 when it refused
    // or did not answer.
    void Answered(Pending& pending, std::uint32_t serverId, const std::string& server);
    int CallAsync(sd_bus_message* call, sd_bus_message_handler_t handler, const std::shared_ptr<Pending>& pending);
    static int OnCapabilities(sd_bus_message* reply, void* holder, sd_bus_error* error);
    static int OnNotified(sd_bus_message* reply, void* holder, sd_bus_error* error);
    void Close(const std::string& server, std::uint32_t serverId);
    void Ended(const char* sender, std::uint32_t serverId, UINT event);

    static int OnSignal(sd_bus_message* message, void* self, sd_bus_error* error);

    // Only the worker thread touches the bus.
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_signalMatch = nullptr;
    int m_wakeFd = -1;
    std::thread m_worker;
    std::atomic<bool> m_serving { false };

    std::mutex m_startMutex;
    std::condition_variable m_started;
    bool m_startTried = false;
    bool m_startDone = false;

    // Balloons sent and not yet answered, bounded so that a server that
    // never answers cannot make them pile up.
    std::atomic<int> m_waiting { 0 };

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    std::vector<Shown> m_shown;
};

} // namespace Win32Compat::Internal
