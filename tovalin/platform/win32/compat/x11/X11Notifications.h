#pragma once

// Balloons shown as desktop notifications through the notification server
// on the session bus (org.freedesktop.Notifications). The server's answers
// come back as the balloon's callback messages: a click on the notification
// as NIN_BALLOONUSERCLICK, its expiry or dismissal as NIN_BALLOONTIMEOUT.
// Like the StatusNotifierItems, the bus connection belongs to a worker
// thread of its own; a caller that shows a balloon waits for the server's
// answer there. Only the server that gave a notification its id may end it.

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

    // Shows (or replaces) the notification of the shell's icon (window, id);
    // whether the server took it. Calls into GDI for the picture: the caller
    // holds no lock of the layer.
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
    };
    struct Pending;

    X11Notifications() = default;
    ~X11Notifications() = default;

    void Start();
    void Run();
    bool Connect();
    bool Post(std::function<void()> work);
    void RunPosted();
    void Notify(Pending& pending);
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

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    std::vector<Shown> m_shown;
};

} // namespace Win32Compat::Internal
