/*
 * Runs OverlayManager against a recording host and checks the order in which it opens, closes and
 * undoes overlays. The host, its focus manager and the overlays' event handlers write to one
 * shared log of short strings, so a test can compare steps made through different objects as a
 * single sequence. OverlayWindow ties these together, and its Open clears the log so that later
 * entries come from the step under test. Two tests at the end build their own host and manager,
 * because they depend on an unusual window or on when the manager is destroyed.
 */
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayManager.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using OverlayLog = std::vector<std::string>;

// Carries a name for the log lines, so that an entry such as "closed dialog" tells which overlay
// it concerns.
class NamedOverlay final : public Overlay {
public:
    explicit NamedOverlay(std::string overlayName) : name(std::move(overlayName)) {}
    std::string name;
};

std::string OverlayNameOf(const Visual* visual)
{
    // The cast yields null both for a null visual and for a visual that is not a NamedOverlay, so
    // either is logged as a question mark instead of failing.
    const auto* named = dynamic_cast<const NamedOverlay*>(visual);
    return named != nullptr ? named->name : "?";
}

// Stands for the window's own focus scope. Its null root is what DescribeScope uses to tell it
// from the scope of an overlay.
class WindowScope final : public IFocusScope {
public:
    Visual* GetFocusScopeRoot() const override { return nullptr; }
};

// Three outcomes are kept apart: no scope gives "none", a scope without a root gives "window", and
// a scope with a root gives the name of the overlay at that root.
std::string DescribeScope(IFocusScope* scope)
{
    if (scope == nullptr)
        return "none";
    const Visual* root = scope->GetFocusScopeRoot();
    return root == nullptr ? "window" : OverlayNameOf(root);
}

// Scope changes go to the shared log, where their order against other steps matters. Focus
// requests go to a list of their own, so they do not appear in the expected step sequences.
class RecordingFocus final : public FocusManager {
public:
    explicit RecordingFocus(OverlayLog& log) : m_log(&log) {}
    // Reports success without changing the focused element. GetFocusedElement therefore keeps
    // answering whatever the test has set.
    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        focusRequests.push_back(element);
        return true;
    }
    Control* GetFocusedElement() const override { return focused; }
    bool CanFocus(const LogicalObject* element) const override { return element != nullptr; }
    void SetActiveScope(IFocusScope* scope, bool restore) override
    {
        // Activating the scope of an overlay named dialog with restore set gives "activate dialog
        // restoring"; without restore the last word is left out.
        m_log->push_back("activate " + DescribeScope(scope) + (restore ? " restoring" : ""));
    }
    void LeaveScope(IFocusScope* scope) override { m_log->push_back("forget " + DescribeScope(scope)); }

    Control* focused = nullptr;
    std::vector<Control*> focusRequests;

private:
    OverlayLog* m_log;
};

// The window the overlays open in: its own visual and logical root.
class OverlayTestWindow final : public Control, public Testing::InertVisualRoot {
public:
    static std::shared_ptr<OverlayTestWindow> Create()
    {
        // The window is attached as its own root in both trees, so elements added under it share
        // the visual root against which an owner is checked.
        auto window = std::make_shared<OverlayTestWindow>();
        window->AttachToVisualRoot(window.get());
        window->AttachToLogicalRoot(window.get());
        return window;
    }
    ~OverlayTestWindow() override
    {
        // The two roots are checked separately because a window can be attached to just one of
        // them, as the stack-built window in a later test is.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
        if (IsAttachedToLogicalRoot())
            DetachFromLogicalRoot(this);
    }
};

