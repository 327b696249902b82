#include "tovalin/controls/Border.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Tovalin::Brush;
using Tovalin::Color;
using Tovalin::PlatformColorValues;
using Tovalin::PlatformThemeKind;
using Tovalin::ResourceKey;
using Tovalin::ResourceLookupStatus;
using Tovalin::SolidColorBrush;
using Tovalin::ThemePackage;
using Tovalin::ThemeVariant;
using Tovalin::ValueBox;
using Tovalin::Themes::Fluent::FluentTheme;
using Tovalin::Themes::Fluent::FluentThemeOptions;
using Tovalin::Themes::Fluent::ThemeResourceWriter;

constexpr Color Rgb(std::uint32_t rgb)
{
    return Color::FromArgb(0xFF, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb));
}

template <typename T>
T LookUp(ThemePackage& package, const std::string& name, ThemeVariant variant = ThemeVariant())
{
    ValueBox value;
    const auto result = package.GetResources().TryGetResource(ResourceKey<>(name), &typeid(T), value, variant);
    if (result.status != ResourceLookupStatus::Found)
        throw std::out_of_range(name);
    return value.Unbox<T>();
}

Color BrushColor(ThemePackage& package, const std::string& name, ThemeVariant variant = ThemeVariant())
{
    const std::shared_ptr<Brush> brush = LookUp<std::shared_ptr<Brush>>(package, name, variant);
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        throw std::logic_error(name + " is no solid brush");
    return solid->GetColor();
}

PlatformColorValues PlatformPalette(PlatformThemeKind kind, Color accent)
{
    PlatformColorValues values = Tovalin::Themes::Fluent::DefaultFluentPalette();
    values.ThemeKind = kind;
    values.Accent = accent;
    return values;
}

TEST(FluentThemeTest, BuildPicksTheVariantAndAccentFromPlatformAndOptions)
{
    struct Case {
        const char* name;
        std::optional<PlatformColorValues> platform;
        FluentThemeOptions options;
        bool dark;
        Color accent;
    };
    const Color platformAccent = Rgb(0x8E44AD);
    const Case cases[] = {
        { "no platform colours: light with the default accent", std::nullopt, {}, false, Rgb(0x0078D4) },
        { "dark platform followed", PlatformPalette(PlatformThemeKind::Dark, platformAccent), {}, true,
            platformAccent },
        { "light platform followed", PlatformPalette(PlatformThemeKind::Light, platformAccent), {}, false,
            platformAccent },
        { "high contrast builds the light variant", PlatformPalette(PlatformThemeKind::HighContrast, platformAccent),
            {}, false, platformAccent },
        { "light asked on a dark platform", PlatformPalette(PlatformThemeKind::Dark, platformAccent), { 1, {}, false },
            false, platformAccent },
        { "dark asked without platform colours", std::nullopt, { 2, {}, false }, true, Rgb(0x0078D4) },
        { "own accent made opaque", PlatformPalette(PlatformThemeKind::Light, platformAccent),
            { 0, Color::FromArgb(0x00, 0xFF, 0x00, 0x00), true }, false, Rgb(0xFF0000) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ThemePackage package;
        FluentTheme(row.options).Build(row.platform, package);

        EXPECT_EQ(package.GetThemeVariant(), row.dark ? ThemeVariant::Dark() : ThemeVariant::Light());
        EXPECT_EQ(LookUp<Color>(package, "SystemAccentColor"), row.accent);
        EXPECT_EQ(BrushColor(package, "ApplicationPageBackground"), row.dark ? Rgb(0x202020) : Rgb(0xF3F3F3));
        EXPECT_EQ(BrushColor(package, "TextFillColorPrimary"), row.dark ? Rgb(0xFFFFFF) : Rgb(0x1B1B1B));
        EXPECT_EQ(BrushColor(package, "AccentFillColorDefault"), row.accent);
    }
}

TEST(FluentThemeTest, EachVariantKeepsItsOwnValuesWhateverTheBuiltVariant)
{
    struct Case {
        const char* name;
        ThemeVariant variant;
        Color background;
        Color text;
    };
    const Case cases[] = {
        { "Light", ThemeVariant::Light(), Rgb(0xF3F3F3), Rgb(0x1B1B1B) },
        { "Dark", ThemeVariant::Dark(), Rgb(0x202020), Rgb(0xFFFFFF) },
    };
    for (const std::int32_t mode : { 1, 2 }) {
        ThemePackage package;
        FluentTheme(FluentThemeOptions { mode, {}, false }).Build(std::nullopt, package);
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in a build of mode " + std::to_string(mode));
            EXPECT_EQ(BrushColor(package, "ApplicationPageBackground", row.variant), row.background);
            EXPECT_EQ(BrushColor(package, "TextFillColorPrimary", row.variant), row.text);
        }
    }
}

