/*
 * Checks how a track divides its length between a thumb and two page buttons, and how dragging the
 * thumb changes the value. The fixture puts the three parts into a track; a test sets range, value
 * and viewport, runs Layout and reads the arrange slots and the value per pixel. That ratio comes
 * out of arrange and converts later drag deltas, so a layout has to come before a drag. Other
 * tests cover when measure must run again, coercion and validation, the replacement of parts and
 * the orientation pseudo-classes.
 */
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/ThumbDragEventArgs.h"
#include "tovalin/library/ranges/Track.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

// As a viewport size NaN is valid and means that there is no viewport; for the value and the
// minimum thumb length it is refused.
constexpr double kTrackNaN = std::numeric_limits<double>::quiet_NaN();

// A track holding a thumb of the given desired size and two page buttons.
struct TrackPartsFixture {
    // The members are declared further down but are already initialised when this body runs, so
    // the parts exist before the track receives them.
    explicit TrackPartsFixture(Size thumbSize = Size { 8, 20 })
    {
        thumb->SetWidth(thumbSize.width);
        thumb->SetHeight(thumbSize.height);
        track->SetThumb(thumb);
        track->SetDecreaseButton(decrease);
        track->SetIncreaseButton(increase);
    }

    void Layout(Size size)
    {
        track->Measure(size);
        track->Arrange(Rect { 0, 0, size.width, size.height });
    }

    std::shared_ptr<Track> track = std::make_shared<Track>();
    std::shared_ptr<Thumb> thumb = std::make_shared<Thumb>();
    std::shared_ptr<ButtonBase> decrease = std::make_shared<ButtonBase>();
    std::shared_ptr<ButtonBase> increase = std::make_shared<ButtonBase>();
};

// Raises the drag event directly, with no pointer and no running drag, so only the track's
// reaction to the delta is tested.
void DragTrackThumb(Thumb& thumb, Point delta)
{
    ThumbDragEventArgs args(delta, false);
    thumb.RaiseEvent(Thumb::DragDeltaEvent(), args);
}

