// A 3840 x 2160 canvas window whose ink surface holds 1,000 committed pen
// strokes (50 points, 4 units wide, no fading), drawn through the Cairo CPU
// target into a retained buffer; presenting does nothing. Each frame is the
// window's whole work: pointer input routed to the surface, its invalidation,
// and the frame pass. Beside them, raw Cairo re-stroking the same 1,000
// polylines, clipped to a pen move's damage and unclipped.
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/canvas/InkNoteMeasurement.h"
#include "app/canvas/InkSurface.h"
#include "app/ink/InkMosaicSource.h"
#include "app/ink/InkToolStyles.h"
#include "bench/HeapCounter.h"
#include "bench/PastedText.h"
#include "bench/PeakResidentSize.h"
#include "tests/support/ImmediateTextClipboard.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"
#include "tovalin/rendering/cairo/CairoReference.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Point;

constexpr std::int32_t InkBenchWidth = 3840;
constexpr std::int32_t InkBenchHeight = 2160;
constexpr int InkBenchStrokes = 1000;
constexpr int InkBenchPointsPerStroke = 50;
constexpr double InkBenchThickness = 4.0;
// A pen stroke is restarted after this many moves, so that the pending
// stroke stays as long as a real one.
constexpr int InkBenchMovesPerStroke = 48;

// 1,000 squiggles of 50 points each, spread over the whole window.
std::vector<std::vector<Point>> InkBenchPolylines()
{
    std::mt19937 random(27);
    std::uniform_real_distribution<double> startX(60.0, InkBenchWidth - 260.0);
    std::uniform_real_distribution<double> startY(60.0, InkBenchHeight - 260.0);
    std::uniform_real_distribution<double> step(-3.0, 7.0);
    std::vector<std::vector<Point>> lines;
    for (int line = 0; line < InkBenchStrokes; ++line) {
        std::vector<Point> points;
        Point at { startX(random), startY(random) };
        for (int i = 0; i < InkBenchPointsPerStroke; ++i) {
            points.push_back(at);
            at = Point { at.x + step(random), at.y + step(random) };
        }
        lines.push_back(std::move(points));
    }
    return lines;
}

// Lends one retained 4K buffer that can be presented in parts; presenting does nothing.
class InkBenchSurface final : public Tovalin::IWindowRenderSurface,
                              public Tovalin::ICpuFrameProvider,
                              public Tovalin::ICpuPresentationFrame {
public:
    InkBenchSurface() : m_pixels(std::size_t(InkBenchWidth) * InkBenchHeight * 4) { }

    Tovalin::CpuFrameFormat GetCpuFrameFormat() const override { return { 1, 1 }; }
    Tovalin::CpuFrameAcquireResult AcquireFrame(const Tovalin::CpuFrameRequest&) override { return { this, 0 }; }
    Tovalin::CpuFrameDescription Describe() const override
    {
        return { InkBenchWidth, InkBenchHeight, std::uint64_t(InkBenchWidth) * 4, m_pixels.size(), 0,
            const_cast<std::uint8_t*>(m_pixels.data()) };
    }
    bool HasRetainedContent() const override { return true; }
    std::uint64_t Generation() const override { return 1; }
    std::uint8_t Present(const Tovalin::FrameDamage&) override { return 0; }
    void Discard() override { }

private:
    std::vector<std::uint8_t> m_pixels;
};

