#include "bench/HeapCounter.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

std::vector<std::shared_ptr<Control>> MakeControls(std::size_t count)
{
    std::vector<std::shared_ptr<Control>> controls;
    controls.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        controls.push_back(std::make_shared<Control>());
    return controls;
}

// A panel holding the given children, in order.
std::shared_ptr<Control> PanelOf(const std::vector<std::shared_ptr<Control>>& children)
{
    auto panel = std::make_shared<Control>();
    for (const std::shared_ptr<Control>& child : children)
        panel->AddChild(child);
    return panel;
}

void ReportPerChild(benchmark::State& state, std::size_t children)
{
    state.counters["per_child"] = benchmark::Counter(static_cast<double>(state.iterations() * children),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Per iteration, untimed: `count` fresh children and the holder `makeHolder`
// gives for them; timed: `work` on the holder; untimed again: the teardown.
template <class MakeHolder, class Work>
void TimeWorkOnFreshChildren(benchmark::State& state, MakeHolder makeHolder, Work work)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<Control>> children = MakeControls(count);
        auto holder = makeHolder(children);
        state.ResumeTiming();
        work(*holder, children);
        state.PauseTiming();
        children.clear();
        holder.reset();
        state.ResumeTiming();
    }
    ReportPerChild(state, count);
}

