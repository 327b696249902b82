/*
 * Renders a window frame by borrowing a pixel buffer from the provider, wrapping it in a Cairo
 * image surface and letting the callbacks draw into it. Render runs in a fixed order: acquire,
 * check the layout, find or create the wrapper, Prepare, Draw, flush, present. A frame that is
 * acquired but not presented is discarded on the early exits and when a callback throws. The
 * presentation transaction is committed only when Present reports success, and aborted otherwise.
 * Wrappers are cached in slots across frames until they are replaced or Trim drops them.
 */
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"

#include "tovalin/platform/DpiScale.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin::Rendering::Cairo {

namespace {

// Present reports 0 shown, 1 no device context (the backend should try the
// next frame) and 4 nothing shown.
RenderTargetStatus StatusFromPresent(std::uint8_t status) noexcept
{
    switch (status) {
    case ICpuPresentationFrame::Presented:
        return RenderTargetStatus::Presented;
    case ICpuPresentationFrame::DeviceContextUnavailable:
        return RenderTargetStatus::RetryNextFrame;
    default:
        return RenderTargetStatus::SurfaceLost;
    }
}

// Detaches the frame's Cairo context from the drawing context on every way out.
class AttachedFrame {
public:
    // Adopt takes over the reference cairo_create returns, so the cairo_t lives as long as this
    // object, beyond Detach. Cairo reports a failed creation through the context's status, which
    // Render checks after drawing.
    AttachedFrame(CairoDrawingContext& context, cairo_surface_t* surface)
        : m_context(context)
        , m_cairo(CairoContextRef::Adopt(cairo_create(surface)))
    {
        m_context.GetCaches().PurgeExpired();
        m_context.Attach(m_cairo.Get());
    }
    ~AttachedFrame() { Detach(); }

    // Runs once however often it is called: Render calls it before flushing, and the destructor
    // covers the paths where drawing throws. States the callbacks left saved are unwound while the
    // cairo_t is still attached.
    void Detach() noexcept
    {
        if (!m_attached)
            return;
        m_attached = false;
        m_context.RestoreToCount(1);
        m_context.Detach();
        m_context.GetCaches().PurgeExpired();
    }

    cairo_t* Get() const noexcept { return m_cairo.Get(); }

private:
    CairoDrawingContext& m_context;
    CairoContextRef m_cairo;
    bool m_attached = true;
};

} // namespace

// A null surface also ends in the exception, since dynamic_cast of null gives null. The provider
// is not owned and is used by later Render and Trim calls, so it must outlive the target.
CairoCpuRenderTarget::CairoCpuRenderTarget(IWindowRenderSurface* surface)
    : m_provider(dynamic_cast<ICpuFrameProvider*>(surface))
{
    if (!m_provider)
        throw std::invalid_argument("Cairo CPU rendering requires the optional ICpuFrameProvider capability.");
    ReadSlotCount();
}

void CairoCpuRenderTarget::ReadSlotCount()
{
    const CpuFrameFormat format = m_provider->GetCpuFrameFormat();
    // A bufferCount of 0 becomes 1 and 5 becomes 3, the size of m_slots. The modulo then keeps the
    // rotation index valid if the count has shrunk: index 2 with two slots becomes 0.
    m_activeSlots = std::clamp<std::uint64_t>(format.bufferCount, 1, 3);
    m_nextSlot %= m_activeSlots;
}