// A drawing canvas shown on the fake backend, its document full of ink
// unless it is asked to start empty.
class InkBenchCanvas {
public:
    // Themed, the canvas gives a text note the program's look: its box, its
    // scroll viewer and its presenter.
    explicit InkBenchCanvas(bool withInk = true, bool themed = false)
        : m_target(&m_surface)
    {
        if (themed)
            app.application->SetTheme(std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(
                Tovalin::Themes::Fluent::FluentThemeOptions { 1, {}, false }));
        for (const std::vector<Point>& line : withInk ? InkBenchPolylines() : std::vector<std::vector<Point>> {}) {
            InkStroke stroke;
            stroke.kind = InkTool::Pen;
            stroke.points = line;
            stroke.thickness = InkBenchThickness;
            document->AddStroke(std::move(stroke), InkFadeMode::Off, clock.NowNanoseconds());
        }
        app.platformBackend->onWindowBackendCreated = [](Tovalin::Testing::FakeWindowBackend& backend) {
            // Level 1: the backend blends the window over the desktop, as a canvas needs.
            backend.transparencyLevel = static_cast<Tovalin::WindowTransparencyLevel>(1);
            backend.clientPixelSize = { InkBenchWidth, InkBenchHeight };
        };
        Tovalin::PlatformDisplay display;
        display.Id = "BENCH";
        display.Name = "Bench";
        display.Size = { double(InkBenchWidth), double(InkBenchHeight) };
        window = std::make_shared<InkCanvasWindow>(std::move(display), document);
        surface = &window->GetSurface();
        window->ApplyMode(true, InkBoardMode::None);
        window->Show(false);
        m_callbacks.Prepare = [this](const Tovalin::RenderTargetFrameInfo& info) { return Backend().SendPrepare(info); };
        m_callbacks.Draw = [this](Tovalin::DrawingContext& context, Tovalin::PreparedPresentationFrame& prepared) {
            return Backend().SendRender(context, prepared);
        };
        m_request.size = Tovalin::PixelSize { InkBenchWidth, InkBenchHeight };
        RenderFrame();
    }

    ~InkBenchCanvas()
    {
        window->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Tovalin::Testing::FakeWindowBackend& Backend() const
    {
        return Tovalin::Testing::WindowTestApplication::BackendOf(*window);
    }

    void RenderFrame() { m_target.Render(m_request, m_callbacks); }

    void SendPointer(Tovalin::PointerAction action, Point position)
    {
        Tovalin::PointerInputPoint point;
        point.action = action;
        point.position = position;
        point.changedButton = action == Tovalin::PointerAction::Move ? Tovalin::PointerButton::None : Tovalin::PointerButton::Left;
        point.clickCount = action == Tovalin::PointerAction::Press ? 1 : 0;
        point.pointerId = 1;
        point.isPrimary = true;
        Tovalin::PointerInputFrame frame;
        frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t { 1 });
        frame.header.deviceId = 1;
        m_timestamp += 8000;
        frame.header.timestamp = m_timestamp;
        frame.points = &point;
        frame.count = 1;
        Backend().SendPointerFrame(frame);
    }

    Tovalin::Testing::WindowTestApplication app;
    Tovalin::Testing::ManualSteadyClock clock;
    std::shared_ptr<InkDocument> document = std::make_shared<InkDocument>(clock);
    std::shared_ptr<InkCanvasWindow> window;
    InkSurface* surface = nullptr;

private:
    InkBenchSurface m_surface;
    Tovalin::Rendering::Cairo::CairoCpuRenderTarget m_target;
    Tovalin::RenderTargetCallbacks m_callbacks;
    Tovalin::RenderTargetRequest m_request;
    std::uint64_t m_timestamp = 0;
};

// A pen stroke drawn in the middle of the ink: one move routed to the
// surface and the frame that shows it.
void BM_InkCanvasPenMove(benchmark::State& state)
{
    InkBenchCanvas canvas;
    const Point start { InkBenchWidth / 2.0, InkBenchHeight / 2.0 };
    Point at = start;
    int moves = 0;
    canvas.SendPointer(Tovalin::PointerAction::Press, at);
    canvas.RenderFrame();
    for (auto _ : state) {
        if (++moves == InkBenchMovesPerStroke) {
            state.PauseTiming();
            canvas.surface->Escape();
            at = start;
            moves = 0;
            canvas.SendPointer(Tovalin::PointerAction::Press, at);
            canvas.RenderFrame();
            state.ResumeTiming();
        }
        at = Point { at.x + 6.0, at.y + ((moves & 1) != 0 ? 4.0 : -3.0) };
        canvas.SendPointer(Tovalin::PointerAction::Move, at);
        canvas.RenderFrame();
    }
    canvas.SendPointer(Tovalin::PointerAction::Release, at);
}
BENCHMARK(BM_InkCanvasPenMove)->Unit(benchmark::kMicrosecond);