// The overlay layer is modelled by making overlays direct visual children of the window. The two
// throw flags let a test fail a chosen step after that step has been logged.
class RecordingOverlayHost final : public OverlayManager::Host {
public:
    explicit RecordingOverlayHost(OverlayLog& log) : focus(log), m_log(&log) {}
    void VerifyDispatcherThread() const override {}
    bool IsDispatcherThread() const noexcept override { return true; }
    FocusManager* GetFocusManager() const override { return &focus; }
    IFocusScope* GetPopupTopFocusScope() const override { return nullptr; }
    IFocusScope* GetWindowFocusScope() const override { return &windowScope; }
    Visual& GetWindowElement() const override { return *window; }
    IVisualRoot* GetWindowVisualRoot() const override { return window.get(); }
    IOverlayHost* GetWindowOverlayHost() const override { return &overlayHost; }
    void AddToOverlayLayer(const std::shared_ptr<Overlay>& overlay) override
    {
        m_log->push_back("add " + OverlayNameOf(overlay.get()));
        window->AddVisualChild(overlay);
    }
    void RemoveFromOverlayLayer(Overlay& overlay) override
    {
        m_log->push_back("layer " + OverlayNameOf(&overlay));
        // An overlay that is not a child of this window is left alone, so the call is harmless
        // when there is nothing to remove.
        if (overlay.GetVisualParent() == window.get())
            window->RemoveVisualChild(std::static_pointer_cast<Visual>(overlay.shared_from_this()));
        // The failure is raised after the child has been removed, so the overlay is out of the
        // visual tree even though the step reports an error.
        if (throwOnLayerRemoval)
            throw std::runtime_error("layer removal failed");
    }
    void LayOutOverlayLayer() override
    {
        m_log->push_back("layout");
        if (throwOnLayout)
            throw std::runtime_error("layout failed");
    }
    void RequestFrame(FrameInvalidationKind kind) override
    {
        m_log->push_back(kind == FrameInvalidationKind::Arrange ? "arrange frame" : "frame");
    }

    // These members are mutable because the const getters above hand out non-const pointers to
    // them.
    mutable RecordingFocus focus;
    mutable WindowScope windowScope;
    mutable Testing::FakeOverlayHost overlayHost;
    std::shared_ptr<OverlayTestWindow> window = OverlayTestWindow::Create();
    bool throwOnLayerRemoval = false;
    bool throwOnLayout = false;

private:
    OverlayLog* m_log;
};

// The order of the members matters. The host keeps a pointer to the log and the manager one to the
// host, so each is built after what it uses. Destruction runs in reverse, which lets the manager
// close remaining overlays while the host and the log still exist.
struct OverlayWindow {
    OverlayLog log;
    RecordingOverlayHost host { log };
    OverlayManager overlays { &host };
    std::vector<Subscription> subscriptions;

    std::shared_ptr<Overlay> Make(const std::string& name, bool takesFocus = false)
    {
        std::shared_ptr<Overlay> overlay = std::make_shared<NamedOverlay>(name);
        overlay->SetFocusPolicy(takesFocus ? Overlay::FocusPolicyTakesFocus : 0);
        // One handler serves both events and picks its word from GetIsOpen. The logged line thus
        // also shows that the open state had already changed when the event was raised.
        for (const RoutedEventBase* event : { Overlay::OpenedEvent(), Overlay::ClosedEvent() }) {
            subscriptions.push_back(overlay->SubscribeHandler(event, [this](LogicalObject& sender, RoutedEventArgs&) {
                const auto& changed = static_cast<Overlay&>(sender);
                log.push_back((changed.GetIsOpen() ? "opened " : "closed ") + OverlayNameOf(&changed));
            }));
        }
        return overlay;
    }

    // Opens for the window itself and forgets what opening logged.
    std::shared_ptr<Overlay> Open(const std::string& name, bool takesFocus = false, Visual* owner = nullptr)
    {
        std::shared_ptr<Overlay> overlay = Make(name, takesFocus);
        // OpenOverlay takes an rvalue, so a copy is passed and the local pointer stays valid for
        // the caller. A null owner leaves the choice of owner to the manager.
        EXPECT_TRUE(overlays.OpenOverlay(std::shared_ptr<Overlay>(overlay), owner));
        log.clear();
        return overlay;
    }

