#include "tovalin/platform/win32/Win32AutomationBridge.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {

struct Win32AutomationBridge::PendingCall {
    std::function<HRESULT()> function;
    // Guarded by the bridge's mutex: written on the UI thread, read by the caller.
    HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
};

namespace {

// Ids of marshalled calls, shared by every bridge of the process; 0 is never used.
std::atomic<std::uint64_t> g_nextAutomationCallId{1};

// What an exception thrown by a marshalled call tells the client.
HRESULT AutomationCallFailure(std::exception_ptr exception) noexcept
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::invalid_argument&) {
        return E_INVALIDARG;
    } catch (const std::out_of_range&) {
        return E_INVALIDARG;
    } catch (const std::length_error&) {
        return E_INVALIDARG;
    } catch (const std::logic_error&) {
        return UIA_E_INVALIDOPERATION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace

Win32AutomationBridge::Win32AutomationBridge(HWND window)
    : m_window(window)
    , m_uiThreadId(0)
{
    if (window == nullptr || !IsWindow(window))
        throw std::invalid_argument("A Win32 automation bridge requires a valid window handle.");
    m_uiThreadId = GetWindowThreadProcessId(window, nullptr);
}

Win32AutomationBridge::~Win32AutomationBridge()
{
    const std::lock_guard lock(m_mutex);
    m_root.reset();
    m_pendingCalls.clear();
}

void Win32AutomationBridge::SetRoot(std::shared_ptr<AutomationPeer> root)
{
    if (root && dynamic_cast<IAutomationRootProvider*>(root.get()) == nullptr)
        throw std::invalid_argument("A Win32 automation root must implement IAutomationRootProvider.");
    std::shared_ptr<AutomationPeer> previous;
    {
        const std::lock_guard lock(m_mutex);
        previous = std::exchange(m_root, std::move(root));
    }
    // The old root goes outside the lock: its destructor may reach framework code.
}

bool Win32AutomationBridge::HasRoot() const
{
    const std::lock_guard lock(m_mutex);
    return m_root != nullptr;
}

LRESULT Win32AutomationBridge::HandleGetObject(WPARAM, LPARAM)
{
    // No UI Automation provider tree is served from here yet.
    return 0;
}

LRESULT Win32AutomationBridge::ExecutePendingCall(LPARAM callId)
{
    std::shared_ptr<PendingCall> call;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_root)
            return 0;
        // The id is only looked up, never followed: anyone may send this message.
        const auto found = m_pendingCalls.find(static_cast<std::uint64_t>(callId));
        if (found == m_pendingCalls.end())
            return 0;
        call = std::move(found->second);
        m_pendingCalls.erase(found);
    }
    HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
    try {
        result = call->function();
    } catch (...) {
        // A call that throws leaves its preset result; it still ran.
        return 1;
    }
    const std::lock_guard lock(m_mutex);
    call->result = result;
    return 1;
}

HRESULT Win32AutomationBridge::Invoke(std::function<HRESULT()> function)
{
    if (!function)
        return E_INVALIDARG;
    try {
        if (!HasRoot() || !IsWindow(m_window))
            return UIA_E_ELEMENTNOTAVAILABLE;
        if (GetCurrentThreadId() == m_uiThreadId) {
            try {
                return function();
            } catch (...) {
                return AutomationCallFailure(std::current_exception());
            }
        }

        auto call = std::make_shared<PendingCall>();
        call->function = std::move(function);
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_root)
                return UIA_E_ELEMENTNOTAVAILABLE;
            do {
                id = g_nextAutomationCallId.fetch_add(1, std::memory_order_relaxed);
            } while (id == 0 || m_pendingCalls.contains(id));
            m_pendingCalls.emplace(id, call);
        }

        DWORD_PTR answer = 0;
        const LRESULT sent = SendMessageTimeoutW(m_window, AutomationCallMessage, 0, static_cast<LPARAM>(id),
            SMTO_ABORTIFHUNG | SMTO_BLOCK, CallTimeoutMs, &answer);

        HRESULT result = UIA_E_ELEMENTNOTAVAILABLE;
        {
            const std::lock_guard lock(m_mutex);
            m_pendingCalls.erase(id);
            result = call->result;
        }
        if (sent != 0)
            return result;
        return IsWindow(m_window) ? UIA_E_TIMEOUT : UIA_E_ELEMENTNOTAVAILABLE;
    } catch (...) {
        return AutomationCallFailure(std::current_exception());
    }
}

} // namespace Tovalin::Platform::Win32
