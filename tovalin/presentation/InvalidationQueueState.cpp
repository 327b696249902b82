/*
 * Merges frame requests from several threads into one pending level, held with the posting state
 * in a single atomic byte. The target's owner thread serves a request at once, while other threads
 * record the level and post at most one drain to the dispatcher. PostingBit covers the call into
 * the dispatcher, PostedBit the time until the drain has finished. Once ClosedBit is seen, the
 * loops stop and change nothing more.
 */
#include "tovalin/presentation/InvalidationQueueState.h"

#include "tovalin/platform/win32/compat/Threads.h"

#include <algorithm>

namespace Tovalin {

namespace {

constexpr std::uint8_t WithLevel(std::uint8_t flags, std::uint8_t level) noexcept
{
    return static_cast<std::uint8_t>((flags & ~InvalidationQueueState::LevelBits) | level);
}

constexpr bool IsClosedFlag(std::uint8_t flags) noexcept
{
    return (flags & InvalidationQueueState::ClosedBit) != 0;
}

} // namespace

// The numbers rank the kinds so that std::max can merge them: a pending Render (1) and a new
// Measure (3) leave 3.
std::uint8_t InvalidationQueueState::LevelOf(FrameInvalidationKind kind) noexcept
{
    switch (kind) {
    case FrameInvalidationKind::Measure:
        return 3;
    case FrameInvalidationKind::Arrange:
        return 2;
    default:
        return 1;
    }
}

FrameInvalidationKind InvalidationQueueState::KindOfLevel(std::uint8_t level) noexcept
{
    if (level >= 3)
        return FrameInvalidationKind::Measure;
    return level == 2 ? FrameInvalidationKind::Arrange : FrameInvalidationKind::Render;
}

void InvalidationQueueState::Request(FrameInvalidationKind kind)
{
    if (m_target->IsOwnerThread())
        RequestOnOwnerThread(kind);
    else
        RequestFromOtherThread(kind);
}

// The owner thread never waits: it takes the pending level out and serves it now.
void InvalidationQueueState::RequestOnOwnerThread(FrameInvalidationKind kind)
{
    std::uint8_t flags = m_flags.load();
    if (IsClosedFlag(flags))
        return;
    // Takes out only the level. PostedBit stays, so a drain already queued finds level 0 and
    // merely clears that bit. After a successful exchange flags still holds the old value, which
    // Serve's argument needs.
    while (!m_flags.compare_exchange_weak(flags, WithLevel(flags, 0))) {
        if (IsClosedFlag(flags))
            return;
    }
    Serve(std::max<std::uint8_t>(flags & LevelBits, LevelOf(kind)));
}

void InvalidationQueueState::RequestFromOtherThread(FrameInvalidationKind kind)
{
    const std::uint8_t requested = LevelOf(kind);
    std::uint8_t flags = m_flags.load();
    // A failed exchange reloads flags, so each pass decides again from the current state.
    while (!IsClosedFlag(flags)) {
        const std::uint8_t level = std::max<std::uint8_t>(flags & LevelBits, requested);
        if ((flags & PostedBit) != 0) {
            // The queued drain will see the level.
            if (m_flags.compare_exchange_weak(flags, WithLevel(flags, level)))
                return;
            continue;
        }
        if ((flags & PostingBit) != 0) {
            if (!m_flags.compare_exchange_weak(flags, static_cast<std::uint8_t>(WithLevel(flags, level) | WaiterBit)))
                continue;
            // Bounded by the posting thread's call into the dispatcher.
            do {
                SwitchToThread();
                flags = m_flags.load();
            } while ((flags & PostingBit) != 0 && !IsClosedFlag(flags));
            continue;
        }
        // Winning this exchange makes the thread the only poster; others see PostingBit and wait
        // for the outcome.
        const std::uint8_t posting = static_cast<std::uint8_t>((WithLevel(flags, level) | PostingBit) & ~WaiterBit);
        if (!m_flags.compare_exchange_weak(flags, posting))
            continue;
        PostDrain();
        return;
    }
}

bool InvalidationQueueState::PostDrain()
{
    try {
        // The queued lambda owns a reference, so the state outlives the wait in the queue. The raw
        // context pointer is the same object.
        std::shared_ptr<InvalidationQueueState> self = shared_from_this();
        const DispatcherHandle dispatcher = m_target->GetDispatcherHandle();
        if (dispatcher.PostWithInvoker([self] { self->Drain(); }, 1, &InvalidationQueueState::OnDrainQueued, this))
            return true;
    } catch (...) {
        ClearPosting();
        throw;
    }
    // No dispatcher, or it has shut down: the request is dropped.
    ClearPosting();
    return false;
}

// Runs under the dispatcher's queue lock once the drain is queued.
void InvalidationQueueState::OnDrainQueued(void* context) noexcept
{
    auto& state = *static_cast<InvalidationQueueState*>(context);
    std::uint8_t flags = state.m_flags.load();
    while (!IsClosedFlag(flags) && (flags & PostingBit) != 0) {
        const auto posted = static_cast<std::uint8_t>((flags & ~(PostingBit | WaiterBit)) | PostedBit);
        if (state.m_flags.compare_exchange_weak(flags, posted))
            return;
    }
}

// Withdraws the claim after a failed post, so that waiting threads leave their loop and can try to
// post themselves. The level bits are kept.
void InvalidationQueueState::ClearPosting() noexcept
{
    std::uint8_t flags = m_flags.load();
    while (!IsClosedFlag(flags) && (flags & PostingBit) != 0) {
        if (m_flags.compare_exchange_weak(flags, static_cast<std::uint8_t>(flags & ~(PostingBit | WaiterBit))))
            return;
    }
}

void InvalidationQueueState::ClearPosted() noexcept
{
    std::uint8_t flags = m_flags.load();
    while (!IsClosedFlag(flags) && (flags & PostedBit) != 0) {
        if (m_flags.compare_exchange_weak(flags, static_cast<std::uint8_t>(flags & ~PostedBit)))
            return;
    }
}

void InvalidationQueueState::Drain()
{
    std::uint8_t flags = m_flags.load();
    while (!IsClosedFlag(flags)) {
        const std::uint8_t level = flags & LevelBits;
        if (level != 0) {
            // The level is cleared before serving, so a request arriving meanwhile from another
            // thread is stored as new work for the next pass.
            if (!m_flags.compare_exchange_weak(flags, WithLevel(flags, 0)))
                continue;
            try {
                Serve(level);
            } catch (...) {
                // Without this, "posted" would stay set and no later request could post a drain.
                ClearPosted();
                throw;
            }
            flags = m_flags.load();
            continue;
        }
        // Fails if a level was added since flags was read; the loop then serves it instead of
        // ending with work pending.
        if (m_flags.compare_exchange_weak(flags, static_cast<std::uint8_t>(flags & ~PostedBit)))
            return;
    }
}

void InvalidationQueueState::Serve(std::uint8_t level)
{
    if (!m_target->IsDisposed())
        m_target->ServeFrameRequest(KindOfLevel(level));
}

} // namespace Tovalin
