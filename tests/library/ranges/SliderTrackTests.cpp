/*
 * Checks how a slider track turns its value into a thumb position and turns points and drags back
 * into values, in both orientations. The fixture sets thumb, orientation and value, then runs
 * measure and arrange, since rectangles and conversions depend on the last layout. A test that
 * changes the track afterwards therefore calls Layout again before it reads a rectangle. Further
 * tests cover coercion into the range, the placement of groove and fill, the swapping of child
 * elements and the desired size.
 */
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

// NaN for a dimension leaves it unset, so layout decides it. The groove test passes NaN as the
// width and gets the track's full 200.
std::shared_ptr<Control> MakeSizedElement(double width, double height)
{
    auto element = std::make_shared<Control>();
    element->SetWidth(width);
    element->SetHeight(height);
    return element;
}

// A track of the given size and orientation with a 20 x 20 thumb, range
// 0..100, laid out.
struct TrackFixture {
    std::shared_ptr<SliderTrack> track = std::make_shared<SliderTrack>();
    std::shared_ptr<Thumb> thumb = std::make_shared<Thumb>();
    Size size;

    explicit TrackFixture(Size trackSize, Orientation orientation = Orientation::Horizontal, double value = 50)
        : size(trackSize)
    {
        thumb->SetWidth(20);
        thumb->SetHeight(20);
        track->SetThumb(thumb);
        track->SetOrientation(orientation);
        track->SetValue(value);
        Layout();
    }

    void Layout()
    {
        track->Measure(size);
        track->Arrange(Rect { 0, 0, size.width, size.height });
    }
};

TEST(SliderTrack, PlacesTheThumbByValueAndConvertsBack)
{
    // The thumb can travel 200 - 20 = 180, so value 50 of 0..100 puts its left edge at 90. Across
    // the track it is centred: (30 - 20) / 2 = 5.
    TrackFixture f(Size { 200, 30 });
    EXPECT_EQ(f.track->GetThumbRect().x, 90.0);
    EXPECT_EQ(f.track->GetThumbRect().y, 5.0);
    EXPECT_EQ(f.thumb->ComputeLayoutBoundsInParent().x, 90.0);
    EXPECT_NEAR(f.track->ValueDeltaFromDrag(Point { 18, 5 }), 10.0, 1e-9) << "travel 180 for a range of 100";

    struct Case {
        double x;
        double value;
    };
    // A point stands for the thumb's centre, not its edge: x 10 and x 190 are the centres at the
    // two ends, and (100 - 10) / 180 gives 50. Points further out clamp to the range.
    const Case cases[] = { { 10, 0 }, { 190, 100 }, { 100, 50 }, { -40, 0 }, { 400, 100 } };
    for (const Case& c : cases)
        EXPECT_NEAR(f.track->ValueFromPoint(Point { c.x, 15 }), c.value, 1e-9) << "x " << c.x;
}

TEST(SliderTrack, AVerticalTrackGrowsUpwards)
{
    TrackFixture f(Size { 30, 200 }, Orientation::Vertical, 0);
    EXPECT_EQ(f.track->GetThumbRect().y, 180.0) << "the minimum is at the bottom";
    EXPECT_EQ(f.track->GetThumbRect().x, 5.0);
    // The y axis points down while the value grows upwards, so a negative y drag has to raise the
    // value.
    EXPECT_GT(f.track->ValueDeltaFromDrag(Point { 0, -10 }), 0.0);
    EXPECT_NEAR(f.track->ValueFromPoint(Point { 15, 10 }), 100.0, 1e-9);
    EXPECT_TRUE(f.track->HasPseudoClass("vertical"));
    EXPECT_FALSE(f.track->HasPseudoClass("horizontal"));

    f.track->SetValue(100);
    f.Layout();
    EXPECT_EQ(f.track->GetThumbRect().y, 0.0);
}

TEST(SliderTrack, DegenerateGeometryConvertsToTheMinimum)
{
    // Without an arrange there is no thumb travel to divide by, so a point answers the minimum and
    // a drag answers 0.
    auto fresh = std::make_shared<SliderTrack>();
    fresh->SetMinimum(5);
    EXPECT_EQ(fresh->ValueFromPoint(Point { 50, 0 }), 5.0) << "before the first arrange";
    EXPECT_EQ(fresh->ValueDeltaFromDrag(Point { 50, 0 }), 0.0);
    EXPECT_TRUE(fresh->HasPseudoClass("horizontal"));

    TrackFixture empty(Size { 200, 30 });
    // Both bounds at 40 give a range of width 0, where the value's fraction of the range would be
    // 0 / 0. The thumb stays at the start.
    empty.track->SetMinimum(40);
    empty.track->SetMaximum(40);
    empty.Layout();
    EXPECT_EQ(empty.track->GetThumbRect().x, 0.0);
    EXPECT_EQ(empty.track->ValueFromPoint(Point { 150, 15 }), 40.0);

    // A thumb as wide as the track leaves a travel of 20 - 20 = 0, so no distance can stand for a
    // change in value.
    TrackFixture noTravel(Size { 20, 30 });
    EXPECT_EQ(noTravel.track->ValueFromPoint(Point { 15, 15 }), 0.0);
    EXPECT_EQ(noTravel.track->ValueDeltaFromDrag(Point { 15, 0 }), 0.0);
}

