/*
 * Exercises what surrounds a control's layout: loading and unloading, hot keys, size and text
 * events, context flyouts, bring-into-view requests, validation and automation peers. The loading
 * tests share a fixture with a root, whose dispatcher runs only when the test asks, and a log that
 * records the order of events. A control loads after it is attached, styled and arranged and the
 * queue is then processed, so the tests stop between those steps to see what has happened. The
 * other tests attach to a root only where the behaviour depends on it, and use small recording
 * classes in place of real services.
 */
#include "tests/support/InertVisualRoot.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/NoneAutomationPeer.h"
#include "tovalin/controls/Control.h"
#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/controls/HotKeyManager.h"
#include "tovalin/controls/IContextFlyout.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/TextCandidateEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/controls/ValidationState.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/tree/RequestBringIntoViewEventArgs.h"
#include "tovalin/tree/SizeChangedEventArgs.h"

#include "ControlStateTestSupport.h"
#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::LifecycleVisualRoot;
using Testing::ExceptionMessageOf;

// Logs its detach hook and its Loaded and Unloaded events into a shared list.
class LoggingControl : public Control {
public:
    // The log is kept by reference and must outlive the control. The handlers capture this, so
    // they belong to this one object.
    LoggingControl(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log)
    {
        m_loaded = SubscribeHandler(LoadedEvent(), [this](LogicalObject&, RoutedEventArgs&) {
            m_log.push_back("loaded:" + m_name);
        });
        m_unloaded = SubscribeHandler(UnloadedEvent(), [this](LogicalObject&, RoutedEventArgs&) {
            m_log.push_back("unloaded:" + m_name);
        });
    }

protected:
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override
    {
        // Logged before the base hook runs, so the entry comes ahead of whatever the base hook
        // sets off.
        m_log.push_back("detach:" + m_name);
        Control::OnDetachedFromVisualTree(args);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    // Both subscriptions are declared after the name and the log reference. Members are destroyed
    // in reverse order, so the handlers are released while the members they use still exist.
    Subscription m_loaded;
    Subscription m_unloaded;
};

// Each test gets its own fixture object, so a test starts with an empty log and a root no other
// test has used.
class ControlLoadedTest : public ::testing::Test {
protected:
    std::shared_ptr<LoggingControl> MakeControl(const std::string& name)
    {
        return std::make_shared<LoggingControl>(name, log);
    }

    // Meets the two conditions for loading, styles applied and arrange completed. The caller
    // attaches the control first and processes the queue afterwards; nothing is loaded when this
    // returns.
    static void StyleAndArrange(Control& control)
    {
        control.OnStylesApplied();
        control.Measure(Size { 100.0, 20.0 });
        control.Arrange(Rect { 0.0, 0.0, 100.0, 20.0 });
    }

    LifecycleVisualRoot root;
    std::vector<std::string> log;
};

// Loading must wait for both conditions and then for the dispatcher. The log is still empty after
// the arrange, and the event shows up only when the queue is processed.
TEST_F(ControlLoadedTest, LoadedIsRaisedOnceThroughTheDispatcherAfterStylingAndArrange)
{
    auto control = MakeControl("a");
    control->AttachToVisualRoot(&root);
    control->OnStylesApplied();
    // Styling alone sets this one flag; the arrange flag isn't there yet.
    EXPECT_EQ(control->GetLifecycleFlags(), Control::LifecycleFlags::StylesApplied);
    control->Measure(Size { 100.0, 20.0 });
    control->Arrange(Rect { 0.0, 0.0, 100.0, 20.0 });
    EXPECT_TRUE(log.empty());

    // Priority 2 runs after ordinary work posted later.
    root.dispatcher.Post([this] { log.push_back("ordinary"); });
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string> { "ordinary", "loaded:a" }));

    // A further arrange at a new height and a second styling meet the conditions again. The log
    // must stay at its two entries, because a loaded control doesn't load twice.
    control->InvalidateArrange();
    control->Arrange(Rect { 0.0, 0.0, 100.0, 30.0 });
    control->OnStylesApplied();
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(log.size(), 2u);
}

