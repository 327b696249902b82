/*
 * Tests the Fluent colour plane and colour slider on their own, without a picker around them. Two
 * window types apply the theme or template and a fixed size; the tests then set properties or send
 * pointer input and read the ColorSurface that draws the colours. Many expected numbers follow
 * from the layout: a plane 200 wide and 180 high, and a slider 200 wide with a 20 wide thumb and a
 * range of 0 to 100. Changing a size therefore means working those numbers out again. The last
 * tests compare rendered pictures in light and dark.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/themes/fluent/ColorSlider.h"
#include "tovalin/themes/fluent/ColorSurface.h"
#include "tovalin/themes/fluent/FluentColorPickerTheme.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using Themes::Fluent::ColorSlider;
using Themes::Fluent::ColorSurface;
using Themes::Fluent::ColorSurfaceMode;

// A colour plane control with its Fluent theme set as its own, alone at the
// top left of a window whose theme holds the colour-picker family's resources.
struct ColorPlaneWindow : Testing::FluentControlWindow<ColorSpectrum> {
    // The default height of 60 is below the theme's minimum, so a window made without a height
    // still gets a plane 180 high. The lambda captures height and flow by value and so does not
    // depend on the constructor's parameters staying alive.
    explicit ColorPlaneWindow(bool dark, double height = 60, FlowDirection flow = FlowDirection::LeftToRight)
        : FluentControlWindow<ColorSpectrum>(dark, [height, flow](ColorSpectrum& plane) {
            plane.SetFlowDirection(flow);
            plane.SetControlTheme(Themes::Fluent::CreateColorSpectrumTheme());
            plane.SetWidth(200);
            plane.SetHeight(height);
        })
    {
    }
};

// The mode belongs to the template, not to the slider, so it has to be chosen when the window is
// made. With the thumb 20 wide there are 180 units of travel for the range of 100, or 1.8 for each
// step of value.
struct SliderWindow : Testing::FluentControlWindow<ColorSlider> {
    SliderWindow(bool dark, ColorSurfaceMode mode)
        : FluentControlWindow<ColorSlider>(dark, [mode](ColorSlider& slider) {
            slider.SetTemplate(Themes::Fluent::CreateColorSliderTemplate(mode));
            slider.SetWidth(200);
            slider.SetMinimum(0);
            slider.SetMaximum(100);
        })
    {
    }

    // The surface is reached through the track that holds it. A wrong or missing element throws,
    // so callers can use the result without a null check.
    std::shared_ptr<ColorSurface> TrackSurface() const
    {
        auto surface = std::dynamic_pointer_cast<ColorSurface>(Part<SliderTrack>("PART_Track")->GetTrackElement());
        if (surface == nullptr)
            throw std::logic_error("the track element is not a colour surface");
        return surface;
    }
};

TEST(FluentColorPlaneTheme, TemplateIsOneSurfaceThatFollowsTheControl)
{
    ColorPlaneWindow window(false);
    // Fetched before the changes below, so the later checks show that this same surface is
    // updated, not that a new template was made with the new values.
    const auto surface = window.Part<ColorSurface>("PART_Surface");
    EXPECT_EQ(surface->GetMode(), ColorSurfaceMode::Spectrum);
    // A single visual child means that the surface is the whole template.
    EXPECT_EQ(window.control->GetVisualChildren().size(), 1u);

    window.control->SetHsvColor(HsvColor { 200, 0.25f, 0.5f, 1 });
    window.control->SetComponents(ColorSpectrumComponents::SaturationValue);
    window.Settle();
    EXPECT_EQ(surface->GetValue<HsvColor>(ColorSurface::HsvProperty()), (HsvColor { 200, 0.25f, 0.5f, 1 }));
    EXPECT_EQ(surface->GetValue<ColorSpectrumComponents>(ColorSurface::ComponentsProperty()),
        ColorSpectrumComponents::SaturationValue);
}

TEST(FluentColorPlaneTheme, NeverLaidOutLowerThanThePlaneHeight)
{
    struct Case {
        double height;
        double laidOut;
    };
    // The minimum height wins over a smaller explicit height and leaves a larger one alone: 60 is
    // raised to 180, 180 stays, and 240 stays.
    for (const Case c : { Case { 60, 180 }, Case { 180, 180 }, Case { 240, 240 } }) {
        SCOPED_TRACE(c.height);
        ColorPlaneWindow window(false, c.height);
        EXPECT_EQ(window.control->GetValue<double>(Control::MinHeightProperty()), 180.0);
        EXPECT_EQ(window.Part<ColorSurface>("PART_Surface")->GetLocalBounds().height, c.laidOut);
    }
}

TEST(FluentColorPlaneTheme, PressOnThePlaneMovesTheColourAndItsMarker)
{
    ColorPlaneWindow window(false);
    // Starts with hue and saturation at 0, so the press has to change both of them.
    window.control->SetHsvColor(HsvColor { 0, 0, 1, 1 });
    // On the 200 by 180 plane, x 50 gives hue 50 / 200 x 360 = 90, and y 45 gives saturation 1 -
    // 45 / 180 = 0.75, since saturation is full at the top. Value is not on this plane and must
    // stay exactly 1.
    window.Click(Point { 50, 45 });
    const HsvColor picked = window.control->GetHsvColor();
    EXPECT_NEAR(picked.hue, 90.0f, 1e-3f);
    EXPECT_NEAR(picked.saturation, 0.75f, 1e-4f);
    EXPECT_EQ(picked.value, 1.0f);
    const auto surface = window.Part<ColorSurface>("PART_Surface");
    EXPECT_EQ(surface->GetValue<HsvColor>(ColorSurface::HsvProperty()), picked);
}

// The plane reads a press in right-to-left flow from the right; the
// surface mirrors its picture, so the marker lands under the pointer.
TEST(FluentColorPlaneTheme, MarkerLandsUnderThePressInEitherFlow)
{
    struct Case {
        FlowDirection flow;
        float hue;
    };
    // The same press is read from opposite sides: from the left 50 / 200 x 360 = 90, from the
    // right (200 - 50) / 200 x 360 = 270.
    for (const Case c : { Case { FlowDirection::LeftToRight, 90 }, Case { FlowDirection::RightToLeft, 270 } }) {
        SCOPED_TRACE(static_cast<int>(c.flow));
        ColorPlaneWindow window(false, 180, c.flow);
        window.Click(Point { 50, 45 });
        EXPECT_NEAR(window.control->GetHsvColor().hue, c.hue, 1e-3f);

        // Rendering into a recorder gives the list of drawing operations, so the marker's place
        // can be read as numbers and not from pixels.
        Testing::RecordingDrawingContext context;
        window.Part<ColorSurface>("PART_Surface")->Render(context);
        // Keeps its default value when the surface pushes no transform. If several are pushed, the
        // last one is used.
        Matrix mirror;
        for (const auto& operation : context.operations) {
            if (operation.Name == "PushTransform")
                mirror = operation.Transform;
        }
        // The first stroked ellipse is taken as the marker, so another ellipse stroked before it
        // would break this lookup. With none at all the result is an empty Rect.
        const Rect ring = [&] {
            for (const auto& operation : context.operations) {
                if (operation.Name == "StrokeEllipse")
                    return operation.Bounds;
            }
            return Rect {};
        }();
        // The recorded bounds do not include the transform, so it is applied here. In
        // right-to-left flow, hue 270 lies at 270 / 360 x 200 = 150 before mirroring and at 200 -
        // 150 = 50 after it, where the press was.
        const Point centre = mirror.Transform(Point { ring.x + ring.width / 2, ring.y + ring.height / 2 });
        EXPECT_NEAR(centre.x, 50.0, 1e-3);
        EXPECT_NEAR(centre.y, 45.0, 1e-3);
    }
}

// A plane by itself has to do its own dimming. Enabling it again must bring back full opacity, so
// the dimming may not stick as a lasting value.
TEST(FluentColorPlaneTheme, DisabledPlaneIsDimmed)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        ColorPlaneWindow window(dark);
        EXPECT_EQ(window.control->GetValue<double>(Visual::OpacityProperty()), 1.0);
        window.control->SetIsEnabled(false);
        window.Settle();
        EXPECT_EQ(window.control->GetValue<double>(Visual::OpacityProperty()), 0.4);
        window.control->SetIsEnabled(true);
        window.Settle();
        EXPECT_EQ(window.control->GetValue<double>(Visual::OpacityProperty()), 1.0);
    }
}

TEST(FluentColorSlider, TemplateIsATrackOfTheModeWithARingedThumb)
{
    for (const bool dark : { false, true }) {
        for (const ColorSurfaceMode mode : { ColorSurfaceMode::Channel, ColorSurfaceMode::Alpha }) {
            SCOPED_TRACE(std::string(Testing::FluentVariantName(dark)) + " mode " + std::to_string(static_cast<int>(mode)));
            SliderWindow window(dark, mode);
            const auto surface = window.TrackSurface();
            EXPECT_EQ(surface->GetMode(), mode);
            EXPECT_EQ(surface->GetLocalBounds().height, 12.0);
            // The track surface spans the whole slider, not just the part the thumb's centre can
            // reach.
            EXPECT_EQ(surface->GetLocalBounds().width, 200.0);

            const auto thumb = window.Part<Thumb>("PART_Thumb");
            // The named part and the thumb that the track positions must be one object, or
            // dragging would move something other than what is shown.
            EXPECT_EQ(thumb, window.Part<SliderTrack>("PART_Track")->GetThumb());
            EXPECT_EQ(thumb->GetLocalBounds().width, 20.0);
            EXPECT_EQ(thumb->GetLocalBounds().height, 20.0);
            // Stops the test here if the count is wrong, because the next line indexes the first
            // child.
            ASSERT_EQ(thumb->GetVisualChildren().size(), 1u);
            const auto disc = std::dynamic_pointer_cast<Border>(thumb->GetVisualChildren()[0]);
            ASSERT_NE(disc, nullptr);
            // A radius of 10 is half the thumb's 20, which makes the disc a full circle.
            EXPECT_EQ(disc->GetValue<CornerRadius>(Border::CornerRadiusProperty()).topLeft, 10.0);
            EXPECT_EQ(disc->GetBorderThickness().left, 3.0);
            // The white ring and the grey centre are expected alike in both variants, unlike the
            // picker's border brushes.
            EXPECT_EQ(SolidColorOf(disc->GetBorderBrush()), FluentTestArgb(0xFFFFFFFF));
            EXPECT_EQ(SolidColorOf(disc->GetBackground()), FluentTestArgb(0xFF333333));
        }
    }
}

TEST(FluentColorSlider, TrackFollowsTheSlidersColourAndRange)
{
    SliderWindow window(false, ColorSurfaceMode::Channel);
    window.control->SetValue<HsvColor>(ColorSlider::HsvProperty(), HsvColor { 120, 1, 0.5f, 1 });
    window.control->SetValue<ColorSpectrumComponents>(ColorSlider::ComponentsProperty(), ColorSpectrumComponents::SaturationValue);
    // Lies inside the range of 0 to 100 set by the window, so the track must receive exactly this
    // value.
    window.control->SetValue(50.0);
    window.Settle();
    const auto surface = window.TrackSurface();
    EXPECT_EQ(surface->GetValue<HsvColor>(ColorSurface::HsvProperty()), (HsvColor { 120, 1, 0.5f, 1 }));
    EXPECT_EQ(surface->GetValue<ColorSpectrumComponents>(ColorSurface::ComponentsProperty()),
        ColorSpectrumComponents::SaturationValue);
    const auto track = window.Part<SliderTrack>("PART_Track");
    EXPECT_EQ(track->GetValue<double>(SliderTrack::ValueProperty()), 50.0);
    EXPECT_EQ(track->GetValue<double>(SliderTrack::MaximumProperty()), 100.0);

    // A new colour re-renders the track without measuring the slider again.
    ASSERT_TRUE(window.control->IsMeasureValid());
    // No layout pass may run between this change and the checks: it would make the measure valid
    // again and hide an unwanted invalidation.
    window.control->SetValue<HsvColor>(ColorSlider::HsvProperty(), HsvColor { 240, 1, 1, 1 });
    EXPECT_TRUE(window.control->IsMeasureValid());
    EXPECT_TRUE(surface->IsMeasureValid());
}

TEST(FluentColorSlider, DraggingTheThumbMovesTheValue)
{
    SliderWindow window(false, ColorSurfaceMode::Channel);
    const auto thumb = window.Part<Thumb>("PART_Thumb");
    const Rect at = window.BoundsInControl(*thumb);
    // The drag starts from the middle of the thumb where it stands at value 0, so the distances
    // below count from the start of its travel.
    const Point centre { at.x + at.width / 2, at.y + at.height / 2 };
    window.Move(centre);
    window.Press(centre);
    // Half of the travel: the thumb can move 200 - 20 = 180, so 90 gives 90 / 180 x 100 = 50. The
    // release is at the same point and adds no further distance.
    window.Move(Point { centre.x + 90, centre.y });
    window.Release(Point { centre.x + 90, centre.y });
    EXPECT_NEAR(window.control->GetValue<double>(RangeBase::ValueProperty()), 50.0, 0.5);
    EXPECT_NEAR(window.BoundsInControl(*thumb).x, at.x + 90, 0.5);
}

TEST(FluentColorSlider, TemplatesRefuseOtherControls)
{
    const auto sliderTemplate = Themes::Fluent::CreateColorSliderTemplate(ColorSurfaceMode::Alpha);
    // Each call makes a separate template, so two sliders given their own do not share one object.
    EXPECT_NE(sliderTemplate, Themes::Fluent::CreateColorSliderTemplate(ColorSurfaceMode::Alpha));
    Slider plain;
    EXPECT_FALSE(sliderTemplate->IsCompatibleWith(plain));
    ColorSlider colour;
    EXPECT_TRUE(sliderTemplate->IsCompatibleWith(colour));
    const auto theme = Themes::Fluent::CreateColorSpectrumTheme();
    EXPECT_EQ(theme->GetTargetType(), &typeid(ColorSpectrum));
}

// Pictures of the plane in both readings and of the two tracks, light and dark.
using ReferenceMaker = std::function<std::shared_ptr<Control>(bool dark)>;

// The maker runs once for each theme, so each scene gets a fresh control and none is carried from
// one window to the next. The makers passed below ignore the dark flag; differences between the
// two pictures come from the theme.
void ExpectColorReference(const std::string& family, const std::string& state, const ReferenceMaker& make)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        const bool dark = theme == Testing::ReferenceTheme::Dark;
        Testing::ReferenceScene scene(make(dark), Testing::ReferenceVariant { theme, 1.0 });
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, family, state);
    }
}

std::shared_ptr<Control> ReferenceColorPlane(HsvColor hsv, ColorSpectrumComponents components)
{
    auto plane = std::make_shared<ColorSpectrum>();
    // Only the width is set by hand. The theme's minimum height of 180 still applies.
    plane->SetControlTheme(Themes::Fluent::CreateColorSpectrumTheme());
    plane->SetWidth(160);
    plane->SetHsvColor(hsv);
    plane->SetComponents(components);
    return plane;
}

std::shared_ptr<Control> ReferenceSlider(ColorSurfaceMode mode, HsvColor hsv, ColorSpectrumComponents components,
    FlowDirection flow)
{
    auto slider = std::make_shared<ColorSlider>();
    slider->SetTemplate(Themes::Fluent::CreateColorSliderTemplate(mode));
    slider->SetWidth(160);
    // The maximum is set before the value, so that 30 is already within the range when it is
    // assigned.
    slider->SetMaximum(100);
    slider->SetValue(30.0);
    slider->SetFlowDirection(flow);
    slider->SetValue<HsvColor>(ColorSlider::HsvProperty(), hsv);
    slider->SetValue<ColorSpectrumComponents>(ColorSlider::ComponentsProperty(), components);
    return slider;
}

TEST(FluentColorPlaneTheme, MatchesReferencePictures)
{
    // The two pictures cover both pairs of components, each with a colour away from the corners so
    // that the marker is in full view.
    ExpectColorReference("colorplane", "huesaturation", [](bool) {
        return ReferenceColorPlane(HsvColor { 200, 0.6f, 1, 1 }, ColorSpectrumComponents::HueSaturation);
    });
    ExpectColorReference("colorplane", "saturationvalue", [](bool) {
        return ReferenceColorPlane(HsvColor { 30, 0.7f, 0.8f, 1 }, ColorSpectrumComponents::SaturationValue);
    });
}

TEST(FluentColorSlider, MatchesReferencePictures)
{
    // The lambdas below capture this by reference, which holds because each of them is called
    // before ExpectColorReference returns.
    const HsvColor orange { 30, 1, 1, 1 };
    ExpectColorReference("colorslider", "value", [&](bool) {
        return ReferenceSlider(ColorSurfaceMode::Channel, orange, ColorSpectrumComponents::HueSaturation, FlowDirection::LeftToRight);
    });
    // With saturation and value on the plane, the slider's track shows hue. Right-to-left flow and
    // a value of 30, off the middle, make a missing mirror visible in the picture.
    ExpectColorReference("colorslider", "hue-righttoleft", [&](bool) {
        return ReferenceSlider(ColorSurfaceMode::Channel, orange, ColorSpectrumComponents::SaturationValue, FlowDirection::RightToLeft);
    });
    ExpectColorReference("colorslider", "alpha", [&](bool) {
        return ReferenceSlider(ColorSurfaceMode::Alpha, orange, ColorSpectrumComponents::HueSaturation, FlowDirection::LeftToRight);
    });
}

} // namespace
} // namespace Tovalin
