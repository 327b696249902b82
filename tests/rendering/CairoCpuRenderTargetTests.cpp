/*
 * Drives CairoCpuRenderTarget through whole frames using a fake frame provider and a host that
 * counts commits and aborts. Window ties them together: Render passes a request and two callbacks
 * to the target, Prepare supplies the damage, and Draw paints and returns a transaction. Tests set
 * the provider's results, damage or callbacks before calling Render, then check the status, the
 * counters and the buffer slots. A frame that was acquired must end up presented or discarded,
 * even when an exception escapes.
 */
#include "tests/support/FakeCpuFrameProvider.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"
#include "tovalin/rendering/cairo/CairoRenderDevice.h"
#include "tovalin/tree/DrawingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Tovalin {
namespace {

using Rendering::Cairo::CairoCpuRenderTarget;
using Rendering::Cairo::CairoRenderDevice;
using Testing::FakeCpuFrameProvider;

using Testing::CountingHost;

// One window: its surface, its target and the presentation pass's host.
struct Window {
    // The target is built on a raw pointer to this provider. Members are destroyed in reverse
    // order, so declaring the provider first keeps it alive until the target is gone.
    FakeCpuFrameProvider provider;
    std::unique_ptr<CairoCpuRenderTarget> target;
    CountingHost host;
    FrameDamage damage;
    int draws = 0;
    RenderTargetCallbacks callbacks;
    RenderTargetFrameInfo lastInfo;

    explicit Window(CpuFrameFormat format = { 1, 1 })
    {
        provider.format = format;
        target = std::make_unique<CairoCpuRenderTarget>(&provider);
        damage.full = 1;
        // The callbacks capture this, so a Window must stay where it was constructed. Damage is
        // read when Prepare runs, which lets a test change it after construction.
        callbacks.Prepare = [this](const RenderTargetFrameInfo& info) {
            lastInfo = info;
            return PreparedPresentationFrame(damage, PresentationRenderFrame {}, host);
        };
        callbacks.Draw = [this](DrawingContext& context, PreparedPresentationFrame& prepared) {
            ++draws;
            context.BeginRenderFrame(prepared.renderFrame);
            context.FillRectangle(Rect { 0, 0, 4, 4 }, Color::FromArgb(255, 255, 0, 0));
            context.EndRenderFrame();
            return PresentationTransaction(prepared);
        };
    }

