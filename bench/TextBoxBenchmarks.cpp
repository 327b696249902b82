#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/controls/TextElement.h"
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

constexpr double BenchWindowHeight = 480.0;

std::string BenchLines(std::int64_t count)
{
    std::string text;
    for (std::int64_t line = 0; line < count; ++line)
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

// Layout and one frame of the presenter, as a window's frame would run them:
// the box as tall as its text, every line shown.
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

// The same in a box of a window's size, which scrolls to its caret as typing does.
void LayOutAndDrawInAWindow(TextBox& box)
{
    box.Measure(Size { BenchBoxWidth, BenchWindowHeight });
    box.Arrange(Rect { 0.0, 0.0, BenchBoxWidth, BenchWindowHeight });
    box.GetTextPresenter()->ScrollCaretIntoView();
    Testing::RecordingDrawingContext context;
    box.GetTextPresenter()->Render(context);
    benchmark::DoNotOptimize(context);
}

// One typed character at the end: the edit hands the presenter a hint, so
// only the last line is formatted again.
void BenchTypeAtTheEnd(benchmark::State& state, void (*frame)(TextBox&))
{
    const std::string text = BenchLines(state.range(0));
    const auto box = MakeBenchTextBox(text);
    frame(*box);
    int typed = 0;
    for (auto _ : state) {
        box->InsertText("x", true);
        frame(*box);
        // Keep the text from growing without bound over a long run.
        if (++typed == 256) {
            state.PauseTiming();
            box->SetText(text);
            box->MoveCaretTo(static_cast<std::int32_t>(text.size()), false);
            frame(*box);
            typed = 0;
            state.ResumeTiming();
        }
    }
}

// The same change written from outside: no hint, every line is laid out again.
void BenchFullRelayout(benchmark::State& state, void (*frame)(TextBox&))
{
    const std::string text = BenchLines(state.range(0));
    const std::string typed = text + "x";
    const auto box = MakeBenchTextBox(text);
    frame(*box);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        // A new presenter layout from nothing: the font size goes there and back.
        TextElement::SetFontSize(*box->GetTextPresenter(), longer ? 14.5 : 14.0);
        box->SetText(longer ? typed : text);
        frame(*box);
    }
}

void TextBoxTypeOneCharacterAtTheEnd(benchmark::State& state) { BenchTypeAtTheEnd(state, &LayOutAndDraw); }
BENCHMARK(TextBoxTypeOneCharacterAtTheEnd)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxFullRelayoutOfTheSameText(benchmark::State& state) { BenchFullRelayout(state, &LayOutAndDraw); }
BENCHMARK(TextBoxFullRelayoutOfTheSameText)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxTypeOneCharacterAtTheEndInAWindow(benchmark::State& state)
{
    BenchTypeAtTheEnd(state, &LayOutAndDrawInAWindow);
}
BENCHMARK(TextBoxTypeOneCharacterAtTheEndInAWindow)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxFullRelayoutInAWindow(benchmark::State& state) { BenchFullRelayout(state, &LayOutAndDrawInAWindow); }
BENCHMARK(TextBoxFullRelayoutInAWindow)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