// The callback is already queued when the control is detached and destroyed. Running the queue
// must neither touch the dead object nor report it as loaded, so the detach entry stands alone.
TEST_F(ControlLoadedTest, DetachingBeforeTheCallbackRanRaisesNothingEvenAfterDestruction)
{
    auto control = MakeControl("a");
    control->AttachToVisualRoot(&root);
    StyleAndArrange(*control);
    control->DetachFromVisualRoot(&root);
    control.reset();
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string> { "detach:a" }));
}

// The first root's callback runs while the control is attached again, but elsewhere. Being
// attached isn't enough to let it through: it belongs to an earlier attachment, and the control
// has to be styled and arranged anew.
TEST_F(ControlLoadedTest, ReattachingVoidsTheOldCallbackAndLoadsAgainAfterStylingAndArrange)
{
    LifecycleVisualRoot other;
    auto control = MakeControl("a");
    control->AttachToVisualRoot(&root);
    StyleAndArrange(*control);
    control->DetachFromVisualRoot(&root);
    control->AttachToVisualRoot(&other);
    root.dispatcher.ProcessQueue();
    // Removes the detach entry, so that the final comparison covers only the second attachment.
    log.clear();

    control->OnStylesApplied();
    // The slot is the same as before, so the arrange is invalidated to make it run again.
    control->InvalidateArrange();
    control->Arrange(Rect { 0.0, 0.0, 100.0, 20.0 });
    other.dispatcher.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string> { "loaded:a" }));
}

// The first handler releases the only owner in the middle of the event. The second must still run
// on a living control, and the control must be gone once the queue has been processed, so the
// reference held for the event is a temporary one.
TEST_F(ControlLoadedTest, AHandlerMayDropTheLastReferenceWhileLoadedRuns)
{
    auto control = std::make_shared<Control>();
    std::weak_ptr<Control> watch = control;
    int handlersRun = 0;
    Subscription dropping = control->SubscribeHandler(Control::LoadedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        ++handlersRun;
        control->DetachFromVisualRoot(&root);
        control.reset();
    });
    Subscription later = control->SubscribeHandler(Control::LoadedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        ++handlersRun;
        // Checks through the weak reference, because the shared pointer was already reset by the
        // first handler.
        EXPECT_FALSE(watch.expired());
    });
    control->AttachToVisualRoot(&root);
    StyleAndArrange(*control);
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(handlersRun, 2);
    EXPECT_TRUE(watch.expired());
}

// Detaching a subtree works in two rounds: the detach hooks of all three controls run first, and
// then the loaded ones are reported as unloaded, child before parent. The late control was never
// styled or arranged, so it logs its hook but no unloading.
TEST_F(ControlLoadedTest, UnloadedFollowsEveryDetachHookOfTheRemovedSubtree)
{
    auto parent = MakeControl("parent");
    auto child = MakeControl("child");
    auto neverLoaded = MakeControl("late");
    parent->AddChild(child);
    parent->AttachToVisualRoot(&root);
    StyleAndArrange(*parent);
    StyleAndArrange(*child);
    root.dispatcher.ProcessQueue();
    // Added once the others have loaded, and the queue isn't processed again before the detach.
    parent->AddChild(neverLoaded);
    log.clear();

    parent->DetachFromVisualRoot(&root);
    // The checks below index three entries and step past them, so a shorter log has to end the
    // test here.
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    // Only the prefix is compared, which leaves the order among the detach hooks open.
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(log[index].rfind("detach:", 0), 0u) << log[index];
    EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
        (std::vector<std::string> { "unloaded:child", "unloaded:parent" }));
    // Detaching clears the styling and arrange flags as well, which is why a reattached control
    // has to earn them again.
    EXPECT_EQ(parent->GetLifecycleFlags(), Control::LifecycleFlags::None);
}

