/*
 * Keeps the automation context of one window and answers UI Automation requests through it.
 * SetRoot puts a context in place and Detach takes it out; the request handlers work on their own
 * shared copy, so a context replaced meanwhile lives until they return. The mutex guards the
 * pointer alone, and calls into the context run outside it.
 */
#include "tovalin/win32/Win32AutomationBridge.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/uiautomation/AutomationNode.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <stdexcept>
#include <utility>

namespace Tovalin::Platform::Win32 {

Win32AutomationBridge::Win32AutomationBridge(HWND window)
    : m_window(window)
{
    if (window == nullptr || !IsWindow(window))
        throw std::invalid_argument("A Win32 automation bridge requires a valid window handle.");
}

Win32AutomationBridge::~Win32AutomationBridge()
{
    Detach();
}

void Win32AutomationBridge::SetRoot(std::shared_ptr<AutomationPeer> root)
{
    if (root && dynamic_cast<IAutomationRootProvider*>(root.get()) == nullptr)
        throw std::invalid_argument("A Win32 automation root must implement IAutomationRootProvider.");
    // Built before the old context is detached, so if construction throws, the previous root stays
    // in place.
    std::shared_ptr<AutomationContext> context;
    if (root)
        context = std::make_shared<AutomationContext>(m_window, std::move(root));
    // Detach locks the same mutex, so it has to run before the lock is taken here.
    Detach();
    const std::lock_guard lock(m_mutex);
    m_context = std::move(context);
}

bool Win32AutomationBridge::HasRoot() const
{
    const std::lock_guard lock(m_mutex);
    return m_context != nullptr;
}

std::shared_ptr<AutomationContext> Win32AutomationBridge::GetContext() const
{
    const std::lock_guard lock(m_mutex);
    return m_context;
}

void Win32AutomationBridge::Detach()
{
    std::shared_ptr<AutomationContext> context;
    {
        const std::lock_guard lock(m_mutex);
        // Emptying the pointer under the lock lets one caller do the teardown; a repeated Detach
        // finds null and returns.
        context = std::exchange(m_context, nullptr);
    }
    if (!context)
        return;
    if (AutomationNode* root = context->GetRootNode()) {
        UiaDisconnectProvider(static_cast<IRawElementProviderSimple*>(root));
        root->Release();
    }
    context->Shutdown();
}

LRESULT Win32AutomationBridge::HandleGetObject(WPARAM wParam, LPARAM lParam)
{
    // The object id is a 32-bit value, so the upper half of a 64-bit lParam is dropped before
    // comparing.
    if (static_cast<LONG>(lParam) != UiaRootObjectId)
        return 0;
    const std::shared_ptr<AutomationContext> context = GetContext();
    if (!context)
        return 0;
    AutomationNode* root = nullptr;
    try {
        root = context->GetOrCreateRootNode();
    } catch (...) {
        // An exception must not leave through the window procedure, so a failure is answered like
        // a missing root.
        return 0;
    }
    if (root == nullptr)
        return 0;
    const LRESULT result
        = UiaReturnRawElementProvider(m_window, wParam, lParam, static_cast<IRawElementProviderSimple*>(root));
    root->Release();
    return result;
}

LRESULT Win32AutomationBridge::ExecutePendingCall(LPARAM callId)
{
    const std::shared_ptr<AutomationContext> context = GetContext();
    return context ? context->ExecutePendingCall(callId) : 0;
}

} // namespace Tovalin::Platform::Win32
