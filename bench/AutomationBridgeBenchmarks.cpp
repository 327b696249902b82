/*
 * Measures what it costs a client thread to ask a window on another thread for automation data. A
 * helper runs a real message loop with a bridge and a root peer; one benchmark sends it a bare
 * message as the floor, the other reads the root's name through a provider. The window procedure
 * reaches the bridge through a global that is set before the window handle is handed out and
 * cleared before the bridge goes away.
 */
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/controls/Control.h"
#include "tovalin/platform/win32/Win32AutomationBridge.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <thread>

namespace Tovalin {
namespace {

using Platform::Win32::Win32AutomationBridge;

constexpr UINT kPingMessage = WM_USER + 11;

// The least a root must offer: no focused peer, nothing under any point and an empty focus
// subscription.
class BenchRootPeer final : public ControlAutomationPeer, public IAutomationRootProvider {
public:
    explicit BenchRootPeer(Control& owner) : ControlAutomationPeer(owner) {}
    std::shared_ptr<AutomationPeer> GetFocusedPeer() override { return nullptr; }
    std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point) override { return nullptr; }
    Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)>) override
    {
        return {};
    }
};

// Written by the UI thread and read in the window procedure, which runs on that same thread, so it
// needs no lock.
Win32AutomationBridge* g_benchBridge = nullptr;

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPingMessage)
        return 1;
    // Without a bridge, both automation messages fall through to the default procedure.
    if (g_benchBridge != nullptr && message == Win32AutomationBridge::AutomationCallMessage)
        return g_benchBridge->ExecutePendingCall(lParam);
    if (g_benchBridge != nullptr && message == WM_GETOBJECT)
        return g_benchBridge->HandleGetObject(wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window with a root peer on a UI thread of its own, pumping messages
// until it is told to stop, as a real window's thread does while a screen
// reader asks from another.
class UiThreadWindow {
public:
    UiThreadWindow()
    {
        // The promise lives on the constructor's stack and is captured by reference; the wait on
        // the future below keeps it there until the handle arrives.
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        m_thread = std::thread([this, &made] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &BenchWindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = u"AutomationBridgeBenchWindow";
            RegisterClassExW(&windowClass);
            const HWND handle = CreateWindowExW(0, u"AutomationBridgeBenchWindow", u"", 0, 0, 0, 200, 100, nullptr,
                nullptr, GetModuleHandleW(nullptr), nullptr);
            // Declared before the bridge so that it is destroyed after it: the peer is built on a
            // reference to this control.
            auto control = std::make_shared<Control>();
            Win32AutomationBridge bridge(handle);
            bridge.SetRoot(std::make_shared<BenchRootPeer>(*control));
            g_benchBridge = &bridge;
            // Published last, so a client that has the handle finds bridge and root already in
            // place.
            made.set_value(handle);
            MSG message {};
            // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop. Messages
            // sent from other threads are delivered inside this call.
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            g_benchBridge = nullptr;
            bridge.SetRoot(nullptr);
            // A window can be destroyed only by the thread that created it, so this happens here
            // and not in the destructor.
            DestroyWindow(handle);
        });
        m_window = window.get();
    }

    ~UiThreadWindow()
    {
        // Posted to the thread, not the window, since WM_QUIT is what ends its loop; the join then
        // waits for the teardown.
        PostThreadMessageW(GetWindowThreadProcessId(m_window, nullptr), WM_QUIT, 0, 0);
        m_thread.join();
    }

    HWND Window() const { return m_window; }

private:
    std::thread m_thread;
    HWND m_window = nullptr;
};

// The floor a marshalled call stands on: one cross-thread send the UI
// thread answers at once.
void CrossThreadSendMessageTimeoutRoundTrip(benchmark::State& state)
{
    Win32Compat::Testing::ResetState();
    UiThreadWindow ui;
    for (auto _ : state) {
        DWORD_PTR answer = 0;
        // The call gives up after 5000 ms or when the UI thread hangs, so a stuck window cannot
        // stall the benchmark forever.
        SendMessageTimeoutW(ui.Window(), kPingMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer);
        benchmark::DoNotOptimize(answer);
    }
}
// Real time, because the work done on the UI thread does not show in this thread's CPU time.
BENCHMARK(CrossThreadSendMessageTimeoutRoundTrip)->UseRealTime();

// A client thread reading the root element's name: the call carried to the
// UI thread, the peer asked, the text converted and handed back.
void MarshalledNameRead(benchmark::State& state)
{
    Win32Compat::Testing::ResetState();
    UiThreadWindow ui;
    const LRESULT answer = SendMessageW(ui.Window(), WM_GETOBJECT, 0, UiaRootObjectId);
    IRawElementProviderSimple* root = Win32Compat::Testing::TakeReturnedProvider(answer);
    if (root == nullptr) {
        state.SkipWithError("the window served no root provider");
        return;
    }
    for (auto _ : state) {
        VARIANT value;
        if (FAILED(root->GetPropertyValue(UIA_NamePropertyId, &value))) {
            state.SkipWithError("the name read failed");
            // Leaves before VariantClear, as a failed read may not have filled the value.
            break;
        }
        // The name comes back as an allocated string, which would otherwise leak once per
        // iteration.
        VariantClear(&value);
    }
    // Released while the UI thread still pumps: ui is destroyed only when the function returns.
    root->Release();
}
BENCHMARK(MarshalledNameRead)->UseRealTime();

} // namespace
} // namespace Tovalin
