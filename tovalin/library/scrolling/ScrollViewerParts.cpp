/*
 * Connects the viewer to its template's presenter and bars. Applying a template finds the parts,
 * binds the content, subscribes to each bar and reserves its room, then copies the viewer's state
 * out; a failure on the way releases the reservations and clears the parts. State flows outward
 * through SyncContentPresenter and SyncScrollBars, while a bar's Value comes back through
 * OnScrollBarPropertyChanged and ScrollToOffset. The two shown flags are shared with layout, which
 * changes them and applies the reservations again.
 */
#include "tovalin/library/scrolling/ScrollViewer.h"

#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/styling/TemplateInstance.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

// NaN, infinite and negative lengths become 0, so a bar's maximum and viewport are finite numbers.
double ScrollViewerPositiveOrZero(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The bar's own visibility: an Auto axis shows its bar exactly while the
// viewer's layout decided to show it.
ScrollBarVisibility ScrollViewerBarVisibility(ScrollBarVisibility visibility, bool shown)
{
    // Values other than Auto pass through unchanged and ignore the shown flag.
    if (visibility != ScrollBarVisibility::Auto)
        return visibility;
    return shown ? ScrollBarVisibility::Visible : ScrollBarVisibility::Hidden;
}

// Ends with the template instance that owns it: gives the bar back.
struct ScrollViewerReservationRelease {
    // Weak, so this record does not keep the bar alive; a bar already gone needs no release. The
    // viewer is a plain pointer and must outlive the record.
    std::weak_ptr<ScrollBar> bar;
    ScrollViewer* viewer;

    void Release() noexcept
    {
        const std::shared_ptr<ScrollBar> held = bar.lock();
        if (held == nullptr)
            return;
        try {
            held->ReleaseLayoutReservation(*viewer);
        } catch (...) {
            // Ending a template cannot fail; the bar goes with the instance.
        }
    }
};

// Bars are written through the property object, whatever setters the range
// classes add.
template <class T>
void ScrollViewerWriteBar(ScrollBar& bar, const StyledProperty<T>& property, T value)
{
    static_cast<PropertyObject&>(bar).SetValue(property, std::move(value));
}

} // namespace

const TemplatePartKey& ScrollViewer::ScrollContentPresenterPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ScrollContentPresenter>("PART_ContentPresenter", true);
    return key;
}

const TemplatePartKey& ScrollViewer::HorizontalScrollBarPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ScrollBar>("PART_HorizontalScrollBar", false);
    return key;
}

const TemplatePartKey& ScrollViewer::VerticalScrollBarPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ScrollBar>("PART_VerticalScrollBar", false);
    return key;
}

void ScrollViewer::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(ScrollContentPresenterPartKey().CheckedByControl());
    visitor(HorizontalScrollBarPartKey().CheckedByControl());
    visitor(VerticalScrollBarPartKey().CheckedByControl());
}

void ScrollViewer::OnTemplateChanging()
{
    ContentControl::OnTemplateChanging();
    // From here until the next template is applied the parts are empty, and the sync methods skip
    // them.
    m_presenter.reset();
    m_horizontalBar.reset();
    m_verticalBar.reset();
}

