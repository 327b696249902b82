#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/library/content/PaneClosingEventArgs.h"
#include "tovalin/library/content/SplitViewDisplayMode.h"

#include <memory>

namespace Tovalin {

// A content control with a second content, the pane, in a strip along its
// left or right edge. Inline modes push the content aside, overlay modes lay
// the open pane over it and then behave like a light-dismiss surface: a
// layer under the pane closes it on a press, Escape closes it, focus moves
// into the pane on opening and back on closing, and Tab cycles in the pane.
class SplitView : public ContentControl {
public:
    // The parts of one applied template, with the focus state of its pane.
    struct Parts {
        std::shared_ptr<Control> paneRoot;
        std::shared_ptr<Control> contentRoot;
        std::shared_ptr<Control> lightDismissLayer;
        // Where focus was when the overlay pane opened; never kept alive.
        Control* focusBeforeOpen = nullptr;
        std::weak_ptr<LogicalObject> focusBeforeOpenLifetime;
        // True while the overlay pane is open under an input root.
        bool overlayFocusActive = false;
    };

    SplitView();
    ~SplitView() override;

    // Properties
    static const StyledProperty<SplitViewDisplayMode>& DisplayModeProperty();
    static const StyledProperty<SplitViewPanePlacement>& PanePlacementProperty();
    static const StyledProperty<bool>& IsPaneOpenProperty();
    static const StyledProperty<double>& CompactPaneLengthProperty();
    static const StyledProperty<double>& OpenPaneLengthProperty();
    static const StyledProperty<ContentValue>& PaneProperty();
    static const StyledProperty<DataTemplateRef>& PaneTemplateProperty();
    static const StyledProperty<bool>& IsLightDismissEnabledProperty();

    // Events
    static RoutedEvent<SplitView, RoutedEventArgs>* PaneOpenedEvent();
    static RoutedEvent<SplitView, PaneClosingEventArgs>* PaneClosingEvent();
    static RoutedEvent<SplitView, RoutedEventArgs>* PaneClosedEvent();

    // Template parts
    static const TemplatePartKey& PaneRootPartKey();
    static const TemplatePartKey& ContentRootPartKey();
    static const TemplatePartKey& LightDismissLayerPartKey();
    static const TemplatePartKey& PanePresenterPartKey();

    SplitViewDisplayMode GetDisplayMode() const;
    void SetDisplayMode(SplitViewDisplayMode value);
    SplitViewPanePlacement GetPanePlacement() const;
    void SetPanePlacement(SplitViewPanePlacement value);
    bool GetIsPaneOpen() const;
    void SetIsPaneOpen(bool value);
    double GetCompactPaneLength() const;
    void SetCompactPaneLength(double value);
    double GetOpenPaneLength() const;
    void SetOpenPaneLength(double value);
    ContentValue GetPane() const;
    void SetPane(ContentValue value);
    DataTemplateRef GetPaneTemplate() const;
    void SetPaneTemplate(DataTemplateRef value);
    bool GetIsLightDismissEnabled() const;
    void SetIsLightDismissEnabled(bool value);

    // Asks to close the pane, raising "PaneClosing" first; true when the
    // pane is closed afterwards, false when a handler cancelled.
    bool TryClosePane(SplitViewPaneCloseReason reason);
    // The pane is open in an overlay mode.
    bool IsOverlayOpen() const;
    // Brings the parts, pseudo-classes and focus in line with the properties.
    void UpdatePaneState();
    // Sizes and aligns the pane and keeps the content clear of it, within the width.
    void ApplyPaneLayout(double availableWidth);

    // Null while no template is applied.
    std::shared_ptr<const Parts> GetParts() const { return m_parts; }

    // IContentControl: refuses an element owned elsewhere or held as the pane.
    void SetContent(ContentValue&& value) override;

    // IContentPresenterHost: the content presenter, or the template's pane presenter.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    Size MeasureOverride(Size constraint) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static void RegisterClassHandlers();
    void OnKeyDown(KeyboardEventArgs& args);
    void OnLightDismissPressed(RoutedEventArgs& args);
    void VerifyElementChange(const PropertyBase& property, const std::shared_ptr<Visual>& oldElement,
        const std::shared_ptr<Visual>& element) const;
    void AdoptPane(const PropertyChangedEventArgs& args);

    std::shared_ptr<Parts> m_parts;
};

} // namespace Tovalin
