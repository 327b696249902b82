#pragma once

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Tovalin {
class AutomationPeer;
}

namespace Tovalin::Platform::Win32 {

// Shows one native window's automation tree to accessibility clients. Their
// calls arrive on other threads and are carried to the window's UI thread
// with the private message WM_APP + 302, whose lParam names a call this
// bridge entered in its own table of pending calls: a message naming
// anything else, such as a forged one from another process, runs nothing.
class Win32AutomationBridge {
public:
    static constexpr UINT AutomationCallMessage = 0x812E;
    static constexpr DWORD CallTimeoutMs = 5000;

    // Throws std::invalid_argument when the handle is null or not a window.
    explicit Win32AutomationBridge(HWND window);
    ~Win32AutomationBridge();

    Win32AutomationBridge(const Win32AutomationBridge&) = delete;
    Win32AutomationBridge& operator=(const Win32AutomationBridge&) = delete;

    // Null detaches the root. Throws std::invalid_argument, changing nothing,
    // when the peer does not provide the root operations.
    void SetRoot(std::shared_ptr<AutomationPeer> root);
    bool HasRoot() const;

    // WM_GETOBJECT: 0 when the bridge has nothing to offer, so the window
    // procedure falls back to DefWindowProcW.
    LRESULT HandleGetObject(WPARAM wParam, LPARAM lParam);

    // WM_APP + 302 on the UI thread: runs the pending call the id names and
    // answers 1; 0 when there is no root or the id names no pending call.
    LRESULT ExecutePendingCall(LPARAM callId);

    // Runs the function on the window's UI thread and answers its result:
    // directly on that thread, else through WM_APP + 302 with a bounded wait.
    // Answers failure when there is no root, the window is gone or the UI
    // thread did not answer in time.
    HRESULT Invoke(std::function<HRESULT()> function);

private:
    struct PendingCall;

    HWND m_window;
    DWORD m_uiThreadId;
    mutable std::mutex m_mutex;
    std::shared_ptr<AutomationPeer> m_root;
    std::unordered_map<std::uint64_t, std::shared_ptr<PendingCall>> m_pendingCalls;
};

} // namespace Tovalin::Platform::Win32