    // The element is attached under the window, which makes it acceptable as an owner of overlays
    // opened there.
    std::shared_ptr<Control> AddElement()
    {
        auto element = std::make_shared<Control>();
        host.window->AddVisualChild(element);
        return element;
    }
};

TEST(OverlayManager, ClosingAnOverlayThatIsNotOpenDoesNothing)
{
    OverlayWindow window;
    // This overlay was not built by Make and has no logging handlers, so the empty log shows that
    // the manager called none of the host's logged steps.
    auto stranger = std::make_shared<Overlay>();
    window.overlays.CloseOverlay(*stranger, true);
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(window.overlays.HasNoOpenOverlays());
}

TEST(OverlayManager, ClosesTheOverlayStepByStep)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    window.overlays.CloseOverlay(*dialog, false);

    // No focus steps appear because the overlay was opened without taking focus. The closed event
    // comes last, after the overlay has left the layer and a frame has been requested.
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(dialog->GetHost(), nullptr);
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_TRUE(window.overlays.HasNoOpenOverlays());
}

TEST(OverlayManager, RefusingOrThrowingCloseRequestKeepsTheOverlayOpen)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog", true);
    bool refuse = true;
    bool fail = false;
    // The two flags let one handler first refuse the close and then throw, so both ways of
    // stopping it are tried on the same open overlay.
    const Subscription closing = dialog->SubscribeClosing([&](Overlay&, bool& cancel) {
        if (fail)
            throw std::runtime_error("close request failed");
        cancel = refuse;
    });

    window.overlays.CloseOverlay(*dialog, true);
    EXPECT_TRUE(dialog->GetIsOpen());
    // A refused close must leave the focus scope on top as well, not just the open flag.
    EXPECT_EQ(window.overlays.GetTopFocusScope(), &dialog->GetFocusScope());

    fail = true;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { window.overlays.CloseOverlay(*dialog, true); }),
              "close request failed");
    EXPECT_TRUE(dialog->GetIsOpen());
    // The closing mark has to be cleared when the handler throws. If it stayed set, the later
    // close would be taken for a nested one and do nothing.
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_FALSE(window.overlays.HasNoOpenOverlays());

    // Closing all without asking does not consult the handler.
    window.overlays.CloseAllOverlays(false);
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), nullptr);
}

TEST(OverlayManager, CloseAllClosesNewestFirst)
{
    OverlayWindow window;
    window.Open("first");
    window.Open("second");
    window.Open("third");
    window.overlays.CloseAllOverlays(false);

    // Layer and frame entries are filtered out, which leaves the order of the closed events to
    // compare.
    OverlayLog closed;
    for (const std::string& line : window.log) {
        if (line.starts_with("closed "))
            closed.push_back(line);
    }
    EXPECT_EQ(closed, (OverlayLog { "closed third", "closed second", "closed first" }));
}

