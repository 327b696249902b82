// The annotation toolbar over the fake platform, with the real session
// controller and application: the pointer moving onto the pen button until
// the pen's options flyout is drawn (built, styled, laid out and rendered
// through the Cairo CPU target), the first time in a session and again once
// the flyout has closed.
#include "app/session/InkSessionController.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationLifetime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace Scrivlet {
namespace {

using Tovalin::Point;

// A started session whose windows are drawn on demand.
class ToolbarFlyoutBench {
public:
    ToolbarFlyoutBench()
    {
        session.controller->Start();
        Draw();
        const Tovalin::Control& pen = *Toolbar().ToolButton(2);
        const Tovalin::Rect slot = pen.GetLastArrangeSlot();
        const Tovalin::Rect inRoot = pen.TransformRectToRoot(Tovalin::Rect { 0, 0, slot.width, slot.height });
        m_pen = Point { inRoot.x + inRoot.width / 2, inRoot.y + inRoot.height / 2 };
    }

    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }

    // Styles, layout and a frame of every open window, the flyout's included.
    void Draw()
    {
        session.application->Dispatcher().ProcessQueue();
        for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
            if (Tovalin::PresentationServices* services = window->GetPresentationServices())
                services->ApplyPendingStyles();
            auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(*window);
            backend.clientPixelSize = { static_cast<std::int32_t>(std::ceil(backend.clientSize.width)),
                static_cast<std::int32_t>(std::ceil(backend.clientSize.height)) };
            Tovalin::Testing::WindowCpuFrames(*window).Render();
        }
    }

    void Move(Point at)
    {
        m_mouse.Send(Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar()), Tovalin::PointerAction::Move, at,
            Tovalin::PointerButton::None);
    }

    // Onto the pen button until its options flyout has been drawn.
    void HoverPen()
    {
        Move(m_pen);
        Draw();
        if (!Toolbar().ToolFlyout(2)->IsOpen())
            throw std::logic_error("The pen's options did not open.");
    }

    // Off the buttons for longer than the close delay.
    void LeaveAndClose()
    {
        Move(Point { 2, 2 });
        session.AdvanceMilliseconds(400);
        Draw();
    }

    Testing::InkSessionWithFakeServices session;

private:
    Tovalin::Testing::FakeMouse m_mouse;
    Point m_pen;
};

void BM_InkToolbarPenOptionsFirstOpening(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<ToolbarFlyoutBench>();
        state.ResumeTiming();
        bench->HoverPen();
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InkToolbarPenOptionsFirstOpening)->Unit(benchmark::kMillisecond);

void BM_InkToolbarPenOptionsReopening(benchmark::State& state)
{
    ToolbarFlyoutBench bench;
    bench.HoverPen();
    bench.LeaveAndClose();
    for (auto _ : state) {
        bench.HoverPen();
        state.PauseTiming();
        bench.LeaveAndClose();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InkToolbarPenOptionsReopening)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Scrivlet
