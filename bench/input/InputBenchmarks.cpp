#include "bench/HeapCounter.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

constexpr int kPathDepth = 20;
constexpr int kTreeSize = 10'000;

// A window of 10,000 elements: a path 20 levels deep, each level of which
// also holds its share of 1x1 siblings. Laid beside the path, the siblings
// never overlap it; laid over its bounding box (but not under the pointer),
// every hover move has to test them for occlusion.
struct DeepInputTree {
    std::shared_ptr<Testing::FakeInputRoot> window = Testing::FakeInputRoot::Create("window");
    std::vector<std::shared_ptr<Visual>> elements;
    Visual* leaf = nullptr;
    Point leafOrigin;

    explicit DeepInputTree(bool siblingsOverlapThePath)
    {
        window->Arrange(Rect { 0, 0, 8000, 8000 });
        const int siblingsPerLevel = (kTreeSize - kPathDepth) / kPathDepth;
        const double indent = siblingsOverlapThePath ? 0.0 : 100.0;
        Visual* parent = window.get();
        for (int level = 0; level < kPathDepth; ++level) {
            const double size = 3000.0 - level * 10.0;
            auto path = std::make_shared<Visual>();
            parent->AddChild(path);
            path->Arrange(Rect { indent, 0, size, size });
            elements.push_back(path);
            for (int sibling = 0; sibling < siblingsPerLevel; ++sibling) {
                auto other = std::make_shared<Visual>();
                parent->AddChild(other);
                const double x = siblingsOverlapThePath ? 100.0 + sibling % 90 : sibling % 90;
                other->Arrange(Rect { x, 20.0 + sibling / 90, 1, 1 });
                elements.push_back(other);
            }
            parent = path.get();
            leafOrigin.x += indent;
        }
        leaf = parent;
    }
};

// Hover moves of the primary mouse over the target, which has a move
// handler; the moves stay inside the target, a few pixels apart.
void MeasureHoverMoves(benchmark::State& state, Testing::FakeInputRoot& window, Visual& target, Point origin)
{
    InputManager input;
    std::int64_t received = 0;
    target.AddHandler(Visual::PointerMovedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++received; });

    PointerInputPoint point;
    point.action = PointerAction::Move;
    point.pointerType = PointerType::Mouse;
    point.pointerId = 1;
    point.isPrimary = true;
    PointerInputFrame frame;
    frame.header.deviceId = 1;
    frame.points = &point;
    frame.count = 1;
    std::int64_t timestamp = 1;
    auto move = [&] {
        point.position = Point { origin.x + static_cast<double>(1 + (timestamp & 7)), origin.y + 5.0 };
        frame.header.timestamp = ++timestamp;
        input.ProcessPointerFrame(&window, frame);
    };
    // The first moves hit-test the whole window and warm the hover cache.
    move();
    move();

    const std::int64_t before = received;
    const Bench::HeapCount heapBefore = Bench::CurrentHeapCount();
    for (auto _ : state)
        move();
    const Bench::HeapCount heap = Bench::CurrentHeapCount() - heapBefore;
    const auto events = static_cast<double>(state.iterations());
    state.counters["allocations_per_event"] = static_cast<double>(heap.Allocations) / events;
    state.counters["bytes_per_event"] = static_cast<double>(heap.Bytes) / events;
    if (received - before != state.iterations())
        state.SkipWithError("the handler missed moves");
}

void PointerMoveToDeepHandler(benchmark::State& state)
{
    DeepInputTree tree(state.range(0) != 0);
    MeasureHoverMoves(state, *tree.window, *tree.leaf, tree.leafOrigin);
}
// Argument 0: siblings beside the path; 1: siblings over its bounding box.
BENCHMARK(PointerMoveToDeepHandler)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// One target under the pointer and 10,000 later siblings over its bounds,
// none of them under the pointer: every hover move must know that none
// covers the point. Argument 0: the siblings lie in a block away from the
// pointer; 1: they are spread over the whole target, around the pointer.
void PointerMoveUnderOverlappingSiblings(benchmark::State& state)
{
    const bool around = state.range(0) != 0;
    auto window = Testing::FakeInputRoot::Create("window");
    window->Arrange(Rect { 0, 0, 4000, 4000 });
    auto target = window->AddElement();
    target->Arrange(Rect { 0, 0, 2000, 2000 });
    std::vector<std::shared_ptr<Visual>> siblings;
    for (int index = 0; index < kTreeSize; ++index) {
        auto sibling = window->AddElement();
        const double x = around ? 10.0 + 20.0 * (index % 100) : 100.0 + index % 100;
        const double y = around ? 10.0 + 20.0 * (index / 100) : 100.0 + index / 100;
        sibling->Arrange(Rect { x, y, 1, 1 });
        siblings.push_back(std::move(sibling));
    }
    // Around: the moves run between siblings, inside their union.
    MeasureHoverMoves(state, *window, *target, around ? Point { 1002, 1002 } : Point {});
}
BENCHMARK(PointerMoveUnderOverlappingSiblings)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace Tovalin
