/*
 * Checks where a PresentationChangeRouter sends property changes, invalidations and detaches. The
 * managers given to it are recorders that append a word to one shared log, so a test compares
 * which of them were reached and in what order. The style queue is a working one: the test root
 * passes style requests to it and property changes to the router, so a new pseudo-class can lead
 * through a style rule to a started transition. The fixture empties the log after building the
 * tree, and tests clear it again before the step they judge.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/PropertyTransition.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/PresentationChangeRouter.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/controls/AccessKeyManager.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using RouterLog = std::vector<std::string>;

// Besides recording, this is the parent of the fixture's content, attached to the test root. Only
// the three calls below are replaced.
class RecordingLayers final : public VisualLayerManager {
public:
    explicit RecordingLayers(RouterLog& log) : m_log(&log) {}
    void RemoveAdornersUnder(Visual&) override { m_log->push_back("layers"); }
    void RefreshFocusAdorner(Visual&) override { m_log->push_back("focus adorner"); }
    void InvalidateAdorners(Visual&) override { m_log->push_back("adorners"); }

private:
    // Not owned. The fixture declares its log ahead of the recorders, so the log is destroyed
    // after them.
    RouterLog* m_log;
};

// Logs requests without measuring or arranging anything. The word "layout" marks the removal of a
// subtree, not a layout pass.
class RecordingLayout final : public LayoutManager {
public:
    explicit RecordingLayout(RouterLog& log) : m_log(&log) {}
    void InvalidateMeasure(Visual&) override { m_log->push_back("measure"); }
    void InvalidateArrange(Visual&) override { m_log->push_back("arrange"); }
    void RemoveSubtree(Visual&) override { m_log->push_back("layout"); }

private:
    RouterLog* m_log;
};

class RecordingRender final : public RenderManager {
public:
    explicit RecordingRender(RouterLog& log) : m_log(&log) {}
    void AddDirtyVisual(Visual&) override { m_log->push_back("render"); }
    void RemoveVisual(Visual&) override { m_log->push_back("render detached"); }

private:
    RouterLog* m_log;
};

class RecordingAnimations final : public AnimationManager {
public:
    explicit RecordingAnimations(RouterLog& log) : m_log(&log) {}
    void CancelTarget(PropertyObject&) override { m_log->push_back("animation"); }
    bool TryStartTransition(PropertyObject&, const PropertyBase& property, std::any from, std::any to,
        const TransitionDefinition&, std::int64_t) override
    {
        // any_cast throws for anything but a double, so only properties of that type can be used
        // with this recorder. std::to_string prints six decimals, which is why 1.0 appears as
        // "1.000000" in the expected log.
        m_log->push_back(std::string("transition ") + property.SimpleName() + " " + std::to_string(std::any_cast<double>(from))
            + " -> " + std::to_string(std::any_cast<double>(to)));
        // Reports that a transition was started; the log of the first test shows the router asking
        // for a frame after that.
        return true;
    }

private:
    RouterLog* m_log;
};

class RecordingFocus final : public FocusManager {
public:
    explicit RecordingFocus(RouterLog& log) : m_log(&log) {}
    bool Focus(Control*, std::int32_t, KeyModifiers) override { return false; }
    Control* GetFocusedElement() const override { return nullptr; }
    void ValidateFocus(Visual&) override
    {
        m_log->push_back("focus");
        // The entry is written before the throw, so the log shows the call even though it failed.
        // Together with the failing input recorder this gives two errors in one detach.
        throw std::runtime_error("focus failed");
    }

private:
    RouterLog* m_log;
};

class RecordingInput final : public InputManager {
public:
    explicit RecordingInput(RouterLog& log) : m_log(&log) {}
    void InvalidatePointerHitTestCache() override { m_log->push_back("hit test"); }
    void OnElementDetached(Visual&) override
    {
        m_log->push_back("input");
        // The second failure of a detach; its message must not take the place of "focus failed".
        throw std::runtime_error("input failed");
    }

private:
    RouterLog* m_log;
};

class RecordingPopups final : public PopupManager {
public:
    explicit RecordingPopups(RouterLog& log) : m_log(&log) {}
    void OnSubtreeDetached(Visual&) override { m_log->push_back("popups"); }

private:
    RouterLog* m_log;
};

class RecordingOverlays final : public OverlayManager {
public:
    explicit RecordingOverlays(RouterLog& log) : m_log(&log) {}
    void CloseOverlaysUnder(Visual&) override { m_log->push_back("overlays"); }

private:
    RouterLog* m_log;
};

class RecordingUpdateHost final : public Internal::PresentationVisualUpdateHost {
public:
    explicit RecordingUpdateHost(RouterLog& log) : m_log(&log) {}
    // Keeps the number in the entry, so the tests can tell the requests apart: 0 after measure, 1
    // after arrange, 2 after render or the start of a transition.
    void RequestFrame(int urgency) override { m_log->push_back("frame " + std::to_string(urgency)); }

private:
    RouterLog* m_log;
};

// The window root of the tests: style requests go to the queue, property
// changes to the router, as the presentation services route them.
class RouterTestRoot final : public Testing::InertVisualRoot {
public:
    // While this and the router pointer are null, requests and changes are dropped. That covers
    // the building of the tree in SetUp and the destruction of the fixture.
    StyleApplicationQueue* queue = nullptr;
    PresentationChangeRouter* router = nullptr;

    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change) override
    {
        if (queue != nullptr)
            queue->Request(element, scope, reason, change);
        return true;
    }
    void NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args) override
    {
        if (router != nullptr)
            router->OnPropertyChanged(element, args);
    }
};

// Holds a small tree of root, layers, content and control, together with the router under test and
// everything it reports to.
class ChangeRouter : public ::testing::Test {
protected:
    // The tree is built before the root knows the queue and the router, so attaching it is not
    // routed. The flush and the clearing come last, so that neither leftover style work nor its
    // log entries reach a test.
    void SetUp() override
    {
        layers->AttachToVisualRoot(&root);
        layers->SetContent(content);
        content->AddChild(control);
        root.queue = &queue;
        root.router = &router;
        queue.Flush();
        log.clear();
    }

    // Members are destroyed in reverse order, so the router and the queue go before the controls
    // and the root. Without this reset, a change raised while the controls are torn down could
    // call into an object that no longer exists.
    void TearDown() override
    {
        root.queue = nullptr;
        root.router = nullptr;
    }

    // Describes Width going from 1.0 to 2.0 without changing any control, so a test can choose
    // source and kinds freely and pass the result straight to the router.
    PropertyChangedEventArgs WidthChange(ValueSource source, ValueKind oldKind, ValueKind newKind) const
    {
        PropertyChangedEventArgs args;
        args.property = &Control::WidthProperty();
        args.source = source;
        args.oldKind = oldKind;
        args.newKind = newKind;
        args.oldValue = ValueBox::Box(1.0);
        args.newValue = ValueBox::Box(2.0);
        return args;
    }

    // Has to stay ahead of the recorders, which take its address when they are constructed.
    RouterLog log;
    RouterTestRoot root;
    std::shared_ptr<Control> content = std::make_shared<Control>();
    std::shared_ptr<Control> control = std::make_shared<Control>();
    std::shared_ptr<RecordingLayers> layers = std::make_shared<RecordingLayers>(log);
    Internal::PresentationStyleHost styleHost;
    StyleApplicationQueue queue { root, *layers, styleHost };
    RecordingPopups popups { log };
    RecordingOverlays overlays { log };
    RecordingFocus focus { log };
    AccessKeyManager accessKeys;
    RecordingInput input { log };
    RecordingLayout layout { log };
    RecordingRender render { log };
    RecordingAnimations animations { log };
    RecordingUpdateHost updateHost { log };
    // Built from the members above, so it has to be declared after them.
    PresentationChangeRouter router { PresentationChangeTargets {
        root, popups, overlays, *layers, focus, accessKeys, input, layout, render, animations, queue, updateHost } };
};

// Goes all the way from a style rule to a transition. The first flush gives Width 1.0 and leaves
// the log empty; with "pressed" the second rule wins with 2.0, and the router starts the
// transition and then asks for a frame.
TEST_F(ChangeRouter, AStyleChangeWithATransitionStartsIt)
{
    control->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));
    content->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<Control>()).AddSetter(Control::WidthProperty(), 1.0));
    content->GetOrCreateStyles().AddRule(
        StyleRule(Selector::OfType<Control>().PseudoClass("pressed")).AddSetter(Control::WidthProperty(), 2.0));
    queue.Flush();
    // The first styled value does not animate.
    EXPECT_EQ(log, RouterLog {});

    // No flush is needed here: the test expects the restyle and the transition as soon as this
    // call returns.
    control->SetPseudoClass("pressed", true);

    EXPECT_EQ(log, (RouterLog { "transition Width 1.000000 -> 2.000000", "frame 2" }));
}

// Passes made-up changes directly to the router. A change is turned down if its source or its new
// kind is Animation; otherwise an animation's own values could start further transitions.
TEST_F(ChangeRouter, OnlyStyleLocalAndResourceChangesAreCandidates)
{
    control->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));
    struct Case {
        const char* label;
        ValueSource source;
        ValueKind oldKind;
        ValueKind newKind;
        bool starts;
    };
    const Case cases[] = {
        { "local value", ValueSource::Local, ValueKind::Style, ValueKind::Constant, true },
        { "first value outside evaluation", ValueSource::Local, ValueKind::Default, ValueKind::Constant, true },
        { "animation layer", ValueSource::Animation, ValueKind::Style, ValueKind::Animation, false },
        { "animated value", ValueSource::Style, ValueKind::Style, ValueKind::Animation, false },
    };
    for (const Case& c : cases) {
        log.clear();
        router.OnPropertyChanged(*control, WidthChange(c.source, c.oldKind, c.newKind));
        // A started transition leaves two entries, its own and that of the frame; a change that
        // was turned down leaves none.
        EXPECT_EQ(log.size(), c.starts ? 2u : 0u) << c.label;
    }
}

// The control has a transition for Width, but a style value that falls back to Default during a
// withdrawal is applied without one.
TEST_F(ChangeRouter, WithdrawnValuesAndFirstStyledValuesDoNotAnimate)
{
    control->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));
    {
        // Opened on the engine of the same queue the router was given, and ended by the closing
        // brace of the inner block.
        StyleEngine::WithdrawalScope withdrawal(queue.GetEngine());
        router.OnPropertyChanged(*control, WidthChange(ValueSource::Style, ValueKind::Style, ValueKind::Default));
    }
    EXPECT_EQ(log, RouterLog {});
}

// One element hangs under another root and one under none. Both have a matching transition, so
// only their place outside the router's window can keep the log empty; not even a frame may be
// requested.
TEST_F(ChangeRouter, ElementsOfOtherWindowsReachNoManager)
{
    control->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));
    Testing::InertVisualRoot otherRoot;
    auto foreign = std::make_shared<Control>();
    foreign->AttachToVisualRoot(&otherRoot);
    foreign->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));
    auto detached = std::make_shared<Control>();
    detached->AddTransition(std::make_unique<PropertyTransition>(Control::WidthProperty()));

    for (Control* element : { foreign.get(), detached.get() }) {
        router.OnPropertyChanged(*element, WidthChange(ValueSource::Local, ValueKind::Style, ValueKind::Constant));
        router.Invalidate(*element, VisualInvalidationKind::Measure);
    }

    EXPECT_EQ(log, RouterLog {});
}

// A change of visibility refreshes the adorners in both halves of the test. The focus adorner
// joins in only once the control is focus-visible, and it comes first.
TEST_F(ChangeRouter, VisibilityOfAFocusVisibleControlRefreshesItsFocusVisualAndAdorners)
{
    PropertyChangedEventArgs args;
    args.property = &Visual::IsVisibleProperty();
    router.OnPropertyChanged(*control, args);
    EXPECT_EQ(log, RouterLog { "adorners" });

    log.clear();
    control->SetIsFocused(true);
    control->SetIsFocusVisible(true);
    // Setting the focus states may itself be routed and logged, so the log is emptied again before
    // the change under test.
    log.clear();
    router.OnPropertyChanged(*control, args);
    EXPECT_EQ(log, (RouterLog { "focus adorner", "adorners" }));
}

// Each kind first drops the cached hit test, then goes to its one manager, then requests a frame.
// The number of the frame request rises from 0 for Measure to 2 for Render.
TEST_F(ChangeRouter, InvalidationsGoToTheirManagerAndRequestAFrame)
{
    struct Case {
        VisualInvalidationKind kind;
        RouterLog expected;
    };
    const Case cases[] = {
        { VisualInvalidationKind::Measure, { "hit test", "measure", "frame 0" } },
        { VisualInvalidationKind::Arrange, { "hit test", "arrange", "frame 1" } },
        { VisualInvalidationKind::Render, { "hit test", "render", "frame 2" } },
    };
    for (const Case& c : cases) {
        log.clear();
        router.Invalidate(*control, c.kind);
        EXPECT_EQ(log, c.expected);
    }
}

// Focus and input both throw, yet popups, overlays and layers are still told after them. The first
// exception is kept and thrown again at the end, so one failing manager does not keep the others
// from letting go of the control.
TEST_F(ChangeRouter, ADetachTellsEveryManagerInOrderAndRethrowsTheFirstFailure)
{
    content->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<Control>()).AddSetter(Control::WidthProperty(), 1.0));
    queue.Flush();
    // Makes sure there is style state to release; without it the last check would pass even if
    // nothing were released.
    ASSERT_NE(queue.GetEngine().FindState(*control), nullptr);
    // The control leaves the tree first, as in a real detach. Whatever this logs is cleared, so
    // that only the direct call below is compared.
    content->RemoveChild(control);
    log.clear();

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { router.OnVisualDetached(*control); }), "focus failed");

    EXPECT_EQ(log, (RouterLog { "layout", "render detached", "animation", "focus", "input", "popups", "overlays", "layers" }));
    // The style work of the control was released last.
    EXPECT_EQ(queue.GetEngine().FindState(*control), nullptr);
}

} // namespace
} // namespace Tovalin
