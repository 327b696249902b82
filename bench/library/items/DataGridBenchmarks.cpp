/*
 * Measures how long a data grid's column header strip takes to draw, once with shared text caches
 * published and once without. Both benchmarks build the same grid, take the headers presenter out
 * of its template and render it repeatedly to a Cairo canvas, leaving grid construction and layout
 * outside the timed loop. In the cached case the layout cache's miss counter is read after a first
 * render and again after the loop, which separates the layouts built up front from those built
 * later. The text services must be published before the grid is built and must outlive it.
 */
#include "bench/BenchCairoCanvas.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/DataGrid.h"
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"
#include "tovalin/runtime/ApplicationRuntimeServices.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ITextServices.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

constexpr int kHeaderStripColumns = 200;
constexpr double kHeaderStripColumnWidth = 100.0;
constexpr Size kHeaderStripSize { 1000.0, 36.0 };

class BenchTextColumn final : public DataGridColumn {
public:
    // No cell is edited here, so a default result is enough.
    DataGridEditResult CommitEdit(const ContentValue&, Control&) override { return {}; }
};

// The application's text caches with their limits, without an application.
class BenchTextServices final : public ITextServices {
public:
    using Limits = ApplicationBase::RuntimeServices;

    // The limits are set before the object is published, so no text goes through the caches while
    // they are still unbounded by these values.
    BenchTextServices()
    {
        layouts.SetMaxEntries(Limits::TextLayoutCacheEntryLimit);
        layouts.SetMaxBytes(Limits::TextLayoutCacheByteLimit);
        shaped.SetMaxEntries(Limits::ShapedTextCacheEntryLimit);
        shaped.SetMaxBytes(Limits::ShapedTextCacheByteLimit);
        TextServicesScope::Activate(this);
        TextServicesScope::Publish(this);
    }
    // The destructor body runs before the members are destroyed, so the scope stops handing out
    // this object while both caches still exist.
    ~BenchTextServices() override { TextServicesScope::Withdraw(this); }

    TextLayoutCache& GetTextLayoutCache() override { return layouts; }
    ShapedTextCache& GetShapedTextCache() override { return shaped; }

    TextLayoutCache layouts;
    ShapedTextCache shaped;
};

// A grid whose template is the header strip alone: 200 pixel columns of
// 100, of which the 1000-wide strip shows 10.
std::shared_ptr<DataGrid> MakeHeaderStripGrid()
{
    auto grid = std::make_shared<DataGrid>();
    // The presenter is both the template's root and a registered part; the benchmarks get it back
    // through the grid's part accessor, so the registration must stay.
    grid->SetTemplate(ControlTemplate<DataGrid>::Create([](DataGrid&, TemplateBuildContext& context) {
        auto headers = std::make_shared<DataGridColumnHeadersPresenter>();
        context.RegisterPart("PART_ColumnHeadersPresenter", headers);
        return std::static_pointer_cast<Visual>(headers);
    }));
    // Applied by hand, so the presenter already exists when the columns are added.
    grid->ApplyTemplate();
    for (int index = 0; index < kHeaderStripColumns; ++index) {
        auto column = std::make_shared<BenchTextColumn>();
        column->SetHeader("Column " + std::to_string(index));
        column->SetWidth(GridLength(kHeaderStripColumnWidth));
        // Every third header is sorted: among the visible columns 0 to 9 these are 0, 3, 6 and 9,
        // so a render covers headers in both states.
        column->SetSortDirection(index % 3 == 0 ? DataGridSortDirection::Ascending : DataGridSortDirection::None);
        grid->AddColumn(column);
    }
    // Layout comes after the last column is added, so the strip is arranged with its full set of
    // columns.
    grid->Measure(kHeaderStripSize);
    grid->Arrange(Rect { 0, 0, kHeaderStripSize.width, kHeaderStripSize.height });
    return grid;
}

// Every render asks for each visible header's layout again; the shared
// cache builds them on the first render only.
void BM_DataGridHeaderStripRender(benchmark::State& state)
{
    // Declared before the grid, so it is in place while the grid is built and is destroyed after
    // it.
    BenchTextServices services;
    const std::shared_ptr<DataGrid> grid = MakeHeaderStripGrid();
    DataGridColumnHeadersPresenter& headers = *grid->GetColumnHeadersPresenterPart();
    Bench::BenchCairoCanvas canvas(static_cast<int>(kHeaderStripSize.width), static_cast<int>(kHeaderStripSize.height));

    headers.Render(canvas.BeginFrame());
    // The caches start empty with this benchmark, so this total also includes misses from building
    // and laying out the grid, if there were any.
    const std::uint64_t builtFirst = services.layouts.GetMisses();
    std::int64_t renders = 0;
    for (auto _ : state) {
        headers.Render(canvas.BeginFrame());
        ++renders;
    }
    // Only misses after the first render remain; a value above zero means that layouts were built
    // again.
    const std::uint64_t builtLater = services.layouts.GetMisses() - builtFirst;
    // Worked out from the constants, 1000 / 100 = 10, and not counted from what was drawn.
    state.counters["visibleHeaders"] = kHeaderStripSize.width / kHeaderStripColumnWidth;
    state.counters["layoutsBuiltFirstRender"] = static_cast<double>(builtFirst);
    // The check avoids a division by zero when the loop did not run.
    state.counters["layoutsBuiltPerLaterRender"]
        = renders > 0 ? static_cast<double>(builtLater) / static_cast<double>(renders) : 0.0;
}
BENCHMARK(BM_DataGridHeaderStripRender);

// The same strip without the application's caches: every render builds
// the visible headers' layouts and no others.
void BM_DataGridHeaderStripRenderWithoutTextServices(benchmark::State& state)
{
    // No text services are created here, and no render precedes the loop because there is no
    // shared cache to fill.
    const std::shared_ptr<DataGrid> grid = MakeHeaderStripGrid();
    DataGridColumnHeadersPresenter& headers = *grid->GetColumnHeadersPresenterPart();
    Bench::BenchCairoCanvas canvas(static_cast<int>(kHeaderStripSize.width), static_cast<int>(kHeaderStripSize.height));
    for (auto _ : state)
        headers.Render(canvas.BeginFrame());
}
BENCHMARK(BM_DataGridHeaderStripRenderWithoutTextServices);

} // namespace
} // namespace Tovalin
