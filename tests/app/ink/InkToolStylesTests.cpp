/*
 * Checks the record of per-tool colours and sizes: its defaults, validation and equality, and the
 * calls that pick colours and step sizes. ApplyPaletteColor and StepSize share one set of results:
 * 0 when the value changed, 1 when it was already there or could go no further, and 2 when the
 * tool has no such value. StrokeStyleFor gives pointers into the record, which the palette test
 * uses to set and read back a tool's colour. Several tests store NaN, since validation, equality
 * and stepping each treat it differently.
 */
#include "app/ink/InkToolStyles.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Color;
using Tovalin::Testing::ExceptionMessageOf;

constexpr Color StylesTestRgb(std::uint32_t rgb)
{
    // The casts keep the low eight bits, so no masks are needed: 0xFF4848 splits into 0xFF, 0x48
    // and 0x48. Alpha is fixed at 255, which matters because colours are compared with it.
    return Color::FromArgb(255, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb));
}

TEST(InkToolStyles, DefaultsAreValidAndMatchTheSettingsRecord)
{
    const InkToolStyles styles;
    EXPECT_NO_THROW(styles.Validate());
    EXPECT_EQ(styles.penColor, StylesTestRgb(0xFF4848));
    EXPECT_EQ(styles.highlighterColor, StylesTestRgb(0xFFDC20));
    EXPECT_EQ(styles.penThickness, 4);
    EXPECT_EQ(styles.highlighterThickness, 14);
    EXPECT_EQ(styles.textFontSize, 28);
    EXPECT_EQ(styles.mosaicWidth, 28);
    EXPECT_EQ(styles.eraserDiameter, 24);
    // The board style is held as a plain byte, so the enumerator has to be cast. Being a byte, it
    // can also hold values that are no board at all, which is why Validate checks it.
    EXPECT_EQ(styles.boardStyle, static_cast<std::uint8_t>(InkBoardMode::Whiteboard));
    EXPECT_EQ(styles.arrowHeadPlacement, InkArrowHeadPlacement::End);
    EXPECT_EQ(styles.rectangleMode, InkShapeMode::Outline);
    EXPECT_TRUE(styles.textFontFamily.empty());
    for (Color color : { styles.lineColor, styles.arrowColor, styles.rectangleColor, styles.ellipseColor, styles.textColor })
        EXPECT_EQ(color, StylesTestRgb(0xFF4848));
}

TEST(InkToolStyles, ValidateRefusesTheFirstBrokenFieldWithItsMessage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(InkToolStyles&)> change;
        const char* message;
    };
    // The sizes must be finite as well as positive, so infinity gets the same message as 0. The
    // last two rows break two fields at once and so fix the order of the checks: pen before
    // eraser, eraser before board. Moving a check in Validate changes which message a caller sees.
    const Case cases[] = {
        { "pen 0", [](InkToolStyles& s) { s.penThickness = 0; }, "Scrivlet pen thickness must be positive." },
        { "pen NaN", [=](InkToolStyles& s) { s.penThickness = nan; }, "Scrivlet pen thickness must be positive." },
        { "highlighter -1", [](InkToolStyles& s) { s.highlighterThickness = -1; },
            "Scrivlet highlighter thickness must be positive." },
        { "line inf", [=](InkToolStyles& s) { s.lineThickness = inf; }, "Scrivlet line thickness must be positive." },
        { "arrow 0", [](InkToolStyles& s) { s.arrowThickness = 0; }, "Scrivlet arrow thickness must be positive." },
        { "rectangle NaN", [=](InkToolStyles& s) { s.rectangleThickness = nan; },
            "Scrivlet rectangle thickness must be positive." },
        { "ellipse 0", [](InkToolStyles& s) { s.ellipseThickness = 0; }, "Scrivlet ellipse thickness must be positive." },
        { "text 0", [](InkToolStyles& s) { s.textFontSize = 0; }, "Scrivlet text font size must be positive." },
        { "mosaic -inf", [=](InkToolStyles& s) { s.mosaicWidth = -inf; }, "Scrivlet mosaic width must be positive." },
        { "eraser 7.5", [](InkToolStyles& s) { s.eraserDiameter = 7.5; },
            "Scrivlet eraser diameter must be between 8 and 96 logical pixels." },
        { "eraser 96.5", [](InkToolStyles& s) { s.eraserDiameter = 96.5; },
            "Scrivlet eraser diameter must be between 8 and 96 logical pixels." },
        { "eraser NaN", [=](InkToolStyles& s) { s.eraserDiameter = nan; },
            "Scrivlet eraser diameter must be between 8 and 96 logical pixels." },
        { "board 0", [](InkToolStyles& s) { s.boardStyle = 0; }, "Scrivlet board style must be whiteboard or blackboard." },
        { "board 3", [](InkToolStyles& s) { s.boardStyle = 3; }, "Scrivlet board style must be whiteboard or blackboard." },
        { "pen before eraser", [](InkToolStyles& s) { s.eraserDiameter = 200; s.penThickness = 0; },
            "Scrivlet pen thickness must be positive." },
        { "eraser before board", [](InkToolStyles& s) { s.boardStyle = 9; s.eraserDiameter = 1; },
            "Scrivlet eraser diameter must be between 8 and 96 logical pixels." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkToolStyles styles;
        row.change(styles);
        // The exact text is compared, and a fresh record per row keeps one broken field from
        // hiding the next.
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { styles.Validate(); }), row.message);
    }
    // Both ends of the eraser range are allowed, in contrast to 7.5 and 96.5 above, and so is the
    // upper board value of 2.
    InkToolStyles edges;
    edges.eraserDiameter = 8;
    EXPECT_NO_THROW(edges.Validate());
    edges.eraserDiameter = 96;
    edges.boardStyle = 2;
    EXPECT_NO_THROW(edges.Validate());
}

