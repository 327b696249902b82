#pragma once

#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/runtime/Dispatcher.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tovalin {

// What the frame-request state serves: the window's presentation services.
class IFrameRequestTarget {
public:
    virtual ~IFrameRequestTarget() = default;
    // Whether the calling thread is the window's owner thread.
    virtual bool IsOwnerThread() const = 0;
    // Any thread may call this.
    virtual DispatcherHandle GetDispatcherHandle() const = 0;
    virtual bool IsDisposed() const = 0;
    // Owner thread: repaint everything and ask the frame scheduler for a frame of the kind.
    virtual void ServeFrameRequest(FrameInvalidationKind kind) = 0;
};

// Frame requests from any thread meet in one atomic flag byte; requests from
// other threads reach the owner thread through at most one posted drain
// callback at a time. No lock is held while posting. Held by a shared
// pointer so that a queued drain outlives the services safely.
class InvalidationQueueState : public std::enable_shared_from_this<InvalidationQueueState> {
public:
    static constexpr std::uint8_t LevelBits = 0x03;
    static constexpr std::uint8_t PostingBit = 0x04;
    static constexpr std::uint8_t PostedBit = 0x08;
    static constexpr std::uint8_t WaiterBit = 0x10;
    static constexpr std::uint8_t ClosedBit = 0x20;

    explicit InvalidationQueueState(IFrameRequestTarget& target) noexcept : m_target(&target) {}

    // Any thread. Kinds other than Measure and Arrange count as Render.
    void Request(FrameInvalidationKind kind);
    // Disposal: every later request and drain is ignored.
    void Close() noexcept { m_flags.exchange(ClosedBit); }
    std::uint8_t GetFlags() const noexcept { return m_flags.load(); }

    // The most demanding pending request is the largest level: Measure 3, Arrange 2, Render 1.
    static std::uint8_t LevelOf(FrameInvalidationKind kind) noexcept;
    static FrameInvalidationKind KindOfLevel(std::uint8_t level) noexcept;

private:
    void RequestOnOwnerThread(FrameInvalidationKind kind);
    void RequestFromOtherThread(FrameInvalidationKind kind);
    // Returns whether the request is settled.
    bool PostDrain();
    void Drain();
    static void OnDrainQueued(void* context) noexcept;
    void ClearPosting() noexcept;
    void ClearPosted() noexcept;
    void Serve(std::uint8_t level);

    std::atomic<std::uint8_t> m_flags { 0 };
    IFrameRequestTarget* m_target;
};

} // namespace Tovalin
