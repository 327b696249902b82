// A Fluent tab strip of 100 text tabs in a shown window: applying the
// strip's and the tabs' templates with the frame that shows them, and one
// line step of the strip's scroll viewer with its frame.

#include "bench/HeapCounter.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

constexpr int TabStripBenchTabs = 100;
constexpr double TabStripBenchWidth = 600.0;

std::shared_ptr<TabStrip> MakeBenchTabStrip()
{
    auto strip = std::make_shared<TabStrip>();
    strip->SetWidth(TabStripBenchWidth);
    strip->SetHorizontalAlignment(HorizontalAlignment::Left);
    strip->SetVerticalAlignment(VerticalAlignment::Top);
    for (int index = 0; index < TabStripBenchTabs; ++index) {
        auto tab = std::make_shared<TabStripItem>();
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("Document " + std::to_string(index + 1)));
        strip->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
    strip->SetSelectedIndex(0);
    return strip;
}

// Each iteration shows a fresh strip, made outside the timing: the strip's
// template, the 100 tabs' templates, their styles, layout and the frame.
// The previous strip leaves the window, and is freed, outside the timing too.
void BM_FluentTabStripTemplateApplication(benchmark::State& state)
{
    Testing::FluentThemeWindow window(false);
    // The theme's tab groups are built once, by a first strip.
    window.Show(MakeBenchTabStrip());
    std::size_t allocations = 0;
    std::size_t realised = 0;
    std::shared_ptr<TabStrip> strip;
    for (auto _ : state) {
        state.PauseTiming();
        window.window->SetContent(ContentValue());
        window.Settle();
        strip = MakeBenchTabStrip();
        state.ResumeTiming();
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        window.Show(strip);
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
        state.PauseTiming();
        realised = strip->GetRealizedContainers().size();
        if (strip->GetScrollIncreaseButtonPart() == nullptr || !strip->GetScrollIncreaseButtonPart()->GetIsVisible())
            state.SkipWithError("the strip shows no scroll buttons");
        state.ResumeTiming();
    }
    state.counters["realised_tabs"] = static_cast<double>(realised);
    state.counters["allocs_per_application"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FluentTabStripTemplateApplication)->Unit(benchmark::kMillisecond);

// One line step (16) of the shown strip and the frame that shows it, to the
// right until the far end, then back.
void BM_FluentTabStripScrollStep(benchmark::State& state)
{
    Testing::FluentThemeWindow window(false);
    const std::shared_ptr<TabStrip> strip = MakeBenchTabStrip();
    window.Show(strip);
    window.Settle();
    const std::shared_ptr<ScrollViewer> viewer = strip->GetScrollViewerPart();
    if (viewer == nullptr)
        throw std::logic_error("the strip has no scroll viewer");
    const double overflow = viewer->GetExtent().width - viewer->GetViewport().width;
    bool right = true;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const double offset = viewer->GetOffset().x;
        if (right && offset >= overflow - 0.5)
            right = false;
        else if (!right && offset <= 0.5)
            right = true;
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        if (right)
            viewer->LineRight();
        else
            viewer->LineLeft();
        window.Settle();
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
    }
    state.counters["overflow"] = overflow;
    state.counters["realised_tabs"] = static_cast<double>(strip->GetRealizedContainers().size());
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FluentTabStripScrollStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
