/*
 * Declares a command bar's overflow width property and its two template parts, and checks the
 * parts when a template is applied. The host panel is required and the overflow button optional;
 * neither is stored, so the arrangement of commands is left to the template.
 */
#include "tovalin/library/content/CommandBar.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/CommandBarButton.h"

#include <cmath>

namespace Tovalin {

CommandBar::CommandBar() = default;

// Called here so that the detaching runs while the object is still a CommandBar.
CommandBar::~CommandBar() { DetachTemplate(); }

const StyledProperty<double>& CommandBar::OverflowButtonWidthProperty()
{
    // The validator refuses NaN, both infinities, zero and negative widths. The default of 40
    // passes it.
    static const auto& property = *StyledProperty<double>::Register<CommandBar>("OverflowButtonWidth",
        StyledPropertyMetadata<double>(40.0, PropertyFlags { .AffectsMeasure = true }).SetValidator([](double width) {
            return std::isfinite(width) && width > 0.0;
        }));
    return property;
}

const TemplatePartKey& CommandBar::PrimaryCommandsHostPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<StackPanel>("PART_PrimaryCommandsHost", true);
    return key;
}

const TemplatePartKey& CommandBar::OverflowButtonPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<CommandBarButton>("PART_OverflowButton", false);
    return key;
}

double CommandBar::GetOverflowButtonWidth() const { return GetValue<double>(OverflowButtonWidthProperty()); }

void CommandBar::SetOverflowButtonWidth(double value) { SetValue(OverflowButtonWidthProperty(), value); }

void CommandBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    TemplatedControl::VisitTemplatePartNames(visitor);
    visitor(PrimaryCommandsHostPart().CheckedByControl());
    visitor(OverflowButtonPart().CheckedByControl());
}

// The overflow button may be missing or of another type; the host may not.
void CommandBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    // The result is dropped on purpose: the lookup serves to enforce the required host. The
    // optional overflow button is not looked up here.
    GetTemplatePart<StackPanel>(args, PrimaryCommandsHostPart());
}

Control::ControlThemeKey CommandBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CommandBar)); }

} // namespace Tovalin
