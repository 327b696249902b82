// The annotation toolbar over the fake platform, with the real session
// controller and application: building the window up to its first frame
// (drawn through the Cairo CPU target), and the state refresh that the
// controller runs after every change, with nothing changed.
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/support/WindowCpuFrames.h"
#include "tovalin/presentation/PresentationServices.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace Scrivlet {
namespace {

void BM_InkToolbarConstructionToFirstFrame(benchmark::State& state)
{
    Testing::InkSessionWithFakeServices session;
    for (auto _ : state) {
        auto toolbar = std::make_shared<InkToolbarWindow>(*session.application, *session.controller);
        toolbar->PlaceAtDefaultPosition();
        toolbar->Show(false);
        Tovalin::Testing::WindowCpuFrames frames(*toolbar);
        toolbar->GetPresentationServices()->ApplyPendingStyles();
        frames.Render();
        state.PauseTiming();
        toolbar->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        toolbar.reset();
        session.application->Dispatcher().ProcessQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InkToolbarConstructionToFirstFrame)->Unit(benchmark::kMicrosecond);

// Nothing changed since the last refresh: no flyout closes, only the board and eye icons are made anew.
void BM_InkToolbarRefreshStateUnchanged(benchmark::State& state)
{
    Testing::InkSessionWithFakeServices session;
    session.controller->Start();
    InkToolbarWindow& toolbar = *session.controller->Toolbar();
    toolbar.RefreshState();
    for (auto _ : state)
        toolbar.RefreshState();
}
BENCHMARK(BM_InkToolbarRefreshStateUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Scrivlet
