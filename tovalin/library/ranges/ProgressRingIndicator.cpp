/*
 * Draws a ring whose arc either shows how far a value lies along its range or has a fixed length
 * and turns. Changes to the two state properties and entry into the visual tree lead to
 * UpdateAnimation, which holds at most one frame subscription. Each frame passes through OnFrame,
 * which stores the phase and asks for a redraw; Render later reads that phase to place the arc.
 * Leaving the tree or destroying the indicator must end the subscription, because its callback
 * holds a raw pointer to the indicator.
 */
#include "tovalin/library/ranges/ProgressRingIndicator.h"

#include "tovalin/library/ranges/RangeRules.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/Brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tovalin {

namespace {

constexpr double ProgressRingTurnSeconds = 0.64;
// The arc an indeterminate ring shows, as a share of the circle.
constexpr double ProgressRingIndeterminateSweep = 0.78;
constexpr double ProgressRingPreferredSize = 32.0;
// An arc this close to a full turn is drawn as the full circle.
constexpr double ProgressRingFullSweep = 0.999;
constexpr double ProgressRingMaxArcDegrees = 359.99;

// A null brush or a solid colour with zero alpha draws nothing. A brush that yields no solid
// colour counts as visible, because its alpha can't be judged here.
bool ProgressRingBrushIsVisible(const Brush* brush)
{
    if (brush == nullptr)
        return false;
    Color color;
    return !brush->TryGetSolidColor(color) || color.a != 0;
}

// Takes less than the preferred size only when the finite space is smaller: 20 gives 20, while 100
// or infinity gives 32.
double ProgressRingPreferredLength(double available)
{
    return std::isfinite(available) && available < ProgressRingPreferredSize ? available : ProgressRingPreferredSize;
}

// Angles start at three o'clock and grow clockwise, because y grows downwards. With centre (16,
// 16) and radius 14, 0 degrees gives (30, 16) and -90 degrees gives (16, 2).
Point ProgressRingPointAt(Point centre, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return Point { centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians) };
}

} // namespace

ProgressRingIndicator::ProgressRingIndicator()
{
    SetIsHitTestVisible(false);
    // The other call comes only when one of the two state properties changes, so the classes for
    // the defaults, inactive and indeterminate, have to be set here.
    UpdatePseudoClasses();
}

ProgressRingIndicator::~ProgressRingIndicator()
{
    // The subscription is the first member declared and so the last destroyed. Ending it here
    // stops the callbacks before the other members go.
    m_frameSubscription.Reset();
}

const StyledProperty<double>& ProgressRingIndicator::MinimumProperty()
{
    static const auto& property
        = *StyledProperty<double>::Register<ProgressRingIndicator>("Minimum", RangeRules::Finite(0.0, RenderFlags));
    return property;
}

const StyledProperty<double>& ProgressRingIndicator::MaximumProperty()
{
    // Calling MinimumProperty() inside the initializer registers Minimum before Maximum, whichever
    // is asked for first.
    static const auto& property = *StyledProperty<double>::Register<ProgressRingIndicator>("Maximum",
        RangeRules::Maximum(100.0, RenderFlags, MinimumProperty()), RangeRules::DependsOn(MinimumProperty()));
    return property;
}

const StyledProperty<double>& ProgressRingIndicator::ValueProperty()
{
    static const auto& property = *StyledProperty<double>::Register<ProgressRingIndicator>("Value",
        RangeRules::Value(0.0, RenderFlags, MinimumProperty(), MaximumProperty()),
        RangeRules::DependsOn(MinimumProperty(), MaximumProperty()));
    return property;
}

const StyledProperty<bool>& ProgressRingIndicator::IsActiveProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ProgressRingIndicator>(
        "IsActive", StyledPropertyMetadata<bool>(false, RenderFlags));
    return property;
}

const StyledProperty<bool>& ProgressRingIndicator::IsIndeterminateProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ProgressRingIndicator>(
        "IsIndeterminate", StyledPropertyMetadata<bool>(true, RenderFlags));
    return property;
}

