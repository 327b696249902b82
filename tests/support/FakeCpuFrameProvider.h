#pragma once

#include "tovalin/tree/PresentationFrames.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Tovalin::Testing {

// Counts the presentation pass's commits and aborts.
class CountingHost final : public PresentationTransactionHost {
public:
    int commits = 0;
    int aborts = 0;
    void Commit() override { ++commits; }
    void Abort() override { ++aborts; }
};

// A window surface that lends one CPU frame at a time the way the window
// backend does: the buffer is reused while its size holds, replaced
// zero-filled (with a new generation) when it changes, and remembers
// whether the last present succeeded. Knobs force the other outcomes.
class FakeCpuFrameProvider final : public IWindowRenderSurface, public ICpuFrameProvider {
public:
    CpuFrameFormat format { 1, 1 };
    // Answered instead of a frame when set.
    std::optional<std::uint8_t> acquireStatus;
    // What Present reports; 1 stands for a failed GetDC.
    std::uint8_t presentStatus = ICpuPresentationFrame::Presented;
    // Tampering with what Describe reports.
    std::int64_t strideAdjustment = 0;
    std::int32_t widthAdjustment = 0;
    std::int64_t sizeAdjustment = 0;

    int acquireCount = 0;
    int presentCount = 0;
    int discardCount = 0;
    std::vector<FrameDamage> presented;
    std::vector<std::uint8_t> trims;

    CpuFrameFormat GetCpuFrameFormat() const override { return format; }
    CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest& request) override;
    void Trim(std::uint8_t level) override;

    // The same buffer at the same size under a new generation, as after a
    // native window was recreated.
    void StartNewGeneration() noexcept
    {
        ++m_generation;
        m_retained = false;
    }

    bool IsFrameOut() const noexcept { return m_out; }
    std::uint64_t GetGeneration() const noexcept { return m_generation; }
    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    // Premultiplied B, G, R, A bytes of a pixel of the buffer.
    const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const;

private:
    class Frame final : public ICpuPresentationFrame {
    public:
        explicit Frame(FakeCpuFrameProvider& owner) : m_owner(owner) { }
        CpuFrameDescription Describe() const override;
        bool HasRetainedContent() const override { return m_owner.m_retained; }
        std::uint64_t Generation() const override { return m_owner.m_generation; }
        std::uint8_t Present(const FrameDamage& damage) override;
        void Discard() override;

    private:
        FakeCpuFrameProvider& m_owner;
    };

    Frame m_frame { *this };
    std::vector<std::uint8_t> m_buffer;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::uint64_t m_generation = 0;
    bool m_retained = false;
    bool m_out = false;
};

} // namespace Tovalin::Testing