TEST(OverlayManager, FocusReturnsToTheScopeActiveAfterTheClose)
{
    struct Case {
        const char* name;
        bool focusInside;
        bool olderFocusOverlay;
        OverlayLog focusSteps;
    };
    // With focus inside the dialog, its scope is forgotten first and the next scope is activated
    // with restoring. With focus elsewhere, the next scope is activated without restoring, so the
    // user's focus is not moved, and the dialog's scope is forgotten afterwards. In the last row
    // the next scope is the older overlay instead of the window.
    const Case cases[] = {
        { "focus inside", true, false, { "forget dialog", "activate window restoring" } },
        { "focus elsewhere", false, false, { "activate window", "forget dialog" } },
        { "older focus overlay", true, true, { "forget dialog", "activate older restoring" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow window;
        auto elsewhere = std::make_shared<Control>();
        if (c.olderFocusOverlay)
            window.Open("older", true);
        auto dialog = window.Open("dialog", true);
        auto field = std::make_shared<Control>();
        dialog->AddVisualChild(field);
        // The field counts as inside because it is a visual child of the dialog, while the other
        // control has no parent. Both are destroyed before the window at the end of a row, so this
        // raw pointer is reset below.
        window.host.focus.focused = c.focusInside ? field.get() : elsewhere.get();

        window.overlays.CloseOverlay(*dialog, false);
        // Open cleared the log, so the first two entries are the focus steps of this close. Layer,
        // frame and closed entries follow and are not compared here.
        const OverlayLog focusSteps(window.log.begin(), window.log.begin() + 2);
        EXPECT_EQ(focusSteps, c.focusSteps);
        // The focus manager answers null once the focused element is gone.
        window.host.focus.focused = nullptr;
    }
}

TEST(OverlayManager, FailingStepDoesNotStopTheLaterOnes)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    window.host.throwOnLayerRemoval = true;

    // The exception still reaches the caller, but after the remaining steps have run. The log is
    // the same as that of a close without a failure.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { window.overlays.CloseOverlay(*dialog, false); }),
              "layer removal failed");
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_FALSE(dialog->IsClosing());
}

TEST(OverlayManager, CloseFromAClosedHandlerOfTheSameOverlayDoesNothing)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    int requests = 0;
    const Subscription closing = dialog->SubscribeClosing([&](Overlay& overlay, bool&) {
        ++requests;
        // The nested request arrives while the overlay is already closing. It returns without
        // asking again, so the handler runs once and each closing step is logged once. Without
        // that guard the handler would call itself endlessly.
        window.overlays.CloseOverlay(overlay, true);
    });
    window.overlays.CloseOverlay(*dialog, true);

    EXPECT_EQ(requests, 1);
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
}

TEST(OverlayManager, ElementLeavingClosesOnlyTheOverlaysOwnedInsideIt)
{
    OverlayWindow window;
    auto panel = window.AddElement();
    auto button = std::make_shared<Control>();
    // The button is nested in the panel, so the menu it owns must be found through an ancestor and
    // not by comparing the owner with the panel directly.
    panel->AddVisualChild(button);
    auto unrelated = window.AddElement();
    auto menu = window.Open("menu", false, button.get());
    auto tip = window.Open("tip", false, unrelated.get());
    // The handler would refuse a close that asks. The menu closes all the same, because its owner
    // is leaving and it cannot stay behind.
    const Subscription closing = menu->SubscribeClosing([](Overlay&, bool& cancel) { cancel = true; });

    window.overlays.CloseOverlaysUnder(*panel);

    EXPECT_FALSE(menu->GetIsOpen());
    // The owner is cleared here, unlike in an ordinary close, where the overlay keeps its owner.
    EXPECT_EQ(menu->GetOwner(), nullptr);
    EXPECT_EQ(menu->GetLogicalParent(), nullptr);
    EXPECT_TRUE(tip->GetIsOpen());
    EXPECT_EQ(tip->GetOwner(), unrelated.get());
    EXPECT_EQ(window.overlays.GetOverlays().size(), 1u);
}

