#include "tests/themes/FluentCommandBarTestWindow.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

using Testing::CommandBarTestArgb;
using Testing::CommandBarTestColorOf;
using Testing::FluentCommandBarTestWindow;

std::shared_ptr<const Geometry> PathIconThemeTestData(const char* data, std::optional<Rect> viewport = std::nullopt)
{
    return std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, viewport));
}

// An icon at the top left of a window, with its template's path.
class FluentPathIconThemeTest : public ::testing::Test {
protected:
    FluentPathIconThemeTest()
    {
        icon->SetHorizontalAlignment(HorizontalAlignment::Left);
        icon->SetVerticalAlignment(VerticalAlignment::Top);
        panel->AddChild(icon);
    }

    void Show() { shown.Show(panel); }

    std::shared_ptr<Path> ThePath() const { return std::dynamic_pointer_cast<Path>(icon->FindTemplateElement("PART_Path")); }

    // Where the path is drawn, in the icon's coordinates.
    Rect PathBox() const
    {
        const std::shared_ptr<Path> path = ThePath();
        return path->TransformRectToVisual(*icon, path->GetLocalBounds());
    }

    FluentCommandBarTestWindow shown;
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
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
    Show();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        icon->SetData(row.data);
        shown.Settle();

        EXPECT_EQ(FluentCommandBarTestWindow::BoxOf(*icon).width, 20);
        EXPECT_EQ(FluentCommandBarTestWindow::BoxOf(*icon).height, 20);
        ASSERT_NE(ThePath(), nullptr);
        EXPECT_EQ(ThePath()->GetData(), row.data) << "Data changes replace the drawn geometry";
        const Rect drawn = PathBox();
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
    icon->SetForeground(CommandBarTestArgb(0xFF1060A0));
    Show();
    ASSERT_NE(ThePath(), nullptr);
    EXPECT_EQ(CommandBarTestColorOf(ThePath()->GetFill()), CommandBarTestArgb(0xFF1060A0));
    EXPECT_EQ(ThePath()->GetStroke(), nullptr);
    const Rect box = FluentCommandBarTestWindow::BoxOf(*icon);
    const auto pixel = [&](double x, double y) { return shown.PixelAt(Point { box.x + x, box.y + y }); };
    EXPECT_EQ(pixel(10, 10), CommandBarTestArgb(0xFF1060A0));
    EXPECT_EQ(pixel(10, 2), CommandBarTestArgb(0xFFF3F3F3)) << "above the centred band: the page background";

    icon->SetForeground(CommandBarTestArgb(0xFFC00000));
    EXPECT_EQ(CommandBarTestColorOf(ThePath()->GetFill()), CommandBarTestArgb(0xFFC00000));
    shown.Settle();
    EXPECT_EQ(pixel(10, 10), CommandBarTestArgb(0xFFC00000));
}

// A window's own "IconElementThemeWidth" reaches every icon in it through the
// theme's resource setter, and only the width.
TEST_F(FluentPathIconThemeTest, AWindowsOwnThemeWidthChangesTheWidthOnly)
{
    shown.window->GetOrCreateResources().Add(ResourceKey<double>("IconElementThemeWidth"), 32.0);
    auto second = std::make_shared<PathIcon>();
    second->SetHorizontalAlignment(HorizontalAlignment::Left);
    panel->AddChild(second);
    Show();

    for (const PathIcon* shownIcon : { icon.get(), second.get() }) {
        EXPECT_EQ(FluentCommandBarTestWindow::BoxOf(*shownIcon).width, 32);
        EXPECT_EQ(FluentCommandBarTestWindow::BoxOf(*shownIcon).height, 20);
    }
}

// The prefix "IconElement" owns the size names: looking one up builds the
// PathIcon group, which then holds the icon's theme too.
TEST(FluentPathIconThemeGroup, ASizeNameBuildsTheGroupWithTheTheme)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    ValueBox value;
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("IconElementThemeHeight"), &typeid(double), value,
                  ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<double>(), 20);
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(PathIcon))));
}

} // namespace
} // namespace Tovalin
