#include "tests/support/WindowTestApplication.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/Window.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace Tovalin {
namespace {

constexpr std::int64_t kToolTipOpenings = 1000;

// An application on the fake platform; its windows make popup surfaces.
struct PopupBenchScene {
    ~PopupBenchScene() { app.RunPosted(); }

    static std::shared_ptr<Window> MakeOwner()
    {
        auto owner = std::make_shared<Window>();
        owner->Show(false);
        return owner;
    }

    static std::shared_ptr<Popup> MakeToolTip()
    {
        auto popup = std::make_shared<Popup>();
        popup->SetRole(PopupRole::ToolTip);
        popup->GetPresenter()->SetWidth(160);
        popup->GetPresenter()->SetHeight(24);
        return popup;
    }

    // One tooltip shown and hidden, with the recycling step the close posts.
    bool OpenAndClose(Window& owner, const std::shared_ptr<Popup>& toolTip)
    {
        std::shared_ptr<Popup> opening = toolTip;
        const bool opened = owner.OpenPopup(std::move(opening), nullptr);
        owner.ClosePopup(*toolTip, false);
        app.RunPosted();
        return opened;
    }

    Testing::WindowTestApplication app;
};

// The first tooltip of a window: a popup root and its native surface are made.
void NativeToolTipFirstOpen(benchmark::State& state)
{
    PopupBenchScene scene;
    const std::shared_ptr<Popup> toolTip = PopupBenchScene::MakeToolTip();
    std::int64_t failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<Window> owner = PopupBenchScene::MakeOwner();
        state.ResumeTiming();
        failures += scene.OpenAndClose(*owner, toolTip) ? 0 : 1;
        state.PauseTiming();
        owner->CloseNow(WindowCloseReason::Programmatic);
        scene.app.RunPosted();
        owner.reset();
        state.ResumeTiming();
    }
    if (failures != 0)
        state.SkipWithError("a tooltip did not open");
}
BENCHMARK(NativeToolTipFirstOpen)->Iterations(kToolTipOpenings)->Unit(benchmark::kMicrosecond);

// Later tooltips of the same window reuse the recycled popup root.
void NativeToolTipRecycledOpen(benchmark::State& state)
{
    PopupBenchScene scene;
    const std::shared_ptr<Window> owner = PopupBenchScene::MakeOwner();
    const std::shared_ptr<Popup> toolTip = PopupBenchScene::MakeToolTip();
    std::int64_t failures = scene.OpenAndClose(*owner, toolTip) ? 0 : 1;
    for (auto _ : state)
        failures += scene.OpenAndClose(*owner, toolTip) ? 0 : 1;
    if (failures != 0)
        state.SkipWithError("a tooltip did not open");
    owner->CloseNow(WindowCloseReason::Programmatic);
}
BENCHMARK(NativeToolTipRecycledOpen)->Iterations(kToolTipOpenings)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