// Lets a test report a completed arrange without running layout, which
// would apply the template on its own.
class ArrangedTemplatedControl : public TemplatedControl {
public:
    using TemplatedControl::OnArrangeCompleted;
};

// Styles and arrange are both reported, yet the control must not load while its template is set
// but not applied. After ApplyTemplate, reporting styles once more is enough; the earlier arrange
// still counts.
TEST_F(ControlLoadedTest, ATemplatedControlWaitsForItsCurrentTemplate)
{
    auto control = std::make_shared<ArrangedTemplatedControl>();
    int loaded = 0;
    Subscription handler =
        control->SubscribeHandler(Control::LoadedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++loaded; });
    control->AttachToVisualRoot(&root);
    control->SetTemplate(ControlTemplate<ArrangedTemplatedControl>::Create(
        [](ArrangedTemplatedControl&, TemplateBuildContext&) { return std::make_shared<Control>(); }));

    control->OnStylesApplied();
    // Called directly, because a real arrange would apply the template and remove the state under
    // test.
    control->OnArrangeCompleted();
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(loaded, 0);

    control->ApplyTemplate();
    control->OnStylesApplied();
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(loaded, 1);
}

// Loading needs a dispatcher, and this root throws when asked for one. Styling and arranging must
// swallow that failure, keep the progress they made and leave the control not loaded.
TEST_F(ControlLoadedTest, AControlThatCannotPostStaysUnloadedWithoutThrowing)
{
    class NoDispatcherRoot final : public Testing::InertVisualRoot {
    public:
        // Throws instead of returning null, so the control meets an exception and not merely an
        // absent dispatcher.
        const DispatcherHandle* GetDispatcher() const override
        {
            throw std::logic_error("Window dispatcher is unavailable because its Application has shut down.");
        }
    } shutDownRoot;

    auto control = MakeControl("a");
    control->AttachToVisualRoot(&shutDownRoot);
    EXPECT_NO_THROW(StyleAndArrange(*control));
    // Compares for equality, so a loaded flag set beside these two would fail the test.
    EXPECT_EQ(control->GetLifecycleFlags(),
        Control::LifecycleFlags(static_cast<std::uint8_t>(Control::LifecycleFlags::StylesApplied)
            | static_cast<std::uint8_t>(Control::LifecycleFlags::ArrangeCompleted)));
    control->DetachFromVisualRoot(&shutDownRoot);
}

// A root whose content control receives hot-key bindings.
class InputVisualRoot final : public Testing::InertVisualRoot, public IInputRoot {
public:
    // Owned by the root, so the plain pointers returned below stay valid while it lives. The
    // hot-key test reads its bindings from this control.
    std::shared_ptr<Control> content = std::make_shared<Control>();


    Visual* GetRootElement() const override { return content.get(); }
    Control* GetRootControl() const override { return content.get(); }
    FocusManager* GetFocusManager() const override { return nullptr; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
};

// A gesture set before attaching is only remembered. Attaching binds it on the root's content
// control, a new gesture replaces the binding instead of adding one, and detaching removes it.
TEST(ControlHotKey, TheGestureIsBoundOnlyWhileTheControlIsAttached)
{
    InputVisualRoot root;
    auto control = std::make_shared<Control>();
    HotKeyManager::SetHotKey(*control, KeyGesture(Key::S, KeyModifier::Control));
    EXPECT_TRUE(root.content->GetKeyBindings().empty());

    control->AttachToVisualRoot(&root);
    ASSERT_EQ(root.content->GetKeyBindings().size(), 1u);
    HotKeyManager::SetHotKey(*control, KeyGesture(Key::T, KeyModifier::Control));
    // Still one binding after the change: the old gesture must go when the new one comes. Stopping
    // here also protects the access to the first element.
    ASSERT_EQ(root.content->GetKeyBindings().size(), 1u);
    EXPECT_EQ(root.content->GetKeyBindings()[0].GetGesture().GetKey(), Key::T);

    control->DetachFromVisualRoot(&root);
    EXPECT_TRUE(root.content->GetKeyBindings().empty());
}

// The second arrange moves the control to 5, 5 but keeps 100 by 20, so it must not raise the
// event. The one event reports a previous size of zero, as the control had not been arranged
// before.
TEST(ControlSizeChanged, RaisedOnlyWhenTheArrangedSizeChanges)
{
    auto control = std::make_shared<Control>();
    std::vector<std::pair<Size, Size>> raised;
    Subscription handler = control->SubscribeHandler(Control::SizeChangedEvent(),
        [&](LogicalObject&, RoutedEventArgs& args) {
            // The cast relies on this event being raised with its own argument type.
            auto& sizeArgs = static_cast<SizeChangedEventArgs&>(args);
            raised.emplace_back(sizeArgs.GetPreviousSize(), sizeArgs.GetNewSize());
        });

    control->Measure(Size { 100.0, 20.0 });
    control->Arrange(Rect { 0.0, 0.0, 100.0, 20.0 });
    control->InvalidateArrange();
    control->Arrange(Rect { 5.0, 5.0, 100.0, 20.0 });

    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].first, (Size { 0.0, 0.0 }));
    EXPECT_EQ(raised[0].second, (Size { 100.0, 20.0 }));
}

