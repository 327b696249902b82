/*
 * Defines the message bar's severity and the four template parts it knows by name. The part keys
 * serve twice: VisitTemplatePartNames reports them to the template machinery, and OnApplyTemplate
 * uses the root's key to insist on that part.
 */
#include "tovalin/library/content/InfoBar.h"

#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/rendering/PathIcon.h"

namespace Tovalin {

InfoBar::InfoBar() = default;

InfoBar::~InfoBar() { DetachTemplate(); }

const StyledProperty<InfoBarSeverity>& InfoBar::SeverityProperty()
{
    // A bar whose severity was never set reads as Informational.
    static const auto& property = *StyledProperty<InfoBarSeverity>::Register<InfoBar>(
        "Severity", StyledPropertyMetadata<InfoBarSeverity>(InfoBarSeverity::Informational, RenderFlags));
    return property;
}

// The one key made as required; the other three pass false and may be absent.
const TemplatePartKey& InfoBar::RootPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Border>("PART_Root", true);
    return key;
}

const TemplatePartKey& InfoBar::IconRootPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Border>("PART_IconRoot", false);
    return key;
}

const TemplatePartKey& InfoBar::IconGlyphPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<PathIcon>("PART_IconGlyph", false);
    return key;
}

const TemplatePartKey& InfoBar::CloseButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Button>("PART_CloseButton", false);
    return key;
}

InfoBarSeverity InfoBar::GetSeverity() const { return GetValue<InfoBarSeverity>(SeverityProperty()); }

void InfoBar::SetSeverity(InfoBarSeverity value) { SetValue(SeverityProperty(), value); }

// The base reports its parts first. CheckedByControl hands the check of presence and type to this
// class, so a bad root surfaces in OnApplyTemplate.
void InfoBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    HeaderedContentControl::VisitTemplatePartNames(visitor);
    visitor(RootPartName().CheckedByControl());
    visitor(IconRootPartName().CheckedByControl());
    visitor(IconGlyphPartName().CheckedByControl());
    visitor(CloseButtonPartName().CheckedByControl());
}

// The icon and the close button may be missing or of another type; the root may not.
void InfoBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    HeaderedContentControl::OnApplyTemplate(args);
    // The returned part is not kept: the lookup is made for its check, which rejects a template
    // whose root is missing or is not a Border.
    GetTemplatePart<Border>(args, RootPartName());
}

Control::ControlThemeKey InfoBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(InfoBar)); }

} // namespace Tovalin
