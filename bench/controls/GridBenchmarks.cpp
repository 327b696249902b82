#include "tovalin/controls/Grid.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

constexpr int GridSide = 100;
constexpr double CellSize = 20.0;

// A control whose content has a fixed size, so that its own measure costs little.
class PlainCell : public Control {
protected:
    Size MeasureOverride(Size) override { return Size { 12, 8 }; }
};

struct GridFixture {
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    std::vector<std::shared_ptr<Control>> cells;

    explicit GridFixture(GridLength length)
    {
        for (int index = 0; index < GridSide; ++index) {
            grid->AddColumnDefinition(GridDefinition(length));
            grid->AddRowDefinition(GridDefinition(length));
        }
        for (int row = 0; row < GridSide; ++row) {
            for (int column = 0; column < GridSide; ++column) {
                auto cell = std::make_shared<PlainCell>();
                Grid::SetColumn(*cell, column);
                Grid::SetRow(*cell, row);
                grid->AddChild(cell);
                cells.push_back(std::move(cell));
            }
        }
    }

    void InvalidateCells()
    {
        for (const auto& cell : cells)
            cell->InvalidateMeasure();
    }
};

const Size Available { GridSide * CellSize, GridSide * CellSize };

GridLength LengthOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? GridLength::Auto() : GridLength::Star(1.0);
}

// Measure and arrange of a 100 x 100 grid whose children must all measure again.
void GridLayout100x100(benchmark::State& state)
{
    GridFixture fixture(LengthOf(state));
    for (auto _ : state) {
        fixture.InvalidateCells();
        fixture.grid->Measure(Available);
        fixture.grid->Arrange(Rect { 0, 0, Available.width, Available.height });
    }
    state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
}
BENCHMARK(GridLayout100x100)->Arg(0)->Arg(1)->ArgNames({ "star" })->Unit(benchmark::kMillisecond);

// The floor: the same children measured and arranged in their cells directly.
void GridLayout100x100Baseline(benchmark::State& state)
{
    GridFixture fixture(LengthOf(state));
    // Detached from the grid, so that invalidating a child does not reach it.
    fixture.grid->ClearChildren();
    const Size cell { CellSize, CellSize };
    for (auto _ : state) {
        fixture.InvalidateCells();
        for (int index = 0; index < GridSide * GridSide; ++index) {
            Control& child = *fixture.cells[static_cast<std::size_t>(index)];
            child.Measure(cell);
            child.Arrange(Rect { (index % GridSide) * CellSize, (index / GridSide) * CellSize, CellSize, CellSize });
        }
    }
    state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
}
BENCHMARK(GridLayout100x100Baseline)->Arg(0)->Arg(1)->ArgNames({ "star" })->Unit(benchmark::kMillisecond);

// Measure and arrange when only the grid itself is invalid: its children keep their sizes.
void GridRelayout100x100(benchmark::State& state)
{
    GridFixture fixture(LengthOf(state));
    fixture.grid->Measure(Available);
    fixture.grid->Arrange(Rect { 0, 0, Available.width, Available.height });
    for (auto _ : state) {
        fixture.grid->InvalidateMeasure();
        fixture.grid->Measure(Available);
        fixture.grid->Arrange(Rect { 0, 0, Available.width, Available.height });
    }
    state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
}
BENCHMARK(GridRelayout100x100)->Arg(0)->Arg(1)->ArgNames({ "star" })->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
