/*
 * Builds a Button control theme and its template from a set of options. The theme holds the
 * resting values as setters, then one or two rules for each interaction state, and last the
 * template. The template binds the button's brushes, border thickness and corner radius to a root
 * border, so a state rule only has to change a property of the button and the border follows. The
 * template factory also works on its own, for a theme that wants the same structure with its own
 * root class or text colouring.
 */
#include "tovalin/themes/fluent/FluentSubtleButtonTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// The caller chains its setter onto the returned rule, so each call yields a rule for one state
// and one property.
StyleRule SubtleButtonStateRule(const char* pseudoClass)
{
    return StyleRule(Selector::OfType<Button>().PseudoClass(pseudoClass));
}

std::shared_ptr<Visual> BuildSubtleButtonTemplate(
    Button& button, TemplateBuildContext& context, const std::string& rootClass, bool textFollowsPresenter)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    // An empty name means no class; the theme below passes one when its rootClass option is null.
    if (!rootClass.empty())
        root->AddClass(rootClass);
    if (textFollowsPresenter)
        AddPresenterForegroundRules(*presenter);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindPresenterToContent(context, presenter);
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), root, Border::BorderBrushProperty());
    // Thickness and radius use expressions created on this very button, which is why the builder
    // needs the button as well as the context.
    context.Bind(root, Border::BorderThicknessProperty(),
        TemplateBindingExpression::Create(button, TemplatedControl::BorderThicknessProperty()));
    context.Bind(root, Border::CornerRadiusProperty(),
        TemplateBindingExpression::Create(button, TemplatedControl::CornerRadiusProperty()));
    root->SetChild(presenter);
    return root;
}

} // namespace

std::shared_ptr<IControlTemplate> MakeSubtleButtonTemplate(std::string rootClass, bool textFollowsPresenter)
{
    // The lambda owns its copy of the class name, because the template keeps it and runs it after
    // this function has returned.
    return ControlTemplate<Button>::Create(
        [rootClass = std::move(rootClass), textFollowsPresenter](Button& button, TemplateBuildContext& context) {
            return BuildSubtleButtonTemplate(button, context, rootClass, textFollowsPresenter);
        });
}

std::shared_ptr<ControlTheme> FluentTheme::MakeSubtleButtonTheme(const SubtleButtonThemeOptions& options)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Button));
    // The pointer form of dynamic_cast also accepts classes derived from Button and gives null,
    // not an exception, for other controls.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Button*>(&control) != nullptr; });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter(TemplatedControl::PaddingProperty(), options.padding);
    // Alpha 0 makes the border invisible, and the zero thickness below keeps it from taking space.
    theme->AddSetter<std::shared_ptr<Brush>>(
        TemplatedControl::BorderBrushProperty(), SolidColorBrush::Create(Color::FromArgb(0, 0, 0, 0)));
    theme->AddSetter(TemplatedControl::BorderThicknessProperty(), Thickness {});
    if (options.background != nullptr)
        theme->AddResourceSetter<std::shared_ptr<Brush>>(
            TemplatedControl::BackgroundProperty(), FluentThemeResource(options.background));
    // The resource key wins when both forms of radius are given; the plain value counts only
    // without a key.
    if (options.cornerRadiusKey != nullptr)
        theme->AddResourceSetter<CornerRadius>(
            TemplatedControl::CornerRadiusProperty(), FluentThemeResource(options.cornerRadiusKey));
    else
        theme->AddSetter(TemplatedControl::CornerRadiusProperty(), options.cornerRadius);

    // Pressed follows pointer over because a pressed button usually matches both, and the later
    // rule wins. A null option adds no rule, so that state keeps the fill of the rules before it.
    if (options.pointerOverBackground != nullptr)
        theme->AddRule(std::move(SubtleButtonStateRule("pointerover").AddResourceSetter<std::shared_ptr<Brush>>(
            TemplatedControl::BackgroundProperty(), FluentThemeResource(options.pointerOverBackground))));
    if (options.pressedBackground != nullptr)
        theme->AddRule(std::move(SubtleButtonStateRule("pressed").AddResourceSetter<std::shared_ptr<Brush>>(
            TemplatedControl::BackgroundProperty(), FluentThemeResource(options.pressedBackground))));
    // The opacity rule is added in any case. The optional fill is a second rule for the same
    // state, and as the two set different properties both apply.
    theme->AddRule(std::move(SubtleButtonStateRule("disabled").AddSetter(Visual::OpacityProperty(), options.disabledOpacity)));
    if (options.disabledBackground != nullptr)
        theme->AddRule(std::move(SubtleButtonStateRule("disabled").AddResourceSetter<std::shared_ptr<Brush>>(
            TemplatedControl::BackgroundProperty(), FluentThemeResource(options.disabledBackground))));

    // A std::string must not be built from a null pointer, hence the empty string in its place.
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        MakeSubtleButtonTemplate(options.rootClass != nullptr ? options.rootClass : ""));
    return theme;
}

} // namespace Tovalin::Themes::Fluent
