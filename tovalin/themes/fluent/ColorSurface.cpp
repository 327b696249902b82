/*
 * Paints the colour picker's pictures by stacking gradient fills inside a rounded clip, then draws
 * the border ring over them. Render clamps the colour, sets up the clip and the right-to-left
 * mirror, and hands over to one drawing routine chosen by the mode. Fixed brushes and pens are
 * built on first use and shared by the surfaces, while the alpha gradient depends on the colour
 * and is cached in each surface. The picture routines assume the finite, positive bounds and
 * clamped colour that Render prepares.
 */
#include "tovalin/themes/fluent/ColorSurface.h"

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tovalin/tree/VisualPropertyTypes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Tovalin::Themes::Fluent {

namespace {

using ColorSurfaceBrush = std::shared_ptr<Brush>;

constexpr double ColorSurfaceCheckerSize = 8.0;
constexpr double ColorSurfaceMarkerRadius = 7.0;

ColorSurfaceBrush ColorSurfaceGradient(Point start, Point end, std::vector<GradientStop> stops,
    GradientSpreadMethod spread, BrushMappingMode mapping)
{
    return LinearGradientBrush::MakeShared(start, end, std::move(stops), spread, mapping);
}

// Runs from the top-left corner to end in fractions of the filled rectangle, so one shared brush
// fits surfaces of different sizes.
ColorSurfaceBrush ColorSurfaceRelativeFade(Point end, std::uint32_t from, std::uint32_t to)
{
    return ColorSurfaceGradient(Point { 0, 0 }, end,
        { { 0.0, FluentArgb(from) }, { 1.0, FluentArgb(to) } }, GradientSpreadMethod::Pad,
        BrushMappingMode::RelativeToBounds);
}

// The stops are 60 degrees of hue apart, so a hue sits at hue / 360 of the width: green, at 120,
// is at one third. DrawSpectrum places its marker by the same ratio. Red stands at both ends
// because 0 and 360 are the same hue.
const ColorSurfaceBrush& ColorSurfaceHueRainbow()
{
    static const ColorSurfaceBrush brush = ColorSurfaceGradient(Point { 0, 0 }, Point { 1, 0 },
        {
            { 0.0, FluentArgb(0xFFFF0000) },
            { 1.0 / 6.0, FluentArgb(0xFFFFFF00) },
            { 1.0 / 3.0, FluentArgb(0xFF00FF00) },
            { 0.5, FluentArgb(0xFF00FFFF) },
            { 2.0 / 3.0, FluentArgb(0xFF0000FF) },
            { 5.0 / 6.0, FluentArgb(0xFFFF00FF) },
            { 1.0, FluentArgb(0xFFFF0000) },
        },
        GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
    return brush;
}

const ColorSurfaceBrush& ColorSurfaceWhiteFadeDown()
{
    // Both ends have white's RGB and differ only in alpha, so the fade adds white without bringing
    // in another colour.
    static const ColorSurfaceBrush brush = ColorSurfaceRelativeFade(Point { 0, 1 }, 0x00FFFFFF, 0xFFFFFFFF);
    return brush;
}

const ColorSurfaceBrush& ColorSurfaceWhiteFadeAcross()
{
    static const ColorSurfaceBrush brush = ColorSurfaceRelativeFade(Point { 1, 0 }, 0xFFFFFFFF, 0x00FFFFFF);
    return brush;
}

const ColorSurfaceBrush& ColorSurfaceBlackFadeDown()
{
    static const ColorSurfaceBrush brush = ColorSurfaceRelativeFade(Point { 0, 1 }, 0x00000000, 0xFF000000);
    return brush;
}

const ColorSurfaceBrush& ColorSurfaceBlackFadeAcross()
{
    static const ColorSurfaceBrush brush = ColorSurfaceRelativeFade(Point { 1, 0 }, 0xFF000000, 0x00000000);
    return brush;
}

// Two stops at 0.5 give a hard edge instead of a blend. The pattern is 16 units long, 8 of each
// colour, and repeats. Absolute mapping keeps the squares that size whatever the width of the row.
ColorSurfaceBrush ColorSurfaceCheckerRow(std::uint32_t first, std::uint32_t second)
{
    return ColorSurfaceGradient(Point { 0, 0 }, Point { 2 * ColorSurfaceCheckerSize, 0 },
        {
            { 0.0, FluentArgb(first) },
            { 0.5, FluentArgb(first) },
            { 0.5, FluentArgb(second) },
            { 1.0, FluentArgb(second) },
        },
        GradientSpreadMethod::Repeat, BrushMappingMode::Absolute);
}

const ColorSurfaceBrush& ColorSurfaceCheckerWhiteFirst()
{
    static const ColorSurfaceBrush brush = ColorSurfaceCheckerRow(0xFFFFFFFF, 0xFFCCCCCC);
    return brush;
}

const ColorSurfaceBrush& ColorSurfaceCheckerGreyFirst()
{
    static const ColorSurfaceBrush brush = ColorSurfaceCheckerRow(0xFFCCCCCC, 0xFFFFFFFF);
    return brush;
}

Pen ColorSurfaceMarkerPen(std::uint32_t argb, double thickness)
{
    Pen pen;
    pen.Brush = SolidColorBrush::Create(FluentArgb(argb));
    pen.Thickness = thickness;
    return pen;
}

// Wider than the white pen by 1, so when white is stroked over it on the same outline, half a unit
// of black shows on each side. The marker then stands out on light and dark colours alike.
const Pen& ColorSurfaceMarkerBlackPen()
{
    static const Pen pen = ColorSurfaceMarkerPen(0xFF000000, 3.0);
    return pen;
}

const Pen& ColorSurfaceMarkerWhitePen()
{
    static const Pen pen = ColorSurfaceMarkerPen(0xFFFFFFFF, 2.0);
    return pen;
}

// NaN takes the lower end; infinities and other strays take the nearer end.
float ColorSurfaceClampComponent(float component, float maximum) noexcept
{
    // The test is negated because a comparison with NaN is false; a plain component < 0 would let
    // NaN through.
    if (!(component >= 0.0f))
        return 0.0f;
    return component > maximum ? maximum : component;
}

// The conversion refuses strays; a half-edited colour must still draw.
HsvColor ColorSurfaceClampHsv(HsvColor hsv) noexcept
{
    // Hue is clamped, not wrapped: 370 becomes 360, not 10.
    hsv.hue = ColorSurfaceClampComponent(hsv.hue, 360.0f);
    hsv.saturation = ColorSurfaceClampComponent(hsv.saturation, 1.0f);
    hsv.value = ColorSurfaceClampComponent(hsv.value, 1.0f);
    hsv.alpha = ColorSurfaceClampComponent(hsv.alpha, 1.0f);
    return hsv;
}

Color ColorSurfaceOpaque(float hue, float saturation, float value)
{
    return HsvColor { hue, saturation, value, 1.0f }.ToColor();
}

// An upper overshoot takes the upper bound even where the bounds cross.
double ColorSurfaceClampMarker(double value, double lower, double upper) noexcept
{
    if (value > upper)
        return upper;
    return value < lower ? lower : value;
}

bool ColorSurfaceHasAnySide(const Thickness& thickness) noexcept
{
    return thickness.left > 0.0 || thickness.top > 0.0 || thickness.right > 0.0 || thickness.bottom > 0.0;
}

} // namespace

// The cached colour's starting value has no effect on drawing, since DrawAlpha builds its gradient
// whenever there is none yet. The corner radius and border brush refer to theme resources by key,
// while the thickness is a fixed 1.
ColorSurface::ColorSurface(ColorSurfaceMode mode)
    : m_mode(mode)
    , m_cachedColor(FluentArgb(0xFF000000))
{
    SetResourceReference<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"), ValueSource::Local);
    SetResourceReference<std::shared_ptr<Brush>>(
        Border::BorderBrushProperty(), FluentThemeResource("ColorPickerBorderBrush"), ValueSource::Local);
    SetBorderThickness(Thickness { 1 });
}

ColorSurface::~ColorSurface() = default;

const StyledProperty<Color>& ColorSurface::SwatchProperty()
{
    static const auto& property = *StyledProperty<Color>::Register<ColorSurface>(
        "Swatch", StyledPropertyMetadata<Color>(FluentArgb(0xFFFFFFFF), RenderFlags));
    return property;
}

const StyledProperty<HsvColor>& ColorSurface::HsvProperty()
{
    static const auto& property = *StyledProperty<HsvColor>::Register<ColorSurface>(
        "Hsv", StyledPropertyMetadata<HsvColor>(HsvColor { 0.0f, 0.0f, 1.0f, 1.0f }, RenderFlags));
    return property;
}

const StyledProperty<ColorSpectrumComponents>& ColorSurface::ComponentsProperty()
{
    static const auto& property = *StyledProperty<ColorSpectrumComponents>::Register<ColorSurface>("Components",
        StyledPropertyMetadata<ColorSpectrumComponents>(ColorSpectrumComponents::HueSaturation, RenderFlags));
    return property;
}

// Draws in the element's own coordinates, with the origin at the top left. The picture goes first,
// under the clip, and the ring last.
void ColorSurface::Render(DrawingContext& context)
{
    const Rect local = GetLocalBounds();
    const double width = local.width;
    const double height = local.height;
    // An unbounded side would never finish the checker rows.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return;
    const Rect bounds { 0, 0, width, height };
    const HsvColor hsv = ColorSurfaceClampHsv(GetValue<HsvColor>(HsvProperty()));
    const auto components = GetValue<ColorSpectrumComponents>(ComponentsProperty());
    const CornerRadius radii = GetClipCornerRadius();

    // Taken before the pushes, so one restore undoes the clip and, if it was pushed, the mirror.
    // The edge mode is put back by a separate call.
    const std::int32_t saveCount = context.GetSaveCount();
    const std::uint8_t edgeMode = context.GetEdgeMode();
    context.PushClipRoundedRect(bounds, radii);
    // Maps x to width - x, so at width 200 a point at 50 lands at 150. The drawing routines can
    // therefore work left to right only, and the marker is mirrored together with the picture.
    if (GetFlowDirection() == FlowDirection::RightToLeft)
        context.PushTransform(Matrix { -1.0, 0.0, 0.0, 1.0, width, 0.0 });
    switch (m_mode) {
    case ColorSurfaceMode::Spectrum:
        DrawSpectrum(context, bounds, hsv, components);
        break;
    case ColorSurfaceMode::Channel:
        DrawChannel(context, bounds, hsv, components);
        break;
    case ColorSurfaceMode::Swatch:
        DrawCheckerboard(context, bounds);
        context.FillRectangle(bounds, GetValue<Color>(SwatchProperty()));
        break;
    // Takes Alpha and any value outside the enumeration.
    default:
        DrawAlpha(context, bounds, hsv);
        break;
    }
    context.RestoreToCount(saveCount);
    context.SetEdgeMode(edgeMode);

    // The ring stays outside the mirror and the clip.
    const std::shared_ptr<Brush> ring = GetBorderBrush();
    const Thickness thickness = GetLayoutBorderThickness();
    if (ring != nullptr && ColorSurfaceHasAnySide(thickness))
        context.DrawRoundedBorder(bounds, radii, thickness, ring);
}

// Draws the plane in layers whose order matters, then the marker at the current colour. Each
// branch sets across and up as fractions from 0 to 1, with up measured from the bottom edge.
void ColorSurface::DrawSpectrum(
    DrawingContext& context, const Rect& bounds, const HsvColor& hsv, ColorSpectrumComponents components)
{
    double across = 0.0;
    double up = 0.0;
    // Hue runs across and the white layer thickens downwards, so saturation is full at the top and
    // zero at the bottom. The colour's value has no part in this plane.
    if (components == ColorSpectrumComponents::HueSaturation) {
        context.FillRectangle(bounds, ColorSurfaceHueRainbow());
        context.FillRectangle(bounds, ColorSurfaceWhiteFadeDown());
        across = hsv.hue / 360.0;
        up = hsv.saturation;
    } else {
        // Starts from the pure hue, whitens towards the left and then darkens towards the bottom.
        // The top right corner keeps the pure hue and the bottom edge ends black; black must come
        // last, or white would lighten that edge. Every components value other than HueSaturation
        // takes this branch.
        context.FillRectangle(bounds, ColorSurfaceOpaque(hsv.hue, 1.0f, 1.0f));
        context.FillRectangle(bounds, ColorSurfaceWhiteFadeAcross());
        context.FillRectangle(bounds, ColorSurfaceBlackFadeDown());
        across = hsv.saturation;
        up = hsv.value;
    }

    // Limiting the radius to half the shorter side keeps the lower bound of the clamps below from
    // passing the upper one. A 10 by 100 surface gets radius 5 and ring 3. At 2 or less the ring
    // would have no size, so no marker is drawn.
    const double radius = std::min({ ColorSurfaceMarkerRadius, bounds.width / 2.0, bounds.height / 2.0 });
    if (radius <= 2.0)
        return;
    // Keeps the whole marker inside the surface: at width 200 and radius 7, x stays within 7 to
    // 193, so hue 0 gives 7 and hue 180 gives 100.
    const double x = ColorSurfaceClampMarker(across * bounds.width, radius, bounds.width - radius);
    // y grows downwards while up grows upwards, hence the inversion: full saturation or value puts
    // the marker at the top.
    const double y = ColorSurfaceClampMarker((1.0 - up) * bounds.height, radius, bounds.height - radius);
    const double ring = radius - 2.0;
    const Rect marker { x - ring, y - ring, 2.0 * ring, 2.0 * ring };
    context.StrokeEllipse(marker, ColorSurfaceMarkerBlackPen());
    context.StrokeEllipse(marker, ColorSurfaceMarkerWhitePen());
}

// Shows the channel that the matching spectrum plane leaves out: value for the hue and saturation
// plane, hue for the others.
void ColorSurface::DrawChannel(
    DrawingContext& context, const Rect& bounds, const HsvColor& hsv, ColorSpectrumComponents components)
{
    if (components != ColorSpectrumComponents::HueSaturation) {
        context.FillRectangle(bounds, ColorSurfaceHueRainbow());
        return;
    }
    // Draws the colour at full value under black that thins out to the right, so the position
    // across stands for the value. A quarter of the way along, black at three quarters leaves a
    // quarter of the colour's brightness.
    context.FillRectangle(bounds, ColorSurfaceOpaque(hsv.hue, hsv.saturation, 1.0f));
    context.FillRectangle(bounds, ColorSurfaceBlackFadeAcross());
}

void ColorSurface::DrawAlpha(DrawingContext& context, const Rect& bounds, const HsvColor& hsv)
{
    DrawCheckerboard(context, bounds);
    Color opaque = hsv.ToColor();
    // The colour's own alpha is dropped before the comparison, so changing only alpha reuses the
    // cached gradient.
    opaque.a = 255;
    if (m_cachedGradient == nullptr || m_cachedColor != opaque) {
        // Clear and opaque share their RGB, so only the opacity changes along the track.
        Color clear = opaque;
        clear.a = 0;
        m_cachedGradient = ColorSurfaceGradient(Point { 0, 0 }, Point { 1, 0 }, { { 0.0, clear }, { 1.0, opaque } },
            GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
        m_cachedColor = opaque;
    }
    context.FillRectangle(bounds, m_cachedGradient);
}

void ColorSurface::DrawCheckerboard(DrawingContext& context, const Rect& rect)
{
    // An infinite height would keep the row loop running for ever, and NaN fails the first test.
    // Render has checked this already, but the function is public and static, so it can be called
    // without Render.
    if (!(rect.height > 0.0) || !std::isfinite(rect.height))
        return;
    std::size_t strip = 0;
    for (double y = 0.0; y < rect.height; y += ColorSurfaceCheckerSize, ++strip) {
        // The last row is cut to what remains: height 20 gives rows of 8, 8 and 4. Only the
        // rectangle's width and height are used, not its position.
        const Rect row { 0.0, y, rect.width, std::min(ColorSurfaceCheckerSize, rect.height - y) };
        // Alternate rows start with the other colour, which turns the stripes into a checkerboard.
        context.FillRectangle(row, strip % 2 == 0 ? ColorSurfaceCheckerWhiteFirst() : ColorSurfaceCheckerGreyFirst());
    }
}

} // namespace Tovalin::Themes::Fluent
