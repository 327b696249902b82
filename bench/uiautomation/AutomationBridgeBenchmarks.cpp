// Besides the bare marshalled read: a client walking the program's settings
// window from another thread, one layout change under a thousand peers that
// clients reached, and what the provider trees keep after the toolbar's
// flyouts were rebuilt and walked a hundred times.
#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/toolbar/InkToolbarWindow.h"
#include "bench/WalkBenchProgram.h"

#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiaTestClient.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/controls/Control.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/PointerTesting.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/cairo/CairoRenderDevice.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Platform::Win32::Win32AutomationBridge;

constexpr UINT kPingMessage = WM_USER + 11;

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

Win32AutomationBridge* g_benchBridge = nullptr;

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPingMessage)
        return 1;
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
            auto control = std::make_shared<Control>();
            Win32AutomationBridge bridge(handle);
            bridge.SetRoot(std::make_shared<BenchRootPeer>(*control));
            g_benchBridge = &bridge;
            made.set_value(handle);
            MSG message {};
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            g_benchBridge = nullptr;
            bridge.SetRoot(nullptr);
            DestroyWindow(handle);
        });
        m_window = window.get();
    }

    ~UiThreadWindow()
    {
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
        SendMessageTimeoutW(ui.Window(), kPingMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer);
        benchmark::DoNotOptimize(answer);
    }
}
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
            break;
        }
        VariantClear(&value);
    }
    root->Release();
}
BENCHMARK(MarshalledNameRead)->UseRealTime();


