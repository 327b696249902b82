/*
 * Checks that an image takes its desired size from its bitmap and, when arranged larger, records
 * one draw that stretches the whole bitmap over the arranged bounds.
 */
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/controls/items/Image.h"

#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

TEST(Image, TakesItsSourcesSizeAndDrawsItOverItsBounds)
{
    auto bitmap = std::make_shared<Bitmap>(PixelSize { 24, 12 }, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(24 * 12 * 4, 0x80), 0);
    Image image;
    image.Measure(Size { 100, 100 });
    EXPECT_EQ(image.GetDesiredSize(), (Size { 0, 0 })) << "no source, no size";

    image.SetSource(bitmap);
    // The available size is the same as before, so a desired size kept from the first pass would
    // fail here.
    image.Measure(Size { 100, 100 });
    EXPECT_EQ(image.GetDesiredSize(), (Size { 24, 12 }));
    image.Arrange(Rect { 0, 0, 48, 24 });
    Testing::RecordingDrawingContext context;
    image.Render(context);

    ASSERT_EQ(context.operations.size(), 1u);
    EXPECT_EQ(context.operations[0].Image, bitmap.get());
    EXPECT_EQ(context.operations[0].Source, (Rect { 0, 0, 24, 12 }));
    EXPECT_EQ(context.operations[0].Bounds, (Rect { 0, 0, 48, 24 }));
}

} // namespace
} // namespace Tovalin
