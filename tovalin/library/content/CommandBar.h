#pragma once

#include "tovalin/controls/TemplatedControl.h"

namespace Tovalin {

// A bar of primary commands with an overflow button; its template lays the
// commands out in a stack panel and sizes the overflow button.
class CommandBar : public TemplatedControl {
public:
    CommandBar();
    ~CommandBar() override;

    // Finite and greater than 0.
    static const StyledProperty<double>& OverflowButtonWidthProperty();
    static const TemplatePartKey& PrimaryCommandsHostPart();
    static const TemplatePartKey& OverflowButtonPart();

    double GetOverflowButtonWidth() const;
    void SetOverflowButtonWidth(double value);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
