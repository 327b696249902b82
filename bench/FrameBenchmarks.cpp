// A frame pass over a 4K window (render plan, surface preparation, the
// render-frame bracket and the tree's drawing through the Cairo CPU target),
// each beside a bare target frame with the same damage and drawing.
#include "tovalin/presentation/IVisualRoot.h"
#include "tovalin/presentation/PrepareSurface.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/rendering/DrawingContext.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"
#include "tovalin/tree/Visual.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

// At a pitch of 68 each tile of 64 is followed by a gap of 4 that shows the background.
constexpr int FramePassWidth = 3840;
constexpr int FramePassHeight = 2160;
constexpr double FramePassTileSide = 64.0;
constexpr double FramePassTilePitch = 68.0;
const Color FramePassBackground = Color::FromArgb(255, 24, 24, 28);
const Color FramePassTileColor = Color::FromArgb(255, 200, 120, 40);

// Lends one retained 4K buffer that can be presented in parts.
class FramePassSurface final : public IWindowRenderSurface, public ICpuFrameProvider, public ICpuPresentationFrame {
public:
    // One buffer of 33,177,600 bytes for the surface's whole life, so no frame pays for an
    // allocation.
    FramePassSurface() : m_pixels(std::size_t(FramePassWidth) * FramePassHeight * 4) { }

    CpuFrameFormat GetCpuFrameFormat() const override { return { 1, 1 }; }
    // The surface is its own frame: whatever the request, the same object and buffer are lent
    // again.
    CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest&) override { return { this, 0 }; }
    CpuFrameDescription Describe() const override
    {
        // Rows are 3840 x 4 = 15,360 bytes apart. The cast lets this const method hand out memory
        // the target draws into; the vector itself is not const.
        return { FramePassWidth, FramePassHeight, std::uint64_t(FramePassWidth) * 4, m_pixels.size(), 0,
            const_cast<std::uint8_t*>(m_pixels.data()) };
    }
    // Claims that the last frame's pixels are still there, which holds because the buffer is never
    // swapped or cleared here. Partial redraws depend on it.
    bool HasRetainedContent() const override { return true; }
    std::uint64_t Generation() const override { return 1; }
    // Does nothing, so the timings leave out the cost of bringing pixels to a screen.
    std::uint8_t Present(const FrameDamage&) override { return 0; }
    void Discard() override { }

private:
    std::vector<std::uint8_t> m_pixels;
};

// Answers the tree with defaults and drops its notifications. An invalidation raised by the tree
// therefore does not get to the render manager through this root; the benchmark marks tiles dirty
// itself.
class FramePassVisualRoot final : public IVisualRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return nullptr; }
    PresentationServices* GetPresentationServices() const override { return nullptr; }
    DpiScale GetRenderScaling() const override { return DpiScale {}; }
    void NotifyVisualInvalidated(Visual&, VisualInvalidationKind) override { }
    void OnVisualDetached(Visual&) override { }
    void OnVisualDetachedNoThrow(Visual&) noexcept override { }
    bool QueueStyleUpdate(LogicalObject&, StyleUpdateScope, StyleUpdateReason, StyleStateChange) override { return false; }
    void BeginStyleUpdateBatch() override { }
    void EndStyleUpdateBatch() override { }
    void NotifyPropertyChanged(LogicalObject&, const PropertyChangedEventArgs&) override { }
    void NotifyPopupGeometryChanged(Visual&) override { }
    void RevalidateFocus(Visual&) override { }
};

// A visual that fills its bounds and then draws its children.
class FramePassTile final : public Visual {
public:
    explicit FramePassTile(Color color) : m_color(color) { }

    void Render(DrawingContext& context) override
    {
        // A colour with alpha 0 skips the fill, so such a visual only draws its children.
        if (m_color.a != 0)
            context.FillRectangle(GetLocalBounds(), m_color);
        // Iterates over a snapshot, so a change to the children during drawing cannot upset the
        // loop; entries that are no longer current are passed over.
        const VisualChildrenSnapshot children = SnapshotVisualChildrenInZOrder();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (children.IsCurrent(index))
                RenderChild(*children.At(index).child, context);
        }
    }

private:
    Color m_color;
};

// Ends or aborts the render manager's frame as the target commits or drops it.
class FramePassTransactionHost final : public PresentationTransactionHost {
public:
    explicit FramePassTransactionHost(RenderManager& manager) : m_manager(manager) { }
    void Commit() override { m_manager.EndFrame(); }
    void Abort() override { m_manager.AbortFrame(); }

private:
    RenderManager& m_manager;
};

