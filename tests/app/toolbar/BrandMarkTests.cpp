/*
 * Builds the brand mark at two sizes and checks the resulting tree: a grid holding a red rounded
 * square with a drop icon over it. The square's side and corner radius must scale with the
 * requested size, while the drop keeps its own coordinate space.
 */
#include "app/toolbar/BrandMark.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

namespace Scrivlet {
namespace {

TEST(BrandMark, ARedRoundedSquareUnderAWhiteDropAtAnySize)
{
    struct Case {
        double size;
        double side;
        double radius;
    };
    // The rows share one proportion: 18 is 0.75 of 24, so the side is 0.75 * 22 = 16.5 and the
    // radius 0.75 * 5 = 3.75.
    for (const Case row : { Case { 18, 16.5, 3.75 }, Case { 24, 22, 5 } }) {
        SCOPED_TRACE(row.size);
        const std::shared_ptr<Tovalin::Grid> mark = CreateBrandMark(row.size);
        EXPECT_EQ(mark->GetWidth(), row.size);
        EXPECT_EQ(mark->GetHeight(), row.size);
        const auto children = mark->GetChildren();
        // Stops the test here on a wrong count, because the indexing below needs two children.
        ASSERT_EQ(children.size(), 2u);
        const auto& square = dynamic_cast<const Tovalin::Border&>(*children[0]);
        EXPECT_DOUBLE_EQ(square.GetWidth(), row.side);
        EXPECT_DOUBLE_EQ(square.GetHeight(), row.side);
        EXPECT_DOUBLE_EQ(square.GetValue<Tovalin::CornerRadius>(Tovalin::Border::CornerRadiusProperty()).topLeft, row.radius);
        EXPECT_DOUBLE_EQ(square.GetValue<Tovalin::CornerRadius>(Tovalin::Border::CornerRadiusProperty()).bottomLeft, row.radius);
        const auto* red = dynamic_cast<const Tovalin::SolidColorBrush*>(square.GetBackground().get());
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red->GetColor(), Tovalin::Color::FromArgb(0xFF, 0xFF, 0x48, 0x48));
        const auto& drop = dynamic_cast<const Tovalin::PathIcon&>(*children[1]);
        EXPECT_EQ(drop.GetWidth(), row.size);
        const auto& geometry = dynamic_cast<const Tovalin::PathGeometry&>(*drop.GetData());
        EXPECT_EQ(geometry.GetFillRule(), Tovalin::FillRule::EvenOdd);
        // The viewport stays 24 by 24 even for the size 18 mark; the icon's width does the
        // scaling.
        EXPECT_EQ(geometry.Viewport(), (Tovalin::Rect { 0, 0, 24, 24 }));
    }
}

} // namespace
} // namespace Scrivlet
