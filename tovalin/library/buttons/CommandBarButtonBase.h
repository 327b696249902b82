#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/library/buttons/CommandBarElementParts.h"
#include "tovalin/library/buttons/ICommandBarElement.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <string>

namespace Tovalin {

struct PropertyChangedEventArgs;

// What the command-bar buttons share over the button they extend: an icon
// and a short label, which a compact button hides. Their template binds the
// icon presenter to Icon and the label text block to Label; the button only
// shows or hides the two parts. The properties are registered for Derived,
// so that each button answers only to its own. Each button's header
// declares its instance, which CommandBarButtonBase.cpp defines.
template <class Base, class Derived>
class CommandBarButtonBase : public Base, public ICommandBarElement {
public:
    ~CommandBarButtonBase() override;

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
    CommandBarButtonBase();

    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    CommandBarElementParts m_parts;
};

} // namespace Tovalin
