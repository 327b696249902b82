/*
 * Runs a FocusManager against a small tree of logging controls and checks which focus events are
 * raised, in what order, who holds focus afterwards and what the request returns. The fixture
 * builds a window with three focusable children, a, b and c, which write into one shared log. A
 * test first puts focus on a known element, which also empties the log, then installs hooks that
 * cancel, redirect, throw or make further requests, and compares the log with an exact list. The
 * window forwards detachments to the manager, so removing an element in a test exercises focus
 * validation as well. Later tests cover what each focus scope remembers across activation,
 * deactivation and moves within the tree.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/controls/FocusEventArgs.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using FocusLog = std::vector<std::string>;

// A focusable control that writes its four focus events into a shared log
// as "<name> <event>".
class FocusLogControl : public Control {
public:
    // The handlers are registered once, while the hooks are still empty. They refer to the hook
    // members themselves, so a test can assign or clear a hook at any later time without
    // registering again.
    FocusLogControl(std::string controlName, FocusLog& log) : name(std::move(controlName)), m_log(&log)
    {
        SetIsFocusable(true);
        Watch(Control::LosingFocusEvent(), "LosingFocus", onLosing);
        Watch(Control::GettingFocusEvent(), "GettingFocus", onGetting);
        Watch(Control::LostFocusEvent(), "LostFocus", onLost);
        Watch(Control::GotFocusEvent(), "GotFocus", onGot);
    }

    std::string name;
    std::function<void(FocusChangingEventArgs&)> onLosing;
    std::function<void(FocusChangingEventArgs&)> onGetting;
    std::function<void(FocusEventArgs&)> onLost;
    std::function<void(FocusEventArgs&)> onGot;

private:
    // The lambda captures hook by reference, and this is sound because hook is a member of the
    // same object as this. Capturing it by value would freeze the empty function that exists
    // during construction, and hooks set by tests would never run.
    template <class Args>
    void Watch(const RoutedEvent<Control, Args>* routedEvent, std::string event, std::function<void(Args&)>& hook)
    {
        AddHandler(routedEvent, [this, event, &hook](LogicalObject&, RoutedEventArgs& args) {
            // Skips an event that reaches this control but was raised on another one. In a nested
            // tree such as inner inside panel, panel would otherwise log the event under its own
            // name and the exact comparisons would fail.
            if (args.GetSource() != this)
                return;
            // The entry is written before the hook runs, so an event whose hook throws or cancels
            // still shows up in the log. The expected lists of the failing cases rely on this.
            m_log->push_back(name + " " + event);
            if (hook)
                hook(static_cast<Args&>(args));
        });
    }

    // Not owned. The log must outlive the control, which the fixture ensures by declaring log
    // before the controls.
    FocusLog* m_log;
};

// An overlay-like focus scope inside the window.
class FocusScopeControl final : public FocusLogControl, public IFocusScope {
public:
    using FocusLogControl::FocusLogControl;
    // The interface method is const but returns a mutable Visual, hence the cast. The scope is its
    // own root.
    Visual* GetFocusScopeRoot() const override { return const_cast<FocusScopeControl*>(this); }
};

// The window: its own visual root and focus scope. Like a real top level it
// moves a leaving visual's generation on and then lets the focus manager
// validate focus for it.
class FocusTestWindow final : public Visual, public Testing::InertVisualRoot, public IFocusScope {
public:
    // The window serves as both the visual and the root it attaches to. The manager is set before
    // the attach, so from then on a detachment can be passed on to it.
    static std::shared_ptr<FocusTestWindow> Create(FocusManager& focus)
    {
        auto window = std::make_shared<FocusTestWindow>();
        window->m_focus = &focus;
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~FocusTestWindow() override
    {
        // Must come before the detach below. With m_focus null, OnVisualDetached still advances
        // generations but no longer calls ValidateFocus on behalf of a window that is being
        // destroyed.
        m_focus = nullptr;
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    void OnVisualDetached(Visual& visual) override
    {
        ElementReference::AdvanceGeneration(visual);
        if (m_focus != nullptr && validatesFocus)
            m_focus->ValidateFocus(visual);
    }
    // Leaves out ValidateFocus, since that can raise LostFocus and a handler may throw. An
    // exception leaving a noexcept function would terminate the process.
    void OnVisualDetachedNoThrow(Visual& visual) noexcept override { ElementReference::AdvanceGeneration(visual); }
    Visual* GetFocusScopeRoot() const override { return const_cast<FocusTestWindow*>(this); }

    // Set to false, this keeps the manager from hearing about a detachment, so a test can check
    // that the advanced generation alone is enough to invalidate its references.
    bool validatesFocus = true;

private:
    FocusManager* m_focus = nullptr;
};

// The members are public because the case tables reach them through a FocusManagerTest reference.
// A test class derived from the fixture could not use protected members that way.
class FocusManagerTest : public ::testing::Test {
public:
    // T needs a constructor taking a name and the log, which FocusScopeControl inherits. Without a
    // parent the control becomes a direct child of the window.
    template <class T = FocusLogControl>
    std::shared_ptr<T> Add(const std::string& name, Visual* parent = nullptr)
    {
        auto control = std::make_shared<T>(name, log);
        (parent != nullptr ? parent : window.get())->AddChild(control);
        return control;
    }

    // Clears the log after the setup's own focus changes.
    void FocusForSetup(Control& control)
    {
        // A failed assertion leaves this helper only. The log then keeps its entries and the
        // calling test carries on.
        ASSERT_TRUE(focus.Focus(&control, NavigationMethod::Programmatic, KeyModifier::None));
        log.clear();
    }

    // The declaration order matters here. The window needs focus, and Add needs both log and
    // window, so each must be built before its users; destruction runs the other way round, so the
    // controls let go first.
    FocusLog log;
    FocusManager focus;
    std::shared_ptr<FocusTestWindow> window = FocusTestWindow::Create(focus);
    std::shared_ptr<FocusLogControl> a = Add("a");
    std::shared_ptr<FocusLogControl> b = Add("b");
    std::shared_ptr<FocusLogControl> c = Add("c");
};

// Tab and Directional turn the visible mark on, Programmatic and Pointer leave it off. The Shift
// modifier passed along has no influence on that.
TEST_F(FocusManagerTest, RaisesTheFourEventsInOrderAndShowsFocusOnlyForTheKeyboard)
{
    struct Case {
        std::int32_t method;
        bool visible;
    };
    const Case cases[] = { { NavigationMethod::Programmatic, false }, { NavigationMethod::Pointer, false },
        { NavigationMethod::Tab, true }, { NavigationMethod::Directional, true } };
    std::vector<std::string> changes;
    Subscription changed = focus.SubscribeFocusChanged([&](Control* oldFocus, Control* newFocus) {
        // The casts hold because every control in this tree is a FocusLogControl. Either side can
        // be null, for example in the first round, where setup reports "none>a".
        changes.push_back((oldFocus != nullptr ? static_cast<FocusLogControl*>(oldFocus)->name : "none") + ">"
            + (newFocus != nullptr ? static_cast<FocusLogControl*>(newFocus)->name : "none"));
    });
    for (const Case& test : cases) {
        FocusForSetup(*a);
        // Setup uses a programmatic change, which does not show focus. Without setting the mark by
        // hand, the later check that a loses it would pass even if nothing cleared it.
        a->SetIsFocusVisible(true);
        // Setup has just reported its own change, "b>a" from the second round on, and that must
        // not mix with the "a>b" expected below.
        changes.clear();

        EXPECT_TRUE(focus.Focus(b.get(), test.method, KeyModifier::Shift));

        EXPECT_EQ(log, (FocusLog { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus" })) << test.method;
        EXPECT_EQ(changes, (std::vector<std::string> { "a>b" }));
        EXPECT_EQ(focus.GetFocusedElement(), b.get());
        EXPECT_FALSE(a->GetIsFocused());
        EXPECT_FALSE(a->GetIsFocusVisible());
        EXPECT_TRUE(b->GetIsFocused());
        EXPECT_EQ(b->GetIsFocusVisible(), test.visible) << test.method;
    }
}

TEST_F(FocusManagerTest, EventArgumentsCarryBothElementsTheMethodAndTheModifiers)
{
    FocusForSetup(*a);
    std::vector<std::string> seen;
    // Takes the base argument type, so the same lambda serves the two changing events and the two
    // completed ones. It dereferences both resolved elements, so it suits only changes that have
    // an old and a new element.
    auto describe = [&](const char* event, FocusEventArgs& args) {
        seen.push_back(std::string(event) + " " + static_cast<FocusLogControl*>(args.GetOldFocus().Resolve())->name
            + ">" + static_cast<FocusLogControl*>(args.GetNewFocus().Resolve())->name + " "
            + std::to_string(args.GetNavigationMethod()) + " " + std::to_string(args.GetKeyModifiers()));
    };
    a->onLosing = [&](FocusChangingEventArgs& args) {
        describe("losing", args);
        EXPECT_TRUE(args.GetCanCancel());
    };
    b->onGetting = [&](FocusChangingEventArgs& args) { describe("getting", args); };
    a->onLost = [&](FocusEventArgs& args) { describe("lost", args); };
    b->onGot = [&](FocusEventArgs& args) { describe("got", args); };

    focus.Focus(b.get(), NavigationMethod::Tab, KeyModifier::Shift);

    // Tab prints as 3 and Shift as 1, and all four stages carry the same pair of elements.
    EXPECT_EQ(seen, (std::vector<std::string> { "losing a>b 3 1", "getting a>b 3 1", "lost a>b 3 1", "got a>b 3 1" }));
}

// A request for the element that already has focus succeeds without raising any of the four
// events. The method still counts: Directional turns the visible mark on and the programmatic
// request turns it off again.
TEST_F(FocusManagerTest, FocusingTheFocusedElementOnlyRefreshesItsVisibility)
{
    FocusForSetup(*a);
    EXPECT_TRUE(focus.Focus(a.get(), NavigationMethod::Directional, KeyModifier::None));
    EXPECT_TRUE(a->GetIsFocusVisible());
    EXPECT_TRUE(focus.Focus(a.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_FALSE(a->GetIsFocusVisible());
    EXPECT_TRUE(log.empty());
}

TEST_F(FocusManagerTest, HandlersCancelOrRedirectTheChange)
{
    struct Case {
        const char* name;
        // Gets the fixture as a parameter, so the lambdas in the table need no captures of their
        // own and the hooks they install can hold on to t.
        std::function<void(FocusManagerTest&)> arrange;
        bool result;
        const char* focused;
        FocusLog events;
    };
    const Case cases[] = {
        { "losing cancels", [](FocusManagerTest& t) { t.a->onLosing = [](auto& args) { args.SetCancel(true); }; },
            false, "a", { "a LosingFocus" } },
        { "getting cancels", [](FocusManagerTest& t) { t.b->onGetting = [](auto& args) { args.SetCancel(true); }; },
            false, "a", { "a LosingFocus", "b GettingFocus" } },
        { "losing redirects",
            [](FocusManagerTest& t) {
                // The redirect happens before the new element is asked, so b sees no event at all
                // and GettingFocus goes straight to c.
                t.a->onLosing = [&t](auto& args) { args.RedirectNewFocus(t.c.get()); };
            },
            true, "c", { "a LosingFocus", "c GettingFocus", "a LostFocus", "c GotFocus" } },
        { "getting redirects",
            [](FocusManagerTest& t) {
                // Here b has already been asked, so the log holds its GettingFocus followed by one
                // for c. The old element is not asked a second time.
                t.b->onGetting = [&t](auto& args) { args.RedirectNewFocus(t.c.get()); };
            },
            true, "c", { "a LosingFocus", "b GettingFocus", "c GettingFocus", "a LostFocus", "c GotFocus" } },
        { "getting redirects back to the focused element",
            [](FocusManagerTest& t) {
                // Ending up at the current element counts as success, yet a gets neither LostFocus
                // nor GotFocus because nothing changed hands.
                t.b->onGetting = [&t](auto& args) { args.RedirectNewFocus(t.a.get()); };
            },
            true, "a", { "a LosingFocus", "b GettingFocus" } },
        { "losing redirects to nothing",
            [](FocusManagerTest& t) { t.a->onLosing = [](auto& args) { args.RedirectNewFocus(nullptr); }; }, false,
            "none", { "a LosingFocus", "a LostFocus" } },
        { "getting redirects to an element that cannot take focus",
            [](FocusManagerTest& t) {
                // A redirect to an element that refuses focus ends the whole change and a keeps
                // focus, unlike the redirect to null above. c itself is not asked.
                t.c->SetIsEnabled(false);
                t.b->onGetting = [&t](auto& args) { args.RedirectNewFocus(t.c.get()); };
            },
            false, "a", { "a LosingFocus", "b GettingFocus" } },
    };
    for (const Case& test : cases) {
        FocusForSetup(*a);
        a->onLosing = nullptr;
        b->onGetting = nullptr;
        // A case may disable c, so it is enabled again before each arrangement to keep the cases
        // independent of their order.
        c->SetIsEnabled(true);
        test.arrange(*this);

        EXPECT_EQ(focus.Focus(b.get(), NavigationMethod::Tab, KeyModifier::None), test.result) << test.name;

        Control* focused = focus.GetFocusedElement();
        EXPECT_EQ(focused != nullptr ? static_cast<FocusLogControl*>(focused)->name : "none", test.focused)
            << test.name;
        EXPECT_EQ(log, test.events) << test.name;
        // The element's own flag and the manager's answer must agree, also when focus went to c or
        // to nothing.
        EXPECT_EQ(a->GetIsFocused(), focused == a.get()) << test.name;
        EXPECT_FALSE(b->GetIsFocused()) << test.name;
        a->onLosing = nullptr;
        b->onGetting = nullptr;
        focus.Focus(a.get(), NavigationMethod::Programmatic, KeyModifier::None);
    }
}

// b and c redirect to each other without end, so only the limit stops the change. It is abandoned
// before a loses anything, and the request returns false.
TEST_F(FocusManagerTest, GivesUpAfterSixtyFourRedirections)
{
    FocusForSetup(*a);
    b->onGetting = [&](FocusChangingEventArgs& args) { args.RedirectNewFocus(c.get()); };
    c->onGetting = [&](FocusChangingEventArgs& args) { args.RedirectNewFocus(b.get()); };

    EXPECT_FALSE(focus.Focus(b.get(), NavigationMethod::Programmatic, KeyModifier::None));

    // One LosingFocus from a plus 64 GettingFocus entries. These alternate starting with b, so odd
    // ones belong to b and even ones to c, and the 64th is c's.
    EXPECT_EQ(log.size(), 1u + 64u);
    EXPECT_EQ(log.back(), "c GettingFocus");
    EXPECT_EQ(focus.GetFocusedElement(), a.get());
    EXPECT_TRUE(a->GetIsFocused());
}

// A request made inside a handler is queued and returns true before it has run. "handler done"
// therefore comes ahead of "b LosingFocus", and c passes through a full change before d gets its
// turn.
TEST_F(FocusManagerTest, RequestsFromHandlersRunAfterTheChangeInOrder)
{
    FocusForSetup(*a);
    auto d = Add("d");
    bool queuedResult = false;
    b->onGot = [&](FocusEventArgs&) {
        queuedResult = focus.Focus(c.get(), NavigationMethod::Programmatic, KeyModifier::None);
        focus.Focus(d.get(), NavigationMethod::Programmatic, KeyModifier::None);
        log.push_back("handler done");
    };

    // True although focus has already moved on to d by the time the call returns, since the queued
    // requests run inside it.
    EXPECT_TRUE(focus.Focus(b.get(), NavigationMethod::Programmatic, KeyModifier::None));

    EXPECT_TRUE(queuedResult);
    EXPECT_EQ(log,
        (FocusLog { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus", "handler done", "b LosingFocus",
            "c GettingFocus", "b LostFocus", "c GotFocus", "c LosingFocus", "d GettingFocus", "c LostFocus",
            "d GotFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), d.get());
}

// The request for c is made first but runs last. The forced clearing goes ahead of it, and the
// second, identical one leaves no further trace in the log.
TEST_F(FocusManagerTest, ForcedRequestsFromHandlersRunOnceBeforeQueuedOnes)
{
    FocusForSetup(*a);
    b->onGot = [&](FocusEventArgs&) {
        focus.Focus(c.get(), NavigationMethod::Programmatic, KeyModifier::None);
        focus.RequestFocus(nullptr, NavigationMethod::Programmatic, KeyModifier::None, false, true, false);
        focus.RequestFocus(nullptr, NavigationMethod::Programmatic, KeyModifier::None, false, true, false);
    };

    focus.Focus(b.get(), NavigationMethod::Programmatic, KeyModifier::None);

    // After the forced clearing nothing has focus, so the change to c has no losing side and
    // consists of GettingFocus and GotFocus alone.
    EXPECT_EQ(log,
        (FocusLog { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus", "b LosingFocus", "b LostFocus",
            "c GettingFocus", "c GotFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), c.get());
}

// Up to GettingFocus an exception stops an unforced change with focus untouched. Once LostFocus is
// being raised the change is carried through and the exception surfaces afterwards.
TEST_F(FocusManagerTest, HandlerExceptionsLeaveFocusWholeAndReachTheCaller)
{
    struct Case {
        const char* name;
        std::function<void(FocusManagerTest&)> arrange;
        // Passed on as the fifth argument of RequestFocus.
        bool force;
        const char* focused;
        FocusLog events;
    };
    // Generic, so the same lambda fits hooks for both argument types.
    auto fail = [](auto&) { throw std::runtime_error("handler failed"); };
    const Case cases[] = {
        { "losing throws: nothing changes", [&](FocusManagerTest& t) { t.a->onLosing = fail; }, false, "a",
            { "a LosingFocus" } },
        { "getting throws: nothing changes", [&](FocusManagerTest& t) { t.b->onGetting = fail; }, false, "a",
            { "a LosingFocus", "b GettingFocus" } },
        { "lost throws: the change completes", [&](FocusManagerTest& t) { t.a->onLost = fail; }, false, "b",
            { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus" } },
        { "a forced change goes past losing", [&](FocusManagerTest& t) { t.a->onLosing = fail; }, true, "b",
            { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus" } },
        { "a forced change that ends early still reports the losing failure",
            [&](FocusManagerTest& t) {
                // Being forced, the change goes on past this exception to ask b, whose cancel
                // still stops it. The stored failure must not get lost on that early exit.
                t.a->onLosing = fail;
                t.b->onGetting = [](auto& args) { args.SetCancel(true); };
            },
            true, "a", { "a LosingFocus", "b GettingFocus" } },
        { "a failing queued request drops the rest",
            [&](FocusManagerTest& t) {
                // Two requests are queued, but the first one fails in c's GotFocus. Focus stays on
                // c, and the request for a is discarded without an event.
                t.b->onGot = [&t](auto&) {
                    t.focus.Focus(t.c.get(), NavigationMethod::Programmatic, KeyModifier::None);
                    t.focus.Focus(t.a.get(), NavigationMethod::Programmatic, KeyModifier::None);
                };
                t.c->onGot = [](auto&) { throw std::runtime_error("handler failed"); };
            },
            false, "c",
            { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus", "b LosingFocus", "c GettingFocus",
                "b LostFocus", "c GotFocus" } },
        { "after a failure only the pending forced request runs, not what it queues",
            [&](FocusManagerTest& t) {
                // The forced request is already pending when the handler throws, so it still moves
                // focus from b to a before the exception reaches the caller.
                t.b->onGot = [&t](auto&) {
                    t.focus.RequestFocus(t.a.get(), NavigationMethod::Programmatic, KeyModifier::None, false, true, true);
                    throw std::runtime_error("handler failed");
                };
                // Runs during the forced change and queues a request for c. No event for c follows
                // in the log, and focus ends on a.
                t.b->onLosing = [&t](auto&) { t.focus.Focus(t.c.get(), NavigationMethod::Programmatic, KeyModifier::None); };
            },
            false, "a",
            { "a LosingFocus", "b GettingFocus", "a LostFocus", "b GotFocus", "b LosingFocus", "a GettingFocus",
                "b LostFocus", "a GotFocus" } },
    };
    for (const Case& test : cases) {
        FocusForSetup(*a);
        test.arrange(*this);

        // Even when the handler belongs to a queued or forced follow-up, the exception has to come
        // out of this outermost call.
        EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] {
            focus.RequestFocus(b.get(), NavigationMethod::Programmatic, KeyModifier::None, true, test.force, true);
        }),
            "handler failed")
            << test.name;

        Control* focused = focus.GetFocusedElement();
        ASSERT_NE(focused, nullptr) << test.name;
        EXPECT_EQ(static_cast<FocusLogControl*>(focused)->name, test.focused) << test.name;
        EXPECT_TRUE(focused->GetIsFocused()) << test.name;
        EXPECT_EQ(log, test.events) << test.name;
        // Hooks must not survive into the next case. With a's throwing LosingFocus hook still set,
        // "getting throws" would stop at "a LosingFocus" and never ask b.
        for (auto* control : { a.get(), b.get(), c.get() }) {
            auto* logged = static_cast<FocusLogControl*>(control);
            logged->onLosing = nullptr;
            logged->onGetting = nullptr;
            logged->onLost = nullptr;
            logged->onGot = nullptr;
            EXPECT_EQ(control->GetIsFocused(), control == focused) << test.name;
        }
    }
}

TEST_F(FocusManagerTest, RemovingElementsFromInsideHandlersLeavesFocusConsistent)
{
    FocusForSetup(*a);
    // The target leaves the tree and loses its last owner while it is asked
    // to lose focus: the change ends, and the element lives until it has.
    Control* released = b.get();
    // Removing b calls back into the manager through OnVisualDetached while the change is still
    // under way. After the reset the fixture's b is null, so the rest of the test works without
    // it.
    a->onLosing = [&](FocusChangingEventArgs&) {
        window->RemoveChild(b);
        b.reset();
    };
    // The raw pointer is good for this call only. Nothing in the test owns the element any more,
    // so released must not be dereferenced afterwards.
    EXPECT_FALSE(focus.Focus(released, NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_EQ(log, (FocusLog { "a LosingFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), a.get());
    EXPECT_TRUE(a->GetIsFocused());

    // The new focus leaves the tree from its own GotFocus: the clearing runs
    // once the change is complete, which reports that nothing kept focus.
    a->onLosing = nullptr;
    log.clear();
    // The fixture keeps its own reference to c, so the flag can still be read once the element has
    // left the tree.
    c->onGot = [&](FocusEventArgs&) { window->RemoveChild(c); };
    EXPECT_FALSE(focus.Focus(c.get(), NavigationMethod::Programmatic, KeyModifier::None));
    // An element that has left the tree is not asked whether it may lose focus, so LostFocus
    // follows without a LosingFocus.
    EXPECT_EQ(log, (FocusLog { "a LosingFocus", "c GettingFocus", "a LostFocus", "c GotFocus", "c LostFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
    EXPECT_FALSE(c->GetIsFocused());
}

TEST_F(FocusManagerTest, AnInactiveWindowRemembersRequestsUntilItIsActiveAgain)
{
    // Memory is kept per scope, so the window has to be the active scope for its focus to be
    // remembered.
    focus.SetActiveScope(window.get(), true);
    FocusForSetup(*a);

    // Deactivation takes focus away with the usual events, but the scope's memory of a remains.
    focus.SetIsActive(false);
    EXPECT_EQ(log, (FocusLog { "a LosingFocus", "a LostFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
    EXPECT_EQ(focus.GetRememberedFocus(window.get()), a.get());

    const std::uint64_t generation = focus.GetFocusChangeGeneration();
    // Returns false because nothing gets focus now. The request still counts, which the higher
    // generation shows, and b replaces a in the window's memory.
    EXPECT_FALSE(focus.Focus(b.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_GT(focus.GetFocusChangeGeneration(), generation);
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
    EXPECT_EQ(focus.GetRememberedFocus(window.get()), b.get());

    focus.SetIsActive(true);
    EXPECT_EQ(focus.GetFocusedElement(), b.get());

    focus.SetIsActive(false);
    // The remembered element becomes unable to take focus while the window is inactive, so
    // reactivation leaves focus empty.
    b->SetIsEnabled(false);
    focus.SetIsActive(true);
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
}

// Removing an ancestor is enough to clear focus. The element gets LostFocus without being asked
// first, and the scope forgets it too, so a later activation cannot bring it back.
TEST_F(FocusManagerTest, RemovingTheFocusedSubtreeClearsFocusAndItsMemory)
{
    focus.SetActiveScope(window.get(), true);
    auto panel = Add("panel");
    auto inner = Add("inner", panel.get());
    FocusForSetup(*inner);

    window->RemoveChild(panel);

    EXPECT_EQ(log, (FocusLog { "inner LostFocus" }));
    EXPECT_FALSE(inner->GetIsFocused());
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
    EXPECT_EQ(focus.GetRememberedFocus(window.get()), nullptr);
}

// b ends up attached and focusable again, as the same object. It still no longer counts, because
// leaving the tree advanced its generation and the manager's reference belongs to the earlier one.
TEST_F(FocusManagerTest, AnElementMovedElsewhereNoLongerCountsAsFocusedOrRemembered)
{
    window->validatesFocus = false;
    focus.SetActiveScope(window.get(), true);
    auto panel = Add("panel");
    FocusForSetup(*b);
    window->RemoveChild(b);
    panel->AddChild(b);
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);

    FocusForSetup(*a);
    // Moves a from current focus into the window's memory, so the same kind of move now tests the
    // remembered reference.
    focus.SetIsActive(false);
    window->RemoveChild(a);
    panel->AddChild(a);

    EXPECT_EQ(focus.GetRememberedFocus(window.get()), nullptr);
    focus.SetIsActive(true);
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
}

TEST_F(FocusManagerTest, ScopesRememberAndRestoreTheirOwnFocus)
{
    auto overlay = Add<FocusScopeControl>("overlay");
    auto inside = Add("inside", overlay.get());
    focus.SetActiveScope(window.get(), true);
    FocusForSetup(*a);

    // Focus outside that can stay stays when a scope without memory opens.
    focus.SetActiveScope(overlay.get(), true);
    EXPECT_EQ(focus.GetActiveScope(), overlay.get());
    EXPECT_EQ(focus.GetFocusedElement(), a.get());

    // Taking focus while the overlay is active makes inside the overlay's memory. The window's
    // memory still holds a, which is what the two switches below bring back.
    focus.Focus(inside.get(), NavigationMethod::Programmatic, KeyModifier::None);
    focus.SetActiveScope(window.get(), true);
    EXPECT_EQ(focus.GetFocusedElement(), a.get());
    focus.SetActiveScope(overlay.get(), true);
    EXPECT_EQ(focus.GetFocusedElement(), inside.get());

    log.clear();
    // Leaving clears focus with both losing events, drops the overlay's memory and leaves no scope
    // active. The window does not take over by itself.
    focus.LeaveScope(overlay.get());
    EXPECT_EQ(log, (FocusLog { "inside LosingFocus", "inside LostFocus" }));
    EXPECT_EQ(focus.GetActiveScope(), nullptr);
    EXPECT_EQ(focus.GetRememberedFocus(overlay.get()), nullptr);

    // Without restore the current focus becomes the new scope's memory.
    focus.SetActiveScope(window.get(), true);
    // Here a has focus again through the window's memory. The overlay records it even though a
    // lies outside the overlay's subtree.
    focus.SetActiveScope(overlay.get(), false);
    EXPECT_EQ(focus.GetRememberedFocus(overlay.get()), a.get());
}

TEST_F(FocusManagerTest, AScopeChangeClearsFocusThatCannotStay)
{
    auto overlay = Add<FocusScopeControl>("overlay");
    focus.SetActiveScope(window.get(), true);
    FocusForSetup(*a);
    a->SetIsVisible(false);

    focus.SetActiveScope(overlay.get(), true);

    // Unlike a removal from the tree, which raises LostFocus alone, this clearing raises
    // LosingFocus as well.
    EXPECT_EQ(log, (FocusLog { "a LosingFocus", "a LostFocus" }));
    EXPECT_EQ(focus.GetFocusedElement(), nullptr);
    // The clearing is not remembered: the window gets its element back.
    a->SetIsVisible(true);
    focus.SetActiveScope(window.get(), true);
    EXPECT_EQ(focus.GetFocusedElement(), a.get());
}

// The search climbs from leaf, which is not focusable, past plain, which is no Control, and stops
// at panel. The press leaves the visible mark off.
TEST_F(FocusManagerTest, APressFocusesTheNearestFocusableAncestor)
{
    auto panel = Add("panel");
    auto plain = std::make_shared<Visual>();
    panel->AddChild(plain);
    auto leaf = Add("leaf", plain.get());
    leaf->SetIsFocusable(false);

    EXPECT_TRUE(focus.FocusNearestFocusableAncestor(leaf.get(), KeyModifier::None));
    EXPECT_EQ(focus.GetFocusedElement(), panel.get());
    EXPECT_FALSE(panel->GetIsFocusVisible());

    // The window is a plain Visual with nothing above it, so the search runs out and returns
    // false, as it does for null.
    EXPECT_FALSE(focus.FocusNearestFocusableAncestor(window.get(), KeyModifier::None));
    EXPECT_FALSE(focus.FocusNearestFocusableAncestor(nullptr, KeyModifier::None));
}

// A refused target leaves the change generation alone, in contrast to a request in an inactive
// window, which advances it.
TEST_F(FocusManagerTest, RefusesElementsThatCannotTakeFocusWithoutCountingARequest)
{
    auto detached = std::make_shared<FocusLogControl>("detached", log);
    a->SetIsFocusable(false);
    const std::uint64_t generation = focus.GetFocusChangeGeneration();

    EXPECT_FALSE(focus.Focus(a.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_FALSE(focus.Focus(detached.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_FALSE(focus.CanFocus(window.get()));
    EXPECT_FALSE(focus.CanFocus(nullptr));
    EXPECT_EQ(focus.GetFocusChangeGeneration(), generation);
    // A null callback is accepted and yields an empty subscription.
    EXPECT_TRUE(focus.SubscribeFocusChanged(nullptr).IsEmpty());
}

} // namespace
} // namespace Tovalin