// A flyout that records how it is used; ShowAt answers `opens`.
class RecordingFlyout final : public IContextFlyout {
public:
    bool opens = true;
    bool open = false;
    // Set while the flyout is open and left as it is by Hide, so it alone doesn't tell whether the
    // flyout is open.
    Visual* target = nullptr;
    int showCalls = 0;
    int hideCalls = 0;

    bool IsOpen() const override { return open; }
    Visual* GetTarget() const override { return target; }
    // A refused call is counted too, but leaves the flyout closed with no target. Tests can thus
    // tell being asked from being shown.
    bool ShowAt(Visual& at, const Point&) override
    {
        ++showCalls;
        open = opens;
        target = opens ? &at : nullptr;
        return opens;
    }
    // Counts the call even if the flyout is already closed, so a needless second hide would show
    // up in hideCalls.
    bool Hide(bool) override
    {
        ++hideCalls;
        open = false;
        return true;
    }
};

// Raises the press directly on the control, without any hit testing, and returns whether a handler
// claimed it.
bool Press(Control& control, PointerButton button)
{
    PointerEventArgs args(Point { 3.0, 4.0 }, button);
    control.RaiseEvent(Visual::PointerPressedEvent(), args);
    return args.IsHandled();
}

// The press must be marked handled exactly when the flyout opens. A left or middle press, or a
// right press on a disabled control, stays unhandled and remains available to other handlers.
TEST(ControlContextFlyout, OnlyARightPressOnAnEnabledControlOpensIt)
{
    struct Case {
        PointerButton button;
        bool enabled;
        bool expectShown;
    };
    const Case cases[] = {
        { PointerButton::Right, true, true },
        { PointerButton::Right, false, false },
        { PointerButton::Left, true, false },
        { PointerButton::Middle, true, false },
    };
    for (const Case& c : cases) {
        auto control = std::make_shared<Control>();
        auto flyout = std::make_shared<RecordingFlyout>();
        control->SetValue<std::shared_ptr<IContextFlyout>>(Control::ContextFlyoutProperty(), flyout);
        control->SetIsEnabled(c.enabled);
        const bool handled = Press(*control, c.button);
        EXPECT_EQ(flyout->showCalls, c.expectShown ? 1 : 0) << static_cast<int>(c.button) << c.enabled;
        EXPECT_EQ(handled, c.expectShown);
    }
}

