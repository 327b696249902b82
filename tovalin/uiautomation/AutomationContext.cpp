/*
 * Keeps the one-node-per-peer table of a window and carries calls from other threads to the thread
 * that owns the window. GetOrCreateNode fills the table and Shutdown empties it. A call goes from
 * Invoke, which files it under an id and sends that id to the window, to ExecutePendingCall, which
 * looks it up, runs it and stores the result for Invoke to collect. One mutex guards the table,
 * the pending calls and the alive state; it is free while a call's function runs, because that
 * function may come back for a node or the window.
 */
#include "tovalin/uiautomation/AutomationContext.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/uiautomation/AutomationNode.h"
#include "tovalin/uiautomation/AutomationResults.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <atomic>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

// Ids of marshalled calls, shared by every context of the process; 0 is never used.
std::atomic<std::uint64_t> g_nextAutomationCallId{1};
std::atomic<DWORD> g_automationCallTimeoutMs{Win32AutomationBridge::CallTimeoutMs};

} // namespace

// Takes a reference because the function may use the node through a bare pointer; the node then
// lives as long as the call, even when the waiting caller has given up. A null node is allowed.
AutomationCall::AutomationCall(std::function<HRESULT()> function, AutomationNode* node) noexcept
    : function(std::move(function))
    , result(UIA_E_ELEMENTNOTAVAILABLE)
    , node(node)
{
    if (node != nullptr)
        node->AddRef();
}

AutomationCall::~AutomationCall()
{
    // The function may hold what it made for a caller that has gone; it goes first.
    function = nullptr;
    if (node != nullptr)
        node->Release();
}

AutomationContext::AutomationContext(HWND window, std::shared_ptr<AutomationPeer> root)
    : m_window(window)
    , m_uiThreadId(GetWindowThreadProcessId(window, nullptr))
    , m_root(std::move(root))
{
}

AutomationContext::~AutomationContext()
{
    Shutdown();
}

AutomationNode* AutomationContext::GetOrCreateNode(const std::shared_ptr<AutomationPeer>& peer)
{
    if (!peer)
        return nullptr;
    const std::lock_guard lock(m_mutex);
    if (!m_alive)
        return nullptr;
    if (const auto found = m_nodes.find(peer.get()); found != m_nodes.end()) {
        found->second->AddRef();
        return found->second;
    }
    // Made under the lock so that two threads never make two nodes for one peer.
    auto* node = new AutomationNode(weak_from_this(), peer, peer == m_root);
    try {
        m_nodes.emplace(peer.get(), node);
    } catch (...) {
        node->Disconnect();
        node->Release();
        throw;
    }
    // The reference the node was made with belongs to the table until Shutdown; this one is the
    // caller's to release.
    node->AddRef();
    return node;
}