void ScrollViewer::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    try {
        const std::shared_ptr<NameScope> scope = args.GetNameScope();
        if (scope != nullptr) {
            m_presenter = TemplatePartKey::Find<ScrollContentPresenter>(ScrollContentPresenterPartKey(), *scope);
            m_horizontalBar = TemplatePartKey::Find<ScrollBar>(HorizontalScrollBarPartKey(), *scope);
            m_verticalBar = TemplatePartKey::Find<ScrollBar>(VerticalScrollBarPartKey(), *scope);
        }
        // The presenter is the one required part; a template without either bar is accepted.
        // Throwing inside the try also clears the bars already found.
        if (m_presenter == nullptr)
            ThrowMissingTemplatePart(ScrollContentPresenterPartKey());
        // Two missing bars compare equal as well, so the null check comes first. A shared bar
        // would get the range and value of both axes in turn.
        if (m_horizontalBar != nullptr && m_horizontalBar == m_verticalBar)
            throw std::logic_error("A ScrollViewer template cannot use one ScrollBar for both axes.");

        TemplateInstance::BindToAppliedTemplate(*this, ContentProperty(), m_presenter, ContentPresenter::ContentProperty());
        TemplateInstance::BindToAppliedTemplate(
            *this, ContentTemplateProperty(), m_presenter, ContentPresenter::ContentTemplateProperty());

        for (const Orientation orientation : { Orientation::Horizontal, Orientation::Vertical }) {
            const std::shared_ptr<ScrollBar>& bar = orientation == Orientation::Horizontal ? m_horizontalBar : m_verticalBar;
            if (bar == nullptr)
                continue;
            ScrollViewerWriteBar(*bar, ScrollBar::OrientationProperty(), orientation);
            // The instance ends these with itself, before this viewer goes.
            OwnTemplateSubscription(bar->SubscribePropertyChanged(
                [this, orientation](const PropertyChangedEventArgs& change) { OnScrollBarPropertyChanged(orientation, change); }));
        }

        // An Auto axis keeps the flag it had under the former template; the next measure decides
        // anew.
        m_horizontalBarShown = ShownBeforeLayout(GetHorizontalScrollBarVisibility(), m_horizontalBarShown);
        m_verticalBarShown = ShownBeforeLayout(GetVerticalScrollBarVisibility(), m_verticalBarShown);
        for (const std::shared_ptr<ScrollBar>& bar : { m_horizontalBar, m_verticalBar }) {
            if (bar == nullptr)
                continue;
            // Reservations start only after both bars are checked and subscribed. Each is paired
            // with a release owned by the template, so the bar is given back when the template
            // ends.
            bar->SetLayoutReservation(*this, bar == m_horizontalBar ? m_horizontalBarShown : m_verticalBarShown);
            OwnTemplateSubscription(Subscription::Create(ScrollViewerReservationRelease { bar, this }));
        }

        SyncContentPresenter();
        SyncScrollBars();
    } catch (...) {
        // Runs before the resets, because it finds the bars through the fields that are cleared
        // next.
        ReleaseScrollBarReservations();
        m_presenter.reset();
        m_horizontalBar.reset();
        m_verticalBar.reset();
        throw;
    }
}

void ScrollViewer::ReleaseScrollBarReservations() noexcept
{
    const auto release = [this](const std::shared_ptr<ScrollBar>& bar) {
        if (bar == nullptr)
            return;
        try {
            bar->ReleaseLayoutReservation(*this);
        } catch (...) {
            // A bar another viewer holds stays with it.
        }
    };
    release(m_horizontalBar);
    // Both fields can hold the same bar when OnApplyTemplate rejects such a template; it is
    // released once.
    if (m_verticalBar != m_horizontalBar)
        release(m_verticalBar);
}

// The way back from a bar to the viewer. A new Value moves only the bar's own axis and keeps the
// other: 120 from the vertical bar at offset (30, 0) asks for (30, 120). A value that is not a
// double is ignored.
void ScrollViewer::OnScrollBarPropertyChanged(Orientation orientation, const PropertyChangedEventArgs& args)
{
    if (args.property == &ScrollBar::IsInteractingProperty()) {
        UpdateScrollBarIndicators();
        return;
    }
    if (args.property != &RangeBase::ValueProperty())
        return;
    const double* value = args.newValue.TryUnbox<double>();
    if (value == nullptr)
        return;
    const Point offset = GetOffset();
    ScrollToOffset(orientation == Orientation::Horizontal ? Point { *value, offset.y } : Point { offset.x, *value });
}

void ScrollViewer::SyncContentPresenter()
{
    if (m_presenter == nullptr)
        return;
    ScrollContentPresenter& presenter = *m_presenter;
    // A Hidden bar still lets the content scroll; only Disabled takes the axis away from the
    // presenter.
    presenter.SetValue(ScrollContentPresenter::CanHorizontallyScrollProperty(),
        GetHorizontalScrollBarVisibility() != ScrollBarVisibility::Disabled);
    presenter.SetValue(
        ScrollContentPresenter::CanVerticallyScrollProperty(), GetVerticalScrollBarVisibility() != ScrollBarVisibility::Disabled);
    presenter.SetValue(ScrollContentPresenter::OffsetProperty(), GetOffset());
}

