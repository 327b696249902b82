/*
 * Checks how named text settings become a RendererOptions whose values respect their limits.
 * ReadWith supplies the settings from a map, so most tests leave the process environment alone;
 * the last one sets real variables. A profile word picks a preset, explicit sizes override parts
 * of it, and the sizes are then held within fixed bounds and within the room the total budget
 * leaves. Many expected numbers rest on the defaults: a budget of 192 MiB, 96 MiB for
 * presentation, a 24 MiB cache, 8 MiB blocks, a 4 MiB software cache and 2 frames.
 */
#include "tovalin/runtime/RendererOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace Tovalin;

namespace {

// The 64-bit type carries over to products such as 1024 * MiB, which therefore do not overflow an
// int.
constexpr std::uint64_t MiB = 1024 * 1024;

// Runs the reader against a map instead of the environment. A name missing from the map gives
// nullopt, which is distinct from a variable that is present but empty.
RendererOptions ReadWith(std::map<std::string, std::string> variables)
{
    return Detail::ReadRendererOptions([&](std::string_view name) -> std::optional<std::string> {
        // The map is keyed by std::string and its default ordering takes no string_view, so the
        // name is copied for the lookup.
        auto found = variables.find(std::string(name));
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    });
}

} // namespace

TEST(RendererOptions, DefaultsAreAlreadyNormalized)
{
    const RendererOptions defaults;
    // If normalising changed the defaults, options built directly and options read from an empty
    // environment would differ.
    EXPECT_EQ(RendererOptions::Normalize(defaults), defaults);
    EXPECT_EQ(ReadWith({}), defaults);
    EXPECT_FALSE(defaults.debugDamageForced);
    EXPECT_TRUE(defaults.debugDamageSwitchAllowed);
    EXPECT_EQ(defaults.adapterPolicy, 0);
}

TEST(RendererOptions, ParsesByteSizesWithSuffixesAndIgnoresUnusableText)
{
    struct Case {
        const char* text;
        std::uint64_t budget;
    };
    // Text that cannot be read leaves the default of 192 MiB, while a readable number out of range
    // is clamped to between 32 MiB and 1 GiB. For example, "262144 k" is 262144 * 1024 bytes, or
    // 256 MiB, and is kept, whereas "16m" is valid but too small and becomes 32 MiB. A sign, a
    // missing number, an unknown unit or text after the unit makes the whole value unusable.
    const Case cases[] = {
        { " 2 GiB ", 1024 * MiB }, // clamped to 1 GiB
        { "16m", 32 * MiB }, // clamped up to 32 MiB
        { "300 MB", 300 * MiB },
        { "262144 k", 256 * MiB },
        { "\t100663296", 96 * MiB },
        { "300 m-i-b", 300 * MiB }, // the suffix is read as a normalised word
        { "+300m", 192 * MiB },
        { "-300m", 192 * MiB },
        { "", 192 * MiB },
        { "   ", 192 * MiB },
        { "mb", 192 * MiB },
        { "300 tb", 192 * MiB },
        { "300 m 5", 192 * MiB },
        { "1234567890123456789012345", 192 * MiB }, // does not fit in 64 bits
        { "18446744073709551615 g", 1024 * MiB }, // the product saturates, then clamps
    };
    for (const Case& c : cases) {
        const RendererOptions options = ReadWith({ { "TOVALIN_GPU_MEMORY_BUDGET_BYTES", c.text } });
        EXPECT_EQ(options.gpuMemoryBudgetBytes, c.budget) << '"' << c.text << '"';
    }
}