TEST(InkToolStyles, EqualityComparesEveryFieldAndNeverANaN)
{
    InkToolStyles a;
    InkToolStyles b;
    EXPECT_EQ(a, b);
    b.textFontFamily = "Noto Sans";
    EXPECT_NE(a, b);
    b = a;
    b.penColor.a = 254;
    EXPECT_NE(a, b);
    // Resetting to a copy before each change leaves a single differing field, so every inequality
    // is down to that field alone.
    b = a;
    b.textItalic = true;
    EXPECT_NE(a, b);
    a.mosaicWidth = std::numeric_limits<double>::quiet_NaN();
    // Even an exact copy differs once a size is NaN. Code that looks for changes by comparing
    // records would then see one every time.
    b = a;
    EXPECT_NE(a, b);
}

TEST(InkToolStyles, StrokeStyleForReachesTheToolsFields)
{
    InkToolStyles styles;
    EXPECT_EQ(styles.StrokeStyleFor(InkTool::Pen).color, &styles.penColor);
    EXPECT_EQ(styles.StrokeStyleFor(InkTool::Ellipse).thickness, &styles.ellipseThickness);
    EXPECT_EQ(styles.StrokeStyleFor(InkTool::Text).color, &styles.textColor);
    // Text has a colour but no thickness, so the two pointers have to be tested separately.
    EXPECT_EQ(styles.StrokeStyleFor(InkTool::Text).thickness, nullptr);
    for (InkTool tool : { InkTool::None, InkTool::Select, InkTool::Eraser, InkTool::Mosaic, static_cast<InkTool>(200) }) {
        EXPECT_EQ(styles.StrokeStyleFor(tool).color, nullptr);
        EXPECT_EQ(styles.StrokeStyleFor(tool).thickness, nullptr);
    }
    const InkToolStyles& constant = styles;
    // The const overload has to point at the same field of the same object, not at a copy.
    EXPECT_EQ(constant.StrokeStyleFor(InkTool::Highlighter).color, &styles.highlighterColor);
}

