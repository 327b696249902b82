#pragma once

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <memory>
#include <mutex>

namespace Tovalin {
class AutomationPeer;
}

namespace Tovalin::Platform::Win32 {

class AutomationContext;

// Shows one native window's automation peers to UI Automation as a provider
// tree. Clients' calls arrive on other threads and are carried to the
// window's UI thread with the private message WM_APP + 302, whose lParam
// names a call the bridge's context entered in its own table of pending
// calls: a message naming anything else, such as a forged one from another
// process, runs nothing.
class Win32AutomationBridge {
public:
    static constexpr UINT AutomationCallMessage = 0x812E;
    static constexpr DWORD CallTimeoutMs = 5000;

    // Throws std::invalid_argument when the handle is null or not a window.
    explicit Win32AutomationBridge(HWND window);
    ~Win32AutomationBridge();

    Win32AutomationBridge(const Win32AutomationBridge&) = delete;
    Win32AutomationBridge& operator=(const Win32AutomationBridge&) = delete;

    // A new provider tree for the root; null detaches the old one. Throws
    // std::invalid_argument, changing nothing, when the peer does not
    // provide the root operations.
    void SetRoot(std::shared_ptr<AutomationPeer> root);
    bool HasRoot() const;
    // Tells UI Automation the root's provider is gone and shuts the tree down.
    void Detach();

    // WM_GETOBJECT: the root provider for UiaRootObjectId; 0 otherwise, so
    // the window procedure falls back to DefWindowProcW.
    LRESULT HandleGetObject(WPARAM wParam, LPARAM lParam);

    // WM_APP + 302 on the UI thread: runs the pending call the id names and
    // answers 1; 0 when there is no tree or the id names no pending call.
    LRESULT ExecutePendingCall(LPARAM callId);

    // The current tree, for tests and tools that walk it in process.
    std::shared_ptr<AutomationContext> GetContext() const;

private:
    HWND m_window;
    mutable std::mutex m_mutex;
    std::shared_ptr<AutomationContext> m_context;
};

} // namespace Tovalin::Platform::Win32
