#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/tree/PixelSize.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace Tovalin {

// A window backend for which render targets are made.
class IWindowRenderSurface {
public:
    virtual ~IWindowRenderSurface() = default;
};

struct CpuFrameFormat {
    std::uint8_t supportsPartialPresent = 0;
    std::uint64_t bufferCount = 1;
};

struct CpuFrameRequest {
    PixelSize size;
    double scaleX = 1.0;
    double scaleY = 1.0;
    std::uint64_t surfaceGeneration = 0;
    const PixelRect* extraDamage = nullptr;
    std::size_t extraDamageCount = 0;
    FrameDamage damage;
};

struct CpuFrameDescription {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t stride = 0;
    std::uint64_t sizeInBytes = 0;
    std::uint32_t pixelFormat = 0; // 0 BGRA8888
    std::uint8_t* pixels = nullptr;
};

// A pixel buffer lent for one frame; valid until Present or Discard.
class ICpuPresentationFrame {
public:
    enum PresentStatus : std::uint8_t {
        Presented = 0,
        DeviceContextUnavailable = 1,
        NotPresented = 4,
    };

    virtual CpuFrameDescription Describe() const = 0;
    // The buffer still holds the last successfully presented frame.
    virtual bool HasRetainedContent() const = 0;
    virtual std::uint64_t Generation() const = 0;
    // Shows the damaged part and gives the frame back.
    virtual std::uint8_t Present(const FrameDamage& damage) = 0;
    // Gives the frame back unshown and forgets retained content.
    virtual void Discard() = 0;
    virtual ~ICpuPresentationFrame() = default;
};

struct CpuFrameAcquireResult {
    enum Status : std::uint8_t {
        Acquired = 0,
        NotAcquired = 1,
        NotAvailableYet = 2,
        Failed = 4,
        NoNativeWindow = 5,
    };

    ICpuPresentationFrame* frame = nullptr; // owned by the provider
    std::uint8_t status = NotAcquired;
};

// Found on a window's render surface by dynamic cast.
class ICpuFrameProvider {
public:
    virtual ~ICpuFrameProvider() = default;
    virtual CpuFrameFormat GetCpuFrameFormat() const = 0;
    virtual CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest& request) = 0;
    // 0 none; 1 and 2 release the pixel memory when no frame is out.
    virtual void Trim(std::uint8_t level) { (void)level; }
};

// An opaque platform handle with its kind: 1 a device or window, 2 a composition surface.
struct NativeHandle {
    std::uint8_t kind = 0;
    void* handle = nullptr;
};

template <std::size_t Capacity>
struct NativeHandleList {
    NativeHandle entries[Capacity] {};
    std::size_t count = 0;

    // Copies at most the capacity; the rest is dropped.
    void Assign(std::span<const NativeHandle> handles) noexcept
    {
        count = handles.size() < Capacity ? handles.size() : Capacity;
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = handles[i];
    }
};

// The first of the first min(count, 6) entries of the kind with a handle.
template <std::size_t Capacity>
std::optional<NativeHandle> FindNativeHandle(const NativeHandleList<Capacity>& list, std::uint8_t kind) noexcept
{
    if (kind == 0)
        return std::nullopt;
    const std::size_t limit = list.count < 6 ? list.count : 6;
    for (std::size_t i = 0; i < limit && i < Capacity; ++i) {
        if (list.entries[i].kind == kind && list.entries[i].handle != nullptr)
            return list.entries[i];
    }
    return std::nullopt;
}

// The composition counterparts, declared for window backends; nothing on
// the drawing path uses them.
struct GpuFrameCapabilities {
    std::uint8_t compositionAvailable = 0;
    std::uint8_t reserved1 = 0;
    std::uint8_t reserved2 = 0;
    std::uint64_t maxBuffers = 0;
};

struct GpuDeviceBinding {
    NativeHandleList<6> handles;
};

struct GpuFrameDescription {
    std::uint8_t valid = 0;
    PixelSize size;
    Point offset;
    NativeHandleList<3> handles;
};

class IGpuPresentationFrame {
public:
    virtual GpuFrameDescription Describe() const = 0;
    virtual bool IsValid() const = 0;
    virtual std::uint64_t Generation() const = 0;
    virtual std::uint8_t Present(const FrameDamage& damage) = 0;
    virtual void Discard() = 0;
    virtual ~IGpuPresentationFrame() = default;
};

