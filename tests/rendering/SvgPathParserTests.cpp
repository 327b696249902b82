/*
 * Feeds path strings to PathGeometry::ParseSvg and checks the verbs, points and bounds that come
 * out, or the message of the exception for bad input. Tables list malformed strings with their
 * exact messages and well-formed strings with their exact points, so changing a message or the
 * order of the parser's checks shows up here. Further tests cover viewports, arcs, very long or
 * huge data, and input that is not null-terminated.
 */
#include "tovalin/rendering/PathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Turns the outcome into a string so that tables can compare it. Only std::invalid_argument is
// caught, so an exception of an unrelated type escapes and fails the test.
std::string ParseError(std::string_view data, std::optional<Rect> viewport = std::nullopt)
{
    try {
        PathGeometry::ParseSvg(data, viewport);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no error";
}

std::vector<PathVerb> VerbsOf(const PathGeometry& geometry)
{
    return { geometry.Verbs().begin(), geometry.Verbs().end() };
}

TEST(SvgPathParser, RefusesMalformedDataWithItsMessage)
{
    struct Case {
        std::string data;
        const char* message;
    };
    // The message tells which step refused the input. After a plus sign the parser insists on a
    // number and reports the sign, while "-+1" fails as a number. A comma promises another number,
    // so "1 1, L" is a number error. In "0x10" the 0 is read as a complete number and the x is
    // then taken for a command. In "M 1e308 0 l 1e308 0" each number is finite, but the relative
    // sum overflows.
    const Case cases[] = {
        { "L 1 1", "SVG path must start with moveto." },
        { "X 1 1", "SVG path must start with moveto." },
        { "10 10", "SVG path requires a command." },
        { "M 0 0 Z 5 5", "SVG path requires a command." },
        { "M 0 0 X 1", "Unsupported SVG path command." },
        { "M,1 1", "Unexpected SVG comma." },
        { "M 0 0 L,1 1", "Unexpected SVG comma." },
        { "M 1,,1", "Invalid SVG path number." },
        { "M 1 1, L 2 2", "Invalid SVG path number." },
        { "M +-1 1", "Invalid SVG path sign." },
        { "M ++1 1", "Invalid SVG path sign." },
        { "M 1 +", "Invalid SVG path sign." },
        { "M 1e999 0", "Invalid SVG path number." },
        { "M -1e999 0", "Invalid SVG path number." },
        { "M nan 0", "Invalid SVG path number." },
        { "M inf 0", "Invalid SVG path number." },
        { "M 0 0x10", "Unsupported SVG path command." },
        { "M 1", "Invalid SVG path number." },
        { "M 0 0 L", "Invalid SVG path number." },
        { "M . 0", "Invalid SVG path number." },
        { "M -+1 0", "Invalid SVG path number." },
        { "M0 0A5 5 0 1 2 10 0", "Invalid SVG arc flag." },
        { "M0 0A5 5 0 1", "Invalid SVG arc flag." },
        { "M0 0A5 5 0", "Invalid SVG arc flag." },
        { "M0 0A5 5 0 1 1 10", "Invalid SVG path number." },
        { "M0 0a-5 5 0 0 1 10 0", "Negative SVG arc radius." },
        // Every value is read before the radius is judged.
        { "M0 0a-5 5 0 0 1 10", "Invalid SVG path number." },
        { "M 1e308 0 l 1e308 0", "Path coordinates must be finite." },
        { "M 0 0 A 1e-300 1e-300 0 0 1 1e300 1e300", "SVG arc exceeds the numerical range." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ParseError(c.data), c.message);
    }
}

TEST(SvgPathParser, RefusesBadViewports)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ParseError("M 0 0", Rect { 0, 0, -1, 16 }), "Negative path viewport extent.");
    EXPECT_EQ(ParseError("M 0 0", Rect { nan, 0, 16, 16 }), "Path coordinates must be finite.");
    EXPECT_EQ(ParseError("M 0 0", Rect { 0, 0, 16, std::numeric_limits<double>::infinity() }),
        "Path coordinates must be finite.");
    // Zero extents are allowed; only negative and non-finite ones are refused.
    EXPECT_EQ(ParseError("M 0 0", Rect { 0, 0, 0, 0 }), "no error");
}

