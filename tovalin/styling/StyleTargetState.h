#pragma once

#include "tovalin/properties/FrameHandle.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/styling/StyleDependencyEntry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class ControlTheme;
class StyleRule;
class StyleSheet;

// The engine's record of one candidate rule on one target, identified by
// (sheet, rule, depth, chain index). Active: the rule's selector and tracked
// conditions held at the last evaluation; the frame is empty while inactive
// and also while active when the rule has no setters.
struct StyleRuleFrame {
    const StyleSheet* sheet = nullptr;
    std::shared_ptr<const StyleRule> rule;
    std::uint32_t depth = 0;
    std::uint32_t chainIndex = 0;
    bool active = false;
    FrameHandle frame;

    bool IsSameCandidate(const StyleSheet* otherSheet, const StyleRule* otherRule, std::uint32_t otherDepth,
        std::uint32_t otherChainIndex) const noexcept
    {
        return sheet == otherSheet && rule.get() == otherRule && depth == otherDepth && chainIndex == otherChainIndex;
    }
};

// The engine's record of one styled target.
struct StyleTargetState {
    std::vector<StyleRuleFrame> ruleFrames; // in candidate order
    std::shared_ptr<ControlTheme> theme; // whose frame is applied
    FrameHandle themeFrame;
    // Handles a failed step left attached; detached at the next theme frame application.
    std::vector<FrameHandle> retiredHandles;
    std::vector<StyleDependencyEntry> dependencies;
    Subscription resourceSubscription;
};

} // namespace Tovalin