// The whole window drawn again, as when the board is toggled or the marks are shown again.
void BM_InkCanvasFullRedraw(benchmark::State& state)
{
    InkBenchCanvas canvas;
    bool board = false;
    for (auto _ : state) {
        board = !board;
        canvas.surface->SetBoardMode(board ? InkBoardMode::Whiteboard : InkBoardMode::None);
        canvas.RenderFrame();
    }
}
BENCHMARK(BM_InkCanvasFullRedraw)->Unit(benchmark::kMillisecond);

// The first frame after undoing the stroke just drawn: the layer mends the
// area that stroke covered.
void BM_InkCanvasFirstFrameAfterUndoingTheLastStroke(benchmark::State& state)
{
    InkBenchCanvas canvas;
    const Point middle { InkBenchWidth / 2.0, InkBenchHeight / 2.0 };
    for (auto _ : state) {
        state.PauseTiming();
        canvas.SendPointer(Tovalin::PointerAction::Press, middle);
        for (int i = 1; i < InkBenchPointsPerStroke; ++i)
            canvas.SendPointer(Tovalin::PointerAction::Move, Point { middle.x + 4.0 * i, middle.y + ((i & 1) != 0 ? 3.0 : 0.0) });
        canvas.SendPointer(Tovalin::PointerAction::Release, Point { middle.x + 200.0, middle.y });
        canvas.RenderFrame();
        state.ResumeTiming();
        canvas.document->Undo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
    }
}
BENCHMARK(BM_InkCanvasFirstFrameAfterUndoingTheLastStroke)->Unit(benchmark::kMillisecond);

// The first frame after undoing a stroke the layer was built with: the
// layer mends the stroke's area from the strokes that meet it.
void BM_InkCanvasFirstFrameAfterUndoingAnOlderStroke(benchmark::State& state)
{
    InkBenchCanvas canvas;
    for (auto _ : state) {
        canvas.document->Undo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
        state.PauseTiming();
        canvas.document->Redo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InkCanvasFirstFrameAfterUndoingAnOlderStroke)->Unit(benchmark::kMillisecond);

// The first frame after redoing that stroke: drawn onto the layer again.
void BM_InkCanvasFirstFrameAfterRedoingAnOlderStroke(benchmark::State& state)
{
    InkBenchCanvas canvas;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.document->Undo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
        state.ResumeTiming();
        canvas.document->Redo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
    }
}
BENCHMARK(BM_InkCanvasFirstFrameAfterRedoingAnOlderStroke)->Unit(benchmark::kMillisecond);

// The first frame after undoing the deletion of a stroke in the middle of
// the ink (deleted again between iterations, not measured).
void BM_InkCanvasFirstFrameAfterRestoringADeletedMiddleStroke(benchmark::State& state)
{
    InkBenchCanvas canvas;
    const std::uint64_t middle = InkBenchStrokes / 2;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.document->DeleteStrokes(std::span<const std::uint64_t>(&middle, 1));
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
        state.ResumeTiming();
        canvas.document->Undo();
        canvas.surface->RefreshFromDocument();
        canvas.RenderFrame();
    }
}
BENCHMARK(BM_InkCanvasFirstFrameAfterRestoringADeletedMiddleStroke)->Unit(benchmark::kMillisecond);

