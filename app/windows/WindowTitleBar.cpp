/*
 * Builds a title bar whose look comes from entries in its own resource dictionary: the sizes once,
 * the background once per theme variant. The entries go in before the title bar is handed out, and
 * the caller gets shared ownership of it.
 */
#include "app/windows/WindowTitleBar.h"

#include "app/toolbar/BrandMark.h"

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/runtime/ThemeVariant.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

namespace Scrivlet {
namespace {

constexpr double TitleBarHeight = 32;
constexpr double CaptionButtonWidth = 40;
constexpr double CaptionGlyphSize = 10;
constexpr double TitleBarIconSize = 18;
constexpr Tovalin::Color LightBackground = Tovalin::Color::FromArgb(0xFF, 0xEA, 0xEA, 0xEA);
constexpr Tovalin::Color DarkBackground = Tovalin::Color::FromArgb(0xFF, 0x28, 0x28, 0x28);

// Both backgrounds share one key, so the variant passed with each is what tells the light entry
// from the dark one.
void AddBackground(Tovalin::ResourceDictionary& resources, Tovalin::ThemeVariant variant, Tovalin::Color color)
{
    // Held as the base type Brush because the resource key below is typed by shared_ptr<Brush>,
    // not by the concrete brush.
    std::shared_ptr<Tovalin::Brush> brush = Tovalin::SolidColorBrush::Create(color);
    resources.Add(Tovalin::ResourceKey<std::shared_ptr<Tovalin::Brush>>("TitleBarBackground"), std::move(brush),
        &variant);
}

} // namespace

std::shared_ptr<Tovalin::TitleBar> CreateWindowTitleBar()
{
    auto titleBar = std::make_shared<Tovalin::TitleBar>();
    Tovalin::ResourceDictionary& resources = titleBar->GetOrCreateResources();
    // These names and their double type form the lookup key, so a renamed or retyped entry would
    // no longer be the same resource.
    resources.Add(Tovalin::ResourceKey<double>("TitleBarHeight"), TitleBarHeight);
    resources.Add(Tovalin::ResourceKey<double>("TitleBarCaptionButtonWidth"), CaptionButtonWidth);
    resources.Add(Tovalin::ResourceKey<double>("TitleBarCaptionGlyphSize"), CaptionGlyphSize);
    AddBackground(resources, Tovalin::ThemeVariant::Light(), LightBackground);
    AddBackground(resources, Tovalin::ThemeVariant::Dark(), DarkBackground);
    titleBar->SetIcon(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(CreateBrandMark(TitleBarIconSize))));
    return titleBar;
}

} // namespace Scrivlet