    RenderTargetStatus Render(PixelSize size = { 16, 8 })
    {
        RenderTargetRequest request;
        request.size = size;
        // Neither scale is usable, and the target must hand Prepare 1.0 for both; the first frame
        // test checks this.
        request.scaleX = std::nan("");
        request.scaleY = -1.0;
        return target->Render(request, callbacks);
    }
};

TEST(CairoRenderDevice, RefusesSurfacesWithoutAFrameProvider)
{
    CairoRenderDevice device;
    EXPECT_EQ(device.GetCapabilities().reserved, 1);
    EXPECT_EQ(device.GetCapabilities().reserved2, 1);
    IWindowRenderSurface bare;
    try {
        // The refusal is expected when the target is created, before a frame is ever requested.
        device.CreateRenderTarget(&bare);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cairo CPU rendering requires the optional ICpuFrameProvider capability.");
    }
    FakeCpuFrameProvider provider;
    EXPECT_NE(device.CreateRenderTarget(&provider), nullptr);
}

TEST(CairoCpuRenderTarget, DrawsPresentsAndCommitsAFrame)
{
    Window window;
    EXPECT_EQ(window.Render(), RenderTargetStatus::Presented);
    EXPECT_EQ(window.host.commits, 1);
    // Byte 2 of a BGRA pixel is red. Pixel (1, 1) lies inside the 4 by 4 rectangle that Draw
    // fills, while (10, 1) lies outside it.
    EXPECT_EQ(window.provider.PixelAt(1, 1)[2], 255);
    EXPECT_EQ(window.provider.PixelAt(10, 1)[3], 255); // cleared to opaque black
    EXPECT_EQ(window.lastInfo.scaleX, 1.0);
    EXPECT_EQ(window.lastInfo.scaleY, 1.0);
    EXPECT_FALSE(window.lastInfo.retainedContent);
    EXPECT_EQ(window.Render(), RenderTargetStatus::Presented);
    // The second frame has the same size and the provider has one buffer, so the previous pixels
    // are still there to build on.
    EXPECT_TRUE(window.lastInfo.retainedContent);
    EXPECT_FALSE(window.provider.IsFrameOut());
}

TEST(CairoCpuRenderTarget, MapsProviderRefusalsToStatuses)
{
    struct Case {
        std::optional<std::uint8_t> acquire;
        PixelSize size;
        RenderTargetStatus expected;
    };
    // The first row forces no acquire status; its zero width alone leads to Skipped. In the other
    // rows the provider's status decides, and Draw must not run.
    const Case cases[] = {
        { std::nullopt, { 0, 8 }, RenderTargetStatus::Skipped },
        { 1, { 16, 8 }, RenderTargetStatus::Skipped },
        { 2, { 16, 8 }, RenderTargetStatus::RetryNextFrame },
        { 4, { 16, 8 }, RenderTargetStatus::AcquireFailed },
        { 5, { 16, 8 }, RenderTargetStatus::SurfaceLost },
    };
    for (const Case& c : cases) {
        Window window;
        window.provider.acquireStatus = c.acquire;
        EXPECT_EQ(window.Render(c.size), c.expected);
        EXPECT_EQ(window.draws, 0);
    }
}

TEST(CairoCpuRenderTarget, AFailedGetDcAsksForAnotherFrameAndAbortsTheTransaction)
{
    Window window;
    window.provider.presentStatus = ICpuPresentationFrame::DeviceContextUnavailable;
    // Drawing has already succeeded here, but the host's state may be committed only after a
    // successful present. A missing device context is worth another try, whereas NotPresented
    // below counts as a lost surface.
    EXPECT_EQ(window.Render(), RenderTargetStatus::RetryNextFrame);
    EXPECT_EQ(window.host.commits, 0);
    EXPECT_EQ(window.host.aborts, 1);

    window.provider.presentStatus = ICpuPresentationFrame::NotPresented;
    EXPECT_EQ(window.Render(), RenderTargetStatus::SurfaceLost);
    EXPECT_EQ(window.host.aborts, 2);
}

TEST(CairoCpuRenderTarget, RefusesFramesOfTheWrongLayoutAndDiscardsThem)
{
    struct Case {
        const char* name;
        std::int64_t strideAdjustment;
        std::int32_t widthAdjustment;
        std::int64_t sizeAdjustment;
    };
    // Sixteen BGRA pixels need 64 bytes a row and eight rows need 512. A buffer of 511 is one
    // short, and a stride of 68 would call for 544.
    const Case cases[] = {
        { "stride below four bytes a pixel", -4, 0, 0 },
        { "a pixel narrower than asked", 0, -1, 0 },
        // Cairo would write rows past the end of the buffer.
        { "a buffer one byte short of its rows", 0, 0, -1 },
        { "a stride wider than the buffer holds", 4, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.provider.strideAdjustment = c.strideAdjustment;
        window.provider.widthAdjustment = c.widthAdjustment;
        window.provider.sizeAdjustment = c.sizeAdjustment;
        try {
            window.Render();
            // ADD_FAILURE lets the function continue, so the discard checks and the remaining
            // cases still run; FAIL would return here.
            ADD_FAILURE() << "the frame was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(),
                "Cairo CPU target requires an exact-size BGRA8888 frame for the requested surface generation.");
        }
        EXPECT_EQ(window.provider.discardCount, 1);
        EXPECT_EQ(window.draws, 0);
        EXPECT_FALSE(window.provider.IsFrameOut());
    }
}

TEST(CairoCpuRenderTarget, EmptyDamagePresentsWithoutDrawingAndDeadFramesAreDiscarded)
{
    Window window;
    // No full flag and no rectangles means nothing to repaint, yet the frame is still presented
    // and its transaction committed.
    window.damage = FrameDamage {};
    EXPECT_EQ(window.Render(), RenderTargetStatus::Presented);
    EXPECT_EQ(window.draws, 0);
    EXPECT_EQ(window.host.commits, 1);

    // A default-constructed prepared frame has no host to commit to, so the acquired buffer is
    // given back.
    window.callbacks.Prepare = [](const RenderTargetFrameInfo&) { return PreparedPresentationFrame {}; };
    EXPECT_EQ(window.Render(), RenderTargetStatus::Skipped);
    EXPECT_EQ(window.provider.discardCount, 1);

    window.callbacks.Draw = nullptr;
    EXPECT_EQ(window.Render(), RenderTargetStatus::Skipped);
    EXPECT_EQ(window.provider.discardCount, 2);
}

TEST(CairoCpuRenderTarget, ADrawThatThrowsDiscardsTheFrameAndAbortsOnce)
{
    Window window;
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit the callback.
    window.callbacks.Draw = [](DrawingContext& context, PreparedPresentationFrame& prepared) -> PresentationTransaction {
        context.BeginRenderFrame(prepared.renderFrame);
        // The opacity layer is left open on purpose: the target has to unwind it, or the next
        // frame would start inside it, as the save count below verifies.
        context.PushOpacity(0.5, Rect { 0, 0, 4, 4 });
        throw std::runtime_error("visual failed");
    };
    EXPECT_THROW(window.Render(), std::runtime_error);
    EXPECT_EQ(window.provider.discardCount, 1);
    EXPECT_EQ(window.host.aborts, 1);
    EXPECT_EQ(window.target->GetContext().GetSaveCount(), 0);
}

TEST(CairoCpuRenderTarget, PresentsFullFramesToProvidersThatCannotPresentPartially)
{
    Window window({ 0, 1 });
    // Damage is one 2 by 2 rectangle, but the zero in the format says partial presents are
    // unsupported. The target must widen it to a full present and drop the rectangles.
    window.damage = FrameDamage {};
    window.damage.rects.Add(PixelRect { 0, 0, 2, 2 });
    EXPECT_EQ(window.Render(), RenderTargetStatus::Presented);
    ASSERT_EQ(window.provider.presented.size(), 1u);
    EXPECT_TRUE(window.provider.presented[0].full);
    EXPECT_TRUE(window.provider.presented[0].rects.IsEmpty());
}

TEST(CairoCpuRenderTarget, WrapsEachBufferOnceAndRotatesSlots)
{
    struct Case {
        std::uint64_t bufferCount;
        std::uint64_t slots;
    };
    // The slot count follows the provider's buffer count, held between 1 and 3.
    for (const Case c : { Case { 0, 1 }, Case { 7, 3 }, Case { 2, 2 } }) {
        Window window({ 1, c.bufferCount });
        EXPECT_EQ(window.target->GetActiveSlotCount(), c.slots);
    }

    Window window;
    window.Render();
    cairo_surface_t* first = window.target->GetSlotSurface(0);
    window.Render();
    EXPECT_EQ(window.target->GetSlotSurface(0), first);
    window.Render(PixelSize { 20, 8 }); // a new buffer generation
    // Comparing with the first pointer would prove nothing here, since a new surface may be given
    // the address of a freed one.
    EXPECT_NE(window.target->GetSlotSurface(0), nullptr);
    EXPECT_EQ(window.provider.GetGeneration(), 2u);
    // Trimming drops the wrapped surfaces and passes the level on to the provider.
    window.target->Trim(1);
    EXPECT_EQ(window.target->GetSlotSurface(0), nullptr);
    EXPECT_EQ(window.provider.trims, (std::vector<std::uint8_t> { 1 }));
}

TEST(CairoCpuRenderTarget, ANewGenerationOfTheSameBufferIsWrappedAgain)
{
    Window window({ 1, 2 });
    window.Render();
    cairo_surface_t* first = window.target->GetSlotSurface(0);
    ASSERT_NE(first, nullptr);
    window.Render();
    // The same buffer came back, so its wrapper in slot 0 was found again and slot 1 stayed empty.
    EXPECT_EQ(window.target->GetSlotSurface(1), nullptr);

    // Same pixels, size and stride: only the generation tells the buffers apart.
    window.provider.StartNewGeneration();
    window.Render();
    // The new generation takes the free slot, leaving the older wrapper in place.
    EXPECT_EQ(window.target->GetSlotSurface(0), first);
    EXPECT_NE(window.target->GetSlotSurface(1), nullptr);
    EXPECT_EQ(window.provider.presentCount, 3);
}

TEST(CairoCpuRenderTarget, TrimLevelsReleaseCachedImages)
{
    Window window;
    auto bitmap = std::make_shared<Bitmap>(PixelSize { 2, 2 }, 0, std::vector<std::uint8_t>(16, 255), 0);
    // The bitmap outlives each trim, so its entry can vanish only because of the trim level, not
    // because its pixels expired. Level 0 keeps the entry and level 2 drops it.
    window.callbacks.Draw = [&](DrawingContext& context, PreparedPresentationFrame& prepared) {
        context.BeginRenderFrame(prepared.renderFrame);
        context.DrawBitmap(*bitmap, Rect { 0, 0, 2, 2 }, Rect { 0, 0, 2, 2 });
        context.EndRenderFrame();
        return PresentationTransaction(prepared);
    };
    window.Render();
    auto& caches = window.target->GetContext().GetCaches();
    EXPECT_EQ(caches.bitmaps.Count(), 1u);
    window.target->Trim(0);
    EXPECT_EQ(caches.bitmaps.Count(), 1u);
    window.target->Trim(2);
    EXPECT_EQ(caches.bitmaps.Count(), 0u);
}

} // namespace
} // namespace Tovalin
