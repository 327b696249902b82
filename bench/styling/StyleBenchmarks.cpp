/*
 * Times the styling of 1,000 controls by a shared theme, and one pseudo-class change on a styled
 * control, each against direct writes of the same values. ThemedWindow builds the tree: a root, a
 * layer manager, one host control and the themed children below it. Style requests go to the root,
 * which forwards them to a queue, and Flush on the queue does the pending work. The root must hold
 * the queue's address only while the queue exists.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr int ThemedControlCount = 1000;
constexpr int ThemeSetterCount = 20;
constexpr int ThemeTriggerCount = 5;

// A type of its own gives the properties an owner and the theme's selector something to match,
// apart from the plain Control used as host.
class ThemedBenchControl : public Control {
};

const std::array<const StyledProperty<double>*, ThemeSetterCount>& ThemedBenchProperties()
{
    static const std::array<const StyledProperty<double>*, ThemeSetterCount> properties = [] {
        std::array<const StyledProperty<double>*, ThemeSetterCount> registered {};
        for (int index = 0; index < ThemeSetterCount; ++index) {
            // Each property needs a distinct name; they run from "BenchThemed0" to
            // "BenchThemed19".
            const std::string name = "BenchThemed" + std::to_string(index);
            registered[static_cast<std::size_t>(index)]
                = StyledProperty<double>::Register<ThemedBenchControl>(name.c_str(), StyledPropertyMetadata<double>(0.0));
        }
        return registered;
    }();
    return properties;
}

// Used by the theme and by the benchmark that switches the state, so both use the same name; index
// 0 gives "benchstate0".
std::string TriggerPseudoClass(int index)
{
    return "benchstate" + std::to_string(index);
}

// 20 setters, and 5 trigger rules each keyed to a pseudo-class of its own.
std::shared_ptr<ControlTheme> MakeBenchTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    const auto& properties = ThemedBenchProperties();
    // Property n gets the value n. Property 0 therefore gets 0, the same as its default, and
    // cannot show whether the theme was applied.
    for (int index = 0; index < ThemeSetterCount; ++index)
        theme->AddSetter(*properties[static_cast<std::size_t>(index)], double(index));
    // Trigger n overrides property n with 100 + n: property 2 goes from 2 to 102 while
    // "benchstate2" is set. The trigger count must not exceed the setter count, because both index
    // the same array.
    for (int index = 0; index < ThemeTriggerCount; ++index) {
        theme->AddRule(StyleRule(Selector::OfType<ThemedBenchControl>().PseudoClass(TriggerPseudoClass(index)))
                           .AddSetter(*properties[static_cast<std::size_t>(index)], 100.0 + index));
    }
    return theme;
}

// A window that sends its controls' style requests to its queue.
class BenchWindowRoot final : public IVisualRoot {
public:
    // Not owned. While it is null, style requests are dropped.
    StyleApplicationQueue* queue = nullptr;

    const DispatcherHandle* GetDispatcher() const override { return nullptr; }
    PresentationServices* GetPresentationServices() const override { return nullptr; }
    DpiScale GetRenderScaling() const override { return DpiScale {}; }
    void NotifyVisualInvalidated(Visual&, VisualInvalidationKind) override {}
    void OnVisualDetached(Visual&) override {}
    void OnVisualDetachedNoThrow(Visual&) noexcept override {}
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) override
    {
        if (queue != nullptr)
            queue->Request(element, scope, reason, change);
        // Returns true even when the queue is null, so the caller sees the request as taken in
        // both cases.
        return true;
    }
    void BeginStyleUpdateBatch() override {}
    void EndStyleUpdateBatch() override {}
    void NotifyPropertyChanged(LogicalObject&, const PropertyChangedEventArgs&) override {}
    void NotifyPopupGeometryChanged(Visual&) override {}
    void RevalidateFocus(Visual&) override {}
};

// Style work only: no Loaded events are scheduled.
class QuietStyleHost final : public Internal::PresentationStyleHost {
public:
    void OnStylesApplied(LogicalObject&) override {}
};

struct ThemedWindow {
    BenchWindowRoot root;
    std::shared_ptr<Control> host = std::make_shared<Control>();
    std::shared_ptr<VisualLayerManager> layers = std::make_shared<VisualLayerManager>();
    QuietStyleHost styleHost;
    // Built from root, layers and styleHost, so those must be declared above it. That order also
    // destroys the queue before the objects it refers to.
    StyleApplicationQueue queue { root, *layers, styleHost };
    std::vector<std::shared_ptr<ThemedBenchControl>> controls;

    ThemedWindow()
    {
        layers->AttachToVisualRoot(&root);
        layers->SetContent(host);
        // Set after the layers and the host are in place, so requests made while attaching them
        // are dropped, while those from the controls added below reach the queue.
        root.queue = &queue;
        const auto theme = MakeBenchTheme();
        for (int index = 0; index < ThemedControlCount; ++index) {
            auto control = std::make_shared<ThemedBenchControl>();
            // The theme is set before the control joins the tree, so the control is never in the
            // window without it. All controls share the one theme object.
            control->SetControlTheme(theme);
            host->AddChild(control);
            controls.push_back(std::move(control));
        }
    }

    // Members are destroyed in reverse order, so the queue goes before the host, the layers and
    // the root. Clearing the pointer first keeps a style request made during that teardown from
    // reaching a destroyed queue.
    ~ThemedWindow() { root.queue = nullptr; }
};

// Applying the theme to 1,000 controls that hold none of its frames yet.
void StyleApplyControlTheme1000(benchmark::State& state)
{
    ThemedWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the last iteration's styling and then asks for the whole subtree again, both
        // untimed. Without this, later iterations would flush a window that is already styled.
        window.queue.GetEngine().DetachAll();
        window.queue.Request(*window.host, StyleUpdateScope::Subtree, StyleUpdateReason::Scope, StyleStateChange {});
        state.ResumeTiming();
        window.queue.Flush();
    }
    // Looks at the last setter on the last control: its value is 19 while the default is 0, so a
    // match shows that the theme got that far.
    if (window.controls.back()->GetValue<double>(*ThemedBenchProperties()[ThemeSetterCount - 1]) != ThemeSetterCount - 1)
        state.SkipWithError("the theme was not applied");
    state.SetItemsProcessed(state.iterations() * ThemedControlCount);
}
BENCHMARK(StyleApplyControlTheme1000)->Unit(benchmark::kMillisecond);

// Baseline: the same 20 values per control written directly as local values.
void StyleApplyBaselineDirectSetValue1000(benchmark::State& state)
{
    // This case never calls Flush, so the theme work requested while building the window is not
    // part of its loop.
    ThemedWindow window;
    const auto& properties = ThemedBenchProperties();
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the local values with the timer paused. Otherwise, from the second iteration on,
        // each write would store the value already there.
        for (const auto& control : window.controls) {
            for (const auto* property : properties)
                control->ClearValue(*property, ValueSource::Local);
        }
        state.ResumeTiming();
        for (const auto& control : window.controls) {
            for (int index = 0; index < ThemeSetterCount; ++index)
                control->SetValue(*properties[static_cast<std::size_t>(index)], double(index));
        }
    }
    state.SetItemsProcessed(state.iterations() * ThemedControlCount);
}
BENCHMARK(StyleApplyBaselineDirectSetValue1000)->Unit(benchmark::kMillisecond);

// One pseudo-class change on one of the 1,000 styled controls: only the
// trigger that depends on it is evaluated again.
void StyleReapplyAfterOnePseudoClassChange(benchmark::State& state)
{
    ThemedWindow window;
    // Applies the theme to all controls before the loop, so the first iteration does not pay for
    // the initial styling.
    window.queue.Flush();
    ThemedBenchControl& changed = *window.controls[ThemedControlCount / 2];
    const std::string pseudoClass = TriggerPseudoClass(0);
    bool on = false;
    for (auto _ : state) {
        // Flipping the state makes each iteration a real change; setting the same state again
        // would leave nothing to evaluate.
        on = !on;
        changed.SetPseudoClass(pseudoClass, on);
    }
    // The loop calls no Flush, so this also checks that the change takes effect without one. After
    // an odd number of iterations the trigger's 100 is expected, after an even number the theme's
    // own 0.
    if (changed.GetValue<double>(*ThemedBenchProperties()[0]) != (on ? 100.0 : 0.0))
        state.SkipWithError("the trigger did not follow the pseudo-class");
}
BENCHMARK(StyleReapplyAfterOnePseudoClassChange)->Unit(benchmark::kMicrosecond);

// Baseline: the one value that trigger sets, written directly on that control.
void StyleReapplyBaselineDirectSetValue(benchmark::State& state)
{
    ThemedWindow window;
    window.queue.Flush();
    ThemedBenchControl& changed = *window.controls[ThemedControlCount / 2];
    const auto& property = *ThemedBenchProperties()[0];
    bool on = false;
    for (auto _ : state) {
        on = !on;
        // Alternates between 100 and 0, the values the trigger switches between, so both cases
        // change the property equally often.
        changed.SetValue(property, on ? 100.0 : 0.0);
    }
}
BENCHMARK(StyleReapplyBaselineDirectSetValue)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
