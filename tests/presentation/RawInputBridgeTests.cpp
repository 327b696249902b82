/*
 * Checks how RawInputBridge turns raw input into targets and dispatches, with hand-written doubles
 * in place of its collaborators. The doubles answer from public fields that a test sets, and two
 * of them append a word per call to a log, so a test can compare both the bridge's answer and the
 * exact order of the calls it made. The fixture owns a window with a presenter and a separate tree
 * of content, button and inner control, which a test joins to the window when it needs something
 * shown. Each test then sets the fields, calls the bridge and reads back the result.
 */
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/KeyboardInputContext.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationInputRouterHost.h"
#include "tovalin/presentation/RawInputBridge.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/controls/AccessKeyManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using BridgeLog = std::vector<std::string>;

// Logs which kind of input reached the input manager's dispatch.
class BridgeRecordingInput final : public InputManager {
public:
    // Entries appear in dispatch order. Input that the bridge holds back leaves no entry, so an
    // empty log proves that nothing was forwarded.
    BridgeLog log;

protected:
    void DispatchScrollInput(IInputRoot*, const ScrollInputEvent&) override { log.push_back("scroll"); }
    void DispatchNativeGesture(IInputRoot*, const NativeGestureInputEvent&) override { log.push_back("gesture"); }
    InputDispatchResult DispatchKeyboardInput(IInputRoot*, const KeyboardInputEvent&) override
    {
        log.push_back("key");
        // Both flags differ from the { false, false } expected for a refused key, so the caller
        // can tell that this result came from the dispatch.
        return { true, true };
    }
    void DispatchTextInput(IInputRoot*, const PlatformTextInputEvent&) override { log.push_back("text"); }
    void DispatchTextComposition(IInputRoot*, const PlatformTextCompositionEvent&) override
    {
        log.push_back("composition");
    }
    void DispatchTextInputTransaction(IInputRoot*, const PlatformTextInputTransaction&) override
    {
        log.push_back("transaction");
    }
    void DispatchTextCandidates(IInputRoot*, const TextCandidateEvent&) override { log.push_back("candidates"); }
    void DispatchDragInput(IInputRoot*, DragInputEvent& input) override
    {
        log.push_back("drag");
        // The 2 differs from the 7 the test puts in and from the 0 of a refused drop, which makes
        // the three outcomes distinguishable.
        input.effects = 2;
    }
};

// Answers the hit tests from its fields and ignores the point, so a test decides what the layers
// find without building any. GetOverlayLayer is not overridden, so the overlay layer that the
// focus scope test compares with comes from the base class.
class BridgeTestLayers final : public VisualLayerManager {
public:
    Visual* HitTestWithLightDismiss(Point) override { return layerHit; }
    Visual* HitTestSkippingLightDismiss(Point) override { return decorationHit; }
    bool IsOverPopupLayers(Point) override { return topLayerHit; }
    // Compares addresses, so exactly one element can count as inside the overlay layer, and none
    // does while inOverlay is null.
    bool IsInOverlayLayer(const Visual& element) const override { return &element == inOverlay; }

    Visual* layerHit = nullptr;
    Visual* decorationHit = nullptr;
    bool topLayerHit = false;
    const Visual* inOverlay = nullptr;
};

class BridgeTestFocus final : public FocusManager {
public:
    // Accepts every request and only records the element. Tests may also write focused directly,
    // which moves the focus without any checks on the element.
    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        focused = element;
        return true;
    }
    Control* GetFocusedElement() const override { return focused; }
    IFocusScope* GetActiveScope() const override { return scope; }

    Control* focused = nullptr;
    IFocusScope* scope = nullptr;
};

class BridgeTestScope final : public IFocusScope {
public:
    Visual* GetFocusScopeRoot() const override { return root; }
    Visual* root = nullptr;
};