void ScrollViewer::SyncScrollBars()
{
    const Size scrollable = GetScrollableSize();
    const Point offset = GetOffset();
    const Size viewport = GetViewport();
    struct Axis {
        ScrollBar* bar;
        double max;
        double viewport;
        double offset;
        ScrollBarVisibility visibility;
        bool shown;
    };
    // Content 1000 high in a viewport of 400 gives the vertical bar a maximum of 600, a page step
    // of 400 and a line step of 16.
    const Axis axes[] = {
        { m_horizontalBar.get(), ScrollViewerPositiveOrZero(scrollable.width), ScrollViewerPositiveOrZero(viewport.width),
            offset.x, GetHorizontalScrollBarVisibility(), m_horizontalBarShown },
        { m_verticalBar.get(), ScrollViewerPositiveOrZero(scrollable.height), ScrollViewerPositiveOrZero(viewport.height),
            offset.y, GetVerticalScrollBarVisibility(), m_verticalBarShown },
    };
    for (const Axis& axis : axes) {
        if (axis.bar == nullptr)
            continue;
        // The range goes in before Value, so the bar does not get the new offset against its old
        // limits.
        ScrollViewerWriteBar(*axis.bar, RangeBase::MinimumProperty(), 0.0);
        ScrollViewerWriteBar(*axis.bar, RangeBase::MaximumProperty(), axis.max);
        ScrollViewerWriteBar(*axis.bar, ScrollBar::ViewportSizeProperty(), axis.viewport);
        ScrollViewerWriteBar(*axis.bar, RangeBase::SmallChangeProperty(), m_lineStep);
        ScrollViewerWriteBar(*axis.bar, RangeBase::LargeChangeProperty(), axis.viewport);
        ScrollViewerWriteBar(*axis.bar, RangeBase::ValueProperty(), axis.offset);
    }
    // A second pass, so a bar that appears already has its range and value.
    for (const Axis& axis : axes) {
        if (axis.bar != nullptr)
            ScrollViewerWriteBar(*axis.bar, ScrollBar::ScrollBarVisibilityProperty(),
                ScrollViewerBarVisibility(axis.visibility, axis.shown));
    }
    UpdateScrollBarIndicators();
}

void ScrollViewer::UpdateScrollBarIndicators()
{
    // Auto and AutoHide keep auto-hide on, even where Auto picks no indicator; only Always turns
    // it off, together with the switch to the mouse indicator.
    bool autoHide = true;
    ScrollBarIndicatorMode mode = ScrollBarIndicatorMode::None;
    switch (GetScrollBarsDisplayMode()) {
    case ScrollBarDisplayMode::Auto:
        mode = ComputeIsEffectivelyEnabled() ? ScrollBarIndicatorMode::TouchIndicator : ScrollBarIndicatorMode::None;
        break;
    case ScrollBarDisplayMode::AutoHide:
        mode = ScrollBarIndicatorMode::TouchIndicator;
        break;
    case ScrollBarDisplayMode::Always:
        autoHide = false;
        mode = ScrollBarIndicatorMode::MouseIndicator;
        break;
    }
    for (ScrollBar* bar : { m_horizontalBar.get(), m_verticalBar.get() }) {
        if (bar == nullptr)
            continue;
        ScrollViewerWriteBar(*bar, ScrollBar::IsAutoHideEnabledProperty(), autoHide);
        ScrollViewerWriteBar(*bar, ScrollBar::IndicatorModeProperty(), mode);
    }
}

// Tells each bar whether to keep room in the layout. It does not invalidate the root itself:
// MeasureRounds does that right afterwards, so the next round measures with the new reservations.
void ScrollViewer::ApplyScrollBarReservations()
{
    if (m_horizontalBar != nullptr)
        m_horizontalBar->SetLayoutReservation(*this, m_horizontalBarShown);
    if (m_verticalBar != nullptr)
        m_verticalBar->SetLayoutReservation(*this, m_verticalBarShown);
}

// Called while a failed measure unwinds, so it must not throw. The flags go back first and are
// restored even when a bar refuses its reservation.
void ScrollViewer::RestoreShownFlags(bool horizontalShown, bool verticalShown) noexcept
{
    m_horizontalBarShown = horizontalShown;
    m_verticalBarShown = verticalShown;
    try {
        ApplyScrollBarReservations();
    } catch (...) {
        // Measure rethrows its own failure; this one adds nothing.
    }
}

} // namespace Tovalin
