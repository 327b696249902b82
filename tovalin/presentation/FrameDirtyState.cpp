/*
 * Collects measure, arrange and render work between frames. BeginLayout takes the work and clears
 * the flags, so whatever is marked before CommitFrame belongs to the next frame, and CommitFrame
 * tells the caller whether that needs a request.
 */
#include "tovalin/presentation/FrameDirtyState.h"

namespace Tovalin {

bool FrameDirtyState::MarkDirty(FrameInvalidationKind kind) noexcept
{
    // Each kind falls through to the later ones: Arrange sets arrange and render but leaves
    // measure alone.
    switch (kind) {
    case FrameInvalidationKind::Measure:
        m_measureDirty = true;
        [[fallthrough]];
    case FrameInvalidationKind::Arrange:
        m_arrangeDirty = true;
        [[fallthrough]];
    default:
        m_renderDirty = true;
        break;
    }
    return !m_inFrame && !m_posted;
}

FrameDirtyState::LayoutSnapshot FrameDirtyState::BeginLayout(Size size) noexcept
{
    m_inFrame = true;
    // A NaN component never compares equal, so it counts as a change.
    const bool sizeChanged = !(size == m_lastLayoutSize);
    if (sizeChanged) {
        m_measureDirty = true;
        m_arrangeDirty = true;
    }
    LayoutSnapshot snapshot;
    snapshot.measure = m_measureDirty;
    snapshot.arrange = m_measureDirty || m_arrangeDirty;
    snapshot.render = snapshot.arrange || m_renderDirty || sizeChanged;
    snapshot.size = size;
    ClearDirty();
    m_posted = false;
    return snapshot;
}

void FrameDirtyState::ClearIfInFrame() noexcept
{
    if (!m_inFrame)
        return;
    ClearDirty();
    m_posted = false;
}

bool FrameDirtyState::CommitFrame(Size size) noexcept
{
    m_inFrame = false;
    // The next BeginLayout compares against this size; the initial -1 by -1 makes a first layout
    // of ordinary size count as changed.
    m_lastLayoutSize = size;
    return IsDirty() && !m_posted;
}

void FrameDirtyState::Reset(FrameInvalidationKind kind) noexcept
{
    m_posted = false;
    m_inFrame = false;
    MarkDirty(kind);
}

void FrameDirtyState::ClearDirty() noexcept
{
    m_measureDirty = false;
    m_arrangeDirty = false;
    m_renderDirty = false;
}

} // namespace Tovalin