// A screen reader's first look at the settings window as it opens: from its
// own thread, every element by navigation with its name and control type,
// each call carried to the UI thread and back.
void SettingsWindowClientWalk(benchmark::State& state)
{
    WalkBenchProgram program;
    program.application->OpenSettingsWindow();
    Scrivlet::InkSettingsWindow& settings = *program.application->SettingsWindow();
    if (!program.PumpUntil([&] { return settings.GetControls().tabControl->GetLastArrangeSlot().width > 0; })) {
        state.SkipWithError("the settings window was not laid out");
        return;
    }
    const HWND handle = Platform::Win32::ParseWindowIdentity(settings.GetNativeHandleString()).handle;
    Testing::UiaHeld<IRawElementProviderSimple> root = Testing::UiaRootOfWindow(handle);
    if (!root) {
        state.SkipWithError("the settings window served no root provider");
        return;
    }
    std::size_t nodes = 0;
    int failures = 0;
    for (auto _ : state) {
        Testing::RunUiaClient([&] { nodes = Testing::WalkUiaTree(root.Get(), false, &failures).size(); },
            program.Idle());
    }
    if (failures != 0)
        state.SkipWithError("a call of the walk failed");
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SettingsWindowClientWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// One layout change that moves a thousand peers: a panel of text blocks in
// a window on the virtual desktop shifts by a pixel, laid out and drawn.
// With range(0) 1 a client has reached every peer first, so each node,
// hearing every visual ancestor of its peer, raises its bounds change; 0
// is the same change with no provider tree, the cost without automation.
void LayoutChangeUnderAThousandPeers(benchmark::State& state)
{
    Win32Compat::Testing::ResetState();
    std::unique_ptr<ApplicationBase> application;
    {
        ApplicationOptions options;
        options.identity = { "com.example.automation-layout", "", "", "" };
        options.platformBackend = std::make_unique<Platform::Win32::Win32PlatformBackend>();
        options.renderDevice = std::make_unique<Rendering::Cairo::CairoRenderDevice>(options.rendererOptions);
        options.platformColorsWaitMs = 0;
        application = std::make_unique<ApplicationBase>(std::move(options));
    }
    const std::function<void()> idle = [&] { application->Dispatcher().ProcessQueue(); };
    auto window = std::make_shared<Window>();
    window->SetClientSize({ 400, 300 });
    auto panel = std::make_shared<StackPanel>();
    // With the window's own peer, a thousand.
    constexpr int TextCount = 999;
    for (int i = 0; i < TextCount; ++i) {
        auto text = std::make_shared<TextBlock>();
        text->SetText("Line " + std::to_string(i));
        panel->AddChild(std::move(text));
    }
    window->SetContent(ContentValue(std::shared_ptr<Visual>(panel)));
    window->Show(false);
    const auto shiftedTo = [&](double x) { return panel->TransformRectToRoot(Rect { 0, 0, 1, 1 }).x == x; };
    if (!WalkBenchPumpUntil([&] { return panel->GetLastArrangeSlot().width > 0; }, idle)) {
        state.SkipWithError("the window was not laid out");
        return;
    }
    const double origin = panel->TransformRectToRoot(Rect { 0, 0, 1, 1 }).x;
    Testing::UiaHeld<IRawElementProviderSimple> root;
    std::size_t peers = 0;
    if (state.range(0) != 0) {
        root = Testing::UiaRootOfWindow(Platform::Win32::ParseWindowIdentity(window->GetNativeHandleString()).handle);
        if (!root) {
            state.SkipWithError("the window served no root provider");
            return;
        }
        peers = Testing::WalkUiaTree(root.Get(), false).size();
    }
    Win32Compat::Testing::TakeUiaRecords();
    std::size_t events = 0;
    double shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 1 : 0;
        panel->SetMargin(Thickness { shift, 0, 0, 0 });
        if (!WalkBenchPumpUntil([&] { return shiftedTo(origin + shift); }, idle)) {
            state.SkipWithError("the change was not laid out");
            break;
        }
        state.PauseTiming();
        events = Win32Compat::Testing::TakeUiaRecords().size();
        state.ResumeTiming();
    }
    state.counters["peers"] = static_cast<double>(peers);
    state.counters["events"] = static_cast<double>(events);
    root.Reset();
    window->CloseNow(WindowCloseReason::Programmatic);
    application->Dispatcher().ProcessQueue();
    window.reset();
    application.reset();
    Win32Compat::Testing::ResetUiAutomation();
    Win32Compat::Testing::ResetState();
}
BENCHMARK(LayoutChangeUnderAThousandPeers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The toolbar's tool flyouts rebuild their content each time they open. The
// pointer goes from tool button to tool button, each opening its flyout
// afresh, and a client walks every window after each opening: nodes leave a
// tree only when it shuts down, so the counters show what a hundred rebuilt
// flyouts leave in the provider trees of all windows (table_nodes, beside
// the same after the first opening) and how many trees there are.
void NodesAfterAHundredRebuiltToolbarFlyouts(benchmark::State& state)
{
    WalkBenchProgram program;
    Testing::ManualSteadyClock clock;
    Testing::ManualDelayedCallbacks delayed;
    program.controller = std::make_unique<Scrivlet::InkSessionController>(*program.application);
    program.controller->SetTimingForTesting(&clock, delayed.Scheduler());
    program.controller->Start();
    Scrivlet::InkToolbarWindow& toolbar = *program.controller->Toolbar();
    if (!program.PumpUntil([&] { return toolbar.ToolButton(1)->GetLastArrangeSlot().width > 0; })) {
        state.SkipWithError("the toolbar was not laid out");
        return;
    }
    const HWND toolbarHandle = Platform::Win32::ParseWindowIdentity(toolbar.GetNativeHandleString()).handle;
    std::vector<std::uint8_t> tools;
    for (std::uint8_t tool = 0; tool < Scrivlet::InkToolbarWindow::ToolCount; ++tool) {
        if (toolbar.ToolFlyout(tool) != nullptr)
            tools.push_back(tool);
    }
    // The pointer over a tool button's centre, in screen pixels (one at 96 dpi).
    const auto hover = [&](std::uint8_t tool) {
        const Control& button = *toolbar.ToolButton(tool);
        const Rect slot = button.GetLastArrangeSlot();
        const Rect inRoot = button.TransformRectToRoot(Rect { 0, 0, slot.width, slot.height });
        POINT point { static_cast<LONG>(std::lround(inRoot.x + inRoot.width / 2)),
            static_cast<LONG>(std::lround(inRoot.y + inRoot.height / 2)) };
        ClientToScreen(toolbarHandle, &point);
        POINTER_INFO info {};
        info.pointerId = 1;
        info.pointerFlags = POINTER_FLAG_INRANGE | POINTER_FLAG_PRIMARY;
        info.ptPixelLocation = point;
        return Win32Compat::Testing::InjectMousePointerFrame(info);
    };
    // Every window of the desktop that serves a provider tree.
    const auto roots = [] {
        std::vector<HWND> handles;
        EnumWindows(
            [](HWND window, LPARAM list) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&handles));
        std::vector<Testing::UiaHeld<IRawElementProviderSimple>> found;
        for (const HWND handle : handles) {
            if (Testing::UiaHeld<IRawElementProviderSimple> root = Testing::UiaRootOfWindow(handle))
                found.push_back(std::move(root));
        }
        return found;
    };
    constexpr int Rebuilds = 100;
    std::size_t walked = 0;
    std::size_t afterFirst = 0;
    for (auto _ : state) {
        for (int opened = 0; opened < Rebuilds; ++opened) {
            const std::uint8_t tool = tools[static_cast<std::size_t>(opened) % tools.size()];
            Flyout& flyout = *toolbar.ToolFlyout(tool);
            if (!hover(tool) || !program.PumpUntil([&] { return flyout.IsOpen(); })) {
                state.SkipWithError("a tool flyout did not open");
                return;
            }
            const std::vector<Testing::UiaHeld<IRawElementProviderSimple>> trees = roots();
            Testing::RunUiaClient(
                [&] {
                    walked = 0;
                    for (const auto& root : trees)
                        walked += Testing::WalkUiaTree(root.Get(), false).size();
                },
                program.Idle());
            if (opened == 0)
                afterFirst = Testing::CountUiaNodesOfThreadWindows();
        }
    }
    state.counters["table_nodes_after_first"] = static_cast<double>(afterFirst);
    state.counters["flyouts"] = static_cast<double>(Rebuilds);
    state.counters["walked_last"] = static_cast<double>(walked);
    state.counters["table_nodes"] = static_cast<double>(Testing::CountUiaNodesOfThreadWindows());
    state.counters["trees"] = static_cast<double>(roots().size());
}
BENCHMARK(NodesAfterAHundredRebuiltToolbarFlyouts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Tovalin
