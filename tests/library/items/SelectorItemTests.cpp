/*
 * Drives a selector item with hand-made pointer and key events and checks its pressed state,
 * pointer capture, handled flag, selection requests and focus requests. The fixture puts a
 * recording item inside a window whose focus manager records as well, so an event raised on the
 * item, or on a child of its template, leaves its trace in two lists. Tests press first and then
 * clear those lists when only the later step matters. The remaining tests use a bare item to check
 * refused requests, the states copied to the template's root part, and what automation reports.
 */
#include "tests/support/CodeTemplate.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/SelectorItem.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

// Records which events reached RequestSelection, and what the base answered.
class RecordingSelectorItem : public SelectorItem {
public:
    // Event names in the order the requests came in. Tests that begin with a press clear this list
    // before the step they measure.
    std::vector<std::string> requests;

protected:
    bool RequestSelection(RoutedEventArgs& args) override
    {
        // Noted before the base is asked, so a request the base refuses is still in the list.
        requests.push_back(args.GetRoutedEvent()->GetName());
        // The base's own answer goes back unchanged, so what the item does after a request is its
        // real behaviour and not that of a stub.
        return SelectorItem::RequestSelection(args);
    }
};

// Stands in for the real focus handling: it notes who asked and moves no focus, so a test can tell
// a request apart from its outcome.
class RecordingFocusManager : public FocusManager {
public:
    std::vector<Visual*> focusRequests;

    // Keeps the element exactly as passed, before any search for an ancestor. It is a raw pointer,
    // so it may only be read while the fixture's visuals live. Answering true tells the caller
    // that focus was found.
    bool FocusNearestFocusableAncestor(Visual* element, KeyModifiers) override
    {
        focusRequests.push_back(element);
        return true;
    }
};

class FocusingInputRoot : public FakeInputRoot {
public:
    // Attaching needs the finished object, because the window is its own visual root, so it
    // happens here after construction. This hides the base's Create, whose window would not have
    // the recording focus manager.
    static std::shared_ptr<FocusingInputRoot> Create()
    {
        auto root = std::make_shared<FocusingInputRoot>();
        root->name = "window";
        root->AttachToVisualRoot(root.get());
        return root;
    }

    FocusManager* GetFocusManager() const override { return &focus; }

    // Mutable because the const getter above has to hand out a pointer through which requests are
    // written.
    mutable RecordingFocusManager focus;
};

// An item inside a window, with a template whose root panel ("PART_Root")
// holds one plain child and one focusable button-like child.
struct SelectorItemFixture {
    // Members are destroyed in reverse order, so the pointers go before the visuals they may have
    // captured, and the window goes last.
    std::shared_ptr<FocusingInputRoot> window = FocusingInputRoot::Create();
    std::shared_ptr<RecordingSelectorItem> item = std::make_shared<RecordingSelectorItem>();
    std::shared_ptr<Control> plainChild;
    std::shared_ptr<Control> focusableChild;
    // Mouse and touch are separate objects, so each has its own capture. A touch press therefore
    // leaves the mouse's captured element alone, and the touch row of the table expects no mouse
    // capture.
    Pointer mouse { 1, nullptr, 1, PointerType::Mouse, true };
    Pointer touch { 2, nullptr, 1, PointerType::Touch, true };

    // The item joins the window first and gets its template second. The template's builder stores
    // the two children through the captured fixture pointer, so the fixture must not be copied or
    // moved while that template is in use.
    SelectorItemFixture()
    {
        window->AddChild(item);
        Testing::ApplyCodeTemplate<SelectorItem>(*item, [this](SelectorItem&, TemplateBuildContext& context) {
            auto root = std::make_shared<Panel>();
            plainChild = std::make_shared<Control>();
            focusableChild = std::make_shared<Control>();
            // Only this child can take focus. The plain one keeps its default, which makes it the
            // contrast in the focus test.
            focusableChild->SetIsFocusable(true);
            root->AddChild(plainChild);
            root->AddChild(focusableChild);
            // GetRootPart finds the panel through this name. A template that doesn't register it
            // leaves the item with no root part.
            context.RegisterPart("PART_Root", root);
            return std::static_pointer_cast<Visual>(root);
        });
    }