// Each assignment must remove the handler of the one before. The second flyout refuses to open, so
// the press stays unhandled and a leftover handler would push showCalls to 2. Replacing the first
// flyout while it is open must also hide it, once.
TEST(ControlContextFlyout, ReplacingKeepsOneHandlerAndNullRemovesIt)
{
    auto control = std::make_shared<Control>();
    auto first = std::make_shared<RecordingFlyout>();
    auto second = std::make_shared<RecordingFlyout>();
    second->opens = false; // unhandled, so a duplicate handler would run too
    control->SetValue<std::shared_ptr<IContextFlyout>>(Control::ContextFlyoutProperty(), first);
    Press(*control, PointerButton::Right);
    ASSERT_TRUE(first->IsOpen());

    control->SetValue<std::shared_ptr<IContextFlyout>>(Control::ContextFlyoutProperty(), second);
    EXPECT_EQ(first->hideCalls, 1);
    Press(*control, PointerButton::Right);
    EXPECT_EQ(second->showCalls, 1);

    control->SetValue<std::shared_ptr<IContextFlyout>>(Control::ContextFlyoutProperty(), nullptr);
    // The control's own handlers only: class handlers, such as the tooltips',
    // apply to every control.
    LogicalObject::EventState* events = control->GetEventState();
    // The state may be null if the control has none. Pruning first drops registrations that have
    // ended but are still listed, so the check below counts only live ones.
    if (events != nullptr)
        events->PruneAndRelease();
    EXPECT_TRUE(events == nullptr || events->registrations.empty());
}

// A flyout must not stay open for a control that has left the tree. The detach hides it with a
// single call.
TEST(ControlContextFlyout, DetachHidesAFlyoutOpenForTheControl)
{
    LifecycleVisualRoot root;
    auto control = std::make_shared<Control>();
    auto flyout = std::make_shared<RecordingFlyout>();
    control->SetValue<std::shared_ptr<IContextFlyout>>(Control::ContextFlyoutProperty(), flyout);
    control->AttachToVisualRoot(&root);
    Press(*control, PointerButton::Right);
    control->DetachFromVisualRoot(&root);
    EXPECT_EQ(flyout->hideCalls, 1);
    EXPECT_FALSE(flyout->IsOpen());
}

// The request travels up from the child, and the call returns true because the panel handles it.
// Once the panel is hidden the call returns false and the panel's handler isn't reached, so the
// count stays at 1.
TEST(ControlBringIntoView, AHiddenAncestorStopsTheRequest)
{
    auto panel = std::make_shared<Control>();
    auto control = std::make_shared<Control>();
    panel->AddChild(control);
    int requests = 0;
    Subscription handler = panel->SubscribeHandler(Control::RequestBringIntoViewEvent(),
        [&](LogicalObject&, RoutedEventArgs& args) {
            ++requests;
            // The arguments name the control that asked, not the panel the handler sits on.
            EXPECT_EQ(static_cast<RequestBringIntoViewEventArgs&>(args).GetTarget(), control.get());
            args.SetHandled();
        });

    EXPECT_TRUE(control->BringIntoView());
    EXPECT_EQ(requests, 1);

    panel->SetValue<bool>(Visual::IsVisibleProperty(), false);
    EXPECT_FALSE(control->BringIntoView(Rect { 0.0, 0.0, 5.0, 5.0 }));
    EXPECT_EQ(requests, 1);
}

// Once attached, a control passes its property changes on to the root. Hiding it must also ask the
// root to check focus again, once and for this very control, since a hidden control shouldn't go
// on holding it.
TEST(ControlPropertyChanges, AnAttachedControlReportsChangesAndRevalidatesFocusWhenHidden)
{
    LifecycleVisualRoot root;
    auto control = std::make_shared<Control>();
    control->AttachToVisualRoot(&root);
    control->SetWidth(40.0);
    EXPECT_TRUE(root.Reported("Width"));

    control->SetValue<bool>(Visual::IsVisibleProperty(), false);
    // Stops the test if the list is empty, because the next line reads its first element.
    ASSERT_EQ(root.focusRevalidations.size(), 1u);
    EXPECT_EQ(root.focusRevalidations[0], control.get());
}

