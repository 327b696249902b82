// Typing into a themed text box of many lines: the box as tall as its text,
// the box of a window's size that scrolls to its caret through its scroll
// viewer, and that box with the whole frame of its Fluent window; each beside
// the same change written from outside, which lays every line out again.

#include "bench/HeapCounter.h"
#include "bench/PastedText.h"
#include "bench/PeakResidentSize.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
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

// A multi-line box with the Fluent theme's template, alone in a Fluent window
// of 640 x 480, which holds it to the window's height.
std::unique_ptr<Testing::FluentControlWindow<TextBox>> MakeBenchTextBox(const std::string& text)
{
    auto window = std::make_unique<Testing::FluentControlWindow<TextBox>>(false, [&](TextBox& box) {
        box.SetAcceptsReturn(true);
        box.SetWidth(BenchBoxWidth);
        box.SetText(text);
    });
    window->control->MoveCaretTo(static_cast<std::int32_t>(text.size()), false);
    window->Settle();
    return window;
}

// Layout and one frame of the presenter, as a window's frame would run them:
// the box as tall as its text, every line shown, or as much as `clip` shows.
void LayOutAndDrawClipped(Testing::FluentControlWindow<TextBox>& window, const std::optional<Rect>& clip)
{
    TextBox& box = *window.control;
    const Size available { BenchBoxWidth, std::numeric_limits<double>::infinity() };
    box.Measure(available);
    const Size desired = box.GetDesiredSize();
    box.Arrange(Rect { 0.0, 0.0, BenchBoxWidth, desired.height });
    Testing::RecordingDrawingContext context;
    if (clip) {
        context.PushClipAxisAlignedRect(*clip);
        context.SetClip(*clip, true);
    }
    box.GetTextPresenter()->Render(context);
    benchmark::DoNotOptimize(context);
}

void LayOutAndDraw(Testing::FluentControlWindow<TextBox>& window) { LayOutAndDrawClipped(window, std::nullopt); }

// The same in a box of a window's size, which its scroll viewer scrolls to
// the caret as typing does.
void LayOutAndDrawInAWindow(Testing::FluentControlWindow<TextBox>& window)
{
    TextBox& box = *window.control;
    box.Measure(Size { BenchBoxWidth, BenchWindowHeight });
    box.Arrange(Rect { 0.0, 0.0, BenchBoxWidth, BenchWindowHeight });
    Testing::RecordingDrawingContext context;
    box.GetTextPresenter()->Render(context);
    benchmark::DoNotOptimize(context);
}

// The same box as tall as its text, drawn as a display of a window's height
// shows it: the frame's clip is the display's top.
void LayOutAndDrawOnADisplay(Testing::FluentControlWindow<TextBox>& window)
{
    LayOutAndDrawClipped(window, Rect { 0.0, 0.0, BenchBoxWidth, BenchWindowHeight });
}

// The window's whole frame: styles, layout and every element drawn on the CPU.
void DrawTheWindow(Testing::FluentControlWindow<TextBox>& window) { window.Settle(); }

using BenchFrame = void (*)(Testing::FluentControlWindow<TextBox>&);

// One typed character at a place in the text: the edit hands the presenter a
// hint, so only the lines around it are formatted again.
void BenchTypeAt(benchmark::State& state, BenchFrame frame, bool middle)
{
    const std::string text = BenchLines(state.range(0));
    const auto window = MakeBenchTextBox(text);
    TextBox& box = *window->control;
    const auto place = static_cast<std::int32_t>(middle ? text.rfind('\n', text.size() / 2) : text.size());
    box.MoveCaretTo(place, false);
    frame(*window);
    int typed = 0;
    for (auto _ : state) {
        box.InsertText("x", true);
        frame(*window);
        // Keep the text from growing without bound over a long run.
        if (++typed == 256) {
            state.PauseTiming();
            box.SetText(text);
            box.MoveCaretTo(place, false);
            frame(*window);
            typed = 0;
            state.ResumeTiming();
        }
    }
}

void BenchTypeAtTheEnd(benchmark::State& state, BenchFrame frame) { BenchTypeAt(state, frame, false); }

// The same change written from outside: no hint, every line is laid out again.
void BenchFullRelayout(benchmark::State& state, BenchFrame frame)
{
    const std::string text = BenchLines(state.range(0));
    const std::string typed = text + "x";
    const auto window = MakeBenchTextBox(text);
    TextBox& box = *window->control;
    frame(*window);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        // A new presenter layout from nothing: the font size goes there and back.
        TextElement::SetFontSize(*box.GetTextPresenter(), longer ? 14.5 : 14.0);
        box.SetText(longer ? typed : text);
        frame(*window);
    }
}

