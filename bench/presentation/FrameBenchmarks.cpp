// The whole frame pass of a 4K window through its presentation services
// (styles, animation tick, layout rounds, render plan, surface preparation,
// the render-frame bracket and the tree's drawing through the Cairo CPU
// target), each beside a bare target frame with the same damage and drawing.
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"
#include "tovalin/tree/Visual.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {
namespace {

// Measures what a frame costs when little or nothing has changed in a large window of tiles.
// FramePassWindow is root visual, visual host and presentation window in one; its RenderFrame
// drives the target, which calls back into the services to prepare and then draw. BareTargetFrame
// feeds the same kind of target a frame prepared in advance, so the difference between the two is
// the cost of the services and the tree. Both draw into a memory surface that keeps its pixels,
// and a window paints one full frame before it is measured.
constexpr int FramePassWidth = 3840;
constexpr int FramePassHeight = 2160;
constexpr double FramePassTileSide = 64.0;
// Leaves a gap of 4 between tiles. 3840 / 68 gives 56 whole columns and 2160 / 68 gives 31 whole
// rows, 1736 tiles in all.
constexpr double FramePassTilePitch = 68.0;
const Color FramePassBackground = Color::FromArgb(255, 24, 24, 28);
const Color FramePassTileColor = Color::FromArgb(255, 200, 120, 40);

// Lends one retained 4K buffer that can be presented in parts.
class FramePassSurface final : public IWindowRenderSurface, public ICpuFrameProvider, public ICpuPresentationFrame {
public:
    FramePassSurface() : m_pixels(std::size_t(FramePassWidth) * FramePassHeight * 4) { }

    CpuFrameFormat GetCpuFrameFormat() const override { return { 1, 1 }; }
    // The surface lends itself as the frame, so acquiring one allocates nothing and the surface
    // must outlive the target that uses it.
    CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest&) override { return { this, 0 }; }
    // Describes tightly packed rows of 15360 bytes, 33177600 in all. The method is const but the
    // target draws through the pointer, hence the cast; the vector is not resized, so the pointer
    // stays valid.
    CpuFrameDescription Describe() const override
    {
        return { FramePassWidth, FramePassHeight, std::uint64_t(FramePassWidth) * 4, m_pixels.size(), 0,
            const_cast<std::uint8_t*>(m_pixels.data()) };
    }
    // With the constant generation below, this tells the target that the buffer still holds the
    // last frame, so a frame may repaint its damage alone.
    bool HasRetainedContent() const override { return true; }
    std::uint64_t Generation() const override { return 1; }
    // Nothing is copied to a screen, so the measured time holds no window system cost.
    std::uint8_t Present(const FrameDamage&) override { return 0; }
    void Discard() override { }

private:
    std::vector<std::uint8_t> m_pixels;
};

// How a parent draws its children.
enum class ChildDrawing {
    // Through RenderVisualChildren: children the damage misses are passed over.
    SkipMissed,
    // RenderChild for each child, which culls them one by one.
    VisitEach,
};

// A visual that fills its bounds and then draws its children.
class FramePassTile : public Visual {
public:
    explicit FramePassTile(Color color, ChildDrawing drawing = ChildDrawing::SkipMissed)
        : m_color(color)
        , m_drawing(drawing)
    {
    }

    // Paints its own background first so that the children end up on top. A colour with zero alpha
    // skips the fill.
    void Render(DrawingContext& context) override
    {
        if (m_color.a != 0)
            context.FillRectangle(GetLocalBounds(), m_color);
        if (m_drawing == ChildDrawing::SkipMissed) {
            RenderVisualChildren(context);
            return;
        }
        // Walks a snapshot and asks whether each entry is still current before drawing it, so the
        // loop does not depend on the live child list.
        const VisualChildrenSnapshot children = SnapshotVisualChildrenInZOrder();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (children.IsCurrent(index))
                RenderChild(*children.At(index).child, context);
        }
    }

private:
    Color m_color;
    ChildDrawing m_drawing;
};