// One mosaic drag with the widest brush across an empty 4K canvas, each move
// with its frame: the press, as many moves of 3 units to the right as the
// argument says, the release. Its time over the moves is the cost of one move;
// a drag four times as long should cost four times as much.
void BM_InkCanvasMosaicDrag(benchmark::State& state)
{
    const auto moves = static_cast<int>(state.range(0));
    InkBenchCanvas canvas(false);
    InkToolStyles styles;
    styles.mosaicWidth = 44;
    canvas.window->SetToolStyles(styles);
    canvas.window->SetTool(InkTool::Mosaic);
    canvas.window->SetMosaicSource(InkMosaicSource::CreateUniform(
        Tovalin::Color::FromArgb(255, 90, 120, 150), Tovalin::Size { double(InkBenchWidth), double(InkBenchHeight) }));
    const Point start { 60.0, InkBenchHeight / 2.0 };
    for (auto _ : state) {
        Point at = start;
        canvas.SendPointer(Tovalin::PointerAction::Press, at);
        canvas.RenderFrame();
        for (int move = 0; move < moves; ++move) {
            at = Point { at.x + 3.0, at.y };
            canvas.SendPointer(Tovalin::PointerAction::Move, at);
            canvas.RenderFrame();
        }
        state.PauseTiming();
        // The stroke goes to the controller, which this canvas has not: it is dropped.
        canvas.SendPointer(Tovalin::PointerAction::Release, at);
        canvas.RenderFrame();
        state.ResumeTiming();
    }
    state.counters["per_move"] = benchmark::Counter(
        double(moves), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InkCanvasMosaicDrag)->Arg(305)->Arg(1220)->Unit(benchmark::kMillisecond);

// Raw Cairo: the 1,000 polylines stroked with round caps and joins into a
// 4K image, clipped to a rectangle or not at all.
class InkBenchRawCairo {
public:
    InkBenchRawCairo()
        : m_lines(InkBenchPolylines())
        , m_surface(Tovalin::Rendering::Cairo::CairoSurfaceRef::Adopt(
              cairo_image_surface_create(CAIRO_FORMAT_ARGB32, InkBenchWidth, InkBenchHeight)))
        , m_cairo(Tovalin::Rendering::Cairo::CairoContextRef::Adopt(cairo_create(m_surface.Get())))
    {
    }

    void Stroke(const Tovalin::Rect* clip)
    {
        cairo_t* cairo = m_cairo.Get();
        cairo_save(cairo);
        if (clip != nullptr) {
            cairo_rectangle(cairo, clip->x, clip->y, clip->width, clip->height);
            cairo_clip(cairo);
        }
        cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cairo);
        cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cairo, 1.0, 72.0 / 255.0, 72.0 / 255.0, 1.0);
        cairo_set_line_width(cairo, InkBenchThickness);
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
        for (const std::vector<Point>& line : m_lines) {
            cairo_move_to(cairo, line.front().x, line.front().y);
            for (std::size_t i = 1; i < line.size(); ++i)
                cairo_line_to(cairo, line[i].x, line[i].y);
            cairo_stroke(cairo);
        }
        cairo_restore(cairo);
        cairo_surface_flush(m_surface.Get());
    }

private:
    std::vector<std::vector<Point>> m_lines;
    Tovalin::Rendering::Cairo::CairoSurfaceRef m_surface;
    Tovalin::Rendering::Cairo::CairoContextRef m_cairo;
};

// The damage of one pen move above: a 6 x 4 segment grown by the pen's margin (4 + 2) and the frame's 2.
void BM_InkCanvasRawCairoClippedToPenMove(benchmark::State& state)
{
    InkBenchRawCairo raw;
    const Tovalin::Rect damage { InkBenchWidth / 2.0 - 8.0, InkBenchHeight / 2.0 - 8.0, 6.0 + 16.0, 4.0 + 16.0 };
    for (auto _ : state)
        raw.Stroke(&damage);
}
BENCHMARK(BM_InkCanvasRawCairoClippedToPenMove)->Unit(benchmark::kMicrosecond);

void BM_InkCanvasRawCairoUnclipped(benchmark::State& state)
{
    InkBenchRawCairo raw;
    for (auto _ : state)
        raw.Stroke(nullptr);
}
BENCHMARK(BM_InkCanvasRawCairoUnclipped)->Unit(benchmark::kMillisecond);


