/*
 * Checks what a progress ring draws and when it animates. The drawing tests lay a ring out, render
 * it into a recording context and compare the strokes: a circle in the background brush, then an
 * arc or second circle in the foreground brush. The animation tests put the ring in a fake window
 * and tick its animation manager with chosen times, so they need not wait. Frames move a ring that
 * is active, indeterminate and attached. The last test drives the same indicator from a
 * ProgressRing through bindings.
 */
#include "tests/support/CodeTemplate.h"
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/library/ranges/ProgressRing.h"
#include "tovalin/library/ranges/ProgressRingIndicator.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePresentationWindow;
using Testing::RecordingDrawingContext;

// Strokes hold plain pointers to these brushes and are compared by identity, so the brushes have
// to outlive every recorded stroke.
const std::shared_ptr<Brush> RingBackground = SolidColorBrush::Create(Color::FromArgb(0xFF, 0x20, 0x20, 0x20));
const std::shared_ptr<Brush> RingForeground = SolidColorBrush::Create(Color::FromArgb(0xFF, 0x00, 0x78, 0xD7));

// One stroke as the ring drew it: an ellipse's rectangle or a path's bounds.
struct RingStroke {
    std::string name;
    Rect area;
    const Brush* brush;
    double thickness;
};

// Every recorded operation becomes a stroke, whatever its name, so an unexpected one shows up as a
// wrong count. Ellipses keep their rectangle in Bounds, the others in Area.
std::vector<RingStroke> StrokesOf(const RecordingDrawingContext& context)
{
    std::vector<RingStroke> strokes;
    for (const auto& operation : context.operations) {
        const bool ellipse = operation.Name == "StrokeEllipse";
        strokes.push_back(
            { operation.Name, ellipse ? operation.Bounds : operation.Area, operation.Paint, operation.StrokeThickness });
    }
    return strokes;
}

// The count is asserted first because the loop indexes both lists. Rectangles get a tolerance, as
// some expected ones are rounded to three decimals; brush and thickness must match exactly.
void ExpectStrokes(const std::vector<RingStroke>& actual, const std::vector<RingStroke>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(actual[index].name, expected[index].name);
        EXPECT_NEAR(actual[index].area.x, expected[index].area.x, 0.01);
        EXPECT_NEAR(actual[index].area.y, expected[index].area.y, 0.01);
        EXPECT_NEAR(actual[index].area.width, expected[index].area.width, 0.01);
        EXPECT_NEAR(actual[index].area.height, expected[index].area.height, 0.01);
        EXPECT_EQ(actual[index].brush, expected[index].brush);
        EXPECT_EQ(actual[index].thickness, expected[index].thickness);
    }
}

// Measure and Arrange come before Render, since the circle follows from the arranged size. The
// context ends with this call, but the strokes point at brushes owned elsewhere and stay usable.
std::vector<RingStroke> RenderRing(ProgressRingIndicator& ring, double width, double height)
{
    ring.Measure(Size { width, height });
    ring.Arrange(Rect { 0, 0, width, height });
    RecordingDrawingContext context;
    ring.Render(context);
    return StrokesOf(context);
}

