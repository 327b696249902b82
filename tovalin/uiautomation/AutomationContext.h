#pragma once

#include "tovalin/uiautomation/AutomationCall.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Tovalin {
class AutomationPeer;
}

namespace Tovalin::Platform::Win32 {

class AutomationNode;

// The provider tree of one window for one root peer: one node per peer a
// client has reached, and the calls on their way to the UI thread. Nodes
// hold it weakly; once shut down it answers nothing and raises nothing.
class AutomationContext : public std::enable_shared_from_this<AutomationContext> {
public:
    AutomationContext(HWND window, std::shared_ptr<AutomationPeer> root);
    ~AutomationContext();
    AutomationContext(const AutomationContext&) = delete;
    AutomationContext& operator=(const AutomationContext&) = delete;

    // The peer's node with one reference for the caller; null for a null
    // peer or once shut down.
    AutomationNode* GetOrCreateNode(const std::shared_ptr<AutomationPeer>& peer);
    // The root's node with one reference when it exists; never makes it.
    AutomationNode* GetRootNode();
    AutomationNode* GetOrCreateRootNode();

    bool IsAlive() const;
    // The nodes the table lists: one per peer a client reached since the tree was made.
    std::size_t GetNodeCount() const;
    // Null once shut down.
    HWND GetWindow() const;

    // Client device-independent pixels to screen pixels and back. Throw
    // AutomationElementNotAvailableException without a window.
    Rect ClientToScreenRect(Rect rect) const;
    Point ScreenToClientPoint(Point point) const;

    // Runs the function on the window's UI thread and answers its result:
    // inline there, else through WM_APP + 302 with a bounded wait. When
    // `completed` is given it tells whether the function ran to its end for
    // this caller, so that what it produced may be taken.
    HRESULT Invoke(std::function<HRESULT()> function, AutomationNode* node, bool* completed = nullptr);
    // WM_APP + 302 on the UI thread: 1 when the id named a pending call, which ran.
    LRESULT ExecutePendingCall(LPARAM callId);

    // Disconnects and releases every node, drops the root and the pending calls.
    void Shutdown();

    // How long a caller waits for the UI thread; none restores 5000 ms.
    static void SetCallTimeoutForTesting(std::optional<DWORD> timeoutMs);

private:
    double ScaleOf(HWND window) const;
    POINT ClientOrigin(HWND window) const;

    mutable std::mutex m_mutex;
    HWND m_window;
    DWORD m_uiThreadId;
    bool m_alive = true;
    std::shared_ptr<AutomationPeer> m_root;
    std::unordered_map<const AutomationPeer*, AutomationNode*> m_nodes;
    std::unordered_map<std::uint64_t, std::shared_ptr<AutomationCall>> m_pendingCalls;
};

} // namespace Tovalin::Platform::Win32
