#pragma once

#include "tovalin/controls/ContentControl.h"

namespace Tovalin {

// A button in two parts: the primary part acts, the secondary part offers
// more. Its template supplies both as buttons; the toggle form's template
// uses the same two parts.
class SplitButton : public ContentControl {
public:
    SplitButton();
    ~SplitButton() override;

    static const TemplatePartKey& PrimaryButtonPart();
    static const TemplatePartKey& SecondaryButtonPart();

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
