/*
 * Holds a scroll offset within the range that extent, viewport and bar visibility allow, and turns
 * line, page and bring-into-view calls into writes of that offset. Each write passes the Offset
 * coercer, which clamps it, and stops a running offset animation. The property change then updates
 * the content presenter and the scroll bars before "ScrollViewer.ScrollChanged" is raised with old
 * and new values. While m_changeBatchDepth is above zero, offset changes are neither synced nor
 * reported from the change handler. Class handlers, registered once, feed in scroll, manipulation,
 * key and focus events.
 */
#include "tovalin/library/scrolling/ScrollViewer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/tree/IAnimationHost.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace Tovalin {

namespace {

template <class T>
const StyledProperty<T>& RegisterScrollViewerProperty(
    const char* name, StyledPropertyMetadata<T> metadata, PropertyBase::DependencyList dependencies = {})
{
    // The "template" keyword is required because StyledProperty<T> depends on T; without it the
    // "<" after Register would parse as less-than.
    return *StyledProperty<T>::template Register<ScrollViewer>(name, std::move(metadata), std::move(dependencies));
}

// The largest offset on one axis: extent 500 in viewport 200 gives 300, and extent 150 gives 0
// because the content already fits. A disabled axis gives 0 however large its content is.
double ScrollViewerScrollableLength(double extent, double viewport, ScrollBarVisibility visibility)
{
    if (visibility == ScrollBarVisibility::Disabled)
        return 0.0;
    return std::max(extent - viewport, 0.0);
}

// NaN becomes 0, so that a broken offset cannot stick.
double ScrollViewerClampOffset(double value, double max)
{
    if (std::isnan(value))
        return 0.0;
    // With max 300, a value of 350 becomes 300 and -20 becomes 0. Positive infinity also becomes
    // max, so it can be used to scroll to the end.
    return std::max(std::min(value, max), 0.0);
}

} // namespace

ScrollViewer::ScrollViewer() { RegisterClassHandlers(); }

// Runs in the destructor body, while the members and the base class are still alive.
ScrollViewer::~ScrollViewer() { DetachTemplate(); }

// ---- Properties ----

const ReadOnlyPropertyKey<Size>& ScrollViewer::ExtentPropertyKey()
{
    // The key is what grants writing; ExtentProperty() hands out only the property behind it. The
    // render flags alone mean that storing a new extent does not by itself request another
    // measure.
    static const ReadOnlyPropertyKey<Size> key(
        *StyledProperty<Size>::RegisterReadOnly<ScrollViewer>("Extent", StyledPropertyMetadata<Size>(Size {}, RenderFlags)));
    return key;
}

const ReadOnlyPropertyKey<Size>& ScrollViewer::ViewportPropertyKey()
{
    static const ReadOnlyPropertyKey<Size> key(*StyledProperty<Size>::RegisterReadOnly<ScrollViewer>(
        "Viewport", StyledPropertyMetadata<Size>(Size {}, RenderFlags)));
    return key;
}

const StyledProperty<Size>& ScrollViewer::ExtentProperty() { return ExtentPropertyKey().GetProperty(); }

const StyledProperty<Size>& ScrollViewer::ViewportProperty() { return ViewportPropertyKey().GetProperty(); }