TEST(OverlayManager, OpensIntoTheLayerUnderItsOwner)
{
    OverlayWindow window;
    auto button = window.AddElement();
    auto dialog = window.Make("dialog", true);
    auto field = std::make_shared<Control>();
    dialog->SetContent(ContentValue(std::static_pointer_cast<Visual>(field)));

    EXPECT_TRUE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), button.get()));

    // The overlay enters the layer before its scope is activated, and layout runs before the
    // opened event, so a handler of that event sees a laid-out overlay.
    EXPECT_EQ(window.log, (OverlayLog { "add dialog", "activate dialog restoring", "layout", "opened dialog" }));
    EXPECT_TRUE(dialog->GetIsOpen());
    EXPECT_EQ(dialog->GetHost(), &window.host.overlayHost);
    EXPECT_EQ(dialog->GetOwner(), button.get());
    EXPECT_EQ(dialog->GetLogicalParent(), button.get());
    EXPECT_EQ(dialog->GetVisualParent(), window.host.window.get());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), &dialog->GetFocusScope());
    // Focus goes to the control in the overlay's content. The request is kept outside the log, so
    // its place among the steps above is not checked.
    EXPECT_EQ(window.host.focus.focusRequests, (std::vector<Control*> { field.get() }));

    // Closing releases the adoption but keeps the owner.
    window.overlays.CloseOverlay(*dialog, false);
    EXPECT_EQ(dialog->GetLogicalParent(), nullptr);
    EXPECT_EQ(dialog->GetOwner(), button.get());
    EXPECT_EQ(dialog->GetVisualParent(), nullptr);
}

TEST(OverlayManager, AnOverlayWithoutOwnerBelongsToItsLogicalParentElseTheWindow)
{
    OverlayWindow window;
    auto parent = window.AddElement();
    auto adopted = window.Make("adopted");
    // The logical parent is set before opening, and the null owner passed below makes the manager
    // take that parent as the owner.
    parent->AddLogicalChild(adopted);
    EXPECT_TRUE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(adopted), nullptr));
    EXPECT_EQ(adopted->GetOwner(), parent.get());

    auto loose = window.Make("loose");
    // With neither an owner nor a logical parent, the overlay falls to the window, which also
    // becomes its logical parent for as long as it is open.
    EXPECT_TRUE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(loose), nullptr));
    EXPECT_EQ(loose->GetOwner(), window.host.window.get());
    EXPECT_EQ(loose->GetLogicalParent(), window.host.window.get());

    // Closing leaves a logical parent the overlay already had.
    window.overlays.CloseAllOverlays(false);
    EXPECT_EQ(adopted->GetLogicalParent(), parent.get());
    EXPECT_EQ(loose->GetLogicalParent(), nullptr);
}

TEST(OverlayManager, RefusesWhatCannotOpenHereAndChangesNothing)
{
    struct Case {
        const char* name;
        // The function may replace the owner, which is why it is passed by reference. Being a
        // plain function pointer, it accepts lambdas without captures, and the test window comes
        // in as an argument.
        void (*arrange)(OverlayWindow& window, Overlay& overlay, std::shared_ptr<Control>& owner);
    };
    const Case cases[] = {
        { "hosted by another window",
            [](OverlayWindow&, Overlay& overlay, std::shared_ptr<Control>&) {
                // The host is static because the overlay keeps a pointer to it after the lambda
                // has returned.
                static Testing::FakeOverlayHost otherHost;
                overlay.SetOpenState(&otherHost, true);
            } },
        { "already has a visual parent",
            [](OverlayWindow& window, Overlay& overlay, std::shared_ptr<Control>&) {
                window.AddElement()->AddVisualChild(std::static_pointer_cast<Visual>(overlay.shared_from_this()));
            } },
        { "owner in another visual root",
            [](OverlayWindow&, Overlay&, std::shared_ptr<Control>& owner) { owner = std::make_shared<Control>(); } },
        { "owner inside the overlay",
            [](OverlayWindow&, Overlay& overlay, std::shared_ptr<Control>& owner) {
                owner = std::make_shared<Control>();
                overlay.AddVisualChild(owner);
            } },
        { "logical parent other than the owner",
            [](OverlayWindow& window, Overlay& overlay, std::shared_ptr<Control>&) {
                // The logical parent is a second element, different from the owner that the test
                // passes to OpenOverlay.
                window.AddElement()->AddLogicalChild(overlay.shared_from_this());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow window;
        auto overlay = window.Make("dialog", true);
        std::shared_ptr<Control> owner = window.AddElement();
        // The row's setup runs before the parents are noted, so the later checks compare with the
        // state it made and not with a bare overlay.
        c.arrange(window, *overlay, owner);
        const Visual* parentBefore = overlay->GetVisualParent();
        const LogicalObject* logicalBefore = overlay->GetLogicalParent();

        EXPECT_FALSE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(overlay), owner.get()));

        // An empty log means that the refusal came before the first step on the host, so there was
        // nothing to undo.
        EXPECT_TRUE(window.log.empty());
        EXPECT_TRUE(window.overlays.HasNoOpenOverlays());
        EXPECT_EQ(overlay->GetOwner(), nullptr);
        EXPECT_EQ(overlay->GetVisualParent(), parentBefore);
        EXPECT_EQ(overlay->GetLogicalParent(), logicalBefore);
    }
}

