/*
 * Checks the claim by which a scroll viewer decides whether a scroll bar takes up layout space.
 * One viewer at a time owns the claim; while it does, its flag overrides the bar's own visibility,
 * and after a release visibility decides again. The fixture supplies a templated bar and two
 * viewers, and the tests read the desired size, the measure state and the messages of refused
 * calls.
 */
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollViewer.h"

#include "tests/library/scrolling/ScrollBarTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

constexpr const char* kScrollBarSharedMessage = "A ScrollBar layout reservation cannot be shared by multiple ScrollViewers.";
constexpr const char* kScrollBarReleaseMessage = "Only the owning ScrollViewer can release a ScrollBar layout reservation.";

struct ScrollBarReservationFixture {
    ScrollBarReservationFixture()
    {
        bar->SetMaximum(100);
        Testing::ApplyScrollBarTemplate(*bar);
    }

    // Forces a new pass, so the size matches the current state even if a setter failed to
    // invalidate. That setters do invalidate is therefore tested separately, through
    // IsMeasureValid.
    Size Measure()
    {
        bar->InvalidateMeasure();
        bar->Measure(Size { 100, 200 });
        return bar->GetDesiredSize();
    }

    std::shared_ptr<ScrollBar> bar = std::make_shared<ScrollBar>();
    std::shared_ptr<ScrollViewer> owner = std::make_shared<ScrollViewer>();
    std::shared_ptr<ScrollViewer> other = std::make_shared<ScrollViewer>();
};

TEST(ScrollBarReservation, DecidesWhetherTheBarTakesSpace)
{
    ScrollBarReservationFixture fixture;
    ScrollBar& bar = *fixture.bar;
    const Size normal = fixture.Measure();
    ASSERT_EQ(normal.width, 12);

    bar.SetLayoutReservation(*fixture.owner, false);
    EXPECT_EQ(bar.GetLayoutReservationOwner(), fixture.owner.get());
    const Size unreserved = fixture.Measure();
    EXPECT_EQ(unreserved.width, 0);
    EXPECT_EQ(unreserved.height, 0);

    // A hidden bar its viewer reserves keeps its space.
    bar.SetLayoutReservation(*fixture.owner, true);
    bar.SetScrollBarVisibility(ScrollBarVisibility::Hidden);
    ASSERT_FALSE(bar.GetIsVisible());
    EXPECT_EQ(fixture.Measure().width, normal.width);

    bar.ReleaseLayoutReservation(*fixture.owner);
    EXPECT_EQ(bar.GetLayoutReservationOwner(), nullptr);
    // A bar without an owner reports that it reserves space, but this does not override
    // visibility: it is still hidden and measures 0 until it is made visible.
    EXPECT_TRUE(bar.ReservesLayoutSpace());
    EXPECT_EQ(fixture.Measure().width, 0);
    bar.SetScrollBarVisibility(ScrollBarVisibility::Visible);
    EXPECT_EQ(fixture.Measure().width, normal.width);
}

TEST(ScrollBarReservation, AChangeRedoesMeasureAndTheSameClaimDoesNot)
{
    ScrollBarReservationFixture fixture;
    ScrollBar& bar = *fixture.bar;
    bar.SetLayoutReservation(*fixture.owner, true);
    // Brings measure into a valid state first; otherwise the check after the repeated claim would
    // prove nothing.
    fixture.Measure();
    ASSERT_TRUE(bar.IsMeasureValid());

    bar.SetLayoutReservation(*fixture.owner, true);
    EXPECT_TRUE(bar.IsMeasureValid());
    bar.SetLayoutReservation(*fixture.owner, false);
    EXPECT_FALSE(bar.IsMeasureValid());
    fixture.Measure();
    // The release returns the flag from false to its default true, so the size may change and
    // measure has to run again.
    bar.ReleaseLayoutReservation(*fixture.owner);
    EXPECT_FALSE(bar.IsMeasureValid());
}

struct ScrollBarReservationErrorCase {
    const char* name;
    bool ownerFirst;
    std::function<void(ScrollBar&, const ScrollViewer& other)> call;
    // Null means that the call must succeed.
    const char* expectedMessage;
};

TEST(ScrollBarReservation, OnlyTheOwnerMayChangeOrReleaseIt)
{
    const ScrollBarReservationErrorCase cases[] = {
        { "second viewer claims", true,
            [](ScrollBar& bar, const ScrollViewer& other) { bar.SetLayoutReservation(other, true); }, kScrollBarSharedMessage },
        { "second viewer releases", true,
            [](ScrollBar& bar, const ScrollViewer& other) { bar.ReleaseLayoutReservation(other); }, kScrollBarReleaseMessage },
        { "release of a free bar", false,
            [](ScrollBar& bar, const ScrollViewer& other) { bar.ReleaseLayoutReservation(other); }, nullptr },
    };
    for (const ScrollBarReservationErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollBarReservationFixture fixture;
        ScrollBar& bar = *fixture.bar;
        // The owner claims with false because a free bar answers true. A second viewer's claim
        // with true would therefore show in the flag as well as in the owner.
        if (c.ownerFirst)
            bar.SetLayoutReservation(*fixture.owner, false);
        const std::string message
            = Testing::ExceptionMessageOf<std::logic_error>([&] { c.call(bar, *fixture.other); });
        // Null is replaced before the comparison, since a std::string must not be compared with a
        // null pointer. The text in its place is what the helper answers when nothing was thrown.
        EXPECT_EQ(message, c.expectedMessage != nullptr ? c.expectedMessage : "<no exception>");
        // The reservation is unchanged.
        EXPECT_EQ(bar.GetLayoutReservationOwner(), c.ownerFirst ? fixture.owner.get() : nullptr);
        EXPECT_EQ(bar.ReservesLayoutSpace(), !c.ownerFirst);
    }
}

} // namespace
} // namespace Tovalin