// Re-coerced whenever the extent, the viewport or a visibility changes, so a
// growing viewport or a shrinking extent pulls the offset back into range.
const StyledProperty<Point>& ScrollViewer::OffsetProperty()
{
    static const auto& property = []() -> const StyledProperty<Point>& {
        // Calling the accessors here also registers those four properties before Offset, whatever
        // order callers first touch them in.
        PropertyBase::DependencyList dependencies;
        dependencies.push_back(&ExtentProperty());
        dependencies.push_back(&ViewportProperty());
        dependencies.push_back(&HorizontalScrollBarVisibilityProperty());
        dependencies.push_back(&VerticalScrollBarVisibilityProperty());
        return RegisterScrollViewerProperty<Point>("Offset",
            StyledPropertyMetadata<Point>(Point {}, PropertyFlags { .DefaultBindingMode = 1 })
                .SetCoercer([](const PropertyObject& object, Point value) {
                    // Reads the current extent, viewport and visibilities, so the limit is fresh
                    // on each coercion. With extent 500, viewport 200 and offset 300, a viewport
                    // growing to 350 lowers the limit to 150 and the offset follows to 150.
                    const Size max = static_cast<const ScrollViewer&>(object).GetScrollableSize();
                    return Point { ScrollViewerClampOffset(value.x, max.width), ScrollViewerClampOffset(value.y, max.height) };
                }),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<ScrollBarVisibility>& ScrollViewer::HorizontalScrollBarVisibilityProperty()
{
    // Disabled by default, so the scrollable width is 0 and the offset's x stays 0 until a caller
    // chooses another visibility. The vertical axis starts as Auto and can scroll at once.
    static const auto& property = RegisterScrollViewerProperty<ScrollBarVisibility>("HorizontalScrollBarVisibility",
        StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Disabled, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<ScrollBarVisibility>& ScrollViewer::VerticalScrollBarVisibilityProperty()
{
    static const auto& property = RegisterScrollViewerProperty<ScrollBarVisibility>("VerticalScrollBarVisibility",
        StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<ScrollBarDisplayMode>& ScrollViewer::ScrollBarsDisplayModeProperty()
{
    static const auto& property = RegisterScrollViewerProperty<ScrollBarDisplayMode>("ScrollBarsDisplayMode",
        StyledPropertyMetadata<ScrollBarDisplayMode>(ScrollBarDisplayMode::Auto, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& ScrollViewer::IsTouchScrollEnabledProperty()
{
    static const auto& property
        = RegisterScrollViewerProperty<bool>("IsTouchScrollEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

namespace {

// The cast to unsigned turns a negative value into a very large one, so a single comparison
// rejects values on both sides of the range. This relies on MandatorySingle having the highest
// value; an enumerator added above it would be refused until the check is changed.
StyledPropertyMetadata<ScrollSnapPointsType> ScrollViewerSnapTypeMetadata()
{
    return StyledPropertyMetadata<ScrollSnapPointsType>(ScrollSnapPointsType::None).SetValidator([](ScrollSnapPointsType value) {
        return static_cast<std::uint32_t>(value) <= static_cast<std::uint32_t>(ScrollSnapPointsType::MandatorySingle);
    });
}

// Same one-sided check as for the snap type, with Far as the highest accepted value.
StyledPropertyMetadata<ScrollSnapPointsAlignment> ScrollViewerSnapAlignmentMetadata()
{
    return StyledPropertyMetadata<ScrollSnapPointsAlignment>(ScrollSnapPointsAlignment::Near)
        .SetValidator([](ScrollSnapPointsAlignment value) {
            return static_cast<std::uint32_t>(value) <= static_cast<std::uint32_t>(ScrollSnapPointsAlignment::Far);
        });
}

} // namespace

const StyledProperty<ScrollSnapPointsType>& ScrollViewer::HorizontalSnapPointsTypeProperty()
{
    static const auto& property = RegisterScrollViewerProperty("HorizontalSnapPointsType", ScrollViewerSnapTypeMetadata());
    return property;
}

const StyledProperty<ScrollSnapPointsType>& ScrollViewer::VerticalSnapPointsTypeProperty()
{
    static const auto& property = RegisterScrollViewerProperty("VerticalSnapPointsType", ScrollViewerSnapTypeMetadata());
    return property;
}

const StyledProperty<ScrollSnapPointsAlignment>& ScrollViewer::HorizontalSnapPointsAlignmentProperty()
{
    static const auto& property
        = RegisterScrollViewerProperty("HorizontalSnapPointsAlignment", ScrollViewerSnapAlignmentMetadata());
    return property;
}

const StyledProperty<ScrollSnapPointsAlignment>& ScrollViewer::VerticalSnapPointsAlignmentProperty()
{
    static const auto& property
        = RegisterScrollViewerProperty("VerticalSnapPointsAlignment", ScrollViewerSnapAlignmentMetadata());
    return property;
}

RoutedEvent<ScrollViewer, ScrollChangedEventArgs>* ScrollViewer::ScrollChangedEvent()
{
    // Bubbles, so a viewer nested in the content also delivers its event to handlers on this one;
    // they must compare the source to tell them apart.
    static auto* const event
        = RoutedEvent<ScrollViewer, ScrollChangedEventArgs>::Register("ScrollViewer.ScrollChanged", RoutingStrategies::Bubble);
    return event;
}

Size ScrollViewer::GetExtent() const { return GetValue<Size>(ExtentProperty()); }
Size ScrollViewer::GetViewport() const { return GetValue<Size>(ViewportProperty()); }
Point ScrollViewer::GetOffset() const { return GetValue<Point>(OffsetProperty()); }

ScrollBarVisibility ScrollViewer::GetHorizontalScrollBarVisibility() const
{
    return GetValue<ScrollBarVisibility>(HorizontalScrollBarVisibilityProperty());
}

ScrollBarVisibility ScrollViewer::GetVerticalScrollBarVisibility() const
{
    return GetValue<ScrollBarVisibility>(VerticalScrollBarVisibilityProperty());
}

void ScrollViewer::SetHorizontalScrollBarVisibility(ScrollBarVisibility value)
{
    SetValue(HorizontalScrollBarVisibilityProperty(), value);
}

void ScrollViewer::SetVerticalScrollBarVisibility(ScrollBarVisibility value)
{
    SetValue(VerticalScrollBarVisibilityProperty(), value);
}

ScrollBarDisplayMode ScrollViewer::GetScrollBarsDisplayMode() const
{
    return GetValue<ScrollBarDisplayMode>(ScrollBarsDisplayModeProperty());
}

void ScrollViewer::SetScrollBarsDisplayMode(ScrollBarDisplayMode value) { SetValue(ScrollBarsDisplayModeProperty(), value); }

bool ScrollViewer::GetIsTouchScrollEnabled() const { return GetValue<bool>(IsTouchScrollEnabledProperty()); }

void ScrollViewer::SetIsTouchScrollEnabled(bool value) { SetValue(IsTouchScrollEnabledProperty(), value); }

ScrollSnapPointsType ScrollViewer::GetHorizontalSnapPointsType() const
{
    return GetValue<ScrollSnapPointsType>(HorizontalSnapPointsTypeProperty());
}

void ScrollViewer::SetHorizontalSnapPointsType(ScrollSnapPointsType value)
{
    SetValue(HorizontalSnapPointsTypeProperty(), value);
}

ScrollSnapPointsType ScrollViewer::GetVerticalSnapPointsType() const
{
    return GetValue<ScrollSnapPointsType>(VerticalSnapPointsTypeProperty());
}

void ScrollViewer::SetVerticalSnapPointsType(ScrollSnapPointsType value) { SetValue(VerticalSnapPointsTypeProperty(), value); }

ScrollSnapPointsAlignment ScrollViewer::GetHorizontalSnapPointsAlignment() const
{
    return GetValue<ScrollSnapPointsAlignment>(HorizontalSnapPointsAlignmentProperty());
}

void ScrollViewer::SetHorizontalSnapPointsAlignment(ScrollSnapPointsAlignment value)
{
    SetValue(HorizontalSnapPointsAlignmentProperty(), value);
}

ScrollSnapPointsAlignment ScrollViewer::GetVerticalSnapPointsAlignment() const
{
    return GetValue<ScrollSnapPointsAlignment>(VerticalSnapPointsAlignmentProperty());
}

void ScrollViewer::SetVerticalSnapPointsAlignment(ScrollSnapPointsAlignment value)
{
    SetValue(VerticalSnapPointsAlignmentProperty(), value);
}

// The highest valid offset on each axis. The Offset coercer calls this, so it must not read Offset
// itself, or coercion could call back into itself.
Size ScrollViewer::GetScrollableSize() const
{
    const Size extent = GetExtent();
    const Size viewport = GetViewport();
    return Size { ScrollViewerScrollableLength(extent.width, viewport.width, GetHorizontalScrollBarVisibility()),
        ScrollViewerScrollableLength(extent.height, viewport.height, GetVerticalScrollBarVisibility()) };
}

// ---- Writing the offset ----

namespace {

// An Offset animation would hide a written value until it ends, so a
// scrolling write stops it.
IAnimationHost* ScrollViewerOffsetAnimationHost(ScrollViewer& viewer)
{
    // A viewer outside a visual tree has no root and so no animation to stop; the write then goes
    // ahead alone.
    IVisualRoot* root = viewer.GetVisualRoot();
    if (root == nullptr)
        return nullptr;
    IAnimationHost* host = root->GetAnimationHost();
    if (host == nullptr || !host->HasAnimation(viewer, ScrollViewer::OffsetProperty()))
        return nullptr;
    return host;
}

} // namespace

// A write that fails still stops the animation, so the value shown is the
// one the property holds; the first failure is rethrown.
void ScrollViewer::ScrollToOffset(Point offset)
{
    // Looked up before the write, because the write runs change handlers; whether to cancel
    // depends on the animation that was present when the call began.
    IAnimationHost* animations = ScrollViewerOffsetAnimationHost(*this);
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { SetCurrentValue(OffsetProperty(), ValueBox::Box(Point(offset))); });
    if (animations != nullptr)
        Internal::CollectFirstException(failure, [&] { animations->CancelAnimation(*this, OffsetProperty()); });
    if (failure)
        std::rethrow_exception(failure);
}

// Differs from ScrollToOffset only in writing with SetValue instead of SetCurrentValue. The line,
// page and bring-into-view methods all use ScrollToOffset.
void ScrollViewer::SetOffset(Point offset)
{
    IAnimationHost* animations = ScrollViewerOffsetAnimationHost(*this);
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { SetValue(OffsetProperty(), offset); });
    if (animations != nullptr)
        Internal::CollectFirstException(failure, [&] { animations->CancelAnimation(*this, OffsetProperty()); });
    if (failure)
        std::rethrow_exception(failure);
}

// The line and page methods do no range check of their own: they pass on the raw sum and let the
// coercer clamp it. A step larger than the remaining distance therefore ends exactly at the edge,
// and the other axis is written back unchanged.
void ScrollViewer::LineUp()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x, offset.y - m_lineStep });
}

void ScrollViewer::LineDown()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x, offset.y + m_lineStep });
}

void ScrollViewer::LineLeft()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x - m_lineStep, offset.y });
}

void ScrollViewer::LineRight()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x + m_lineStep, offset.y });
}