TEST(OverlayManager, ReopeningWithTheSameOwnerOnlyAsksForAFrame)
{
    OverlayWindow window;
    auto button = window.AddElement();
    auto other = window.AddElement();
    auto dialog = window.Open("dialog", false, button.get());

    // Opening again with the same owner succeeds and asks for an arrange frame. There is no second
    // add, layout or opened event.
    EXPECT_TRUE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), button.get()));
    EXPECT_EQ(window.log, (OverlayLog { "arrange frame" }));
    window.log.clear();
    // A different owner is refused and nothing is logged. The overlay stays open under the button
    // that first opened it.
    EXPECT_FALSE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), other.get()));
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(dialog->GetOwner(), button.get());
    EXPECT_EQ(window.overlays.GetOverlays().size(), 1u);
}

TEST(OverlayManager, AnOverlayClosedByItsOpenedHandlerReportsNotOpen)
{
    OverlayWindow window;
    auto dialog = window.Make("dialog", true);
    const Subscription opened = dialog->SubscribeHandler(Overlay::OpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // The close runs inside the opened event, while OpenOverlay has not returned yet. The call
        // must look at the open state again afterwards, which is why it reports false.
        window.overlays.CloseOverlay(*dialog, false);
    });

    EXPECT_FALSE(window.overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), nullptr));

    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_TRUE(window.overlays.HasNoOpenOverlays());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), nullptr);
    EXPECT_EQ(dialog->GetVisualParent(), nullptr);
    EXPECT_EQ(dialog->GetLogicalParent(), nullptr);
    // The overlay takes focus, but the initial focus request comes after the opened event and is
    // skipped once the overlay has closed.
    EXPECT_TRUE(window.host.focus.focusRequests.empty());
}

TEST(OverlayManager, AFailedOpenIsUndoneInReverse)
{
    struct Case {
        const char* name;
        bool layoutFails;
        // The steps expected after the failure, starting with the removal from the layer.
        OverlayLog undo;
    };
    const Case cases[] = {
        // The open-state notice had not been raised, so none is raised now.
        { "layout fails", true, { "layer dialog", "activate none restoring" } },
        { "opened handler fails", false, { "layer dialog", "activate none restoring", "closed dialog" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow window;
        auto previousOwner = window.AddElement();
        auto dialog = window.Make("dialog", true);
        // The dialog starts with an owner other than the window that is passed below, so the test
        // can tell a restored owner from one that was merely cleared.
        dialog->SetOwnerReference(ElementReference(previousOwner.get()));
        window.host.throwOnLayout = c.layoutFails;
        // In the layout row this handler is not reached, because layout runs before the opened
        // event. The exception then comes from the host.
        const Subscription opened = dialog->SubscribeHandler(Overlay::OpenedEvent(), [](LogicalObject&, RoutedEventArgs&) {
            throw std::runtime_error("opened handler failed");
        });

        const std::string message = c.layoutFails ? "layout failed" : "opened handler failed";
        EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>(
                      [&] { window.overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), window.host.window.get()); }),
            message);

        // The log also holds the steps of the opening itself. The removal from the layer is the
        // first step of the undo, so everything from there on is compared.
        const auto undoStart = std::find(window.log.begin(), window.log.end(), "layer dialog");
        EXPECT_EQ(OverlayLog(undoStart, window.log.end()), c.undo);
        EXPECT_TRUE(window.overlays.HasNoOpenOverlays());
        EXPECT_EQ(window.overlays.GetTopFocusScope(), nullptr);
        EXPECT_FALSE(dialog->GetIsOpen());
        EXPECT_EQ(dialog->GetHost(), nullptr);
        EXPECT_EQ(dialog->GetOwner(), previousOwner.get());
        EXPECT_EQ(dialog->GetVisualParent(), nullptr);
        EXPECT_EQ(dialog->GetLogicalParent(), nullptr);
    }
}