// For each of the three events, one raise on the child must visit parent and child on the way
// down, then child and parent on the way back. Comparing the whole list of visits catches wrong
// order, missing steps and repeats at once.
TEST(ControlTextEvents, EachTunnelsToTheSourceAndBubblesBackUnderItsOwnName)
{
    struct Case {
        const RoutedEventBase* event;
        const char* name;
        // A function per case, because each event is raised with its own argument type.
        std::function<void(Control&)> raise;
    };
    const Case cases[] = {
        { Control::TextInputEvent(), "Control.TextInput",
            [](Control& source) {
                TextInputEventArgs args;
                source.RaiseEvent(Control::TextInputEvent(), args);
            } },
        { Control::TextCompositionEvent(), "Control.TextComposition",
            [](Control& source) {
                TextCompositionEventArgs args;
                source.RaiseEvent(Control::TextCompositionEvent(), args);
            } },
        { Control::TextCandidatesEvent(), "Control.TextCandidates",
            [](Control& source) {
                TextCandidateEventArgs args;
                source.RaiseEvent(Control::TextCandidatesEvent(), args);
            } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->GetName(), c.name);
        EXPECT_EQ(c.event->GetStrategies(), RoutingStrategies::Tunnel | RoutingStrategies::Bubble) << c.name;

        auto parent = std::make_shared<Control>();
        auto child = std::make_shared<Control>();
        parent->AddChild(child);
        std::vector<std::pair<const LogicalObject*, RoutingPhase>> visits;
        // Records the element and phase without marking the event handled, so the route runs to
        // its end.
        auto record = [&](LogicalObject& element, RoutedEventArgs& args) {
            visits.emplace_back(&element, args.GetPhase());
        };
        // One registration covers both phases, so each handler is expected to run twice for a
        // single raise.
        const RoutingStrategies phases = RoutingStrategies::Tunnel | RoutingStrategies::Bubble;
        Subscription onParent = parent->SubscribeHandler(c.event, record, nullptr, phases);
        Subscription onChild = child->SubscribeHandler(c.event, record, nullptr, phases);

        c.raise(*child);
        const std::vector<std::pair<const LogicalObject*, RoutingPhase>> expected {
            { parent.get(), RoutingPhase::Tunnel },
            { child.get(), RoutingPhase::Tunnel },
            { child.get(), RoutingPhase::Bubble },
            { parent.get(), RoutingPhase::Bubble },
        };
        EXPECT_EQ(visits, expected) << c.name;
    }
}

// Lists the messages in summary order. A control with no validation state gives an empty list, so
// a caller can't tell that from a state without results.
std::vector<std::string> ShownMessages(Control& control)
{
    std::vector<std::string> messages;
    if (const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control)) {
        for (const ValidationResult& result : state->GetSummary().GetResults())
            messages.push_back(result.Message());
    }
    return messages;
}

// The control's own result and those of its sources end up in one summary, own result first.
// Changing or clearing the own result must update that summary without disturbing the source's
// entry.
TEST(ControlValidation, TheControlsOwnResultShowsBeforeItsSourcesAndFollowsEveryChange)
{
    auto control = std::make_shared<Control>();
    Validation::SetResult(*control, ValidationResult::Error("own"));
    // A result alone creates no state; in this test the state appears once a source is registered.
    EXPECT_EQ(ValidationStorage::TryGetState(*control), nullptr);

    // A result set before the first source counts from the start.
    ValidationSubscription source = Validation::RegisterSource(*control);
    source.SetResult(ValidationResult::Error("source"));
    EXPECT_EQ(ShownMessages(*control), (std::vector<std::string> { "own", "source" }));

    Validation::SetResult(*control, ValidationResult::Error("changed"));
    EXPECT_EQ(ShownMessages(*control), (std::vector<std::string> { "changed", "source" }));
    Validation::ClearResult(*control);
    EXPECT_EQ(ShownMessages(*control), std::vector<std::string> { "source" });
}