TEST(InkToolStyles, ApplyPaletteColorPicksOrCyclesThePalette)
{
    struct Case {
        InkTool tool;
        Color before;
        std::uint32_t index;
        int result;
        Color after;
    };
    // Indexes 0, 3 and 4 pick an entry directly, while 6 and the largest 32-bit value move on to
    // the next colour. From 0xFF4848 that is 0xFFBA00, and 0x1C1C1E wraps round to 0xFF4848. A
    // colour outside the palette, such as 0x123456, starts again at the first entry. Picking the
    // colour already set gives 1.
    const Case cases[] = {
        { InkTool::Pen, StylesTestRgb(0xFF4848), 6, 0, StylesTestRgb(0xFFBA00) },
        { InkTool::Pen, StylesTestRgb(0x1C1C1E), 6, 0, StylesTestRgb(0xFF4848) },
        { InkTool::Pen, StylesTestRgb(0x123456), 6, 0, StylesTestRgb(0xFF4848) },
        { InkTool::Pen, StylesTestRgb(0x4CD964), 0xFFFFFFFF, 0, StylesTestRgb(0x0A84FF) },
        { InkTool::Pen, StylesTestRgb(0xFF4848), 0, 1, StylesTestRgb(0xFF4848) },
        { InkTool::Text, StylesTestRgb(0xFF4848), 3, 0, StylesTestRgb(0x0A84FF) },
        // A translucent palette colour is not the palette colour.
        { InkTool::Line, Color::FromArgb(128, 0xFF, 0xFF, 0xFF), 4, 0, StylesTestRgb(0xFFFFFF) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.tool));
        SCOPED_TRACE(row.index);
        InkToolStyles styles;
        *styles.StrokeStyleFor(row.tool).color = row.before;
        EXPECT_EQ(styles.ApplyPaletteColor(row.tool, row.index), row.result);
        EXPECT_EQ(*styles.StrokeStyleFor(row.tool).color, row.after);
    }
    for (InkTool tool : { InkTool::None, InkTool::Select, InkTool::Eraser, InkTool::Mosaic }) {
        InkToolStyles styles;
        EXPECT_EQ(styles.ApplyPaletteColor(tool, 1), 2);
        // The whole record is compared, so a refused call may not touch another tool's colour
        // either.
        EXPECT_EQ(styles, InkToolStyles {});
    }
}

TEST(InkToolStyles, StepSizeFollowsPresetsAndTextSteps)
{
    struct Case {
        InkTool tool;
        double before;
        int direction;
        int result;
        double after;
    };
    // Direction 1 goes down, 2 goes up, and 0 or an unknown value such as -7 cycles. Cycling takes
    // the first preset above the current size or else the smallest: for the pen 5 goes to 8 and 9
    // goes to 2. Text cycles through 18, 28 and 48 but steps through a finer list, so 28 goes up
    // to 32 and down to 24. A size past the end comes back to it, as 100 goes to 72, and a step
    // beyond the end gives 1.
    const Case cases[] = {
        { InkTool::Pen, 4, 0, 0, 8 },
        { InkTool::Pen, 8, 0, 0, 2 },
        { InkTool::Pen, 2, 0, 0, 4 },
        { InkTool::Pen, 5, 0, 0, 8 },
        { InkTool::Pen, 9, 0, 0, 2 },
        { InkTool::Pen, 8, 2, 1, 8 },
        { InkTool::Pen, 2, 1, 1, 2 },
        { InkTool::Pen, 3, 1, 0, 2 },
        { InkTool::Pen, 3, -7, 0, 4 },
        { InkTool::Highlighter, 14, 0, 0, 24 },
        { InkTool::Highlighter, 30, 1, 0, 24 },
        { InkTool::Eraser, 24, 2, 0, 48 },
        { InkTool::Mosaic, 44, 0, 0, 16 },
        { InkTool::Rectangle, 4, 1, 0, 2 },
        { InkTool::Text, 28, 2, 0, 32 },
        { InkTool::Text, 28, 1, 0, 24 },
        { InkTool::Text, 72, 2, 1, 72 },
        { InkTool::Text, 13, 1, 0, 12 },
        { InkTool::Text, 12, 1, 1, 12 },
        { InkTool::Text, 100, 1, 0, 72 },
        { InkTool::Text, 28, 0, 0, 48 },
        { InkTool::Text, 48, 0, 0, 18 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.tool));
        SCOPED_TRACE(row.before);
        SCOPED_TRACE(row.direction);
        InkToolStyles styles;
        // The size fields used by the rows all start at the same value, so only the field of the
        // row's tool has to be read back afterwards.
        styles.penThickness = styles.highlighterThickness = styles.eraserDiameter = styles.mosaicWidth = row.before;
        styles.rectangleThickness = styles.textFontSize = row.before;
        EXPECT_EQ(styles.StepSize(row.tool, row.direction), row.result);
        const double after = row.tool == InkTool::Text ? styles.textFontSize
            : row.tool == InkTool::Rectangle           ? styles.rectangleThickness
            : row.tool == InkTool::Highlighter         ? styles.highlighterThickness
            : row.tool == InkTool::Eraser              ? styles.eraserDiameter
            : row.tool == InkTool::Mosaic              ? styles.mosaicWidth
                                                       : styles.penThickness;
        EXPECT_EQ(after, row.after);
    }
}

