/*
 * Times how long new text takes to reach a finished layout through a templated content control,
 * with a plain text block as the yardstick. Both benchmarks fill a stack panel with the same
 * number of elements, lay it out once before timing, and then write rounds of new text with a
 * layout pass after each round. The content control run also remembers which element each
 * presenter shows, so that it can tell text updated in place from an element built anew. Both
 * report seconds per change, so their results can be compared directly.
 */
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/text/TextBlock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr int ContentControlCount = 1000;
constexpr int ChangesPerControl = 100;
// The height is unbounded so that the panel can ask for the full height of its 1,000 children.
constexpr Size PanelSize { 400.0, std::numeric_limits<double>::infinity() };

// The texts a round writes: each differs from the one before it.
std::string ContentPresenterBenchText(int round, int index)
{
    // Round 3 of index 7 gives "Item 7 change 3". Round -1 is kept for the starting text, so round
    // 0 is already a change, and a new iteration goes from "change 99" back to "change 0", which
    // differs too.
    return "Item " + std::to_string(index) + " change " + std::to_string(round);
}

void ContentPresenterBenchLayOut(StackPanel& panel)
{
    panel.Measure(PanelSize);
    // The arranged height comes from the measured result, because the height in PanelSize is
    // infinite and cannot serve as a final size.
    panel.Arrange(Rect { 0, 0, PanelSize.width, panel.GetDesiredSize().height });
}

// A content control whose template is its content presenter alone, bound
// to the control's content.
std::shared_ptr<ContentControl> MakeTextContentControl(int index)
{
    auto control = std::make_shared<ContentControl>();
    control->SetTemplate(ControlTemplate<ContentControl>::Create([](ContentControl&, TemplateBuildContext& context) {
        auto presenter = std::make_shared<ContentPresenter>();
        context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
        context.RegisterPart("PART_ContentPresenter", presenter);
        return std::static_pointer_cast<Visual>(presenter);
    }));
    control->SetContent(ContentValue::FromData(ContentPresenterBenchText(-1, index)));
    return control;
}

// 1,000 content controls with text content, each given new text 100 times
// with a layout pass after every round. The text element must be updated in
// place: every element the presenters show after the first build counts as
// made ("elements_made", expected 0).
void ContentControlTextChanges(benchmark::State& state)
{
    auto panel = std::make_shared<StackPanel>();
    std::vector<std::shared_ptr<ContentControl>> controls;
    for (int index = 0; index < ContentControlCount; ++index) {
        controls.push_back(MakeTextContentControl(index));
        panel->AddChild(controls.back());
    }
    // The first build is paid for here, outside the timed loop, and the presented children are
    // read only after it.
    ContentPresenterBenchLayOut(*panel);
    std::vector<std::shared_ptr<Visual>> shown;
    for (const auto& control : controls) {
        const std::shared_ptr<ContentPresenter> presenter = control->GetPresenter();
        shown.push_back(presenter != nullptr ? presenter->GetPresentedChild() : nullptr);
        // A missing presenter and an empty one both end up as null here. Stopping now lets the
        // timed loop use GetPresenter() without a check of its own.
        if (shown.back() == nullptr) {
            state.SkipWithError("a content control shows no text");
            return;
        }
    }
    std::int64_t made = 0;
    for (auto _ : state) {
        for (int round = 0; round < ChangesPerControl; ++round) {
            for (int index = 0; index < ContentControlCount; ++index)
                controls[index]->SetContent(ContentValue::FromData(ContentPresenterBenchText(round, index)));
            ContentPresenterBenchLayOut(*panel);
            // This comparison is inside the timed loop, so its cost is part of the time per
            // change.
            for (int index = 0; index < ContentControlCount; ++index) {
                std::shared_ptr<Visual> child = controls[index]->GetPresenter()->GetPresentedChild();
                // Identity is compared, not text. The shared pointer in `shown` keeps the earlier
                // element alive, so a new element cannot reappear at the same address and pass for
                // the old one.
                if (child != shown[index]) {
                    ++made;
                    // Remembering the replacement makes each one count once; a single swap
                    // followed by 99 updates in place adds 1, not 100.
                    shown[index] = std::move(child);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    // A total over all iterations, not an average.
    state.counters["elements_made"] = static_cast<double>(made);
    // Seconds per content change, its share of the layout pass included.
    state.counters["time_per_change"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * ContentControlCount * ChangesPerControl,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ContentControlTextChanges)->Unit(benchmark::kMillisecond);

// Beside it: the same rounds written straight into 1,000 text blocks.
void TextBlockTextChanges(benchmark::State& state)
{
    auto panel = std::make_shared<StackPanel>();
    std::vector<std::shared_ptr<TextBlock>> blocks;
    for (int index = 0; index < ContentControlCount; ++index) {
        blocks.push_back(std::make_shared<TextBlock>());
        // The same starting text as the content controls get.
        blocks.back()->SetText(ContentPresenterBenchText(-1, index));
        panel->AddChild(blocks.back());
    }
    ContentPresenterBenchLayOut(*panel);
    for (auto _ : state) {
        for (int round = 0; round < ChangesPerControl; ++round) {
            for (int index = 0; index < ContentControlCount; ++index)
                blocks[index]->SetText(ContentPresenterBenchText(round, index));
            ContentPresenterBenchLayOut(*panel);
        }
        benchmark::ClobberMemory();
    }
    // Two iterations make 200,000 changes; if they took one second, the inverted rate would read 5
    // microseconds.
    state.counters["time_per_change"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * ContentControlCount * ChangesPerControl,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextBlockTextChanges)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