// Stands in for the router's host. Popup dismissal, candidate keys, cursor changes and popup
// routing share one log, so a test that compares the whole log also fails on an extra call or a
// changed order. The remaining two overrides do nothing and leave no trace.
class BridgeTestRouterHost final : public Internal::PresentationInputRouterHost {
public:
    bool DismissTextPopups() override
    {
        log.push_back("dismiss text popups");
        return true;
    }
    bool HandleCandidateKey(const KeyInputRecord&) override
    {
        log.push_back("candidate key");
        return candidateKeyTaken;
    }
    void ShowCandidates(const TextCandidateEvent&) override {}
    void SetPlatformPointerCapture(InputDeviceHandle, std::int32_t, PointerType, bool, std::uint64_t) override {}
    void SetCursor(const Cursor&) override { log.push_back("cursor"); }
    PopupPointerRouting RoutePopupPointer(ContentControl&, PointerButton, Point) override
    {
        log.push_back("light dismiss");
        return routing;
    }

    BridgeLog log;
    // Returned unchanged for each routed press; the test sets it before the press to play a popup
    // that consumed the press, closed, or did neither.
    PopupPointerRouting routing;
    bool candidateKeyTaken = false;
};

// A window whose presenter shows a content panel with a button inside.
class BridgeTestWindow final : public ContentControl, public Testing::InertVisualRoot, public IInputRoot {
public:
    // The window is its own visual root, so it has to leave the tree here, while its members and
    // bases still exist. The check covers a window that is no longer attached.
    ~BridgeTestWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    Visual* GetRootElement() const override { return const_cast<BridgeTestWindow*>(this); }
    Control* GetRootControl() const override { return nullptr; }
    // The fixture hands the bridge its focus and access key managers through the constructor, so
    // this root has none to offer.
    FocusManager* GetFocusManager() const override { return nullptr; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
};

class RawInputBridgeTest : public ::testing::Test {
protected:
    // Attaches the window to itself as root and puts the presenter under it. The content, button
    // and inner controls are linked only to one another, so each test begins with a window that
    // shows nothing.
    RawInputBridgeTest()
    {
        window->AttachToVisualRoot(window.get());
        window->SetPresenter(std::shared_ptr<ContentPresenter>(presenter));
        window->AddChild(presenter);
        content->AddChild(button);
        button->AddChild(inner);
    }

    // The content panel under the presenter, laid out over the window.
    void PresentContent()
    {
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
        // Runs from the outermost control inwards and gives all three the same 100 x 100 slot. The
        // point (50, 50) therefore lies in each of them, and a hit test of the content ends at the
        // innermost one, inner.
        for (const std::shared_ptr<Control>& control : { content, button, inner }) {
            control->Measure(Size { 100, 100 });
            control->Arrange(Rect { 0, 0, 100, 100 });
        }
    }

    // Gives the window content without any layout. That is enough for tests that only ask whether
    // something is shown, but hit tests need PresentContent.
    void ShowContent() { window->SetContent(ContentValue(std::static_pointer_cast<Visual>(shownContent))); }