AutomationNode* AutomationContext::GetRootNode()
{
    const std::lock_guard lock(m_mutex);
    if (!m_root)
        return nullptr;
    const auto found = m_nodes.find(m_root.get());
    if (found == m_nodes.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

AutomationNode* AutomationContext::GetOrCreateRootNode()
{
    // Copied out first, because GetOrCreateNode takes the same non-recursive mutex; a shutdown in
    // between is caught by its own alive check.
    std::shared_ptr<AutomationPeer> root;
    {
        const std::lock_guard lock(m_mutex);
        if (m_alive)
            root = m_root;
    }
    return GetOrCreateNode(root);
}

bool AutomationContext::IsAlive() const
{
    const std::lock_guard lock(m_mutex);
    return m_alive;
}

std::size_t AutomationContext::GetNodeCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_nodes.size();
}

HWND AutomationContext::GetWindow() const
{
    const std::lock_guard lock(m_mutex);
    return m_alive ? m_window : nullptr;
}

// Asks for the dpi of the window, then of its monitor, then of the system, each only when the one
// before gave 0, and takes 96 when all fail. 144 dpi gives 144 / 96 = 1.5.
double AutomationContext::ScaleOf(HWND window) const
{
    UINT dpi = 0;
    if (const auto getDpiForWindow = GetDpiFunctions().getDpiForWindow)
        dpi = getDpiForWindow(window);
    if (dpi == 0) {
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
            monitor != nullptr && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
            dpi = dpiX;
    }
    if (dpi == 0)
        dpi = GetSystemDpi();
    return (dpi == 0 ? 96.0 : static_cast<double>(dpi)) / 96.0;
}

POINT AutomationContext::ClientOrigin(HWND window) const
{
    POINT origin{0, 0};
    if (window == nullptr || !ClientToScreen(window, &origin))
        throw AutomationElementNotAvailableException();
    return origin;
}

Rect AutomationContext::ClientToScreenRect(Rect rect) const
{
    const HWND window = GetWindow();
    const POINT origin = ClientOrigin(window);
    const double scale = ScaleOf(window);
    return Rect{rect.x * scale + origin.x, rect.y * scale + origin.y, rect.width * scale, rect.height * scale};
}

Point AutomationContext::ScreenToClientPoint(Point point) const
{
    const HWND window = GetWindow();
    const POINT origin = ClientOrigin(window);
    const double scale = ScaleOf(window);
    return Point{(point.x - origin.x) / scale, (point.y - origin.y) / scale};
}

HRESULT AutomationContext::Invoke(std::function<HRESULT()> function, AutomationNode* node, bool* completed)
{
    if (completed != nullptr)
        *completed = false;
    if (!function)
        return E_INVALIDARG;
    try {
        HWND window = nullptr;
        DWORD uiThreadId = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_alive || m_window == nullptr)
                return UIA_E_ELEMENTNOTAVAILABLE;
            window = m_window;
            uiThreadId = m_uiThreadId;
        }
        if (GetCurrentThreadId() == uiThreadId) {
            HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
            try {
                result = function();
            } catch (...) {
                return AutomationResultOfCurrentException();
            }
            if (completed != nullptr)
                *completed = true;
            return result;
        }

        auto call = std::make_shared<AutomationCall>(std::move(function), node);
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(m_mutex);
            // Checked again in the same lock that files the call: once Shutdown has emptied the
            // pending table, nothing may be added to it.
            if (!m_alive || m_window != window)
                return UIA_E_ELEMENTNOTAVAILABLE;
            do {
                id = g_nextAutomationCallId.fetch_add(1, std::memory_order_relaxed);
            } while (id == 0 || m_pendingCalls.contains(id));
            m_pendingCalls.emplace(id, call);
        }

        DWORD_PTR answer = 0;
        const LRESULT sent = SendMessageTimeoutW(window, Win32AutomationBridge::AutomationCallMessage, 0,
            static_cast<LPARAM>(id), SMTO_ABORTIFHUNG | SMTO_BLOCK, g_automationCallTimeoutMs.load(), &answer);

        HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
        bool ran = false;
        {
            const std::lock_guard lock(m_mutex);
            m_pendingCalls.erase(id);
            result = call->result;
            ran = call->completed;
        }
        // 0 means that the send failed or ran out of time. `completed` stays false even if the
        // function finished meanwhile, so the caller leaves its output alone. A window that still
        // exists means a timeout, one that is gone an unavailable element.
        if (sent == 0)
            return IsWindow(window) ? UIA_E_TIMEOUT : UIA_E_ELEMENTNOTAVAILABLE;
        if (completed != nullptr)
            *completed = ran;
        return result;
    } catch (...) {
        return AutomationResultOfCurrentException();
    }
}

LRESULT AutomationContext::ExecutePendingCall(LPARAM callId)
{
    std::shared_ptr<AutomationCall> call;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_alive)
            return 0;
        // The id is only looked up, never followed: anyone may send this message.
        const auto found = m_pendingCalls.find(static_cast<std::uint64_t>(callId));
        if (found == m_pendingCalls.end())
            return 0;
        call = std::move(found->second);
        // Taken out before it runs, so a second message with the same id finds nothing and the
        // function runs at most once.
        m_pendingCalls.erase(found);
    }
    HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
    try {
        result = call->function();
    } catch (...) {
        // A function that throws leaves the preset result; it still ran.
        return 1;
    }
    // Invoke reads both fields under this lock. It is declared after `call` and so freed before
    // it; if this is the last reference to the call, the node is released outside the mutex.
    const std::lock_guard lock(m_mutex);
    call->result = result;
    call->completed = true;
    return 1;
}

void AutomationContext::Shutdown()
{
    // The state is moved into locals and torn down after the lock is freed, since disconnecting
    // nodes and dropping peers runs code that may need the mutex. A second Shutdown, such as the
    // destructor's, finds empty tables.
    std::unordered_map<const AutomationPeer*, AutomationNode*> nodes;
    std::unordered_map<std::uint64_t, std::shared_ptr<AutomationCall>> pendingCalls;
    std::shared_ptr<AutomationPeer> root;
    {
        const std::lock_guard lock(m_mutex);
        nodes = std::exchange(m_nodes, {});
        pendingCalls = std::exchange(m_pendingCalls, {});
        m_alive = false;
        m_window = nullptr;
        root = std::exchange(m_root, nullptr);
    }
    for (const auto& [peer, node] : nodes) {
        node->Disconnect();
        node->Release();
    }
}

void AutomationContext::SetCallTimeoutForTesting(std::optional<DWORD> timeoutMs)
{
    g_automationCallTimeoutMs = timeoutMs.value_or(Win32AutomationBridge::CallTimeoutMs);
}

} // namespace Tovalin::Platform::Win32