// Compares with a tolerance of a few units in the last place, since slots come from divisions. A
// failure points into this helper, so callers that loop over cases need SCOPED_TRACE to tell them
// apart.
void ExpectTrackRect(const Rect& actual, const Rect& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// One layout and its expected result along the track's axis. The page button slots are not listed,
// because they follow from the thumb's start and length.
struct TrackArrangeCase {
    const char* name;
    Orientation orientation;
    Size size;
    double minimum;
    double maximum;
    double value;
    double viewport;
    double minimumThumbLength;
    double thumbLength; // the thumb's desired length along the axis
    double expectedThumbStart;
    double expectedThumbLength;
    // Range divided by the thumb's travel, or 0 when the thumb cannot move.
    double expectedValuePerPixel;
};

// With a viewport the thumb length is track * viewport / (range + viewport): 200 * 100 / (100 +
// 100) = 100. The travel is then 100, value 50 starts at 50 and a pixel is worth 1. The result is
// raised to the minimum length, then cut to the track, so a minimum of 40 on a track of 30 gives
// 30. Without a viewport the thumb keeps its desired length, even 5 below a minimum of 10, but is
// still cut to the track. An empty range makes the thumb fill the track.
const TrackArrangeCase kTrackArrangeCases[] = {
    { "viewport half the content", Orientation::Vertical, { 12, 200 }, 0, 100, 50, 100, 10, 20, 50, 100, 1 },
    { "horizontal", Orientation::Horizontal, { 200, 12 }, 0, 100, 50, 100, 10, 20, 50, 100, 1 },
    { "no viewport keeps a short thumb", Orientation::Vertical, { 12, 205 }, 0, 100, 50, kTrackNaN, 10, 5, 100, 5, 0.5 },
    { "no viewport cuts a long thumb", Orientation::Vertical, { 12, 50 }, 0, 100, 50, kTrackNaN, 10, 80, 0, 50, 0 },
    { "viewport 0 gives the minimum length", Orientation::Vertical, { 12, 110 }, 0, 100, 100, 0, 10, 20, 100, 10, 1 },
    { "nothing to scroll fills the track", Orientation::Vertical, { 12, 200 }, 5, 5, 5, 0, 10, 20, 0, 200, 0 },
    { "minimum length beyond the track", Orientation::Vertical, { 12, 30 }, 0, 100, 50, 1, 40, 20, 0, 30, 0 },
    { "value at the maximum", Orientation::Vertical, { 12, 200 }, 0, 100, 100, 100, 10, 20, 100, 100, 1 },
    { "offset range", Orientation::Vertical, { 12, 200 }, -50, 50, -25, 100, 10, 20, 25, 100, 1 },
};

TEST(Track, ArrangesThumbAndPageButtonsFromRangeAndViewport)
{
    for (const TrackArrangeCase& c : kTrackArrangeCases) {
        SCOPED_TRACE(c.name);
        const bool horizontal = c.orientation == Orientation::Horizontal;
        // The desired length has to lie along the tested axis, so width and height swap with the
        // orientation.
        TrackPartsFixture fixture(horizontal ? Size { c.thumbLength, 8 } : Size { 8, c.thumbLength });
        Track& track = *fixture.track;
        track.SetOrientation(c.orientation);
        track.SetMinimum(c.minimum);
        track.SetMaximum(c.maximum);
        track.SetValue(c.value);
        track.SetViewportSize(c.viewport);
        track.SetMinimumThumbLength(c.minimumThumbLength);
        fixture.Layout(c.size);

        const double length = horizontal ? c.size.width : c.size.height;
        const double cross = horizontal ? c.size.height : c.size.width;
        const double increaseStart = c.expectedThumbStart + c.expectedThumbLength;
        // Builds a slot from a start and an extent on the axis; across it a part gets the track's
        // full breadth, not the thumb's desired 8.
        auto along = [&](double start, double extent) {
            return horizontal ? Rect { start, 0, extent, cross } : Rect { 0, start, cross, extent };
        };
        ExpectTrackRect(fixture.thumb->GetLastArrangeSlot(), along(c.expectedThumbStart, c.expectedThumbLength));
        // The three slots cover the track without gap or overlap: decrease from 0 to the thumb,
        // increase from the thumb's end to the track's end.
        ExpectTrackRect(fixture.decrease->GetLastArrangeSlot(), along(0, c.expectedThumbStart));
        ExpectTrackRect(fixture.increase->GetLastArrangeSlot(), along(increaseStart, length - increaseStart));
        EXPECT_DOUBLE_EQ(track.GetValuePerPixel(), c.expectedValuePerPixel);
    }
}

TEST(Track, WithoutThumbArrangesNothingAndKeepsValuePerPixel)
{
    TrackPartsFixture fixture;
    fixture.track->SetViewportSize(100);
    fixture.track->SetValue(50);
    fixture.Layout(Size { 12, 200 });
    ASSERT_DOUBLE_EQ(fixture.track->GetValuePerPixel(), 1);

    fixture.track->SetThumb(nullptr);
    // A different size makes a stale result visible. With a thumb, a length of 400 would give a
    // travel of 200 and a value per pixel of 0.5.
    fixture.Layout(Size { 12, 400 });
    EXPECT_EQ(fixture.track->GetDesiredSize().height, 0);
    EXPECT_DOUBLE_EQ(fixture.track->GetValuePerPixel(), 1);
    // The slot is still the one from the layout at 200. An arrange at 400 would have made it 100
    // high.
    ExpectTrackRect(fixture.decrease->GetLastArrangeSlot(), Rect { 0, 0, 12, 50 });
}

struct TrackMeasureCase {
    const char* name;
    Orientation orientation;
    double viewport;
    Size expected;
};

TEST(Track, AsksForTheThumbsLengthOnlyWithoutViewport)
{
    // With a viewport the thumb's length is computed in arrange, so measure asks for 0 along the
    // axis and keeps only the breadth. A viewport of 0 counts as one; only NaN asks for the
    // thumb's own length.
    const TrackMeasureCase cases[] = {
        { "vertical without viewport", Orientation::Vertical, kTrackNaN, { 8, 20 } },
        { "vertical with viewport", Orientation::Vertical, 10, { 8, 0 } },
        { "horizontal without viewport", Orientation::Horizontal, kTrackNaN, { 8, 20 } },
        { "horizontal with viewport", Orientation::Horizontal, 0, { 0, 20 } },
    };
    for (const TrackMeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackPartsFixture fixture;
        fixture.track->SetOrientation(c.orientation);
        fixture.track->SetViewportSize(c.viewport);
        fixture.track->Measure(Size { 100, 100 });
        EXPECT_EQ(fixture.track->GetDesiredSize().width, c.expected.width);
        EXPECT_EQ(fixture.track->GetDesiredSize().height, c.expected.height);
    }
}

TEST(Track, OnlyASwitchBetweenNoViewportAndALengthRedoesMeasure)
{
    TrackPartsFixture fixture;
    Track& track = *fixture.track;
    fixture.Layout(Size { 12, 200 });

    // The track starts without a viewport, so this changes which desired length measure reports.
    // The Layout calls in between make both passes valid again, or the next check would see an old
    // invalidation.
    track.SetViewportSize(50);
    EXPECT_FALSE(track.IsMeasureValid());
    fixture.Layout(Size { 12, 200 });

    // From one length to another the desired size stays the same, and only the thumb's slot
    // changes.
    track.SetViewportSize(60);
    EXPECT_TRUE(track.IsMeasureValid());
    EXPECT_FALSE(track.IsArrangeValid());
    fixture.Layout(Size { 12, 200 });

    track.SetViewportSize(kTrackNaN);
    EXPECT_FALSE(track.IsMeasureValid());
}

TEST(Track, CoercesMaximumAndValueIntoTheRange)
{
    auto track = std::make_shared<Track>();
    track->SetValue(50);
    // A maximum below the minimum is raised to the minimum 0, and that pulls the value down to 0
    // as well.
    track->SetMaximum(-5);
    EXPECT_EQ(track->GetMaximum(), 0);
    EXPECT_EQ(track->GetValue(), 0);

    // The value 50 comes back because coercion limits the value that is read and does not
    // overwrite the one that was set.
    track->SetMaximum(100);
    EXPECT_EQ(track->GetValue(), 50);
    track->SetMinimum(60);
    EXPECT_EQ(track->GetValue(), 60);
    track->SetValue(500);
    EXPECT_EQ(track->GetValue(), 100);
}

TEST(Track, RefusesValuesThatFailValidation)
{
    auto track = std::make_shared<Track>();
    EXPECT_THROW(track->SetViewportSize(-1), std::invalid_argument);
    EXPECT_THROW(track->SetViewportSize(std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(track->SetValue(kTrackNaN), std::invalid_argument);
    EXPECT_THROW(track->SetMinimumThumbLength(kTrackNaN), std::invalid_argument);
    EXPECT_THROW(track->SetMinimum(-std::numeric_limits<double>::infinity()), std::invalid_argument);
    // Setting a number first makes the NaN a real change. The check needs isnan, since NaN
    // compares unequal to itself.
    track->SetViewportSize(3);
    track->SetViewportSize(kTrackNaN);
    EXPECT_TRUE(std::isnan(track->GetViewportSize()));
}

struct TrackDragCase {
    const char* name;
    Orientation orientation;
    double minimum;
    double maximum;
    Point delta;
    double expectedValue;
};

TEST(Track, DragMovesTheValueByValuePerPixel)
{
    // With a viewport of 100 on a length of 200 a pixel is worth 1, so a delta of 10 moves 50 to
    // 60 and -20 moves it to 30. Only the component along the axis counts. With an empty range a
    // pixel is worth 0 and the value stays, yet the event is still handled.
    const TrackDragCase cases[] = {
        { "down a vertical track", Orientation::Vertical, 0, 100, { 0, 10 }, 60 },
        { "up a vertical track", Orientation::Vertical, 0, 100, { 3, -20 }, 30 },
        { "sideways on a vertical track", Orientation::Vertical, 0, 100, { 10, 0 }, 50 },
        { "along a horizontal track", Orientation::Horizontal, 0, 100, { 10, 40 }, 60 },
        { "clamped at the maximum", Orientation::Vertical, 0, 100, { 0, 500 }, 100 },
        { "nothing to scroll", Orientation::Vertical, 50, 50, { 0, 10 }, 50 },
    };
    for (const TrackDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackPartsFixture fixture;
        Track& track = *fixture.track;
        track.SetOrientation(c.orientation);
        track.SetMinimum(c.minimum);
        track.SetMaximum(c.maximum);
        track.SetValue(50);
        track.SetViewportSize(100);
        fixture.Layout(c.orientation == Orientation::Horizontal ? Size { 200, 12 } : Size { 12, 200 });

        ThumbDragEventArgs args(c.delta, false);
        fixture.thumb->RaiseEvent(Thumb::DragDeltaEvent(), args);
        EXPECT_DOUBLE_EQ(track.GetValue(), c.expectedValue);
        EXPECT_TRUE(args.IsHandled());
    }
}

TEST(Track, AReplacedThumbNoLongerDrivesTheValue)
{
    TrackPartsFixture fixture;
    Track& track = *fixture.track;
    track.SetViewportSize(100);
    track.SetValue(50);
    fixture.Layout(Size { 12, 200 });

    // This thumb has no size of its own, but the viewport sets its length, so after the layout a
    // pixel is worth 1 again.
    auto replacement = std::make_shared<Thumb>();
    track.SetThumb(replacement);
    EXPECT_EQ(fixture.thumb->GetVisualParent(), nullptr);
    EXPECT_EQ(replacement->GetVisualParent(), &track);
    fixture.Layout(Size { 12, 200 });

    // The old thumb can still raise events. The value stays at 50 only if the track dropped its
    // handler during the swap.
    DragTrackThumb(*fixture.thumb, Point { 0, 10 });
    EXPECT_EQ(track.GetValue(), 50);
    DragTrackThumb(*replacement, Point { 0, 10 });
    EXPECT_EQ(track.GetValue(), 60);

    track.SetThumb(nullptr);
    DragTrackThumb(*replacement, Point { 0, 10 });
    EXPECT_EQ(track.GetValue(), 60);
}

TEST(Track, ButtonsBecomeChildrenAndOnlyItsOwnAreRemoved)
{
    TrackPartsFixture fixture;
    Track& track = *fixture.track;
    EXPECT_EQ(fixture.decrease->GetVisualParent(), &track);
    EXPECT_EQ(fixture.decrease->GetLogicalParent(), &track);

    auto replacement = std::make_shared<ButtonBase>();
    track.SetDecreaseButton(replacement);
    EXPECT_EQ(fixture.decrease->GetVisualParent(), nullptr);
    EXPECT_EQ(replacement->GetVisualParent(), &track);

    // A button that moved elsewhere stays where it is.
    auto other = std::make_shared<Panel>();
    // Taking the child out behind the property's back leaves the track still holding the button as
    // its decrease button. Clearing the property must then check the parent, or it would pull the
    // button out of the other panel.
    track.RemoveChild(replacement);
    other->AddChild(replacement);
    track.SetDecreaseButton(nullptr);
    EXPECT_EQ(replacement->GetVisualParent(), other.get());
    track.SetIncreaseButton(nullptr);
    EXPECT_EQ(fixture.increase->GetVisualParent(), nullptr);

    // An element with another parent is refused by the tree.
    EXPECT_THROW(track.SetIncreaseButton(replacement), std::exception);
}

TEST(Track, CarriesItsOrientationAsPseudoClass)
{
    auto track = std::make_shared<Track>();
    // The pseudo-class has to be there from construction, before the orientation is ever set; a
    // change must then remove the old one as it adds the new.
    EXPECT_TRUE(track->HasPseudoClass("vertical"));
    EXPECT_FALSE(track->HasPseudoClass("horizontal"));
    track->SetOrientation(Orientation::Horizontal);
    EXPECT_TRUE(track->HasPseudoClass("horizontal"));
    EXPECT_FALSE(track->HasPseudoClass("vertical"));
}

} // namespace
} // namespace Tovalin