// A 4K window of 56 x 31 tiles of 64 x 64 with its own presentation
// services, so that a frame is the whole pass: styles, animation tick,
// layout rounds, render plan, surface preparation and drawing.
class FramePassWindow final : public FramePassTile, public IVisualRoot, public IPresentationWindow {
public:
    // Builds a window ready to be measured. The services are made, attached and activated before
    // the tiles are added, because the visual root's notifications go through m_services without a
    // null check.
    static std::shared_ptr<FramePassWindow> Create(ChildDrawing drawing = ChildDrawing::SkipMissed)
    {
        auto window = std::make_shared<FramePassWindow>(drawing);
        window->m_services = std::make_unique<PresentationServices>(*window);
        window->m_services->Attach();
        window->m_services->SetPresentationActive(true);
        window->AddTiles();
        // The callbacks hold a raw pointer because they are stored in the window itself: a shared
        // pointer would make the window own itself and it would not be destroyed.
        window->m_callbacks.Prepare = [raw = window.get()](const RenderTargetFrameInfo& info) {
            return raw->m_services->PrepareRenderFrame(info);
        };
        window->m_callbacks.Draw = [raw = window.get()](DrawingContext& context, PreparedPresentationFrame& prepared) {
            return raw->m_services->RenderFrame(context, prepared);
        };
        window->RenderFrame(); // the first frame lays out and paints everything
        return window;
    }

    // Leaves m_services empty, so a window has to come from Create; the destructor too relies on
    // the services being there.
    explicit FramePassWindow(ChildDrawing drawing)
        : FramePassTile(Color {}, drawing)
        , m_dispatcherHandle(m_dispatcher.GetHandle())
        , m_target(&m_surface)
    {
        m_request.size = PixelSize { FramePassWidth, FramePassHeight };
        m_request.background = FramePassBackground;
    }

    // Disposes of the services while the window's members, which they reach through its
    // interfaces, are still alive.
    ~FramePassWindow() override { m_services->Dispose(); }

    // Renders on the calling thread, then runs what is queued on the dispatcher, so work a frame
    // posts there is paid for in the same iteration and does not pile up.
    void RenderFrame()
    {
        m_target.Render(m_request, m_callbacks);
        m_dispatcher.ProcessQueue();
    }
    void InvalidateTile(std::size_t index) { m_tiles[index]->InvalidateVisual(); }
    // Moves a tile by its arrange, which drops the bounds caches above it.
    void NudgeTile(std::size_t index, double dx)
    {
        const Rect slot = m_tiles[index]->GetLastArrangeSlot();
        m_tiles[index]->Arrange(Rect { slot.x + dx, slot.y, slot.width, slot.height });
    }
    // Useful after a frame has drawn the tile, which Create has already seen to.
    Rect TileBounds(std::size_t index) const { return m_tiles[index]->GetLastRenderedBounds(); }

    // IPresentationWindow
    Visual& GetPresentationRoot() override { return *this; }
    IVisualRoot& GetPresentationVisualRoot() override { return *this; }
    Dispatcher& GetWindowDispatcher() const override { return m_dispatcher; }
    DispatcherHandle GetWindowDispatcherHandle() const override { return m_dispatcherHandle; }
    bool HasNativeWindow() const override { return true; }
    // Frames come from explicit RenderFrame calls, so an invalidation marks work but schedules
    // nothing.
    void RequestBackendFrame() override { }
    int RequestFrameTick() override { return 1; }
    void StopFrameClock() override { }
    std::optional<DpiScale> GetBackendDpiScale() const override { return DpiScale {}; }
    std::optional<PixelSize> GetBackendClientPixelSize() const override { return m_request.size; }
    Size GetRequestedClientSize() const override { return Size { FramePassWidth, FramePassHeight }; }
    Thickness GetDecorationInsets() const override { return {}; }
    void ApplyFitToContent(Size) override { }