// A window of 56 x 31 tiles of 64 x 64 and the machinery of its frame pass.
class FramePassWindow {
public:
    // Builds the tree, wires the two callbacks and draws one frame. The callbacks capture this, so
    // the window must stay where it was built.
    FramePassWindow()
        : m_host(m_manager)
        , m_target(&m_surface)
        , m_root(std::make_shared<FramePassTile>(Color {}))
    {
        m_root->AttachToVisualRoot(&m_visualRoot);
        m_root->Arrange(Rect { 0, 0, FramePassWidth, FramePassHeight });
        // Only whole pitches count: 56 x 68 = 3808 fits into 3840 and 57 x 68 = 3876 does not;
        // likewise 31 x 68 = 2108 fits into 2160. That gives 1736 tiles.
        for (int row = 0; (row + 1) * FramePassTilePitch <= FramePassHeight; ++row) {
            for (int column = 0; (column + 1) * FramePassTilePitch <= FramePassWidth; ++column) {
                auto tile = std::make_shared<FramePassTile>(FramePassTileColor);
                m_root->AddVisualChild(tile);
                tile->Arrange(
                    Rect { column * FramePassTilePitch, row * FramePassTilePitch, FramePassTileSide, FramePassTileSide });
                // Stored row by row, so a tile's index is row * 56 + column. The pointer is moved
                // only after its last use above.
                m_tiles.push_back(std::move(tile));
            }
        }
        // Opens the manager's frame and turns its plan into pixel damage and a prepared surface.
        // The host travels with the result, so the transaction can later end or abort the frame
        // opened here.
        m_callbacks.Prepare = [this](const RenderTargetFrameInfo& info) {
            RenderFramePlan plan = m_manager.BeginFrame(false, Rect { 0, 0, FramePassWidth, FramePassHeight });
            PreparedSurface prepared = PrepareSurface(std::move(plan), info, info.scaleX, info.scaleY,
                Size { double(FramePassWidth), double(FramePassHeight) });
            return PreparedPresentationFrame(prepared.pixelDamage, prepared.surface, m_host);
        };
        // Draws the whole tree from the root inside the render-frame bracket; the prepared frame
        // tells the context what is to be redrawn.
        m_callbacks.Draw = [this](DrawingContext& context, PreparedPresentationFrame& prepared) {
            context.BeginRenderFrame(prepared.renderFrame);
            Visual::RenderChild(*m_root, context);
            context.EndRenderFrame();
            return PresentationTransaction(prepared);
        };
        m_request.size = PixelSize { FramePassWidth, FramePassHeight };
        m_request.background = FramePassBackground;
        // Done here so the timed frames can be partial and each tile has drawn bounds for
        // TileBounds to return.
        RenderFrame(); // the first frame is full
    }

    void RenderFrame() { m_target.Render(m_request, m_callbacks); }
    void InvalidateTile(std::size_t index) { m_manager.AddDirtyVisual(*m_tiles[index]); }
    Rect TileBounds(std::size_t index) const { return m_tiles[index]->GetLastRenderedBounds(); }

private:
    // The members are declared in order of dependence: the host refers to the manager, the target
    // to the surface and the tree to the visual root. Destruction runs the other way, so each goes
    // before what it points to.
    RenderManager m_manager;
    FramePassTransactionHost m_host;
    FramePassSurface m_surface;
    Rendering::Cairo::CairoCpuRenderTarget m_target;
    FramePassVisualRoot m_visualRoot;
    std::shared_ptr<FramePassTile> m_root;
    std::vector<std::shared_ptr<FramePassTile>> m_tiles;
    RenderTargetCallbacks m_callbacks;
    RenderTargetRequest m_request;
};

// The target alone: a fixed prepared frame and, when there is damage, one fill.
class BareTargetFrame {
public:
    // A null damage stands for a frame in which nothing changed: the damage lists stay empty and
    // Draw fills nothing.
    explicit BareTargetFrame(const Rect* damage)
        : m_target(&m_surface)
    {
        m_frame.background = FramePassBackground;
        // A partial frame over retained pixels, the state the full pass is in after its first
        // frame.
        m_frame.fullRedraw = false;
        m_frame.hasRetainedContent = true;
        if (damage != nullptr) {
            m_frame.redrawBounds = *damage;
            m_frame.damage.Add(*damage);
            // The damage is recorded twice, in layout units for the drawing context and in pixels
            // for the target. At scale 1.0 the numbers agree, clipped to the window.
            m_damage.rects.Add(PixelRect::FromScaledRect(*damage, 1.0, 1.0, FramePassWidth, FramePassHeight));
            m_fill = *damage;
        }
        // Returns the same prepared data each time, so no planning is timed.
        m_callbacks.Prepare = [this](const RenderTargetFrameInfo&) {
            return PreparedPresentationFrame(m_damage, m_frame, m_host);
        };
        m_callbacks.Draw = [this](DrawingContext& context, PreparedPresentationFrame& prepared) {
            context.BeginRenderFrame(prepared.renderFrame);
            // Stands in for the tile's drawing: one rectangle in the tile colour, without walking
            // a tree.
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
    // There is no render manager behind this target, so a commit or abort has nothing to close.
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

// Row 10, column 40, as 10 x 56 + 40 = 600: a tile inside the window at x 2720, y 680.
constexpr std::size_t FramePassDirtyTile = 600;

void BM_FramePassNothingDirty(benchmark::State& state)
{
    // Building the tree and drawing the full first frame happen before the loop and are not timed.
    FramePassWindow window;
    for (auto _ : state)
        window.RenderFrame();
}
BENCHMARK(BM_FramePassNothingDirty)->Unit(benchmark::kMicrosecond);

void BM_FramePassNothingDirtyBareTarget(benchmark::State& state)
{
    // The difference to the benchmark above is what planning, preparing and walking the tree cost.
    BareTargetFrame frame(nullptr);
    for (auto _ : state)
        frame.RenderFrame();
}
BENCHMARK(BM_FramePassNothingDirtyBareTarget)->Unit(benchmark::kMicrosecond);

void BM_FramePassOneDirty64(benchmark::State& state)
{
    FramePassWindow window;
    for (auto _ : state) {
        // Marked again before each frame, so every timed pass has a tile to redraw; the marking
        // itself is part of the time.
        window.InvalidateTile(FramePassDirtyTile);
        window.RenderFrame();
    }
}
BENCHMARK(BM_FramePassOneDirty64)->Unit(benchmark::kMicrosecond);

void BM_FramePassOneDirty64BareTarget(benchmark::State& state)
{
    // The same damage the frame pass computes: the tile's drawn bounds.
    const Rect damage = FramePassWindow().TileBounds(FramePassDirtyTile);
    BareTargetFrame frame(&damage);
    for (auto _ : state)
        frame.RenderFrame();
}
BENCHMARK(BM_FramePassOneDirty64BareTarget)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
