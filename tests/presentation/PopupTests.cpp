/*
 * Checks the popup control on its own, with a fake overlay host that records calls instead of
 * showing anything. SetOpenState stores the host and the open flag, and PublishOpenState
 * afterwards raises the matching event; setting changes and Escape reach the host only while the
 * popup is open. The tests also cover which values and placement targets are refused, how element
 * references behave once the element is gone, and how close requests are vetoed.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/controls/Popup.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Calls = std::vector<std::string>;

// A window root of its own, so that elements can live on different surfaces.
class SurfaceRoot final : public Control, public Testing::InertVisualRoot {
public:
    // Attaches the root to itself after construction, so that elements added later find a visual
    // root to belong to. Two calls give two separate surfaces.
    static std::shared_ptr<SurfaceRoot> Create()
    {
        auto root = std::make_shared<SurfaceRoot>();
        root->AttachToVisualRoot(root.get());
        return root;
    }

    // Detaches here because this object is also the visual root: once this body has ended, the
    // base classes begin to be destroyed and could no longer serve as a root.
    ~SurfaceRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    // The new element joins this root's surface through its visual parent. The returned pointer is
    // for use as a placement target or as a parent for deeper elements.
    std::shared_ptr<Control> AddElement()
    {
        auto element = std::make_shared<Control>();
        AddVisualChild(element);
        return element;
    }
};

// One way to change a popup, together with the host call it should cause. The change is a function
// so that one loop can run setters of different types.
struct PopupSetting {
    const char* name;
    std::function<void(Popup&)> change;
    const char* hostCall; // null: the host is never told
};

// Each value differs from what a new popup has, otherwise the first call would be no change and
// the host would hear nothing. Settings that move the popup invalidate its placement, while those
// for dismissal invalidate the popups as a group.
std::vector<PopupSetting> PopupSettings()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        { "placement", [](Popup& p) { p.SetPlacement(PlacementMode::Top); }, "InvalidatePopupPlacement" },
        { "alignment", [](Popup& p) { p.SetPlacementAlignment(PopupPlacementAlignment::End); },
            "InvalidatePopupPlacement" },
        { "point", [](Popup& p) { p.SetPlacementPoint(Point { 3, 4 }); }, "InvalidatePopupPlacement" },
        { "offset", [](Popup& p) { p.SetPlacementOffset(Point { 0, -2 }); }, "InvalidatePopupPlacement" },
        // A NaN never equals the stored one, so setting it again counts as a change.
        { "NaN offset", [nan](Popup& p) { p.SetPlacementOffset(Point { nan, 0 }); }, "InvalidatePopupPlacement" },
        { "light dismiss", [](Popup& p) { p.SetIsLightDismissEnabled(false); }, "InvalidatePopups" },
        { "pass-through", [](Popup& p) { p.SetOverlayDismissEventPassThrough(true); }, "InvalidatePopups" },
        { "inherits transform", [](Popup& p) { Popup::SetInheritsTransform(p, true); }, "InvalidatePopupPlacement" },
        { "light-dismiss scope", [](Popup& p) { p.SetLightDismissScope(PopupLightDismissScope::PopupAndScopeElement); }, nullptr },
    };
}

// Runs each setting on a closed and on an open popup. The change is made twice with the same
// value: the first must reach the host, the second must not, because nothing changed.
TEST(Popup, OpenPopupPassesEachSettingChangeToItsHostOnce)
{
    for (const PopupSetting& setting : PopupSettings()) {
        SCOPED_TRACE(setting.name);
        for (const bool open : { false, true }) {
            // The popup keeps a pointer to this host, so the host is declared first and is
            // therefore destroyed last.
            Testing::FakeOverlayHost host;
            auto popup = std::make_shared<Popup>();
            popup->SetOpenState(&host, open);
            setting.change(*popup);
            setting.change(*popup);
            Calls expected;
            const bool nanChange = std::string(setting.name) == "NaN offset";
            // An open popup expects one call, or two for the NaN offset, which counts as new both
            // times. Closed popups and the light-dismiss scope leave the list empty.
            if (open && setting.hostCall != nullptr)
                expected.assign(nanChange ? 2 : 1, setting.hostCall);
            EXPECT_EQ(host.calls, expected) << (open ? "open" : "closed");
        }
    }
}

// The values are set to something other than the default beforehand, so a setter that fell back to
// the default on bad input would be caught as well as one that stored it.
TEST(Popup, InvalidValuesAreRefusedAndTheOldOnesStay)
{
    auto popup = std::make_shared<Popup>();
    popup->SetPlacementAlignment(PopupPlacementAlignment::End);
    // 3 is the first value past End, and -1 covers the lower side of the range, which a check
    // against the upper end alone would miss.
    for (const std::int32_t alignment : { 3, 7, -1 }) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                      [&] { popup->SetPlacementAlignment(static_cast<PopupPlacementAlignment>(alignment)); }),
            "Invalid popup placement alignment.");
    }
    EXPECT_EQ(popup->GetPlacementAlignment(), PopupPlacementAlignment::End);

    popup->SetLightDismissScope(PopupLightDismissScope::PopupAndScopeElement);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { popup->SetLightDismissScope(static_cast<PopupLightDismissScope>(2)); }),
        "Invalid popup light-dismiss scope.");
    EXPECT_EQ(popup->GetLightDismissScope(), PopupLightDismissScope::PopupAndScopeElement);
}

// The host relies on role and focus policy when it opens a popup, so a real change is refused
// while open. Setting the current value again is allowed, as it changes nothing.
TEST(Popup, RoleAndFocusPolicyAreFixedWhileOpen)
{
    Testing::FakeOverlayHost host;
    auto popup = std::make_shared<Popup>();
    popup->SetRole(PopupRole::MenuFlyout);
    popup->SetOpenState(&host, true);

    popup->SetRole(PopupRole::MenuFlyout);
    // Accepted because 1 is already the policy at this point; 0 would be a change and is refused
    // below.
    popup->SetFocusPolicy(1);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { popup->SetRole(PopupRole::ToolTip); }),
        "Popup role cannot change while the popup is open.");
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { popup->SetFocusPolicy(0); }),
        "Popup focus policy cannot change while the popup is open.");
    EXPECT_EQ(popup->GetRole(), PopupRole::MenuFlyout);
    EXPECT_EQ(popup->GetFocusPolicy(), 1);
}

// A popup placed relative to itself or its own content would depend on its own position, so both
// are refused even while it is closed.
TEST(Popup, PlacementTargetCannotBeThePopupOrInsideIt)
{
    auto popup = std::make_shared<Popup>();
    auto content = std::make_shared<Control>();
    popup->GetPresenter()->AddVisualChild(content);
    // Makes sure the content really is below the popup, since otherwise the second refusal would
    // not be testing a descendant.
    ASSERT_TRUE(Visual::IsVisualAncestorOrSelf(popup.get(), content.get()));

    for (Visual* target : { static_cast<Visual*>(popup.get()), static_cast<Visual*>(content.get()) }) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { popup->SetPlacementTarget(target); }),
            "Popup placement target cannot be the popup or one of its descendants.");
    }
    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);
}

// Once open, a popup is tied to one surface, found from its current target or, without one, from
// its owner. Targets on that surface may be exchanged, but one on another surface is refused until
// the popup closes.
TEST(Popup, OpenPopupTargetStaysOnItsSurface)
{
    auto windowA = SurfaceRoot::Create();
    auto windowB = SurfaceRoot::Create();
    auto inA = windowA->AddElement();
    auto alsoInA = windowA->AddElement();
    auto inB = windowB->AddElement();
    Testing::FakeOverlayHost host;
    auto popup = std::make_shared<Popup>();
    popup->SetPlacementTarget(inA.get());
    popup->SetOpenState(&host, true);

    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { popup->SetPlacementTarget(inB.get()); }),
        "Open popup placement target must remain on its hosting surface.");
    EXPECT_EQ(popup->GetPlacementTarget(), inA.get());
    // The refusal comes before anything is stored or announced, so the host does not recalculate
    // for a target that was not accepted.
    EXPECT_TRUE(host.calls.empty());

    popup->SetPlacementTarget(alsoInA.get());
    EXPECT_EQ(host.calls, (Calls { "InvalidatePopupTarget" }));
    // Clearing the target is allowed while open and is announced like another change of target.
    popup->SetPlacementTarget(nullptr);
    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);
    EXPECT_EQ(host.calls, (Calls { "InvalidatePopupTarget", "InvalidatePopupTarget" }));

    // With no target, the owner's surface counts.
    popup->SetOwnerReference(ElementReference(inA.get()));
    EXPECT_THROW(popup->SetPlacementTarget(inB.get()), std::invalid_argument);

    // Closing lifts the restriction, so the element in the other window is now accepted although
    // the owner still lives in the first.
    popup->SetOpenState(nullptr, false);
    popup->SetPlacementTarget(inB.get());
    EXPECT_EQ(popup->GetPlacementTarget(), inB.get());
}

// The popup refers to these elements without keeping them alive. Getters return null after an
// element is destroyed, so callers need to test for null even if a target was once set.
TEST(Popup, DeadElementsReadAsEmpty)
{
    Testing::FakeOverlayHost host;
    auto popup = std::make_shared<Popup>();
    auto target = std::make_shared<Control>();
    auto passThrough = std::make_shared<Control>();
    popup->SetPlacementTarget(target.get());
    popup->SetOwnerReference(ElementReference(target.get()));
    popup->SetOverlayDismissPassThroughElement(passThrough.get());
    EXPECT_EQ(popup->GetOverlayDismissPassThroughElement(), passThrough.get());
    // These were the last strong references, so both controls are destroyed here while the popup
    // still refers to them.
    target.reset();
    passThrough.reset();

    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);
    EXPECT_EQ(popup->GetOwner(), nullptr);
    EXPECT_EQ(popup->GetOverlayDismissPassThroughElement(), nullptr);
    // A dead pass-through element counts as none, so clearing it tells nobody.
    popup->SetOpenState(&host, true);
    popup->SetOverlayDismissPassThroughElement(nullptr);
    EXPECT_TRUE(host.calls.empty());
}

// Handled depends on the popup having passed the key on, not on whether it closed. Otherwise a
// cancelled Escape would travel further and might close something behind the popup.
TEST(Popup, EscapeAsksTheHostToDismissAndIsHandledEvenWhenCancelled)
{
    struct Case {
        const char* name;
        bool open;
        Key key;
        bool handled;
    };
    const Case cases[] = {
        { "open, escape", true, Key::Escape, true },
        { "open, other key", true, Key::Tab, false },
        { "closed, escape", false, Key::Escape, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FakeOverlayHost host;
        auto popup = std::make_shared<Popup>();
        popup->SetOpenState(&host, c.open);
        // The fake host never closes, as when a closing subscriber cancels.
        KeyboardEventArgs args(c.key, PhysicalKey::None, KeyModifiers {});
        popup->RaiseEvent(Control::KeyDownEvent(), args);
        EXPECT_EQ(args.IsHandled(), c.handled);
        // A handled key must come with exactly one dismiss request, and an unhandled one with
        // none.
        EXPECT_EQ(host.calls, c.handled ? Calls { "DismissPopup" } : Calls {});
    }
}

// The state is stored before the event is raised, so a handler that asks whether the popup is open
// gets the answer that fits the event.
TEST(Popup, OpenedAndClosedHandlersSeeTheNewState)
{
    Testing::FakeOverlayHost host;
    auto popup = std::make_shared<Popup>();
    std::vector<std::string> seen;
    std::vector<Subscription> subscriptions;
    for (const RoutedEventBase* event : { Popup::OpenedEvent(), Popup::ClosedEvent() }) {
        // The event pointer is captured by value because the loop variable is gone by the time the
        // handler runs; the rest is captured by reference and outlives the calls.
        subscriptions.push_back(popup->SubscribeHandler(event, [&, event](LogicalObject&, RoutedEventArgs&) {
            seen.push_back(event->GetName() + (popup->GetIsOpen() ? " open" : " closed"));
        }));
    }
    bool cancel = true;
    const Subscription closing = popup->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = cancel; });

    // RaiseCloseRequested returns whether closing may go ahead: false once a callback has set
    // Cancel, true otherwise.
    EXPECT_FALSE(popup->RaiseCloseRequested());
    cancel = false;
    EXPECT_TRUE(popup->RaiseCloseRequested());
    popup->SetOpenState(&host, true);
    popup->PublishOpenState();
    popup->SetOpenState(&host, false);
    popup->PublishOpenState();
    EXPECT_EQ(seen, (std::vector<std::string> { "Popup.Opened open", "Popup.Closed closed" }));
    // The host was passed again when closing, yet the popup lets go of it: a closed popup has no
    // host.
    EXPECT_EQ(popup->GetHost(), nullptr);
}

// The presenter is the popup's own child in both trees; Content shows
// without a template, and none can be set.
TEST(Popup, ANewPopupIsClosedAndShowsContentThroughItsOwnPresenter)
{
    auto popup = std::make_shared<Popup>();
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_FALSE(Popup::GetIsOpen(*popup));
    EXPECT_EQ(popup->GetHost(), nullptr);
    // Tab cycles inside the popup, and the popup is its own focus scope, so keyboard focus does
    // not wander into the window below.
    EXPECT_EQ(KeyboardNavigation::GetTabNavigation(*popup), KeyboardNavigationMode::Cycle);
    const std::shared_ptr<ContentPresenter> presenter = popup->GetPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(popup->GetVisualChildren().size(), 1u);
    EXPECT_EQ(popup->GetVisualChildren().front().get(), presenter.get());
    EXPECT_EQ(presenter->GetLogicalParent(), popup.get());
    EXPECT_EQ(popup->GetFocusScopeRoot(), popup.get());

    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { Testing::ApplyCodeTemplate<Popup>(*popup, [](Popup&, TemplateBuildContext&) { return std::make_shared<Control>(); }); }),
        "This control does not accept a custom template.");
    // The refused template must not have replaced or removed the presenter that was there from the
    // start.
    EXPECT_EQ(popup->GetPresenter(), presenter);
}

// The open state is changed through SetOpenState alone. Reading the property from a control that
// is not a popup throws, both through the static getter and through the property, instead of
// returning false.
TEST(Popup, IsOpenIsReadOnlyAndReadOnlyFromPopups)
{
    auto popup = std::make_shared<Popup>();
    Control other;
    EXPECT_THROW(Popup::GetIsOpen(other), std::invalid_argument);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { Popup::IsOpenProperty().GetDirectValue(other); }),
        "Direct property cannot be read from this object type.");
    // The exact exception type is left open here; what matters is that the write fails and the
    // popup stays closed.
    EXPECT_THROW(popup->SetValue(Popup::IsOpenProperty(), ValueBox::Box(true), ValueSource::Local,
                     ValueKind::Constant, {}),
        std::exception);
    EXPECT_FALSE(popup->GetIsOpen());
}

// Callbacks run in connection order; the first cancel holds even when a later
// callback looks; closing the popup's signal at destruction silences them.
TEST(Popup, CloseRequestCallbacksCanVetoAndGoWithThePopup)
{
    auto popup = std::make_shared<Popup>();
    // With no callback connected nobody can object, so the request is granted. An empty callback
    // is not connected and yields an empty subscription.
    EXPECT_TRUE(popup->RaiseCloseRequested());
    EXPECT_TRUE(popup->SubscribeCloseRequested({}).IsEmpty());

    std::vector<std::string> log;
    const Subscription first = popup->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs& args) {
        log.push_back(args.Cancel ? "first sees cancel" : "first");
        // The same arguments travel through the callbacks, so the second one sees this cancel. The
        // log of the next request begins with "first" again, which shows that the flag did not
        // carry over.
        args.Cancel = true;
    });
    const Subscription second = popup->SubscribeCloseRequested([&](Popup& sender, PopupCloseRequestedEventArgs& args) {
        EXPECT_EQ(&sender, popup.get());
        log.push_back(args.Cancel ? "second sees cancel" : "second");
    });
    EXPECT_FALSE(popup->RaiseCloseRequested());
    // Each request starts with fresh arguments.
    EXPECT_FALSE(popup->RaiseCloseRequested());
    EXPECT_EQ(log, (std::vector<std::string> { "first", "second sees cancel", "first", "second sees cancel" }));

    std::weak_ptr<Popup> weak = popup;
    // Both subscriptions are still held at this point, so the expired weak pointer shows that a
    // subscription does not keep its popup alive. They are released after the popup, which must be
    // harmless.
    popup.reset();
    EXPECT_TRUE(weak.expired());
}

// The handlers are connected to the parent, so they run only if the events travel upwards. The
// source stays the popup itself, which lets a parent with several popups tell them apart.
TEST(Popup, OpenedAndClosedBubbleFromThePopup)
{
    Testing::FakeOverlayHost host;
    auto parent = std::make_shared<Control>();
    auto popup = std::make_shared<Popup>();
    parent->AddVisualChild(popup);
    std::vector<std::string> seen;
    std::vector<Subscription> subscriptions;
    for (const RoutedEventBase* event : { Popup::OpenedEvent(), Popup::ClosedEvent() }) {
        subscriptions.push_back(parent->SubscribeHandler(event, [&, event](LogicalObject&, RoutedEventArgs& args) {
            EXPECT_EQ(args.GetSource(), popup.get());
            seen.push_back(event->GetName());
        }));
    }
    for (const bool open : { true, false }) {
        popup->SetOpenState(&host, open);
        popup->PublishOpenState();
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "Popup.Opened", "Popup.Closed" }));
    parent->RemoveVisualChild(popup);
}

// A subtree leaving the tree takes the placement target with it when the
// target lies inside; the host, which closes the popup next, is not told.
TEST(Popup, ForgetsAPlacementTargetOnlyWithinTheLeavingSubtree)
{
    auto root = SurfaceRoot::Create();
    auto branch = root->AddElement();
    auto leaf = std::make_shared<Control>();
    branch->AddVisualChild(leaf);
    auto sibling = root->AddElement();
    struct Case {
        const char* name;
        Visual* leaving;
        bool forgets;
    };
    // The leaf sits inside the branch, and the sibling shares only the root with it. Removing the
    // branch takes the target along, although the target's own parent does not change.
    const Case cases[] = {
        { "the target", leaf.get(), true },
        { "an ancestor", branch.get(), true },
        { "a sibling", sibling.get(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FakeOverlayHost host;
        auto popup = std::make_shared<Popup>();
        // The target is set before opening, so the host has recorded nothing so far and a later
        // entry could come only from forgetting the target.
        popup->SetPlacementTarget(leaf.get());
        popup->SetOpenState(&host, true);
        popup->ForgetPlacementTargetWithin(*c.leaving);
        EXPECT_EQ(popup->GetPlacementTarget(), c.forgets ? nullptr : leaf.get());
        EXPECT_TRUE(host.calls.empty());
    }
}

// Set on an ancestor, it reaches the popups below it.
TEST(Popup, InheritsTransformIsInheritedDownTheTree)
{
    auto parent = std::make_shared<Control>();
    auto popup = std::make_shared<Popup>();
    parent->AddLogicalChild(popup);
    EXPECT_FALSE(popup->GetInheritsTransform());
    Popup::SetInheritsTransform(*parent, true);
    EXPECT_TRUE(popup->GetInheritsTransform());
    EXPECT_TRUE(Popup::GetInheritsTransform(*popup));
    parent->RemoveLogicalChild(popup.get());
    EXPECT_FALSE(popup->GetInheritsTransform());
}

// The two dimensions are limited independently. With 100 by infinity available, a width of 300 is
// cut to 100 while the height stays 200, and infinity stands for no limit.
TEST(Popup, SizesToItsContentWithinTheAvailableSize)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Size available;
        Size expected;
    };
    const Case cases[] = {
        { { infinity, infinity }, { 300, 200 } },
        { { 800, 600 }, { 300, 200 } },
        { { 100, infinity }, { 100, 200 } },
    };
    for (const Case& c : cases) {
        auto popup = std::make_shared<Popup>();
        // Sized directly: the presenter does not build elements from content yet.
        popup->GetPresenter()->SetWidth(300);
        popup->GetPresenter()->SetHeight(200);
        EXPECT_EQ(popup->MeasureOverride(c.available), c.expected) << c.available.width;
    }
}

// The popup belongs to the thread that created it. The check comes before the change, so the
// values read at the end are still those of a new popup.
TEST(Popup, ElementSettingsRefuseOtherThreads)
{
    auto popup = std::make_shared<Popup>();
    auto element = std::make_shared<Control>();
    const std::function<void()> uses[] = {
        [&] { popup->SetLightDismissScope(PopupLightDismissScope::PopupAndScopeElement); },
        [&] { popup->SetPlacementTarget(element.get()); },
        [&] { popup->SetOverlayDismissPassThroughElement(element.get()); },
    };
    for (const auto& use : uses) {
        std::string message;
        // The exception has to be caught inside the thread, because one that escaped would end the
        // process. Joining before the comparison makes the write to the message visible here and
        // keeps the captured references valid.
        std::thread([&] { message = Testing::ExceptionMessageOf<std::runtime_error>(use); }).join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    }
    EXPECT_EQ(popup->GetLightDismissScope(), PopupLightDismissScope::PopupOnly);
    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);
    EXPECT_EQ(popup->GetOverlayDismissPassThroughElement(), nullptr);
}

} // namespace
} // namespace Tovalin
