/*
 * Checks the geometry that places a popup beside a target rectangle. Parameters become a request
 * of anchor edges, growth edges and permitted adjustments through BuildRequest; PositionAtAnchor
 * and Constrain are tested on hand-made requests, and Place is tested from parameters to final
 * rectangle. Most tests walk a table of cases, naming the failing case in the message. The
 * functions are called statically on values, so the cases share no state and can run in any order.
 */
#include "tovalin/presentation/PopupPositioner.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {
// Short aliases for the tables, kept out of the other tests of this executable.
namespace PositionerTests {

using E = PlacementEdges;
using M = PlacementMode;
using A = PopupPlacementAlignment;

// The work area used unless a case passes its own bounds. With the default margin of 4, a popup
// may occupy x from 4 to 396 and y from 4 to 296, which is where the expected slid positions come
// from.
constexpr Rect kScreen { 0.0, 0.0, 400.0, 300.0 };
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Compares the four parts separately, so a failure shows which one is off. EXPECT_DOUBLE_EQ
// tolerates a few units in the last place, which the fractional cases need, and a mismatch does
// not stop the remaining rows of a table.
void ExpectPlacedRect(const Rect& actual, const Rect& expected, const std::string& name)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x) << name;
    EXPECT_DOUBLE_EQ(actual.y, expected.y) << name;
    EXPECT_DOUBLE_EQ(actual.width, expected.width) << name;
    EXPECT_DOUBLE_EQ(actual.height, expected.height) << name;
}

// Fills in the settings the tables vary and leaves margin and placementPoint at the struct's own
// defaults, so a test that depends on either sets it on the returned value. A flow of 0 lays out
// left to right and 1 right to left; it stays a plain integer so that bad values can be passed
// too.
PopupPlacementParameters MakePlacement(M mode, A alignment, Rect target, Size size, Point offset = {},
    std::int32_t flow = 0, Rect bounds = kScreen)
{
    PopupPlacementParameters parameters;
    parameters.mode = mode;
    parameters.alignment = alignment;
    parameters.flowDirection = flow;
    parameters.targetRect = target;
    parameters.popupSize = size;
    parameters.offset = offset;
    parameters.bounds = bounds;
    return parameters;
}

