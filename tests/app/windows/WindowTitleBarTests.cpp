/*
 * Checks the title bar from CreateWindowTitleBar in two ways: on its own, by reading its resource
 * dictionary, and inside a window, by resolving the background through the element while the
 * window's theme variant changes. Both tests expect the same two greys, so a new shade has to be
 * entered in both.
 */
#include "app/windows/WindowTitleBar.h"

#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/runtime/ThemeVariant.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <typeinfo>

namespace Scrivlet {
namespace {

// Resolves the background as the element itself sees it: no variant is passed, so the answer
// depends on the one in force for the element. The check is an EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value. A brush that is not a solid colour gives a
// default Color instead of a null dereference.
Tovalin::Color TitleBarBackgroundOf(Tovalin::StyledObject& element)
{
    Tovalin::ValueBox value;
    EXPECT_EQ(element.TryFindResource(Tovalin::ResourceKey<>("TitleBarBackground"),
                  &typeid(std::shared_ptr<Tovalin::Brush>), value),
        Tovalin::ResourceLookupStatus::Found);
    const auto brush = value.Unbox<std::shared_ptr<Tovalin::Brush>>();
    const auto* solid = dynamic_cast<const Tovalin::SolidColorBrush*>(brush.get());
    return solid == nullptr ? Tovalin::Color {} : solid->GetColor();
}

TEST(WindowTitleBar, KeepsItsSizesAndItsTwoBackgroundsInItsOwnResources)
{
    const std::shared_ptr<Tovalin::TitleBar> titleBar = CreateWindowTitleBar();
    Tovalin::ResourceDictionary& resources = titleBar->GetOrCreateResources();
    struct Size {
        std::string_view key;
        double value;
    };
    for (const Size row : { Size { "TitleBarHeight", 32 }, Size { "TitleBarCaptionButtonWidth", 40 },
             Size { "TitleBarCaptionGlyphSize", 10 } }) {
        SCOPED_TRACE(row.key);
        Tovalin::ValueBox value;
        // The sizes must be found without naming a variant, and under the type double, although
        // the rows above write them as whole numbers.
        ASSERT_EQ(resources.ProbeResource(Tovalin::ResourceKey<>(row.key), &typeid(double), value).status,
            Tovalin::ResourceLookupStatus::Found);
        EXPECT_EQ(value.Unbox<double>(), row.value);
    }

    struct Background {
        Tovalin::ThemeVariant variant;
        Tovalin::Color color;
    };
    const Tovalin::ResourceKey<> background("TitleBarBackground");
    const std::type_info* brushType = &typeid(std::shared_ptr<Tovalin::Brush>);
    for (const Background row : { Background { Tovalin::ThemeVariant::Light(), Tovalin::Color::FromArgb(0xFF, 0xEA, 0xEA, 0xEA) },
             Background { Tovalin::ThemeVariant::Dark(), Tovalin::Color::FromArgb(0xFF, 0x28, 0x28, 0x28) } }) {
        Tovalin::ValueBox value;
        // Here the variant is passed in, so both backgrounds can be read from one bar that belongs
        // to no window.
        ASSERT_EQ(resources.TryGetResource(background, brushType, value, row.variant).status,
            Tovalin::ResourceLookupStatus::Found);
        const auto brush = value.Unbox<std::shared_ptr<Tovalin::Brush>>();
        const auto* solid = dynamic_cast<const Tovalin::SolidColorBrush*>(brush.get());
        // The cast gives null for any other kind of brush, so the test must end here before solid
        // is used.
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(solid->GetColor(), row.color);
        // Alpha 0xFF alone does not make the bar opaque, since the brush has an opacity of its
        // own.
        EXPECT_EQ(solid->GetOpacity(), 1.0);
    }
    // No variant-less background: without a variant the lookup has no final answer.
    Tovalin::ValueBox none;
    const Tovalin::ResourceLookupResult probe = resources.ProbeResource(background, brushType, none);
    EXPECT_FALSE(probe.final);

    // The raw pointer owns nothing, so it relies on titleBar keeping the icon alive. The cast also
    // gives null if the icon is not a Grid.
    auto* icon = dynamic_cast<Tovalin::Grid*>(titleBar->GetIcon().GetElement().get());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 18);
}

TEST(WindowTitleBar, FollowsTheWindowsThemeVariantWithoutBeingRebuilt)
{
    // Declared first so that it is destroyed last, after the title bar and the window.
    Tovalin::Testing::WindowTestApplication app;
    auto window = std::make_shared<Tovalin::Window>();
    const std::shared_ptr<Tovalin::TitleBar> titleBar = CreateWindowTitleBar();
    window->SetContentElement(titleBar);
    window->SetRequestedThemeVariant(Tovalin::ThemeVariant::Dark());
    EXPECT_EQ(TitleBarBackgroundOf(*titleBar), Tovalin::Color::FromArgb(0xFF, 0x28, 0x28, 0x28));
    // The same bar is asked again after the switch, so a background fixed at creation or at the
    // first lookup would still be 0x28 grey and fail the next check.
    window->SetRequestedThemeVariant(Tovalin::ThemeVariant::Light());
    EXPECT_EQ(TitleBarBackgroundOf(*titleBar), Tovalin::Color::FromArgb(0xFF, 0xEA, 0xEA, 0xEA));
}

} // namespace
} // namespace Scrivlet