// With viewport height 200 and offset 250, one call gives 50; the next computes -150, which is
// clamped to 0.
void ScrollViewer::PageUp()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x, offset.y - GetViewport().height });
}

// With a scrollable height of 300, viewport 200 and offset 200, the computed 400 is clamped to
// 300.
void ScrollViewer::PageDown()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x, offset.y + GetViewport().height });
}

void ScrollViewer::PageLeft()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x - GetViewport().width, offset.y });
}

// Has no effect while the horizontal visibility is Disabled, since the scrollable width is then 0.
void ScrollViewer::PageRight()
{
    const Point offset = GetOffset();
    ScrollToOffset(Point { offset.x + GetViewport().width, offset.y });
}

namespace {

// The least move of one axis that shows [start, start + length]; a range
// longer than the viewport and right of its near edge lines up at its far end.
double ScrollViewerBringAxisIntoView(double start, double length, double offset, double viewport)
{
    // The near edge is tested first, so a range that starts before the offset is aligned to its
    // start even if it is too long to fit: start 40 with offset 100 gives 40.
    if (start < offset)
        return start;
    // With offset 100 and viewport 200, a range from 250 of length 100 ends at 350, past 300, so
    // the offset becomes 350 - 200 = 150.
    if (start + length > offset + viewport)
        return start + length - viewport;
    return offset;
}

bool ScrollViewerOffsetsDiffer(Point a, Point b)
{
    // NaN compares unequal, so it counts as a change.
    return !(a.x == b.x) || !(a.y == b.y);
}

} // namespace