void AddChildToOnePanel(benchmark::State& state)
{
    TimeWorkOnFreshChildren(
        state, [](const auto&) { return std::make_shared<Control>(); },
        [](Control& panel, const std::vector<std::shared_ptr<Control>>& children) {
            for (const std::shared_ptr<Control>& child : children)
                panel.AddChild(child);
        });
}
BENCHMARK(AddChildToOnePanel)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Last child first, so that the figure is the lookup and bookkeeping rather
// than the shift of the remaining entries.
void RemoveChildFromOnePanel(benchmark::State& state)
{
    TimeWorkOnFreshChildren(state, PanelOf, [](Control& panel, const std::vector<std::shared_ptr<Control>>& children) {
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            panel.RemoveChild(*child);
    });
}
BENCHMARK(RemoveChildFromOnePanel)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// First child first: every removal shifts all the entries after it. Beside
// it, the floor: the same erases on a plain vector of the same references.
void RemoveFrontChildFromOnePanel(benchmark::State& state)
{
    TimeWorkOnFreshChildren(state, PanelOf, [](Control& panel, const std::vector<std::shared_ptr<Control>>& children) {
        for (const std::shared_ptr<Control>& child : children)
            panel.RemoveChild(child);
    });
}
BENCHMARK(RemoveFrontChildFromOnePanel)->Arg(1'000)->Arg(10'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

void EraseFrontOfPlainVector(benchmark::State& state)
{
    using ControlList = std::vector<std::shared_ptr<Control>>;
    TimeWorkOnFreshChildren(
        state, [](const ControlList& children) { return std::make_shared<ControlList>(children); },
        [](ControlList& list, const ControlList&) {
            while (!list.empty())
                list.erase(list.begin());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(EraseFrontOfPlainVector)->Arg(1'000)->Arg(10'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

// The panel holds the only references, so its release destroys every child too.
void ReleasePanel(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = PanelOf(MakeControls(count));
        state.ResumeTiming();
        panel.reset();
    }
    ReportPerChild(state, count);
}
BENCHMARK(ReleasePanel)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same release, one level down: the holder's release clears the logical
// root of the whole subtree before the panel goes.
void ReleaseHolderOfPanel(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto holder = std::make_shared<Control>();
        {
            std::vector<std::shared_ptr<Control>> children = MakeControls(count);
            for (const std::shared_ptr<Control>& child : children)
                child->AddChild(std::make_shared<Control>());
            holder->AddChild(PanelOf(children));
        }
        state.ResumeTiming();
        holder.reset();
    }
    ReportPerChild(state, count);
}
BENCHMARK(ReleaseHolderOfPanel)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Stacks its children top to bottom, each as tall as it wants and as wide as the panel.
class VerticalStack : public Control {
protected:
    Size MeasureOverride(Size available) override
    {
        const Size childAvailable { available.width, std::numeric_limits<double>::infinity() };
        const VisualChildrenSnapshot children = SnapshotVisualChildren();
        Size desired;
        for (std::size_t index = 0; index < children.Size(); ++index) {
            Visual& child = *children.At(index).child;
            child.Measure(childAvailable);
            const Size childDesired = child.GetDesiredSize();
            desired.width = std::max(desired.width, childDesired.width);
            desired.height += childDesired.height;
        }
        return desired;
    }

    void ArrangeOverride(const Rect& finalRect) override
    {
        const VisualChildrenSnapshot children = SnapshotVisualChildren();
        double top = 0.0;
        for (std::size_t index = 0; index < children.Size(); ++index) {
            Visual& child = *children.At(index).child;
            const double height = child.GetDesiredSize().height;
            child.Arrange(Rect { 0.0, top, finalRect.width, height });
            top += height;
        }
    }
};

constexpr std::size_t StackChildren = 10'000;
constexpr double ChildHeight = 20.0;

// Alternating widths make every pass measure and arrange every child anew.
double PassWidth(std::int64_t pass)
{
    return pass % 2 == 0 ? 400.0 : 401.0;
}

void StackLayoutOfControls(benchmark::State& state)
{
    Testing::InertVisualRoot root;
    auto panel = std::make_shared<VerticalStack>();
    for (std::size_t index = 0; index < StackChildren; ++index) {
        auto child = std::make_shared<Control>();
        child->SetHeight(ChildHeight);
        panel->AddChild(child);
    }
    panel->AttachToVisualRoot(&root);
    std::int64_t pass = 0;
    for (auto _ : state) {
        const double width = PassWidth(pass++);
        panel->Measure(Size { width, std::numeric_limits<double>::infinity() });
        panel->Arrange(Rect { 0.0, 0.0, width, panel->GetDesiredSize().height });
    }
    if (panel->GetDesiredSize().height != ChildHeight * StackChildren)
        state.SkipWithError("the stack measured a wrong height");
    panel->DetachFromVisualRoot(&root);
}
BENCHMARK(StackLayoutOfControls)->Unit(benchmark::kMillisecond);

// The floor: the measure and arrange arithmetic of the same stack on plain structs.
struct PlainChild {
    double height = ChildHeight;
    double MinHeight = 0.0;
    double MaxHeight = std::numeric_limits<double>::infinity();
    Size Desired;
    Rect Arranged;
};

void StackLayoutOfPlainStructs(benchmark::State& state)
{
    std::vector<PlainChild> children(StackChildren);
    std::int64_t pass = 0;
    for (auto _ : state) {
        const double width = PassWidth(pass++);
        double total = 0.0;
        for (PlainChild& child : children) {
            const double height = std::max(std::min(child.height, child.MaxHeight), child.MinHeight);
            child.Desired = Size { 0.0, std::round(height) };
            total += child.Desired.height;
        }
        double top = 0.0;
        for (PlainChild& child : children) {
            child.Arranged = Rect { 0.0, std::round(top), std::round(width), child.Desired.height };
            top += child.Desired.height;
        }
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(StackLayoutOfPlainStructs)->Unit(benchmark::kMillisecond);

// Heap taken by one Control, bare and with four local values; the time is
// incidental.
void HeapPerControl(benchmark::State& state)
{
    // The first use registers the properties and their metadata.
    {
        auto warm = std::make_shared<Control>();
        warm->SetWidth(1.0);
        warm->SetHeight(1.0);
        warm->SetMinWidth(1.0);
        warm->SetOpacity(0.5);
    }
    Bench::HeapCount bare;
    Bench::HeapCount withValues;
    for (auto _ : state) {
        const Bench::HeapCount start = Bench::CurrentHeapCount();
        auto control = std::make_shared<Control>();
        const Bench::HeapCount created = Bench::CurrentHeapCount();
        control->SetWidth(100.0);
        control->SetHeight(20.0);
        control->SetMinWidth(10.0);
        control->SetOpacity(0.5);
        const Bench::HeapCount valued = Bench::CurrentHeapCount();
        bare = created - start;
        withValues = valued - start;
        benchmark::DoNotOptimize(control.get());
    }
    state.counters["bare_allocations"] = static_cast<double>(bare.Allocations);
    state.counters["bare_bytes"] = static_cast<double>(bare.Bytes);
    state.counters["allocations"] = static_cast<double>(withValues.Allocations);
    state.counters["bytes"] = static_cast<double>(withValues.Bytes);
}
BENCHMARK(HeapPerControl);

} // namespace
} // namespace Tovalin
