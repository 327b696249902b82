#include "tovalin/themes/fluent/FluentPathIconTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;

std::shared_ptr<const Geometry> PathIconThemeTestData(const char* data, std::optional<Rect> viewport = std::nullopt)
{
    return std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, viewport));
}

// An icon at the top left of a themed window, and its template's path.
class FluentPathIconThemeTest : public ::testing::Test {
protected:
    FluentPathIconThemeTest()
    {
        icon->SetHorizontalAlignment(HorizontalAlignment::Left);
        view.panel->AddChild(icon);
        view.Settle();
    }

    std::shared_ptr<Path> ThePath() const { return std::dynamic_pointer_cast<Path>(icon->FindTemplateElement("PART_Path")); }
    Rect IconBox() const { return icon->TransformRectToRoot(icon->GetLocalBounds()); }

    // A pixel of the last frame, in the icon's coordinates, as "#AARRGGBB"
    // (the frame is opaque, so premultiplying changes nothing).
    std::string PixelInIcon(double x, double y) const
    {
        const Rect box = IconBox();
        const std::uint8_t* bgra = view.frames->PixelAt(static_cast<std::int32_t>(box.x + x), static_cast<std::int32_t>(box.y + y));
        return Testing::DescribeColor(std::uint32_t(bgra[3]) << 24 | std::uint32_t(bgra[2]) << 16 | std::uint32_t(bgra[1]) << 8 | bgra[0]);
    }

    Testing::FluentThemeWindow view { false };
    std::shared_ptr<PathIcon> icon = std::make_shared<PathIcon>();
};

// The theme sizes the icon; its template scales any extent uniformly into
// that box and centres it, while data parsed with a square viewport fills the
// box with the whole viewport, not just what its strokes cover.
TEST_F(FluentPathIconThemeTest, ScalesTheDataUniformlyIntoTheTwentySquareAndCentresIt)
{
    struct Case {
        const char* name;
        std::shared_ptr<const Geometry> data;
        Rect drawn;
    };
    const Case cases[] = {
        { "wide", PathIconThemeTestData("M0 0 H40 V20 H0 Z"), Rect { 0, 5, 20, 10 } },
        { "tall, away from the origin", PathIconThemeTestData("M10 10 V110 H60 V10 Z"), Rect { 5, 0, 10, 20 } },
        { "square viewport larger than the strokes", PathIconThemeTestData("M2 2 H6 V6 H2 Z", Rect { 0, 0, 16, 16 }),
            Rect { 0, 0, 20, 20 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        icon->SetData(row.data);
        view.Settle();

        EXPECT_EQ(IconBox().width, 20);
        EXPECT_EQ(IconBox().height, 20);
        const std::shared_ptr<Path> path = ThePath();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetData(), row.data) << "Data changes replace the drawn geometry";
        const Rect drawn = path->TransformRectToVisual(*icon, path->GetLocalBounds());
        EXPECT_DOUBLE_EQ(drawn.x, row.drawn.x);
        EXPECT_DOUBLE_EQ(drawn.y, row.drawn.y);
        EXPECT_DOUBLE_EQ(drawn.width, row.drawn.width);
        EXPECT_DOUBLE_EQ(drawn.height, row.drawn.height);
    }
}

// The path is filled with the icon's Foreground, and a new Foreground shows
// at once, in the drawn pixels too; the path draws no outline.
TEST_F(FluentPathIconThemeTest, FillsWithTheForegroundAndFollowsItAtOnce)
{
    icon->SetData(PathIconThemeTestData("M0 0 H40 V20 H0 Z"));
    icon->SetForeground(Color::FromArgb(0xFF, 0x10, 0x60, 0xA0));
    view.Settle();
    ASSERT_NE(ThePath(), nullptr);
    EXPECT_EQ(DescribeBrush(ThePath()->GetFill()), "#FF1060A0");
    EXPECT_EQ(ThePath()->GetStroke(), nullptr);
    EXPECT_EQ(PixelInIcon(10, 10), "#FF1060A0");
    EXPECT_EQ(PixelInIcon(10, 2), "#FFF3F3F3") << "above the centred band: the page background";

    icon->SetForeground(Color::FromArgb(0xFF, 0xC0, 0x00, 0x00));
    EXPECT_EQ(DescribeBrush(ThePath()->GetFill()), "#FFC00000");
    view.Settle();
    EXPECT_EQ(PixelInIcon(10, 10), "#FFC00000");

    // Without its own, the theme's icon foreground, which a variant switch re-resolves.
    icon->ClearValue(IconElement::ForegroundProperty(), ValueSource::Local);
    view.Settle();
    EXPECT_EQ(DescribeBrush(ThePath()->GetFill()), "#FF1B1B1B");
    view.UseVariant(true);
    EXPECT_EQ(DescribeBrush(ThePath()->GetFill()), "#FFFFFFFF");
    EXPECT_EQ(PixelInIcon(10, 10), "#FFFFFFFF");
}

// A window's own "IconElementThemeWidth" reaches every icon in it through the
// theme's resource setter, and only the width.
TEST_F(FluentPathIconThemeTest, AWindowsOwnThemeWidthChangesTheWidthOnly)
{
    view.window->GetOrCreateResources().Add(ResourceKey<double>("IconElementThemeWidth"), 32.0);
    auto second = std::make_shared<PathIcon>();
    second->SetHorizontalAlignment(HorizontalAlignment::Left);
    view.panel->AddChild(second);
    view.Settle();

    for (const PathIcon* shown : { icon.get(), second.get() }) {
        const Rect box = shown->TransformRectToRoot(shown->GetLocalBounds());
        EXPECT_EQ(box.width, 32);
        EXPECT_EQ(box.height, 20);
    }
}

// The prefix "IconElement" owns the size names: looking one up builds the
// PathIcon group, which then holds the icon's theme too.
TEST(FluentPathIconThemeGroup, ASizeNameBuildsTheGroupWithTheTheme)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    ASSERT_FALSE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(PathIcon))));
    ValueBox value;
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("IconElementThemeHeight"), &typeid(double), value,
                  ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<double>(), 20);
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(PathIcon))));
}

// A drop in a 24-unit square viewport, drawn at the theme's 20 and at 32.
Testing::ReferenceFamily PathIconReferenceFamily()
{
    const auto drop = [](double size) {
        return [size] {
            auto icon = std::make_shared<PathIcon>();
            icon->SetData(PathIconThemeTestData(
                "M12 2.2C12 2.2 6.4 8.15 6.4 13.55C6.4 16.87 8.88 19.55 12 19.55C15.12 19.55 17.6 16.87 17.6 13.55C17.6 8.15 12 2.2 12 2.2Z",
                Rect { 0, 0, 24, 24 }));
            if (size != 20)
                icon->SetWidth(size);
            return std::static_pointer_cast<Control>(icon);
        };
    };
    Testing::ReferenceFamily family { "pathicon", { { "rest", drop(20), {} }, { "wide", drop(32), {} } } };
    family.variants = { { Testing::ReferenceTheme::Light, 1.0 }, { Testing::ReferenceTheme::Dark, 1.0 },
        { Testing::ReferenceTheme::Light, 2.0 } };
    return family;
}

const bool kPathIconReferencesRegistered = Testing::RegisterReferenceFamily(PathIconReferenceFamily);

TEST(FluentPathIconThemeReference, MatchesItsReferences)
{
    ASSERT_TRUE(kPathIconReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(PathIconReferenceFamily());
}

} // namespace
} // namespace Tovalin
