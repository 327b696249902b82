/*
 * Declares a control whose single state, IsExpanded, drives its template parts, with the parts
 * held as shared pointers that are filled when a template is applied and cleared when it changes.
 */
#pragma once

#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/tree/RoutedEvent.h"

#include <memory>

namespace Tovalin {

class ToggleButton;

// A headered control that always shows its header and shows its content only
// while expanded. The template's "PART_HeaderButton" carries the header; its
// IsChecked and IsExpanded follow each other.
class Expander : public HeaderedContentControl {
public:
    Expander();
    ~Expander() override;

    static const StyledProperty<bool>& IsExpandedProperty();
    // Both events bubble and report a change already made; neither can cancel it.
    static RoutedEvent<Expander, RoutedEventArgs>* ExpandingEvent();
    static RoutedEvent<Expander, RoutedEventArgs>* CollapsedEvent();

    bool GetIsExpanded() const;
    void SetIsExpanded(bool value);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    void FindParts(const NameScope* scope);
    // Needs m_headerButton to be set, so it may only follow FindParts.
    void FindPartsInHeaderButton();
    void BindPresenters();
    void OnHeaderButtonPropertyChanged(const PropertyChangedEventArgs& args);
    void SyncHeaderButton();
    void UpdateContentVisibility();
    void UpdateGlyphs();
    void UpdatePseudoClasses();

    // May belong to the expander's template or to the header button's own, like the two glyphs.
    std::shared_ptr<ContentPresenter> m_headerPresenter;
    std::shared_ptr<ToggleButton> m_headerButton;
    std::shared_ptr<Control> m_contentRoot;
    std::shared_ptr<ContentPresenter> m_contentPresenter;
    std::shared_ptr<Control> m_collapsedGlyph;
    std::shared_ptr<Control> m_expandedGlyph;
    // True only while SyncHeaderButton writes to the button, so that the resulting change is not
    // taken for a click.
    bool m_syncingHeaderButton = false;
};

} // namespace Tovalin
