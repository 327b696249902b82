#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/library/scrolling/IScrollSnapPointsInfo.h"
#include "tovalin/input/ScrollChangedEventArgs.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/properties/Size.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class ManipulationGestureEventArgs;
class ScrollBar;
class ScrollContentPresenter;
class ScrollInputEventArgs;

// How a scroll viewer's bars present themselves.
enum class ScrollBarDisplayMode : std::int32_t {
    // Compact indicators while enabled, none while disabled.
    Auto = 0,
    AutoHide = 1,
    Always = 2,
};

// A content control that shows its content through a scroll content
// presenter, shifted by Offset, with optional horizontal and vertical bars.
// Layout learns the content's size (Extent) and the visible size (Viewport);
// Offset stays inside the scrollable range, and every change of the three is
// announced once by "ScrollViewer.ScrollChanged". Owner thread only.
class ScrollViewer : public ContentControl, public IScrollViewerPart {
public:
    ScrollViewer();
    ~ScrollViewer() override;

    // Properties
    static const StyledProperty<Size>& ExtentProperty();
    static const StyledProperty<Size>& ViewportProperty();
    static const StyledProperty<Point>& OffsetProperty();
    static const StyledProperty<ScrollBarVisibility>& HorizontalScrollBarVisibilityProperty();
    static const StyledProperty<ScrollBarVisibility>& VerticalScrollBarVisibilityProperty();
    static const StyledProperty<ScrollBarDisplayMode>& ScrollBarsDisplayModeProperty();
    static const StyledProperty<bool>& IsTouchScrollEnabledProperty();
    static const StyledProperty<ScrollSnapPointsType>& HorizontalSnapPointsTypeProperty();
    static const StyledProperty<ScrollSnapPointsType>& VerticalSnapPointsTypeProperty();
    static const StyledProperty<ScrollSnapPointsAlignment>& HorizontalSnapPointsAlignmentProperty();
    static const StyledProperty<ScrollSnapPointsAlignment>& VerticalSnapPointsAlignmentProperty();
    static RoutedEvent<ScrollViewer, ScrollChangedEventArgs>* ScrollChangedEvent();

    // Template parts
    static const TemplatePartKey& ScrollContentPresenterPartKey();
    static const TemplatePartKey& HorizontalScrollBarPartKey();
    static const TemplatePartKey& VerticalScrollBarPartKey();

    Size GetExtent() const;
    Size GetViewport() const override;
    Point GetOffset() const override;
    // Writes the local value; coerced into the scrollable range.
    void SetOffset(Point offset);
    // Writes the current value, keeping the value's source; every scrolling
    // operation goes through here.
    void ScrollToOffset(Point offset);
    ScrollBarVisibility GetHorizontalScrollBarVisibility() const;
    ScrollBarVisibility GetVerticalScrollBarVisibility() const;
    void SetHorizontalScrollBarVisibility(ScrollBarVisibility value);
    void SetVerticalScrollBarVisibility(ScrollBarVisibility value);
    ScrollBarDisplayMode GetScrollBarsDisplayMode() const;
    void SetScrollBarsDisplayMode(ScrollBarDisplayMode value);
    bool GetIsTouchScrollEnabled() const;
    void SetIsTouchScrollEnabled(bool value);
    ScrollSnapPointsType GetHorizontalSnapPointsType() const;
    void SetHorizontalSnapPointsType(ScrollSnapPointsType value);
    ScrollSnapPointsType GetVerticalSnapPointsType() const;
    void SetVerticalSnapPointsType(ScrollSnapPointsType value);
    ScrollSnapPointsAlignment GetHorizontalSnapPointsAlignment() const;
    void SetHorizontalSnapPointsAlignment(ScrollSnapPointsAlignment value);
    ScrollSnapPointsAlignment GetVerticalSnapPointsAlignment() const;
    void SetVerticalSnapPointsAlignment(ScrollSnapPointsAlignment value);

