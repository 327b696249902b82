/*
 * Gives icons a foreground shared with text and a geometry to show. The icon does no drawing of
 * its own: it registers the data property, names the template part and leaves the picture to the
 * template. Applying a template runs the base step first and then looks the part up by its key.
 */
#include "tovalin/rendering/PathIcon.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <utility>

namespace Tovalin {

IconElement::~IconElement() = default;

const TextElement::Property<std::shared_ptr<Brush>>& IconElement::ForegroundProperty()
{
    return TextElement::ForegroundProperty();
}

// Only the alpha decides: a colour with alpha 1 still gets a brush.
void IconElement::SetForeground(Color color)
{
    std::shared_ptr<Brush> brush = color.a == 0 ? nullptr : SolidColorBrush::Create(color);
    SetValue(ForegroundProperty(), std::move(brush));
}

const StyledProperty<std::shared_ptr<const Geometry>>& PathIcon::DataProperty()
{
    // Registered once, on the first call; later calls return the same property. A new geometry can
    // differ in size, so a change also triggers measuring.
    static const auto& property = *StyledProperty<std::shared_ptr<const Geometry>>::Register<PathIcon>("Data",
        StyledPropertyMetadata<std::shared_ptr<const Geometry>>(
            nullptr, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

const TemplatePartKey& PathIcon::PathPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Visual>("PART_Path", false);
    return key;
}

std::shared_ptr<const Geometry> PathIcon::GetData() const
{
    return GetValue<std::shared_ptr<const Geometry>>(DataProperty());
}

void PathIcon::SetData(std::shared_ptr<const Geometry> data)
{
    SetValue(DataProperty(), std::move(data));
}

Control::ControlThemeKey PathIcon::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(PathIcon));
}

// Reports the icon to automation clients in the image role.
std::shared_ptr<AutomationPeer> PathIcon::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, ImageControlType, "PathIcon");
}

void PathIcon::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(PathPartKey().CheckedByControl());
}

void PathIcon::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    // The base class handles the new template before this class looks into it.
    IconElement::OnApplyTemplate(args);
    // The part is optional and drawing goes through the template's bindings,
    // so the lookup only confirms the part's type; nothing is kept.
    if (const std::shared_ptr<NameScope> scope = args.GetNameScope())
        (void)TemplatePartKey::Find<Visual>(PathPartKey(), *scope);
}

} // namespace Tovalin