// Takes the rectangle in content coordinates and moves both axes in one write. The result compares
// the offset read back after coercion, not the requested one, so a request that is clamped to the
// current position returns false and the presenter leaves its event unhandled.
bool ScrollViewer::BringIntoView(const Rect& rect)
{
    const Point before = GetOffset();
    const Size viewport = GetViewport();
    ScrollToOffset(Point { ScrollViewerBringAxisIntoView(rect.x, rect.width, before.x, viewport.width),
        ScrollViewerBringAxisIntoView(rect.y, rect.height, before.y, viewport.height) });
    return ScrollViewerOffsetsDiffer(GetOffset(), before);
}

// ---- "ScrollViewer.ScrollChanged" ----

Subscription ScrollViewer::SubscribeScrollChanged(std::function<void()> handler)
{
    return SubscribeHandler(
        ScrollChangedEvent(),
        [this, handler = std::move(handler)](LogicalObject&, RoutedEventArgs& args) {
            // The event also arrives from viewers nested in the content; the source check keeps
            // the callback to this viewer's own changes.
            if (args.GetSource() == this)
                handler();
        },
        nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, true);
}

ScrollViewer::ScrollState ScrollViewer::CaptureScrollState() const
{
    return ScrollState { GetOffset(), GetExtent(), GetViewport() };
}

