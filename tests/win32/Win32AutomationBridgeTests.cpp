/*
 * Checks how a window answers UI Automation: which peers a bridge takes as root, how WM_GETOBJECT
 * is answered, and on which thread a provider call runs. A call made beside the message pump
 * reaches the window as AutomationCallMessage, and the window's procedure passes its lParam to
 * ExecutePendingCall. Tests that look at this path use a plain window whose procedure finds its
 * bridge through g_bridgeOfTestWindow, so that pointer must be set before the first marshalled
 * call. The other tests use the backend's own window, either through SetAutomationRoot or with a
 * bridge built on its handle.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/controls/Control.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Platform::Win32::AutomationContext;
using Platform::Win32::Win32AutomationBridge;

// Lacks IAutomationRootProvider, which is the one difference from RootPeer that SetRoot has to
// notice.
class PlainPeer final : public ControlAutomationPeer {
public:
    explicit PlainPeer(Control& owner) : ControlAutomationPeer(owner) {}
};

// Satisfies the root interface with nothing behind it: no focused peer, no peer at a point and an
// empty subscription. The tests need it to be accepted as a root, not to describe a tree.
class RootPeer final : public ControlAutomationPeer, public IAutomationRootProvider {
public:
    explicit RootPeer(Control& owner) : ControlAutomationPeer(owner) {}
    std::shared_ptr<AutomationPeer> GetFocusedPeer() override { return nullptr; }
    std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point) override { return nullptr; }
    Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)>) override
    {
        return {};
    }
};

// What a forged message could point at if the bridge followed lParam.
struct ForgedCall {
    std::function<HRESULT()> function;
    HRESULT result = 0;
};

// A plain window whose procedure hands the automation message to the bridge
// the test made, as the window backend's procedure does with its own.
Win32AutomationBridge* g_bridgeOfTestWindow = nullptr;

// Messages already arrive while CreateWindowExW runs, before a test has set the bridge, hence the
// null check. Everything else must reach DefWindowProcW, since a zero answer to WM_NCCREATE, for
// example, would make window creation fail.
LRESULT BridgeTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Win32AutomationBridge::AutomationCallMessage)
        return g_bridgeOfTestWindow != nullptr ? g_bridgeOfTestWindow->ExecutePendingCall(lParam) : 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

class AutomationBridgeTest : public WindowBackendTest {
protected:
    void TearDown() override
    {
        // The bridge was a local of the test body and is gone by now, so the pointer is cleared
        // before DestroyWindow sends its last messages through the procedure.
        g_bridgeOfTestWindow = nullptr;
        // Null in tests that used the backend's window alone.
        if (m_window != nullptr)
            DestroyWindow(m_window);
        WindowBackendTest::TearDown();
    }

    // Call it once per test: m_window holds a single handle, and TearDown destroys just that one.
    HWND CreateBridgeWindow()
    {
        // A class name can be registered once per process, while several tests come through here,
        // so a static initialiser does it on the first call and later calls reuse the atom.
        static const ATOM registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &BridgeTestWindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = u"AutomationBridgeTestWindow";
            return RegisterClassExW(&windowClass);
        }();
        EXPECT_NE(registered, 0);
        m_window = CreateWindowExW(0, u"AutomationBridgeTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
            GetModuleHandleW(nullptr), nullptr);
        return m_window;
    }

    HWND m_window = nullptr;


    // Peers are built from a reference to this control. As a fixture member it outlives the test
    // body and TearDown, and so also a root the backend still holds while it is taken down.
    std::shared_ptr<Control> m_control = std::make_shared<Control>();
};

TEST_F(AutomationBridgeTest, ConstructionRequiresALiveWindow)
{
    Backend& backend = CreateBackend();
    const HWND gone = backend.GetHandle();
    DestroyWindow(gone);
    // Covers both a null handle and one that was valid until DestroyWindow; a check for null alone
    // would let the second through.
    for (HWND window : { HWND(nullptr), gone }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Win32AutomationBridge bridge(window); }),
            "A Win32 automation bridge requires a valid window handle.");
    }
}

TEST_F(AutomationBridgeTest, OnlyARootProviderBecomesTheRoot)
{
    Backend& backend = CreateBackend();
    Win32AutomationBridge bridge(backend.GetHandle());
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { bridge.SetRoot(std::make_shared<PlainPeer>(*m_control)); }),
        "A Win32 automation root must implement IAutomationRootProvider.");
    EXPECT_FALSE(bridge.HasRoot());

    bridge.SetRoot(std::make_shared<RootPeer>(*m_control));
    EXPECT_TRUE(bridge.HasRoot());
    // Refusal has to come before the stored root is touched, otherwise the peer accepted above
    // would be lost here.
    EXPECT_THROW(bridge.SetRoot(std::make_shared<PlainPeer>(*m_control)), std::invalid_argument);
    EXPECT_TRUE(bridge.HasRoot()) << "a refused root changes nothing";
    bridge.SetRoot(nullptr);
    EXPECT_FALSE(bridge.HasRoot());
}

TEST_F(AutomationBridgeTest, TheWindowServesItsRootProviderAndLeavesOtherObjectsToDefWindowProc)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    EXPECT_EQ(SendMessageW(window, WM_GETOBJECT, 0, UiaRootObjectId), 0) << "no root yet";
    backend.SetAutomationRoot(std::make_shared<RootPeer>(*m_control));
    // An object id other than the root's gets the same answer as DefWindowProcW gives, even though
    // a root is now set.
    EXPECT_EQ(SendMessageW(window, WM_GETOBJECT, 0, -4), DefWindowProcW(window, WM_GETOBJECT, 0, -4));
    const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, UiaRootObjectId);
    // The message answer stands for a provider reference that passes to the receiver, so the test
    // takes it out and ends with Release.
    IRawElementProviderSimple* root = Win32Compat::Testing::TakeReturnedProvider(answer);
    ASSERT_NE(root, nullptr);
    ProviderOptions options {};
    EXPECT_EQ(root->get_ProviderOptions(&options), S_OK);
    EXPECT_EQ(options, ProviderOptions_ServerSideProvider);
    root->Release();
}

TEST_F(AutomationBridgeTest, AMarshalledCallRunsOnTheWindowThreadAndAnswers)
{
    Win32AutomationBridge bridge(CreateBridgeWindow());
    g_bridgeOfTestWindow = &bridge;
    bridge.SetRoot(std::make_shared<RootPeer>(*m_control));
    const std::shared_ptr<AutomationContext> context = bridge.GetContext();
    const std::thread::id uiThread = std::this_thread::get_id();

    std::thread::id ranOn;
    // Starts as a failure, so an Invoke that never delivered its result could not pass for
    // success.
    HRESULT answer = E_FAIL;
    RunBesideThePump([&] {
        answer = context->Invoke(
            [&] {
                ranOn = std::this_thread::get_id();
                return static_cast<HRESULT>(0x00000042);
            },
            nullptr);
    });
    // A positive HRESULT comes back unchanged: success codes are not flattened to S_OK.
    EXPECT_EQ(answer, 0x42);
    EXPECT_EQ(ranOn, uiThread);

    // A call that throws on the window thread keeps its preset result; a tree
    // whose root was taken away runs nothing.
    RunBesideThePump([&] { answer = context->Invoke([]() -> HRESULT { throw std::out_of_range("index"); }, nullptr); });
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
    // The context was fetched while a root was set and is kept on purpose: a client still holding
    // it must get UIA_E_ELEMENTNOTAVAILABLE once the root is gone, without its function being run.
    bridge.SetRoot(nullptr);
    bool ran = false;
    RunBesideThePump([&] { answer = context->Invoke([&] { ran = true; return S_OK; }, nullptr); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
}

TEST_F(AutomationBridgeTest, ACallFromTheWindowThreadRunsDirectlyWithExceptionsMapped)
{
    Backend& backend = CreateBackend();
    // The window's procedure does not know this second bridge, so a posted or sent call would find
    // no match. The expected answers can come about only if Invoke runs the function directly on
    // this thread.
    Win32AutomationBridge bridge(backend.GetHandle());
    bridge.SetRoot(std::make_shared<RootPeer>(*m_control));
    struct Case {
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // invalid_argument and length_error both derive from logic_error, so the mapping must test for
    // them first, or they would answer UIA_E_INVALIDOPERATION. An empty function must be caught
    // before it is called, because calling it throws bad_function_call, which is neither of the
    // two.
    const Case cases[] = {
        { [] { return static_cast<HRESULT>(7); }, 7 },
        { []() -> HRESULT { throw std::invalid_argument("x"); }, E_INVALIDARG },
        { []() -> HRESULT { throw std::length_error("x"); }, E_INVALIDARG },
        { []() -> HRESULT { throw std::logic_error("x"); }, UIA_E_INVALIDOPERATION },
        { []() -> HRESULT { throw std::runtime_error("x"); }, E_FAIL },
        { nullptr, E_INVALIDARG },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge.GetContext()->Invoke(c.call, nullptr), c.expected);
}

// A message naming anything but a call the bridge entered itself runs
// nothing: lParam is looked up, never followed, so another process cannot
// make the UI thread jump through a pointer it forged.
TEST_F(AutomationBridgeTest, AForgedAutomationMessageFromAnotherProcessRunsNothing)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    backend.SetAutomationRoot(std::make_shared<RootPeer>(*m_control));

    bool forgedRan = false;
    ForgedCall forged;
    forged.function = [&] {
        forgedRan = true;
        return S_OK;
    };
    // Two real addresses in this process, which would run forged.function if they were followed,
    // then the edge value 0, small numbers such as a counter would hand out, and -1 with every bit
    // set.
    const LPARAM lParams[] = {
        reinterpret_cast<LPARAM>(&forged),
        reinterpret_cast<LPARAM>(&forged.function),
        0,
        1,
        2,
        -1,
    };
    for (LPARAM lParam : lParams) {
        // Starts at 99 so that the 0 expected below must have been written by the window.
        DWORD_PTR answer = 99;
        LRESULT sent = 0;
        RunBesideThePump([&] {
            // The sender's own window belongs to another process.
            const HWND foreign = CreateWindowExW(0, u"STATIC", u"foreign", 0, 0, 0, 10, 10, nullptr, nullptr,
                GetModuleHandleW(nullptr), nullptr);
            // Marks the sender's window as owned by another process. The window belongs to the
            // thread running this lambda, which must therefore also destroy it.
            Win32Compat::Testing::SetWindowProcessId(foreign, 0x7777);
            sent = SendMessageTimeoutW(window, Win32AutomationBridge::AutomationCallMessage, 0, lParam,
                SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer);
            DestroyWindow(foreign);
        });
        // SendMessageTimeoutW returns 0 on failure or timeout, so nonzero shows that the window
        // handled the message and answered 0, rather than hanging on it.
        EXPECT_NE(sent, 0) << lParam;
        EXPECT_EQ(answer, 0u) << lParam;
    }
    EXPECT_FALSE(forgedRan);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(AutomationBridgeTest, APendingCallRunsOnceEvenWhenItsMessageIsReplayed)
{
    Win32AutomationBridge bridge(CreateBridgeWindow());
    g_bridgeOfTestWindow = &bridge;
    bridge.SetRoot(std::make_shared<RootPeer>(*m_control));

    // Ids come from one counter and the calls are done: replaying any id runs nothing.
    int runs = 0;
    RunBesideThePump([&] {
        for (int i = 0; i < 3; ++i)
            bridge.GetContext()->Invoke([&] { ++runs; return S_OK; }, nullptr);
    });
    EXPECT_EQ(runs, 3);
    // Calls the bridge directly, as the window procedure would for a repeated message. The range
    // must include the ids of the three calls above, so it has to grow if the counter can pass 63
    // before this point.
    for (LPARAM id = 1; id < 64; ++id)
        EXPECT_EQ(bridge.ExecutePendingCall(id), 0) << id;
    EXPECT_EQ(runs, 3);
}

// WM_GETOBJECT may come from anyone with any arguments. Only the object id
// in lParam's low 32 bits selects the root (clients sign- or zero-extend
// it); wParam is passed on untouched; everything else is DefWindowProcW's.
TEST_F(AutomationBridgeTest, AForgedGetObjectGetsTheRootOnlyForItsIdAndNothingElse)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    backend.SetAutomationRoot(std::make_shared<RootPeer>(*m_control));
    const auto rootId = static_cast<LPARAM>(UiaRootObjectId);
    const auto zeroExtended = static_cast<LPARAM>(static_cast<DWORD>(UiaRootObjectId));
    // All three have the same low 32 bits. The last also sets bit 40, which must be ignored; the
    // shift relies on a 64-bit LPARAM.
    const LPARAM roots[] = { rootId, zeroExtended, zeroExtended | (LPARAM(1) << 40) };
    // Near misses by one, the int limits, and two values with bits set from 40 upwards whose low
    // 32 bits are 0, so they name object 0 and not the root.
    const LPARAM others[] = { 0, 1, -4, UiaRootObjectId + 1, UiaRootObjectId - 1, INT_MAX, INT_MIN,
        LPARAM(1) << 40, -(LPARAM(1) << 40) };
    const WPARAM wParams[] = { 0, 1, ~WPARAM(0), 0xDEADBEEF };
    // Holds 4 x 9 = 36 expected answers, collected on the window's own thread before the other
    // thread starts asking.
    std::vector<LRESULT> defaults;
    for (const WPARAM wParam : wParams) {
        for (const LPARAM lParam : others)
            defaults.push_back(DefWindowProcW(window, WM_GETOBJECT, wParam, lParam));
    }
    RunBesideThePump([&] {
        // Walks defaults in step with the loops below, so wParam must stay the outer loop and
        // lParam the inner one, as they were when the answers were collected.
        auto fallback = defaults.begin();
        for (const WPARAM wParam : wParams) {
            for (const LPARAM lParam : roots) {
                const LRESULT answer = SendMessageW(window, WM_GETOBJECT, wParam, lParam);
                IRawElementProviderSimple* root = Win32Compat::Testing::TakeReturnedProvider(answer);
                EXPECT_NE(root, nullptr) << wParam << " " << lParam;
                if (root != nullptr)
                    root->Release();
            }
            for (const LPARAM lParam : others) {
                const LRESULT answer = SendMessageW(window, WM_GETOBJECT, wParam, lParam);
                EXPECT_EQ(Win32Compat::Testing::TakeReturnedProvider(answer), nullptr) << wParam << " " << lParam;
                EXPECT_EQ(answer, *fallback++) << wParam << " " << lParam;
            }
        }
    });
}

} // namespace
} // namespace Tovalin::Testing