    // Max(Extent - Viewport, 0) per axis; 0 on an axis whose visibility is
    // Disabled.
    Size GetScrollableSize() const;
    // The presenter and bars of the applied template, or empty.
    std::shared_ptr<ScrollContentPresenter> GetScrollContentPresenter() const noexcept { return m_presenter; }
    std::shared_ptr<ScrollBar> GetHorizontalScrollBar() const noexcept { return m_horizontalBar; }
    std::shared_ptr<ScrollBar> GetVerticalScrollBar() const noexcept { return m_verticalBar; }

    // Line steps of 16 pixels and page steps of one viewport.
    void LineUp() override;
    void LineDown() override;
    void LineLeft() override;
    void LineRight() override;
    void PageUp();
    void PageDown();
    void PageLeft();
    void PageRight();

    // IScrollHost: scrolls the least distance that shows the rectangle (in
    // content coordinates); true when Offset changed.
    bool BringIntoView(const Rect& rect) override;
    // Hears this viewer's own "ScrollViewer.ScrollChanged", not a nested viewer's.
    Subscription SubscribeScrollChanged(std::function<void()> handler) override;
    // Control's request to the ancestors to show this viewer.
    using Control::BringIntoView;

    // Settles the offset on the content's snap points; true when it changed.
    bool ApplySnapPoints();

    // The pixels one wheel event of the delta scrolls over a viewport of the
    // length: 15 % of it per notch, at least 48, at most the whole viewport.
    static double WheelDeltaToPixels(double delta, bool deltaInPixels, double viewportLength);
    // Where one axis settles among regular snap points.
    static double SnapAxisOffset(ScrollSnapPointsType type, ScrollSnapPointsAlignment alignment,
        const RegularSnapPoints& points, double current, double start, double viewportLength, double max);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    ManipulationComponents GetEnabledManipulationComponents() const override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    struct ScrollState {
        Point offset;
        Size extent;
        Size viewport;
    };
    class ChangeBatch;

    static const ReadOnlyPropertyKey<Size>& ExtentPropertyKey();
    static const ReadOnlyPropertyKey<Size>& ViewportPropertyKey();
    static void RegisterClassHandlers();
    static void OnScrollInput(ScrollViewer& viewer, ScrollInputEventArgs& args);
    static void OnManipulation(ScrollViewer& viewer, ManipulationGestureEventArgs& args);
    static void OnGotFocus(ScrollViewer& viewer, FocusEventArgs& args);
    static void OnKeyDown(ScrollViewer& viewer, KeyboardEventArgs& args);

    // Where a bar stands before layout decides: Visible shows it, Auto keeps
    // it as it was, the others hide it.
    static bool ShownBeforeLayout(ScrollBarVisibility visibility, bool shown);
    ScrollState CaptureScrollState() const;
    void RaiseScrollChanged(const ScrollState& old);
    void SyncContentPresenter();
    void SyncScrollBars();
    void UpdateScrollBarIndicators();
    void ApplyScrollBarReservations();
    void RestoreShownFlags(bool horizontalShown, bool verticalShown) noexcept;
    void ReleaseScrollBarReservations() noexcept;
    void OnScrollBarPropertyChanged(Orientation orientation, const PropertyChangedEventArgs& args);
    Size MeasureRounds(Visual& root, Size constraint, bool& writingState);
    IScrollSnapPointsInfo* FindSnapPointsProvider() const;

    std::shared_ptr<ScrollContentPresenter> m_presenter;
    std::shared_ptr<ScrollBar> m_horizontalBar;
    std::shared_ptr<ScrollBar> m_verticalBar;
    double m_lineStep = 16.0;
    std::int32_t m_changeBatchDepth = 0;
    bool m_horizontalBarShown = false;
    bool m_verticalBarShown = false;
    Point m_manipulationStartOffset;
    bool m_manipulationActive = false;
};

} // namespace Tovalin