// The root throws while the change is being reported to it. The caller must get that exception,
// yet the summary must already show the new result, so the failure can't leave the two out of
// step.
TEST(ControlValidation, FollowsAChangeWhoseOwnReactionFailedAndRethrowsThatFailure)
{
    LifecycleVisualRoot root;
    auto control = std::make_shared<Control>();
    ValidationSubscription source = Validation::RegisterSource(*control);
    control->AttachToVisualRoot(&root);
    // Switched on after registering and attaching, so the failure can only come from setting the
    // result.
    root.failPropertyReports = true;

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Validation::SetResult(*control, ValidationResult::Error("late")); }),
        "TopLevel presentation services are not attached.");
    EXPECT_EQ(ShownMessages(*control), std::vector<std::string> { "late" });

    // Turned off again so that the detach below doesn't run with failing reports.
    root.failPropertyReports = false;
    control->DetachFromVisualRoot(&root);
}

// Adds nothing to its base but a type of its own, which one test casts to. The counting is done by
// PeerControl and by the test's own handlers.
class CountingPeer final : public ControlAutomationPeer {
public:
    explicit CountingPeer(Control& owner) : ControlAutomationPeer(owner) {}
};

// Lets a test steer where the peer comes from: created normally, creation returning null, or a
// ready peer handed out in its place.
class PeerControl : public Control {
public:
    int creations = 0;
    bool createNull = false;
    // The word is special only after a function's declarator, so it is a valid member name. Null
    // means that no replacement is offered.
    std::shared_ptr<AutomationPeer> override;

protected:
    std::shared_ptr<AutomationPeer> GetAutomationPeerOverride() override { return override; }
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override
    {
        // Counted before the outcome is chosen, so a creation that returns null is included.
        ++creations;
        return createNull ? nullptr : std::make_shared<CountingPeer>(*this);
    }
};

// The count of 2 is made of the failed attempt and the one that worked; the second request for the
// peer is served from the cache. A replacement set later wins over the cached peer without another
// creation.
TEST(ControlAutomationPeer, CreatedOnceAndNotCachedWhenCreationFails)
{
    auto control = std::make_shared<PeerControl>();
    control->createNull = true;
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->GetAutomationPeer(); }), "OnCreateAutomationPeer returned null.");

    control->createNull = false;
    std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
    EXPECT_EQ(control->GetAutomationPeer(), peer);
    EXPECT_EQ(control->creations, 2);

    auto replacement = std::make_shared<NoneAutomationPeer>(*control);
    control->override = replacement;
    EXPECT_EQ(control->GetAutomationPeer(), replacement);
}

// The peer has to exist before the changes, as it passes them on to its subscribers. Adding a
// child reports a structure change, and becoming part of a template reports one change of the
// control-element property and raises the style version by one.
TEST(ControlAutomationPeer, HearsOfChildrenAndTemplateMembership)
{
    auto control = std::make_shared<PeerControl>();
    // Valid because PeerControl creates a CountingPeer when neither a replacement nor a null
    // result was asked for.
    auto peer = std::static_pointer_cast<CountingPeer>(control->GetAutomationPeer());
    int childrenChanges = 0;
    int membershipChanges = 0;
    Subscription watch = peer->SubscribeStructureChanged([&] { ++childrenChanges; });
    Subscription membership = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) {
        membershipChanges += args.property == AutomationPropertyId::IsControlElement ? 1 : 0;
    });

    control->AddChild(std::make_shared<Control>());
    // At least one report is required; the exact number is left open.
    EXPECT_GE(childrenChanges, 1);

    auto templatedParent = std::make_shared<Control>();
    const std::uint64_t version = control->GetStyleStateVersion();
    control->SetTemplatedParent(templatedParent.get());
    EXPECT_EQ(membershipChanges, 1);
    EXPECT_EQ(control->GetStyleStateVersion(), version + 1);
    // The control was given a plain pointer. Locals are destroyed in reverse order, so
    // templatedParent goes before control, and the pointer is cleared while it is still valid.
    control->SetTemplatedParent(nullptr);
}

} // namespace
} // namespace Tovalin
