#pragma once

#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/DataTemplateRef.h"

#include <string>

namespace Tovalin {

// A pane with a title and a footer beside a content area. The pane is the
// split view of its template, which shares "IsPaneOpen", "CompactPaneLength"
// and "OpenPaneLength" with this control (its pane starts open); the theme's
// template adds the pane-toggle and back buttons.
class NavigationView : public TemplatedControl {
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

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
