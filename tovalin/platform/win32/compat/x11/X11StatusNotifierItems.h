#pragma once

// Notification icons offered as StatusNotifierItems where a
// StatusNotifierWatcher runs on the session bus: each icon is an object of
// this process's bus connection, registered with the watcher by its path,
// and registered again whenever a watcher starts. The connection is used on
// a worker thread of its own only; other threads hand it work through a
// queue. Everything a peer sends is checked before use.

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

class X11StatusNotifierItems {
public:
    X11StatusNotifierItems();
    ~X11StatusNotifierItems();
    X11StatusNotifierItems(const X11StatusNotifierItems&) = delete;
    X11StatusNotifierItems& operator=(const X11StatusNotifierItems&) = delete;

    // Whether a watcher runs now; connects to the session bus on the first
    // call (a process without one keeps the tray protocol). With
    // `waitForAnswer` it waits (a few seconds at most) until the bus has told
    // whether one runs; without, a bus still to answer counts as none.
    bool WatcherPresent(bool waitForAnswer = true);

    // Adds or changes the item of (window, id); a picture that is empty
    // keeps the one it has unless `newPicture`.
    void Update(HWND window, UINT id, const std::string& toolTip, X11TrayIconImage picture, bool newPicture);
    void Remove(HWND window, UINT id);

    // The object path of (window, id)'s item; empty when it has none.
    std::string PathOf(HWND window, UINT id) const;

private:
    struct Item {
        HWND window = nullptr;
        UINT id = 0;
        std::string path;
        std::string title;
        X11TrayIconImage picture;
        sd_bus_slot* slot = nullptr;
    };

    void Run();
    bool Connect();
    void Post(std::function<void()> work);
    void RunPosted();
    void RegisterItem(const std::string& path);
    void ExportItem(Item& item);
    void WatcherChanged(bool present);
    void Answered();

    static const sd_bus_vtable* ItemTable();
    static int OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnNameHasOwner(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
        sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnActivate(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnSecondaryActivate(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnContextMenu(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnScroll(sd_bus_message* message, void* self, sd_bus_error* error);
    enum class SniAction { Activate, SecondaryActivate, ContextMenu };
    int Act(sd_bus_message* message, SniAction action);
    const Item* FindLocked(const char* path) const;

    // Only the worker thread touches the bus.
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_ownerMatch = nullptr;
    int m_wakeFd = -1;
    std::thread m_worker;
    std::atomic<bool> m_stop { false };
    // The worker serves the bus; work posted without one is dropped.
    std::atomic<bool> m_serving { false };

    std::mutex m_startMutex;
    std::condition_variable m_started;
    bool m_startTried = false;
    // The bus has told whether a watcher runs, or there is no bus to ask.
    bool m_answered = false;
    std::atomic<bool> m_watcherPresent { false };

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    std::vector<std::unique_ptr<Item>> m_items;
    std::uint64_t m_nextItem = 1;
};

} // namespace Win32Compat::Internal