// Returns a surface the slot owns, or null on failure; callers must not destroy it. The surface
// refers to the provider's memory without copying it, so address, layout and generation must all
// match before one is reused.
cairo_surface_t* CairoCpuRenderTarget::GetOrWrapSurface(const CpuFrameDescription& description, std::uint64_t generation)
{
    for (std::uint64_t i = 0; i < m_activeSlots; ++i) {
        const SurfaceSlot& slot = m_slots[i];
        if (slot.surface && slot.pixels == description.pixels && slot.width == description.width
            && slot.height == description.height && slot.stride == description.stride && slot.generation == generation)
            return slot.surface.Get();
    }
    std::uint64_t chosen = m_activeSlots;
    for (std::uint64_t i = 0; i < m_activeSlots; ++i) {
        if (!m_slots[i].surface) {
            chosen = i;
            break;
        }
    }
    // With no free slot, the slots are replaced in turn. The old wrapper stays in place until its
    // successor has been created successfully.
    if (chosen == m_activeSlots) {
        chosen = m_nextSlot;
        m_nextSlot = (m_nextSlot + 1) % m_activeSlots;
    }
    // Cairo takes the stride as a signed int, so a larger value would change in the cast below.
    if (description.stride > 0x7fffffffu)
        return nullptr;
    CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create_for_data(description.pixels, CAIRO_FORMAT_ARGB32, description.width,
        description.height, static_cast<int>(description.stride)));
    if (cairo_surface_status(surface.Get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    SurfaceSlot& slot = m_slots[chosen];
    slot.pixels = description.pixels;
    slot.width = description.width;
    slot.height = description.height;
    slot.stride = description.stride;
    slot.generation = generation;
    slot.surface = std::move(surface);
    return slot.surface.Get();
}

// Any result other than Presented aborts, even one that leads to a retry, so changes are never
// committed for a frame that was not shown.
RenderTargetStatus CairoCpuRenderTarget::PresentAndCommit(
    ICpuPresentationFrame& frame, FrameDamage damage, PresentationTransaction& transaction)
{
    const std::uint8_t status = frame.Present(damage);
    if (status == ICpuPresentationFrame::Presented)
        transaction.Commit();
    else
        transaction.Abort();
    return StatusFromPresent(status);
}

RenderTargetStatus CairoCpuRenderTarget::Render(const RenderTargetRequest& request, RenderTargetCallbacks& callbacks)
{
    // Read again for each frame because the provider may change how many buffers it rotates.
    ReadSlotCount();
    if (request.size.width <= 0 || request.size.height <= 0)
        return RenderTargetStatus::Skipped;

    CpuFrameRequest frameRequest;
    frameRequest.size = request.size;
    frameRequest.scaleX = DpiScale::SanitizeComponent(request.scaleX);
    frameRequest.scaleY = DpiScale::SanitizeComponent(request.scaleY);
    frameRequest.surfaceGeneration = request.surfaceGeneration;
    frameRequest.extraDamage = request.extraDamage;
    frameRequest.extraDamageCount = request.extraDamageCount;
    const CpuFrameAcquireResult acquired = m_provider->AcquireFrame(frameRequest);
    // A status of Acquired with a null frame falls to the default below and counts as skipped.
    if (!acquired.frame || acquired.status != CpuFrameAcquireResult::Acquired) {
        switch (acquired.status) {
        case CpuFrameAcquireResult::NotAvailableYet:
            return RenderTargetStatus::RetryNextFrame;
        case CpuFrameAcquireResult::Failed:
            return RenderTargetStatus::AcquireFailed;
        case CpuFrameAcquireResult::NoNativeWindow:
            return RenderTargetStatus::SurfaceLost;
        default:
            return RenderTargetStatus::Skipped;
        }
    }
    ICpuPresentationFrame& frame = *acquired.frame;

    const CpuFrameDescription description = frame.Describe();
    // The height test must precede the division. Dividing the size avoids overflow in stride times
    // height: 100 by 50 pixels with a stride of 400 needs 20000 bytes, and 20000 / 50 is 400.
    // Padded rows pass, since the stride may exceed four bytes per pixel.
    const bool exact = description.pixels != nullptr && description.width > 0 && description.height > 0
        && description.stride != 0 && description.sizeInBytes / std::uint64_t(description.height) >= description.stride
        && description.pixelFormat == 0 && description.width == request.size.width
        && description.height == request.size.height && description.stride >= 4 * std::uint64_t(description.width);
    if (!exact) {
        frame.Discard();
        throw std::runtime_error(
            "Cairo CPU target requires an exact-size BGRA8888 frame for the requested surface generation.");
    }
    cairo_surface_t* surface = GetOrWrapSurface(description, frame.Generation());
    if (!surface) {
        frame.Discard();
        throw std::runtime_error("Failed to wrap the CPU presentation frame in a Cairo surface.");
    }

    RenderTargetFrameInfo info;
    info.size = request.size;
    info.scaleX = frameRequest.scaleX;
    info.scaleY = frameRequest.scaleY;
    info.background = request.background;
    info.retainedContent = frame.HasRetainedContent();
    info.partialUpdate = m_provider->GetCpuFrameFormat().supportsPartialPresent != 0;
    info.surfaceGeneration = request.surfaceGeneration;
    info.kind = GetKind();
    info.extraDamage = request.extraDamage;
    info.extraDamageCount = request.extraDamageCount;

    if (!callbacks.Prepare || !callbacks.Draw) {
        frame.Discard();
        return RenderTargetStatus::Skipped;
    }
    PreparedPresentationFrame prepared;
    try {
        prepared = callbacks.Prepare(info);
    } catch (...) {
        frame.Discard();
        throw;
    }
    if (!prepared.IsLive()) {
        frame.Discard();
        return RenderTargetStatus::Skipped;
    }
    // Nothing needs drawing, but the frame is still presented so that the prepared transaction can
    // be committed.
    if (prepared.damage.IsEmpty()) {
        PresentationTransaction transaction(prepared);
        return PresentAndCommit(frame, transaction.damage, transaction);
    }

    PresentationTransaction transaction;
    try {
        // Declared inside the try block so that unwinding detaches the drawing context before the
        // handler discards the frame whose pixels it targets.
        AttachedFrame attached(m_context, surface);
        transaction = callbacks.Draw(m_context, prepared);
        // Cairo writes straight into the frame's pixels; flushing makes them final.
        attached.Detach();
        cairo_surface_flush(surface);
        // Cairo calls do not throw; errors stick to the context or surface, so one check here
        // catches a failure from anywhere in the drawing.
        if (cairo_status(attached.Get()) != CAIRO_STATUS_SUCCESS || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("Cairo CPU target could not make rendered pixels available.");
    } catch (...) {
        frame.Discard();
        throw;
    }
    if (!transaction.IsLive()) {
        frame.Discard();
        return RenderTargetStatus::Skipped;
    }
    FrameDamage damage = transaction.damage;
    // A provider that cannot present parts gets the whole frame marked as damaged, with the
    // rectangles dropped. Empty damage stays empty.
    if (!m_provider->GetCpuFrameFormat().supportsPartialPresent && !damage.IsEmpty()) {
        damage.full = 1;
        damage.rects.Clear();
    }
    return PresentAndCommit(frame, damage, transaction);
}

void CairoCpuRenderTarget::Trim(std::uint8_t level)
{
    // Clears all three slots, including those beyond the active count, so the next frame wraps its
    // buffer anew. The wrappers go before the provider is trimmed, so none is left pointing at a
    // buffer it may release.
    for (SurfaceSlot& slot : m_slots)
        slot = SurfaceSlot {};
    m_nextSlot = 0;
    m_context.GetCaches().Trim(level);
    m_context.ResetScratchPath();
    m_context.TrimTypefaceCache(level);
    m_provider->Trim(level);
}

} // namespace Tovalin::Rendering::Cairo