    // Raises one pointer event with a click count and position that no test varies, and returns
    // the handled flag as it stands once the whole route has run. The target may be the item or a
    // child of it; from a child the event has to travel up to reach the item.
    bool RaisePointer(Visual& target, const RoutedEventBase* event, Pointer* pointer, PointerButton button)
    {
        PointerEventArgs args(Point {}, button, 1, pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            WindowsKeyModifierRoles, window.get());
        target.RaiseEvent(event, args);
        return args.IsHandled();
    }
    bool Press(Pointer* pointer, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(*item, Visual::PointerPressedEvent(), pointer, button);
    }
    // Raises the release on the item itself, whatever element holds the capture, so a test can
    // deliver a release to an item that has already lost the pointer.
    bool Release(Pointer* pointer, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(*item, Visual::PointerReleasedEvent(), pointer, button);
    }
    bool KeyDown(Key key, bool alreadyHandled = false)
    {
        // A tunnelling handler of the window marks the key handled first.
        Subscription preview;
        // The subscription is stored in the variable outside this block, so it is still held when
        // the key is raised below and is given up on return.
        if (alreadyHandled) {
            // Tunnelling goes from the root towards the target, so the window sees the key before
            // the item does.
            preview = window->SubscribeHandler(Control::KeyDownEvent(),
                [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); }, nullptr, RoutingStrategies::Tunnel);
        }
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None, false);
        item->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }
};