// The requested side is tried first, then its opposite, then the sides across the other axis.
// Sliding along the edge comes before the check for a fit, so a popup that merely overhangs
// sideways keeps its side. The offset is relative to the side: when the side changes, the part
// pointing away from the target keeps pointing away.
TEST(PopupPositioner, PlacesOnTheFirstSideThatFitsAfterSlidingAlongTheEdge)
{
    struct Case {
        const char* name;
        PopupPlacementParameters parameters;
        Rect expected;
        // The side actually used, which differs from the requested mode when the popup had to move
        // to another side.
        M placement;
    };
    // The target spans x 100 to 150 and y 100 to 120, far enough from the screen edges that an 80
    // by 40 popup fits on the four sides. Below it, start gives x = 100, centre gives 125 - 40 =
    // 85 and end gives 150 - 80 = 70. Right to left swaps start and end above and below the
    // target, but has no effect beside it.
    const Rect target { 100.0, 100.0, 50.0, 20.0 };
    const Size size { 80.0, 40.0 };
    // Two rows traced: with the target ending at y = 270 and an offset of 8, below would end at
    // 270 + 8 + 40 = 318, past 296, so the popup goes above at 250 - 40 - 8 = 202. In the
    // fractional row the right limit is 212.4 - 4 = 208.4, so x becomes 208.4 - 80.3; adding the
    // width back may not give exactly 208.4, and such a rounding error must not count as an
    // overhang. In the last row below would end at 257 + 40 = 297, inside the screen but past the
    // margin.
    const Case cases[] = {
        { "below, start", MakePlacement(M::Bottom, A::Start, target, size), { 100, 120, 80, 40 }, M::Bottom },
        { "below, centred", MakePlacement(M::Bottom, A::Center, target, size), { 85, 120, 80, 40 }, M::Bottom },
        { "below, end", MakePlacement(M::Bottom, A::End, target, size), { 70, 120, 80, 40 }, M::Bottom },
        { "below, start, right to left", MakePlacement(M::Bottom, A::Start, target, size, {}, 1),
            { 70, 120, 80, 40 }, M::Bottom },
        { "above, start, right to left", MakePlacement(M::Top, A::Start, target, size, {}, 1), { 70, 60, 80, 40 },
            M::Top },
        { "above, end, right to left", MakePlacement(M::Top, A::End, target, size, {}, 1), { 100, 60, 80, 40 },
            M::Top },
        { "right, start, flow ignored", MakePlacement(M::Right, A::Start, target, size, {}, 1),
            { 150, 100, 80, 40 }, M::Right },
        { "right, centred", MakePlacement(M::Right, A::Center, target, size), { 150, 90, 80, 40 }, M::Right },
        { "left, end", MakePlacement(M::Left, A::End, target, size), { 20, 80, 80, 40 }, M::Left },
        { "left, start, flow ignored", MakePlacement(M::Left, A::Start, target, size, {}, 1), { 20, 100, 80, 40 },
            M::Left },
        { "below with offset", MakePlacement(M::Bottom, A::Start, target, size, { 3, 8 }), { 103, 128, 80, 40 },
            M::Bottom },
        { "slides left into the work area", MakePlacement(M::Bottom, A::Start, { 380, 100, 10, 20 }, size),
            { 316, 120, 80, 40 }, M::Bottom },
        { "slid flush against a fractional edge it still fits",
            MakePlacement(M::Bottom, A::Start, { 200, 100, 10, 20 }, { 80.3, 40 }, {}, 0, { 0, 0, 212.4, 300 }),
            { 208.4 - 80.3, 120, 80.3, 40 }, M::Bottom },
        { "slides right into the work area", MakePlacement(M::Bottom, A::End, { 2, 100, 10, 20 }, size),
            { 4, 120, 80, 40 }, M::Bottom },
        { "slides down along a right side", MakePlacement(M::Right, A::End, { 100, 10, 50, 10 }, size),
            { 150, 4, 80, 40 }, M::Right },
        { "flips above with the offset turned", MakePlacement(M::Bottom, A::Start, { 100, 250, 50, 20 }, size,
                                                     { 0, 8 }),
            { 100, 202, 80, 40 }, M::Top },
        { "flips below with the offset turned", MakePlacement(M::Top, A::Start, { 100, 30, 50, 20 }, size,
                                                     { 0, -8 }),
            { 100, 58, 80, 40 }, M::Bottom },
        { "goes right with the offset (0, 8) turned to (8, 0)",
            MakePlacement(M::Bottom, A::Start, { 100, 20, 50, 260 }, size, { 0, 8 }), { 158, 20, 80, 40 }, M::Right },
        { "goes left with the offset (0, 8) turned to (-8, 0)",
            MakePlacement(M::Bottom, A::Start, { 300, 20, 50, 260 }, size, { 0, 8 }), { 212, 20, 80, 40 }, M::Left },
        { "goes right with the offset turned", MakePlacement(M::Bottom, A::Start, { 100, 20, 50, 260 }, size,
                                                    { 5, 8 }),
            { 158, 25, 80, 40 }, M::Right },
        { "goes left with the offset turned", MakePlacement(M::Bottom, A::Start, { 300, 20, 50, 260 }, size,
                                                   { 5, 8 }),
            { 212, 25, 80, 40 }, M::Left },
        { "right flips to the left", MakePlacement(M::Right, A::Start, { 300, 100, 50, 20 }, size, { 6, 2 }),
            { 214, 102, 80, 40 }, M::Left },
        { "right goes above when below is full", MakePlacement(M::Right, A::Start, { 10, 200, 380, 80 }, size,
                                                      { 6, 2 }),
            { 12, 154, 80, 40 }, M::Top },
        { "a margin of 4 counts against the edge", MakePlacement(M::Bottom, A::Start, { 100, 200, 50, 57 }, size),
            { 100, 160, 80, 40 }, M::Top },
    };
    // When the target is 260 high neither above nor below fits, so an offset of (5, 8) is turned
    // for the right side: the 8 moves the popup away, giving x = 150 + 8 = 158, and the 5 moves it
    // along the edge, giving y = 20 + 5 = 25. On the left the 8 is subtracted instead: 300 - 80 -
    // 8 = 212.
    for (const Case& test : cases) {
        const PopupPlacementResult result = PopupPositioner::Place(test.parameters);
        ExpectPlacedRect(result.rect, test.expected, test.name);
        EXPECT_EQ(result.placement, test.placement) << test.name;
    }
}

