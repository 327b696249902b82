/*
 * Supplies the template contract of a two-part button. Both parts are declared as required
 * buttons, reported to template checks and looked up when a template is applied, but no pointer to
 * either is kept, so this class adds no click handling of its own.
 */
#include "tovalin/library/buttons/SplitButton.h"

#include "tovalin/library/buttons/Button.h"

namespace Tovalin {

SplitButton::SplitButton() = default;

// Called here so that the detaching runs while the object is still a SplitButton.
SplitButton::~SplitButton() { DetachTemplate(); }

const TemplatePartKey& SplitButton::PrimaryButtonPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Button>("PART_PrimaryButton", true);
    return key;
}

const TemplatePartKey& SplitButton::SecondaryButtonPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Button>("PART_SecondaryButton", true);
    return key;
}

void SplitButton::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ContentControl::VisitTemplatePartNames(visitor);
    visitor(PrimaryButtonPart().CheckedByControl());
    visitor(SecondaryButtonPart().CheckedByControl());
}

void SplitButton::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    GetTemplatePart<Button>(args, PrimaryButtonPart());
    GetTemplatePart<Button>(args, SecondaryButtonPart());
}

Control::ControlThemeKey SplitButton::GetStyleKey() const { return ControlThemeKey::ForType(typeid(SplitButton)); }

} // namespace Tovalin