    std::shared_ptr<BridgeTestWindow> window = std::make_shared<BridgeTestWindow>();
    std::shared_ptr<ContentPresenter> presenter = std::make_shared<ContentPresenter>();
    std::shared_ptr<Control> content = std::make_shared<Control>();
    std::shared_ptr<Control> button = std::make_shared<Control>();
    std::shared_ptr<Control> inner = std::make_shared<Control>();
    std::shared_ptr<Control> shownContent = std::make_shared<Control>();
    PopupManager popups;
    std::shared_ptr<BridgeTestLayers> layers = std::make_shared<BridgeTestLayers>();
    BridgeTestFocus focus;
    AccessKeyManager accessKeys;
    BridgeRecordingInput input;
    BridgeTestRouterHost routerHost;
    // Must stay the last member: it takes pointers to the members above, which are built in
    // declaration order, and it is destroyed before them.
    RawInputBridge bridge { window.get(), &popups, layers.get(), &focus, &accessKeys, &input, nullptr, &routerHost };
};

// Sends the same eight inputs twice, first with no content and then with some, so the content is
// the only difference between the refused and the forwarded round.
TEST_F(RawInputBridgeTest, AWindowThatShowsNothingTakesNoKeyWheelTextOrDrop)
{
    const auto sendEverything = [&] {
        const InputDispatchResult key = bridge.ProcessKeyboardInput(KeyboardInputEvent {});
        bridge.ProcessScrollInput(ScrollInputEvent {});
        bridge.ProcessNativeGesture(NativeGestureInputEvent {});
        bridge.ProcessTextInput(PlatformTextInputEvent {});
        bridge.ProcessTextComposition(PlatformTextCompositionEvent {});
        bridge.ProcessTextInputTransaction(PlatformTextInputTransaction {});
        bridge.ProcessTextCandidates(TextCandidateEvent {});
        DragInputEvent drag;
        // A starting value that neither round expects back. With no content the bridge has to
        // overwrite it with 0, and with content the dispatch turns it into 2.
        drag.effects = 7;
        bridge.ProcessDragInput(drag);
        return std::make_pair(key, drag.effects);
    };
    const auto [emptyKey, emptyEffects] = sendEverything();
    EXPECT_EQ(emptyKey, (InputDispatchResult { false, false }));
    EXPECT_EQ(emptyEffects, 0);
    EXPECT_TRUE(input.log.empty());

    ShowContent();
    const auto [key, effects] = sendEverything();
    EXPECT_EQ(key, (InputDispatchResult { true, true }));
    EXPECT_EQ(effects, 2);
    EXPECT_EQ(input.log,
        (BridgeLog { "key", "scroll", "gesture", "text", "composition", "transaction", "candidates", "drag" }));
}

// A layer hit on the presenter or the window says nothing about what lies below, so the bridge
// goes on to the content and finds inner at (50, 50). Only a hit on something else, such as a
// popup's element, is final. Both hit tests follow this rule.
TEST_F(RawInputBridgeTest, LayerHitsWinUnlessTheyOnlyFoundTheWindowsOwnParts)
{
    PresentContent();
    auto popupElement = std::make_shared<Control>();
    struct Case {
        const char* name;
        Visual* layerHit;
        Visual* expected;
    };
    const Case cases[] = {
        { "an open popup's element", popupElement.get(), popupElement.get() },
        { "the presenter", presenter.get(), inner.get() },
        { "the window", window.get(), inner.get() },
        { "no layer", nullptr, inner.get() },
    };
    for (const Case& c : cases) {
        layers->layerHit = c.layerHit;
        layers->decorationHit = c.layerHit;
        EXPECT_EQ(bridge.HitTest(Point { 50, 50 }), c.expected) << c.name;
        EXPECT_EQ(bridge.HitTestForDecoration(Point { 50, 50 }), c.expected) << c.name;
    }
}

// FindInputTarget climbs from the hit to the nearest ancestor that may take input. From inner it
// passes the disabled button and stops at content; from overlayChild it passes the disabled
// control and the overlay layer and stops at content too. The presenter and the window are not
// targets, so a climb that starts there gives null.
TEST_F(RawInputBridgeTest, InputTargetsSkipDisabledControlsLayersAndTheWindowBackground)
{
    PresentContent();
    auto overlays = std::make_shared<OverlayLayer>();
    auto overlayChild = std::make_shared<Control>();
    // The layer sits inside the content so that an enabled ancestor exists above it; the expected
    // content then shows that the layer itself was skipped.
    content->AddChild(overlays);
    overlays->AddChild(overlayChild);
    overlayChild->SetIsEnabled(false);
    button->SetIsEnabled(false);
    struct Case {
        const char* name;
        Visual* hit;
        Visual* expected;
    };
    const Case cases[] = {
        { "inside a disabled button", inner.get(), content.get() },
        { "an enabled element", content.get(), content.get() },
        { "a disabled control in the overlay layer", overlayChild.get(), content.get() },
        { "the presenter", presenter.get(), nullptr },
        { "the window's background", window.get(), nullptr },
        { "nothing", nullptr, nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge.FindInputTarget(c.hit), c.expected) << c.name;
}

// Each step adds a source that outranks the earlier ones and leaves those in place, so the order
// of the steps is the order of precedence. For the scope it runs from presenter to content,
// overlay layer and active scope.
TEST_F(RawInputBridgeTest, KeyboardTargetAndFocusScopeFollowFocusOverlaysAndContent)
{
    BridgeTestScope popupScope;
    // The button is not the answer of any other step, so getting it back can only come from this
    // scope.
    popupScope.root = button.get();
    // No content and no focus: the presenter.
    EXPECT_EQ(bridge.GetKeyboardTarget(), presenter.get());
    EXPECT_EQ(bridge.GetFocusScopeRoot(), presenter.get());
    PresentContent();
    EXPECT_EQ(bridge.GetKeyboardTarget(), content.get());
    EXPECT_EQ(bridge.GetFocusScopeRoot(), content.get());
    focus.focused = inner.get();
    EXPECT_EQ(bridge.GetKeyboardTarget(), inner.get());
    // Focus inside the overlay layer: the layer is the scope.
    layers->inOverlay = inner.get();
    EXPECT_EQ(bridge.GetFocusScopeRoot(), layers->GetOverlayLayer().get());
    // An active popup scope comes first.
    focus.scope = &popupScope;
    EXPECT_EQ(bridge.GetFocusScopeRoot(), button.get());
}

// Light dismiss is asked about each press, but text popups are dismissed only by a left press that
// is not over the popup layers. The result is 0 when the routing is empty, 1 for { true, true },
// where a popup consumed the press, and 2 for { false, true }, where a popup closed and the press
// goes on.
TEST_F(RawInputBridgeTest, APressDismissesTextPopupsAndIsOfferedToLightDismiss)
{
    struct Case {
        const char* name;
        PointerButton button;
        bool overTopLayers;
        PopupPointerRouting routing;
        std::int32_t expected;
        BridgeLog log;
    };
    const Case cases[] = {
        { "left press over the content", PointerButton::Left, false, {}, 0,
            { "dismiss text popups", "light dismiss" } },
        { "right press keeps the text popups", PointerButton::Right, false, {}, 0, { "light dismiss" } },
        { "press inside a popup", PointerButton::Left, true, {}, 0, { "light dismiss" } },
        { "press consumed by a popup", PointerButton::Left, false, { true, true }, 1,
            { "dismiss text popups", "light dismiss" } },
        { "press that closed a popup and goes on", PointerButton::Left, false, { false, true }, 2,
            { "dismiss text popups", "light dismiss" } },
    };
    for (const Case& c : cases) {
        // The host is shared by all rows, so calls left from the previous row would spoil the
        // comparison.
        routerHost.log.clear();
        layers->topLayerHit = c.overTopLayers;
        routerHost.routing = c.routing;
        EXPECT_EQ(bridge.PreviewPointerPress(c.button, Point { 10, 10 }), c.expected) << c.name;
        EXPECT_EQ(routerHost.log, c.log) << c.name;
    }
}

// The access key manager does not claim this Down key, so the host's candidate list decides, and
// its answer becomes the result of PreProcessKey. Two log entries show that it was asked both
// times, whether or not it took the key.
TEST_F(RawInputBridgeTest, KeysTheAccessKeysLeaveGoToTheCandidateList)
{
    KeyInputRecord key;
    key.key = Key::Down;
    routerHost.candidateKeyTaken = true;
    EXPECT_TRUE(bridge.PreProcessKey(key));
    routerHost.candidateKeyTaken = false;
    EXPECT_FALSE(bridge.PreProcessKey(key));
    EXPECT_EQ(routerHost.log, (BridgeLog { "candidate key", "candidate key" }));
}

} // namespace
} // namespace Tovalin