// Covers the fallback when none of the four sides has room. The sides are compared by the area of
// the target they hide, and a later side replaces an earlier one only if it hides clearly less, by
// more than half a square unit, so tiny rounding differences cannot make the popup jump.
TEST(PopupPositioner, WhenNothingFitsChoosesTheSideThatCoversTheTargetLeast)
{
    struct Case {
        const char* name;
        // The left edge of the target. Its right edge stays at 90 because the width is computed as
        // 90 - targetX, so only the space on the left changes between rows.
        double targetX;
        Rect expected;
        M placement;
    };
    // Below, above and to the right all cover 3000 square units of the target
    // after flipping and sliding; the left side covers (60 - x) * 60.
    const Case cases[] = {
        { "clearly less wins", 20.0, { 0, 10, 60, 60 }, M::Left },
        { "less by more than half a unit wins", 10.0 + 0.6 / 60.0, { 0, 10, 60, 60 }, M::Left },
        { "a near tie keeps the earlier side", 10.0 + 0.4 / 60.0, { 10.0 + 0.4 / 60.0, 40, 60, 60 }, M::Bottom },
    };
    // For x = 20 the left side hides 40 * 60 = 2400 against 3000 and wins. For x = 10 + 0.6 / 60
    // it hides 2999.4, which is 0.6 less and still wins. For x = 10 + 0.4 / 60 it hides 2999.6,
    // and a gain of 0.4 is too small, so the popup stays below, slid up from y = 90 to 40.
    for (const Case& test : cases) {
        PopupPlacementParameters parameters = MakePlacement(M::Bottom, A::Start,
            { test.targetX, 10.0, 90.0 - test.targetX, 80.0 }, { 60.0, 60.0 }, {}, 0, { 0.0, 0.0, 100.0, 100.0 });
        // The areas above assume that the popup can slide right up to the bounds; the default
        // margin would shift the slid positions and change the overlaps.
        parameters.margin = 0.0;
        const PopupPlacementResult result = PopupPositioner::Place(parameters);
        ExpectPlacedRect(result.rect, test.expected, test.name);
        EXPECT_EQ(result.placement, test.placement) << test.name;
    }
}

// In pointer mode the popup hangs down and to the right from a point instead of a target
// rectangle. The target, the end alignment and the right-to-left flow passed below are there to
// show that they have no influence.
TEST(PopupPositioner, PointPlacementSlidesIntoTheBoundsAndNeverFlips)
{
    struct Case {
        const char* name;
        Point point;
        Rect expected;
    };
    // The second row starts at (395, 295) after the offset and slides back to 400 - 4 - 50 = 346
    // and 300 - 4 - 50 = 246. A flip would have put the popup on the other side of the point
    // instead.
    const Case cases[] = {
        { "at the point plus the offset", { 10, 10 }, { 15, 15, 50, 50 } },
        { "slid back from the corner, not flipped", { 390, 290 }, { 346, 246, 50, 50 } },
    };
    for (const Case& test : cases) {
        PopupPlacementParameters parameters
            = MakePlacement(M::Pointer, A::End, { 200, 200, 20, 20 }, { 50, 50 }, { 5, 5 }, 1);
        parameters.placementPoint = test.point;
        const PopupPlacementResult result = PopupPositioner::Place(parameters);
        ExpectPlacedRect(result.rect, test.expected, test.name);
        EXPECT_EQ(result.placement, M::Pointer) << test.name;
        // The edges stay the same even in the row that slides, since sliding moves the rectangle
        // without changing how it is attached.
        EXPECT_EQ(result.anchorEdges, E::Top | E::Left) << test.name;
        EXPECT_EQ(result.growthEdges, E::Bottom | E::Right) << test.name;
    }
    // The request itself carries no flip permission, which is why Constrain cannot turn the popup
    // round in this mode.
    const PopupPlacementRequest request
        = PopupPositioner::BuildRequest(MakePlacement(M::Pointer, A::Start, {}, { 50, 50 }));
    EXPECT_EQ(request.adjustments, PlacementAdjustments::SlideX | PlacementAdjustments::SlideY);
}

// Fill is decided before the other settings are looked at: alignment 9 and flow 3 would be refused
// in the side modes, yet nothing is thrown here. Target, popup size and offset are ignored, and
// the margin is not taken off the bounds.
TEST(PopupPositioner, FillTakesTheWholeBoundsWithoutCheckingSettings)
{
    const PopupPlacementResult result = PopupPositioner::Place(
        MakePlacement(M::Fill, static_cast<A>(9), { 1, 2, 3, 4 }, { 10, 10 }, { 5, 5 }, 3, { 7, 8, 90, 60 }));
    ExpectPlacedRect(result.rect, { 7, 8, 90, 60 }, "fill");
    EXPECT_EQ(result.placement, M::Fill);
    EXPECT_EQ(result.anchorEdges, E::None);
    EXPECT_EQ(result.growthEdges, E::None);
}

