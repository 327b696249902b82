/*
 * Builds the Fluent theme into bare packages and into a running application, and checks both the
 * stored resources and what controls make of them. Small helpers read a package by name and
 * variant; table-driven tests compare the results with literal colours or with a palette mixed
 * from the same accent. Resources are expected under three entries, light, dark and one without a
 * variant that follows the build. The fixture installs the theme in an application with a shown
 * window, where styles must be applied and layout run before control values are read. The last
 * test takes the text box's template out of a package and applies it by hand.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/AccentPalette.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Themes::Fluent::DefaultFluentPalette;
using Themes::Fluent::FluentResourceLookup;
using Themes::Fluent::FluentTheme;
using Themes::Fluent::FluentThemeBuildContext;
using Themes::Fluent::FluentThemeOptions;
using Themes::Fluent::GetBrushResourceForVariant;
using Themes::Fluent::GetControlThemeResource;
using Themes::Fluent::GetThemeResourceForVariant;
using Themes::Fluent::ThemeResourceWriter;
using Themes::Fluent::TryGetBrushResourceForVariant;
using Themes::Fluent::TryGetControlThemeResource;

// Sets the top byte to FF whatever was passed, so 0x8E44AD becomes the opaque 0xFF8E44AD.
constexpr Color FluentThemeTestRgb(std::uint32_t rgb)
{
    return Testing::FluentTestArgb(0xFF000000u | rgb);
}

// The value stored for the key: the variant's entry, or the variant-less one when none is given.
template <typename T>
T FluentThemeTestValue(ThemePackage& package, const std::string& name, ThemeVariant variant = ThemeVariant())
{
    return GetThemeResourceForVariant<T>(package.GetResources(), ResourceKey<>(name), variant);
}

// A null brush and a brush of another kind both fail the cast and throw, so a test fails here
// instead of comparing a meaningless colour.
Color FluentThemeTestBrushColor(const std::shared_ptr<Brush>& brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        throw std::logic_error("no solid brush");
    return solid->GetColor();
}

Color FluentThemeTestBrushColor(ThemePackage& package, const std::string& name, ThemeVariant variant = ThemeVariant())
{
    return FluentThemeTestBrushColor(FluentThemeTestValue<std::shared_ptr<Brush>>(package, name, variant));
}

// Only the kind and the accent are replaced; the six darker and lighter shades stay those of the
// default palette. Tests that pass a platform accent therefore still expect the default Dark1.
PlatformColorValues FluentThemeTestPlatform(PlatformThemeKind kind, Color accent)
{
    PlatformColorValues values = DefaultFluentPalette();
    values.ThemeKind = kind;
    values.Accent = accent;
    return values;
}

// ---- The build: variant, palette, batches ----

TEST(FluentThemeTest, BuildPicksTheVariantAndAccentFromPlatformAndOptions)
{
    // The dark1 column tells where the shades came from: the palette that was passed in, or a mix
    // made from the application's own accent.
    struct Case {
        const char* name;
        std::optional<PlatformColorValues> platform;
        FluentThemeOptions options;
        bool dark;
        Color accent;
        Color dark1;
    };
    // Differs from the default accent 0x0078D4, so a row shows whether the platform's accent was
    // really used.
    const Color platformAccent = FluentThemeTestRgb(0x8E44AD);
    const Color defaultDark1 = FluentThemeTestRgb(0x005A9E);
    // The options are mode, accent and whether that accent counts; mode 0 follows the platform, 1
    // asks for light and 2 for dark. In the red row, alpha 00 is expected to become FF, and Dark1
    // is 0xBF, which is 191 or about three quarters of 255. In the last row 0x200078D4 equals the
    // default accent once its alpha is ignored, so the default shades are expected and not mixed
    // ones.
    const Case cases[] = {
        { "no platform colours: light with the default palette", std::nullopt, {}, false, FluentThemeTestRgb(0x0078D4),
            defaultDark1 },
        { "dark platform followed", FluentThemeTestPlatform(PlatformThemeKind::Dark, platformAccent), {}, true,
            platformAccent, defaultDark1 },
        { "light platform followed", FluentThemeTestPlatform(PlatformThemeKind::Light, platformAccent), {}, false,
            platformAccent, defaultDark1 },
        { "high contrast builds the light variant", FluentThemeTestPlatform(PlatformThemeKind::HighContrast, platformAccent),
            {}, false, platformAccent, defaultDark1 },
        { "light asked on a dark platform", FluentThemeTestPlatform(PlatformThemeKind::Dark, platformAccent),
            { 1, {}, false }, false, platformAccent, defaultDark1 },
        { "dark asked on a high-contrast platform", FluentThemeTestPlatform(PlatformThemeKind::HighContrast, platformAccent),
            { 2, {}, false }, true, platformAccent, defaultDark1 },
        { "dark asked without platform colours", std::nullopt, { 2, {}, false }, true, FluentThemeTestRgb(0x0078D4),
            defaultDark1 },
        { "own accent made opaque, its shades mixed", FluentThemeTestPlatform(PlatformThemeKind::Light, platformAccent),
            { 0, Testing::FluentTestArgb(0x00FF0000), true }, false, FluentThemeTestRgb(0xFF0000), FluentThemeTestRgb(0xBF0000) },
        { "own accent of the default colour at any alpha: the default shades", std::nullopt,
            { 2, Testing::FluentTestArgb(0x200078D4), true }, true, FluentThemeTestRgb(0x0078D4), defaultDark1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ThemePackage package;
        // Each row builds into a package of its own, so no entry can be left over from the row
        // before.
        FluentTheme(row.options).Build(row.platform, package);

        EXPECT_EQ(package.GetThemeVariant(), row.dark ? ThemeVariant::Dark() : ThemeVariant::Light());
        EXPECT_EQ(FluentThemeTestValue<Color>(package, "SystemAccentColor"), row.accent);
        EXPECT_EQ(FluentThemeTestValue<Color>(package, "SystemAccentColorDark1"), row.dark1);
        // One background and one text brush stand for the variant: they show that the brushes were
        // chosen by it too, not just the package's variant marker.
        EXPECT_EQ(FluentThemeTestBrushColor(package, "ApplicationPageBackground"),
            row.dark ? FluentThemeTestRgb(0x202020) : FluentThemeTestRgb(0xF3F3F3));
        EXPECT_EQ(FluentThemeTestBrushColor(package, "TextFillColorPrimary"),
            row.dark ? FluentThemeTestRgb(0xFFFFFF) : FluentThemeTestRgb(0x1B1B1B));
        // This brush is the accent itself in both variants, unlike the accent text brushes, which
        // take a darker or lighter shade.
        EXPECT_EQ(FluentThemeTestBrushColor(package, "AccentFillColorDefault"), row.accent);
    }
}

TEST(FluentThemeTest, DependsOnPlatformColorsUnlessVariantAndAccentAreTheApplicationsOwn)
{
    struct Case {
        FluentThemeOptions options;
        bool depends;
    };
    // Either missing choice is enough to depend on the platform: mode 0 with an own accent still
    // needs its variant, and mode 1 without one still needs its accent.
    const Case cases[] = {
        { { 0, {}, false }, true },
        { { 0, FluentThemeTestRgb(0x123456), true }, true },
        { { 1, {}, false }, true },
        { { 1, FluentThemeTestRgb(0x123456), true }, false },
        { { 2, FluentThemeTestRgb(0x123456), true }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.options.mode << " hasAccent " << row.options.hasAccent);
        // The same platform values are passed for every row, so the options alone decide the
        // result.
        EXPECT_EQ(FluentTheme(row.options).DependsOnPlatformColors(PlatformColorValues {}), row.depends);
    }
}

// A build that fails part-way still closes both update batches, so the
// package's dictionary and sheet are not left holding their notifications.
TEST(FluentThemeTest, AFailedBuildClosesItsUpdateBatches)
{
    ThemePackage package;
    package.Publish();
    // Publishing the package first is what makes the build throw.
    EXPECT_THROW(FluentTheme().Build(std::nullopt, package), std::logic_error);
    // EndUpdate throws this message only when no batch is open. Had the failed build left one
    // open, this call would close it instead and the expected message would be missing.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.GetResources().EndUpdate(); }),
        "ResourceDictionary::EndUpdate called without BeginUpdate.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { package.GetStyles().EndUpdate(); }),
        "StyleSheet::EndUpdate called without BeginUpdate.");
}

// ---- The palette and common resources ----

// Every entry in both builds: its Light and Dark entries keep their own
// values, and the variant-less one takes the built variant's.
TEST(FluentThemeTest, PaletteBrushesHoldTheirColoursForEachVariant)
{
    struct Case {
        const char* name;
        Color light;
        Color dark;
    };
    // A custom accent whose seven colours all differ from the default ones.
    const PlatformColorValues accent = AccentPalette::FromAccentColor(PlatformThemeKind::Light, FluentThemeTestRgb(0x00FF00));
    // Accent text uses darker shades on light and lighter ones on dark. Secondary and primary
    // share AccentLight3 in the dark column but differ in the light one, so a mix-up of the two
    // shows only there.
    const Case cases[] = {
        { "TextFillColorPrimary", Testing::FluentTestArgb(0xFF1B1B1B), Testing::FluentTestArgb(0xFFFFFFFF) },
        { "TextFillColorSecondary", Testing::FluentTestArgb(0xFF5B5B5B), Testing::FluentTestArgb(0xFFC6C6C6) },
        { "TextFillColorDisabled", Testing::FluentTestArgb(0x5C000000), Testing::FluentTestArgb(0x5CFFFFFF) },
        { "SystemFillColorCritical", Testing::FluentTestArgb(0xFFC42B1C), Testing::FluentTestArgb(0xFFFF99A4) },
        { "AccentTextFillColorPrimary", accent.AccentDark2, accent.AccentLight3 },
        { "AccentTextFillColorSecondary", accent.AccentDark3, accent.AccentLight3 },
        { "AccentTextFillColorTertiary", accent.AccentDark1, accent.AccentLight2 },
        { "AccentTextFillColorDisabled", Testing::FluentTestArgb(0x5C000000), Testing::FluentTestArgb(0x5DFFFFFF) },
        { "TextOnAccentFillColorPrimary", Testing::FluentTestArgb(0xFFFFFFFF), Testing::FluentTestArgb(0xFFFFFFFF) },
        { "SubtleFillColorTransparent", Testing::FluentTestArgb(0x00FFFFFF), Testing::FluentTestArgb(0x00FFFFFF) },
        { "SubtleFillColorSecondary", Testing::FluentTestArgb(0x09000000), Testing::FluentTestArgb(0x0FFFFFFF) },
        { "SubtleFillColorTertiary", Testing::FluentTestArgb(0x06000000), Testing::FluentTestArgb(0x0AFFFFFF) },
        { "SubtleFillColorDisabled", Testing::FluentTestArgb(0x00FFFFFF), Testing::FluentTestArgb(0x00FFFFFF) },
        { "ApplicationPageBackground", Testing::FluentTestArgb(0xFFF3F3F3), Testing::FluentTestArgb(0xFF202020) },
        { "LayerFillColorDefault", Testing::FluentTestArgb(0xFFFFFFFF), Testing::FluentTestArgb(0xFF2C2C2C) },
        { "LayerFillColorAlt", Testing::FluentTestArgb(0xFFFAFAFA), Testing::FluentTestArgb(0xFF262626) },
        { "CardStrokeColorDefault", Testing::FluentTestArgb(0x0F000000), Testing::FluentTestArgb(0x12FFFFFF) },
        { "ControlFillColorDefault", Testing::FluentTestArgb(0xB3FFFFFF), Testing::FluentTestArgb(0x0FFFFFFF) },
        { "ControlFillColorSecondary", Testing::FluentTestArgb(0x80F9F9F9), Testing::FluentTestArgb(0x15FFFFFF) },
        { "ControlFillColorTertiary", Testing::FluentTestArgb(0x4DF9F9F9), Testing::FluentTestArgb(0x0DFFFFFF) },
        { "ControlFillColorDisabled", Testing::FluentTestArgb(0x4DF9F9F9), Testing::FluentTestArgb(0x0BFFFFFF) },
        { "ControlFillColorTransparentBrush", Testing::FluentTestArgb(0x00FFFFFF), Testing::FluentTestArgb(0x00FFFFFF) },
        { "ControlStrokeColorDefault", Testing::FluentTestArgb(0x0F000000), Testing::FluentTestArgb(0x12FFFFFF) },
        { "ControlStrokeColorSecondary", Testing::FluentTestArgb(0x29000000), Testing::FluentTestArgb(0x1AFFFFFF) },
        { "ControlStrokeColorDisabled", Testing::FluentTestArgb(0x0F000000), Testing::FluentTestArgb(0x0DFFFFFF) },
        { "AccentFillColorDefault", accent.Accent, accent.Accent },
        { "AccentFillColorDefaultBrush", accent.AccentDark1, accent.AccentLight2 },
        { "SurfaceStrokeColorFlyoutBrush", Testing::FluentTestArgb(0x0F000000), Testing::FluentTestArgb(0x33000000) },
        { "DividerStrokeColorDefaultBrush", Testing::FluentTestArgb(0x0F000000), Testing::FluentTestArgb(0x15FFFFFF) },
        { "AcrylicBackgroundFillColorDefaultBrush", Testing::FluentTestArgb(0xFFF9F9F9), Testing::FluentTestArgb(0xFF2C2C2C) },
        { "FocusVisualPrimaryBrush", Testing::FluentTestArgb(0xFF000000), Testing::FluentTestArgb(0xFFFFFFFF) },
        { "FocusVisualSecondaryBrush", Testing::FluentTestArgb(0xFFFFFFFF), Testing::FluentTestArgb(0xFF000000) },
    };
    // Both builds are compared with the same two columns: the built variant may change only the
    // entry without a variant.
    for (const bool dark : { false, true }) {
        ThemePackage package;
        // Must be the accent the expected palette was mixed from, or the rows that name its shades
        // would not match. No platform colours are given, so the options alone supply variant and
        // accent.
        FluentTheme(FluentThemeOptions { dark ? 2 : 1, FluentThemeTestRgb(0x00FF00), true }).Build(std::nullopt, package);
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " in a dark build" : " in a light build"));
            EXPECT_EQ(FluentThemeTestBrushColor(package, row.name, ThemeVariant::Light()), row.light);
            EXPECT_EQ(FluentThemeTestBrushColor(package, row.name, ThemeVariant::Dark()), row.dark);
            // For TextFillColorPrimary this is 0xFFFFFFFF in the dark build and 0xFF1B1B1B in the
            // light one.
            EXPECT_EQ(FluentThemeTestBrushColor(package, row.name), dark ? row.dark : row.light);
        }
    }
}

TEST(FluentThemeTest, PaletteWritesTheAccentColoursSizesAndFocusVisualSettingsForEveryVariant)
{
    // Mixed here independently of the build below, so the test compares the stored colours with
    // the palette's own result rather than with copied numbers.
    const PlatformColorValues accent = AccentPalette::FromAccentColor(PlatformThemeKind::Dark, FluentThemeTestRgb(0x336699));
    ThemePackage package;
    FluentTheme(FluentThemeOptions { 2, FluentThemeTestRgb(0x336699), true }).Build(std::nullopt, package);
    // The default-constructed variant stands for the entry without one. These values do not differ
    // by variant, so all three lookups must agree.
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark(), ThemeVariant() }) {
        SCOPED_TRACE(::testing::Message() << "variant " << variant.GetId());
        const auto colour = [&](const char* name) { return FluentThemeTestValue<Color>(package, name, variant); };
        EXPECT_EQ(colour("SystemAccentColor"), accent.Accent);
        EXPECT_EQ(colour("SystemAccentColorDark1"), accent.AccentDark1);
        EXPECT_EQ(colour("SystemAccentColorDark2"), accent.AccentDark2);
        EXPECT_EQ(colour("SystemAccentColorDark3"), accent.AccentDark3);
        EXPECT_EQ(colour("SystemAccentColorLight1"), accent.AccentLight1);
        EXPECT_EQ(colour("SystemAccentColorLight2"), accent.AccentLight2);
        EXPECT_EQ(colour("SystemAccentColorLight3"), accent.AccentLight3);
        EXPECT_EQ(FluentThemeTestValue<CornerRadius>(package, "OverlayCornerRadius", variant), CornerRadius(8));
        EXPECT_EQ(FluentThemeTestValue<CornerRadius>(package, "ControlCornerRadius", variant), CornerRadius(4));
        EXPECT_EQ(FluentThemeTestValue<double>(package, "ControlContentThemeFontSize", variant), 14.0);
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "FocusVisualPrimaryThickness", variant), Thickness(2));
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "FocusVisualSecondaryThickness", variant), Thickness(1));
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "FocusVisualMargin", variant), Thickness(-3));
        EXPECT_EQ(FluentThemeTestValue<CornerRadius>(package, "FocusVisualCornerRadius", variant), CornerRadius(3));
    }
}

// The raised edge of controls: a vertical gradient over the painted bounds,
// one brush object per variant, darkening over the last tenth.
TEST(FluentThemeTest, ElevationBorderIsARelativeVerticalGradientPerVariant)
{
    struct Case {
        ThemeVariant variant;
        std::uint32_t upper;
        std::uint32_t lower;
    };
    // These are the same colours the palette test expects for ControlStrokeColorDefault and
    // ControlStrokeColorSecondary in each variant; change them together.
    const Case cases[] = {
        { ThemeVariant::Light(), 0x0F000000, 0x29000000 },
        { ThemeVariant::Dark(), 0x12FFFFFF, 0x1AFFFFFF },
    };
    ThemePackage package;
    FluentTheme(FluentThemeOptions { 2, {}, false }).Build(std::nullopt, package);
    // Kept beyond the loop so that the objects themselves, not just their colours, can be compared
    // at the end.
    std::shared_ptr<Brush> brushes[2];
    for (std::size_t index = 0; index < 2; ++index) {
        const Case& row = cases[index];
        brushes[index] = FluentThemeTestValue<std::shared_ptr<Brush>>(package, "ControlElevationBorderBrush", row.variant);
        const auto* gradient = dynamic_cast<const LinearGradientBrush*>(brushes[index].get());
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->GetStartPoint(), (Point { 0, 0 }));
        // With bounds-relative mapping, 0 to 1 covers the whole painted height. The first stop is
        // at 0.9 and the spread is Pad, so on a height of 30 the upper colour holds down to 27 and
        // the change to the lower one takes the last 3.
        EXPECT_EQ(gradient->GetEndPoint(), (Point { 0, 1 }));
        EXPECT_EQ(gradient->GetMappingMode(), BrushMappingMode::RelativeToBounds);
        EXPECT_EQ(gradient->GetSpreadMethod(), GradientSpreadMethod::Pad);
        ASSERT_EQ(gradient->GetStops().size(), 2u);
        EXPECT_EQ(gradient->GetStops()[0].offset, 0.9);
        EXPECT_EQ(gradient->GetStops()[0].stopColor, Testing::FluentTestArgb(row.upper));
        EXPECT_EQ(gradient->GetStops()[1].offset, 1.0);
        EXPECT_EQ(gradient->GetStops()[1].stopColor, Testing::FluentTestArgb(row.lower));
    }
    // Compares pointers: the two variants must not share one brush object.
    EXPECT_NE(brushes[0], brushes[1]);
    // The package was built with mode 2, so the entry without a variant must be the very brush
    // stored for dark, not an equal copy.
    EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "ControlElevationBorderBrush"), brushes[1]);
}

// ---- The writer ----

TEST(ThemeResourceWriterTest, WritesLightDarkAndTheBuiltVariant)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark build" : "light build");
        ThemePackage package;
        // The writer is used on an empty package without a theme build, so the entries read below
        // are those this test wrote.
        ThemeResourceWriter writer(FluentThemeBuildContext(package, DefaultFluentPalette(), dark));
        const std::shared_ptr<Brush> light = SolidColorBrush::Create(FluentThemeTestRgb(0x010203));
        const std::shared_ptr<Brush> darkBrush = SolidColorBrush::Create(FluentThemeTestRgb(0x040506));
        // The type is spelled out because it decides what is stored and later asked for: the entry
        // must be a Brush pointer, and the literals of the text sample must become std::string
        // rather than character pointers.
        writer.AddThemed<std::shared_ptr<Brush>>("Sample", light, darkBrush);
        writer.AddThemed<Thickness>("SampleThickness", Thickness(1), Thickness(2));
        writer.AddThemed<std::string>("SampleText", "light", "dark");

        // Comparing the pointers shows that the writer stores the brush it was given and does not
        // clone it.
        EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Sample", ThemeVariant::Light()), light);
        EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Sample", ThemeVariant::Dark()), darkBrush);
        EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Sample"), dark ? darkBrush : light);
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "SampleThickness", ThemeVariant::Light()), Thickness(1));
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "SampleThickness", ThemeVariant::Dark()), Thickness(2));
        EXPECT_EQ(FluentThemeTestValue<Thickness>(package, "SampleThickness"), dark ? Thickness(2) : Thickness(1));
        EXPECT_EQ(FluentThemeTestValue<std::string>(package, "SampleText"), dark ? "dark" : "light");
    }
}

TEST(ThemeResourceWriterTest, OneBrushIsSharedByAllThreeEntriesAndRewritesReplace)
{
    ThemePackage package;
    ThemeResourceWriter writer(FluentThemeBuildContext(package, DefaultFluentPalette(), false));
    const std::shared_ptr<Brush> first = SolidColorBrush::Create(FluentThemeTestRgb(0x111111));
    const std::shared_ptr<Brush> second = SolidColorBrush::Create(FluentThemeTestRgb(0x222222));
    // Add takes a single value and puts it under the light, dark and variant-less entries alike,
    // where AddThemed takes one for each variant.
    writer.Add<std::shared_ptr<Brush>>("Shared", first);
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark(), ThemeVariant() })
        EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Shared", variant), first);

    // Writing a name again with the same type replaces all three entries, so the order of writes
    // decides which value stands.
    writer.Add<std::shared_ptr<Brush>>("Shared", second);
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark(), ThemeVariant() })
        EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Shared", variant), second);

    // A name keeps the type it was first written with: a double under a brush's name throws, and
    // the brush read next is still the second one.
    EXPECT_THROW(writer.Add<double>("Shared", 1.0), std::exception);
    EXPECT_EQ(FluentThemeTestValue<std::shared_ptr<Brush>>(package, "Shared"), second);
}

TEST(ThemeResourceWriterTest, AnEmptyNameWritesNothing)
{
    ThemePackage package;
    ThemeResourceWriter writer(FluentThemeBuildContext(package, DefaultFluentPalette(), true));
    // Both ways of writing are tried, as each has to refuse the empty name by itself.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { writer.Add<double>("", 1.0); }),
        "A named resource key cannot be empty.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { writer.AddThemed<Thickness>("", Thickness(1), Thickness(2)); }),
        "A named resource key cannot be empty.");
    // A size of 0 shows that the name is refused before the first entry goes in, so no part of a
    // set of three is left behind.
    EXPECT_EQ(package.GetResources().GetSize(), 0u);
}

// ---- Typed lookups ----

TEST(FluentResourceLookupTest, TypedLookupsReportTheirStatusesAndMessages)
{
    ThemePackage package;
    ThemeResourceWriter writer(FluentThemeBuildContext(package, DefaultFluentPalette(), false));
    const std::shared_ptr<Brush> brush = SolidColorBrush::Create(FluentThemeTestRgb(0x123456));
    writer.Add<std::shared_ptr<Brush>>("LookupBrush", brush);
    writer.Add<double>("LookupSize", 3.0);
    // Stored under the TextBox type rather than a name. TextBlock gets no theme in this test,
    // which makes it the missing key below.
    const auto theme = std::make_shared<ControlTheme>();
    package.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TextBox)), theme);
    ResourceDictionary& resources = package.GetResources();

    // The Try form reports a status and boxes the value; the Get form returns the value itself and
    // turns the other statuses into exceptions.
    FluentResourceLookup found = TryGetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TextBox)));
    EXPECT_EQ(found.status, ResourceLookupStatus::Found);
    EXPECT_EQ(found.value.Unbox<std::shared_ptr<ControlTheme>>(), theme);
    EXPECT_EQ(GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TextBox))), theme);

    // A missing key gives NotFound with an empty box, and std::out_of_range from the Get form.
    FluentResourceLookup missing = TryGetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TextBlock)));
    EXPECT_EQ(missing.status, ResourceLookupStatus::NotFound);
    EXPECT_TRUE(missing.value.IsEmpty());
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>(
                  [&] { GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TextBlock))); }),
        "Resource was not found.");

    // The name exists but holds a brush, not a control theme. That must be told apart from a
    // missing key: the status is TypeMismatch, the box stays empty, and the Get form throws
    // std::bad_cast instead of std::out_of_range.
    FluentResourceLookup otherType = TryGetControlThemeResource(resources, ResourceKey<>("LookupBrush"));
    EXPECT_EQ(otherType.status, ResourceLookupStatus::TypeMismatch);
    EXPECT_TRUE(otherType.value.IsEmpty());
    EXPECT_THROW(GetControlThemeResource(resources, ResourceKey<>("LookupBrush")), std::bad_cast);

    // The dark entry is found although the writer was set up for a light build, because Add wrote
    // all three.
    EXPECT_EQ(TryGetBrushResourceForVariant(resources, ResourceKey<>("LookupBrush"), ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(GetBrushResourceForVariant(resources, ResourceKey<>("LookupBrush"), ThemeVariant::Dark()), brush);
    // The variant lookup has a message of its own, longer than the one for lookups without a
    // variant.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>(
                  [&] { GetBrushResourceForVariant(resources, ResourceKey<>("LookupMissing"), ThemeVariant::Light()); }),
        "Resource was not found for the requested theme variant.");
    EXPECT_THROW(GetBrushResourceForVariant(resources, ResourceKey<>("LookupSize"), ThemeVariant::Light()), std::bad_cast);
    EXPECT_EQ(GetThemeResourceForVariant<double>(resources, ResourceKey<>("LookupSize"), ThemeVariant::Light()), 3.0);
}

// ---- Installed in an application: the theme-wide rules ----

// An application with the Fluent theme and a window showing a panel.
class FluentThemeWindowTest : public ::testing::Test {
protected:
    // Starts in light with mode 1, so the platform's light or dark setting has no say and a later
    // switch to dark is a real change.
    FluentThemeWindowTest()
    {
        FluentTheme::Install(*app.application, FluentThemeOptions { 1, {}, false });
        window->SetContent(ContentValue(panel));
        // Shown, so that the application tells the window of a theme change.
        window->Show();
    }

    // The window is closed and the posted work run while the members still exist; left to their
    // destructors, that work would have no loop to run it.
    ~FluentThemeWindowTest() override
    {
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    // Call this after adding controls or installing a theme and before reading control values.
    // Pending styles go first because they set sizes, such as fonts, that measuring depends on,
    // and arranging needs the measured sizes.
    void Layout()
    {
        window->GetPresentationServices()->ApplyPendingStyles();
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
    }

    // Declared first, so the application exists before the window is made and is destroyed after
    // it.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
};

TEST_F(FluentThemeWindowTest, InstallBuildsTheRequestedVariantIntoTheApplication)
{
    EXPECT_EQ(app.application->ActualThemeVariant(), ThemeVariant::Light());
    // A second install replaces the theme of the running application; the lookup below must then
    // see the dark value and not the earlier light one.
    FluentTheme::Install(*app.application, FluentThemeOptions { 2, {}, false });
    EXPECT_EQ(app.application->ActualThemeVariant(), ThemeVariant::Dark());
    ValueBox value;
    ASSERT_EQ(app.application->TryFindResource(ResourceKey<>("ControlFillColorDefault"), &typeid(std::shared_ptr<Brush>), value)
                  .status,
        ResourceLookupStatus::Found);
    // Light would give 0xB3FFFFFF here, so this colour proves that the resources changed along
    // with the reported variant.
    EXPECT_EQ(FluentThemeTestBrushColor(value.Unbox<std::shared_ptr<Brush>>()), Testing::FluentTestArgb(0x0FFFFFFF));
}

// New platform colours rebuild the theme unless both its variant and its
// accent are the application's own.
TEST_F(FluentThemeWindowTest, PlatformColoursRebuildTheThemeThatFollowsThem)
{
    struct Case {
        const char* name;
        FluentThemeOptions options;
        ThemeVariant variant;
        Color accent;
    };
    const Color platformAccent = FluentThemeTestRgb(0x8E44AD);
    // The first row takes both variant and accent from the platform, the second only the accent,
    // and the third keeps both of its own although the platform turns dark.
    const Case cases[] = {
        { "following the platform", { 0, {}, false }, ThemeVariant::Dark(), platformAccent },
        { "own variant, platform accent", { 1, {}, false }, ThemeVariant::Light(), platformAccent },
        { "own variant and accent", { 1, FluentThemeTestRgb(0x00FF00), true }, ThemeVariant::Light(),
            FluentThemeTestRgb(0x00FF00) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Installed before the platform colours arrive, so the values checked come from the
        // reaction to the change, not from the first build.
        FluentTheme::Install(*app.application, row.options);
        app.application->ApplyPlatformColors(FluentThemeTestPlatform(PlatformThemeKind::Dark, platformAccent));
        EXPECT_EQ(app.application->ActualThemeVariant(), row.variant);
        ValueBox value;
        ASSERT_EQ(app.application->TryFindResource(ResourceKey<>("SystemAccentColor"), &typeid(Color), value).status,
            ResourceLookupStatus::Found);
        EXPECT_EQ(value.Unbox<Color>(), row.accent);
        // Puts light colours and the default accent back, so that the dark colours are a change
        // again for the next row.
        app.application->ApplyPlatformColors(FluentThemeTestPlatform(PlatformThemeKind::Light, FluentThemeTestRgb(0x0078D4)));
    }
}

// Text takes its size by inheritance: a size set on the element that holds it
// (as a template sets one on its presenter) reaches it, while templated
// controls take the content size.
TEST_F(FluentThemeWindowTest, TextInheritsTheSizeAroundItAndTemplatedControlsTakeTheContentSize)
{
    auto holder = std::make_shared<Border>();
    // 20 differs from the theme's content size of 14, so the two possible sources of a size cannot
    // be confused.
    TextElement::SetFontSize(*holder, 20);
    auto inner = std::make_shared<TextBlock>();
    inner->SetText("title");
    holder->SetChild(inner);
    auto templated = std::make_shared<PathIcon>();
    auto templatedHolder = std::make_shared<Border>();
    // The same surrounding size as for the text, so the different results come from the kind of
    // element and not from its place.
    TextElement::SetFontSize(*templatedHolder, 20);
    templatedHolder->SetChild(templated);
    panel->AddChild(holder);
    panel->AddChild(templatedHolder);
    Layout();

    EXPECT_EQ(TextElement::GetFontSize(*inner), 20.0);
    // 14 is the value of ControlContentThemeFontSize. A size set by the theme on the control
    // itself wins over the inherited 20; a text block must get no such setter, or titles inside
    // templates would shrink to 14.
    EXPECT_EQ(TextElement::GetFontSize(*templated), 14.0);
}

TEST_F(FluentThemeWindowTest, ControlsTakeTheFocusVisualSettings)
{
    auto control = std::make_shared<TextBlock>();
    panel->AddChild(control);
    Layout();

    // The fixture's theme is light, so the primary brush is black and the secondary white; a dark
    // build swaps them.
    EXPECT_EQ(FluentThemeTestBrushColor(control->GetValue<std::shared_ptr<Brush>>(Control::FocusVisualPrimaryBrushProperty())),
        FluentThemeTestRgb(0x000000));
    EXPECT_EQ(FluentThemeTestBrushColor(control->GetValue<std::shared_ptr<Brush>>(Control::FocusVisualSecondaryBrushProperty())),
        FluentThemeTestRgb(0xFFFFFF));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualPrimaryThicknessProperty()), Thickness(2));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualSecondaryThicknessProperty()), Thickness(1));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualMarginProperty()), Thickness(-3));
    EXPECT_EQ(control->GetValue<CornerRadius>(Control::FocusVisualCornerRadiusProperty()), CornerRadius(3));
}

// Text and icons take the primary text colour, disabled text the disabled
// one; a switch to dark re-resolves what is shown.
TEST_F(FluentThemeWindowTest, TextAndIconsTakeTheirForegroundsAndFollowAVariantSwitch)
{
    auto text = std::make_shared<TextBlock>();
    auto disabled = std::make_shared<TextBlock>();
    // Disabled before the first layout, so its styles are resolved in that state from the start.
    disabled->SetIsEnabled(false);
    auto icon = std::make_shared<PathIcon>();
    panel->AddChild(text);
    panel->AddChild(disabled);
    panel->AddChild(icon);
    // The controls resolve their brushes under the fixture's light theme here, before the loop
    // installs anything, so the dark row tests controls that already hold light values.
    Layout();

    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint32_t text;
        std::uint32_t disabled;
    };
    const Case cases[] = {
        { "light", 1, 0xFF1B1B1B, 0x5C000000 },
        { "dark", 2, 0xFFFFFFFF, 0x5CFFFFFF },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FluentTheme::Install(*app.application, FluentThemeOptions { row.mode, {}, false });
        // An install alone is not enough for the reads below: the styles it leaves pending are
        // applied here.
        Layout();
        EXPECT_EQ(FluentThemeTestBrushColor(TextElement::GetForeground(*text)), Testing::FluentTestArgb(row.text));
        EXPECT_EQ(FluentThemeTestBrushColor(TextElement::GetForeground(*disabled)), Testing::FluentTestArgb(row.disabled));
        // Icons carry the foreground in a property of their own, so it is read from there; the
        // expected colour is the same as for text.
        EXPECT_EQ(FluentThemeTestBrushColor(icon->GetValue<std::shared_ptr<Brush>>(IconElement::ForegroundProperty())), Testing::FluentTestArgb(row.text));
    }
}

// ---- The text box theme in the package ----

// The text box's theme builds the chrome the box styles ("PART_Root") behind
// the required presenter, so a box with the theme's template shows its text.
TEST(FluentThemeTest, TextBoxTemplateProvidesRootAndTextPresenterParts)
{
    ThemePackage package;
    FluentTheme(FluentThemeOptions {}).Build(std::nullopt, package);
    const auto theme = GetControlThemeResource(package.GetResources(), ResourceKey<>::ForType(typeid(TextBox)));
    std::shared_ptr<IControlTemplate> textBoxTemplate;
    for (const StyleSetter& setter : theme->GetEffectiveSetters()) {
        // Properties are told apart by the address of their one shared object, so the comparison
        // is of addresses and not of names. If several setters named the template, the last would
        // be taken.
        if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
            textBoxTemplate = setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
    }
    ASSERT_NE(textBoxTemplate, nullptr);

    // This box is in no window, so nothing styles it. The template is set by hand and
    // ApplyTemplate called directly, which limits the test to what the template itself provides.
    auto box = std::make_shared<TextBox>();
    box->SetText("note");
    box->SetTemplate(textBoxTemplate);
    box->ApplyTemplate();
    ASSERT_NE(box->GetTextPresenter(), nullptr);
    // The text was set before the template was applied, so the presenter must pick up the existing
    // value and not just later changes.
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::TextProperty()), "note");
    const auto chrome = std::dynamic_pointer_cast<Border>(box->FindTemplateElement("PART_Root"));
    ASSERT_NE(chrome, nullptr);

    // Only the box's padding holds the text off its edges: the chrome's border
    // lies behind the presenter, so a box sized to its text plus padding shows it whole.
    box->SetPadding(Thickness { 3, 4, 5, 6 });
    // Set after the template was applied, so the new values have to reach parts that already
    // exist: the padding goes to the presenter and the border thickness to the chrome.
    box->SetBorderThickness(Thickness { 2, 2, 2, 2 });
    EXPECT_EQ(box->GetTextPresenter()->GetPadding(), (Thickness { 3, 4, 5, 6 }));
    EXPECT_EQ(chrome->GetBorderThickness(), (Thickness { 2, 2, 2, 2 }));
    // Walks from the presenter's parent to the top of the tree. If the chrome were on that path,
    // its border of 2 would come on top of the left padding of 3 and push the text in by 5.
    for (const Visual* ancestor = box->GetTextPresenter()->GetVisualParent(); ancestor != nullptr;
         ancestor = ancestor->GetVisualParent())
        EXPECT_NE(ancestor, chrome.get());
}

} // namespace
} // namespace Tovalin
