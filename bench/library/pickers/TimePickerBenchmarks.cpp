// Opening a themed time presenter whose columns hold 24 hours, 60 minutes and
// the two periods: its template, the column lists' containers and the first
// frame, with the theme's virtualising columns beside the same lists on a
// plain stack panel that realises every item. Counters: the containers the
// three lists realised.

#include "tests/support/PlainListTemplate.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/pickers/TimePickerPresenter.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Themes::Fluent::FluentTheme;
using Themes::Fluent::FluentThemeOptions;

std::vector<ContentValue> TimePickerBenchItems(int count)
{
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        items.push_back(ContentValue::FromData(std::to_string(i)));
    return items;
}

// An application with the Fluent theme and a 400 x 400 window; the
// presenter's group is built before the first timed opening.
struct TimePickerBenchScene {
    TimePickerBenchScene()
    {
        FluentTheme::Install(*app.application, FluentThemeOptions { 1, {}, false });
        window->SetWidth(400);
        window->SetHeight(400);
        window->Show(false);
        Testing::WindowTestApplication::BackendOf(*window).clientPixelSize = { 400, 400 };
        frames = std::make_unique<Testing::WindowCpuFrames>(*window);
    }

    ~TimePickerBenchScene()
    {
        window->SetContent(ContentValue());
        frames.reset();
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    // Shows a new presenter with its three columns filled and draws the
    // frame; answers the containers its lists realised.
    std::size_t Open(bool virtualised)
    {
        auto presenter = std::make_shared<TimePickerPresenter>();
        presenter->GetOrCreateResources().AddControlTheme(
            ResourceKey<>::ForType(typeid(ListBox)), Testing::PlainListTheme(!virtualised));
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
        // The theme gives the presenter its template once its styles apply.
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
        presenter->ApplyTemplateIfNeeded();
        const char* const parts[] = { "PART_HourSelector", "PART_MinuteSelector", "PART_PeriodSelector" };
        const int counts[] = { 24, 60, 2 };
        std::vector<std::shared_ptr<ListBox>> lists;
        for (int i = 0; i < 3; ++i) {
            auto list = std::dynamic_pointer_cast<ListBox>(presenter->FindTemplateElement(parts[i]));
            if (list == nullptr)
                throw std::logic_error("the presenter's template has no column list");
            list->SetItems(TimePickerBenchItems(counts[i]));
            lists.push_back(std::move(list));
        }
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
        frames->Render();
        std::size_t realised = 0;
        for (const auto& list : lists)
            realised += list->GetRealizedContainers().size();
        return realised;
    }

    void Close()
    {
        window->SetContent(ContentValue());
        app.RunPosted();
    }

    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::unique_ptr<Testing::WindowCpuFrames> frames;
};

void RunTimePickerOpen(benchmark::State& state, bool virtualised)
{
    TimePickerBenchScene scene;
    scene.Open(virtualised);
    scene.Close();
    std::size_t realised = 0;
    for (auto _ : state) {
        realised = scene.Open(virtualised);
        state.PauseTiming();
        scene.Close();
        state.ResumeTiming();
    }
    state.counters["containers"] = static_cast<double>(realised);
}

void BM_TimePickerPresenterOpenVirtualised(benchmark::State& state) { RunTimePickerOpen(state, true); }
BENCHMARK(BM_TimePickerPresenterOpenVirtualised)->Unit(benchmark::kMillisecond);

void BM_TimePickerPresenterOpenWithoutVirtualisation(benchmark::State& state) { RunTimePickerOpen(state, false); }
BENCHMARK(BM_TimePickerPresenterOpenWithoutVirtualisation)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
