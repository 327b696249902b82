#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentTextControlThemes.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <string>

namespace {

using namespace Tovalin;

constexpr double BenchBoxWidth = 640.0;

std::string TwoThousandLines()
{
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "Line " + std::to_string(line) + " of a long annotation note, wrapped by nothing\n";
    return text;
}

std::shared_ptr<TextBox> MakeBenchTextBox(const std::string& text)
{
    auto box = std::make_shared<TextBox>();
    box->SetAcceptsReturn(true);
    box->SetTemplate(Themes::Fluent::CreateTextBoxTemplate());
    box->ApplyTemplate();
    box->SetText(text);
    box->MoveCaretTo(static_cast<std::int32_t>(text.size()), false);
    return box;
}

// Layout and one frame of the presenter, as a window's frame would run them.
void LayOutAndDraw(TextBox& box)
{
    const Size available { BenchBoxWidth, std::numeric_limits<double>::infinity() };
    box.Measure(available);
    const Size desired = box.GetDesiredSize();
    box.Arrange(Rect { 0.0, 0.0, BenchBoxWidth, desired.height });
    Testing::RecordingDrawingContext context;
    box.GetTextPresenter()->Render(context);
    benchmark::DoNotOptimize(context);
}

// One typed character at the end: the edit hands the presenter a hint, so
// only the last line is formatted again.
void TextBoxTypeOneCharacterAtTheEnd(benchmark::State& state)
{
    const std::string text = TwoThousandLines();
    const auto box = MakeBenchTextBox(text);
    LayOutAndDraw(*box);
    int typed = 0;
    for (auto _ : state) {
        box->InsertText("x", true);
        LayOutAndDraw(*box);
        // Keep the text from growing without bound over a long run.
        if (++typed == 256) {
            state.PauseTiming();
            box->SetText(text);
            box->MoveCaretTo(static_cast<std::int32_t>(text.size()), false);
            LayOutAndDraw(*box);
            typed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(TextBoxTypeOneCharacterAtTheEnd)->Unit(benchmark::kMicrosecond);

// The same change written from outside: no hint, every line is laid out again.
void TextBoxFullRelayoutOfTheSameText(benchmark::State& state)
{
    const std::string text = TwoThousandLines();
    const std::string typed = text + "x";
    const auto box = MakeBenchTextBox(text);
    LayOutAndDraw(*box);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        box->SetText(longer ? typed : text);
        LayOutAndDraw(*box);
    }
}
BENCHMARK(TextBoxFullRelayoutOfTheSameText)->Unit(benchmark::kMicrosecond);

} // namespace