    // IVisualRoot: the tiles report to the services, as a window's elements do.
    const DispatcherHandle* GetDispatcher() const override { return &m_dispatcherHandle; }
    PresentationServices* GetPresentationServices() const override { return m_services.get(); }
    IAnimationHost* GetAnimationHost() const override { return m_services.get(); }
    DpiScale GetRenderScaling() const override { return DpiScale {}; }
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        // The cast carries the number over unchanged, so the two enums must keep matching values
        // for the kinds passed here.
        m_services->InvalidateElement(visual, static_cast<FrameInvalidationKind>(kind));
    }
    void OnVisualDetached(Visual& visual) override { m_services->OnElementDetached(visual); }
    void OnVisualDetachedNoThrow(Visual&) noexcept override { }
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) override
    {
        m_services->QueueStyleUpdate(element, scope, reason, change);
        return true;
    }
    // Batches are not tracked: a style update goes to the services as soon as it is queued.
    void BeginStyleUpdateBatch() override { }
    void EndStyleUpdateBatch() override { }
    void NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args) override
    {
        m_services->NotifyPropertyChanged(element, args);
    }
    void NotifyPopupGeometryChanged(Visual&) override { }
    void RevalidateFocus(Visual&) override { }

protected:
    // Places the tiles row by row with the same loop bounds as AddTiles. The two must change
    // together, or index would run past m_tiles or leave tiles unplaced. The grid ignores
    // finalRect, and arranging the window puts a nudged tile back in its slot.
    void ArrangeCore(Rect finalRect) override
    {
        Visual::ArrangeCore(finalRect);
        std::size_t index = 0;
        for (int row = 0; (row + 1) * FramePassTilePitch <= FramePassHeight; ++row) {
            for (int column = 0; (column + 1) * FramePassTilePitch <= FramePassWidth; ++column) {
                m_tiles[index++]->Arrange(
                    Rect { column * FramePassTilePitch, row * FramePassTilePitch, FramePassTileSide, FramePassTileSide });
            }
        }
    }

private:
    // Adds tiles in row order, so a tile's index is row * 56 + column. The tree holds them as
    // children, and m_tiles keeps them reachable by index.
    void AddTiles()
    {
        for (int row = 0; (row + 1) * FramePassTilePitch <= FramePassHeight; ++row) {
            for (int column = 0; (column + 1) * FramePassTilePitch <= FramePassWidth; ++column) {
                auto tile = std::make_shared<FramePassTile>(FramePassTileColor);
                AddVisualChild(tile);
                m_tiles.push_back(std::move(tile));
            }
        }
    }

    // Mutable because the const GetWindowDispatcher returns a plain reference.
    mutable Dispatcher m_dispatcher;
    DispatcherHandle m_dispatcherHandle;
    std::unique_ptr<PresentationServices> m_services;
    // Declared before the target, which holds its address, so that the target is destroyed first.
    FramePassSurface m_surface;
    Rendering::Cairo::CairoCpuRenderTarget m_target;
    std::vector<std::shared_ptr<FramePassTile>> m_tiles;
    RenderTargetCallbacks m_callbacks;
    RenderTargetRequest m_request;
};

// The target alone: a fixed prepared frame and, when there is damage, one fill.
class BareTargetFrame {
public:
    // Takes the damage by pointer so that null can mean none. The rectangle is copied during
    // construction and need not outlive it.
    explicit BareTargetFrame(const Rect* damage)
        : m_target(&m_surface)
    {
        m_frame.background = FramePassBackground;
        // Claims a retained buffer and no full redraw, so the target has the given damage alone to
        // deal with.
        m_frame.fullRedraw = false;
        m_frame.hasRetainedContent = true;
        if (damage != nullptr) {
            // The damage is recorded in layout units for the render frame and in pixels for the
            // target; at a scale of 1.0 the two use the same coordinates.
            m_frame.redrawBounds = *damage;
            m_frame.damage.Add(*damage);
            m_damage.rects.Add(PixelRect::FromScaledRect(*damage, 1.0, 1.0, FramePassWidth, FramePassHeight));
            m_fill = *damage;
        }
        // Wraps the stored members anew for each frame, without styles, layout or a render plan.
        // Both callbacks capture this, so the object must stay where it was built.
        m_callbacks.Prepare = [this](const RenderTargetFrameInfo&) {
            return PreparedPresentationFrame(m_damage, m_frame, m_host);
        };
        m_callbacks.Draw = [this](DrawingContext& context, PreparedPresentationFrame& prepared) {
            context.BeginRenderFrame(prepared.renderFrame);
            // m_fill is set only when damage was given, so a frame without damage opens and closes
            // the bracket and draws nothing.
            if (Rect::HasArea(m_fill))
                context.FillRectangle(m_fill, FramePassTileColor);
            context.EndRenderFrame();
            return PresentationTransaction(prepared);
        };
        m_request.size = PixelSize { FramePassWidth, FramePassHeight };
        m_request.background = FramePassBackground;
    }

