#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Tovalin;

TEST(StyleSheet, BatchesChangesIntoOneNotification)
{
    StyleSheet sheet;
    int changes = 0;
    Subscription subscription = sheet.ConnectChanged([&] { ++changes; });

    sheet.NotifyChanged();
    EXPECT_EQ(changes, 1);

    sheet.BeginUpdate();
    sheet.BeginUpdate();
    sheet.NotifyChanged();
    sheet.EndUpdate();
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 1);
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2);

    sheet.BeginUpdate();
    sheet.EndUpdate();
    EXPECT_EQ(changes, 2);

    try {
        sheet.EndUpdate();
        ADD_FAILURE();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "StyleSheet::EndUpdate called without BeginUpdate.");
    }
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 3) << "the depth stayed at 0";

    subscription.Reset();
    sheet.NotifyChanged();
    EXPECT_EQ(changes, 3);
}

TEST(StyleSheet, BelongsToItsCreatingThread)
{
    StyleSheet sheet;
    std::thread([&] {
        EXPECT_THROW((void)sheet.ConnectChanged([] {}), std::runtime_error);
        EXPECT_THROW(sheet.BeginUpdate(), std::runtime_error);
        EXPECT_THROW(sheet.Seal(), std::runtime_error);
    }).join();
    EXPECT_FALSE(sheet.IsSealed());
}

TEST(ThemePackage, StartsLightAndEmptyAndBecomesImmutableWhenPublished)
{
    ThemePackage package;
    EXPECT_EQ(package.GetThemeVariant(), ThemeVariant::Light());
    EXPECT_FALSE(package.IsPublished());
    EXPECT_FALSE(package.IsMaterializing());
    EXPECT_EQ(package.GetResources().GetSize(), 0u);

    const ResourceKey<double> key("ThemePackageTests.Spacing");
    package.GetResources().Add(key, 8.0);
    package.SetThemeVariant(ThemeVariant::Dark());
    package.Publish();
    package.Publish();

    EXPECT_TRUE(package.IsPublished());
    EXPECT_TRUE(package.GetResources().IsSealed());
    EXPECT_TRUE(package.GetStyles().IsSealed());
    EXPECT_EQ(package.GetThemeVariant(), ThemeVariant::Dark());
    EXPECT_THROW(package.GetResources().Add(key, 9.0), std::logic_error);
    try {
        package.SetThemeVariant(ThemeVariant::Light());
        ADD_FAILURE();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "A published ThemePackage is immutable.");
    }

    ValueBox value;
    EXPECT_EQ(package.GetResources().TryGetResource(key, &typeid(double), value, ThemeVariant::Dark()).status, ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<double>(), 8.0);
}
