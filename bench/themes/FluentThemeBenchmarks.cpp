// The Fluent theme's costs: a whole theme build beside filling nothing into
// a package (what the application pays at every rebuild); the first lookup
// that builds a family (the command-bar button's, with the button's it needs
// first, beside the button's alone); and a light-to-dark switch of an
// application showing 1,000 themed buttons (250 too, to show how it grows),
// its re-resolution alone and with the frame that shows it, beside the first
// showing of the buttons and the same full frame drawn without a switch.

#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Themes::Fluent::FluentTheme;
using Themes::Fluent::FluentThemeOptions;

void BM_FluentThemeBuild(benchmark::State& state)
{
    FluentTheme theme;
    for (auto _ : state) {
        ThemePackage package;
        theme.Build(std::nullopt, package);
        package.Publish();
        benchmark::DoNotOptimize(package.GetResources().GetSize());
    }
}
BENCHMARK(BM_FluentThemeBuild)->Unit(benchmark::kMicrosecond);

void BM_FluentThemeEmptyPackage(benchmark::State& state)
{
    for (auto _ : state) {
        ThemePackage package;
        package.Publish();
        benchmark::DoNotOptimize(package.GetResources().GetSize());
    }
}
BENCHMARK(BM_FluentThemeEmptyPackage)->Unit(benchmark::kMicrosecond);

// Only the lookup is timed: each one meets a freshly built, published package.
void RunFluentThemeFirstLookup(benchmark::State& state, const std::type_info& control)
{
    FluentTheme theme;
    for (auto _ : state) {
        state.PauseTiming();
        auto package = std::make_unique<ThemePackage>();
        theme.Build(std::nullopt, *package);
        package->Publish();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            Themes::Fluent::GetControlThemeResource(package->GetResources(), ResourceKey<>::ForType(control)));
        state.PauseTiming();
        package.reset();
        state.ResumeTiming();
    }
}

void BM_FluentThemeFirstLookupCommandBarButton(benchmark::State& state)
{
    RunFluentThemeFirstLookup(state, typeid(CommandBarButton));
}
BENCHMARK(BM_FluentThemeFirstLookupCommandBarButton)->Unit(benchmark::kMicrosecond);

void BM_FluentThemeFirstLookupButton(benchmark::State& state)
{
    RunFluentThemeFirstLookup(state, typeid(Button));
}
BENCHMARK(BM_FluentThemeFirstLookupButton)->Unit(benchmark::kMicrosecond);

constexpr int FluentThemeBenchColumns = 40;

// An application running the Fluent theme (light first) and a 1,200 x 800
// window showing a grid of text buttons, 40 a row, drawn on the CPU.
struct FluentThemeBenchScene {
    explicit FluentThemeBenchScene(std::int64_t buttons)
    {
        FluentTheme::Install(*app.application, FluentThemeOptions { 1, {}, false });
        grid->SetColumns(FluentThemeBenchColumns);
        grid->SetRows(static_cast<int>((buttons + FluentThemeBenchColumns - 1) / FluentThemeBenchColumns));
        for (std::int64_t index = 0; index < buttons; ++index) {
            auto button = std::make_shared<Button>();
            button->SetContent(ContentValue::FromData(std::to_string(index)));
            grid->AddChild(button);
        }
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(grid)));
        window->SetWidth(1200);
        window->SetHeight(800);
        window->Show(false);
        Testing::WindowTestApplication::BackendOf(*window).clientPixelSize = { 1200, 800 };
        frames = std::make_unique<Testing::WindowCpuFrames>(*window);
        Frame();
    }

    ~FluentThemeBenchScene()
    {
        frames.reset();
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    // Installs the other variant and re-resolves every button's values.
    void Switch()
    {
        dark = !dark;
        FluentTheme::Install(*app.application, FluentThemeOptions { dark ? 2 : 1, {}, false });
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
    }

    RenderTargetStatus Frame()
    {
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
        return frames->Render();
    }

    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<UniformGrid> grid = std::make_shared<UniformGrid>();
    std::unique_ptr<Testing::WindowCpuFrames> frames;
    bool dark = false;
};

// Showing the buttons the first time: their templates built, their
// values resolved and the first frame drawn, the Button family built once.
void BM_FluentThemeFirstFrameButtons(benchmark::State& state)
{
    for (auto _ : state) {
        auto scene = std::make_unique<FluentThemeBenchScene>(state.range(0));
        // Closing the window is not part of showing it.
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FluentThemeFirstFrameButtons)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FluentThemeSwitchButtonsResolve(benchmark::State& state)
{
    FluentThemeBenchScene scene(state.range(0));
    for (auto _ : state) {
        scene.Switch();
        state.PauseTiming();
        scene.Frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FluentThemeSwitchButtonsResolve)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FluentThemeSwitchButtonsWithFrame(benchmark::State& state)
{
    FluentThemeBenchScene scene(state.range(0));
    for (auto _ : state) {
        scene.Switch();
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_FluentThemeSwitchButtonsWithFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// Every element of the tree draws again, as after a switch.
void FluentThemeBenchInvalidateAll(Visual& visual)
{
    visual.InvalidateVisual();
    for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren())
        FluentThemeBenchInvalidateAll(*child);
}

// The same whole window drawn again, with no switch: every element repaints.
void BM_FluentThemeFrameButtonsWithoutSwitch(benchmark::State& state)
{
    FluentThemeBenchScene scene(state.range(0));
    for (auto _ : state) {
        FluentThemeBenchInvalidateAll(*scene.window);
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_FluentThemeFrameButtonsWithoutSwitch)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
