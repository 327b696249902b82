// A pointer swept across 1,000 controls, entering each once per sweep, with
// and without tips on the controls. With tips every entry hides the previous
// control's pending show and arms the next one's show delay on the window's
// dispatcher; the delayed callbacks still pending are counted after every
// entry, and more than one at any time fails the benchmark.

#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

constexpr int ToolTipBenchColumns = 40;
constexpr int ToolTipBenchRows = 25;
constexpr int ToolTipBenchControls = ToolTipBenchColumns * ToolTipBenchRows;
constexpr double ToolTipBenchCell = 16;

// Counts the delayed callbacks the service has armed and not yet ended.
struct ToolTipBenchPending {
    std::int64_t live = 0;
    std::int64_t most = 0;
};

// A subscription that ends the dispatcher's delayed post and counts it out.
struct ToolTipBenchToken {
    std::shared_ptr<Subscription> post;
    ToolTipBenchPending* pending;

    void Release() noexcept
    {
        post->Reset();
        --pending->live;
    }
};

// A window of 640 x 400 filled by a grid of 16 x 16 controls.
struct ToolTipBenchScene {
    explicit ToolTipBenchScene(bool withTips)
    {
        grid->SetColumns(ToolTipBenchColumns);
        grid->SetRows(ToolTipBenchRows);
        for (int index = 0; index < ToolTipBenchControls; ++index) {
            auto control = std::make_shared<Control>();
            if (withTips)
                ToolTip::SetTip(*control, ContentValue::FromData(std::string("Tip ") + std::to_string(index)));
            grid->AddChild(control);
        }
        window->SetPresentedRoot(grid);
        window->AddLogicalChild(grid);
        const Size size { ToolTipBenchColumns * ToolTipBenchCell, ToolTipBenchRows * ToolTipBenchCell };
        window->Measure(size);
        window->Arrange(Rect { 0, 0, size.width, size.height });
        grid->Measure(size);
        grid->Arrange(Rect { 0, 0, size.width, size.height });

        // The dispatcher's own delayed posts, counted while they are armed.
        window->GetToolTipService()->SetDelayedCallbackScheduler(
            [pending = &pending](const DispatcherHandle& dispatcher, std::int64_t delayMs, std::function<void()> callback) {
                auto post = std::make_shared<Subscription>(dispatcher.PostDelayed(delayMs, std::move(callback)));
                ++pending->live;
                pending->most = std::max(pending->most, pending->live);
                return Subscription::Create(ToolTipBenchToken { std::move(post), pending });
            });
    }

    ~ToolTipBenchScene()
    {
        window.reset();
        app.RunPosted();
    }

    // Enters the control at the index, at the centre of its cell.
    void Enter(int index)
    {
        PointerInputPoint point;
        point.action = PointerAction::Move;
        point.position = Point { (index % ToolTipBenchColumns + 0.5) * ToolTipBenchCell,
            (index / ToolTipBenchColumns + 0.5) * ToolTipBenchCell };
        point.pointerId = 1;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        window->GetPresentationServices()->ProcessPointerFrame(frame);
    }

    Testing::WindowTestApplication app;
    ToolTipBenchPending pending;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<UniformGrid> grid = std::make_shared<UniformGrid>();
};

void RunToolTipSweep(benchmark::State& state, bool withTips)
{
    ToolTipBenchScene scene(withTips);
    ToolTipService& service = *scene.window->GetToolTipService();
    std::int64_t armed = 0;
    for (auto _ : state) {
        for (int index = 0; index < ToolTipBenchControls; ++index) {
            scene.Enter(index);
            armed += service.IsShowPending() ? 1 : 0;
        }
    }
    if (scene.pending.most > 1) {
        state.SkipWithError("more than one delayed callback was pending");
        return;
    }
    if (withTips && armed != state.iterations() * ToolTipBenchControls) {
        state.SkipWithError("an entry did not arm its tip");
        return;
    }
    state.SetItemsProcessed(state.iterations() * ToolTipBenchControls);
    state.counters["most_pending"] = static_cast<double>(scene.pending.most);
}

void BM_ToolTipSweep1000WithTips(benchmark::State& state)
{
    RunToolTipSweep(state, true);
}
BENCHMARK(BM_ToolTipSweep1000WithTips)->Unit(benchmark::kMicrosecond);

void BM_ToolTipSweep1000WithoutTips(benchmark::State& state)
{
    RunToolTipSweep(state, false);
}
BENCHMARK(BM_ToolTipSweep1000WithoutTips)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