// Bounds that are infinite, empty or not a number give no area to fit into, so fitting is skipped
// altogether. One such value is enough to switch it off on both axes.
TEST(PopupPositioner, UnconstrainedBoundsAcceptTheRequestedSide)
{
    // The target ends at y = 300, so the popup below it starts exactly where a 300 high screen
    // ends. With usable bounds this placement would be rejected in favour of another side, so
    // staying there proves that no constraint was applied.
    const Rect target { 100, 280, 50, 20 };
    const Rect cases[] = { { 0, 0, kInfinity, 300 }, { 0, 0, 400, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 400, 300 } };
    for (const Rect& bounds : cases) {
        const PopupPlacementResult result
            = PopupPositioner::Place(MakePlacement(M::Bottom, A::Start, target, { 80, 40 }, {}, 0, bounds));
        ExpectPlacedRect(result.rect, { 100, 300, 80, 40 }, "below, off the bounds");
        EXPECT_EQ(result.placement, M::Bottom);
    }
}

// Fixes the order of the checks, which decides the message when several settings are bad:
// alignment, then flow, then mode. The flow is checked for start and end even on the right side,
// where it has no effect on the result, but is skipped for centre because nothing there depends on
// it.
TEST(PopupPositioner, RefusesBadSettingsAlignmentFirst)
{
    struct Case {
        const char* name;
        M mode;
        // Alignment and flow are integers so that rows can hold values outside the enumeration: 0,
        // 1 and 2 are start, centre and end.
        std::int32_t alignment;
        std::int32_t flow;
        const char* message;
    };
    // In the first row both alignment 3 and mode 6 are bad, and the alignment is reported. With
    // alignment 0 and flow 5 the same mode is passed over for the flow, and it is named only once
    // both others are acceptable.
    const Case cases[] = {
        { "bad alignment and mode", static_cast<M>(6), 3, 0, "Invalid popup placement alignment." },
        { "negative alignment", M::Bottom, -1, 0, "Invalid popup placement alignment." },
        { "start needs a flow", M::Right, 0, 2, "Invalid popup flow direction." },
        { "end needs a flow", M::Bottom, 2, -1, "Invalid popup flow direction." },
        { "bad flow before bad mode", static_cast<M>(6), 0, 5, "Invalid popup flow direction." },
        { "centre ignores the flow", M::Bottom, 1, 5, "<no exception>" },
        { "mode above fill", static_cast<M>(6), 1, 0, "Invalid popup placement mode." },
        { "negative mode", static_cast<M>(-1), 0, 0, "Invalid popup placement mode." },
    };
    for (const Case& test : cases) {
        const PopupPlacementParameters parameters = MakePlacement(
            test.mode, static_cast<A>(test.alignment), { 100, 100, 50, 20 }, { 80, 40 }, {}, test.flow);
        // Both entry points must refuse the same input with the same message. The helper yields
        // "<no exception>" when nothing is thrown, so the accepted row goes through the same
        // comparison.
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { PopupPositioner::BuildRequest(parameters); }),
            test.message)
            << test.name;
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { PopupPositioner::Place(parameters); }),
            test.message)
            << test.name;
    }
}