// The caller supplies the state from before the change; the new state is captured here, so this
// must run after the properties have their final values.
void ScrollViewer::RaiseScrollChanged(const ScrollState& old)
{
    const ScrollState now = CaptureScrollState();
    // Plain comparisons: a NaN anywhere counts as a change.
    const bool same = old.offset.x == now.offset.x && old.offset.y == now.offset.y && old.extent.width == now.extent.width
        && old.extent.height == now.extent.height && old.viewport.width == now.viewport.width
        && old.viewport.height == now.viewport.height;
    if (same || !HasEventHandlers(ScrollChangedEvent()))
        return;
    ScrollChangedEventArgs args(old.offset, now.offset, old.extent, now.extent, old.viewport, now.viewport);
    RaiseEvent(ScrollChangedEvent(), args);
}

void ScrollViewer::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &OffsetProperty()) {
        // During a batch an offset change stops here, before both the syncing and the event.
        if (m_changeBatchDepth > 0)
            return;
        SyncContentPresenter();
        SyncScrollBars();
    } else if (property == &ScrollBarsDisplayModeProperty() || property == &HorizontalScrollBarVisibilityProperty()
        || property == &VerticalScrollBarVisibilityProperty() || property == &ContentProperty()) {
        // Unlike an offset change, these are passed on to the presenter and the bars even during a
        // batch.
        SyncContentPresenter();
        SyncScrollBars();
    }
    if (m_changeBatchDepth > 0)
        return;
    // Rebuilds the earlier state from the current one by putting back the single property that
    // changed. When the offset goes from (0, 0) to (0, 40), old holds (0, 0) with today's extent
    // and viewport, so only the offset differs.
    ScrollState old = CaptureScrollState();
    if (property == &OffsetProperty()) {
        // If the old value holds no Point, old stays equal to the current state and no event is
        // raised.
        if (const Point* value = args.oldValue.TryUnbox<Point>())
            old.offset = *value;
    } else if (property == &ExtentProperty()) {
        if (const Size* value = args.oldValue.TryUnbox<Size>())
            old.extent = *value;
    } else if (property == &ViewportProperty()) {
        if (const Size* value = args.oldValue.TryUnbox<Size>())
            old.viewport = *value;
    } else {
        return;
    }
    RaiseScrollChanged(old);
}

// ---- Class handlers, focus, peer ----

void ScrollViewer::RegisterClassHandlers()
{
    // A throwing registration leaves the static uninitialised, so the next
    // construction tries again.
    static const bool registered = [] {
        constexpr RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
        Visual::ScrollEvent()->RegisterClassHandler<ScrollViewer>(&ScrollViewer::OnScrollInput, phases);
        Visual::ManipulationEvent()->RegisterClassHandler<ScrollViewer>(&ScrollViewer::OnManipulation, phases);
        Control::KeyDownEvent()->RegisterClassHandler<ScrollViewer>(&ScrollViewer::OnKeyDown, phases);
        // The last argument makes this handler run for focus events that were already handled; the
        // other three registrations leave it out.
        Control::GotFocusEvent()->RegisterClassHandler<ScrollViewer>(&ScrollViewer::OnGotFocus, phases, true);
        return true;
    }();
    (void)registered;
}

// Every focus change inside the content shows the focused control, however
// the focus event was handled.
void ScrollViewer::OnGotFocus(ScrollViewer& viewer, FocusEventArgs& args)
{
    Control* focused = args.GetNewFocusedControl();
    if (focused == nullptr || focused == &viewer)
        return;
    // Asks the control, not this viewer's BringIntoView, which would need a rectangle in content
    // coordinates. The focus event bubbles, so with nested viewers this runs once for each viewer
    // on its route.
    focused->BringIntoView();
}

// Names ScrollViewer itself, not the runtime type, so a derived class shares this theme unless it
// overrides the method.
Control::ControlThemeKey ScrollViewer::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ScrollViewer)); }

std::shared_ptr<AutomationPeer> ScrollViewer::OnCreateAutomationPeer() { return CreateScrollViewerAutomationPeer(*this); }

void ScrollViewer::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    ContentControl::OnPseudoClassChanged(name, isSet);
    // Refreshes when the state is cleared as well as when it is set, so isSet is not checked.
    if (name == "disabled")
        UpdateScrollBarIndicators();
}

ManipulationComponents ScrollViewer::GetEnabledManipulationComponents() const
{
    // Starts from what the base class enables and only adds to it: turning touch scrolling off
    // leaves Translate out but does not remove it if the base already set it.
    ManipulationComponents components = ContentControl::GetEnabledManipulationComponents();
    if (GetIsTouchScrollEnabled())
        components = components | ManipulationComponents::Translate;
    return components;
}

} // namespace Tovalin