struct GpuSurfaceResult {
    bool contentSurvived = false;
    std::uint64_t generation = 0;
    std::uint8_t status = 0;
};

struct GpuFrameAcquireResult {
    IGpuPresentationFrame* frame = nullptr;
    std::uint8_t status = 0;
};

class IGpuFrameProvider {
public:
    virtual ~IGpuFrameProvider() = default;
    virtual GpuFrameCapabilities GetGpuCapabilities() const = 0;
    virtual bool CanPresentPartially() const { return true; }
    virtual bool CanRetainContent() const { return true; }
    virtual void OnDeviceAttaching() {}
    virtual bool Attach(const GpuDeviceBinding& binding) = 0;
    virtual void Detach(void* device) = 0;
    virtual void Trim(std::uint8_t level) = 0;
    virtual void OnDeviceDetached() {}
    virtual GpuSurfaceResult EnsureSurface(const GpuDeviceBinding& binding, PixelSize size) = 0;
    virtual GpuFrameAcquireResult AcquireFrame(const GpuDeviceBinding& binding, const CpuFrameRequest& request) = 0;
};

class PresentationTransactionHost;

namespace PresentationTransactionDetail {

// Shared by the host and every frame and transaction made while it lives;
// the host clears the back pointer when it goes.
struct PresentationTransactionState {
    PresentationTransactionHost* host = nullptr;
};

} // namespace PresentationTransactionDetail

// Completes or discards the work a presentation pass recorded.
class PresentationTransactionHost {
public:
    PresentationTransactionHost();
    virtual ~PresentationTransactionHost();
    PresentationTransactionHost(const PresentationTransactionHost&) = delete;
    PresentationTransactionHost& operator=(const PresentationTransactionHost&) = delete;

    virtual void Commit() = 0;
    virtual void Abort() = 0;

    const std::shared_ptr<PresentationTransactionDetail::PresentationTransactionState>& GetState() const noexcept
    {
        return m_state;
    }

private:
    std::shared_ptr<PresentationTransactionDetail::PresentationTransactionState> m_state;
};

// What a presentation pass hands to the drawing of one frame.
struct PresentationRenderFrame {
    Color background = Color::FromArgb(255, 0, 0, 0);
    double scaleX = 1.0;
    double scaleY = 1.0;
    // Redraw everything: requested by the pass, or the buffer holds no earlier frame.
    bool fullRedraw = true;
    bool hasRetainedContent = false;
    // Device-independent units; what a partial redraw covers.
    Rect redrawBounds;
    DamageRegion damage;
    // Where the frame's top-left corner lies in the drawing's coordinates.
    Point origin;
    PixelSize surfaceSize;
};

class PresentationTransaction;

// The result of a presentation pass; aborts the pass's transaction when it
// goes unused.
class PreparedPresentationFrame {
public:
    PreparedPresentationFrame() = default;
    PreparedPresentationFrame(const FrameDamage& damage, const PresentationRenderFrame& renderFrame,
        const PresentationTransactionHost& host);
    PreparedPresentationFrame(PreparedPresentationFrame&& other) noexcept = default;
    PreparedPresentationFrame& operator=(PreparedPresentationFrame&& other) noexcept;
    PreparedPresentationFrame(const PreparedPresentationFrame&) = delete;
    PreparedPresentationFrame& operator=(const PreparedPresentationFrame&) = delete;
    ~PreparedPresentationFrame();

    bool IsLive() const noexcept { return m_state && m_state->host != nullptr; }

    FrameDamage damage;
    PresentationRenderFrame renderFrame;

private:
    friend class PresentationTransaction;
    std::shared_ptr<PresentationTransactionDetail::PresentationTransactionState> m_state;
};

// The frame a draw produced; committed only after a successful present.
class PresentationTransaction {
public:
    PresentationTransaction() = default;
    // Takes the transaction state out of the prepared frame.
    explicit PresentationTransaction(PreparedPresentationFrame& prepared);
    PresentationTransaction(PresentationTransaction&& other) noexcept = default;
    PresentationTransaction& operator=(PresentationTransaction&& other);
    PresentationTransaction(const PresentationTransaction&) = delete;
    PresentationTransaction& operator=(const PresentationTransaction&) = delete;
    ~PresentationTransaction();

    bool IsLive() const noexcept { return m_state && m_state->host != nullptr; }
    void Commit();
    void Abort();

    FrameDamage damage;

private:
    std::shared_ptr<PresentationTransactionDetail::PresentationTransactionState> m_state;
};

} // namespace Tovalin