// Each row is one input on a fresh fixture, optionally after a left mouse press, with the full
// state expected afterwards.
TEST(SelectorItem, PointerAndKeyInputTrackPressedCaptureFocusAndRequests)
{
    enum class Input { MousePress, MouseRelease, TouchPress, TouchRelease, Enter, Space, Letter, HandledEnter };
    struct Case {
        const char* name;
        bool startPressed; // a mouse left press on the item first
        Input input;
        PointerButton button;
        // Checked twice per row, through the property and through the pseudo class, which must
        // agree.
        bool pressed;
        // Looks at the mouse only, so it is false for a touch press even though the item captures
        // the touch pointer.
        bool mouseCaptured;
        // The flag of the measured event alone; the start press has its own arguments.
        bool handled;
        std::vector<std::string> requests; // after the start press
        std::size_t focusRequests;         // after the start press
    };
    // These have to match the names the routed events carry, an owner and an event joined by a
    // dot, since the recorder stores those strings.
    const std::string pressed = "Visual.PointerPressed";
    const std::string released = "Visual.PointerReleased";
    const std::string keyDown = "Control.KeyDown";
    // A left press does everything: state, capture, handled, one request, one focus request. A
    // right press only requests selection and focus and stays unhandled, also during a left press,
    // which it doesn't end. A second left press changes nothing and is left unhandled. Only the
    // left release ends a press, and without a press it is ignored.
    const Case cases[] = {
        {"left press", false, Input::MousePress, PointerButton::Left, true, true, true, {pressed}, 1},
        {"right press", false, Input::MousePress, PointerButton::Right, false, false, false, {pressed}, 1},
        {"middle press", false, Input::MousePress, PointerButton::Middle, false, false, false, {}, 0},
        {"second left press while pressed", true, Input::MousePress, PointerButton::Left, true, true, false, {}, 0},
        {"right press while pressed", true, Input::MousePress, PointerButton::Right, true, true, false, {pressed}, 1},
        {"left release while pressed", true, Input::MouseRelease, PointerButton::Left, false, false, true,
            {released}, 0},
        {"left release while not pressed", false, Input::MouseRelease, PointerButton::Left, false, false, false, {},
            0},
        {"right release while pressed", true, Input::MouseRelease, PointerButton::Right, true, true, false, {}, 0},
        {"touch press", false, Input::TouchPress, PointerButton::Left, true, false, true, {pressed}, 1},
        {"Enter", false, Input::Enter, PointerButton::None, false, false, false, {keyDown}, 0},
        {"Space", false, Input::Space, PointerButton::None, false, false, false, {keyDown}, 0},
        {"a letter", false, Input::Letter, PointerButton::None, false, false, false, {}, 0},
        {"Enter already handled", false, Input::HandledEnter, PointerButton::None, false, false, true, {}, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SelectorItemFixture fixture;
        // Dropping what the start press recorded leaves just the measured input. For "left release
        // while pressed" the list would otherwise read pressed, released instead of the expected
        // single released.
        if (entry.startPressed) {
            fixture.Press(&fixture.mouse);
            fixture.item->requests.clear();
            fixture.window->focus.focusRequests.clear();
        }
        bool handled = false;
        switch (entry.input) {
        case Input::MousePress:
            handled = fixture.Press(&fixture.mouse, entry.button);
            break;
        case Input::MouseRelease:
            handled = fixture.Release(&fixture.mouse, entry.button);
            break;
        case Input::TouchPress:
            handled = fixture.Press(&fixture.touch, entry.button);
            break;
        case Input::TouchRelease:
            handled = fixture.Release(&fixture.touch, entry.button);
            break;
        // Enter and Space both reach RequestSelection, yet their rows expect an unhandled key: no
        // selecting ancestor surrounds the item here, so the base answers false.
        case Input::Enter:
            handled = fixture.KeyDown(Key::Enter);
            break;
        case Input::Space:
            handled = fixture.KeyDown(Key::Space);
            break;
        case Input::Letter:
            handled = fixture.KeyDown(Key::A);
            break;
        // The handled flag is true because the window's handler set it, so the empty request list
        // is what shows that the item ignored the key.
        case Input::HandledEnter:
            handled = fixture.KeyDown(Key::Enter, true);
            break;
        }
        EXPECT_EQ(fixture.item->GetIsPressed(), entry.pressed);
        EXPECT_EQ(fixture.item->HasPseudoClass("pressed"), entry.pressed);
        // Comparing two booleans lets one column state both that the capture is held and that it
        // is not.
        EXPECT_EQ(fixture.mouse.GetCaptured() == fixture.item.get(), entry.mouseCaptured);
        EXPECT_EQ(handled, entry.handled);
        EXPECT_EQ(fixture.item->requests, entry.requests);
        EXPECT_EQ(fixture.window->focus.focusRequests.size(), entry.focusRequests);
        // The count alone would accept a request for the wrong element; for rows without requests
        // the loop body never runs.
        for (Visual* focused : fixture.window->focus.focusRequests)
            EXPECT_EQ(focused, fixture.item.get());
    }
}

// RequestSelection is reached on both halves of a touch, so the expected list holds the press and
// then the release.
TEST(SelectorItem, TouchShowsPressedOnThePressAndRequestsOnTheRelease)
{
    SelectorItemFixture fixture;
    EXPECT_TRUE(fixture.Press(&fixture.touch));
    EXPECT_TRUE(fixture.item->HasPseudoClass("pressed"));
    EXPECT_EQ(fixture.touch.GetCaptured(), fixture.item.get());

    EXPECT_TRUE(fixture.Release(&fixture.touch));
    EXPECT_FALSE(fixture.item->HasPseudoClass("pressed"));
    // The release gives the capture back as well as ending the pressed state; a capture left
    // behind would keep later touch input tied to the item.
    EXPECT_EQ(fixture.touch.GetCaptured(), nullptr);
    const std::vector<std::string> expected { "Visual.PointerPressed", "Visual.PointerReleased" };
    EXPECT_EQ(fixture.item->requests, expected);
}

// No release is raised before the checks, so the capture moving elsewhere is the sole thing that
// can end the press.
TEST(SelectorItem, ALostCaptureEndsThePressWithoutARequest)
{
    SelectorItemFixture fixture;
    fixture.Press(&fixture.mouse);
    fixture.item->requests.clear();

    // Capturing for another element takes the pointer away from the item, here in favour of one of
    // its own template children.
    fixture.mouse.Capture(fixture.focusableChild.get());
    EXPECT_FALSE(fixture.item->GetIsPressed());
    EXPECT_FALSE(fixture.item->HasPseudoClass("pressed"));
    EXPECT_FALSE(fixture.item->GetRootPart()->HasPseudoClass("pressed"));
    EXPECT_TRUE(fixture.item->requests.empty());
    // The release that follows no longer belongs to a press of the item.
    EXPECT_FALSE(fixture.Release(&fixture.mouse));
    EXPECT_TRUE(fixture.item->requests.empty());
}

TEST(SelectorItem, APressOnAFocusableEnabledChildLeavesTheFocusToIt)
{
    struct Case {
        const char* name;
        bool onFocusableChild;
        bool childEnabled;
        bool itemAskedForFocus;
    };
    // The child keeps the focus only when it is both focusable and enabled. Disabling it, as in
    // the third row, makes the item ask again.
    const Case cases[] = {
        {"plain child", false, true, true},
        {"focusable child", true, true, false},
        {"disabled focusable child", true, false, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SelectorItemFixture fixture;
        Control& child = entry.onFocusableChild ? *fixture.focusableChild : *fixture.plainChild;
        child.SetIsEnabled(entry.childEnabled);
        // Raised on the child, so the item learns of it through the route, as with a real press
        // inside its template.
        fixture.RaisePointer(child, Visual::PointerPressedEvent(), &fixture.mouse, PointerButton::Left);
        EXPECT_EQ(fixture.window->focus.focusRequests.size(), entry.itemAskedForFocus ? 1U : 0U);
        // The item still takes the press and asks for the selection.
        EXPECT_TRUE(fixture.item->GetIsPressed());
        EXPECT_EQ(fixture.item->requests.size(), 1U);
    }
}

TEST(SelectorItem, WithoutASelectingAncestorRequestsAnswerFalseAndStatesStillTrack)
{
    // Opens the protected method to the test, so the answer can be checked without any input
    // handling around it.
    struct Probe : SelectorItem {
        bool Ask(RoutedEventArgs& args) { return RequestSelection(args); }
    };
    auto window = FakeInputRoot::Create("window");
    auto item = std::make_shared<Probe>();
    window->AddChild(item);
    // These arguments are never raised on anything, so only the request itself could mark them
    // handled.
    KeyboardEventArgs args(Key::Enter, PhysicalKey::None, KeyModifier::None, false);
    EXPECT_FALSE(item->Ask(args));
    EXPECT_FALSE(args.IsHandled());
    EXPECT_TRUE(item->GetIsFocusable());
}

// Walks one item through its states in sequence, each step building on the one before, and reads
// the root part after each change.
TEST(SelectorItem, TheRootPartMirrorsSelectedPressedAndTheManagedStates)
{
    SelectorItemFixture fixture;
    const std::shared_ptr<Control> root = fixture.item->GetRootPart();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->HasPseudoClass("selected"));

    fixture.item->SetIsSelected(true);
    EXPECT_TRUE(fixture.item->HasPseudoClass("selected"));
    EXPECT_TRUE(root->HasPseudoClass("selected"));

    fixture.Press(&fixture.mouse);
    EXPECT_TRUE(root->HasPseudoClass("pressed"));
    fixture.Release(&fixture.mouse);
    EXPECT_FALSE(root->HasPseudoClass("pressed"));

    // Set by hand since no pointer moves in this test; the root must follow the pseudo class
    // itself, whatever set it.
    fixture.item->SetPseudoClass("pointerover", true);
    EXPECT_TRUE(root->HasPseudoClass("pointerover"));
    fixture.item->SetIsEnabled(false);
    EXPECT_TRUE(root->HasPseudoClass("disabled"));

    // The item is disabled by now, and clearing the selection must still reach the root.
    fixture.item->SetIsSelected(false);
    EXPECT_FALSE(root->HasPseudoClass("selected"));
}

TEST(SelectorItem, ATemplateAppliedLaterTakesTheCurrentStatesAtOnce)
{
    auto window = FakeInputRoot::Create("window");
    auto item = std::make_shared<SelectorItem>();
    window->AddChild(item);
    // Both states are set while there is no root part to copy them to, so the later checks can
    // pass only if applying the template copies them.
    item->SetIsSelected(true);
    item->SetPseudoClass("pointerover", true);
    EXPECT_EQ(item->GetRootPart(), nullptr);

    Testing::ApplyPartsTemplate(*item, {});
    const std::shared_ptr<Control> root = item->GetRootPart();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->HasPseudoClass("selected"));
    EXPECT_TRUE(root->HasPseudoClass("pointerover"));
    // A state the item doesn't have must stay off the root too.
    EXPECT_FALSE(root->HasPseudoClass("pressed"));

    // A template without the part leaves the states on the item alone.
    item->SetTemplate(ControlTemplate<SelectorItem>::Create(
        [](SelectorItem&, TemplateBuildContext&) { return std::static_pointer_cast<Visual>(std::make_shared<Panel>()); }));
    // The local variable still keeps the old root alive, so a null root part below means the item
    // itself has let go of it.
    item->ApplyTemplate();
    EXPECT_EQ(item->GetRootPart(), nullptr);
    EXPECT_TRUE(item->HasPseudoClass("selected"));
}