// 1 MiB of text (10,486 lines of 100 bytes) pasted into a new text note: the
// insert, the note's new size and the frame that shows it. Counted beside
// the time: the growth of the resident size at its peak and the bytes
// allocated, per paste.
void BM_InkCanvasPasteOneMebibyteIntoATextNote(benchmark::State& state)
{
    InkBenchCanvas canvas(true, true);
    const std::string pasted = Tovalin::Bench::PastedLines(std::size_t { 1 } << 20);
    std::size_t peakGrowthKiB = 0;
    std::size_t allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.window->BeginTextNote(Point { 200.0, 200.0 }, std::nullopt);
        canvas.RenderFrame();
        std::string copy = pasted;
        Tovalin::Bench::ResetPeakResidentSize();
        const std::size_t before = Tovalin::Bench::ResidentSizeKiB();
        const Tovalin::Bench::HeapCount heapBefore = Tovalin::Bench::CurrentHeapCount();
        state.ResumeTiming();
        canvas.window->GetTextNoteEditor()->InsertText(std::move(copy), false);
        canvas.RenderFrame();
        state.PauseTiming();
        allocated = std::max(allocated, (Tovalin::Bench::CurrentHeapCount() - heapBefore).Bytes);
        const std::size_t peak = Tovalin::Bench::PeakResidentSizeKiB();
        peakGrowthKiB = std::max(peakGrowthKiB, peak > before ? peak - before : 0);
        const auto& presenter = canvas.window->GetTextNoteEditor()->GetTextPresenter();
        if (presenter == nullptr || presenter->GetTextLayout().GetText().size() != pasted.size()) {
            state.SkipWithError("the note did not lay the paste out");
            break;
        }
        canvas.window->CancelTextNote();
        canvas.RenderFrame();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowthKiB);
    state.counters["allocated_bytes"] = static_cast<double>(allocated);
}
BENCHMARK(BM_InkCanvasPasteOneMebibyteIntoATextNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ctrl+V of 1 MiB of text (as above) in a new text note, read from the
// clipboard at once: the longest single turn of the window's thread (the
// posted work it runs and the frame after it) from the paste until the note
// shows the text, which is what a hot key during the paste waits for at
// most. Counted beside it: the time until the note shows the text.
void BM_InkCanvasLongestTurnOfAOneMebibytePaste(benchmark::State& state)
{
    InkBenchCanvas canvas(true, true);
    auto clipboard = std::make_shared<Tovalin::Testing::ImmediateTextClipboard>();
    canvas.app.platformBackend->clipboard = clipboard;
    canvas.app.platformBackend->windowClipboard = clipboard;
    clipboard->text = Tovalin::Bench::PastedLines(std::size_t { 1 } << 20);
    double shownMs = 0;
    for (auto _ : state) {
        canvas.window->BeginTextNote(Point { 200.0, 200.0 }, std::nullopt);
        canvas.RenderFrame();
        Tovalin::TextBox& note = *canvas.window->GetTextNoteEditor();
        using Clock = std::chrono::steady_clock;
        const Clock::time_point pasted = Clock::now();
        Clock::duration longest {};
        bool first = true;
        while (note.Text().size() != clipboard->text.size()) {
            if (Clock::now() - pasted > std::chrono::seconds(60)) {
                state.SkipWithError("the paste never went in");
                return;
            }
            if (!first)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::time_point start = Clock::now();
            if (first)
                note.Paste();
            canvas.app.RunPosted();
            canvas.RenderFrame();
            longest = std::max(longest, Clock::now() - start);
            first = false;
        }
        shownMs = std::max(shownMs, std::chrono::duration<double, std::milli>(Clock::now() - pasted).count());
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
        canvas.window->CancelTextNote();
        canvas.RenderFrame();
    }
    state.counters["shown_ms"] = shownMs;
}
BENCHMARK(BM_InkCanvasLongestTurnOfAOneMebibytePaste)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A note holding a 1 MiB paste ends (as a press outside it or Alt+3 ends
// it): the stroke it leaves and the frame that shows it.
void BM_InkCanvasEndANoteOfOneMebibyte(benchmark::State& state)
{
    InkBenchCanvas canvas(true, true);
    const std::string pasted = Tovalin::Bench::PastedLines(std::size_t { 1 } << 20);
    for (auto _ : state) {
        state.PauseTiming();
        canvas.window->BeginTextNote(Point { 200.0, 200.0 }, std::nullopt);
        canvas.RenderFrame();
        canvas.window->GetTextNoteEditor()->InsertText(std::string(pasted), false);
        canvas.RenderFrame();
        state.ResumeTiming();
        canvas.window->CommitTextNote();
        canvas.RenderFrame();
        state.PauseTiming();
        canvas.window->GetDocument()->Clear();
        canvas.RenderFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InkCanvasEndANoteOfOneMebibyte)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys typed into a note before it is filled again.
constexpr int NoteKeysPerRun = 32;

// Lines of a paste that wrap in a note, which is at most some 250
// characters wide at the benchmark's font and display.
constexpr std::size_t NoteWrappingLineBytes = 1000;

// One key typed into a text note that holds a paste of pasted lines (the
// argument's KiB, less room for the keys when the note would be full), at
// its end or at its start: the insert, the note's new size and the frame
// that shows it.
void BenchTypeIntoATextNote(benchmark::State& state, bool atStart, std::size_t lineBytes = 100)
{
    InkBenchCanvas canvas(false, true);
    const std::string pasted = Tovalin::Bench::PastedLines(
        std::min<std::size_t>(std::size_t(state.range(0)) << 10, InkCanvasWindow::TextNoteMaxLength - NoteKeysPerRun),
        lineBytes);
    canvas.window->BeginTextNote(Point { 200.0, 200.0 }, std::nullopt);
    Tovalin::TextBox& note = *canvas.window->GetTextNoteEditor();
    const auto restart = [&] {
        note.SetText(pasted);
        note.MoveCaretTo(atStart ? 0 : static_cast<std::int32_t>(pasted.size()), false);
        canvas.RenderFrame();
    };
    restart();
    int typed = 0;
    for (auto _ : state) {
        note.InsertText("x", true);
        canvas.RenderFrame();
        // The line typed into stays a line's length over a long run.
        if (++typed == NoteKeysPerRun) {
            state.PauseTiming();
            if (note.Text().size() != pasted.size() + NoteKeysPerRun) {
                state.SkipWithError("the note refused a key");
                break;
            }
            restart();
            typed = 0;
            state.ResumeTiming();
        }
    }
    canvas.window->CancelTextNote();
}

void BM_InkCanvasTypeAtTheEndOfATextNote(benchmark::State& state) { BenchTypeIntoATextNote(state, false); }
BENCHMARK(BM_InkCanvasTypeAtTheEndOfATextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_InkCanvasTypeAtTheStartOfATextNote(benchmark::State& state) { BenchTypeIntoATextNote(state, true); }
BENCHMARK(BM_InkCanvasTypeAtTheStartOfATextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same in a note whose every line wraps.
void BM_InkCanvasTypeAtTheEndOfAWrappingTextNote(benchmark::State& state)
{
    BenchTypeIntoATextNote(state, false, NoteWrappingLineBytes);
}
BENCHMARK(BM_InkCanvasTypeAtTheEndOfAWrappingTextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_InkCanvasTypeAtTheStartOfAWrappingTextNote(benchmark::State& state)
{
    BenchTypeIntoATextNote(state, true, NoteWrappingLineBytes);
}
BENCHMARK(BM_InkCanvasTypeAtTheStartOfAWrappingTextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

// The reference beside them: what measuring a note cost on each key when it
// laid out a copy of its whole text at the widest the note may grow.
void BenchMeasureTheWholeTextOfATextNote(benchmark::State& state, std::size_t lineBytes)
{
    InkBenchCanvas canvas(false, true);
    const std::string pasted = Tovalin::Bench::PastedLines(std::size_t(state.range(0)) << 10, lineBytes);
    canvas.window->BeginTextNote(Point { 200.0, 200.0 }, std::nullopt);
    Tovalin::TextBox& note = *canvas.window->GetTextNoteEditor();
    note.SetText(pasted);
    canvas.RenderFrame();
    const Tovalin::Thickness padding = note.GetPadding();
    const double measuringWidth = note.GetMaxWidth() - padding.left - padding.right;
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureNoteText(note, note.Text(), measuringWidth, true));
    canvas.window->CancelTextNote();
}

void BM_InkCanvasMeasureTheWholeTextOfATextNote(benchmark::State& state) { BenchMeasureTheWholeTextOfATextNote(state, 100); }
BENCHMARK(BM_InkCanvasMeasureTheWholeTextOfATextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_InkCanvasMeasureTheWholeTextOfAWrappingTextNote(benchmark::State& state)
{
    BenchMeasureTheWholeTextOfATextNote(state, NoteWrappingLineBytes);
}
BENCHMARK(BM_InkCanvasMeasureTheWholeTextOfAWrappingTextNote)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Scrivlet
