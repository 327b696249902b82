#pragma once

#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/TabDragEventArgs.h"
#include "tovalin/input/IKeyboardNavigationOverride.h"
#include "tovalin/runtime/DispatcherTimer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Tovalin {

class ButtonBase;
class KeyboardEventArgs;
class Pointer;
class PointerEventArgs;
class ScrollViewer;
class TabStripItem;

// A row of tabs, one TabStripItem per item, in a scroll viewer with optional
// buttons that scroll it a line at a time. Ctrl+Tab and Ctrl+Shift+Tab move
// the selection round the tabs, Ctrl+F4 asks a closable tab to close, and
// the arrows, Home and End select and focus a tab. A left-button drag of a
// tab, when allowed, ends in a reorder or tear-off request; the strip never
// moves or removes an item itself: whoever owns the items does.
class TabStrip : public SelectingItemsControl, public IKeyboardNavigationOverride {
public:
    TabStrip();
    ~TabStrip() override;

    static const StyledProperty<bool>& CanReorderTabsProperty();
    static const StyledProperty<bool>& CanTearOffTabsProperty();
    static const StyledProperty<std::string>& ScrollDecreaseButtonAutomationNameProperty();
    static const StyledProperty<std::string>& ScrollIncreaseButtonAutomationNameProperty();
    static RoutedEvent<TabStrip, TabDragEventArgs>* TabDragStateChangedEvent();
    static RoutedEvent<TabStrip, TabReorderRequestedEventArgs>* TabReorderRequestedEvent();
    static RoutedEvent<TabStrip, TabTearOffRequestedEventArgs>* TabTearOffRequestedEvent();
    static const TemplatePartKey& ScrollViewerPartKey();
    static const TemplatePartKey& ScrollDecreaseButtonPartKey();
    static const TemplatePartKey& ScrollIncreaseButtonPartKey();

    // The pointer must be this far outside the strip for a release to tear the tab off.
    static constexpr double TearOffDistance = 10.0;
    // Width of the edge zones of the scroll viewer that scroll the row during a drag.
    static constexpr double AutoScrollEdge = 28.0;
    static constexpr std::int64_t AutoScrollIntervalMs = 50;

    bool GetCanReorderTabs() const;
    void SetCanReorderTabs(bool value);
    bool GetCanTearOffTabs() const;
    void SetCanTearOffTabs(bool value);
    std::string GetScrollDecreaseButtonAutomationName() const;
    std::string GetScrollIncreaseButtonAutomationName() const;

    std::shared_ptr<ScrollViewer> GetScrollViewerPart() const { return m_scrollViewer; }
    std::shared_ptr<ButtonBase> GetScrollDecreaseButtonPart() const { return m_decreaseButton; }
    std::shared_ptr<ButtonBase> GetScrollIncreaseButtonPart() const { return m_increaseButton; }

    bool IsDragging() const noexcept { return m_isDragging; }
    std::int32_t GetReorderTargetIndex() const noexcept { return m_reorderTargetIndex; }
    std::int32_t GetAutoScrollDirection() const noexcept { return m_autoScrollDirection; }
    bool IsAutoScrollTimerRunning() const;
    // Where the auto-scroll timer schedules its ticks; tests pass a manual clock.
    void SetAutoScrollScheduler(DispatcherTimer::DelayedCallbackScheduler scheduler);

    // Called by a closing tab, before its owner removes it, so that the focus
    // can come back to the tab selected after the removal.
    void OnTabClosing(TabStripItem& tab);

    // IKeyboardNavigationOverride
    NavigationOverrideResult Navigate(const NavigationRequest& request) override;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void OnItemsChanging(std::span<const ItemsChange> changes) override;
    void OnItemsChanged(std::span<const ItemsChange> changes) override;
    void OnItemsViewChanged() override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;

private:
    static void RegisterClassHandlers();

    // Keyboard
    void OnKeyDown(KeyboardEventArgs& args);
    bool MoveSelection(bool forward);
    bool CloseSelectedTab();
    std::int64_t CurrentNavigationIndex(Control* focused) const;

    // Scroll buttons
    void ApplyAutomationNames();
    void UpdateScrollButtons();
    double GetScrollOverflow() const;
    void ScrollLine(std::int32_t direction);

    // Focus restoration
    bool HoldsFocusWithin(const Visual& element) const;
    void RestoreFocus();

    // Drag
    void BeginDrag(PointerEventArgs& args);
    void DragMove(PointerEventArgs& args);
    void DragRelease(PointerEventArgs& args);
    void OnPointerCaptureLost(PointerEventArgs& args);
    bool IsInTearOffZone(Point position) const;
    std::int32_t FindNearestTab(Point position) const;
    void UpdateReorderTarget(Point position);
    void ClearReorderTarget();
    void UpdateAutoScroll(Point position);
    void OnAutoScrollTick();
    void StopAutoScroll();
    void StartAutoScrollTimer();
    // Resets the drag and raises Cancelled when one ran.
    void CancelDrag(bool releaseCapture);
    // Resets the drag state without an event.
    void EndDrag(bool releaseCapture) noexcept;
    void RaiseDragState(TabDragState state, ContentValue item, std::int64_t index, Point position);

    std::shared_ptr<ScrollViewer> m_scrollViewer;
    std::shared_ptr<ButtonBase> m_decreaseButton;
    std::shared_ptr<ButtonBase> m_increaseButton;
    bool m_namesDecreaseButton = false;
    bool m_namesIncreaseButton = false;

    std::weak_ptr<TabStripItem> m_draggedTab;
    std::weak_ptr<TabStripItem> m_reorderTarget;
    std::unique_ptr<DispatcherTimer> m_autoScrollTimer;
    DispatcherTimer::DelayedCallbackScheduler m_autoScrollScheduler;
    Pointer* m_dragPointer = nullptr;
    std::int32_t m_reorderTargetIndex = -1;
    std::int32_t m_autoScrollDirection = 0;
    Point m_lastDragPosition;
    ContentValue m_draggedItem;
    std::int64_t m_dragStartIndex = 0;
    bool m_isDragging = false;

    std::weak_ptr<TabStripItem> m_focusRestoreCandidate;
    bool m_focusRestorePending = false;
    // The candidate was noted before a removal, not by a close request.
    bool m_focusNotedBeforeRemoval = false;
};

} // namespace Tovalin