    void RenderFrame() { m_target.Render(m_request, m_callbacks); }

private:
    // Commit and Abort do nothing, so finishing a transaction adds no bookkeeping to the bare
    // frame.
    class NoWorkHost final : public PresentationTransactionHost {
    public:
        void Commit() override { }
        void Abort() override { }
    };

    FramePassSurface m_surface;
    NoWorkHost m_host;
    Rendering::Cairo::CairoCpuRenderTarget m_target;
    PresentationRenderFrame m_frame;
    FrameDamage m_damage;
    Rect m_fill;
    RenderTargetCallbacks m_callbacks;
    RenderTargetRequest m_request;
};

// 600 = 10 * 56 + 40, so this is row 10, column 40, with its slot at x = 2720, y = 680: well
// inside the window.
constexpr std::size_t FramePassDirtyTile = 600;

// Shows the fixed price of a pass that finds nothing to repaint, since Create has already painted
// the first frame.
void BM_FramePassNothingDirty(benchmark::State& state)
{
    const auto window = FramePassWindow::Create();
    for (auto _ : state)
        window->RenderFrame();
}
BENCHMARK(BM_FramePassNothingDirty)->Unit(benchmark::kMicrosecond);

void BM_FramePassNothingDirtyBareTarget(benchmark::State& state)
{
    BareTargetFrame frame(nullptr);
    for (auto _ : state)
        frame.RenderFrame();
}
BENCHMARK(BM_FramePassNothingDirtyBareTarget)->Unit(benchmark::kMicrosecond);

// The invalidation is inside the loop because rendering uses it up; without it, later iterations
// would measure a clean frame.
void BM_FramePassOneDirty64(benchmark::State& state)
{
    const auto window = FramePassWindow::Create();
    for (auto _ : state) {
        window->InvalidateTile(FramePassDirtyTile);
        window->RenderFrame();
    }
}
BENCHMARK(BM_FramePassOneDirty64)->Unit(benchmark::kMicrosecond);

// The same frame with a root that hands every child to RenderChild to be culled.
void BM_FramePassOneDirty64VisitingEachChild(benchmark::State& state)
{
    const auto window = FramePassWindow::Create(ChildDrawing::VisitEach);
    for (auto _ : state) {
        window->InvalidateTile(FramePassDirtyTile);
        window->RenderFrame();
    }
}
BENCHMARK(BM_FramePassOneDirty64VisitingEachChild)->Unit(benchmark::kMicrosecond);

// One tile moves a little every frame, so the root's cached child bounds are
// built anew each time.
void BM_FramePassOneMovingTile(benchmark::State& state)
{
    // The benchmark argument is the enum's number: 0 for SkipMissed, 1 for VisitEach.
    const auto window = FramePassWindow::Create(static_cast<ChildDrawing>(state.range(0)));
    double dx = 1.0;
    for (auto _ : state) {
        window->NudgeTile(FramePassDirtyTile, dx);
        // Flipping the sign moves the tile between x = 2720 and 2721, so its slot changes every
        // frame and yet it does not drift across its neighbours.
        dx = -dx;
        window->RenderFrame();
    }
}
BENCHMARK(BM_FramePassOneMovingTile)
    ->Arg(static_cast<int>(ChildDrawing::SkipMissed))
    ->Arg(static_cast<int>(ChildDrawing::VisitEach))
    ->Unit(benchmark::kMicrosecond);

// The window that supplies the bounds is a temporary, gone before the loop starts; its rectangle
// is returned by value and stays in damage.
void BM_FramePassOneDirty64BareTarget(benchmark::State& state)
{
    // The same damage the frame pass computes: the tile's drawn bounds.
    const Rect damage = FramePassWindow::Create()->TileBounds(FramePassDirtyTile);
    BareTargetFrame frame(&damage);
    for (auto _ : state)
        frame.RenderFrame();
}
BENCHMARK(BM_FramePassOneDirty64BareTarget)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
