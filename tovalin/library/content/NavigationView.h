#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/properties/DataTemplateRef.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

class SplitView;

// A pane with a title, a list of navigation items and a footer beside a
// header and a content area. The pane is the split view of its template,
// which shares "IsPaneOpen", "CompactPaneLength" and "OpenPaneLength" with
// this control (its pane starts open); the theme's template adds the
// pane-toggle and back buttons. The split view follows this control's
// three pane properties and keeps its pane beside the content. Its items
// are shown in NavigationViewItem containers.
class NavigationView : public HeaderedSelectingItemsControl {
public:
    NavigationView();
    ~NavigationView() override;

    static const StyledProperty<std::string>& PaneTitleProperty();
    static const StyledProperty<ContentValue>& PaneFooterProperty();
    // The control's own "Content" and "ContentTemplate", not owners of the
    // content control's properties.
    static const StyledProperty<ContentValue>& ContentProperty();
    static const StyledProperty<DataTemplateRef>& ContentTemplateProperty();

    static const TemplatePartKey& SplitViewPart();
    static const TemplatePartKey& PaneToggleButtonPart();
    static const TemplatePartKey& BackButtonPart();
    static const TemplatePartKey& ContentPresenterPart();
    static const TemplatePartKey& PaneFooterPresenterPart();

    std::string GetPaneTitle() const;
    void SetPaneTitle(std::string value);
    ContentValue GetPaneFooter() const;
    void SetPaneFooter(ContentValue value);
    ContentValue GetContent() const;
    void SetContent(ContentValue value);
    DataTemplateRef GetContentTemplate() const;
    void SetContentTemplate(DataTemplateRef value);
    // The split view's properties, as this control carries them.
    bool GetIsPaneOpen() const;
    void SetIsPaneOpen(bool value);
    double GetCompactPaneLength() const;
    double GetOpenPaneLength() const;

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    void OnTemplateChanging() override;

    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;

private:
    void UpdateSplitView();

    std::weak_ptr<SplitView> m_splitView;
};

} // namespace Tovalin
