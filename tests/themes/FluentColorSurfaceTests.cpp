/*
 * Renders a colour surface into a context that records drawing operations, then checks what was
 * drawn, in which order and where. Shown places a surface in the fixture's window, Recorded
 * renders it on its own, Named picks the operations of one kind, and the Describe helpers turn
 * rectangles, brushes and colours into text to compare. Operations refer to brushes by plain
 * pointer, so the tests hold the surface in a local while they read them. Cases in a table share
 * one window but get a surface of their own.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/themes/fluent/ColorSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::RecordingDrawingContext;
using Themes::Fluent::ColorSurface;
using Themes::Fluent::ColorSurfaceMode;
using Operations = std::vector<RecordingDrawingContext::Operation>;

// Every ordered comparison with NaN is false, so a plain lower and upper bound check can let it
// through; it needs handling of its own, unlike infinity, which clamps to a bound.
constexpr float NotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinite = std::numeric_limits<float>::infinity();

std::string DescribeRect(const Rect& rect)
{
    return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " + std::to_string(rect.width) + ", "
        + std::to_string(rect.height) + ")";
}

// Keeps the recorded order, so an index into the result is the layer's place from the bottom up.
// An absent name gives an empty list.
Operations Named(const Operations& operations, const std::string& name)
{
    Operations found;
    for (const auto& operation : operations) {
        if (operation.Name == name)
            found.push_back(operation);
    }
    return found;
}

const LinearGradientBrush* GradientOf(const RecordingDrawingContext::Operation& fill)
{
    return dynamic_cast<const LinearGradientBrush*>(fill.Paint);
}

// A gradient's stops as "offset:#AARRGGBB" words.
std::string DescribeStops(const LinearGradientBrush* gradient)
{
    if (gradient == nullptr)
        return "not a linear gradient";
    std::string text;
    for (const GradientStop& stop : gradient->GetStops()) {
        char word[40];
        const Color c = stop.stopColor;
        std::snprintf(word, sizeof word, "%s%.4f:#%02X%02X%02X%02X", text.empty() ? "" : " ", stop.offset, c.a, c.r,
            c.g, c.b);
        text += word;
    }
    return text;
}

// A pen's solid brush as "#AARRGGBB".
std::string DescribePaint(const Brush* brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush);
    if (solid == nullptr)
        return "not a solid brush";
    const Color c = solid->GetColor();
    char word[12];
    std::snprintf(word, sizeof word, "#%02X%02X%02X%02X", c.a, c.r, c.g, c.b);
    return word;
}

// What a fill painted: a gradient's stops, or a colour.
std::string DescribeFill(const RecordingDrawingContext::Operation& fill)
{
    if (fill.Paint != nullptr)
        return DescribeStops(GradientOf(fill));
    char word[12];
    std::snprintf(word, sizeof word, "#%02X%02X%02X%02X", fill.Solid.a, fill.Solid.r, fill.Solid.g, fill.Solid.b);
    return word;
}

// The hue circle in six equal steps of 60 degrees, starting and ending on red so that 0 and 360
// look alike: offset 0.1667 is hue 60, yellow.
const std::string Rainbow = "0.0000:#FFFF0000 0.1667:#FFFFFF00 0.3333:#FF00FF00 0.5000:#FF00FFFF 0.6667:#FF0000FF "
                            "0.8333:#FFFF00FF 1.0000:#FFFF0000";
// In the fades the transparent end keeps the RGB of the opaque end, so alpha alone changes along
// the way. The text holds the stops and not the direction.
const std::string WhiteFadeDown = "0.0000:#00FFFFFF 1.0000:#FFFFFFFF";
const std::string WhiteFadeAcross = "0.0000:#FFFFFFFF 1.0000:#00FFFFFF";
const std::string BlackFadeDown = "0.0000:#00000000 1.0000:#FF000000";
const std::string BlackFadeAcross = "0.0000:#FF000000 1.0000:#00000000";
// Two stops at 0.5 make a hard edge: white up to the middle and grey after it, with no blend
// between them.
const std::string CheckerWhiteFirst = "0.0000:#FFFFFFFF 0.5000:#FFFFFFFF 0.5000:#FFCCCCCC 1.0000:#FFCCCCCC";
const std::string CheckerGreyFirst = "0.0000:#FFCCCCCC 0.5000:#FFCCCCCC 0.5000:#FFFFFFFF 1.0000:#FFFFFFFF";

// A surface alone at its own size at the top left of a light Fluent window,
// whose theme holds the colour-picker family's resources.
class ColorSurfaceTest : public ::testing::Test {
protected:
    std::shared_ptr<ColorSurface> Shown(ColorSurfaceMode mode, double width, double height, HsvColor hsv = { 0, 0, 1, 1 },
        ColorSpectrumComponents components = ColorSpectrumComponents::HueSaturation)
    {
        auto surface = std::make_shared<ColorSurface>(mode);
        surface->SetWidth(width);
        surface->SetHeight(height);
        surface->SetHorizontalAlignment(HorizontalAlignment::Left);
        surface->SetVerticalAlignment(VerticalAlignment::Top);
        surface->SetValue<HsvColor>(ColorSurface::HsvProperty(), hsv);
        surface->SetValue<ColorSpectrumComponents>(ColorSurface::ComponentsProperty(), components);
        window.Show(surface);
        return surface;
    }

    // A new context for each call means the result covers one render and nothing from earlier
    // ones. The list is copied out before the context goes, but the brushes it points to are not.
    static Operations Recorded(ColorSurface& surface)
    {
        RecordingDrawingContext context;
        surface.Render(context);
        return context.operations;
    }

    Testing::FluentThemeWindow window { false };
};

// The marker's centre is width * hue / 360 across and height * (1 - saturation) down, or
// saturation across and value up for the other plane. It is then held far enough in to leave 2
// pixels between the ring's rectangle and each edge.
TEST_F(ColorSurfaceTest, SpectrumMarkerIsARingClampedInsideTheBounds)
{
    struct Case {
        const char* name;
        double width;
        double height;
        HsvColor hsv;
        ColorSpectrumComponents components;
        std::optional<Rect> ring;
    };
    const auto hs = ColorSpectrumComponents::HueSaturation;
    const auto sv = ColorSpectrumComponents::SaturationValue;
    // At 320 x 180, hue 180 gives centre x 160, hence a 10-wide ring at 155; hue 0 would be
    // centred at 0 but is held at 7, so the ring starts at 2. Saturation 0.25 and value 0.75 give
    // centre (80, 45) and a ring at (75, 40). In the 12-wide case the radius drops from 5 to (12 -
    // 4) / 2 = 4, and at height 4 nothing is left for a ring.
    const Case cases[] = {
        { "too small for a marker", 10, 4, { 180, 0.5f, 1, 1 }, hs, std::nullopt },
        { "20 x 20, hue 0 at the left edge", 20, 20, { 0, 0.5f, 1, 1 }, hs, Rect { 2, 5, 10, 10 } },
        { "hue 0 at the left", 320, 180, { 0, 0.5f, 1, 1 }, hs, Rect { 2, 85, 10, 10 } },
        { "hue 360 at the right", 320, 180, { 360, 0.5f, 1, 1 }, hs, Rect { 308, 85, 10, 10 } },
        { "saturation 1 at the top", 320, 180, { 180, 1, 1, 1 }, hs, Rect { 155, 2, 10, 10 } },
        { "saturation 0 at the bottom", 320, 180, { 180, 0, 1, 1 }, hs, Rect { 155, 168, 10, 10 } },
        { "saturation across, value up", 320, 180, { 90, 0.25f, 0.75f, 1 }, sv, Rect { 75, 40, 10, 10 } },
        { "narrow: radius from the width", 12, 40, { 90, 0.5f, 1, 1 }, hs, Rect { 2, 16, 8, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = Shown(ColorSurfaceMode::Spectrum, c.width, c.height, c.hsv, c.components);
        const Operations strokes = Named(Recorded(*surface), "StrokeEllipse");
        if (!c.ring) {
            EXPECT_TRUE(strokes.empty());
            continue;
        }
        // Both strokes follow the same rectangle: black 3 wide goes first, then white 2 wide over
        // it, so a thin black edge stays visible along the white. The assert guards the indexes
        // below.
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(DescribeRect(strokes[0].Bounds), DescribeRect(*c.ring));
        EXPECT_EQ(DescribeRect(strokes[1].Bounds), DescribeRect(*c.ring));
        EXPECT_EQ(strokes[0].StrokeThickness, 3.0);
        EXPECT_EQ(DescribePaint(strokes[0].Paint), "#FF000000");
        EXPECT_EQ(strokes[1].StrokeThickness, 2.0);
        EXPECT_EQ(DescribePaint(strokes[1].Paint), "#FFFFFFFF");
    }
}

TEST_F(ColorSurfaceTest, PicturesAreLayersOverTheWholeBounds)
{
    struct Case {
        const char* name;
        ColorSurfaceMode mode;
        HsvColor hsv;
        ColorSpectrumComponents components;
        std::vector<std::string> layers;
    };
    const auto hs = ColorSpectrumComponents::HueSaturation;
    const auto sv = ColorSpectrumComponents::SaturationValue;
    // Layers are listed from the bottom up. The channel strip shows the component that the plane
    // leaves out: value beside hue and saturation, hue beside saturation and value. Its base
    // colour is taken at full value, so { 0, 0.5, 0.2 } gives green and blue of 1 - 0.5 = 0.5,
    // which rounds from 127.5 to 0x80, and the 0.2 has no effect.
    const Case cases[] = {
        { "plane of hue and saturation", ColorSurfaceMode::Spectrum, { 120, 1, 0.5f, 1 }, hs, { Rainbow, WhiteFadeDown } },
        { "plane of saturation and value over the hue", ColorSurfaceMode::Spectrum, { 120, 0.3f, 0.5f, 1 }, sv,
            { "#FF00FF00", WhiteFadeAcross, BlackFadeDown } },
        { "value ramp to the full colour", ColorSurfaceMode::Channel, { 120, 1, 0.5f, 1 }, hs,
            { "#FF00FF00", BlackFadeAcross } },
        { "value ramp at half saturation", ColorSurfaceMode::Channel, { 0, 0.5f, 0.2f, 1 }, hs,
            { "#FFFF8080", BlackFadeAcross } },
        { "hue rainbow whatever the colour", ColorSurfaceMode::Channel, { 120, 1, 0.5f, 1 }, sv, { Rainbow } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = Shown(c.mode, 120, 40, c.hsv, c.components);
        const Operations fills = Named(Recorded(*surface), "FillRectangle");
        std::vector<std::string> layers;
        for (const auto& fill : fills) {
            layers.push_back(DescribeFill(fill));
            EXPECT_EQ(DescribeRect(fill.Area), DescribeRect(Rect { 0, 0, 120, 40 }));
        }
        EXPECT_EQ(layers, c.layers);
    }
}

TEST_F(ColorSurfaceTest, CheckerStripsRunFromTheOriginInEightPixelRows)
{
    struct Case {
        double height;
        std::vector<Rect> strips;
    };
    // A last row that does not fit is cut short: height 20 gives 8 + 8 + 4. Height 32 gives four
    // full rows and no empty fifth.
    const Case cases[] = {
        { 5, { Rect { 0, 0, 30, 5 } } },
        { 8, { Rect { 0, 0, 30, 8 } } },
        { 20, { Rect { 0, 0, 30, 8 }, Rect { 0, 8, 30, 8 }, Rect { 0, 16, 30, 4 } } },
        { 32, { Rect { 0, 0, 30, 8 }, Rect { 0, 8, 30, 8 }, Rect { 0, 16, 30, 8 }, Rect { 0, 24, 30, 8 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const auto surface = Shown(ColorSurfaceMode::Swatch, 30, c.height);
        surface->SetValue<Color>(ColorSurface::SwatchProperty(), FluentTestArgb(0x80FF0000));
        const Operations fills = Named(Recorded(*surface), "FillRectangle");
        ASSERT_EQ(fills.size(), c.strips.size() + 1);
        for (std::size_t i = 0; i < c.strips.size(); ++i) {
            EXPECT_EQ(DescribeRect(fills[i].Area), DescribeRect(c.strips[i]));
            EXPECT_EQ(DescribeFill(fills[i]), i % 2 == 0 ? CheckerWhiteFirst : CheckerGreyFirst);
            const auto* gradient = GradientOf(fills[i]);
            ASSERT_NE(gradient, nullptr);
            // Absolute mapping with Repeat fixes the period at 16 pixels, measured from x 0,
            // whatever the width. With the hard edge at 0.5 a square is 8 wide, so a 30-pixel row
            // runs 8, 8, 8 and 6.
            EXPECT_EQ(gradient->GetSpreadMethod(), GradientSpreadMethod::Repeat);
            EXPECT_EQ(gradient->GetMappingMode(), BrushMappingMode::Absolute);
            EXPECT_EQ(gradient->GetEndPoint().x, 16.0);
            EXPECT_EQ(gradient->GetEndPoint().y, 0.0);
        }
        EXPECT_EQ(DescribeFill(fills.back()), "#80FF0000");
    }
}

TEST_F(ColorSurfaceTest, SwatchTintsTheCheckerboardWithItsColour)
{
    const auto surface = Shown(ColorSurfaceMode::Swatch, 30, 32);
    EXPECT_EQ(DescribeFill(Named(Recorded(*surface), "FillRectangle").back()), "#FFFFFFFF");
    surface->SetValue<Color>(ColorSurface::SwatchProperty(), FluentTestArgb(0x00000000));
    const Operations fills = Named(Recorded(*surface), "FillRectangle");
    // A fully transparent swatch is still recorded as a fill: height 32 gives four strips, and the
    // tint makes five.
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(DescribeFill(fills.back()), "#00000000");
}

TEST_F(ColorSurfaceTest, AlphaTrackRebuildsItsGradientOnlyWhenTheOpaqueColourChanges)
{
    const auto surface = Shown(ColorSurfaceMode::Alpha, 100, 12, HsvColor { 120, 1, 1, 1 });
    // The gradient is the last fill, on top of the checkerboard strips. Each call renders again,
    // so it picks up property changes at once.
    const auto gradientNow = [&] { return Named(Recorded(*surface), "FillRectangle").back(); };
    const auto first = gradientNow();
    // Read before the colour changes: the recorded Paint is a plain pointer and does not keep the
    // first brush alive. The clear end is 0000FF00, not black, so the hue holds along the whole
    // track.
    EXPECT_EQ(DescribeFill(first), "0.0000:#0000FF00 1.0000:#FF00FF00");

    surface->SetValue<HsvColor>(ColorSurface::HsvProperty(), HsvColor { 120, 1, 1, 0.25f });
    const auto sameColour = gradientNow();
    // Alpha alone went from 1 to 0.25. The same address shows that the brush was reused, which a
    // comparison of stops could not tell.
    EXPECT_EQ(sameColour.Paint, first.Paint);

    surface->SetValue<HsvColor>(ColorSurface::HsvProperty(), HsvColor { 240, 1, 1, 0.25f });
    const auto newHue = gradientNow();
    EXPECT_EQ(DescribeFill(newHue), "0.0000:#000000FF 1.0000:#FF0000FF");
    const auto* gradient = GradientOf(newHue);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->GetMappingMode(), BrushMappingMode::RelativeToBounds);
    EXPECT_EQ(gradient->GetSpreadMethod(), GradientSpreadMethod::Pad);
}

// A colour being edited may hold strays; the surface draws the nearest
// colour in range rather than failing the frame.
TEST_F(ColorSurfaceTest, StrayHsvComponentsDrawClampedInsteadOfThrowing)
{
    struct Case {
        const char* name;
        ColorSurfaceMode mode;
        HsvColor hsv;
        ColorSpectrumComponents components;
        std::string firstLayer;
        std::optional<Rect> ring;
    };
    const auto hs = ColorSpectrumComponents::HueSaturation;
    const auto sv = ColorSpectrumComponents::SaturationValue;
    // Hue is clamped, not wrapped: 400 becomes 360, with the ring at the right edge, and -30
    // becomes 0, plain red. NaN counts as 0, so a NaN saturation at full value is white. Infinity
    // goes to the upper bound 1 and value -1 to 0, which puts the second case's ring at the bottom
    // right.
    const Case cases[] = {
        { "hue past 360, saturation past 1", ColorSurfaceMode::Spectrum, { 400, 2, 1, 1 }, hs, Rainbow,
            Rect { 308, 2, 10, 10 } },
        { "NaN hue, infinite saturation, negative value", ColorSurfaceMode::Spectrum,
            { NotANumber, Infinite, -1, 1 }, sv, "#FFFF0000", Rect { 308, 168, 10, 10 } },
        { "NaN saturation on the value ramp", ColorSurfaceMode::Channel, { 240, NotANumber, 1, 1 }, hs, "#FFFFFFFF",
            std::nullopt },
        { "negative hue on the value ramp", ColorSurfaceMode::Channel, { -30, 1, 1, 1 }, hs, "#FFFF0000",
            std::nullopt },
        { "infinite value and NaN alpha on the alpha track", ColorSurfaceMode::Alpha,
            { 240, 1, Infinite, NotANumber }, hs, CheckerWhiteFirst, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = Shown(c.mode, 320, 180, c.hsv, c.components);
        Operations operations;
        ASSERT_NO_THROW(operations = Recorded(*surface));
        const Operations fills = Named(operations, "FillRectangle");
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(DescribeFill(fills.front()), c.firstLayer);
        const Operations strokes = Named(operations, "StrokeEllipse");
        if (c.ring) {
            ASSERT_EQ(strokes.size(), 2u);
            EXPECT_EQ(DescribeRect(strokes[0].Bounds), DescribeRect(*c.ring));
        }
        if (c.mode == ColorSurfaceMode::Alpha) {
            EXPECT_EQ(DescribeFill(fills.back()), "0.0000:#000000FF 1.0000:#FF0000FF");
        }
        // The whole frame draws too, not only a direct render.
        EXPECT_NO_THROW(window.Settle());
    }
}

TEST_F(ColorSurfaceTest, RightToLeftMirrorsThePictureInsideTheClipButNotTheRing)
{
    for (const FlowDirection flow : { FlowDirection::LeftToRight, FlowDirection::RightToLeft }) {
        SCOPED_TRACE(static_cast<int>(flow));
        const auto surface = Shown(ColorSurfaceMode::Spectrum, 200, 100, HsvColor { 90, 0.5f, 1, 1 });
        surface->SetFlowDirection(flow);
        RecordingDrawingContext context;
        // Set beforehand so that the check after Render can tell whether the surface hands the
        // mode back as it found it.
        context.SetEdgeMode(1);
        surface->Render(context);
        std::vector<std::string> expected { "PushClip" };
        if (flow == FlowDirection::RightToLeft)
            expected.push_back("PushTransform");
        // The two picture fills and the marker's two strokes lie inside the mirror, so the marker
        // moves with the picture. The mirror needs a Restore of its own before the clip's, and the
        // border comes after both, unmirrored and unclipped.
        expected.insert(expected.end(), { "FillRectangle", "FillRectangle", "StrokeEllipse", "StrokeEllipse", "Restore" });
        if (flow == FlowDirection::RightToLeft)
            expected.push_back("Restore");
        expected.push_back("DrawRoundedBorder");
        EXPECT_EQ(context.Names(), expected);
        EXPECT_EQ(context.GetSaveCount(), 0);
        EXPECT_EQ(context.GetEdgeMode(), 1);
        const auto& clip = context.operations.front();
        EXPECT_EQ(DescribeRect(clip.Bounds), DescribeRect(Rect { 0, 0, 200, 100 }));
        EXPECT_EQ(clip.Radii.topLeft, 4.0);
        if (flow == FlowDirection::RightToLeft) {
            const Matrix mirror = context.operations[1].Transform;
            // The matrix maps x to 200 - x and leaves y alone, so hue 90, at x 50 of 200, appears
            // at x 150.
            EXPECT_EQ(mirror.m11, -1.0);
            EXPECT_EQ(mirror.m12, 0.0);
            EXPECT_EQ(mirror.m21, 0.0);
            EXPECT_EQ(mirror.m22, 1.0);
            EXPECT_EQ(mirror.offsetX, 200.0);
            EXPECT_EQ(mirror.offsetY, 0.0);
        }
        const auto& ring = context.operations.back();
        EXPECT_EQ(DescribeRect(ring.Bounds), DescribeRect(Rect { 0, 0, 200, 100 }));
    }
}

TEST_F(ColorSurfaceTest, RingFollowsTheBorderSettingsAndEmptyBoundsDrawNothing)
{
    const auto surface = Shown(ColorSurfaceMode::Channel, 100, 12);
    const Operations rings = Named(Recorded(*surface), "DrawRoundedBorder");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].Radii.topLeft, 4.0);
    EXPECT_EQ(rings[0].Radii.bottomRight, 4.0);
    EXPECT_EQ(Testing::DescribeBrush(surface->GetBorderBrush()), "#40000000");
    EXPECT_EQ(surface->GetBorderThickness().left, 1.0);

    // Either a zero thickness or a missing brush drops the border. Thickness goes back to 1 before
    // the brush is cleared, so that the second check depends on the brush alone.
    surface->SetBorderThickness(Thickness { 0 });
    EXPECT_TRUE(Named(Recorded(*surface), "DrawRoundedBorder").empty());
    surface->SetBorderThickness(Thickness { 1 });
    surface->SetBorderBrush(std::shared_ptr<Brush> {});
    const Operations cleared = Recorded(*surface);
    EXPECT_TRUE(Named(cleared, "DrawRoundedBorder").empty());
    EXPECT_FALSE(Named(cleared, "FillRectangle").empty());

    // With no width or no height there is nothing to record at all, not even the clip.
    for (const Size size : { Size { 0, 12 }, Size { 100, 0 } }) {
        const auto empty = Shown(ColorSurfaceMode::Alpha, size.width, size.height);
        EXPECT_TRUE(Recorded(*empty).empty());
    }
}

TEST_F(ColorSurfaceTest, PropertyChangesRenderWithoutMeasuring)
{
    const auto surface = Shown(ColorSurfaceMode::Channel, 100, 12);
    ASSERT_TRUE(surface->IsMeasureValid());
    surface->SetValue<HsvColor>(ColorSurface::HsvProperty(), HsvColor { 200, 1, 1, 1 });
    surface->SetValue<ColorSpectrumComponents>(ColorSurface::ComponentsProperty(), ColorSpectrumComponents::SaturationValue);
    surface->SetValue<Color>(ColorSurface::SwatchProperty(), FluentTestArgb(0xFF123456));
    EXPECT_TRUE(surface->IsMeasureValid());
    // The properties hold different value types, so the casts to their common base give the list
    // one element type.
    for (const PropertyBase* property : { static_cast<const PropertyBase*>(&ColorSurface::HsvProperty()),
             static_cast<const PropertyBase*>(&ColorSurface::ComponentsProperty()),
             static_cast<const PropertyBase*>(&ColorSurface::SwatchProperty()) }) {
        EXPECT_TRUE(property->Flags().AffectsRender);
        EXPECT_FALSE(property->Flags().AffectsMeasure);
    }
}

} // namespace
} // namespace Tovalin