// The anchor edges name the point of the target that the popup is attached to, and the growth
// edges name the directions in which it extends from there. Below with start in left-to-right flow
// it hangs from the bottom left corner and grows down and right; centre leaves out the edge along
// that axis.
TEST(PopupPositioner, BuildsEdgesForEverySideAndAlignment)
{
    struct Case {
        M mode;
        A alignment;
        std::int32_t flow;
        E anchor;
        E growth;
    };
    // End with flow 1 gives the same edges as start with flow 0 below the target. For left and
    // right the flow changes nothing, and start and end choose top and bottom instead.
    const Case cases[] = {
        { M::Bottom, A::Start, 0, E::Bottom | E::Left, E::Bottom | E::Right },
        { M::Bottom, A::Center, 1, E::Bottom, E::Bottom },
        { M::Bottom, A::End, 0, E::Bottom | E::Right, E::Bottom | E::Left },
        { M::Bottom, A::End, 1, E::Bottom | E::Left, E::Bottom | E::Right },
        { M::Top, A::Start, 0, E::Top | E::Left, E::Top | E::Right },
        { M::Top, A::End, 0, E::Top | E::Right, E::Top | E::Left },
        { M::Right, A::Start, 1, E::Top | E::Right, E::Bottom | E::Right },
        { M::Right, A::Center, 0, E::Right, E::Right },
        { M::Right, A::End, 0, E::Bottom | E::Right, E::Top | E::Right },
        { M::Left, A::Start, 0, E::Top | E::Left, E::Bottom | E::Left },
        { M::Left, A::End, 1, E::Bottom | E::Left, E::Top | E::Left },
        { M::Fill, A::Start, 0, E::None, E::None },
    };
    // The rectangles, sizes and offsets use distinct numbers so that two swapped fields would be
    // noticed. They are not meant to fit anywhere, because building a request copies the geometry
    // without constraining it.
    for (const Case& test : cases) {
        PopupPlacementParameters parameters
            = MakePlacement(test.mode, test.alignment, { 1, 2, 3, 4 }, { 5, 6 }, { 7, 8 }, test.flow, { 9, 10, 11, 12 });
        parameters.margin = 2.5;
        const PopupPlacementRequest request = PopupPositioner::BuildRequest(parameters);
        const auto mode = static_cast<int>(test.mode);
        EXPECT_EQ(request.anchorEdges, test.anchor) << mode;
        EXPECT_EQ(request.growthEdges, test.growth) << mode;
        // The adjustments are the same for the side modes and for fill; only pointer mode asks for
        // less.
        EXPECT_EQ(request.adjustments, PlacementAdjustments::SlideX | PlacementAdjustments::SlideY
                | PlacementAdjustments::FlipX | PlacementAdjustments::FlipY)
            << mode;
        EXPECT_EQ(request.anchorRect, (Rect { 1, 2, 3, 4 }));
        EXPECT_EQ(request.popupSize, (Size { 5, 6 }));
        EXPECT_EQ(request.offset, (Point { 7, 8 }));
        EXPECT_EQ(request.bounds, (Rect { 9, 10, 11, 12 }));
        EXPECT_EQ(request.margin, 2.5);
    }
}