TEST(RendererOptions, ClampsTheCachesToTheRoomBesideThePresentationBudget)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::uint64_t presentation;
        std::uint64_t resourceCache;
        std::uint64_t allocationBlock;
        std::uint64_t softwareCache;
    };
    // With the default budget, presentation takes 96 of 192 MiB, and a 1 GiB cache request is cut
    // to 95, which leaves 1 MiB over. Asking for 1 GiB of presentation gives 187: 4 MiB stays for
    // the smallest cache and 1 MiB besides. The block then shrinks from 8 to 5 MiB, all the room
    // that remains. The software cache has a floor of 4 MiB and is capped by the resource cache,
    // so 100 MiB becomes 24. In the last case the room is ample and the fixed caps of 256 and 64
    // MiB apply.
    const Case cases[] = {
        { "cache of 1 g", { { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", "1g" } }, 96 * MiB, 95 * MiB, 8 * MiB, 4 * MiB },
        { "cache of 0", { { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", "0" } }, 96 * MiB, 4 * MiB, 8 * MiB, 4 * MiB },
        { "software cache above the cache",
            { { "TOVALIN_SOFTWARE_RENDERER_RESOURCE_CACHE_BYTES", "100m" } }, 96 * MiB, 24 * MiB, 8 * MiB, 24 * MiB },
        { "software cache below 4 MiB",
            { { "TOVALIN_SOFTWARE_RENDERER_RESOURCE_CACHE_BYTES", "1" } }, 96 * MiB, 24 * MiB, 8 * MiB, 4 * MiB },
        { "presentation of 1 GiB",
            { { "TOVALIN_GPU_PRESENTATION_BUDGET_BYTES", "1 GiB" } }, 187 * MiB, 4 * MiB, 5 * MiB, 4 * MiB },
        { "presentation below 8 MiB",
            { { "TOVALIN_GPU_PRESENTATION_BUDGET_BYTES", "1" } }, 8 * MiB, 24 * MiB, 8 * MiB, 4 * MiB },
        { "block of 0", { { "TOVALIN_GPU_ALLOCATION_BLOCK_BYTES", "0" } }, 96 * MiB, 24 * MiB, 1 * MiB, 4 * MiB },
        { "block above 64 MiB",
            { { "TOVALIN_GPU_MEMORY_BUDGET_BYTES", "1g" }, { "TOVALIN_GPU_ALLOCATION_BLOCK_BYTES", "1g" },
                { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", "1g" } },
            96 * MiB, 256 * MiB, 64 * MiB, 4 * MiB },
    };
    for (const Case& c : cases) {
        const RendererOptions options = ReadWith(c.variables);
        // The case name is streamed because several rows expect the same numbers, so a failure
        // would otherwise be hard to place.
        EXPECT_EQ(options.gpuPresentationBudgetBytes, c.presentation) << c.name;
        EXPECT_EQ(options.resourceCacheBytes, c.resourceCache) << c.name;
        EXPECT_EQ(options.gpuAllocationBlockBytes, c.allocationBlock) << c.name;
        EXPECT_EQ(options.softwareResourceCacheBytes, c.softwareCache) << c.name;
    }
}

TEST(RendererOptions, SelectsProfilesByNormalisedWord)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::uint64_t budget;
        std::uint64_t frameCount;
    };
    // Case and punctuation do not matter in a profile word. The resource variable is consulted
    // first, and "  -- " normalises to nothing, so the second variable decides and "low" applies.
    // An unknown word such as "turbo" does not fall through: it selects the default profile even
    // though the second variable names a valid one.
    const Case cases[] = {
        { { { "TOVALIN_GPU_PROFILE", "High-Performance" } }, 384 * MiB, 3 },
        { { { "TOVALIN_GPU_RESOURCE_PROFILE", "  -- " }, { "TOVALIN_GPU_PROFILE", "low" } }, 96 * MiB, 1 },
        { { { "TOVALIN_GPU_RESOURCE_PROFILE", "Low-Memory" }, { "TOVALIN_GPU_PROFILE", "throughput" } }, 96 * MiB, 1 },
        { { { "TOVALIN_GPU_RESOURCE_PROFILE", "turbo" }, { "TOVALIN_GPU_PROFILE", "throughput" } }, 192 * MiB, 2 },
        { { { "TOVALIN_GPU_PROFILE", "default" } }, 192 * MiB, 2 },
    };
    for (const Case& c : cases) {
        const RendererOptions options = ReadWith(c.variables);
        EXPECT_EQ(options.gpuMemoryBudgetBytes, c.budget);
        EXPECT_EQ(options.gpuFrameCount, c.frameCount);
    }
}

TEST(RendererOptions, ProfilePresetsMatchTheirTable)
{
    // No explicit size is given, so these values come straight from the preset and also show that
    // it passes the limits unchanged.
    const RendererOptions low = ReadWith({ { "TOVALIN_GPU_PROFILE", "low" } });
    EXPECT_EQ(low.resourceCacheBytes, 12 * MiB);
    EXPECT_EQ(low.gpuPresentationBudgetBytes, 48 * MiB);
    EXPECT_EQ(low.gpuAllocationBlockBytes, 4 * MiB);
    EXPECT_EQ(low.hiddenReleaseDelayMs, 1500);
    EXPECT_EQ(low.maxDirtyElements, 64u);
    EXPECT_EQ(low.maxDamageRects, 24u);
    EXPECT_DOUBLE_EQ(low.fullRedrawAreaRatio, 0.6);

    const RendererOptions throughput = ReadWith({ { "TOVALIN_GPU_PROFILE", "throughput" } });
    EXPECT_EQ(throughput.resourceCacheBytes, 64 * MiB);
    EXPECT_EQ(throughput.gpuPresentationBudgetBytes, 160 * MiB);
    EXPECT_EQ(throughput.gpuAllocationBlockBytes, 16 * MiB);
    EXPECT_EQ(throughput.hiddenReleaseDelayMs, 10000);
    EXPECT_EQ(throughput.maxDirtyElements, 256u);
    EXPECT_EQ(throughput.maxDamageRects, 32u);
    EXPECT_DOUBLE_EQ(throughput.fullRedrawAreaRatio, 0.85);
    // A preset outside the limits would be altered silently on reading, so it has to survive
    // normalising as it is.
    EXPECT_EQ(RendererOptions::Normalize(throughput), throughput);
}

TEST(RendererOptions, SizesOverrideTheProfilePreset)
{
    const RendererOptions options = ReadWith({
        { "TOVALIN_GPU_PROFILE", "low" },
        { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", "20m" },
    });
    EXPECT_EQ(options.gpuMemoryBudgetBytes, 96 * MiB);
    // The override replaces the preset's 12 MiB cache while the rest of the profile, such as its
    // 96 MiB budget, stays in force.
    EXPECT_EQ(options.resourceCacheBytes, 20 * MiB);
}

TEST(RendererOptions, ReadsTheAdapterPolicyWord)
{
    struct Case {
        const char* text;
        std::uint8_t policy;
    };
    // The word need not be an exact option name: both spellings that ask for software give 1, and
    // unrecognised text gives 0, the default.
    const Case cases[] = {
        { "Allow-Software", 1 },
        { "software", 1 },
        { "HARDWARE only", 0 },
        { "anything", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadWith({ { "TOVALIN_GPU_ADAPTER_POLICY", c.text } }).adapterPolicy, c.policy) << c.text;
}

TEST(RendererOptions, NormalizeClampsCountsTimesAndRatios)
{
    struct Case {
        std::uint64_t frameCount;
        std::int64_t delay;
        double ratio;
        std::uint64_t expectedFrameCount;
        std::int64_t expectedDelay;
        double expectedRatio;
    };
    // The rows step just past each bound: frames stay within 1 to 3, the delay within 0 to 60000
    // ms and the ratio within 0 to 1. The last row sits on the bounds and must come back
    // untouched.
    const Case cases[] = {
        { 0, -1, -0.5, 1, 0, 0.0 },
        { 4, 60001, 1.5, 3, 60000, 1.0 },
        { 3, 0, 0.0, 3, 0, 0.0 },
    };
    for (const Case& c : cases) {
        RendererOptions options;
        options.gpuFrameCount = c.frameCount;
        options.hiddenReleaseDelayMs = c.delay;
        options.fullRedrawAreaRatio = c.ratio;
        options.maxDirtyElements = 0;
        const RendererOptions normalized = RendererOptions::Normalize(options);
        EXPECT_EQ(normalized.gpuFrameCount, c.expectedFrameCount);
        EXPECT_EQ(normalized.hiddenReleaseDelayMs, c.expectedDelay);
        EXPECT_EQ(normalized.fullRedrawAreaRatio, c.expectedRatio);
        EXPECT_EQ(normalized.maxDirtyElements, 0u) << "limits other than the clamped ones are copied";
        // Normalising twice must equal normalising once, so callers may pass options that have
        // already been through it.
        EXPECT_EQ(RendererOptions::Normalize(normalized), normalized);
    }
}

TEST(RendererOptions, ReadsTheProcessEnvironment)
{
    // Longer than the first read buffer, so the reader has to ask again.
    const std::string padded = std::string(100, ' ') + "512 MiB";
    ::setenv("TOVALIN_GPU_MEMORY_BUDGET_BYTES", padded.c_str(), 1);
    ::setenv("TOVALIN_GPU_RESOURCE_PROFILE", "", 1);
    ::setenv("TOVALIN_GPU_PROFILE", "throughput", 1);
    // The variables are removed straight after the read, so tests that run later in this process
    // do not inherit them.
    const RendererOptions options = ReadRendererOptionsFromEnvironment();
    ::unsetenv("TOVALIN_GPU_MEMORY_BUDGET_BYTES");
    ::unsetenv("TOVALIN_GPU_RESOURCE_PROFILE");
    ::unsetenv("TOVALIN_GPU_PROFILE");
    // The text is 107 characters long, 100 of them blanks. A truncated read would lose the number
    // and leave the profile's 384 MiB.
    EXPECT_EQ(options.gpuMemoryBudgetBytes, 512 * MiB);
    EXPECT_EQ(options.gpuFrameCount, 3u) << "an empty first profile variable falls back to the second";
}