TEST(FluentThemeTest, DependsOnPlatformColorsUnlessVariantAndAccentAreTheApplicationsOwn)
{
    struct Case {
        FluentThemeOptions options;
        bool depends;
    };
    const Case cases[] = {
        { { 0, {}, false }, true },
        { { 0, Rgb(0x123456), true }, true },
        { { 1, {}, false }, true },
        { { 1, Rgb(0x123456), true }, false },
        { { 2, Rgb(0x123456), true }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.options.mode << " hasAccent " << row.options.hasAccent);
        EXPECT_EQ(FluentTheme(row.options).DependsOnPlatformColors(PlatformColorValues {}), row.depends);
    }
}

TEST(ThemeResourceWriterTest, WritesLightDarkAndTheBuiltVariantSharingOneBrush)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark build" : "light build");
        ThemePackage package;
        ThemeResourceWriter writer(package.GetResources(), dark);
        const std::shared_ptr<Brush> light = SolidColorBrush::Create(Rgb(0x010203));
        const std::shared_ptr<Brush> darkBrush = SolidColorBrush::Create(Rgb(0x040506));
        writer.AddThemed<std::shared_ptr<Brush>>("Sample", light, darkBrush);

        EXPECT_EQ(LookUp<std::shared_ptr<Brush>>(package, "Sample", ThemeVariant::Light()), light);
        EXPECT_EQ(LookUp<std::shared_ptr<Brush>>(package, "Sample", ThemeVariant::Dark()), darkBrush);
        EXPECT_EQ(LookUp<std::shared_ptr<Brush>>(package, "Sample"), dark ? darkBrush : light);

        try {
            writer.Add<double>("", 1.0);
            ADD_FAILURE() << "an empty name was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "A named resource key cannot be empty.");
        }
    }
}

} // namespace

namespace {

// The text box's theme builds the chrome the box styles ("PART_Root") behind
// the required presenter, so a box with the theme's template shows its text.
TEST(FluentThemeTest, TextBoxTemplateProvidesRootAndTextPresenterParts)
{
    using namespace Tovalin;
    ThemePackage package;
    FluentTheme(FluentThemeOptions {}).Build(std::nullopt, package);
    ValueBox found;
    const auto result = package.GetResources().TryGetResource(
        ResourceKey<>::ForType(typeid(TextBox)), &typeid(std::shared_ptr<ControlTheme>), found, ThemeVariant());
    ASSERT_EQ(result.status, ResourceLookupStatus::Found);
    const auto theme = found.Unbox<std::shared_ptr<ControlTheme>>();
    std::shared_ptr<IControlTemplate> textBoxTemplate;
    for (const StyleSetter& setter : theme->GetEffectiveSetters()) {
        if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
            textBoxTemplate = setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
    }
    ASSERT_NE(textBoxTemplate, nullptr);

    auto box = std::make_shared<TextBox>();
    box->SetText("note");
    box->SetTemplate(textBoxTemplate);
    box->ApplyTemplate();
    ASSERT_NE(box->GetTextPresenter(), nullptr);
    EXPECT_EQ(box->GetTextPresenter()->GetValue<std::string>(TextPresenter::TextProperty()), "note");
    const auto chrome = std::dynamic_pointer_cast<Border>(box->FindTemplateElement("PART_Root"));
    ASSERT_NE(chrome, nullptr);

    // Only the box's padding holds the text off its edges: the chrome's border
    // lies behind the presenter, so a box sized to its text plus padding shows it whole.
    box->SetPadding(Thickness { 3, 4, 5, 6 });
    box->SetBorderThickness(Thickness { 2, 2, 2, 2 });
    EXPECT_EQ(box->GetTextPresenter()->GetPadding(), (Thickness { 3, 4, 5, 6 }));
    EXPECT_EQ(chrome->GetBorderThickness(), (Thickness { 2, 2, 2, 2 }));
    for (const Visual* ancestor = box->GetTextPresenter()->GetVisualParent(); ancestor != nullptr;
         ancestor = ancestor->GetVisualParent())
        EXPECT_NE(ancestor, chrome.get());
}

} // namespace