// Tests each adjustment by itself and some in combination, on requests built by hand. An axis is
// flipped only if the other side fits, sliding then moves the popup inside, and resizing cuts what
// still overhangs. A flip is visible in the returned edges, while sliding and resizing leave them
// as they were.
TEST(PopupPositioner, ConstrainsByFlippingSlidingAndResizing)
{
    using Adj = PlacementAdjustments;
    struct Case {
        const char* name;
        Rect anchor;
        E anchorEdges;
        E growthEdges;
        Size size;
        Adj adjustments;
        Rect bounds;
        double margin;
        Rect expected;
        E expectedAnchor;
        E expectedGrowth;
    };
    // Most rows use an empty anchor rectangle with these edges, so the anchor is a plain point and
    // the popup starts exactly there, growing right and down.
    const E topLeft = E::Top | E::Left;
    const E bottomRight = E::Bottom | E::Right;
    const Rect square { 0, 0, 100, 100 };
    // With margin 4 the square leaves 4 to 96. Width 120 starting at 50 slides to 4 and still
    // overhangs, or is cut to 92 if resizing is allowed as well; resizing alone keeps x at 50 and
    // leaves 96 - 50 = 46. A start at y = 98 is pulled back to 96 with height 0, not a negative
    // one. Bounds 6 high cannot hold two margins of 4, so the vertical margin becomes 3 while the
    // horizontal one stays 4.
    const Case cases[] = {
        { "too wide slides to the usable left edge", { 50, 50, 0, 0 }, topLeft, bottomRight, { 120, 10 }, Adj::SlideX,
            square, 4, { 4, 50, 120, 10 }, topLeft, bottomRight },
        { "too wide is narrowed to the usable width", { 50, 50, 0, 0 }, topLeft, bottomRight, { 120, 10 },
            Adj::SlideX | Adj::ResizeX, square, 4, { 4, 50, 92, 10 }, topLeft, bottomRight },
        { "resizing alone keeps the start", { 50, 50, 0, 0 }, topLeft, bottomRight, { 120, 10 }, Adj::ResizeX, square,
            4, { 50, 50, 46, 10 }, topLeft, bottomRight },
        { "resizing clamps the start and the height", { 50, 98, 0, 0 }, topLeft, bottomRight, { 10, 20 },
            Adj::ResizeY, square, 4, { 50, 96, 10, 0 }, topLeft, bottomRight },
        { "a margin above half the bounds shrinks to half", { -20, -20, 0, 0 }, topLeft, bottomRight, { 10, 2 },
            Adj::SlideX | Adj::SlideY, { 0, 0, 100, 6 }, 4, { 4, 3, 10, 2 }, topLeft, bottomRight },
        { "a negative margin counts as none", { -20, -20, 0, 0 }, topLeft, bottomRight, { 10, 2 },
            Adj::SlideX | Adj::SlideY, square, -5, { 0, 0, 10, 2 }, topLeft, bottomRight },
        { "infinite bounds leave the popup where anchored", { -20, -20, 0, 0 }, topLeft, bottomRight, { 10, 2 },
            Adj::SlideX | Adj::SlideY, { 0, 0, kInfinity, 100 }, 4, { -20, -20, 10, 2 }, topLeft, bottomRight },
        { "flips above", { 50, 90, 10, 10 }, E::Bottom | E::Left, bottomRight, { 20, 20 }, Adj::FlipY, square, 0,
            { 50, 70, 20, 20 }, topLeft, E::Top | E::Right },
        { "flips left", { 80, 40, 10, 10 }, E::Top | E::Right, bottomRight, { 30, 10 }, Adj::FlipX, square, 0,
            { 50, 40, 30, 10 }, topLeft, E::Bottom | E::Left },
        { "keeps its side when the flip does not fit either", { 50, 40, 10, 10 }, E::Top | E::Right, bottomRight,
            { 60, 10 }, Adj::FlipX, square, 0, { 60, 40, 60, 10 }, E::Top | E::Right, bottomRight },
        { "flips on both axes", { 80, 90, 10, 10 }, bottomRight, bottomRight, { 30, 20 }, Adj::FlipX | Adj::FlipY,
            square, 0, { 50, 70, 30, 20 }, topLeft, topLeft },
        { "does nothing it is not allowed to", { 80, 90, 10, 10 }, bottomRight, bottomRight, { 30, 20 }, Adj::None,
            square, 0, { 90, 100, 30, 20 }, bottomRight, bottomRight },
    };
    // For the flips, an anchor from 80 to 90 with a 30 wide popup would reach 120, so it turns to
    // 80 - 30 = 50. An anchor from 50 to 60 with width 60 overhangs either way, to 120 or to -10,
    // so the original side is kept.
    for (const Case& test : cases) {
        PopupPlacementRequest request;
        request.popupSize = test.size;
        request.anchorRect = test.anchor;
        request.anchorEdges = test.anchorEdges;
        request.growthEdges = test.growthEdges;
        request.adjustments = test.adjustments;
        request.bounds = test.bounds;
        request.margin = test.margin;
        const PopupConstrainedRect result = PopupPositioner::Constrain(request);
        ExpectPlacedRect(result.rect, test.expected, test.name);
        EXPECT_EQ(result.anchorEdges, test.expectedAnchor) << test.name;
        EXPECT_EQ(result.growthEdges, test.expectedGrowth) << test.name;
    }
}

// Settles what contradictory or missing edges mean. On each axis left beats right and top beats
// bottom, and an axis without an edge uses the centre, for the anchor as well as for the growth.
TEST(PopupPositioner, LeftAndTopEdgesWinOverTheirOpposites)
{
    struct Case {
        const char* name;
        E anchor;
        E growth;
        Rect expected;
    };
    const E all = E::Top | E::Bottom | E::Left | E::Right;
    // With all flags the popup hangs from (10, 20) and grows up and left: 10 - 30 + 1 = -19 and 20
    // - 40 + 2 = -18. With none, the centres meet: 60 - 15 + 1 = 46 and 45 - 20 + 2 = 27. Right
    // and bottom start from the far corner (110, 70), moved by the offset to (111, 72).
    const Case cases[] = {
        { "every flag", all, all, { -19, -18, 30, 40 } },
        { "no flag means the centres", E::None, E::None, { 46, 27, 30, 40 } },
        { "right and bottom", E::Bottom | E::Right, E::Bottom | E::Right, { 111, 72, 30, 40 } },
    };
    for (const Case& test : cases) {
        PopupPlacementRequest request;
        request.popupSize = { 30, 40 };
        request.anchorRect = { 10, 20, 100, 50 };
        request.anchorEdges = test.anchor;
        request.growthEdges = test.growth;
        request.offset = { 1, 2 };
        // PositionAtAnchor applies edges and offset alone, so the negative coordinates come back
        // unchanged.
        ExpectPlacedRect(PopupPositioner::PositionAtAnchor(request), test.expected, test.name);
    }
}

} // namespace PositionerTests
} // namespace
} // namespace Tovalin
