#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::ThemePackageTesting {
namespace {

using Tovalin::Testing::ExceptionMessageOf;

struct Pane {};

double LookUpSpacing(ThemePackage& package, const ResourceKey<double>& key)
{
    ValueBox value;
    if (package.GetResources().TryGetResource(key, &typeid(double), value, ThemeVariant::Dark()).status != ResourceLookupStatus::Found)
        return -1;
    return value.Unbox<double>();
}

TEST(ThemePackage, PublishSealsEverythingOnceIncludingControlThemes)
{
    ThemePackage package;
    const ResourceKey<double> key("ThemePackageTests.Spacing");
    EXPECT_EQ(package.GetThemeVariant(), ThemeVariant::Light());
    EXPECT_EQ(package.GetDeferredGroups(), nullptr);
    EXPECT_EQ(package.GetResources().GetDeferredOwner(), &package);
    EXPECT_EQ(package.GetResources().GetParent(), nullptr);

    auto theme = std::make_shared<ControlTheme>();
    package.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Pane)), theme);
    package.GetResources().Add(key, 8.0);
    package.SetThemeVariant(ThemeVariant::Dark());
    package.Publish();
    package.Publish();

    EXPECT_TRUE(package.IsPublished());
    EXPECT_TRUE(theme->IsSealed());
    EXPECT_TRUE(package.GetResources().IsSealed());
    EXPECT_TRUE(package.GetStyles().IsSealed());
    EXPECT_EQ(package.GetThemeVariant(), ThemeVariant::Dark());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.GetResources().Add(key, 9.0); }),
        "A sealed ResourceDictionary is immutable.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.SetThemeVariant(ThemeVariant::Light()); }),
        "A published ThemePackage is immutable.");
    EXPECT_EQ(LookUpSpacing(package, key), 8.0);
}

} // namespace
} // namespace Tovalin::ThemePackageTesting
