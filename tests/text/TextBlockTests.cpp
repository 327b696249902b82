#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tovalin {
namespace {

Size MeasuredTextBlock(TextBlock& block)
{
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    block.Measure(Size { unlimited, unlimited });
    return block.GetDesiredSize();
}

TEST(TextBlock, MeasuresItsTextAgainAfterTheTextOrFontChanges)
{
    TextBlock block;
    EXPECT_EQ(MeasuredTextBlock(block), (Size { 0, 0 }));

    block.SetText("Quit");
    const Size quit = MeasuredTextBlock(block);
    EXPECT_GT(quit.width, 0);
    EXPECT_GT(quit.height, 0);

    block.SetText("Quit the application");
    const Size longer = MeasuredTextBlock(block);
    EXPECT_GT(longer.width, quit.width);

    TextElement::SetFontSize(block, 28);
    const Size larger = MeasuredTextBlock(block);
    EXPECT_GT(larger.height, longer.height);
}

TEST(TextBlock, DrawsItsGlyphsAndNothingForEmptyText)
{
    TextBlock block;
    TextElement::SetForeground(block, SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 0)));
    block.Arrange(Rect { 0, 0, 200, 40 });
    Testing::RecordingDrawingContext empty;
    block.Render(empty);
    EXPECT_TRUE(empty.operations.empty());

    block.SetText("Quit");
    MeasuredTextBlock(block);
    block.Arrange(Rect { 0, 0, 200, 40 });
    Testing::RecordingDrawingContext drawn;
    block.Render(drawn);
    ASSERT_FALSE(drawn.operations.empty());
    EXPECT_EQ(drawn.operations.front().Name, "DrawGlyphRun");
}

} // namespace
} // namespace Tovalin
