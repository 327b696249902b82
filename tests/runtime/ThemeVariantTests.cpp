/*
 * Checks that a theme variant is a small id whose name and optional base are held in one
 * process-wide registry. New variants are registered on top of an existing one, and matching
 * starts at the variant and follows its bases until the requested one turns up. Default is also
 * matched by variants that have no base link to it. The registry is shared, and nothing here
 * removes what a test has registered.
 */
#include "tovalin/runtime/ThemeVariant.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Tovalin;

TEST(ThemeVariant, BuiltInVariantsHaveFixedIdsAndNames)
{
    EXPECT_EQ(ThemeVariant::Default().GetId(), 1u);
    EXPECT_EQ(ThemeVariant::Light().GetId(), 2u);
    EXPECT_EQ(ThemeVariant::Dark().GetId(), 3u);
    EXPECT_EQ(ThemeVariant::HighContrast().GetId(), 4u);
    EXPECT_EQ(ThemeVariant().GetId(), 0u);
    const auto& registry = ThemeVariantRegistry::Instance();
    EXPECT_EQ(StringInterner::GetString(registry.GetEntry(4).name), "HighContrast");
    // Dark has no base, so its match with Default in the next test cannot come from the base
    // chain.
    EXPECT_EQ(registry.GetBaseVariant(ThemeVariant::Dark()), std::nullopt);
}

TEST(ThemeVariant, MatchesItselfItsBasesAndDefault)
{
    auto& registry = ThemeVariantRegistry::Instance();
    const ThemeVariant dim = registry.Register("ThemeVariantTests.Dim", ThemeVariant::Dark());
    // Two links, Dimmer to Dim to Dark, so a match with Dark fails if only the direct base is
    // looked at.
    const ThemeVariant dimmer = registry.Register("ThemeVariantTests.Dimmer", dim);
    EXPECT_EQ(registry.GetBaseVariant(dimmer), dim);

    struct Case {
        ThemeVariant variant;
        ThemeVariant requested;
        bool matches;
    };
    const Case cases[] = {
        { ThemeVariant::Dark(), ThemeVariant::Dark(), true },
        { ThemeVariant::Dark(), ThemeVariant::Default(), true },
        { ThemeVariant::Dark(), ThemeVariant::Light(), false },
        { ThemeVariant(), ThemeVariant::Default(), true },
        { ThemeVariant(), ThemeVariant(), false }, // id 0 matches only Default
        { ThemeVariant(), ThemeVariant::Dark(), false },
        { dimmer, ThemeVariant::Dark(), true },
        { dimmer, dim, true },
        { dim, dimmer, false },
        { dimmer, ThemeVariant::Light(), false },
        { ThemeVariant(100000), ThemeVariant::Default(), false }, // unregistered: stops with false
        { ThemeVariant(100000), ThemeVariant(100000), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.variant.Matches(c.requested), c.matches) << c.variant.GetId() << " vs " << c.requested.GetId();
}

TEST(ThemeVariant, RefusesUnregisteredIds)
{
    auto& registry = ThemeVariantRegistry::Instance();
    for (std::uint32_t id : { 0u, 100000u }) {
        try {
            registry.GetEntry(id);
            // Reached only if nothing was thrown. ADD_FAILURE records it and goes on, so the other
            // id is still checked.
            ADD_FAILURE() << id;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "ThemeVariant id is not registered.");
        }
        EXPECT_THROW(registry.GetBaseVariant(ThemeVariant(id)), std::out_of_range);
    }
    EXPECT_THROW(registry.Register("ThemeVariantTests.Orphan", ThemeVariant(100000)), std::out_of_range);
}
