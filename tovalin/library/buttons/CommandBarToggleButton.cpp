#include "tovalin/library/buttons/CommandBarToggleButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

#include <utility>

namespace Tovalin {

CommandBarToggleButton::CommandBarToggleButton() = default;

CommandBarToggleButton::~CommandBarToggleButton() = default;

// Each class registers its own three, so that each answers only to its own.

const StyledProperty<ContentValue>& CommandBarToggleButton::IconProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<CommandBarToggleButton>(
        "Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::string>& CommandBarToggleButton::LabelProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<CommandBarToggleButton>(
        "Label", StyledPropertyMetadata<std::string>(std::string(), MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& CommandBarToggleButton::IsCompactProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<CommandBarToggleButton>("IsCompact",
        StyledPropertyMetadata<bool>(false, { .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true }));
    return property;
}

void CommandBarToggleButton::SetIcon(ContentValue value) { SetValue(IconProperty(), std::move(value)); }
void CommandBarToggleButton::SetLabel(std::string value) { SetValue(LabelProperty(), std::move(value)); }
void CommandBarToggleButton::SetIsCompact(bool value) { SetValue(IsCompactProperty(), value); }

const TemplatePartKey& CommandBarToggleButton::IconPresenterPartName() { return CommandBarElementParts::IconPresenterPartName(); }
const TemplatePartKey& CommandBarToggleButton::LabelTextBlockPartName() { return CommandBarElementParts::LabelTextBlockPartName(); }

void CommandBarToggleButton::UpdatePartVisibility()
{
    m_parts.UpdateVisibility(*this, IconProperty(), LabelProperty(), IsCompactProperty());
}

void CommandBarToggleButton::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ToggleButton::OnPropertyChanged(args);
    if (args.property == &IconProperty() || args.property == &LabelProperty() || args.property == &IsCompactProperty())
        UpdatePartVisibility();
}

void CommandBarToggleButton::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ToggleButton::VisitTemplatePartNames(visitor);
    visitor(IconPresenterPartName().CheckedByControl());
    visitor(LabelTextBlockPartName().CheckedByControl());
}

Control::ControlThemeKey CommandBarToggleButton::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CommandBarToggleButton)); }

std::shared_ptr<AutomationPeer> CommandBarToggleButton::OnCreateAutomationPeer()
{
    return CreateToggleAutomationPeer(*this, AutomationControlType::Button, "CommandBarToggleButton");
}

void CommandBarToggleButton::OnTemplateChanging() { m_parts.Clear(); }

// Properties set before the template take effect here.
void CommandBarToggleButton::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ToggleButton::OnApplyTemplate(args);
    m_parts.Take(args);
    UpdatePartVisibility();
}

} // namespace Tovalin
