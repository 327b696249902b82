/*
 * Drives a window's UI Automation providers the way a client does and checks what comes back,
 * using peers whose answers are plain fields. The fixture gives a hidden window a bridge and a
 * small peer tree, and its window procedure passes provider requests and calls from other threads
 * to that bridge. Tests reach the tree through WM_GETOBJECT and navigate from there, calling
 * either inline on the thread that owns the window or from a second thread while the first one
 * pumps messages. Hooks in the peers hold or refuse a call midway, which is how timeouts, late
 * results and exceptions are produced. Events are checked through a record list that each reading
 * empties, so setup has to drain it before a test counts anything.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/UiaTestClient.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/IScrollProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Platform::Win32::AutomationContext;
using Platform::Win32::Win32AutomationBridge;
using Win32Compat::Testing::UiaRecord;
using Win32Compat::Testing::UiaRecordKind;

// A peer whose answers the test sets; nothing behind it but its fields.
class FakePeer : public AutomationPeer {
public:
    // Leaves self empty, because no shared_ptr to the object exists while it is being constructed.
    // Build peers with MakePeer, which fills it in.
    explicit FakePeer(std::string name, AutomationControlType type = AutomationControlType::Button)
        : name(std::move(name))
        , type(type)
    {
    }

    // Links both ways: the parent owns the child, the child only observes the parent. Children are
    // kept in adoption order, and that is the order in which tests expect siblings, so a peer
    // adopted last is the one LastChild reaches.
    void Adopt(const std::shared_ptr<FakePeer>& child)
    {
        // Copies a weak pointer. On a parent not built by MakePeer it is empty, and the child's
        // GetParent would then answer null.
        child->parent = self;
        children.push_back(child);
    }

    std::string GetAcceleratorKey() const override { return {}; }
    std::string GetAccessKey() const override { return {}; }
    AutomationControlType GetAutomationControlType() const override { return type; }
    std::string GetAutomationId() const override { return {}; }
    Rect GetBoundingRectangle() const override { return bounds; }
    std::vector<std::shared_ptr<AutomationPeer>> GetChildren() const override
    {
        // Runs on whatever thread executes the read, before the list is built, so a hook that
        // blocks here holds the whole call open.
        if (whileAsked)
            whileAsked();
        // Builds a new vector of base-class pointers from the range, so the caller gets a snapshot
        // that a later Adopt does not change.
        return { children.begin(), children.end() };
    }
    std::string GetClassName() const override { return "FakePeer"; }
    std::shared_ptr<AutomationPeer> GetLabeledBy() const override { return nullptr; }
    std::string GetName() const override
    {
        // Counted before the hook, so a read that is then held up still shows. Tests compare this
        // count to prove that a body ran exactly once or not at all.
        ++nameReads;
        if (whileNaming)
            whileNaming();
        // Copied after the hook returns, so when the hook outlasts the caller, the string is made
        // for a caller that has already gone.
        return name;
    }
    std::string GetHelpText() const override { return {}; }
    std::string GetItemStatus() const override { return {}; }
    std::string GetItemType() const override { return {}; }
    AutomationLiveSetting GetLiveSetting() const override { return liveSetting; }
    std::optional<AutomationLandmarkType> GetLandmarkType() const override { return std::nullopt; }
    int GetHeadingLevel() const override { return headingLevel; }
    // Null for a root, which nobody adopted, and also for a child whose parent has been destroyed.
    std::shared_ptr<AutomationPeer> GetParent() const override { return parent.lock(); }
    bool HasKeyboardFocus() const override { return false; }
    bool IsContentElement() const override { return true; }
    bool IsControlElement() const override { return true; }
    bool IsEnabled() const override { return true; }
    bool IsKeyboardFocusable() const override { return false; }
    bool IsOffscreen() const override { return false; }
    bool IsPassword() const override { return false; }
    void SetFocus() override { throw std::logic_error("This element takes no focus."); }
    bool BringIntoView() override { return false; }
    void Disconnect() noexcept override {}

    std::string name;
    AutomationControlType type;
    // Non-empty by default and different in all four numbers, so a cleared rectangle of zeros can
    // be told apart from a real answer.
    Rect bounds { 10, 20, 30, 40 };
    AutomationLiveSetting liveSetting = AutomationLiveSetting::Off;
    int headingLevel = 0;
    // Weak because the parent's children list holds this peer strongly. A strong pointer here
    // would make a cycle and neither would be freed.
    std::weak_ptr<FakePeer> parent;
    std::vector<std::shared_ptr<FakePeer>> children;
    // Runs inside GetName, on the thread that executes it. Hooks usually capture test locals by
    // reference, so set it back to null before those locals go away.
    std::function<void()> whileNaming;
    // Runs inside the other reads that make a string, array or element.
    std::function<void()> whileAsked;
    // Mutable because GetName is const.
    mutable std::atomic<int> nameReads { 0 };
    // A weak pointer to this very object, so that Adopt can hand out a parent link without the
    // peer keeping itself alive.
    std::weak_ptr<FakePeer> self;
};

// Creates a peer and then gives it its own weak pointer. This takes two steps because the pointer
// can only be made once make_shared has returned. For a derived peer the assignment converts to
// the FakePeer base, so Adopt works the same for all of them.
template <typename Peer, typename... Arguments>
std::shared_ptr<Peer> MakePeer(Arguments&&... arguments)
{
    auto peer = std::make_shared<Peer>(std::forward<Arguments>(arguments)...);
    peer->self = peer;
    return peer;
}

// The peer at the top of the tree, which also answers for focus and for points. What it returns is
// chosen by the test, and what it was asked is kept for checking.
class FakeRootPeer final : public FakePeer, public IAutomationRootProvider {
public:
    FakeRootPeer() : FakePeer("Window", AutomationControlType::Window) {}

    std::shared_ptr<AutomationPeer> GetFocusedPeer() override { return focused; }
    std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point point) override
    {
        // Kept so that a test can check the coordinates that arrived. The point plays no part in
        // the answer, which is the first child wherever it lies.
        asked = point;
        return children.empty() ? nullptr : children.front();
    }
    Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> callback) override
    {
        return focusChanged.Connect(std::move(callback));
    }

    // Null stands for no focus in this window, which a client should see as success with no
    // element.
    std::shared_ptr<AutomationPeer> focused;
    Point asked;
    // Emitted by tests as the old peer followed by the new one.
    Signal<std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>> focusChanged;
};

// A peer with the toggle pattern whose refusal a test can choose, to see how each exception
// reaches a client.
class FakeTogglePeer final : public FakePeer, public IToggleProvider {
public:
    FakeTogglePeer() : FakePeer("Check", AutomationControlType::CheckBox) {}
    ToggleState GetToggleState() const override { return state; }
    void Toggle() override
    {
        // Runs before the state changes, so a hook that throws leaves the state as it was.
        if (refuse)
            refuse();
        // Two-way: On becomes Off, and anything else, an indeterminate state included, becomes On.
        state = state == ToggleState::On ? ToggleState::Off : ToggleState::On;
    }

    ToggleState state = ToggleState::Off;
    // Empty by default, in which case Toggle succeeds.
    std::function<void()> refuse;
};

// A peer with the range pattern, from 0 to 10. SetValue stores what it is given without clamping,
// so the number a test reads back is exactly the one that crossed the provider.
class FakeRangePeer final : public FakePeer, public IRangeValueProvider {
public:
    FakeRangePeer() : FakePeer("Range", AutomationControlType::Slider) {}
    bool IsReadOnly() const override { return false; }
    double GetMinimum() const override { return 0; }
    double GetMaximum() const override { return 10; }
    double GetValue() const override { return number; }
    double GetSmallChange() const override { return 1; }
    double GetLargeChange() const override { return 5; }
    void SetValue(double value) override { number = value; }

    double number = 2.5;
};

// A peer with the value, scroll and selection patterns.
class FakeFieldPeer final : public FakePeer, public IValueProvider, public IScrollProvider, public ISelectionProvider {
public:
    FakeFieldPeer() : FakePeer("Field", AutomationControlType::Edit) {}

    bool IsReadOnly() const override { return readOnly; }
    std::string GetValue() const override
    {
        // The same hook that holds GetChildren, here ahead of the copy, so the string is made only
        // after the hook has returned.
        if (whileAsked)
            whileAsked();
        return text;
    }
    void SetValue(std::string value) override
    {
        // Thrown before the text is touched, so a refused write leaves the old value in place.
        if (readOnly)
            throw std::logic_error("The value is read-only.");
        text = std::move(value);
    }
    bool HorizontallyScrollable() const override { return true; }
    double HorizontalScrollPercent() const override { return 0; }
    double HorizontalViewSize() const override { return 100; }
    bool VerticallyScrollable() const override { return false; }
    double VerticalScrollPercent() const override { return 0; }
    double VerticalViewSize() const override { return 100; }
    void Scroll(AutomationScrollAmount horizontal, AutomationScrollAmount vertical) override
    {
        // Moves nothing. The pair is kept in the order horizontal, vertical, so swapped arguments
        // would show.
        scrolled = { horizontal, vertical };
    }
    // Stored unchecked, so a negative percentage arrives here just as the provider passed it on.
    void SetScrollPercent(double horizontal, double vertical) override { percents = { horizontal, vertical }; }
    bool CanSelectMultiple() const override { return false; }
    bool IsSelectionRequired() const override { return false; }
    std::vector<std::shared_ptr<AutomationPeer>> GetSelection() const override
    {
        if (whileAsked)
            whileAsked();
        // An empty selection, which the provider has to turn into an empty array rather than a
        // null one.
        return {};
    }

    bool readOnly = false;
    std::string text;
    // Starts as no movement, so a different value proves that a Scroll call reached the peer.
    std::pair<AutomationScrollAmount, AutomationScrollAmount> scrolled { AutomationScrollAmount::NoAmount,
        AutomationScrollAmount::NoAmount };
    std::pair<double, double> percents { 0, 0 };
};

// The window procedure is a plain function with no object of its own, so it finds the current
// test's bridge here. While this is null, messages go straight to the default procedure, as they
// do while the window is being created. It must be cleared before the bridge is destroyed.
Win32AutomationBridge* g_treeBridge = nullptr;

// A window whose procedure serves the bridge as the window backend's does.
LRESULT TreeTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_treeBridge != nullptr) {
        // A call marshalled from another thread arrives as this message, with lParam identifying
        // it to the bridge. Handling it here is what runs the call's body on the window's thread.
        if (message == Win32AutomationBridge::AutomationCallMessage)
            return g_treeBridge->ExecutePendingCall(lParam);
        if (message == WM_GETOBJECT) {
            // Zero means the bridge does not serve this object id, and the request then falls
            // through to the default procedure like any other message.
            if (const LRESULT answer = g_treeBridge->HandleGetObject(wParam, lParam); answer != 0)
                return answer;
        }
        // The last message a window gets. Dropping the root here shuts the tree down with the
        // window, which is what tests rely on when they call DestroyWindow. The message still goes
        // on to the default procedure.
        if (message == WM_NCDESTROY)
            g_treeBridge->SetRoot(nullptr);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Reads an element's name as a client would. A failed call and an empty name both give an empty
// string, so pass result when the difference matters. Each UTF-16 unit is cut down to one char,
// which is right for ASCII only: U+00E9 would come out as the single byte E9, not as UTF-8.
std::string NameOf(IRawElementProviderSimple* element, HRESULT* result = nullptr)
{
    // Left uninitialised, as a client's variable may be. The clear at the end therefore depends on
    // the provider having written it even when the call fails.
    VARIANT value;
    const HRESULT answer = element->GetPropertyValue(UIA_NamePropertyId, &value);
    if (result != nullptr)
        *result = answer;
    std::string name;
    if (SUCCEEDED(answer) && value.vt == VT_BSTR) {
        for (UINT index = 0; index < SysStringLen(value.bstrVal); ++index)
            name.push_back(static_cast<char>(value.bstrVal[index]));
    }
    // Frees the string the provider allocated, which belongs to the caller.
    VariantClear(&value);
    return name;
}

// Every fragment must also answer the simple interface. If the query fails, the expectation
// records it and the test goes on with an empty holder.
UiaHeld<IRawElementProviderSimple> AsSimple(IRawElementProviderFragment* fragment)
{
    UiaHeld<IRawElementProviderSimple> simple;
    EXPECT_EQ(fragment->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(simple.Out())), S_OK);
    return simple;
}

// One window, one bridge and a root with three children, built anew for each test. The test's own
// thread owns the window, so it is the UI thread in everything below.
class AutomationProviderTreeTest : public WindowBackendTest {
protected:
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        // A function-local static, so the class is registered once in the process. A second
        // registration under the same name would fail, and each test runs this setup.
        static const ATOM registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &TreeTestWindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = u"AutomationProviderTreeTestWindow";
            return RegisterClassExW(&windowClass);
        }();
        ASSERT_NE(registered, 0);
        // Created without a visible style, so nothing appears on screen. The position is away from
        // the screen's origin, so client and screen coordinates differ and a forgotten conversion
        // is noticed.
        m_window = CreateWindowExW(0, u"AutomationProviderTreeTestWindow", u"", 0, 100, 50, 400, 300, nullptr,
            nullptr, GetModuleHandleW(nullptr), nullptr);
        m_bridge = std::make_unique<Win32AutomationBridge>(m_window);
        // Set before the root, so that the window can answer through the bridge as soon as there
        // is a tree.
        g_treeBridge = m_bridge.get();
        m_root = MakePeer<FakeRootPeer>();
        for (const char* name : { "First", "Second", "Third" })
            m_root->Adopt(MakePeer<FakePeer>(name));
        m_bridge->SetRoot(m_root);
        // Drops whatever the setup raised, so a test that expects one record counts only its own.
        Win32Compat::Testing::TakeUiaRecords();
    }

    // The order matters. The window goes first, while its procedure can still reach the bridge and
    // shut the tree down, then the global pointer, and only then the bridge itself.
    void TearDown() override
    {
        // The wait set by a test is not held in the fixture, so without this a shortened one would
        // carry over into the tests that follow.
        AutomationContext::SetCallTimeoutForTesting(std::nullopt);
        // Some tests destroy the window themselves, and by now it may be gone.
        if (IsWindow(m_window))
            DestroyWindow(m_window);
        g_treeBridge = nullptr;
        m_bridge.reset();
        Win32Compat::Testing::ResetUiAutomation();
        WindowBackendTest::TearDown();
    }

    // What a client gets for WM_GETOBJECT with the UI Automation object id.
    UiaHeld<IRawElementProviderSimple> RootProvider()
    {
        // Sent from the thread that owns the window, so the window procedure is called directly
        // and no pump is needed.
        const LRESULT answer = SendMessageW(m_window, WM_GETOBJECT, 0, UiaRootObjectId);
        // The message result is only a number standing for the provider. This turns it back into a
        // pointer, which the holder then keeps.
        return UiaHeld<IRawElementProviderSimple>(Win32Compat::Testing::TakeReturnedProvider(answer));
    }


    // Names of the root's children, walked the way a client walks.
    static std::vector<std::string> WalkChildren(IRawElementProviderSimple* root)
    {
        std::vector<std::string> names;
        UiaHeld<IRawElementProviderFragment> fragment;
        EXPECT_EQ(root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out())),
            S_OK);
        UiaHeld<IRawElementProviderFragment> child;
        EXPECT_EQ(fragment->Navigate(NavigateDirection_FirstChild, child.Out()), S_OK);
        // The end of the siblings is a successful call with no element, so the empty holder ends
        // the loop rather than an error code.
        while (child) {
            names.push_back(NameOf(AsSimple(child.Get()).Get()));
            UiaHeld<IRawElementProviderFragment> next;
            EXPECT_EQ(child->Navigate(NavigateDirection_NextSibling, next.Out()), S_OK);
            // The next sibling becomes the current one, and the element just visited goes away
            // with next at the end of this turn.
            std::swap(child, next);
        }
        return names;
    }

    HWND m_window = nullptr;
    std::unique_ptr<Win32AutomationBridge> m_bridge;
    std::shared_ptr<FakeRootPeer> m_root;
};

TEST_F(AutomationProviderTreeTest, GetObjectServesTheRootOnlyForTheAutomationObjectId)
{
    // For an object id other than UI Automation's, the window must answer as if it had no bridge,
    // so the result is compared with the default procedure's own.
    EXPECT_EQ(SendMessageW(m_window, WM_GETOBJECT, 0, -4), DefWindowProcW(m_window, WM_GETOBJECT, 0, -4));
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    ASSERT_TRUE(root);
    EXPECT_EQ(NameOf(root.Get()), "Window");
    UiaHeld<IRawElementProviderFragmentRoot> fragmentRoot;
    EXPECT_EQ(root->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(fragmentRoot.Out())),
        S_OK);

    // Takes the tree away while the window lives on. A request after this gets 0, which tells a
    // client there is no provider.
    m_bridge->SetRoot(nullptr);
    EXPECT_EQ(SendMessageW(m_window, WM_GETOBJECT, 0, UiaRootObjectId), 0);
    // Covers the whole test, since the setup emptied the list. The three children were part of the
    // tree too, yet a single record is expected.
    const std::vector<UiaRecord> records = Win32Compat::Testing::TakeUiaRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, UiaRecordKind::Disconnected) << "only the root is announced as gone";
}

TEST_F(AutomationProviderTreeTest, AClientWalksTheTreeOnTheUiThreadAndFromAnother)
{
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    const std::vector<std::string> expected { "First", "Second", "Third" };
    EXPECT_EQ(WalkChildren(root.Get()), expected) << "inline on the UI thread";

    std::vector<std::string> walked;
    // The inline walk above has already read this name, so the count is taken afresh before the
    // marshalled one.
    const int readsBefore = m_root->children[1]->nameReads;
    // The walk runs on a second thread while this one handles messages. Without the pump, the
    // calls could not get onto this thread and would wait until they timed out.
    RunBesideThePump([&] { walked = WalkChildren(root.Get()); });
    EXPECT_EQ(walked, expected) << "marshalled from another thread";
    // One walk reads each name once, so a call that was marshalled and then run a second time
    // would show here.
    EXPECT_EQ(m_root->children[1]->nameReads, readsBefore + 1);
}

TEST_F(AutomationProviderTreeTest, NavigationStopsAtTheEndsAndOneNodeStandsForOnePeer)
{
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    UiaHeld<IRawElementProviderFragment> fragment;
    root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
    UiaHeld<IRawElementProviderFragment> first;
    UiaHeld<IRawElementProviderFragment> again;
    UiaHeld<IRawElementProviderFragment> last;
    UiaHeld<IRawElementProviderFragment> none;
    ASSERT_EQ(fragment->Navigate(NavigateDirection_FirstChild, first.Out()), S_OK);
    ASSERT_EQ(fragment->Navigate(NavigateDirection_FirstChild, again.Out()), S_OK);
    // Asking twice gives the same pointer, so a client can compare elements and a peer does not
    // collect nodes as it is visited.
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_EQ(first->Navigate(NavigateDirection_PreviousSibling, none.Out()), S_OK);
    EXPECT_FALSE(none);
    ASSERT_EQ(fragment->Navigate(NavigateDirection_LastChild, last.Out()), S_OK);
    EXPECT_EQ(NameOf(AsSimple(last.Get()).Get()), "Third");
    EXPECT_EQ(last->Navigate(NavigateDirection_NextSibling, none.Out()), S_OK);
    EXPECT_FALSE(none);
    UiaHeld<IRawElementProviderFragment> parent;
    ASSERT_EQ(last->Navigate(NavigateDirection_Parent, parent.Out()), S_OK);
    // Both pointers are of the same interface, so comparing them tests identity: going up from a
    // child leads to the very node that WM_GETOBJECT returned, not to a second one for the root
    // peer.
    EXPECT_EQ(static_cast<void*>(AsSimple(parent.Get()).Get()), static_cast<void*>(root.Get()));
    // Nothing lies above the root inside this tree, and that too is success with no element.
    EXPECT_EQ(fragment->Navigate(NavigateDirection_Parent, none.Out()), S_OK);
    EXPECT_FALSE(none);

    UiaHeld<IRawElementProviderFragmentRoot> notRoot;
    // The exception to the interfaces that all nodes share: the fragment root interface is
    // answered by the root's node alone, and a child has to refuse it.
    EXPECT_EQ(first->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(notRoot.Out())),
        E_NOINTERFACE);
    UiaHeld<IRawElementProviderFragmentRoot> fragmentRoot;
    ASSERT_EQ(first->get_FragmentRoot(fragmentRoot.Out()), S_OK);
    EXPECT_TRUE(fragmentRoot);
}

TEST_F(AutomationProviderTreeTest, RuntimeIdsAreNewForEachTree)
{
    // Returns the part of a runtime id that tells nodes apart. The array has three numbers: the
    // marker that asks UI Automation to complete the id, the process id, and the node's own
    // number.
    const auto nodeIdOf = [](IRawElementProviderSimple* element) {
        UiaHeld<IRawElementProviderFragment> fragment;
        element->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
        SAFEARRAY* id = nullptr;
        EXPECT_EQ(fragment->GetRuntimeId(&id), S_OK);
        LONG parts[3] = {};
        // The parts start at zero, so an element that could not be read fails the checks below
        // instead of comparing stray memory.
        for (LONG index = 0; index < 3; ++index)
            SafeArrayGetElement(id, &index, &parts[index]);
        // The array belongs to the caller, who has to free it.
        SafeArrayDestroy(id);
        EXPECT_EQ(parts[0], UiaAppendRuntimeId);
        EXPECT_EQ(parts[1], static_cast<LONG>(GetCurrentProcessId()));
        return parts[2];
    };
    UiaHeld<IRawElementProviderSimple> first = RootProvider();
    UiaHeld<IRawElementProviderSimple> same = RootProvider();
    EXPECT_EQ(first.Get(), same.Get());
    const LONG firstId = nodeIdOf(first.Get());
    EXPECT_GE(firstId, 1);
    // The same peer set again still makes a new tree. Its nodes are new and their numbers go on
    // rising, so an id a client has kept from the old tree cannot match an element of the new one.
    m_bridge->SetRoot(m_root);
    UiaHeld<IRawElementProviderSimple> second = RootProvider();
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_GT(nodeIdOf(second.Get()), firstId);
    EXPECT_EQ(NameOf(first.Get()), "") << "the old tree's node answers nothing";
    // The empty name above could also be a successful answer, so the call is repeated for its
    // result code.
    HRESULT answer = S_OK;
    NameOf(first.Get(), &answer);
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
}

TEST_F(AutomationProviderTreeTest, PropertiesFollowTheMap)
{
    m_root->headingLevel = 3;
    // Cleared for the check further down that an empty name still comes back as a string.
    m_root->name.clear();
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    struct Case {
        PROPERTYID property;
        VARTYPE type;
        LONG number;
    };
    // Each row gives a property, the VARIANT type it must have and its number. Heading level 3
    // becomes 80053, since the UI Automation constants run from 80050 for no heading upwards, one
    // per level. The window handle fits in a LONG because only the low 32 bits of a handle are
    // significant.
    const Case cases[] = {
        { UIA_ControlTypePropertyId, VT_I4, UIA_WindowControlTypeId },
        { UIA_ProcessIdPropertyId, VT_I4, static_cast<LONG>(GetCurrentProcessId()) },
        { UIA_HeadingLevelPropertyId, VT_I4, 80053 },
        { UIA_LiveSettingPropertyId, VT_I4, 0 },
        { UIA_LandmarkTypePropertyId, VT_I4, 0 },
        { UIA_IsEnabledPropertyId, VT_BOOL, VARIANT_TRUE },
        { UIA_IsScrollItemPatternAvailablePropertyId, VT_BOOL, VARIANT_TRUE },
        { UIA_IsTogglePatternAvailablePropertyId, VT_BOOL, VARIANT_FALSE },
        { UIA_NativeWindowHandlePropertyId, VT_I4, static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_window)) },
    };
    for (const Case& each : cases) {
        VARIANT value;
        ASSERT_EQ(root->GetPropertyValue(each.property, &value), S_OK) << each.property;
        EXPECT_EQ(value.vt, each.type) << each.property;
        // The VARIANT's members share storage, and a boolean fills just two bytes of it. Reading
        // lVal for a boolean would take in bytes the provider had no need to write. VARIANT_TRUE
        // is -1, so both sides compare as -1.
        EXPECT_EQ(each.type == VT_BOOL ? value.boolVal : value.lVal, each.number) << each.property;
        VariantClear(&value);
    }

    VARIANT name;
    ASSERT_EQ(root->GetPropertyValue(UIA_NamePropertyId, &name), S_OK);
    EXPECT_EQ(name.vt, VT_BSTR) << "an empty name is an empty string, not nothing";
    EXPECT_EQ(SysStringLen(name.bstrVal), 0u);
    VariantClear(&name);

    IUnknown* notSupported = nullptr;
    // One reserved object stands for "not supported", so the test is for that very pointer and not
    // merely for an object of some kind.
    UiaGetReservedNotSupportedValue(&notSupported);
    // An element with no area has no point to click. With the default width of 30 this root would
    // not belong in the list below.
    m_root->bounds.width = 0;
    for (PROPERTYID property : { UIA_LocalizedControlTypePropertyId, UIA_OrientationPropertyId,
             UIA_IsRequiredForFormPropertyId, UIA_IsWindowPatternAvailablePropertyId, UIA_ClickablePointPropertyId }) {
        VARIANT value;
        ASSERT_EQ(root->GetPropertyValue(property, &value), S_OK) << property;
        EXPECT_EQ(value.vt, VT_UNKNOWN) << property;
        EXPECT_EQ(value.punkVal, notSupported) << property;
        // Gives back the reference that the VARIANT holds on the reserved object.
        VariantClear(&value);
    }
}

TEST_F(AutomationProviderTreeTest, ControlTypesMapAndUnknownOnesAreCustom)
{
    // Not a one-to-one mapping: None becomes a group, a toggle switch becomes a check box, and a
    // number cast straight to the type, here 35, has to come out as custom.
    const struct {
        AutomationControlType type;
        LONG expected;
    } cases[] = {
        { AutomationControlType::None, UIA_GroupControlTypeId },
        { AutomationControlType::Button, UIA_ButtonControlTypeId },
        { AutomationControlType::ComboBoxItem, UIA_ListItemControlTypeId },
        { AutomationControlType::DataCell, UIA_DataItemControlTypeId },
        { AutomationControlType::ToggleSwitch, UIA_CheckBoxControlTypeId },
        { AutomationControlType::StatusBar, UIA_StatusBarControlTypeId },
        { AutomationControlType::Custom, UIA_CustomControlTypeId },
        { static_cast<AutomationControlType>(35), UIA_CustomControlTypeId },
    };
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    for (const auto& each : cases) {
        // Changed on a peer whose node already exists. Each row passes only if the type is read
        // from the peer at every call and not kept from the first one.
        m_root->type = each.type;
        VARIANT value;
        ASSERT_EQ(root->GetPropertyValue(UIA_ControlTypePropertyId, &value), S_OK);
        // The VARIANT is not cleared, because an integer owns nothing that would need freeing.
        EXPECT_EQ(value.lVal, each.expected) << static_cast<int>(each.type);
    }
}

TEST_F(AutomationProviderTreeTest, PatternsAreOfferedOnlyWhenThePeerHasThem)
{
    // Adopted after the bridge was given its root, and still found by navigation below, because
    // children are asked for when a client navigates.
    auto check = MakePeer<FakeTogglePeer>();
    m_root->Adopt(check);
    UiaHeld<IRawElementProviderSimple> root = RootProvider();

    // The leading colons pick the COM interface. Inside this namespace the bare name would mean
    // the framework's own provider interface of the same name. The same goes for the other pattern
    // interfaces in these tests.
    UiaHeld<::IToggleProvider> toggle;
    EXPECT_EQ(root->QueryInterface(IID_IToggleProvider, reinterpret_cast<void**>(toggle.Out())), S_OK)
        << "every node answers the interface";
    UiaHeld<IUnknown> pattern;
    EXPECT_EQ(root->GetPatternProvider(UIA_TogglePatternId, pattern.Out()), S_OK);
    EXPECT_FALSE(pattern) << "but only a peer with the pattern offers it";
    ::ToggleState state = ToggleState_On;
    // The variable started as On, so finding Off proves that the provider wrote it even though the
    // call failed.
    EXPECT_EQ(toggle->get_ToggleState(&state), UIA_E_NOTSUPPORTED);
    EXPECT_EQ(state, ToggleState_Off) << "the out value is cleared first";

    UiaHeld<IRawElementProviderFragment> fragment;
    root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
    UiaHeld<IRawElementProviderFragment> last;
    fragment->Navigate(NavigateDirection_LastChild, last.Out());
    UiaHeld<IRawElementProviderSimple> checkElement = AsSimple(last.Get());
    ASSERT_EQ(checkElement->GetPatternProvider(UIA_TogglePatternId, pattern.Out()), S_OK);
    ASSERT_TRUE(pattern);
    UiaHeld<::IToggleProvider> checkToggle;
    pattern->QueryInterface(IID_IToggleProvider, reinterpret_cast<void**>(checkToggle.Out()));
    // Called from the second thread, so the toggle itself runs here, in the pump.
    RunBesideThePump([&] { EXPECT_EQ(checkToggle->Toggle(), S_OK); });
    EXPECT_EQ(check->state, ToggleState::On);

    // What a peer throws, and the code a client must get for it. std::invalid_argument derives
    // from std::logic_error, so the translation has to look for it first, or the second row would
    // answer like the first. An exception with no code of its own ends as E_FAIL.
    const struct {
        std::function<void()> refuse;
        HRESULT expected;
    } refusals[] = {
        { [] { throw std::logic_error("x"); }, UIA_E_INVALIDOPERATION },
        { [] { throw std::invalid_argument("x"); }, E_INVALIDARG },
        { [] { throw AutomationElementNotEnabledException(); }, UIA_E_ELEMENTNOTENABLED },
        { [] { throw std::runtime_error("x"); }, E_FAIL },
    };
    for (const auto& each : refusals) {
        check->refuse = each.refuse;
        HRESULT answer = S_OK;
        // The hook throws on the UI thread while the caller waits on another. The exception has to
        // be turned into a result code on the way and must not escape into the message pump.
        RunBesideThePump([&] { answer = checkToggle->Toggle(); });
        EXPECT_EQ(answer, each.expected);
    }
}

TEST_F(AutomationProviderTreeTest, ValueAndRangeValueConvertAtTheBoundary)
{
    auto field = MakePeer<FakeFieldPeer>();
    auto slider = MakePeer<FakeRangePeer>();
    // The slider goes in before the field, so the field is the last child and the slider the one
    // before it. The navigation below depends on this order.
    m_root->Adopt(slider);
    m_root->Adopt(field);
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    UiaHeld<IRawElementProviderFragment> fragment;
    root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
    UiaHeld<IRawElementProviderFragment> last;
    fragment->Navigate(NavigateDirection_LastChild, last.Out());
    UiaHeld<IRawElementProviderSimple> element = AsSimple(last.Get());
    UiaHeld<IRawElementProviderFragment> beforeLast;
    last->Navigate(NavigateDirection_PreviousSibling, beforeLast.Out());

    UiaHeld<IUnknown> pattern;
    ASSERT_EQ(element->GetPatternProvider(UIA_ValuePatternId, pattern.Out()), S_OK);
    UiaHeld<::IValueProvider> value;
    ASSERT_EQ(pattern->QueryInterface(IID_IValueProvider, reinterpret_cast<void**>(value.Out())), S_OK);
    // Querying back from the pattern to the simple interface must return the same pointer, so a
    // pattern a client holds leads to its element.
    UiaHeld<IRawElementProviderSimple> back;
    ASSERT_EQ(value->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(back.Out())), S_OK);
    EXPECT_EQ(back.Get(), element.Get()) << "the nested provider is the node";

    EXPECT_EQ(value->SetValue(u"h\u00E9"), S_OK);
    // One UTF-16 unit, 00E9, has become the two UTF-8 bytes C3 A9.
    EXPECT_EQ(field->text, "h\xC3\xA9");
    // Half of a surrogate pair is not text. It is refused before the peer is called, which the
    // unchanged value on the next line confirms.
    EXPECT_EQ(value->SetValue(u"\xD800"), E_INVALIDARG);
    EXPECT_EQ(field->text, "h\xC3\xA9");
    // A null string is taken as an empty one and does reach the element.
    EXPECT_EQ(value->SetValue(nullptr), S_OK);
    EXPECT_EQ(field->text, "");
    BSTR text = nullptr;
    ASSERT_EQ(value->get_Value(&text), S_OK);
    // A null BSTR would also mean an empty string by COM custom, but the provider promises an
    // allocated one of length zero.
    ASSERT_NE(text, nullptr) << "an empty value is an empty string";
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
    // The peer now throws std::logic_error from SetValue, which reaches the client as an invalid
    // operation.
    field->readOnly = true;
    RunBesideThePump([&] { EXPECT_EQ(value->SetValue(u"x"), UIA_E_INVALIDOPERATION); });

    UiaHeld<IUnknown> rangePattern;
    ASSERT_EQ(AsSimple(beforeLast.Get())->GetPatternProvider(UIA_RangeValuePatternId, rangePattern.Out()), S_OK);
    UiaHeld<::IRangeValueProvider> range;
    ASSERT_EQ(rangePattern->QueryInterface(IID_IRangeValueProvider, reinterpret_cast<void**>(range.Out())), S_OK);
    // 7.25 is exact in binary, so it can be compared for equality after the trip.
    EXPECT_EQ(range->SetValue(7.25), S_OK);
    double number = 0;
    EXPECT_EQ(range->get_Maximum(&number), S_OK);
    EXPECT_EQ(number, 10);
    EXPECT_EQ(slider->number, 7.25);

    UiaHeld<::IValueProvider> rootValue;
    root->QueryInterface(IID_IValueProvider, reinterpret_cast<void**>(rootValue.Out()));
    // A pointer to nothing, there only to be overwritten. The provider has to replace it with null
    // without reading or freeing it.
    text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(rootValue->get_Value(&text), UIA_E_NOTSUPPORTED);
    EXPECT_EQ(text, nullptr);
}

TEST_F(AutomationProviderTreeTest, PatternArgumentsAndPresets)
{
    auto field = MakePeer<FakeFieldPeer>();
    m_root->Adopt(field);
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    UiaHeld<IRawElementProviderFragment> fragment;
    root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
    UiaHeld<IRawElementProviderFragment> last;
    fragment->Navigate(NavigateDirection_LastChild, last.Out());
    UiaHeld<::IScrollProvider> scroll;
    ASSERT_EQ(last->QueryInterface(IID_IScrollProvider, reinterpret_cast<void**>(scroll.Out())), S_OK);

    // The two directions get different amounts, so a call that mixed them up would fail one of the
    // next two checks.
    EXPECT_EQ(scroll->Scroll(ScrollAmount_LargeIncrement, ScrollAmount_SmallIncrement), S_OK);
    EXPECT_EQ(field->scrolled.first, AutomationScrollAmount::LargeIncrement);
    EXPECT_EQ(field->scrolled.second, AutomationScrollAmount::SmallIncrement);
    // The ScrollAmount values run from 0 to 4, so 5 is the first that names nothing.
    EXPECT_EQ(scroll->Scroll(static_cast<ScrollAmount>(5), ScrollAmount_NoAmount), E_INVALIDARG);
    EXPECT_EQ(field->scrolled.first, AutomationScrollAmount::LargeIncrement) << "nothing reached the element";
    // -1 is UI Automation's way of saying that an axis should stay where it is. It is no
    // percentage, but it has to pass through unchanged.
    EXPECT_EQ(scroll->SetScrollPercent(-1, 50), S_OK);
    EXPECT_EQ(field->percents.first, -1);

    UiaHeld<::ISelectionProvider> selection;
    last->QueryInterface(IID_ISelectionProvider, reinterpret_cast<void**>(selection.Out()));
    SAFEARRAY* selected = nullptr;
    ASSERT_EQ(selection->GetSelection(&selected), S_OK);
    ASSERT_NE(selected, nullptr) << "nothing selected is an empty array";
    LONG upper = 0;
    SafeArrayGetUBound(selected, 1, &upper);
    // The count is the upper bound minus the lower bound plus one. With a lower bound of 0, an
    // upper bound of -1 means no elements.
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(selected);

    // The root has neither pattern: the outs keep their presets.
    UiaHeld<::IGridItemProvider> gridItem;
    root->QueryInterface(IID_IGridItemProvider, reinterpret_cast<void**>(gridItem.Out()));
    int span = 0;
    EXPECT_EQ(gridItem->get_RowSpan(&span), UIA_E_NOTSUPPORTED);
    // An unsupported row span is set to 1 and not to 0, since a cell covers at least one row. The
    // variable started at 0, so the provider must have written it.
    EXPECT_EQ(span, 1);
    UiaHeld<::ITableProvider> table;
    root->QueryInterface(IID_ITableProvider, reinterpret_cast<void**>(table.Out()));
    RowOrColumnMajor major = RowOrColumnMajor_RowMajor;
    EXPECT_EQ(table->get_RowOrColumnMajor(&major), UIA_E_NOTSUPPORTED);
    // Starts as row major so that the change is visible. The preset for a table with no answer is
    // indeterminate, which is not the same as zeroing the value.
    EXPECT_EQ(major, RowOrColumnMajor_Indeterminate);
    // The null check comes before the pattern check, or this would answer that the pattern is not
    // supported.
    EXPECT_EQ(table->get_RowOrColumnMajor(nullptr), E_POINTER);
}

TEST_F(AutomationProviderTreeTest, AUiThreadBusyPastTheWaitTimesTheCallOut)
{
    // Short, so the client gives up quickly while this thread deliberately handles no messages.
    AutomationContext::SetCallTimeoutForTesting(100);
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    const int readsBefore = m_root->nameReads;
    HRESULT answer = S_OK;
    // Written by the client's thread and polled by this one, so it has to be atomic.
    std::atomic<bool> answered { false };
    std::thread client([&] {
        NameOf(root.Get(), &answer);
        answered = true;
    });
    // The UI thread looks at no message until the client has given up.
    while (!answered)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Joined before the result is read, because the plain variable was written on the other
    // thread.
    client.join();
    EXPECT_EQ(answer, UIA_E_TIMEOUT);
    // Only now is the client's message looked at, well after its call has ended.
    PumpUntilIdle();
    EXPECT_EQ(m_root->nameReads, readsBefore) << "the late message finds no call and runs nothing";
}

// A body the UI thread takes, then holds past the caller's wait, must not
// write through the caller's out pointer: the caller has answered
// UIA_E_TIMEOUT and its VARIANT is no longer the body's to fill.
TEST_F(AutomationProviderTreeTest, ABodyFinishingAfterItsCallerGaveUpWritesNothingOfTheCallers)
{
    AutomationContext::SetCallTimeoutForTesting(100);
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    // Tells the held body that its caller has returned and has already reused its memory.
    std::atomic<bool> callerGaveUp { false };
    // Long enough to need memory of its own, so the late body really has a string to make and to
    // dispose of.
    m_root->name = std::string(4096, 'n');
    m_root->whileNaming = [&] {
        // A limit on the hold, so that a caller that never gives up makes the test fail instead of
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!callerGaveUp && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto* callerValue = new VARIANT;
    HRESULT answer = S_OK;
    RunBesideThePump([&] {
        answer = root->GetPropertyValue(UIA_NamePropertyId, callerValue);
        EXPECT_EQ(callerValue->vt, VT_EMPTY);
        // The caller reuses its memory at once, as a real client's frame would.
        callerValue->vt = VT_I4;
        // Written before the flag is set, so the body is let go only once the marker is in place.
        // Anything the body then stored through the pointer would replace the marker.
        callerValue->lVal = 0x5EED;
        callerGaveUp = true;
    });
    // The hook refers to locals of this test, so it has to go before they do.
    m_root->whileNaming = nullptr;
    EXPECT_EQ(answer, UIA_E_TIMEOUT);
    // These checks run on the thread that ran the body, so the body has finished by now. A late
    // write would have left a string type here instead of the integer.
    EXPECT_EQ(callerValue->vt, VT_I4);
    EXPECT_EQ(callerValue->lVal, 0x5EED);
    delete callerValue;
}

TEST_F(AutomationProviderTreeTest, NodesAClientHoldsAnswerNotAvailableOnceTheWindowIsGone)
{
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    UiaHeld<IRawElementProviderFragment> fragment;
    root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
    UiaHeld<IRawElementProviderFragment> child;
    fragment->Navigate(NavigateDirection_FirstChild, child.Out());
    // The window procedure takes the root away while the window is being destroyed, so the tree is
    // shut down when this returns. The client's references keep the nodes themselves alive.
    DestroyWindow(m_window);

    HRESULT answer = S_OK;
    NameOf(root.Get(), &answer);
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
    // From another thread there is no window left to send the call to, yet the answer has to be
    // the same as inline.
    RunBesideThePump([&] { NameOf(AsSimple(child.Get()).Get(), &answer); });
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
    UiaHeld<IRawElementProviderFragment> none;
    EXPECT_EQ(child->Navigate(NavigateDirection_NextSibling, none.Out()), UIA_E_ELEMENTNOTAVAILABLE);
    // The id is made of numbers the node already has, so it can still be answered after the peers
    // are out of reach.
    SAFEARRAY* id = nullptr;
    EXPECT_EQ(child->GetRuntimeId(&id), S_OK) << "the runtime id needs no peer";
    SafeArrayDestroy(id);
}

// The window dies while a client's call waits for the UI thread: the tree
// is shut down under the waiting call, which then runs nothing and answers
// not available rather than timing out.
TEST_F(AutomationProviderTreeTest, ACallWaitingWhileTheWindowDiesAnswersNotAvailable)
{
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    // Read before the client starts, so any body that ran for it would raise the count.
    const int readsBefore = m_root->nameReads;
    HRESULT answer = S_OK;
    // This call stays blocked, because the test's thread pumps nothing until the window is gone.
    std::thread client([&] { NameOf(root.Get(), &answer); });
    // Bounds the wait below in case the client's message does not arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The high word of the result tells what is in the queue now, while the low word tells only
    // what was added since the last look. The loop ends once the client's message is really
    // waiting, so the window dies under a call in progress and not before it.
    while (((GetQueueStatus(QS_SENDMESSAGE) >> 16) & QS_SENDMESSAGE) == 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DestroyWindow(m_window);
    // Pumped before the join, so that anything still waiting on this thread can finish and the
    // client can return.
    PumpUntilIdle();
    client.join();
    EXPECT_EQ(answer, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(m_root->nameReads, readsBefore);
}

TEST_F(AutomationProviderTreeTest, PeerSignalsBecomeEvents)
{
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    // Reading the records also empties the list, so each step below sees just what it raised
    // itself.
    const auto take = [] { return Win32Compat::Testing::TakeUiaRecords(); };

    m_root->RaiseStructureChanged();
    auto records = take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, UiaRecordKind::StructureChanged);
    EXPECT_EQ(records[0].structureChangeType, StructureChangeType_ChildrenInvalidated);
    EXPECT_EQ(records[0].provider, root.Get());

    // The rectangle has to arrive as an array of doubles, and the empty old value as an empty
    // VARIANT.
    m_root->RaisePropertyChangedEvent(AutomationPropertyId::BoundingRectangle, ValueBox(), ValueBox::Box(Rect { 0, 0, 5, 5 }));
    records = take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, UIA_BoundingRectanglePropertyId);
    EXPECT_EQ(records[0].oldValue.vt, VT_EMPTY);
    EXPECT_EQ(records[0].newValue.vt, VT_ARRAY | VT_R8);

    // A property change raised under a given live setting, and the ids of the events it must
    // cause, in order.
    struct Case {
        AutomationPropertyId property;
        AutomationLiveSetting live;
        ValueBox newValue;
        std::vector<int> expected;
    };
    // Some changes give two events: a name in a live region is announced as well, and gaining the
    // keyboard focus also raises the focus event. The two selection properties raise their event
    // alone, with no property change beside it.
    const Case cases[] = {
        { AutomationPropertyId::Name, AutomationLiveSetting::Polite, ValueBox::Box(std::string("b")),
            { UIA_NamePropertyId, UIA_LiveRegionChangedEventId } },
        { AutomationPropertyId::Name, AutomationLiveSetting::Off, ValueBox::Box(std::string("c")),
            { UIA_NamePropertyId } },
        // No conversion for the value, yet the live region still changed.
        { AutomationPropertyId::ItemStatus, AutomationLiveSetting::Assertive, ValueBox::Box(Point { 1, 2 }),
            { UIA_LiveRegionChangedEventId } },
        { AutomationPropertyId::HasKeyboardFocus, AutomationLiveSetting::Off, ValueBox::Box(true),
            { UIA_HasKeyboardFocusPropertyId, UIA_AutomationFocusChangedEventId } },
        { AutomationPropertyId::SelectionSelection, AutomationLiveSetting::Off, ValueBox::Box(true),
            { UIA_Selection_InvalidatedEventId } },
        { AutomationPropertyId::TextSelection, AutomationLiveSetting::Off, ValueBox::Box(true),
            { UIA_Text_TextSelectionChangedEventId } },
    };
    for (const Case& each : cases) {
        m_root->liveSetting = each.live;
        // The cases share one root, so the live setting is set again for each and nothing carries
        // over from the row before.
        m_root->RaisePropertyChangedEvent(each.property, ValueBox(), each.newValue);
        std::vector<int> ids;
        for (const UiaRecord& record : take())
            ids.push_back(record.id);
        EXPECT_EQ(ids, each.expected) << static_cast<int>(each.property);
    }

    // The arguments after the pattern are the old and then the new availability, and they become
    // the event's old and new values.
    m_root->RaisePatternAvailabilityChanged(AutomationPattern::Toggle, false, true);
    records = take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, UIA_IsTogglePatternAvailablePropertyId);
    EXPECT_EQ(records[0].oldValue.boolVal, VARIANT_FALSE);
    EXPECT_EQ(records[0].newValue.boolVal, VARIANT_TRUE);

    m_root->RaiseAnnouncement("", 1);
    EXPECT_TRUE(take().empty()) << "an empty announcement says nothing";
    // The priority decides only how a reader should queue the message: 1 asks for important
    // processing, 0 for the ordinary kind.
    for (const std::int32_t priority : { 1, 0 }) {
        m_root->RaiseAnnouncement("Saved", priority);
        records = take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, UiaRecordKind::Notification);
        EXPECT_EQ(records[0].displayString, u"Saved");
        EXPECT_EQ(records[0].activityId, u"Tovalin.AccessibilityAnnouncement");
        EXPECT_EQ(records[0].notificationProcessing,
            priority == 1 ? NotificationProcessing_ImportantMostRecent : NotificationProcessing_MostRecent);
    }

    // The event has to come from the node of the peer that gains the focus, the second argument.
    // Null as the first means nothing had it before.
    m_root->focusChanged.Emit(nullptr, m_root->children[2]);
    records = take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, UIA_AutomationFocusChangedEventId);
    EXPECT_EQ(NameOf(records[0].provider), "Third");

    // Shutting down leaves a record of its own, which is thrown away before the check that later
    // signals raise nothing.
    m_bridge->SetRoot(nullptr);
    take();
    m_root->RaiseStructureChanged();
    EXPECT_TRUE(take().empty()) << "a shut-down tree raises nothing";
}

TEST_F(AutomationProviderTreeTest, FocusAndPointLookupsAnswerOnlyAtTheRoot)
{
    m_root->focused = m_root->children[1];
    UiaHeld<IRawElementProviderSimple> root = RootProvider();
    UiaHeld<IRawElementProviderFragmentRoot> fragmentRoot;
    root->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(fragmentRoot.Out()));
    UiaHeld<IRawElementProviderFragment> focused;
    RunBesideThePump([&] { EXPECT_EQ(fragmentRoot->GetFocus(focused.Out()), S_OK); });
    EXPECT_EQ(NameOf(AsSimple(focused.Get()).Get()), "Second");

    // The client area's corner in screen coordinates. Clients ask in screen coordinates and peers
    // are asked in the window's own.
    POINT origin { 0, 0 };
    ClientToScreen(m_window, &origin);
    UiaHeld<IRawElementProviderFragment> hit;
    ASSERT_EQ(fragmentRoot->ElementProviderFromPoint(origin.x + 7.0, origin.y + 9.0, hit.Out()), S_OK);
    EXPECT_EQ(NameOf(AsSimple(hit.Get()).Get()), "First");
    // The offset of 7 and 9 from the corner has to come back as exactly that. Had the screen
    // position been passed on, the window's own position would be added to it.
    EXPECT_DOUBLE_EQ(m_root->asked.x, 7.0);
    EXPECT_DOUBLE_EQ(m_root->asked.y, 9.0);

    // Changed on a live tree. The holder still has the earlier element, so finding it empty shows
    // that the lookup wrote null and did not leave the old one in place.
    m_root->focused = nullptr;
    EXPECT_EQ(fragmentRoot->GetFocus(focused.Out()), S_OK);
    EXPECT_FALSE(focused);
}

// A node and the interfaces a client may hold on it: every node answers all of them.
struct ClientView {
    // Queries each interface once and keeps the results, so tests can call a pattern on a peer
    // that does not have it.
    explicit ClientView(IRawElementProviderSimple* element)
        : simple(element)
    {
        // The holder was built from a bare pointer that the caller still holds and will release,
        // so it needs a reference of its own.
        simple->AddRef();
        // The cast checks nothing, so each id has to be paired with a holder of the matching
        // interface type.
        const auto query = [element](REFIID iid, auto& held) {
            EXPECT_EQ(element->QueryInterface(iid, reinterpret_cast<void**>(held.Out())), S_OK);
        };
        query(IID_IRawElementProviderFragment, fragment);
        query(IID_IToggleProvider, toggle);
        query(IID_IExpandCollapseProvider, expandCollapse);
        query(IID_ISelectionProvider, selection);
        query(IID_ISelectionItemProvider, selectionItem);
        query(IID_IScrollProvider, scroll);
        query(IID_IGridProvider, grid);
        query(IID_IGridItemProvider, gridItem);
        query(IID_ITableProvider, table);
        query(IID_ITableItemProvider, tableItem);
        query(IID_IValueProvider, value);
        query(IID_IRangeValueProvider, rangeValue);
    }

    UiaHeld<IRawElementProviderSimple> simple;
    UiaHeld<IRawElementProviderFragment> fragment;
    UiaHeld<::IToggleProvider> toggle;
    UiaHeld<::IExpandCollapseProvider> expandCollapse;
    UiaHeld<::ISelectionProvider> selection;
    UiaHeld<::ISelectionItemProvider> selectionItem;
    UiaHeld<::IScrollProvider> scroll;
    UiaHeld<::IGridProvider> grid;
    UiaHeld<::IGridItemProvider> gridItem;
    UiaHeld<::ITableProvider> table;
    UiaHeld<::ITableItemProvider> tableItem;
    UiaHeld<::IValueProvider> value;
    UiaHeld<::IRangeValueProvider> rangeValue;
};

// What an uninitialised out holds in a client's frame.
template <typename Value>
Value Garbage()
{
    Value value;
    // Each byte becomes A5, so a pointer is neither null nor usable, and a provider that read or
    // freed it would be likely to crash. This suits plain data such as VARIANT and raw pointers,
    // not types with constructors.
    std::memset(static_cast<void*>(&value), 0xA5, sizeof(value));
    return value;
}

// The root and children with patterns whose bodies would write a result, so
// that a method missing its check would write through null.
class AutomationClientInputTest : public AutomationProviderTreeTest {
protected:
    // Extends the base tree to seven nodes and collects a view of each, in tree order.
    void SetUp() override
    {
        AutomationProviderTreeTest::SetUp();
        m_field = MakePeer<FakeFieldPeer>();
        m_check = MakePeer<FakeTogglePeer>();
        m_slider = MakePeer<FakeRangePeer>();
        // The order fixes the indexes in m_views: the root is 0, the three plain children are 1 to
        // 3, the field is 4, the toggle 5 and the slider 6.
        m_root->Adopt(m_field);
        m_root->Adopt(m_check);
        m_root->Adopt(m_slider);
        m_rootProvider = RootProvider();
        m_views.emplace_back(m_rootProvider.Get());
        UiaHeld<IRawElementProviderFragment> child;
        m_views.front().fragment->Navigate(NavigateDirection_FirstChild, child.Out());
        while (child) {
            // The temporary holder is gone after this statement. The view's own references are
            // what keep the node.
            m_views.emplace_back(AsSimple(child.Get()).Get());
            UiaHeld<IRawElementProviderFragment> next;
            child->Navigate(NavigateDirection_NextSibling, next.Out());
            std::swap(child, next);
        }
        // The root, three plain children and three with patterns. If the walk came up short, the
        // test stops here, before Field() could index past the end.
        ASSERT_EQ(m_views.size(), 7u);
    }

    // The index follows from the adoption order in SetUp and has to change with it.
    ClientView& Field() { return m_views[4]; }

    std::shared_ptr<FakeFieldPeer> m_field;
    std::shared_ptr<FakeTogglePeer> m_check;
    std::shared_ptr<FakeRangePeer> m_slider;
    UiaHeld<IRawElementProviderSimple> m_rootProvider;
    std::vector<ClientView> m_views;
};

TEST_F(AutomationClientInputTest, ANullOutPointerIsRefusedBeforeAnythingRuns)
{
    using Call = std::function<HRESULT(ClientView&)>;
    // The other arguments are valid, so the null out is the one reason to refuse. Views of peers
    // without the pattern are called too, and there the null has to win over the answer that the
    // pattern is not supported.
    const std::pair<const char*, Call> calls[] = {
        { "QueryInterface", [](ClientView& v) { return v.simple->QueryInterface(IID_IUnknown, nullptr); } },
        { "get_ProviderOptions", [](ClientView& v) { return v.simple->get_ProviderOptions(nullptr); } },
        { "GetPatternProvider", [](ClientView& v) { return v.simple->GetPatternProvider(UIA_ValuePatternId, nullptr); } },
        { "GetPropertyValue", [](ClientView& v) { return v.simple->GetPropertyValue(UIA_NamePropertyId, nullptr); } },
        { "get_HostRawElementProvider", [](ClientView& v) { return v.simple->get_HostRawElementProvider(nullptr); } },
        { "Navigate", [](ClientView& v) { return v.fragment->Navigate(NavigateDirection_Parent, nullptr); } },
        { "GetRuntimeId", [](ClientView& v) { return v.fragment->GetRuntimeId(nullptr); } },
        { "get_BoundingRectangle", [](ClientView& v) { return v.fragment->get_BoundingRectangle(nullptr); } },
        { "GetEmbeddedFragmentRoots", [](ClientView& v) { return v.fragment->GetEmbeddedFragmentRoots(nullptr); } },
        { "get_FragmentRoot", [](ClientView& v) { return v.fragment->get_FragmentRoot(nullptr); } },
        { "get_ToggleState", [](ClientView& v) { return v.toggle->get_ToggleState(nullptr); } },
        { "get_ExpandCollapseState", [](ClientView& v) { return v.expandCollapse->get_ExpandCollapseState(nullptr); } },
        { "GetSelection", [](ClientView& v) { return v.selection->GetSelection(nullptr); } },
        { "get_CanSelectMultiple", [](ClientView& v) { return v.selection->get_CanSelectMultiple(nullptr); } },
        { "get_IsSelectionRequired", [](ClientView& v) { return v.selection->get_IsSelectionRequired(nullptr); } },
        { "get_IsSelected", [](ClientView& v) { return v.selectionItem->get_IsSelected(nullptr); } },
        { "get_SelectionContainer", [](ClientView& v) { return v.selectionItem->get_SelectionContainer(nullptr); } },
        { "get_HorizontalScrollPercent", [](ClientView& v) { return v.scroll->get_HorizontalScrollPercent(nullptr); } },
        { "get_VerticalScrollPercent", [](ClientView& v) { return v.scroll->get_VerticalScrollPercent(nullptr); } },
        { "get_HorizontalViewSize", [](ClientView& v) { return v.scroll->get_HorizontalViewSize(nullptr); } },
        { "get_VerticalViewSize", [](ClientView& v) { return v.scroll->get_VerticalViewSize(nullptr); } },
        { "get_HorizontallyScrollable", [](ClientView& v) { return v.scroll->get_HorizontallyScrollable(nullptr); } },
        { "get_VerticallyScrollable", [](ClientView& v) { return v.scroll->get_VerticallyScrollable(nullptr); } },
        { "GetItem", [](ClientView& v) { return v.grid->GetItem(0, 0, nullptr); } },
        { "get_RowCount", [](ClientView& v) { return v.grid->get_RowCount(nullptr); } },
        { "get_ColumnCount", [](ClientView& v) { return v.grid->get_ColumnCount(nullptr); } },
        { "get_Row", [](ClientView& v) { return v.gridItem->get_Row(nullptr); } },
        { "get_Column", [](ClientView& v) { return v.gridItem->get_Column(nullptr); } },
        { "get_RowSpan", [](ClientView& v) { return v.gridItem->get_RowSpan(nullptr); } },
        { "get_ColumnSpan", [](ClientView& v) { return v.gridItem->get_ColumnSpan(nullptr); } },
        { "get_ContainingGrid", [](ClientView& v) { return v.gridItem->get_ContainingGrid(nullptr); } },
        { "GetRowHeaders", [](ClientView& v) { return v.table->GetRowHeaders(nullptr); } },
        { "GetColumnHeaders", [](ClientView& v) { return v.table->GetColumnHeaders(nullptr); } },
        { "get_RowOrColumnMajor", [](ClientView& v) { return v.table->get_RowOrColumnMajor(nullptr); } },
        { "GetRowHeaderItems", [](ClientView& v) { return v.tableItem->GetRowHeaderItems(nullptr); } },
        { "GetColumnHeaderItems", [](ClientView& v) { return v.tableItem->GetColumnHeaderItems(nullptr); } },
        { "value get_Value", [](ClientView& v) { return v.value->get_Value(nullptr); } },
        { "value get_IsReadOnly", [](ClientView& v) { return v.value->get_IsReadOnly(nullptr); } },
        { "range get_Value", [](ClientView& v) { return v.rangeValue->get_Value(nullptr); } },
        { "range get_IsReadOnly", [](ClientView& v) { return v.rangeValue->get_IsReadOnly(nullptr); } },
        { "get_Maximum", [](ClientView& v) { return v.rangeValue->get_Maximum(nullptr); } },
        { "get_Minimum", [](ClientView& v) { return v.rangeValue->get_Minimum(nullptr); } },
        { "get_LargeChange", [](ClientView& v) { return v.rangeValue->get_LargeChange(nullptr); } },
        { "get_SmallChange", [](ClientView& v) { return v.rangeValue->get_SmallChange(nullptr); } },
    };
    for (ClientView& view : m_views) {
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(view), E_POINTER) << name;
    }
    // Checked apart from the table, because only the root's node has this interface.
    UiaHeld<IRawElementProviderFragmentRoot> fragmentRoot;
    ASSERT_EQ(m_rootProvider->QueryInterface(IID_IRawElementProviderFragmentRoot,
                  reinterpret_cast<void**>(fragmentRoot.Out())),
        S_OK);
    EXPECT_EQ(fragmentRoot->GetFocus(nullptr), E_POINTER);
    EXPECT_EQ(fragmentRoot->ElementProviderFromPoint(0, 0, nullptr), E_POINTER);
    // Repeated from a second thread on the field, whose value and selection bodies would have
    // something to write, to show that the check also holds when the call would need marshalling.
    RunBesideThePump([&] {
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(Field()), E_POINTER) << name << " from another thread";
    });
}

// An out arrives holding whatever the client's frame held: the provider
// overwrites it and never reads or frees it, on success and on failure.
TEST_F(AutomationClientInputTest, WhateverAnOutHeldIsOverwrittenNeverFreed)
{
    // Each call's result, and whether its out came back as the call says:
    // a value on success, cleared on failure.
    const auto outcomes = [this] {
        // Call names with their results, in a fixed order, so that two runs can be compared as a
        // whole.
        std::vector<std::pair<std::string, HRESULT>> seen;
        const auto note = [&seen](const char* call, HRESULT result, bool cleared) {
            // An out should come back cleared exactly when the call failed. The two exceptions are
            // asked for something that does not exist, a bad direction and a bad pattern id, and
            // they succeed with null.
            EXPECT_EQ(cleared, FAILED(result) || std::string(call) == "Navigate" || std::string(call) == "Pattern")
                << call;
            seen.emplace_back(call, result);
        };
        for (ClientView& view : m_views) {
            VARIANT name = Garbage<VARIANT>();
            const HRESULT named = view.simple->GetPropertyValue(UIA_NamePropertyId, &name);
            note("Name", named, name.vt == VT_EMPTY);
            EXPECT_TRUE(name.vt == VT_EMPTY || name.vt == VT_BSTR);
            // Frees the name on success. After a failure the VARIANT is empty and this does
            // nothing.
            VariantClear(&name);

            BSTR text = Garbage<BSTR>();
            const HRESULT valued = view.value->get_Value(&text);
            note("Value", valued, text == nullptr);
            // Accepts null, so no check is needed after a failed call. The same is true of
            // SafeArrayDestroy below.
            SysFreeString(text);

            SAFEARRAY* array = Garbage<SAFEARRAY*>();
            const HRESULT selected = view.selection->GetSelection(&array);
            note("Selection", selected, array == nullptr);
            SafeArrayDestroy(array);

            IRawElementProviderSimple* container = Garbage<IRawElementProviderSimple*>();
            // None of these peers has the selection item pattern, so this fails on each and leaves
            // no reference to release.
            const HRESULT contained = view.selectionItem->get_SelectionContainer(&container);
            note("Container", contained, container == nullptr);

            IUnknown* pattern = Garbage<IUnknown*>();
            const HRESULT found = view.simple->GetPatternProvider(-1, &pattern);
            note("Pattern", found, pattern == nullptr);

            IRawElementProviderFragment* neighbour = Garbage<IRawElementProviderFragment*>();
            const HRESULT navigated = view.fragment->Navigate(static_cast<NavigateDirection>(99), &neighbour);
            note("Navigate", navigated, neighbour == nullptr);

            void* unknown = Garbage<void*>();
            // An interface the nodes do not have. COM requires the out to be null when a query is
            // refused.
            const HRESULT queried = view.simple->QueryInterface(IID_ITextRangeProvider, &unknown);
            note("QueryInterface", queried, unknown == nullptr);

            UiaRect bounds = Garbage<UiaRect>();
            const HRESULT bounded = view.fragment->get_BoundingRectangle(&bounds);
            // Cleared means all four numbers are zero. The peers' own bounds are 10, 20, 30 and
            // 40, so a real answer cannot be taken for it.
            note("Bounds", bounded, bounds.left == 0 && bounds.top == 0 && bounds.width == 0 && bounds.height == 0);
        }
        return seen;
    };
    const auto onUiThread = outcomes();
    // Makes sure that the first run did succeed, since the comparison below would also pass if
    // both runs failed in the same way.
    ASSERT_EQ(onUiThread.front(), std::make_pair(std::string("Name"), S_OK));
    std::vector<std::pair<std::string, HRESULT>> marshalled;
    RunBesideThePump([&] { marshalled = outcomes(); });
    EXPECT_EQ(marshalled, onUiThread) << "the same answers marshalled";

    // The window gone: every call fails and leaves its out cleared.
    DestroyWindow(m_window);
    // The same calls again on nodes whose tree is gone. Refusing an unknown interface needs no
    // peer, so that one answer stays as it was, while the direction and pattern that succeeded
    // with null before now fail too.
    for (const auto& [call, result] : outcomes())
        EXPECT_EQ(result, call == "QueryInterface" ? E_NOINTERFACE : UIA_E_ELEMENTNOTAVAILABLE) << call;
}

// Bodies the UI thread takes and then holds past their callers' wait make
// a string, an array or an element for nobody: each is freed with its call
// (LeakSanitizer watches), and none is written into the caller's memory.
TEST_F(AutomationClientInputTest, ALateBodyOfAnyOutKindWritesNothingOfTheCallersAndLeaksNothing)
{
    AutomationContext::SetCallTimeoutForTesting(100);
    std::atomic<bool> callerGaveUp { false };
    // Blocks the UI thread inside a peer's read until the caller has returned. The deadline keeps
    // a broken test from hanging.
    const auto hold = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!callerGaveUp && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    m_field->text = std::string(4096, 'v');
    // The root's hook holds Navigate, which needs its children. The field's hook holds the
    // selection and the value.
    m_root->whileAsked = hold;
    m_field->whileAsked = hold;
    // Each out here is a single pointer, so the calls can share one signature and one buffer, and
    // each casts it back to its own type.
    const std::pair<const char*, std::function<HRESULT(void*)>> calls[] = {
        { "Navigate", [this](void* out) {
             return m_views[0].fragment->Navigate(
                 NavigateDirection_FirstChild, static_cast<IRawElementProviderFragment**>(out));
         } },
        { "GetSelection",
            [this](void* out) { return Field().selection->GetSelection(static_cast<SAFEARRAY**>(out)); } },
        { "get_Value", [this](void* out) { return Field().value->get_Value(static_cast<BSTR*>(out)); } },
    };
    for (const auto& [name, call] : calls) {
        // Reset for each call, or the next body would not be held at all.
        callerGaveUp = false;
        // A new buffer of one pointer's size for each call, standing for the caller's variable.
        auto callerMemory = std::make_unique<std::array<unsigned char, sizeof(void*)>>();
        HRESULT answer = S_OK;
        RunBesideThePump([&] {
            answer = call(callerMemory->data());
            // Written once the call has returned and before the body is let go, so a pointer
            // stored late would break the pattern.
            callerMemory->fill(0x5E);
            callerGaveUp = true;
        });
        EXPECT_EQ(answer, UIA_E_TIMEOUT) << name;
        // Runs on the thread that was held, so the late body is already over.
        for (const unsigned char byte : *callerMemory)
            EXPECT_EQ(byte, 0x5E) << name;
    }
    // The hooks refer to the flag, which is local to this test, and the teardown still works with
    // these peers.
    m_root->whileAsked = nullptr;
    m_field->whileAsked = nullptr;
}

// Ids, directions and amounts from a client are numbers that may name
// nothing: they answer nothing or E_INVALIDARG, never reach past a table.
TEST_F(AutomationClientInputTest, NumbersThatNameNothingAnswerNothing)
{
    IUnknown* notSupported = nullptr;
    UiaGetReservedNotSupportedValue(&notSupported);
    // Ids at the ends of the integer range, and zero. Directions have a list of their own below,
    // since 0 is a real direction there, the parent.
    constexpr int Extremes[] = { -1, 0, INT_MIN, INT_MAX };
    for (ClientView& view : m_views) {
        // The directions run from 0 to 4, so 5 is the first that names nothing. The answer is
        // success with no element, as it is at the end of the siblings.
        for (const int direction : { -1, 5, 1000, INT_MIN, INT_MAX }) {
            UiaHeld<IRawElementProviderFragment> neighbour;
            EXPECT_EQ(view.fragment->Navigate(static_cast<NavigateDirection>(direction), neighbour.Out()), S_OK);
            EXPECT_FALSE(neighbour) << direction;
        }
        // Ids below, between and above those the provider answers, so that a lookup that merely
        // checks the ends would still be caught.
        for (const int property : { 29999, 30004, 30144, 30174, 40000 }) {
            VARIANT value;
            ASSERT_EQ(view.simple->GetPropertyValue(property, &value), S_OK) << property;
            EXPECT_EQ(value.vt, VT_UNKNOWN) << property;
            EXPECT_EQ(value.punkVal, notSupported) << property;
            VariantClear(&value);
        }
        // Mixes numbers outside the pattern ids with real patterns that none of these peers has.
        // Both give the same answer, success with no provider.
        for (const int pattern : { 9999, UIA_WindowPatternId, UIA_LegacyIAccessiblePatternId, 10021, 10100 }) {
            UiaHeld<IUnknown> provider;
            EXPECT_EQ(view.simple->GetPatternProvider(pattern, provider.Out()), S_OK);
            EXPECT_FALSE(provider) << pattern;
        }
        for (const int number : Extremes) {
            VARIANT value;
            ASSERT_EQ(view.simple->GetPropertyValue(number, &value), S_OK) << number;
            EXPECT_EQ(value.punkVal, notSupported) << number;
            VariantClear(&value);
            UiaHeld<IUnknown> provider;
            EXPECT_EQ(view.simple->GetPatternProvider(number, provider.Out()), S_OK);
            EXPECT_FALSE(provider) << number;
        }
    }

    // A bad amount on either side is refused before the element is asked.
    const auto scrolled = m_field->scrolled;
    for (const int amount : { -1, 5, INT_MIN, INT_MAX }) {
        const auto bad = static_cast<ScrollAmount>(amount);
        // The bad amount is tried on each side. In the second call the horizontal amount is good,
        // so both have to be checked before either is passed on.
        EXPECT_EQ(Field().scroll->Scroll(bad, ScrollAmount_NoAmount), E_INVALIDARG) << amount;
        EXPECT_EQ(Field().scroll->Scroll(ScrollAmount_LargeIncrement, bad), E_INVALIDARG) << amount;
    }
    EXPECT_EQ(m_field->scrolled, scrolled);
}

// Text from a client is UTF-16 it may not have checked: only valid text
// reaches the element, whole, and the rest is E_INVALIDARG.
TEST_F(AutomationClientInputTest, SetValueTakesOnlyValidUtf16)
{
    // Text, result and the UTF-8 it must become. D83D DE00 is one character: 10000 plus 3D times
    // 400 plus 200, all hexadecimal, gives 1F600, or F0 9F 98 80 in UTF-8. The refused rows have a
    // low half alone, a high half at the end or before a letter, a pair the wrong way round, and a
    // high half followed by a whole pair. One row joins two strings because a hex escape would
    // take the following letter a as another digit.
    const struct {
        std::u16string text;
        HRESULT expected;
        std::string stored;
    } cases[] = {
        { u"\xD83D\xDE00", S_OK, "\xF0\x9F\x98\x80" },
        { u"a\xD83D\xDE00z", S_OK, "a\xF0\x9F\x98\x80z" },
        { u"\xDC00", E_INVALIDARG, "" },
        { u"ab\xD800", E_INVALIDARG, "" },
        { std::u16string(u"\xD800") + u"a", E_INVALIDARG, "" },
        { u"\xDE00\xD83D", E_INVALIDARG, "" },
        { u"\xD83D\xD83D\xDE00", E_INVALIDARG, "" },
    };
    for (const auto& each : cases) {
        // A known value before each row, so a refused call can be seen to leave the text alone,
        // not emptied or partly written.
        m_field->text = "before";
        HRESULT answer = S_OK;
        RunBesideThePump([&] { answer = Field().value->SetValue(each.text.c_str()); });
        EXPECT_EQ(answer, each.expected);
        EXPECT_EQ(m_field->text, each.expected == S_OK ? each.stored : "before");
    }

    // Text ends at its first NUL, and long text arrives whole.
    const std::u16string withNul(u"ab\0cd", 5);
    EXPECT_EQ(Field().value->SetValue(withNul.c_str()), S_OK);
    EXPECT_EQ(m_field->text, "ab");
    // 1048576 units of a character that takes one unit in UTF-16 and two bytes in UTF-8, so
    // 2097152 bytes must be stored. Reading the value back has to give the original number of
    // units.
    const std::u16string longText(1 << 20, u'\u00E9');
    RunBesideThePump([&] { EXPECT_EQ(Field().value->SetValue(longText.c_str()), S_OK); });
    EXPECT_EQ(m_field->text.size(), longText.size() * 2);
    BSTR read = nullptr;
    RunBesideThePump([&] { EXPECT_EQ(Field().value->get_Value(&read), S_OK); });
    EXPECT_EQ(SysStringLen(read), longText.size());
    SysFreeString(read);
}

} // namespace
} // namespace Tovalin::Testing
