#pragma once

#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/properties/Size.h"

#include <cstdint>

namespace Tovalin {

// The frame scheduler's record of what the next frame has to do, and whether
// a frame request is already on its way. Dispatcher thread only.
class FrameDirtyState {
public:
    struct LayoutSnapshot {
        bool measure = false;
        bool arrange = false;
        bool render = false;
        Size size;
    };

    // Answers whether a request may be posted now (not inside a frame and
    // none already posted).
    bool MarkDirty(FrameInvalidationKind kind) noexcept;
    bool IsDirty() const noexcept { return m_measureDirty || m_arrangeDirty || m_renderDirty; }
    void SetPosted() noexcept { m_posted = true; }
    void ClearPosted() noexcept { m_posted = false; }
    bool IsPosted() const noexcept { return m_posted; }
    bool IsInFrame() const noexcept { return m_inFrame; }

    // Starts a frame's layout: answers what it must do and clears the flags.
    LayoutSnapshot BeginLayout(Size size) noexcept;
    void ClearIfInFrame() noexcept;
    // Ends the frame; answers whether work arrived meanwhile with no request posted.
    bool CommitFrame(Size size) noexcept;
    void Reset(FrameInvalidationKind kind) noexcept;

private:
    void ClearDirty() noexcept;

    bool m_measureDirty = true;
    bool m_arrangeDirty = true;
    bool m_renderDirty = true;
    bool m_posted = false;
    bool m_inFrame = false;
    Size m_lastLayoutSize { -1.0, -1.0 };
};

} // namespace Tovalin