TEST(SvgPathParser, EmptyDataGivesEmptyGeometryWithViewportLayout)
{
    // Vertical tab and form feed count as blank space too.
    for (std::string_view data : { "", " \t\r\n\v\f" }) {
        const PathGeometry geometry = PathGeometry::ParseSvg(data, Rect { 0, 0, 16, 16 });
        EXPECT_TRUE(geometry.IsEmpty());
        EXPECT_EQ(geometry.LayoutBounds(), (Rect { 0, 0, 16, 16 }));
        // Even an empty geometry receives a non-zero id.
        EXPECT_NE(geometry.Id(), 0u);
    }
}

TEST(SvgPathParser, ImplicitRepetitionAndRelativeForms)
{
    struct Case {
        std::string data;
        std::vector<PathVerb> verbs;
        std::vector<Point> points;
    };
    using V = PathVerb;
    // Extra pairs after a moveto become lines. A minus sign or a second dot starts a new number,
    // so "M0.5.5" is the point 0.5, 0.5. S and T mirror the previous control point about the
    // current point: 2 * (2, 0) - (1, 1) = (3, -1), and the next T mirrors that one to (5, 1).
    // With no curve before them they use the current point. Close adds no point and returns to the
    // start of the subpath, which is why "l 0 1" then ends at 1, 2.
    const Case cases[] = {
        { "M 0 0 10 10", { V::Move, V::Line }, { { 0, 0 }, { 10, 10 } } },
        { "m 1 1 2 2", { V::Move, V::Line }, { { 1, 1 }, { 3, 3 } } },
        { "M 1,1 2,2", { V::Move, V::Line }, { { 1, 1 }, { 2, 2 } } },
        { "M +1 +1", { V::Move }, { { 1, 1 } } },
        { "M10-5", { V::Move }, { { 10, -5 } } },
        { "M0.5.5", { V::Move }, { { 0.5, 0.5 } } },
        { "M 1 2 h 3 v 4 H 0 V 0", { V::Move, V::Line, V::Line, V::Line, V::Line },
            { { 1, 2 }, { 4, 2 }, { 4, 6 }, { 0, 6 }, { 0, 0 } } },
        { "M 1 1 l 1 0 1 0 z l 0 1", { V::Move, V::Line, V::Line, V::Close, V::Line },
            { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 1, 2 } } },
        { "M0 0S5 5 10 0", { V::Move, V::Cubic }, { { 0, 0 }, { 0, 0 }, { 5, 5 }, { 10, 0 } } },
        { "M0 0C1 1 2 2 3 3S4 4 5 5", { V::Move, V::Cubic, V::Cubic },
            { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 4, 4 }, { 5, 5 } } },
        { "M0 0Q1 1 2 0T4 0", { V::Move, V::Quad, V::Quad }, { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, -1 }, { 4, 0 } } },
        { "M0 0T4 0", { V::Move, V::Quad }, { { 0, 0 }, { 0, 0 }, { 4, 0 } } },
        { "M0 0Q1 1 2 0T4 0T6 0", { V::Move, V::Quad, V::Quad, V::Quad },
            { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, -1 }, { 4, 0 }, { 5, 1 }, { 6, 0 } } },
        { "M0 0 c 1 1 2 2 3 3 1 1 2 2 3 3", { V::Move, V::Cubic, V::Cubic },
            { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const PathGeometry geometry = PathGeometry::ParseSvg(c.data);
        EXPECT_EQ(VerbsOf(geometry), c.verbs);
        EXPECT_EQ(std::vector<Point>(geometry.Points().begin(), geometry.Points().end()), c.points);
    }
}