void TextBoxTypeOneCharacterAtTheEnd(benchmark::State& state) { BenchTypeAtTheEnd(state, &LayOutAndDraw); }
BENCHMARK(TextBoxTypeOneCharacterAtTheEnd)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Only the lines a display shows are drawn, however tall the box is.
void TextBoxTypeOneCharacterAtTheEndOfABoxTallerThanItsDisplay(benchmark::State& state)
{
    BenchTypeAtTheEnd(state, &LayOutAndDrawOnADisplay);
}
BENCHMARK(TextBoxTypeOneCharacterAtTheEndOfABoxTallerThanItsDisplay)
    ->Arg(2000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void TextBoxFullRelayoutOfTheSameText(benchmark::State& state) { BenchFullRelayout(state, &LayOutAndDraw); }
BENCHMARK(TextBoxFullRelayoutOfTheSameText)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxTypeOneCharacterAtTheEndInAWindow(benchmark::State& state)
{
    BenchTypeAtTheEnd(state, &LayOutAndDrawInAWindow);
}
BENCHMARK(TextBoxTypeOneCharacterAtTheEndInAWindow)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The middle of the text: every line after the edit moves by one character.
void TextBoxTypeOneCharacterInTheMiddleInAWindow(benchmark::State& state)
{
    BenchTypeAt(state, &LayOutAndDrawInAWindow, true);
}
BENCHMARK(TextBoxTypeOneCharacterInTheMiddleInAWindow)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxFullRelayoutInAWindow(benchmark::State& state) { BenchFullRelayout(state, &LayOutAndDrawInAWindow); }
BENCHMARK(TextBoxFullRelayoutInAWindow)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxTypeOneCharacterWithTheWindowsFrame(benchmark::State& state) { BenchTypeAtTheEnd(state, &DrawTheWindow); }
BENCHMARK(TextBoxTypeOneCharacterWithTheWindowsFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

// 1 MiB of text (10,486 lines of 100 bytes) as a paste inserts it into an
// empty wrapping box as a note holds it: as tall as its text, on a display
// that shows its top. Counted beside the time: the growth of the resident
// size at its peak and the bytes allocated, per paste.
void TextBoxPasteOneMebibyteIntoANote(benchmark::State& state)
{
    const std::string pasted = Bench::PastedLines(std::size_t { 1 } << 20);
    std::size_t peakGrowthKiB = 0;
    std::size_t allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Testing::FluentControlWindow<TextBox>>(false, [&](TextBox& box) {
            box.SetAcceptsReturn(true);
            box.SetTextWrapping(TextWrapping::Wrap);
            box.SetWidth(BenchBoxWidth);
        });
        window->Settle();
        std::string copy = pasted;
        Bench::ResetPeakResidentSize();
        const std::size_t before = Bench::ResidentSizeKiB();
        const Bench::HeapCount heapBefore = Bench::CurrentHeapCount();
        state.ResumeTiming();
        window->control->InsertText(std::move(copy), false);
        LayOutAndDrawOnADisplay(*window);
        state.PauseTiming();
        allocated = std::max(allocated, (Bench::CurrentHeapCount() - heapBefore).Bytes);
        const std::size_t peak = Bench::PeakResidentSizeKiB();
        peakGrowthKiB = std::max(peakGrowthKiB, peak > before ? peak - before : 0);
        window.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowthKiB);
    state.counters["allocated_bytes"] = static_cast<double>(allocated);
}
BENCHMARK(TextBoxPasteOneMebibyteIntoANote)->Unit(benchmark::kMillisecond)->Iterations(3);

// An insert the box refuses at its MaxLength, into a box full to it: the
// 1 MiB of text and the box's own 100,000 lines are looked at no further.
void TextBoxRefusedInsertAtMaxLength(benchmark::State& state)
{
    const std::string text = BenchLines(state.range(0));
    const auto window = MakeBenchTextBox(text);
    TextBox& box = *window->control;
    box.SetMaxLength(static_cast<std::int32_t>(text.size()));
    box.MoveCaretTo(0, false);
    const std::string inserted(std::size_t { 1 } << 20, 'x');
    for (auto _ : state) {
        box.InsertText(inserted, false);
        benchmark::DoNotOptimize(box);
    }
    if (box.Text().size() != text.size())
        state.SkipWithError("the box took text past its MaxLength");
}
BENCHMARK(TextBoxRefusedInsertAtMaxLength)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A reader of the document walking 100 lines down from the top and asking
// each line's range and text in bytes, after one typed character, as a
// screen reader follows a caret through a long note; beside it the same walk
// through the input client's generic view, which reads the whole text per question.
template <bool Generic>
void BenchDocumentViewWalk(benchmark::State& state)
{
    const std::string text = BenchLines(state.range(0));
    const auto window = MakeBenchTextBox(text);
    TextBox& box = *window->control;
    const TextInputClient& generic = box;
    const auto lineIndex = [&](std::int32_t position) {
        const TextOffset offset { position, TextOffsetUnit::Utf8Bytes };
        return Generic ? generic.TextInputClient::GetLineIndex(offset) : box.GetLineIndex(offset);
    };
    const auto lineCount = [&] { return Generic ? generic.TextInputClient::GetLineCount() : box.GetLineCount(); };
    const auto lineRange = [&](std::int32_t line) {
        return Generic ? generic.TextInputClient::GetLineRange(line, TextOffsetUnit::Utf8Bytes)
                       : box.GetLineRange(line, TextOffsetUnit::Utf8Bytes);
    };
    const auto textIn = [&](TextRange range) {
        return Generic ? generic.TextInputClient::GetTextInRange(range) : box.GetTextInRange(range);
    };
    std::size_t read = 0;
    for (auto _ : state) {
        box.InsertText("x", true);
        std::int32_t position = 0;
        for (int step = 0; step < 100; ++step) {
            const std::int32_t line = lineIndex(position);
            if (line + 1 >= lineCount())
                break;
            const TextRange next = lineRange(line + 1);
            read += textIn(next).size();
            position = next.start;
        }
    }
    benchmark::DoNotOptimize(read);
}

void TextBoxDocumentViewWalkOfAHundredLines(benchmark::State& state) { BenchDocumentViewWalk<false>(state); }
BENCHMARK(TextBoxDocumentViewWalkOfAHundredLines)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TextBoxGenericDocumentViewWalkOfAHundredLines(benchmark::State& state) { BenchDocumentViewWalk<true>(state); }
BENCHMARK(TextBoxGenericDocumentViewWalkOfAHundredLines)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
