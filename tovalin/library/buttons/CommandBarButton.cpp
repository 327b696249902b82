#include "tovalin/library/buttons/CommandBarButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

#include <utility>

namespace Tovalin {

CommandBarButton::CommandBarButton() = default;

CommandBarButton::~CommandBarButton() = default;

// Each class registers its own three, so that each answers only to its own.

const StyledProperty<ContentValue>& CommandBarButton::IconProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<CommandBarButton>(
        "Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::string>& CommandBarButton::LabelProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<CommandBarButton>(
        "Label", StyledPropertyMetadata<std::string>(std::string(), MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& CommandBarButton::IsCompactProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<CommandBarButton>("IsCompact",
        StyledPropertyMetadata<bool>(false, { .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true }));
    return property;
}

void CommandBarButton::SetIcon(ContentValue value) { SetValue(IconProperty(), std::move(value)); }
void CommandBarButton::SetLabel(std::string value) { SetValue(LabelProperty(), std::move(value)); }
void CommandBarButton::SetIsCompact(bool value) { SetValue(IsCompactProperty(), value); }

const TemplatePartKey& CommandBarButton::IconPresenterPartName() { return CommandBarElementParts::IconPresenterPartName(); }
const TemplatePartKey& CommandBarButton::LabelTextBlockPartName() { return CommandBarElementParts::LabelTextBlockPartName(); }

void CommandBarButton::UpdatePartVisibility()
{
    m_parts.UpdateVisibility(*this, IconProperty(), LabelProperty(), IsCompactProperty());
}

void CommandBarButton::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Button::OnPropertyChanged(args);
    if (args.property == &IconProperty() || args.property == &LabelProperty() || args.property == &IsCompactProperty())
        UpdatePartVisibility();
}

void CommandBarButton::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    Button::VisitTemplatePartNames(visitor);
    visitor(IconPresenterPartName().CheckedByControl());
    visitor(LabelTextBlockPartName().CheckedByControl());
}

Control::ControlThemeKey CommandBarButton::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CommandBarButton)); }

std::shared_ptr<AutomationPeer> CommandBarButton::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "CommandBarButton");
}

void CommandBarButton::OnTemplateChanging() { m_parts.Clear(); }

// Properties set before the template take effect here.
void CommandBarButton::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    Button::OnApplyTemplate(args);
    m_parts.Take(args);
    UpdatePartVisibility();
}

} // namespace Tovalin
