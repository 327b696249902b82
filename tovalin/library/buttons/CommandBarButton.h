#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarElementParts.h"
#include "tovalin/library/buttons/ICommandBarElement.h"

#include <string>

namespace Tovalin {

// A button of a command bar or toolbar: an icon and a short label, which a
// compact button hides. A click opens its flyout as a Button does.
// Its template binds the icon presenter to Icon and the label text block to
// Label; the button only shows or hides the two parts.
class CommandBarButton : public Button, public ICommandBarElement {
public:
    CommandBarButton();
    ~CommandBarButton() override;

    static const StyledProperty<ContentValue>& IconProperty();
    static const StyledProperty<std::string>& LabelProperty();
    static const StyledProperty<bool>& IsCompactProperty();

    void SetIcon(ContentValue value);
    void SetLabel(std::string value);
    void SetIsCompact(bool value);

    static const TemplatePartKey& IconPresenterPartName();
    static const TemplatePartKey& LabelTextBlockPartName();

    void UpdatePartVisibility();

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    CommandBarElementParts m_parts;
};

} // namespace Tovalin
