/*
 * Small building blocks shared by the Fluent templates and themes: bindings from a templated
 * control to its content presenter, references to theme resources, and the common row of an
 * indicator beside content. BuildIndicatorRow assembles the row and binds its presenter through
 * BindContentPresenter, which in turn relies on BindPresenterToContent. MakeIndicatorRowTheme
 * supplies the other half, a theme whose padding and alignment setters reach that presenter
 * through the same bindings.
 */
#include "tovalin/themes/fluent/FluentTemplateBinding.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/properties/BindingDescriptor.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRuleBindings.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <utility>

namespace Tovalin::Themes::Fluent {

// Each call names the control's property first, then the presenter and the property that follows
// it. Because the presenter applies the padding, a template that also binds it to an enclosing
// border would count it twice: 8 would become 16.
void BindPresenterToContent(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter)
{
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());
}

void BindContentPresenter(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter)
{
    // The first binding refuses a null presenter before anything else is touched.
    BindPresenterToContent(context, presenter);
    // Kept out of BindPresenterToContent so that a template can bind a presenter there without
    // turning on access keys.
    presenter->SetRecognizesAccessKey(true);
}

void SetAutomationNameResource(Control& element, const char* key)
{
    element.SetResourceReference<std::string>(AutomationProperties::NameProperty(), FluentThemeResource(key), ValueSource::Local);
}

// The rules are appended to the sheet the scope already has, so a second call on the same scope
// adds the four again.
void AddPresenterForegroundRules(StyledObject& scope)
{
    using PresenterForeground = BindingPath<ContentPresenter, std::shared_ptr<Brush>>;
    // Level 1 picks the closest presenter, so text in a control nested inside another control's
    // content takes the inner presenter's colour. Each call makes a new binding, one for each
    // rule.
    const auto nearestPresenterForeground = [] {
        return Binding::FromAncestor(PresenterForeground::FromProperty(TextElement::ForegroundProperty()), 1);
    };
    StyleSheet& styles = scope.GetOrCreateStyles();
    styles.AddRule(std::move(StyleRule(Selector::OfType<TextBlock>())
            .AddExpressionSetter(TextElement::ForegroundProperty(), nearestPresenterForeground())));
    styles.AddRule(std::move(StyleRule(Selector::OfType<TextBlock>().PseudoClass("disabled"))
            .AddExpressionSetter(TextElement::ForegroundProperty(), nearestPresenterForeground())));
    // Icons have a foreground property of their own, so the text block rules do not reach them.
    styles.AddRule(std::move(StyleRule(Selector::OfType<IconElement>())
            .AddExpressionSetter(IconElement::ForegroundProperty(), nearestPresenterForeground())));
    styles.AddRule(std::move(StyleRule(Selector::OfType<IconElement>().PseudoClass("disabled"))
            .AddExpressionSetter(IconElement::ForegroundProperty(), nearestPresenterForeground())));
}

// One key drives both sides, so the element is square: a resource of 20 gives 20 by 20. The
// resource must hold a double.
void SetSizeResource(Control& element, const char* key)
{
    element.SetResourceReference<double>(Control::WidthProperty(), FluentThemeResource(key), ValueSource::Local);
    element.SetResourceReference<double>(Control::HeightProperty(), FluentThemeResource(key), ValueSource::Local);
}

std::shared_ptr<Visual> BuildIndicatorRow(TemplateBuildContext& context, const std::shared_ptr<Visual>& indicator,
    const std::shared_ptr<ContentPresenter>& presenter)
{
    auto root = std::make_shared<Grid>();
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    // The presenter must not be null, as it is dereferenced here before the binding checks it. The
    // indicator is left in the default column 0, and no gap is added between the two.
    Grid::SetColumn(*presenter, 1);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindContentPresenter(context, presenter);
    root->AddChild(indicator);
    root->AddChild(presenter);
    return root;
}

std::shared_ptr<ControlTheme> MakeIndicatorRowTheme(const std::type_info& type, ControlTheme::TargetTest isTarget,
    const IndicatorRowThemeResources& resources, std::shared_ptr<IControlTemplate> controlTemplate)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&type);
    theme->SetTargetTest(std::move(isTarget));
    // The two minimum sizes are set unconditionally, so both keys must be given; padding alone may
    // be null.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource(resources.minWidth));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource(resources.minHeight));
    if (resources.padding != nullptr)
        theme->AddResourceSetter<Thickness>(
            TemplatedControl::PaddingProperty(), FluentThemeResource(resources.padding));
    // Both alignments reach the presenter through its template bindings. In a row 200 wide with an
    // indicator of 20, the presenter gets 180 and its content starts at the left of that space.
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Left);
    theme->AddSetter<VerticalContentAlignment>(
        Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), std::move(controlTemplate));
    return theme;
}

} // namespace Tovalin::Themes::Fluent