TEST(SvgPathParser, ArcFlagsNeedNoSeparatorAndRelativeArcsMoveTheEndOnly)
{
    // In "1010" each flag takes a single digit: large arc 1, sweep 0, and then the x coordinate
    // 10.
    const PathGeometry geometry = PathGeometry::ParseSvg("M0 0a5 5 0 1010 0");
    ASSERT_FALSE(geometry.Verbs().empty());
    EXPECT_EQ(geometry.Verbs().back(), PathVerb::Conic);
    // For a conic the end point is the second to last entry of Points, not the last.
    EXPECT_EQ(geometry.Points()[geometry.Points().size() - 2], (Point { 10, 0 }));
    // Sweep 0 runs anticlockwise on screen: the half circle below the chord.
    EXPECT_NEAR(geometry.Bounds().y, 0.0, 1e-9);
    // A chord of 10 with radius 5 is a half circle, so its height equals the radius.
    EXPECT_NEAR(geometry.Bounds().height, 5.0, 1e-9);

    // A single zero radius is enough to turn the arc into a straight line.
    const PathGeometry zero = PathGeometry::ParseSvg("M0 0 A0 5 0 0 1 10 0");
    EXPECT_EQ(VerbsOf(zero), (std::vector<PathVerb> { PathVerb::Move, PathVerb::Line }));
}

TEST(SvgPathParser, ViewportBecomesLayoutBoundsWithoutChangingThePath)
{
    const PathGeometry chevron
        = PathGeometry::ParseSvg("M 4.25 6.25 L 8 10 L 11.75 6.25", Rect { 0, 0, 16, 16 }, FillRule::EvenOdd);
    // Width 11.75 - 4.25 = 7.5 and height 10 - 6.25 = 3.75.
    EXPECT_EQ(chevron.Bounds(), (Rect { 4.25, 6.25, 7.5, 3.75 }));
    EXPECT_EQ(chevron.LayoutBounds(), (Rect { 0, 0, 16, 16 }));
    EXPECT_EQ(chevron.GetFillRule(), FillRule::EvenOdd);
    // The view carries the bounds, not the viewport.
    EXPECT_EQ(chevron.View().Bounds(), chevron.Bounds());
}

TEST(SvgPathParser, SurvivesHostileInput)
{
    // Deep repetition stays linear and exact.
    std::string many = "M0 0";
    for (int i = 0; i < 100000; ++i)
        many += " l1 0";
    const PathGeometry line = PathGeometry::ParseSvg(many);
    // One move and 100000 lines. The width can be compared exactly because sums of whole numbers
    // of this size are exact in a double.
    EXPECT_EQ(line.Verbs().size(), 100001u);
    EXPECT_EQ(line.Bounds().width, 100000.0);

    // Huge but finite values are kept; the numbers are not read past the data.
    const PathGeometry huge = PathGeometry::ParseSvg("M 1e308 -1e308 L 0 0");
    EXPECT_EQ(huge.Points()[0], (Point { 1e308, -1e308 }));
    const std::string buffer = "M 1 2 L 3 45678";
    // Cutting four characters leaves the view ending at "3 4" while the digits 5678 follow in
    // memory. Reading past the end would give 45678 for y.
    EXPECT_EQ(PathGeometry::ParseSvg(std::string_view(buffer.data(), buffer.size() - 4)).Points()[1], (Point { 3, 4 }));

    // Truncated and garbled data fail with a message, never anything else.
    const char* broken[] = { "M", "M0", "M0 0A", "M0 0A1 1 0 0", "M0 0 C1 1 2", "M0 0 Q1", "M0 0 S1 1 2", "M0 0 T",
        "M0 0 H", "M0 0 V", "M 0 0 A 1 1 1e999 0 0 1 1", "M0 0 L 1 1 \x80", "z" };
    for (const char* data : broken) {
        SCOPED_TRACE(data);
        EXPECT_NE(ParseError(data), "no error");
    }
    // The explicit length keeps the embedded null character in the view; a plain char pointer
    // would end before it. The parser does not accept it as blank space between two numbers.
    EXPECT_EQ(ParseError(std::string_view("M0 0 L1\0 1", 10)), "Invalid SVG path number.");
}

} // namespace
} // namespace Tovalin