const StyledProperty<double>& ProgressRingIndicator::StrokeThicknessProperty()
{
    static const auto& property = *StyledProperty<double>::Register<ProgressRingIndicator>(
        "StrokeThickness", RangeRules::FiniteNonNegative(4.0, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& ProgressRingIndicator::BackgroundProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<ProgressRingIndicator>(
        "Background", StyledPropertyMetadata<std::shared_ptr<Brush>>({}, RenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& ProgressRingIndicator::ForegroundProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<ProgressRingIndicator>(
        "Foreground", StyledPropertyMetadata<std::shared_ptr<Brush>>({}, RenderFlags));
    return property;
}

double ProgressRingIndicator::GetMinimum() const { return GetValue<double>(MinimumProperty()); }
double ProgressRingIndicator::GetMaximum() const { return GetValue<double>(MaximumProperty()); }
double ProgressRingIndicator::GetValue() const { return GetValue<double>(ValueProperty()); }
bool ProgressRingIndicator::GetIsActive() const { return GetValue<bool>(IsActiveProperty()); }
bool ProgressRingIndicator::GetIsIndeterminate() const { return GetValue<bool>(IsIndeterminateProperty()); }
double ProgressRingIndicator::GetStrokeThickness() const { return GetValue<double>(StrokeThicknessProperty()); }
std::shared_ptr<Brush> ProgressRingIndicator::GetBackground() const { return GetValue<std::shared_ptr<Brush>>(BackgroundProperty()); }
std::shared_ptr<Brush> ProgressRingIndicator::GetForeground() const { return GetValue<std::shared_ptr<Brush>>(ForegroundProperty()); }
void ProgressRingIndicator::SetMinimum(double value) { SetValue(MinimumProperty(), value); }
void ProgressRingIndicator::SetMaximum(double value) { SetValue(MaximumProperty(), value); }
void ProgressRingIndicator::SetValue(double value) { SetValue(ValueProperty(), value); }
void ProgressRingIndicator::SetIsActive(bool value) { SetValue(IsActiveProperty(), value); }
void ProgressRingIndicator::SetIsIndeterminate(bool value) { SetValue(IsIndeterminateProperty(), value); }
void ProgressRingIndicator::SetStrokeThickness(double value) { SetValue(StrokeThicknessProperty(), value); }
void ProgressRingIndicator::SetBackground(std::shared_ptr<Brush> value) { SetValue(BackgroundProperty(), std::move(value)); }
void ProgressRingIndicator::SetForeground(std::shared_ptr<Brush> value) { SetValue(ForegroundProperty(), std::move(value)); }

void ProgressRingIndicator::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // The base class sees every change, including those that the test below leaves out.
    Control::OnPropertyChanged(args);
    if (args.property != &IsActiveProperty() && args.property != &IsIndeterminateProperty())
        return;
    UpdatePseudoClasses();
    UpdateAnimation();
}

void ProgressRingIndicator::UpdatePseudoClasses()
{
    const bool active = GetIsActive();
    const bool indeterminate = GetIsIndeterminate();
    SetPseudoClass("active", active);
    SetPseudoClass("inactive", !active);
    SetPseudoClass("determinate", !indeterminate);
    SetPseudoClass("indeterminate", indeterminate);
}

void ProgressRingIndicator::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    Control::OnAttachedToVisualTree(args);
    // An indicator made active and indeterminate outside a tree got no subscription at that time,
    // so the conditions are tested again here.
    UpdateAnimation();
}

void ProgressRingIndicator::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // Reset directly and not through UpdateAnimation, so the result doesn't depend on what
    // IsAttachedToVisualTree reports during the detach.
    m_frameSubscription.Reset();
    Control::OnDetachedFromVisualTree(args);
}

void ProgressRingIndicator::UpdateAnimation()
{
    if (!IsAttachedToVisualTree() || !GetIsActive() || !GetIsIndeterminate()) {
        m_frameSubscription.Reset();
        return;
    }
    // A running animation keeps its subscription. A new one would take a new start time and make
    // the arc jump back to phase 0.
    if (!m_frameSubscription.IsEmpty())
        return;
    IVisualRoot* root = GetVisualRoot();
    PresentationServices* services = root != nullptr ? root->GetPresentationServices() : nullptr;
    // Without a root or its services the ring stays still until the next attach or state change
    // calls this method again.
    if (services == nullptr)
        return;
    // The window's frame clock (the steady clock) stamps the frames too.
    const std::int64_t start = services->GetClock().NowNanoseconds();
    // The subscription ends in the destructor and on detach, so the
    // callback never outlives the indicator.
    m_frameSubscription = services->AddFrameCallback(
        *this, [this, start](std::int64_t frameNanoseconds) { OnFrame(frameNanoseconds, start); });
}

void ProgressRingIndicator::OnFrame(std::int64_t frameNanoseconds, std::int64_t startNanoseconds)
{
    // Works from the time elapsed since the start and not from a count of frames, so dropped
    // frames don't slow the ring. For example, 0.8 seconds is 1.25 turns, which leaves a phase of
    // 0.25.
    const double turns = static_cast<double>(frameNanoseconds - startNanoseconds) / 1e9 / ProgressRingTurnSeconds;
    m_phase = std::fmod(turns, 1.0);
    InvalidateVisual();
}

Size ProgressRingIndicator::MeasureOverride(Size constraint)
{
    return Size { ProgressRingPreferredLength(constraint.width), ProgressRingPreferredLength(constraint.height) };
}

void ProgressRingIndicator::Render(DrawingContext& context)
{
    if (!GetIsActive())
        return;
    const Rect bounds = GetLocalBounds();
    const double diameter = std::min(bounds.width, bounds.height);
    // The stroke can't be thicker than the ring is wide. The negated comparisons below reject NaN
    // as well as zero and negative sizes.
    const double thickness = std::min(diameter, GetStrokeThickness());
    if (!(diameter > 0.0) || !(thickness > 0.0))
        return;
    const double left = bounds.x + (bounds.width - diameter) * 0.5;
    const double top = bounds.y + (bounds.height - diameter) * 0.5;
    const double circleSize = std::max(diameter - thickness, 0.0);
    // A stroke lies half on each side of its outline, so the circle is inset by half the
    // thickness. A diameter of 32 with thickness 4 gives a circle of size 28 starting at 2, whose
    // outer edge just fills the 32.
    const Rect circle { left + thickness / 2.0, top + thickness / 2.0, circleSize, circleSize };

    Pen pen;
    pen.Thickness = thickness;
    if (std::shared_ptr<Brush> background = GetBackground(); ProgressRingBrushIsVisible(background.get())) {
        pen.Brush = std::move(background);
        context.StrokeEllipse(circle, pen);
    }

    std::shared_ptr<Brush> foreground = GetForeground();
    // The background circle is already stroked by now, so a ring without a visible foreground
    // still shows it.
    if (!ProgressRingBrushIsVisible(foreground.get()))
        return;
    pen.Brush = std::move(foreground);

    const bool indeterminate = GetIsIndeterminate();
    const double minimum = GetMinimum();
    const double range = GetMaximum() - minimum;
    // A value of 25 in 0 to 100 gives 0.25. An empty range would divide by zero, so it borrows the
    // indeterminate length; its start angle below still follows the property, so that arc stands
    // at the top without turning.
    const double sweep = indeterminate || !(range > 0.0)
        ? ProgressRingIndeterminateSweep
        : std::clamp((GetValue() - minimum) / range, 0.0, 1.0);
    // A value at the minimum ends here with only the background drawn.
    if (!(sweep > 0.0))
        return;
    if (sweep >= ProgressRingFullSweep) {
        context.StrokeEllipse(circle, pen);
        return;
    }

    // Subtracting 90 degrees puts the start at twelve o'clock. An indeterminate ring at phase 0.25
    // starts at 0 degrees, which is three o'clock.
    const double startDegrees = indeterminate ? m_phase * 360.0 - 90.0 : -90.0;
    const double sweepDegrees = std::max(sweep * 360.0, 0.0);
    const double endDegrees = startDegrees + std::min(sweepDegrees, ProgressRingMaxArcDegrees);
    // Equals half of circleSize, so the arc runs exactly over the background circle.
    const double radius = std::max(diameter / 2.0 - thickness / 2.0, 0.0);
    const Point centre { left + diameter / 2.0, top + diameter / 2.0 };

    m_arcPath.Clear();
    m_arcPath.MoveTo(ProgressRingPointAt(centre, radius, startDegrees));
    // Two arcs of this radius join the same two points, and the flag picks the longer one past
    // half a turn. The indeterminate arc spans 280.8 degrees and needs it; a value at a quarter
    // spans 90 and doesn't.
    m_arcPath.ArcTo(Size { radius, radius }, 0.0, sweepDegrees > 180.0, true,
        ProgressRingPointAt(centre, radius, endDegrees));
    context.StrokeGeometry(m_arcPath.View(), Matrix::Identity(), pen);
}

} // namespace Tovalin