TEST(ProgressRingIndicator, DeterminateRingsStrokeTheCircleAndAnArcByValue)
{
    const Brush* bg = RingBackground.get();
    const Brush* fg = RingForeground.get();
    // The stroke is centred on its line, so a 40 by 40 ring with thickness 4 is inset by 2 on each
    // side: 36 across, centre at 20, radius 18.
    const Rect circle { 2, 2, 36, 36 };
    struct Case {
        const char* label;
        double minimum;
        double maximum;
        double value;
        std::vector<RingStroke> strokes;
    };
    // Arcs start at the top, (20, 2), and run clockwise. A quarter ends at (38, 20), so its bounds
    // are 18 by 18; a half ends at (20, 38). At the maximum, start and end would meet, so a second
    // ellipse is expected in place of a path. In the last case value equals minimum too, so an
    // empty range has to win over the rule that the minimum draws no arc.
    const Case cases[] = {
        { "a quarter from the top to the right", 0, 100, 25,
            { { "StrokeEllipse", circle, bg, 4 }, { "StrokeGeometry", { 20, 2, 18, 18 }, fg, 4 } } },
        { "a half down the right side", 0, 100, 50,
            { { "StrokeEllipse", circle, bg, 4 }, { "StrokeGeometry", { 20, 2, 18, 36 }, fg, 4 } } },
        { "value at maximum is the full circle", 0, 100, 100,
            { { "StrokeEllipse", circle, bg, 4 }, { "StrokeEllipse", circle, fg, 4 } } },
        { "value at minimum draws only the circle", 0, 100, 0, { { "StrokeEllipse", circle, bg, 4 } } },
        // 0.78 of a turn from the top passes every extreme of the circle.
        { "an empty range shows the fixed arc", 10, 10, 10,
            { { "StrokeEllipse", circle, bg, 4 }, { "StrokeGeometry", circle, fg, 4 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProgressRingIndicator ring;
        // A new ring is inactive and indeterminate, so both have to be changed before the value
        // decides the arc.
        ring.SetIsActive(true);
        ring.SetIsIndeterminate(false);
        ring.SetBackground(RingBackground);
        ring.SetForeground(RingForeground);
        ring.SetMinimum(c.minimum);
        ring.SetMaximum(c.maximum);
        ring.SetValue(c.value);
        ExpectStrokes(RenderRing(ring, 40, 40), c.strokes);
    }
}

TEST(ProgressRingIndicator, SizeThicknessAndBrushesDecideWhatIsDrawn)
{
    const Brush* bg = RingBackground.get();
    const Brush* fg = RingForeground.get();
    // Two ways to be invisible: a colour with alpha 0, and an opaque colour in a brush with
    // opacity 0. Either one must suppress its stroke.
    const auto clear = SolidColorBrush::Create(Color::FromArgb(0, 0xFF, 0xFF, 0xFF));
    const auto faded = SolidColorBrush::Create(Color::FromArgb(0xFF, 0, 0, 0), BrushProperties { .Opacity = 0.0 });
    // Transparent at one end only: not one colour, so it counts as visible.
    std::vector<GradientStop> stops { { 0.0, Color::FromArgb(0, 0, 0, 0) }, { 1.0, Color::FromArgb(0xFF, 0, 0, 0) } };
    const std::shared_ptr<Brush> gradient = LinearGradientBrush::MakeShared(
        Point { 0, 0 }, Point { 1, 0 }, std::move(stops), GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
    struct Case {
        const char* label;
        double width;
        double height;
        double thickness;
        bool active;
        std::shared_ptr<Brush> background;
        std::shared_ptr<Brush> foreground;
        std::vector<RingStroke> strokes;
    };
    // The diameter is the smaller side. At 20 by 60 it is 20, the spare 40 is split above and
    // below, and the inset of 2 puts the circle at (2, 22), 16 across. Thickness 100 is cut to 40,
    // so the inset of 20 shrinks the line to a point at the centre. A null brush draws nothing,
    // like an invisible one.
    const Case cases[] = {
        { "inactive draws nothing", 40, 40, 4, false, RingBackground, RingForeground, {} },
        { "zero thickness draws nothing", 40, 40, 0, true, RingBackground, RingForeground, {} },
        { "no area draws nothing", 0, 40, 4, true, RingBackground, RingForeground, {} },
        { "a tall ring is centred vertically", 20, 60, 4, true, RingBackground, RingForeground,
            { { "StrokeEllipse", { 2, 22, 16, 16 }, bg, 4 }, { "StrokeGeometry", { 10, 22, 8, 8 }, fg, 4 } } },
        { "thickness is cut to the diameter", 40, 40, 100, true, RingBackground, nullptr,
            { { "StrokeEllipse", { 20, 20, 0, 0 }, bg, 40 } } },
        { "a transparent foreground draws no arc", 40, 40, 4, true, RingBackground, clear,
            { { "StrokeEllipse", { 2, 2, 36, 36 }, bg, 4 } } },
        { "a fully faded background draws no circle", 40, 40, 4, true, faded, RingForeground,
            { { "StrokeGeometry", { 20, 2, 18, 18 }, fg, 4 } } },
        { "a gradient counts as visible", 40, 40, 4, true, gradient, nullptr,
            { { "StrokeEllipse", { 2, 2, 36, 36 }, gradient.get(), 4 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProgressRingIndicator ring;
        ring.SetIsActive(c.active);
        ring.SetIsIndeterminate(false);
        ring.SetStrokeThickness(c.thickness);
        ring.SetBackground(c.background);
        ring.SetForeground(c.foreground);
        // A quarter is asked for in each case, so a missing arc is not due to the value.
        ring.SetValue(25);
        ExpectStrokes(RenderRing(ring, c.width, c.height), c.strokes);
    }
}

TEST(ProgressRingIndicator, PrefersThirtyTwoSquareWithinTheAvailableSize)
{
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    struct Case {
        Size available;
        Size desired;
    };
    const Case cases[] = {
        { { 10, unbounded }, { 10, 32 } },
        { { unbounded, unbounded }, { 32, 32 } },
        { { 100, 20 }, { 32, 20 } },
    };
    for (const Case& c : cases) {
        ProgressRingIndicator ring;
        // Thicker than the preferred 32, to show that thickness has no part in the desired size.
        // Each axis takes the smaller of 32 and what is available, so 100 by 20 gives 32 by 20.
        ring.SetStrokeThickness(50);
        ring.Measure(c.available);
        EXPECT_EQ(ring.GetDesiredSize(), c.desired);
    }
}

TEST(ProgressRingIndicator, RefusesNonFiniteValuesAndNegativeThickness)
{
    ProgressRingIndicator ring;
    EXPECT_THROW(ring.SetValue(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(ring.SetMinimum(-std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(ring.SetStrokeThickness(-1), std::invalid_argument);
    // The refused -1 leaves the default of 4 in place.
    EXPECT_EQ(ring.GetStrokeThickness(), 4);
    // A finite maximum below the minimum is not refused but raised to the minimum, here 0.
    ring.SetMaximum(-5);
    EXPECT_EQ(ring.GetMaximum(), 0);
}

TEST(ProgressRingIndicator, PseudoClassesFollowActiveAndIndeterminate)
{
    ProgressRingIndicator ring;
    EXPECT_TRUE(ring.HasPseudoClass("inactive"));
    EXPECT_TRUE(ring.HasPseudoClass("indeterminate"));
    EXPECT_FALSE(ring.HasPseudoClass("active"));
    EXPECT_FALSE(ring.HasPseudoClass("determinate"));
    EXPECT_FALSE(ring.GetIsHitTestVisible());

    ring.SetIsActive(true);
    ring.SetIsIndeterminate(false);
    EXPECT_TRUE(ring.HasPseudoClass("active"));
    EXPECT_TRUE(ring.HasPseudoClass("determinate"));
    EXPECT_FALSE(ring.HasPseudoClass("inactive"));
    EXPECT_FALSE(ring.HasPseudoClass("indeterminate"));
}

// A ring in a window whose frames are stamped by a clock the test moves.
struct RingInWindow {
    // Members are built in this order and destroyed in reverse, so the dispatcher and the clock
    // exist before the window is created with them and outlast this reference to it.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<FakePresentationWindow> window = FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<ProgressRingIndicator> ring = std::make_shared<ProgressRingIndicator>();

    RingInWindow()
    {
        ring->SetBackground(RingBackground);
        ring->SetForeground(RingForeground);
        window->AddChild(ring);
    }

    // Runs the window's frame callbacks at `seconds` after now.
    void FrameAfter(double seconds)
    {
        // Tick gets an absolute time and the clock itself stays put, so two calls count from the
        // same moment unless the test advances the clock.
        window->services->GetAnimationManager().Tick(
            clock.NowNanoseconds() + static_cast<std::int64_t>(std::llround(seconds * 1e9)));
    }
};

TEST(ProgressRingIndicator, IndeterminateArcTurnsOnceEvery064Seconds)
{
    const Brush* fg = RingForeground.get();
    struct Case {
        double seconds;
        double phase;
        Rect arc; // 280.8 degrees; the gap hides an extreme at some phases
    };
    // The phase is what remains after whole turns: 0.24 / 0.64 = 0.375, and 0.88 / 0.64 = 1.375
    // gives 0.375 again. Angles count clockwise from the right, so the start is phase * 360 - 90,
    // which is 45 degrees here. The arc then reaches furthest right at its end, 20 + 18 *
    // cos(325.8) or about 34.89, which leaves a width of about 32.89 from x = 2.
    const Case cases[] = {
        { 0.0, 0.0, { 2, 2, 36, 36 } },
        // From 45 degrees to 325.8: the gap covers the rightmost point.
        { 0.24, 0.375, { 2, 2, 32.886, 36 } },
        // From 135 degrees to 415.8: the gap covers the lowest point.
        { 0.40, 0.625, { 2, 2, 36, 32.886 } },
        { 0.64 + 0.24, 0.375, { 2, 2, 32.886, 36 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        RingInWindow fixture;
        fixture.ring->SetIsActive(true);
        ASSERT_TRUE(fixture.ring->IsAnimating());
        fixture.FrameAfter(c.seconds);
        EXPECT_NEAR(fixture.ring->GetRotationPhase(), c.phase, 1e-9);
        ExpectStrokes(RenderRing(*fixture.ring, 40, 40),
            { { "StrokeEllipse", { 2, 2, 36, 36 }, RingBackground.get(), 4 }, { "StrokeGeometry", c.arc, fg, 4 } });
    }
}

TEST(ProgressRingIndicator, AnimatesOnlyWhileAttachedActiveAndIndeterminate)
{
    RingInWindow fixture;
    EXPECT_FALSE(fixture.ring->IsAnimating());

    fixture.ring->SetIsActive(true);
    EXPECT_TRUE(fixture.ring->IsAnimating());
    fixture.FrameAfter(0.16);
    EXPECT_NEAR(fixture.ring->GetRotationPhase(), 0.25, 1e-9);

    // Stopping keeps the phase; frames no longer move it.
    fixture.ring->SetIsIndeterminate(false);
    EXPECT_FALSE(fixture.ring->IsAnimating());
    // On a running ring this frame would give 0.32 / 0.64 = 0.5.
    fixture.FrameAfter(0.32);
    EXPECT_NEAR(fixture.ring->GetRotationPhase(), 0.25, 1e-9);

    // A restart turns from the top again, timed from the restart.
    fixture.clock.AdvanceMilliseconds(1000);
    fixture.ring->SetIsIndeterminate(true);
    EXPECT_TRUE(fixture.ring->IsAnimating());
    // 0.08 / 0.64 = 0.125. Counting from the first start would give 1.08 s and 0.6875, and going
    // on from the kept phase would give 0.375.
    fixture.FrameAfter(0.08);
    EXPECT_NEAR(fixture.ring->GetRotationPhase(), 0.125, 1e-9);

    fixture.ring->SetIsActive(false);
    EXPECT_FALSE(fixture.ring->IsAnimating());
    fixture.ring->SetIsActive(true);
    EXPECT_TRUE(fixture.ring->IsAnimating());

    // Leaving the window ends the callbacks at once.
    fixture.window->RemoveChild(fixture.ring);
    EXPECT_FALSE(fixture.ring->IsAnimating());
    fixture.FrameAfter(0.48);
    // Still the phase from the frame at 0.08 s: stopping, restarting and leaving do not change it.
    // A running ring would now be at 0.48 / 0.64 = 0.75.
    EXPECT_NEAR(fixture.ring->GetRotationPhase(), 0.125, 1e-9);
    EXPECT_FALSE(fixture.window->services->GetAnimationManager().NeedsFrames());

    // Coming back into a window starts them again.
    fixture.window->AddChild(fixture.ring);
    EXPECT_TRUE(fixture.ring->IsAnimating());
}

TEST(ProgressRingIndicator, ADetachedRingDoesNotAnimate)
{
    ProgressRingIndicator ring;
    // Active and by default indeterminate, so the window is the one condition lacking.
    ring.SetIsActive(true);
    EXPECT_FALSE(ring.IsAnimating());
}

// The ring's template as the theme builds it; activating the ring in a
// window starts its indicator's frames.
TEST(ProgressRing, DrivesItsIndicatorThroughTemplateBindings)
{
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    auto window = FakePresentationWindow::Create(dispatcher, clock);
    auto ring = std::make_shared<ProgressRing>();
    EXPECT_FALSE(ring->GetIsActive());
    EXPECT_TRUE(ring->GetIsIndeterminate());
    std::shared_ptr<ProgressRingIndicator> indicator;
    // The lambda runs when the template is applied, so the captured indicator stays null until
    // then.
    ring->SetTemplate(ControlTemplate<ProgressRing>::Create([&](ProgressRing&, TemplateBuildContext& context) {
        indicator = std::make_shared<ProgressRingIndicator>();
        context.RegisterPart("PART_Indicator", indicator);
        context.AddTemplateBinding(RangeBase::MinimumProperty(), indicator, ProgressRingIndicator::MinimumProperty());
        context.AddTemplateBinding(RangeBase::MaximumProperty(), indicator, ProgressRingIndicator::MaximumProperty());
        context.AddTemplateBinding(RangeBase::ValueProperty(), indicator, ProgressRingIndicator::ValueProperty());
        context.AddTemplateBinding(ProgressRing::IsActiveProperty(), indicator, ProgressRingIndicator::IsActiveProperty());
        context.AddTemplateBinding(
            ProgressRing::IsIndeterminateProperty(), indicator, ProgressRingIndicator::IsIndeterminateProperty());
        context.AddTemplateBinding(
            TemplatedControl::ForegroundProperty(), indicator, ProgressRingIndicator::ForegroundProperty());
        return std::static_pointer_cast<Visual>(indicator);
    }));
    window->AddChild(ring);
    // Applied by hand, since the test runs no layout of its own. The ring is already in the
    // window, so the new indicator waits just for activation.
    ring->ApplyTemplate();
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->IsAnimating());

    ring->SetIsActive(true);
    EXPECT_TRUE(indicator->HasPseudoClass("active"));
    EXPECT_TRUE(indicator->IsAnimating());

    ring->SetIsIndeterminate(false);
    // 150 is cut to the default maximum of 100 by the time the indicator holds it.
    ring->SetValue(150);
    EXPECT_FALSE(indicator->IsAnimating());
    EXPECT_EQ(indicator->GetValue(), 100);
}

} // namespace
} // namespace Tovalin