TEST(OverlayManager, AnOwnerWithoutSharedLifetimeCannotAdopt)
{
    OverlayLog log;
    RecordingOverlayHost host(log);
    // The window lives on the stack, so no shared pointer owns it and it cannot supply the shared
    // reference that adopting a logical child needs.
    OverlayTestWindow unshared;
    // Focus and overlay host are forwarded to the recording host, but the window is the stack
    // object. The layer calls are left empty, since this test looks at the exception and the
    // overlay's state.
    struct UnsharedHost final : OverlayManager::Host {
        RecordingOverlayHost* inner;
        Visual* window;
        void VerifyDispatcherThread() const override {}
        bool IsDispatcherThread() const noexcept override { return true; }
        FocusManager* GetFocusManager() const override { return inner->GetFocusManager(); }
        IFocusScope* GetPopupTopFocusScope() const override { return nullptr; }
        IFocusScope* GetWindowFocusScope() const override { return inner->GetWindowFocusScope(); }
        Visual& GetWindowElement() const override { return *window; }
        IVisualRoot* GetWindowVisualRoot() const override { return window->GetVisualRoot(); }
        IOverlayHost* GetWindowOverlayHost() const override { return inner->GetWindowOverlayHost(); }
        void AddToOverlayLayer(const std::shared_ptr<Overlay>&) override {}
        void RemoveFromOverlayLayer(Overlay&) override {}
        void LayOutOverlayLayer() override {}
        void RequestFrame(FrameInvalidationKind) override {}
    } unsharedHost;
    // The visual root is attached so that the window itself passes as an owner in the right root,
    // and the opening gets as far as the logical attachment.
    unshared.AttachToVisualRoot(&unshared);
    // Both pointers have no initial value, so they are set before the manager receives the host.
    unsharedHost.inner = &host;
    unsharedHost.window = &unshared;
    OverlayManager overlays(&unsharedHost);
    auto dialog = std::make_shared<Overlay>();

    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), nullptr); }),
        "Overlay requires a live owner before logical attachment.");
    EXPECT_FALSE(dialog->GetIsOpen());
    // The window had been chosen as the owner for lack of another, and the failed opening must not
    // leave it recorded on the overlay.
    EXPECT_EQ(dialog->GetOwner(), nullptr);
    EXPECT_TRUE(overlays.HasNoOpenOverlays());
}

TEST(OverlayManager, DestroyingTheManagerClosesWithoutAsking)
{
    OverlayLog log;
    RecordingOverlayHost host(log);
    auto dialog = std::make_shared<Overlay>();
    // The handler refuses any close that asks, so the overlay can end up closed only if the
    // destructor does not consult it.
    const Subscription closing = dialog->SubscribeClosing([](Overlay&, bool& cancel) { cancel = true; });
    {
        // The inner block destroys the manager while the host and the dialog are still alive. The
        // host is needed for the closing steps, and the dialog is inspected afterwards.
        OverlayManager overlays(&host);
        EXPECT_TRUE(overlays.OpenOverlay(std::shared_ptr<Overlay>(dialog), nullptr));
    }
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(dialog->GetLogicalParent(), nullptr);
}

} // namespace
} // namespace Tovalin