// Uses an item without a window or parent, which is why it has no selection container and Select
// throws.
TEST(SelectorItem, IsSelectedKeepsItsBindingSourceAndIsReportedToAutomation)
{
    auto item = std::make_shared<SelectorItem>();
    // Gives the property a local value of true. Setting it to false afterwards must change what is
    // read and yet leave that local value in place.
    item->SetValue(SelectorItem::IsSelectedProperty(), true);
    item->SetIsSelected(false);
    EXPECT_FALSE(item->GetIsSelected());
    // The current value sits over the local value rather than replacing it.
    EXPECT_TRUE(item->HasLocalValue(SelectorItem::IsSelectedProperty()));

    const std::shared_ptr<AutomationPeer> peer = item->GetAutomationPeer();
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::ListItem);
    EXPECT_EQ(peer->GetClassName(), "SelectorItem");
    auto* pattern = dynamic_cast<ISelectionItemProvider*>(peer->GetPattern(AutomationPattern::SelectionItem));
    ASSERT_NE(pattern, nullptr);
    std::vector<bool> reported;
    // The handler writes to the vector by reference. The vector is declared first and so outlives
    // the subscription.
    const Subscription subscription = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) {
        if (args.property == AutomationPropertyId::SelectionItemIsSelected)
            reported.push_back(args.newValue.Unbox<bool>());
    });
    // The value goes from false to true, one change, so exactly one report of true is expected.
    item->SetIsSelected(true);
    EXPECT_TRUE(pattern->IsSelected());
    EXPECT_EQ(reported, std::vector<bool> { true });
    EXPECT_EQ(pattern->GetSelectionContainer(), nullptr);
    EXPECT_THROW(pattern->Select(), std::logic_error);
}

} // namespace
} // namespace Tovalin
