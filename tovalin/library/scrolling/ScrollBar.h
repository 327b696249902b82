#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/library/scrolling/ScrollEventArgs.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class ButtonBase;
class ScrollViewer;
class Track;

// How a scroll bar shows that it can be used.
enum class ScrollBarIndicatorMode : std::int32_t {
    // No indicator: the bar is neither compact nor expanded.
    None = 0,
    // A compact bar that expands while pointed at, pressed or dragged.
    TouchIndicator = 1,
    // Always expanded.
    MouseIndicator = 2,
};

// A range control that shows and changes a scroll position through a track
// ("PART_Track") and optional line buttons, reports each change as
// "ScrollBar.Scroll" and is compact or expanded. A scroll viewer owning the
// bar decides through a layout reservation whether it takes layout space.
class ScrollBar : public RangeBase {
public:
    ScrollBar();
    ~ScrollBar() override;

    // Properties
    static const StyledProperty<double>& ViewportSizeProperty();
    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<ScrollBarIndicatorMode>& IndicatorModeProperty();
    static const StyledProperty<bool>& IsAutoHideEnabledProperty();
    static const StyledProperty<bool>& IsExpandedProperty();
    static const StyledProperty<bool>& IsInteractingProperty();
    static const StyledProperty<double>& CompactSizeProperty();
    static const StyledProperty<double>& ExpandedSizeProperty();
    static const StyledProperty<ScrollBarVisibility>& ScrollBarVisibilityProperty();

    // "ScrollBar.Scroll", bubbling.
    static RoutedEvent<ScrollBar, ScrollEventArgs>* ScrollEvent();

    // NaN when there is no viewport.
    double GetViewportSize() const;
    Orientation GetOrientation() const;
    ScrollBarIndicatorMode GetIndicatorMode() const;
    bool GetIsAutoHideEnabled() const;
    bool GetIsExpanded() const;
    // True while the thumb is dragged.
    bool GetIsInteracting() const;
    double GetCompactSize() const;
    double GetExpandedSize() const;
    ScrollBarVisibility GetScrollBarVisibility() const;

    void SetViewportSize(double value);
    void SetOrientation(Orientation value);
    void SetIndicatorMode(ScrollBarIndicatorMode value);
    void SetIsAutoHideEnabled(bool value);
    void SetCompactSize(double value);
    void SetExpandedSize(double value);
    void SetScrollBarVisibility(ScrollBarVisibility value);

    // Layout reservation: the owning viewer claims the bar and says whether it
    // takes layout space; only that viewer may give it back. Throws
    // std::logic_error when another viewer holds the reservation.
    void SetLayoutReservation(const ScrollViewer& owner, bool reserve);
    void ReleaseLayoutReservation(const ScrollViewer& owner);
    const ScrollViewer* GetLayoutReservationOwner() const noexcept { return m_reservationOwner; }
    bool ReservesLayoutSpace() const noexcept { return m_reservesSpace; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    bool ShouldMeasureWhenHidden() const override;
    Size MeasureCore(Size availableSize) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    void SubscribeParts();
    void SubscribeClick(const std::shared_ptr<ButtonBase>& button, void (ScrollBar::*handler)(RoutedEventArgs&));
    void OnLineUpClick(RoutedEventArgs& args);
    void OnLineDownClick(RoutedEventArgs& args);
    void OnDecreaseClick(RoutedEventArgs& args);
    void OnIncreaseClick(RoutedEventArgs& args);
    void OnThumbDragStarted();
    void OnThumbDragDelta();
    void OnThumbDragCompleted();
    void StepLine(double change, ScrollEventType type, RoutedEventArgs& args);
    void StepPage(double change, ScrollEventType type, RoutedEventArgs& args);
    void RaiseScroll(ScrollEventType type);
    void PushRangeToTrack();
    void ApplyVisibilityRule();
    void UpdateVisualState();
    void UpdateSize();
    void UpdateThumbState(bool compact, bool expanded, bool noIndicator);
    void UpdateLineButton(const std::shared_ptr<ButtonBase>& button, bool active);

    std::shared_ptr<Track> m_track;
    std::shared_ptr<ButtonBase> m_lineUpButton;
    std::shared_ptr<ButtonBase> m_lineDownButton;
    const ScrollViewer* m_reservationOwner = nullptr;
    bool m_reservesSpace = true;
};

} // namespace Tovalin
