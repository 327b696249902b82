/*
 * Checks the Fluent slider in two halves, first its track, value track and thumb, then the chrome
 * that strokes its ticks. The first half drives a slider in a themed window by pointer or property
 * and compares colours, bounds and values. The second renders the chrome into a recording context
 * and compares the recorded lines. Both rest on one geometry: the thumb is 20 long, so on a slider
 * 200 long its centre travels the 180 units from 10 to 190. Reference pictures close the file.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentSliderTheme.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/SliderTickChrome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using Themes::Fluent::SliderTickChrome;
using SliderWindow = Testing::FluentControlWindow<Slider>;

// The plain accent expected at rest. The hover and pressed colours in the state table are shades
// of it.
constexpr std::uint32_t SliderAccent = 0xFF0078D4;

// A horizontal slider 200 wide from 0 to 100 at 50: its thumb is 90 to 110
// across and 6 to 26 down, on a track centred 16 down.
void PrepareSlider(Slider& slider)
{
    slider.SetWidth(200);
    // Half of the range puts the thumb's centre at 10 + 180 * 0.5 = 100, which is where the 90 to
    // 110 comes from. The default range of 0 to 100 is relied on.
    slider.SetValue(50);
}

constexpr Point SliderThumbCentre { 100, 16 };
// Left of the thumb, which begins at 90, so the pointer is over the slider without touching the
// thumb.
constexpr Point SliderTrackPoint { 30, 16 };

// Gives the border that draws the thumb, which belongs to the thumb's own template and not to the
// slider's. It throws because GoogleTest's fatal assertions cannot be used in a function that
// returns a value.
std::shared_ptr<Border> SliderThumbRoot(SliderWindow& window)
{
    const auto thumb = window.Part<Thumb>("PART_Thumb");
    auto root = std::dynamic_pointer_cast<Border>(thumb->FindTemplateElement("PART_Root"));
    if (root == nullptr)
        throw std::logic_error("the slider thumb has no PART_Root border");
    return root;
}

// The tick chrome of a slider using the template with ticks, or null.
std::shared_ptr<SliderTickChrome> SliderTicksOf(const Slider& slider)
{
    // Tells the two templates apart by their root: with ticks it is a grid whose first child is
    // the chrome, without ticks it is the track itself. Null therefore means that no ticks are
    // shown, or that no template has been applied.
    const auto children = slider.GetVisualChildren();
    if (children.empty())
        return nullptr;
    const auto grid = std::dynamic_pointer_cast<Grid>(children.front());
    if (grid == nullptr || grid->GetVisualChildren().empty())
        return nullptr;
    return std::dynamic_pointer_cast<SliderTickChrome>(grid->GetVisualChildren().front());
}

// Light and Dark colours of the track, value track and thumb.
struct SliderLook {
    // Index 0 is the light colour and index 1 the dark one, in all three arrays.
    std::uint32_t track[2];
    std::uint32_t valueTrack[2];
    std::uint32_t thumb[2];
};

struct SliderStateCase {
    const char* name;
    // Brings a fresh window into the state. It need not settle the window, since the test does so
    // after calling it.
    std::function<void(SliderWindow&)> reach;
    SliderLook look;
};

TEST(FluentSliderTheme, EachStateReachedByInputShowsItsTrackValueTrackAndThumb)
{
    // The accent with 20 added to each channel: 0 becomes 0x14, 0x78 (120) becomes 0x8C (140) and
    // 0xD4 (212) becomes 0xE8 (232). The darker shade takes 20 away: 0x64 (100) and 0xC0 (192).
    constexpr std::uint32_t Lighter = 0xFF148CE8;
    // Red is floored at 0.
    constexpr std::uint32_t Darker = 0xFF0064C0;
    // Shared by two rows, because a disabled slider must look the same with and without the
    // pointer over it.
    const SliderLook disabled { { 0x26000000, 0x26FFFFFF }, { 0x5C000000, 0x5CFFFFFF }, { 0x5C000000, 0x5CFFFFFF } };
    const SliderStateCase cases[] = {
        { "at rest", [](SliderWindow&) {},
            { { 0x4A000000, 0x4AFFFFFF }, { SliderAccent, SliderAccent }, { SliderAccent, SliderAccent } } },
        // Over the track only: the thumb keeps its rest colour.
        { "pointer over the track", [](SliderWindow& w) { w.Move(SliderTrackPoint); },
            { { 0x66000000, 0x66FFFFFF }, { SliderAccent, SliderAccent }, { SliderAccent, SliderAccent } } },
        { "pointer over the thumb", [](SliderWindow& w) { w.Move(SliderThumbCentre); },
            { { 0x66000000, 0x66FFFFFF }, { SliderAccent, SliderAccent }, { Lighter, Lighter } } },
        // Pressed also hovers; its rules come later and win.
        { "thumb pressed",
            [](SliderWindow& w) {
                w.Move(SliderThumbCentre);
                w.Press(SliderThumbCentre);
            },
            { { 0x4A000000, 0x4AFFFFFF }, { SliderAccent, SliderAccent }, { Darker, Darker } } },
        { "thumb released again",
            [](SliderWindow& w) {
                w.Move(SliderThumbCentre);
                w.Press(SliderThumbCentre);
                w.Release(SliderThumbCentre);
                // Without leaving, the released thumb would still be under the pointer and show
                // the lighter shade instead of its rest colour.
                w.MoveAway();
            },
            { { 0x4A000000, 0x4AFFFFFF }, { SliderAccent, SliderAccent }, { SliderAccent, SliderAccent } } },
        { "disabled", [](SliderWindow& w) { w.control->SetIsEnabled(false); }, disabled },
        { "disabled under the pointer",
            [](SliderWindow& w) {
                w.Move(SliderThumbCentre);
                // Disabled while the pointer is still on the thumb, so the hover and disabled
                // rules compete and the disabled colours have to win.
                w.control->SetIsEnabled(false);
            },
            disabled },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const SliderStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A new window for each row keeps the pointer position and enabled flag of one state
            // out of the next.
            SliderWindow window(dark, PrepareSlider);
            row.reach(window);
            // Needed for the rows that set the enabled flag, so that the styles are brought up to
            // date before the brushes are read.
            window.Settle();
            EXPECT_EQ(SolidColorOf(window.Part<Border>("PART_TrackBackground")->GetBackground()),
                FluentTestArgb(row.look.track[column]));
            EXPECT_EQ(SolidColorOf(window.Part<Border>("PART_ValueTrack")->GetBackground()),
                FluentTestArgb(row.look.valueTrack[column]));
            EXPECT_EQ(SolidColorOf(SliderThumbRoot(window)->GetBackground()), FluentTestArgb(row.look.thumb[column]));
        }
    }
}

// Enablement is watched on every ancestor, not only on the slider.
TEST(FluentSliderTheme, ADisabledContainerGreysTrackThumbAndTicks)
{
    // The window's control is the panel here, so the slider is kept in a pointer of its own and
    // its parts are looked up on it directly.
    auto slider = std::make_shared<Slider>();
    Testing::FluentControlWindow<StackPanel> window(true, [&](StackPanel& panel) {
        slider->SetWidth(200);
        slider->SetTickFrequency(10);
        slider->SetTickPlacement(TickPlacement::Both);
        panel.AddChild(slider);
    });
    const auto ticks = SliderTicksOf(*slider);
    ASSERT_NE(ticks, nullptr);
    ASSERT_EQ(SolidColorOf(ticks->GetTickBrush()), FluentTestArgb(0x78FFFFFF));
    // Only the panel's flag is changed. The slider's own flag is left alone, so the grey colours
    // have to come from the ancestor.
    window.control->SetIsEnabled(false);
    window.Settle();
    EXPECT_EQ(SolidColorOf(ticks->GetTickBrush()), FluentTestArgb(0x26FFFFFF));
    const auto track = std::dynamic_pointer_cast<Border>(slider->FindTemplateElement("PART_TrackBackground"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(SolidColorOf(track->GetBackground()), FluentTestArgb(0x26FFFFFF));
    // Enabling the panel again must bring back the earlier colours, on the same chrome and track
    // objects that were read before.
    window.control->SetIsEnabled(true);
    window.Settle();
    EXPECT_EQ(SolidColorOf(ticks->GetTickBrush()), FluentTestArgb(0x78FFFFFF));
    EXPECT_EQ(SolidColorOf(track->GetBackground()), FluentTestArgb(0x4AFFFFFF));
}

TEST(FluentSliderTheme, AccentShadesStayWithinAByte)
{
    struct Case {
        std::uint32_t accent;
        std::uint32_t lighter;
        std::uint32_t darker;
    };
    // In the second row each channel shifts by 20 and is then clamped: 0xF0 (240) would reach 260
    // and stops at 255, while 0x0A (10) becomes 0x1E (30) going up and stops at 0 going down. 240
    // - 20 gives 220, which is 0xDC.
    const Case cases[] = {
        { 0xFF0078D4, 0xFF148CE8, 0xFF0064C0 },
        // 240 becomes 255 and 10 becomes 0; the shades are opaque.
        { 0x80F00AF0, 0xFFFF1EFF, 0xFFDC00DC },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Testing::DescribeColor(row.accent));
        // Registers the slider's resources in an empty package without a window, so that any
        // accent can be tried through the palette.
        ThemePackage package;
        PlatformColorValues palette = Themes::Fluent::DefaultFluentPalette();
        palette.Accent = FluentTestArgb(row.accent);
        Themes::Fluent::RegisterSliderTheme(Themes::Fluent::FluentThemeBuildContext(package, palette, false));
        const auto brush = [&](const char* name) {
            return SolidColorOf(
                Themes::Fluent::GetBrushResourceForVariant(package.GetResources(), ResourceKey<>(name), ThemeVariant::Dark()));
        };
        // The plain accent keeps the alpha it was given, 0x80 in the second row; the two shades
        // below are expected with alpha 0xFF.
        EXPECT_EQ(brush("SliderThumbBackground"), FluentTestArgb(row.accent));
        EXPECT_EQ(brush("SliderThumbBackgroundPointerOver"), FluentTestArgb(row.lighter));
        EXPECT_EQ(brush("SliderThumbBackgroundPressed"), FluentTestArgb(row.darker));
        // Pressing darkens the thumb but not the value track, which keeps the plain accent.
        EXPECT_EQ(brush("SliderTrackValueFillPressed"), FluentTestArgb(row.accent));
    }
}

TEST(FluentSliderTheme, LaysOutTrackValueTrackAndThumbByOrientation)
{
    struct Case {
        Orientation orientation;
        Size slider;
        Rect track;
        // Runs from the low end of the range to the thumb's centre. Horizontally that is 0 to 100;
        // vertically the low end is at the bottom, so it starts at 100 and reaches down to 200.
        Rect valueTrack;
        // Centred across the slider: (32 - 20) / 2 = 6. The track, 2 thick, starts at (32 - 2) / 2
        // = 15 in the same way.
        Rect thumb;
    };
    // At 50 of 0 to 100, 200 long; unsized across, the slider takes its minimum.
    const Case cases[] = {
        { Orientation::Horizontal, { 200, 32 }, { 0, 15, 200, 2 }, { 0, 15, 100, 2 }, { 90, 6, 20, 20 } },
        { Orientation::Vertical, { 32, 200 }, { 15, 0, 2, 200 }, { 15, 100, 2, 100 }, { 6, 90, 20, 20 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.orientation == Orientation::Horizontal ? "horizontal" : "vertical");
        SliderWindow window(false, [&](Slider& slider) {
            slider.SetOrientation(row.orientation);
            (row.orientation == Orientation::Horizontal ? slider.SetWidth(200) : slider.SetHeight(200));
            slider.SetValue(50);
        });
        EXPECT_EQ(window.control->GetLocalBounds().width, row.slider.width);
        EXPECT_EQ(window.control->GetLocalBounds().height, row.slider.height);
        const auto track = window.Part<Border>("PART_TrackBackground");
        const auto valueTrack = window.Part<Border>("PART_ValueTrack");
        const auto thumb = window.Part<Thumb>("PART_Thumb");
        EXPECT_EQ(window.BoundsInControl(*track), row.track);
        EXPECT_EQ(window.BoundsInControl(*valueTrack), row.valueTrack);
        EXPECT_EQ(window.BoundsInControl(*thumb), row.thumb);
        EXPECT_EQ(track->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 1 });
        EXPECT_EQ(valueTrack->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 1 });
        // Half the thumb's size: a circle.
        EXPECT_EQ(SliderThumbRoot(window)->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 10 });
        // The border fills the thumb exactly, so the radius of 10 rounds the whole 20 x 20 square.
        EXPECT_EQ(window.BoundsInControl(*SliderThumbRoot(window)), row.thumb);
    }
}

TEST(FluentSliderTheme, TicksNeedAFrequencyAndAPlacement)
{
    SliderWindow window(false, PrepareSlider);
    const auto hasTicks = [&] { return SliderTicksOf(*window.control) != nullptr; };
    EXPECT_FALSE(hasTicks());
    // Without ticks the template's root is the track itself, with no grid around it.
    EXPECT_NE(std::dynamic_pointer_cast<SliderTrack>(window.control->GetVisualChildren().front()), nullptr);
    window.control->SetTickFrequency(10);
    window.Settle();
    // A frequency alone is not enough while no placement has been set.
    EXPECT_FALSE(hasTicks());
    window.control->SetTickPlacement(TickPlacement::BottomRight);
    window.Settle();
    ASSERT_TRUE(hasTicks());
    const auto ticks = SliderTicksOf(*window.control);
    // The chrome covers the whole slider, so it must let the pointer through to the track.
    EXPECT_FALSE(ticks->GetIsHitTestVisible());
    // The track lies over the chrome, in the same cell, and still works.
    const auto grid = std::dynamic_pointer_cast<Grid>(window.control->GetVisualChildren().front());
    // Children drawn later lie on top, so the order of chrome first and track second keeps the
    // thumb above the ticks.
    ASSERT_EQ(grid->GetVisualChildren().size(), 2u);
    EXPECT_EQ(grid->GetVisualChildren()[1], window.Part<SliderTrack>("PART_Track"));
    EXPECT_EQ(window.BoundsInControl(*ticks), (Rect { 0, 0, 200, 32 }));
    window.Click(Point { 150, 16 });
    // The press puts the thumb's centre at 150, which is 140 into the 180 of travel, so the value
    // is about 77.8.
    EXPECT_NEAR(window.control->GetValue(), (150.0 - 10.0) * 100.0 / 180.0, 1e-9);
    // Right to left the track runs from the right: the thumb goes where the press was.
    window.control->SetFlowDirection(FlowDirection::RightToLeft);
    window.Settle();
    window.Click(Point { 150, 16 });
    // Counted from the right the press is 50 in, less the 10 of half a thumb: 40 of 180, about
    // 22.2.
    EXPECT_NEAR(window.control->GetValue(), (200.0 - 150.0 - 10.0) * 100.0 / 180.0, 1e-9);
    const Rect thumb = window.BoundsInControl(*window.Part<Thumb>("PART_Thumb"));
    EXPECT_DOUBLE_EQ(thumb.x + thumb.width / 2, 150.0);
    // A frequency of 0 counts as none, even though the placement is still set, and the slider goes
    // back to the template without ticks.
    window.control->SetTickFrequency(0);
    window.Settle();
    EXPECT_FALSE(hasTicks());
    // A usable frequency is put back first, so that the placement of none is the sole reason for
    // the ticks to stay away.
    window.control->SetTickFrequency(5);
    window.control->SetTickPlacement(TickPlacement::None);
    window.Settle();
    EXPECT_FALSE(hasTicks());
}

// The slider's own behaviour through the Fluent parts: the thumb travels
// 180 pixels for the range of 100, from the right when the slider runs right
// to left and from the bottom when it stands.
TEST(FluentSliderTheme, DraggingTheThumbMovesTheValueAlongTheTrack)
{
    struct Case {
        const char* name;
        std::function<void(Slider&)> prepare;
        Point thumb;
        Point delta;
        double value;
    };
    // A drag of 36 is a fifth of the 180 of travel, so it moves the value by 20: up from 50 to 70,
    // or down to 30 when the range runs from the right. Dragging 18 upwards on a vertical slider
    // is a tenth and adds 10.
    const Case cases[] = {
        { "left to right", [](Slider&) {}, { 100, 16 }, { 36, 0 }, 70 },
        { "right to left", [](Slider& s) { s.SetFlowDirection(FlowDirection::RightToLeft); }, { 100, 16 }, { 36, 0 },
            30 },
        { "vertical", [](Slider& s) {
             s.SetOrientation(Orientation::Vertical);
             // Removes the width of 200 set by the common setup, so the slider falls back to its
             // minimum of 32 across and the thumb's centre is at x = 16.
             s.ClearValue(Control::WidthProperty(), ValueSource::Local);
             s.SetHeight(200);
         },
            { 16, 100 }, { 0, -18 }, 60 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SliderWindow window(false, [&](Slider& slider) {
            // The common setup comes first, so that a row can override it.
            PrepareSlider(slider);
            row.prepare(slider);
        });
        // The pointer is over the thumb before it is pressed, and moves while held. The pressed
        // state is checked between that move and the release, since the release ends it.
        window.Move(row.thumb);
        window.Press(row.thumb);
        const Point end { row.thumb.x + row.delta.x, row.thumb.y + row.delta.y };
        window.Move(end);
        EXPECT_TRUE(window.control->HasPseudoClass("pressed"));
        window.Release(end);
        EXPECT_NEAR(window.control->GetValue(), row.value, 1e-9);
        EXPECT_FALSE(window.control->HasPseudoClass("pressed"));
        // The value track ends under the thumb's centre.
        const Rect valueTrack = window.BoundsInControl(*window.Part<Border>("PART_ValueTrack"));
        const Rect thumb = window.BoundsInControl(*window.Part<Thumb>("PART_Thumb"));
        if (row.delta.y == 0.0) {
            const double thumbCentre = thumb.x + thumb.width / 2;
            // A value track that starts at 0 belongs to the left-to-right case and ends at its
            // width. Right to left it starts at the thumb's centre instead. Both rows leave the
            // centre at 136: 10 + 180 * 0.7, and 190 - 180 * 0.3.
            EXPECT_DOUBLE_EQ(valueTrack.x == 0.0 ? valueTrack.width : valueTrack.x, thumbCentre);
        } else {
            // On a vertical slider the top edge is the end that meets the thumb: at 60 the centre
            // is at 190 - 180 * 0.6 = 82.
            EXPECT_DOUBLE_EQ(valueTrack.y, thumb.y + thumb.height / 2);
        }
    }
}

TEST(FluentSliderTheme, EverySliderGetsAThumbThemeOfItsOwn)
{
    auto first = std::make_shared<Slider>();
    auto second = std::make_shared<Slider>();
    Testing::FluentControlWindow<StackPanel> window(false, [&](StackPanel& panel) {
        panel.AddChild(first);
        panel.AddChild(second);
    });
    const auto thumbOf = [](const Slider& slider) {
        return std::dynamic_pointer_cast<Thumb>(slider.FindTemplateElement("PART_Thumb"));
    };
    ASSERT_NE(thumbOf(*first), nullptr);
    ASSERT_NE(thumbOf(*second), nullptr);
    const auto firstTheme = thumbOf(*first)->GetControlTheme();
    // Without this check a missing theme on one of the thumbs would count as a difference below.
    ASSERT_NE(firstTheme, nullptr);
    EXPECT_NE(firstTheme, thumbOf(*second)->GetControlTheme());
}

// ---- The tick chrome ----

struct SliderTickLine {
    // The start is the end nearer to the track; the stroke runs outwards from there.
    Point start;
    Point end;
};

std::vector<SliderTickLine> SliderTickLines(const SliderTickChrome& ticks)
{
    // Renders the chrome directly into a recorder, so the lines reflect its properties at the time
    // of the call, with no layout or painting of the window in between.
    Testing::RecordingDrawingContext recorder;
    // Render is not const while the helper takes a const reference. The callers in this file pass
    // chromes that are not const objects themselves.
    const_cast<SliderTickChrome&>(ticks).Render(recorder);
    std::vector<SliderTickLine> lines;
    for (const auto& operation : recorder.operations) {
        // Anything but a line stops the test, so the number of lines returned is also the number
        // of drawing operations.
        if (operation.Name != "DrawLine")
            throw std::logic_error("the tick chrome drew something else: " + operation.Name);
        lines.push_back({ operation.Start, operation.End });
    }
    return lines;
}

// Lines of one side at those positions along a horizontal track: below
// ("after") from 18 to 22, or above from 14 to 10, around a centre of 16.
std::vector<SliderTickLine> SliderHorizontalTicks(std::initializer_list<double> xs, bool above)
{
    std::vector<SliderTickLine> lines;
    // The strokes begin 2 from the centre of 16 and are 4 long: 18 to 22 below, 14 to 10 above.
    // The order of the positions is kept, because the lines are compared by index.
    for (const double x : xs)
        lines.push_back(above ? SliderTickLine { { x, 14 }, { x, 10 } } : SliderTickLine { { x, 18 }, { x, 22 } });
    return lines;
}

struct SliderTickCase {
    const char* name;
    // Changes the common setup of ExpectSliderTicks, which has a width of 200, a frequency of 10
    // and ticks below.
    std::function<void(Slider&)> prepare;
    std::vector<SliderTickLine> lines;
};

void ExpectSliderTicks(const SliderTickCase& row)
{
    SCOPED_TRACE(row.name);
    std::shared_ptr<SliderTickChrome> ticks;
    SliderWindow window(false, [&](Slider& slider) {
        slider.SetWidth(200);
        slider.SetTickFrequency(10);
        slider.SetTickPlacement(TickPlacement::BottomRight);
        // Runs last so that the row's settings replace the defaults above.
        row.prepare(slider);
    });
    ticks = SliderTicksOf(*window.control);
    ASSERT_NE(ticks, nullptr);
    const std::vector<SliderTickLine> lines = SliderTickLines(*ticks);
    // Stops here on a mismatch, because the loop below indexes both lists by the length of the
    // first.
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_DOUBLE_EQ(lines[i].start.x, row.lines[i].start.x);
        EXPECT_DOUBLE_EQ(lines[i].start.y, row.lines[i].start.y);
        EXPECT_DOUBLE_EQ(lines[i].end.x, row.lines[i].end.x);
        EXPECT_DOUBLE_EQ(lines[i].end.y, row.lines[i].end.y);
    }
}

TEST(SliderTickChrome, DrawsTicksAtEveryStepAndAtTheEnd)
{
    // With ticks on both sides the chrome strokes the upper and then the lower line at each
    // position before it moves on, and the expected list has to follow that order.
    std::vector<SliderTickLine> both;
    for (const double x : { 10.0, 100.0, 190.0 }) {
        both.push_back({ { x, 14 }, { x, 10 } });
        both.push_back({ { x, 18 }, { x, 22 } });
    }
    const SliderTickCase cases[] = {
        // 180 usable pixels, a step of 18.
        { "every 10 of 100", [](Slider&) {},
            SliderHorizontalTicks({ 10, 28, 46, 64, 82, 100, 118, 136, 154, 172, 190 }, false) },
        // The last step falls 18 short of the end, which gets a tick of its own.
        { "every 30 of 100", [](Slider& s) { s.SetTickFrequency(30); }, SliderHorizontalTicks({ 10, 64, 118, 172, 190 }, false) },
        { "above only", [](Slider& s) {
             // Half of the range is half of the 180 usable units, so the ticks are 90 apart: 10,
             // 100 and 190.
             s.SetTickFrequency(50);
             s.SetTickPlacement(TickPlacement::TopLeft);
         },
            SliderHorizontalTicks({ 10, 100, 190 }, true) },
        { "both sides", [](Slider& s) {
             s.SetTickFrequency(50);
             s.SetTickPlacement(TickPlacement::Both);
         },
            both },
        // Right to left the range runs from the right, as the thumb does.
        { "right to left", [](Slider& s) {
             // A step of 30 is 54 units. From the right that gives 190, 136, 82 and 28, and the
             // end of the range then gets its own tick at 10.
             s.SetTickFrequency(30);
             s.SetFlowDirection(FlowDirection::RightToLeft);
         },
            SliderHorizontalTicks({ 190, 136, 82, 28, 10 }, false) },
        { "from 20 to 70", [](Slider& s) {
             // The positions depend on the distance from the minimum: 25 of a range of 50 is one
             // half, so the middle tick is at 100 although its value is 45.
             s.SetMinimum(20);
             s.SetMaximum(70);
             s.SetTickFrequency(25);
         },
            SliderHorizontalTicks({ 10, 100, 190 }, false) },
        // Range 0 to 100 on a vertical track 200 high: the first tick at the bottom.
        { "vertical, left", [](Slider& s) {
             s.SetOrientation(Orientation::Vertical);
             // The common width would otherwise remain and move the centre line away from x = 16,
             // on which the expected 14 and 10 are based.
             s.ClearValue(Control::WidthProperty(), ValueSource::Local);
             s.SetHeight(200);
             s.SetTickFrequency(50);
             s.SetTickPlacement(TickPlacement::TopLeft);
         },
            { { { 14, 190 }, { 10, 190 } }, { { 14, 100 }, { 10, 100 } }, { { 14, 10 }, { 10, 10 } } } },
        { "vertical, right to left changes nothing", [](Slider& s) {
             s.SetOrientation(Orientation::Vertical);
             // The flow direction must neither reverse the ticks nor move them to the other side:
             // they still run from the bottom up and lie to the right, from 18 to 22.
             s.SetFlowDirection(FlowDirection::RightToLeft);
             s.ClearValue(Control::WidthProperty(), ValueSource::Local);
             s.SetHeight(200);
             s.SetTickFrequency(50);
         },
            { { { 18, 190 }, { 22, 190 } }, { { 18, 100 }, { 22, 100 } }, { { 18, 10 }, { 22, 10 } } } },
    };
    for (const SliderTickCase& row : cases)
        ExpectSliderTicks(row);
}

TEST(SliderTickChrome, InsetAndLengthBelowZeroCountAsZeroAndNoRoomDrawsNothing)
{
    SliderWindow window(false, [](Slider& slider) {
        slider.SetWidth(200);
        slider.SetTickFrequency(50);
        slider.SetTickPlacement(TickPlacement::BottomRight);
    });
    const auto ticks = SliderTicksOf(*window.control);
    ASSERT_NE(ticks, nullptr);
    struct Case {
        const char* name;
        double inset;
        double length;
        std::vector<SliderTickLine> lines;
    };
    // The usable length is the width less the inset at both ends. An inset of -5 counts as 0 and
    // leaves 200, so the middle tick stays at 100; one of 100 leaves 200 - 2 * 100 = 0 and nothing
    // is drawn. A length that counts as 0 still gives its lines, with both ends at the same point.
    const Case cases[] = {
        { "theme's inset and length", 10, 4, SliderHorizontalTicks({ 10, 100, 190 }, false) },
        { "no inset", -5, 4, SliderHorizontalTicks({ 0, 100, 200 }, false) },
        { "no length", 10, -3, { { { 10, 18 }, { 10, 18 } }, { { 100, 18 }, { 100, 18 } }, { { 190, 18 }, { 190, 18 } } } },
        { "an inset of half the width", 100, 4, {} },
        { "an endless inset", std::numeric_limits<double>::infinity(), 4, {} },
        { "an inset not a number", std::numeric_limits<double>::quiet_NaN(), 4, {} },
        // Non-finite lengths would reach the drawing context as endless lines.
        { "an endless length", 10, std::numeric_limits<double>::infinity(),
            { { { 10, 18 }, { 10, 18 } }, { { 100, 18 }, { 100, 18 } }, { { 190, 18 }, { 190, 18 } } } },
        { "a length not a number", 10, std::numeric_limits<double>::quiet_NaN(),
            { { { 10, 18 }, { 10, 18 } }, { { 100, 18 }, { 100, 18 } }, { { 190, 18 }, { 190, 18 } } } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // One chrome serves all rows, and each row sets both properties, so nothing carries over
        // from the row before.
        ticks->SetTickInset(row.inset);
        ticks->SetTickLength(row.length);
        const std::vector<SliderTickLine> lines = SliderTickLines(*ticks);
        ASSERT_EQ(lines.size(), row.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].start, row.lines[i].start);
            EXPECT_EQ(lines[i].end, row.lines[i].end);
        }
    }
}

TEST(SliderTickChrome, DrawsNothingWithoutBrushOrRange)
{
    SliderWindow window(false, [](Slider& slider) {
        slider.SetWidth(200);
        slider.SetTickFrequency(10);
        slider.SetTickPlacement(TickPlacement::Both);
    });
    const auto ticks = SliderTicksOf(*window.control);
    ASSERT_NE(ticks, nullptr);
    // 11 positions on two sides. This shows that the chrome does draw before the range and then
    // the brush are taken away.
    ASSERT_EQ(SliderTickLines(*ticks).size(), 22u);
    // The maximum now equals the minimum of 0, so there is no range to spread ticks over. The
    // chrome is rendered again without settling the window, so it has to read the slider's range
    // while it draws.
    window.control->SetMaximum(0);
    EXPECT_TRUE(SliderTickLines(*ticks).empty());
    // The range is put back so that the missing brush is the one cause left for an empty result.
    window.control->SetMaximum(100);
    ticks->SetTickBrush(nullptr);
    EXPECT_TRUE(SliderTickLines(*ticks).empty());
}

TEST(SliderTickChrome, TheStrokeIsOneWideWithRoundCapsInTheTickBrush)
{
    SliderWindow window(true, [](Slider& slider) {
        slider.SetWidth(200);
        slider.SetTickFrequency(50);
        slider.SetTickPlacement(TickPlacement::TopLeft);
    });
    const auto ticks = SliderTicksOf(*window.control);
    ASSERT_NE(ticks, nullptr);
    Testing::RecordingDrawingContext recorder;
    ticks->Render(recorder);
    // Three positions, at 0, 50 and 100, on one side.
    ASSERT_EQ(recorder.operations.size(), 3u);
    const auto& line = recorder.operations.front();
    EXPECT_EQ(line.StrokeThickness, 1.0);
    EXPECT_EQ(line.StartLineCap, PenLineCap::Round);
    EXPECT_EQ(line.EndLineCap, PenLineCap::Round);
    // Two null pointers would pass the next comparison, so a missing brush is ruled out first.
    ASSERT_NE(line.Paint, nullptr);
    // Compared by address: the line is stroked with the very brush the property holds, not with
    // one of equal colour.
    EXPECT_EQ(line.Paint, ticks->GetTickBrush().get());
    EXPECT_EQ(SolidColorOf(ticks->GetTickBrush()), FluentTestArgb(0x78FFFFFF));
}

// Tiny steps are thinned to whole multiples at least 2 pixels and one 511th
// of the track apart, and one rendering never strokes more than 512 positions.
TEST(SliderTickChrome, SpacingIsBoundedWhateverTheFrequency)
{
    struct Case {
        const char* name;
        double width;
        double maximum;
        double frequency;
        std::size_t positions;
        double spacing;
    };
    // In the second row the least spacing is 2000 / 511, about 3.914, so a step of 2 is too close
    // and has to be doubled to 4, which gives 500 intervals and 501 positions. In the last row
    // 1.959 units are 3.918 pixels, just wide enough to stay as they are.
    const Case cases[] = {
        // 10000 steps of 0.018 on 180: every 112th, 2.016 apart; 90 steps and the end.
        { "under two pixels", 200, 100, 0.01, 91, 2.016 },
        // 1000 steps of 2 on 2000: every second, 4 apart, the last on the end.
        { "under a 511th", 2020, 1000, 1, 501, 4 },
        { "vanishing", 2020, 1000, 1e-9, 501, 4 },
        // Just over a 511th: the loop stops after 511 steps, short of the end,
        // which takes the 512th.
        { "at the bound", 2020, 1000, 1.959, 512, 3.918 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SliderWindow window(false, [&](Slider& slider) {
            slider.SetWidth(row.width);
            slider.SetMaximum(row.maximum);
            slider.SetTickFrequency(row.frequency);
            slider.SetTickPlacement(TickPlacement::Both);
        });
        const auto ticks = SliderTicksOf(*window.control);
        ASSERT_NE(ticks, nullptr);
        // Wider than the window: the chrome is laid out at the slider's width by hand.
        ticks->Measure(Size { row.width, 32 });
        ticks->Arrange(Rect { 0, 0, row.width, 32 });
        const std::vector<SliderTickLine> lines = SliderTickLines(*ticks);
        // Ticks on both sides give two lines for each position.
        ASSERT_EQ(lines.size(), 2 * row.positions);
        EXPECT_NEAR(lines[2].start.x - lines[0].start.x, row.spacing, 1e-6);
        // However far the steps are thinned, the last tick stays on the end of the range, 10 in
        // from the right edge.
        EXPECT_DOUBLE_EQ(lines.back().start.x, row.width - 10);
    }
}

// A slider with value 40, without and with ticks, and disabled.
Testing::ReferenceFamily SliderReferenceFamily()
{
    // Returns a factory that makes a new slider at each call, so disabling one in its scene leaves
    // the others alone. The frequency is held by value because the factory runs after this
    // function has returned.
    const auto make = [](double frequency) {
        return [frequency] {
            auto slider = std::make_shared<Slider>();
            slider->SetWidth(160);
            slider->SetValue(40);
            slider->SetTickFrequency(frequency);
            // The placement is set in all three pictures; the one without ticks comes from its
            // frequency of 0.
            slider->SetTickPlacement(TickPlacement::Both);
            return std::static_pointer_cast<Control>(slider);
        };
    };
    return { "slider",
        {
            { "rest", make(0), {} },
            { "ticks", make(10), {} },
            { "disabled", make(10), [](Testing::ReferenceScene& scene) { scene.GetControl().SetIsEnabled(false); } },
        } };
}

// A namespace-scope initializer registers the family as the program loads, without a call from any
// test. It is given the function itself, so the family can be built when it is wanted.
const bool kSliderReferencesRegistered = Testing::RegisterReferenceFamily(SliderReferenceFamily);

TEST(FluentSliderTheme, MatchesItsReferencePictures)
{
    // Reports a failed registration on its own, before any picture is compared.
    ASSERT_TRUE(kSliderReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(SliderReferenceFamily());
}

} // namespace
} // namespace Tovalin
