#pragma once

#include "tovalin/properties/Size.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

class FrameDirtyState;
class LayoutManager;
class StyleApplicationQueue;
class Visual;

struct LayoutPassOptions {
    bool measure = false;
    bool arrange = false;
    Size size;
};

struct LayoutPassResult {
    std::uint32_t measured = 0;
    std::uint32_t arranged = 0;
    bool completed = false;
};

struct LayoutOptions {
    bool measure = false;
    bool arrange = false;
    bool drainQueues = false;
    // Stop once no style work is pending.
    bool stopWhenStylesIdle = false;
    // Measure and arrange the root again after styles were applied.
    bool forceAfterStyles = false;
};

struct LayoutRoundsResult {
    std::uint32_t measured = 0;
    std::uint32_t arranged = 0;
    bool completed = true;
    bool stylesApplied = false;
    bool stable = false;
};

struct FrameLayoutResult {
    bool measure = false;
    bool arrange = false;
    bool render = false;
    Size size;
    std::uint32_t measured = 0;
    std::uint32_t arranged = 0;
    bool completed = false;
    bool stylesApplied = false;
    bool stable = false;
};

// At most this many passes per frame, and this many iterations in one pass.
inline constexpr int MaxLayoutRounds = 8;

// One layout pass: measures and arranges the root as needed and drains both
// queues. The callback, when given, runs after the root was arranged.
LayoutPassResult RunLayoutPass(LayoutManager& manager, Visual& root, const LayoutPassOptions& options,
                               const std::function<void(Size)>* onArranged = nullptr);
// Up to eight passes with queued styles applied in between. The style queue may be null.
LayoutRoundsResult RunLayoutRounds(LayoutManager& manager, Visual& root, Size size, StyleApplicationQueue* styles,
                                   const LayoutOptions& options);
// The layout step of a frame: what the dirty state asks for, then the rounds.
FrameLayoutResult RunFrameLayout(FrameDirtyState& dirty, LayoutManager& manager, Visual& root, Size size,
                                 StyleApplicationQueue* styles);

} // namespace Tovalin
