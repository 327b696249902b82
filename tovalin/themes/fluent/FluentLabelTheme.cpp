/*
 * Registers a theme for Label whose template is a single ContentPresenter with no border around
 * it. The theme sets the content alignments and the template on the label, and the template
 * builder hands the presenter to a binding helper that connects it to the label being built.
 */
#include "tovalin/themes/fluent/FluentLabelTheme.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Label.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

// The label argument is unused: whatever depends on the instance goes through the template
// context.
std::shared_ptr<Visual> BuildLabelTemplate(Label&, TemplateBuildContext& context)
{
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindContentPresenter(context, presenter);
    return presenter;
}

std::shared_ptr<ControlTheme> MakeLabelTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Label));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Label*>(&control) != nullptr; });
    // The alignments are set on the label, not on the presenter, so they show only as far as the
    // template's bindings pass them on.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Left);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<Label>::Create(&BuildLabelTemplate));
    return theme;
}

} // namespace

void RegisterLabelThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Label)), MakeLabelTheme());
}

} // namespace Tovalin::Themes::Fluent