TEST(InkToolStyles, StepSizeRefusesToolsWithoutAnOutlineSize)
{
    InkToolStyles styles;
    // A filled shape has no outline to size. In outline mode the rectangle does step, as a row of
    // the table above shows, so the refusal depends on the mode and not on the tool alone.
    styles.rectangleMode = InkShapeMode::Fill;
    styles.ellipseMode = InkShapeMode::Fill;
    const InkToolStyles before = styles;
    for (InkTool tool : { InkTool::Rectangle, InkTool::Ellipse, InkTool::None, InkTool::Select, static_cast<InkTool>(11) })
        EXPECT_EQ(styles.StepSize(tool, 0), 2);
    EXPECT_EQ(styles, before);
}

TEST(InkToolStyles, StepSizeOfANaNSizeRecoversOnlyByCycling)
{
    InkToolStyles styles;
    styles.penThickness = std::numeric_limits<double>::quiet_NaN();
    // No preset is smaller or larger than NaN, so steps in either direction find nothing and leave
    // it in place. Cycling finds no larger preset either, but it then wraps to the smallest, which
    // makes the size 2.
    EXPECT_EQ(styles.StepSize(InkTool::Pen, 1), 1);
    EXPECT_EQ(styles.StepSize(InkTool::Pen, 2), 1);
    EXPECT_TRUE(std::isnan(styles.penThickness));
    EXPECT_EQ(styles.StepSize(InkTool::Pen, 0), 0);
    EXPECT_EQ(styles.penThickness, 2);
}

TEST(InkToolStyles, AnEraserDiameterOutsideItsRangeIsUsedAsTheDefault)
{
    struct Case {
        double stored;
        double usable;
    };
    // A diameter outside the range becomes 24 rather than the nearest end, so 7.9 does not give 8
    // and 100 does not give 96. Both ends count as inside, and 40.5 comes back without rounding.
    const Case cases[] = { { 8, 8 }, { 96, 96 }, { 40.5, 40.5 }, { 7.9, 24 }, { 100, 24 }, { -8, 24 },
        { std::numeric_limits<double>::quiet_NaN(), 24 }, { std::numeric_limits<double>::infinity(), 24 } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stored);
        InkToolStyles styles;
        styles.eraserDiameter = row.stored;
        EXPECT_EQ(styles.UsableEraserDiameter(), row.usable);
    }
}

TEST(InkToolStyles, PresetsNamesAndKeys)
{
    EXPECT_EQ(InkToolStyles::SizePresets(InkTool::Text), (std::array<double, 3> { 18, 28, 48 }));
    EXPECT_EQ(InkToolStyles::SizePresets(InkTool::Eraser), (std::array<double, 3> { 12, 24, 48 }));
    // Select has no size to step, yet it gets the same presets as the pen. Having presets
    // therefore does not show that StepSize will accept a tool.
    EXPECT_EQ(InkToolStyles::SizePresets(InkTool::Select), (std::array<double, 3> { 2, 4, 8 }));
    EXPECT_STREQ(InkColorNameKey(StylesTestRgb(0x0A84FF)), "scrivlet.color.blue");
    EXPECT_STREQ(InkColorNameKey(StylesTestRgb(0x1C1C1E)), "scrivlet.color.black");
    // The name depends on an exact match: one unit more of blue turns black into a custom colour.
    EXPECT_STREQ(InkColorNameKey(StylesTestRgb(0x1C1C1F)), "scrivlet.color.custom");
    EXPECT_STREQ(InkColorNameKey(InkToolStyles().highlighterColor), "scrivlet.color.yellow");
    EXPECT_STREQ(InkToolAnnouncementKey(InkTool::Highlighter), "scrivlet.tool.highlighter");
    EXPECT_STREQ(InkToolAnnouncementKey(InkTool::Mosaic), "scrivlet.tool.mosaic");
    // A tool with nothing to announce gives a null pointer rather than an empty string, so callers
    // have to test it before using it as text.
    EXPECT_EQ(InkToolAnnouncementKey(InkTool::None), nullptr);
    EXPECT_EQ(InkToolAnnouncementKey(static_cast<InkTool>(11)), nullptr);
}

} // namespace
} // namespace Scrivlet