TEST(SliderTrack, KeepsValueInsideTheRange)
{
    struct Case {
        const char* name;
        double minimum;
        double maximum;
        double value;
        double expectedMaximum;
        double expectedValue;
    };
    const Case cases[] = {
        { "maximum below minimum", 10, 5, 0, 10, 10 },
        { "value above", 0, 100, 150, 100, 100 },
        { "value below", 0, 100, -3, 100, 0 },
        { "minimum raised above value", 60, 100, 50, 100, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = std::make_shared<SliderTrack>();
        // The value goes in before the bounds, so the later setters must coerce again. In the
        // first case minimum 10 arrives last and lifts both the maximum 5 and the value 0 to 10.
        track->SetValue(c.value);
        track->SetMaximum(c.maximum);
        track->SetMinimum(c.minimum);
        EXPECT_EQ(track->GetMaximum(), c.expectedMaximum);
        EXPECT_EQ(track->GetValue(), c.expectedValue);
    }

    auto track = std::make_shared<SliderTrack>();
    // Non-finite input is refused with an exception instead of being coerced, and the value keeps
    // its default 0.
    for (double bad : { std::nan(""), std::numeric_limits<double>::infinity() }) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { track->SetValue(bad); }),
            "Property value failed validation.");
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { track->SetMinimum(bad); }),
            "Property value failed validation.");
    }
    EXPECT_EQ(track->GetValue(), 0.0);
}

TEST(SliderTrack, CentresTheGrooveAndRunsTheFillToTheThumbCentre)
{
    TrackFixture f(Size { 200, 30 });
    auto groove = MakeSizedElement(std::nan(""), 4);
    auto fill = std::make_shared<Control>();
    f.track->SetTrackElement(groove);
    f.track->SetValueElement(fill);
    f.Layout();
    const Rect grooveRect = groove->ComputeLayoutBoundsInParent();
    // The groove keeps its own height and is centred: (30 - 4) / 2 = 13. The fill below takes over
    // the same y and height.
    EXPECT_EQ(grooveRect.y, 13.0);
    EXPECT_EQ(grooveRect.height, 4.0);
    EXPECT_EQ(grooveRect.width, 200.0);
    const Rect fillRect = fill->ComputeLayoutBoundsInParent();
    EXPECT_EQ(fillRect.x, 0.0);
    EXPECT_EQ(fillRect.y, 13.0);
    // The thumb's left edge is at 90 and half its width is 10, so the fill ends at 100.
    EXPECT_EQ(fillRect.width, 100.0) << "to the thumb's centre";
    EXPECT_EQ(fillRect.height, 4.0);

    auto filling = std::make_shared<Control>();
    f.track->SetTrackElement(filling);
    f.Layout();
    EXPECT_EQ(filling->ComputeLayoutBoundsInParent().height, 30.0) << "no desired height fills the track";

    f.track->SetTrackElement(nullptr);
    f.Layout();
    EXPECT_EQ(fill->ComputeLayoutBoundsInParent().height, 30.0) << "without a groove the fill spans the track";
    EXPECT_EQ(fill->ComputeLayoutBoundsInParent().width, 100.0);
}

TEST(SliderTrack, AVerticalFillRunsFromTheThumbCentreDown)
{
    TrackFixture f(Size { 30, 200 }, Orientation::Vertical, 50);
    auto fill = std::make_shared<Control>();
    f.track->SetValueElement(fill);
    f.Layout();
    const Rect fillRect = fill->ComputeLayoutBoundsInParent();
    // Value 50 puts the thumb's top at 90 and its centre at 100. The fill covers the rest down to
    // 200, where the minimum lies.
    EXPECT_EQ(fillRect.y, 100.0);
    EXPECT_EQ(fillRect.height, 100.0);
}

TEST(SliderTrack, ReplacingAnElementSwapsTheChild)
{
    TrackFixture f(Size { 200, 30 });
    auto groove = std::make_shared<Control>();
    f.track->SetTrackElement(groove);
    EXPECT_EQ(f.thumb->GetVisualParent(), f.track.get());
    EXPECT_EQ(f.thumb->GetLogicalParent(), f.track.get());

    auto replacement = std::make_shared<Thumb>();
    f.track->SetThumb(replacement);
    EXPECT_EQ(f.thumb->GetVisualParent(), nullptr);
    EXPECT_EQ(f.thumb->GetLogicalParent(), nullptr);
    const auto children = f.track->GetVisualChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], groove);
    EXPECT_EQ(children[1], replacement) << "appended at the end";
    f.track->SetThumb(nullptr);
    EXPECT_EQ(replacement->GetVisualParent(), nullptr);
    EXPECT_EQ(f.track->GetVisualChildren().size(), 1u);
}

TEST(SliderTrack, DesiresTheLargestElementNotTheSum)
{
    TrackFixture f(Size { 200, 30 });
    f.track->SetTrackElement(MakeSizedElement(150, 4));
    f.track->SetValueElement(MakeSizedElement(10, 6));
    f.track->Measure(Size { 500, 500 });
    // Widths 20, 150, 10 and heights 20, 4, 6 give the maximum of each axis, where a sum would be
    // 180 x 30. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(f.track->GetDesiredSize(), (Size { 150, 20 }));
}

} // namespace
} // namespace Tovalin
