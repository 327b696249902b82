#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tovalin {

// Budgets and thresholds for rendering and presentation; sizes are in bytes.
struct RendererOptions {
    std::uint64_t gpuMemoryBudgetBytes = 0xC000000;
    std::uint64_t resourceCacheBytes = 0x1800000;
    std::uint64_t gpuPresentationBudgetBytes = 0x6000000;
    std::uint64_t gpuAllocationBlockBytes = 0x800000;
    std::uint64_t softwareResourceCacheBytes = 0x400000;
    std::uint64_t gpuFrameCount = 2;
    std::int64_t hiddenReleaseDelayMs = 3000;
    std::uint64_t maxDirtyElements = 128; // 0: no limit
    std::uint64_t maxDamageRects = 32; // 0: no limit
    double fullRedrawAreaRatio = 0.75; // 0 disables the area test
    bool debugDamageForced = false;
    bool debugDamageSwitchAllowed = true;
    std::uint8_t adapterPolicy = 0; // 0 hardware adapters only, 1 a software adapter is allowed

    // Returns the copy with every field clamped into its range; idempotent.
    static RendererOptions Normalize(RendererOptions options);

    friend bool operator==(const RendererOptions&, const RendererOptions&) = default;
};

RendererOptions ReadRendererOptionsFromEnvironment();

namespace Detail {

// Answers a variable's text, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

RendererOptions ReadRendererOptions(const EnvironmentLookup& lookup);

} // namespace Detail

} // namespace Tovalin
